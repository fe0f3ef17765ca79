// Names the game's JavaScript (the EM_JS functions in engine/host/web and
// app/web_main.cpp) shares with code that Closure does not see: the page
// object web/page.js puts on window, and the keys of the JSON the test hooks
// read. Closure renames every other property of the runtime it compiles.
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

// gridlightTest.status().audio (engine/host/web/web_audio.cpp).
var GridlightAudioState = {};
/** @type {boolean} */
GridlightAudioState.context;
/** @type {string} */
GridlightAudioState.state;
/** @type {number} */
GridlightAudioState.started;
/** @type {number} */
GridlightAudioState.sampleRate;
/** @type {?number} */
GridlightAudioState.baseLatencyMs;

// The clear-screen page's first frame (web/bench/clear_page.cpp), read by the bench.
/** @type {number} */
window.firstFrameMs;
