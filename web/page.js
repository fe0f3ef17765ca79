// The page around the game: lays the canvas out, downloads the game behind a
// loading screen, shows what went wrong when it cannot run, and (with ?test in
// the address) exposes read-only hooks for the end-to-end test.
"use strict";
(function () {
  var params = new URLSearchParams(window.location.search);
  var canvas = document.getElementById("canvas");
  var stage = document.getElementById("stage");
  var loading = document.getElementById("loading");
  var loadingText = document.getElementById("loading-text");
  var started = false;
  var failed = false;
  // Start-up milestones on the performance timeline ("gridlight:" marks);
  // the game adds its own from web_main.cpp, the bench reads them all.
  function mark(name) {
    if (performance.mark) performance.mark("gridlight:" + name);
  }
  mark("page-script");

  // Portrait game: on a screen wider than 10:16 (a 3:4 tablet, a desktop
  // window) it keeps a 9:16 column in the middle instead of stretching, so
  // the HUD, which scales with the width, stays off the play field; the
  // bars beside it take the game's edge colour.
  var kWidestAspect = 0.625;
  var kColumnAspect = 9 / 16;
  // A phone held sideways (a short, wide screen under a finger) gets a
  // message instead of a column too narrow to play; a desktop window of the
  // same shape keeps its column.
  var turnQuery = window.matchMedia ? window.matchMedia("(orientation: landscape) and (max-height: 540px) and (pointer: coarse)") : null;
  var turn = document.getElementById("turn");

  function layout() {
    var cs = window.getComputedStyle(stage);
    var w = stage.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
    var h = stage.clientHeight - parseFloat(cs.paddingTop) - parseFloat(cs.paddingBottom);
    w = Math.max(1, Math.floor(w));
    h = Math.max(1, Math.floor(h));
    if (w / h > kWidestAspect) w = Math.max(1, Math.floor(h * kColumnAspect));
    canvas.style.width = w + "px";
    canvas.style.height = h + "px";
    var sideways = !!(turnQuery && turnQuery.matches);
    if (turn.hidden === sideways) {
      turn.hidden = !sideways;
      // The game goes on behind the message; a held finger lifts.
      if (started && window.Module && window.Module._gridlight_page_covered) window.Module._gridlight_page_covered(sideways ? 1 : 0);
    }
  }
  window.addEventListener("resize", layout);
  window.addEventListener("orientationchange", layout);
  if (window.visualViewport) window.visualViewport.addEventListener("resize", layout);
  layout();

  // Nothing on the page scrolls, zooms or opens a menu under a finger.
  var stop = function (e) { e.preventDefault(); };
  document.addEventListener("touchmove", stop, { passive: false });
  document.addEventListener("gesturestart", stop, { passive: false });
  document.addEventListener("dblclick", stop);
  canvas.addEventListener("contextmenu", stop);

  function fail(text) {
    failed = true;
    loading.classList.add("done");
    document.getElementById("failure-text").textContent = text;
    document.getElementById("failure").hidden = false;
  }
  var noticeShown = {};
  function notice(text) {
    if (noticeShown[text]) return;
    noticeShown[text] = true;
    document.getElementById("notice-text").textContent = text;
    document.getElementById("notice").hidden = false;
  }
  document.getElementById("notice-close").addEventListener("click", function () {
    document.getElementById("notice").hidden = true;
  });
  document.getElementById("failure-reload").addEventListener("click", function () {
    window.location.reload();
  });

  // The drawing buffer is the CSS size times the device's pixel ratio, up
  // to this (the game reads it from here, BrowserApp::UpdateViewport).
  // docs/web.md has the measurement behind it; ?max-pixel-ratio=N is there
  // to repeat it.
  var kMaxPixelRatio = 3;
  var askedRatio = Number(params.get("max-pixel-ratio"));
  var maxPixelRatio = askedRatio >= 1 && askedRatio <= 4 ? askedRatio : kMaxPixelRatio;

  var page = {
    notice: notice,
    fail: fail,
    maxPixelRatio: maxPixelRatio,
    firstFrameMs: null,
    firstFrame: function () {
      page.firstFrameMs = performance.now();
      mark("first-frame");
      loading.classList.add("done");
      if (!turn.hidden && window.Module._gridlight_page_covered) window.Module._gridlight_page_covered(1);
      // The rest of the game (a second part of the wasm, when the build cut
      // it in two) comes now; the worker's copies after it.
      var whole = window.Module.afterFirstFrame ? window.Module.afterFirstFrame() : Promise.resolve();
      whole.then(function () {
        page.complete = true;
        registerWorker();
      });
    },
    complete: false,
    // The colour at the game's edges, for everything around the canvas.
    backdrop: function (css) {
      document.documentElement.style.setProperty("--backdrop", css);
      if (themeColor) themeColor.setAttribute("content", css);
    },
    get failed() { return failed; },
    get started() { return started; },
  };
  window.gridlightPage = page;

  var themeColor = document.querySelector('meta[name="theme-color"]');

  // Offline play and installing: the service worker (sw.js) keeps this
  // version's files. Registered once the game draws, so that its copies come
  // from the browser's cache instead of competing with the first download.
  function registerWorker() {
    if (!("serviceWorker" in navigator) || !window.isSecureContext) return;
    navigator.serviceWorker.register("sw.js").catch(function (e) {
      console.info("Gridlight plays online only here: " + e.message);
    });
  }

  // Ask the browser not to evict the saved progress under storage pressure.
  try {
    if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(function () {});
  } catch (e) { /* older browsers */ }

  // Both downloads start before anything else (index.html preloads them):
  // the wasm compiles while it streams in, the data lands beside it. The
  // compiler takes the network's own body: a copy read here to count bytes
  // for a percentage would pass the whole wasm through this thread, and
  // while the page is busy (the context, the runtime's script) the compiler
  // would wait for it; on a slow phone that was 0.1-0.3 s more before the
  // first frame. So the bar only shows that loading goes on.
  var files = { wasm: "gridlight.wasm", data: "gridlight.data" };
  function fetchOk(key) {
    return fetch(files[key]).then(function (res) {
      if (!res.ok) throw new Error(files[key] + ": " + res.status + " " + res.statusText);
      return res;
    });
  }
  var wasmModule = fetchOk("wasm").then(function (res) {
    if (WebAssembly.compileStreaming) return WebAssembly.compileStreaming(res);
    return res.arrayBuffer().then(function (b) { return WebAssembly.compile(b); });
  }).then(function (m) { mark("wasm-compiled"); return m; });
  var data = fetchOk("data").then(function (res) { return res.arrayBuffer(); })
    .then(function (b) { mark("data-downloaded"); return b; });
  // The runtime's script is on its way too (index.html preloads it); it
  // runs once the data is in.

  // The game's own WebGL 2 context, made here at the size the game draws
  // at, while the downloads run: the game picks it up from the canvas
  // instead of making one later and resizing it. These attributes are the
  // ones BrowserApp::CreateContext asks for; the drawing buffer's size is
  // BrowserApp::UpdateViewport's at the quality level the game starts at
  // (CSS size times the device pixel ratio, kept within 0.5 and
  // maxPixelRatio, times a third but at least 1). Without WebGL 2 nothing
  // can be drawn: say so.
  var ratio = Math.min(Math.max(window.devicePixelRatio || 1, 0.5), maxPixelRatio);
  ratio = Math.max(ratio / 3, Math.min(ratio, 1));
  var box = canvas.getBoundingClientRect();
  canvas.width = Math.max(1, Math.round(box.width * ratio));
  canvas.height = Math.max(1, Math.round(box.height * ratio));
  var gl = canvas.getContext("webgl2", {
    alpha: false, depth: true, stencil: false, antialias: false, premultipliedAlpha: false,
    preserveDrawingBuffer: false, powerPreference: "default", failIfMajorPerformanceCaveat: false,
  });
  if (!gl) {
    fail("This browser cannot show the game: it needs WebGL 2, which is switched off or not supported here.");
    return;
  }
  mark("page-context");

  data.then(function (dataBuffer) {
    window.Module = {
      canvas: canvas,
      instantiateWasm: function (imports, receive) {
        wasmModule
          .then(function (m) {
            return WebAssembly.instantiate(m, imports).then(function (instance) {
              mark("wasm-instantiated");
              receive(instance, m);
            });
          })
          .catch(function (err) {
            fail("The game could not start (" + err.message + "). Reloading the page may help.");
          });
        return {};
      },
      // The runtime knows its one package by the name it was built with.
      getPreloadedPackage: function (name) { return /\.data$/.test(name) ? dataBuffer : null; },
      onRuntimeInitialized: function () { mark("runtime-ready"); started = true; },
      onAbort: function (what) { fail("The game stopped because of an error (" + what + "). Reloading the page may help."); },
      print: function (t) { console.log(t); },
      printErr: function (t) { console.warn(t); },
    };
    var s = document.createElement("script");
    s.src = "gridlight.js";
    s.onerror = function () { fail("The game could not be downloaded. Check the connection and reload."); };
    document.body.appendChild(s);
    return wasmModule;
  }).then(function () {
    loading.classList.add("starting");
    loadingText.textContent = "Starting…";
  }).catch(function (err) {
    fail("The game could not be downloaded (" + err.message + "). Check the connection and reload.");
  });

  window.addEventListener("error", function (ev) {
    if (!page.firstFrameMs) fail("The game could not start: " + (ev.message || "a script error"));
  });

  if (params.has("test")) {
    var call = function (name, arg) {
      var M = window.Module;
      if (!started || !M || !M["_" + name]) return null;
      var ptr = arg === undefined ? M["_" + name]() : M.ccall(name, "number", ["string"], [arg]);
      return JSON.parse(M.UTF8ToString(ptr));
    };
    window.gridlightTest = {
      ready: function () { return page.complete && !failed; },
      dump: function () { return call("gridlight_test_dump"); },
      status: function () { return call("gridlight_test_status"); },
      // Tests only: n whole game frames per screen refresh (1 = normal play).
      speed: function (n) {
        if (!started || !window.Module._gridlight_test_speed) return false;
        window.Module._gridlight_test_speed(n);
        return true;
      },
      // Tests only: hold one drawing quality level (0-4); -1 lets it adapt from there.
      quality: function (n) {
        var M = window.Module;
        if (!started || !M || !M["_gridlight_test_quality"]) return false;
        M["_gridlight_test_quality"](n);
        return true;
      },
      // Where an object shows, in the page's CSS pixels (client coordinates).
      screenPoint: function (path) {
        var p = call("gridlight_test_screen_point", path);
        if (!p || !p.found) return null;
        var r = canvas.getBoundingClientRect();
        return { x: r.left + (p.x * r.width) / p.width, y: r.top + ((p.height - p.y) * r.height) / p.height };
      },
    };
  }
})();
