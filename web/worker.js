// The game's thread where the browser lets a Worker draw: web/page.js hands
// it the canvas (an OffscreenCanvas), the compiled wasm, the packed data and
// the runtime's script (gridlight.js, as text), which runs here, its frames on this thread's
// requestAnimationFrame. What only the page has goes through the stand-in
// `self.gridlightPage` below: the page's state it was sent (address, store,
// canvas box) is answered here, everything else is a message to the page,
// sent at once and in order.
"use strict";
(function () {
  var post = function (m, transfer) { self.postMessage(m, transfer || []); };
  var gotScript = null;
  // The runtime's text: the page fetches it beside the wasm and the data.
  var script = new Promise(function (resolve) { gotScript = resolve; });
  var query = "";         // the page's address query, as the page has it
  var search = new URLSearchParams("");
  var box = [0, 0, 1, 1, 1];
  var store = null;
  var started = false;
  var canvas = null;
  var lossExt = null;     // tests only: what lost the context gives it back

  function toPage(name) {
    return function () { post({ page: name, args: Array.prototype.slice.call(arguments) }); };
  }
  // The names web/page.js's own object has (the game calls them as
  // self.gridlightPage on either thread).
  self.gridlightPage = {
    maxPixelRatio: 3,
    notice: toPage("notice"),
    fail: toPage("fail"),
    // The rest of the game (the stages and prefabs, the wasm's second part
    // when the build cut it in two) is fetched here once the first frame is
    // shown; the page hears when it is in.
    firstFrame: function () {
      post({ page: "firstFrame", args: [] });
      var M = self.Module;
      Promise.all([M && M["lateFiles"] ? M["lateFiles"]() : null, M && M["afterFirstFrame"] ? M["afterFirstFrame"]() : null]).then(function () {
        post({ page: "whole", args: [] });
      });
    },
    backdrop: toPage("backdrop"),
    vibrate: toPage("vibrate"),
    audioStart: toPage("audioStart"),
    audioStopAll: toPage("audioStopAll"),
    audioMaster: toPage("audioMaster"),
    // The samples move to the page (the game keeps its own copy).
    audioLoad: function (id, samples, rate) { post({ page: "audioLoad", args: [id, samples, rate] }, [samples.buffer]); },
    // The page knows the sound's state; it fills that part of the status in.
    audioState: function () { return "null"; },
    // On the page's clock: the Worker's own starts later.
    mark: function (name) { post({ page: "mark", args: [name, performance.timeOrigin + performance.now()] }); },
    box: function () { return box; },
    param: function (name) { return search.get(name); },
    storeLoad: function () { return store; },
    // localStorage is the page's. A write is sent now and lands in the
    // page's next task; the page says so when it was refused there. A unit's
    // journal entry, its keys and the entry's removal go in that order, so
    // a page closed in between finds the entry and finishes the unit.
    storeSet: function (key, value) {
      if (!store) return 2;
      post({ store: "set", key: key, value: value });
      return 0;
    },
    storeRemove: function (key) {
      if (!store) return 2;
      post({ store: "remove", key: key });
      return 0;
    },
  };

  function fail(text) { self.gridlightPage.fail(text); }

  // Script errors reach the page's console and its failure message.
  self.addEventListener("error", function (e) { post({ error: String(e.message || e) }); });
  self.addEventListener("unhandledrejection", function (e) { post({ error: String(e.reason && e.reason.message || e.reason) }); });

  // The runtime's script runs as soon as it and the data are in; the wasm
  // (compiled on the page while both ran) is instantiated once it comes.
  var gotModule = null;
  var moduleIn = new Promise(function (resolve) { gotModule = resolve; });
  function start(data) {
    self.Module = {
      canvas: canvas,
      // The runtime reads the page's address, not this script's.
      pageQuery: query,
      instantiateWasm: function (imports, receive) {
        moduleIn.then(function (module) {
          return WebAssembly.instantiate(module, imports).then(function (instance) {
            self.gridlightPage.mark("wasm-instantiated");
            receive(instance, module);
          });
        }).catch(function (err) {
          fail("The game could not start (" + err.message + "). Reloading the page may help.");
        });
        return {};
      },
      getPreloadedPackage: function (name) { return /\.data$/.test(name) ? data : null; },
      onRuntimeInitialized: function () {
        started = true;
        post({ started: true, at: performance.timeOrigin + performance.now() });
      },
      onAbort: function (what) { fail("The game stopped because of an error (" + what + "). Reloading the page may help."); },
      print: function (t) { post({ log: "log", text: String(t) }); },
      printErr: function (t) { post({ log: "warn", text: String(t) }); },
    };
    // Run from a blob: address, the runtime still finds its files beside
    // this script (a Worker's own address).
    script.then(function (text) {
      var url = URL.createObjectURL(new Blob([text], { type: "text/javascript" }));
      try {
        importScripts(url);
      } finally {
        URL.revokeObjectURL(url);
      }
    });
  }

  // The game's exports the page calls, by name; none before the runtime is up.
  function call(name, args) {
    var M = self.Module;
    if (!started || !M || !M["_" + name]) return;
    M["_" + name].apply(null, args);
  }
  function answer(id, name, arg) {
    var M = self.Module;
    var json = "null";
    if (started && M && M["_" + name]) {
      var ptr = arg === undefined ? M["_" + name]() : M.ccall(name, "number", ["string"], [arg]);
      json = M.UTF8ToString(ptr);
    }
    post({ answer: id, json: json });
  }

  self.onmessage = function (e) {
    var m = e.data;
    if (m.call) {
      // Whether the page is hidden, for what resumes frames on its own
      // (web/split/second_part.js): a Worker has no document to ask.
      if (m.call === "gridlight_page_hidden") self.gridlightPageHidden = true;
      else if (m.call === "gridlight_page_shown") self.gridlightPageHidden = false;
      call(m.call, m.args);
    } else if (m.canvas) {
      // First message: the canvas, sized as the game starts. The game's
      // context is made on it now, while the downloads run (the game picks
      // it up from the canvas), and the page hears whether that worked.
      canvas = m.canvas;
      box = m.box;
      query = m.search;
      search = new URLSearchParams(m.search);
      self.gridlightPage.maxPixelRatio = m.maxPixelRatio;
      // The frames follow the display's refreshes (FramePacer): a Worker
      // without requestAnimationFrame would only guess at them, so the game
      // then runs on the page's thread, which has it.
      var gl = null;
      if (typeof self.requestAnimationFrame === "function") {
        try { gl = canvas.getContext("webgl2", m.attributes); } catch (err) { gl = null; }
      }
      post({ webgl2: !!gl });
      if (gl) self.gridlightPage.mark("page-context");
    } else if (m.box) {
      box = m.box;
    } else if (m.unstored !== undefined) {
      if (started) self.Module.ccall("gridlight_page_unstored", null, ["string", "number"], [m.unstored, m.code]);
    } else if (m.ask !== undefined) {
      answer(m.ask, m.name, m.arg);
    } else if (m.loseContext !== undefined) {
      // A lost context has no extensions: the one that lost it restores it.
      if (m.loseContext) (lossExt = canvas.getContext("webgl2").getExtension("WEBGL_lose_context")).loseContext();
      else if (lossExt) lossExt.restoreContext();
    } else if (m.script !== undefined) {
      gotScript(m.script);
    } else if (m.data) {
      start(m.data);
    } else if (m.module) {
      // The store as the page has it now; the game reads it at `main`, which
      // runs only after this instantiation.
      store = m.store;
      gotModule(m.module);
    }
  };
})();
