// Names the game's JavaScript (the EM_JS functions in engine/host/web and
// app/web_main.cpp) shares with code that Closure does not see: the page
// object web/page.js puts on window (and web/worker.js's stand-in for it), and
// the keys of the JSON the test hooks read. Closure renames every other property of the runtime it compiles.
/** @externs */

/** @type {!Object} */
window.gridlightPage;
/** @param {string} text */
window.gridlightPage.notice = function (text) {};
/** @param {string} text */
window.gridlightPage.fail = function (text) {};
window.gridlightPage.firstFrame = function () {};
/** @param {string} css */
window.gridlightPage.backdrop = function (css) {};
/** @type {number} */
window.gridlightPage.maxPixelRatio;
/** @param {string} name */
window.gridlightPage.mark = function (name) {};
/** @return {!Array<number>} */
window.gridlightPage.box = function () {};
/** @param {string} name @return {?string} */
window.gridlightPage.param = function (name) {};
/** @return {?Object<string, string>} */
window.gridlightPage.storeLoad = function () {};
/** @param {string} key @param {string} value @return {number} */
window.gridlightPage.storeSet = function (key, value) {};
/** @param {string} key @return {number} */
window.gridlightPage.storeRemove = function (key) {};
/** @param {number} ms */
window.gridlightPage.vibrate = function (ms) {};
/** @param {number} id @param {!Float32Array} samples @param {number} rate */
window.gridlightPage.audioLoad = function (id, samples, rate) {};
/** @param {number} voice @param {number} id @param {number} gain @param {number} pitch */
window.gridlightPage.audioStart = function (voice, id, gain, pitch) {};
window.gridlightPage.audioStopAll = function () {};
/** @param {number} gain */
window.gridlightPage.audioMaster = function (gain) {};
/** @return {string} */
window.gridlightPage.audioState = function () {};

// The clear-screen page's first frame (web/bench/clear_page.cpp), read by the bench.
/** @type {number} */
window.firstFrameMs;
