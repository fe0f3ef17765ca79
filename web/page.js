// The page around the game: lays the canvas out, downloads the game behind a
// loading screen, runs it (in a Worker drawing on an OffscreenCanvas where
// the browser can, on this thread otherwise), keeps what only the page has
// (storage, vibration, sound, input, messages), shows what went wrong when it
// cannot run, and (with ?test in the address) exposes hooks for the
// end-to-end test.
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
  // the game adds its own from web_main.cpp, the bench reads them all. A
  // mark from the Worker comes with its own time on the page's clock.
  function mark(name, at) {
    if (!performance.mark) return;
    if (at === undefined) performance.mark("gridlight:" + name);
    else performance.mark("gridlight:" + name, { startTime: Math.max(0, at - performance.timeOrigin) });
  }
  mark("page-script");

  // Where the game runs. On this thread its exports are called directly; in
  // the Worker (web/worker.js) every call is a message, in order.
  var game = {
    worker: null,
    module: null,
    call: function (name) {
      var args = Array.prototype.slice.call(arguments, 1);
      if (game.worker) game.worker.postMessage({ call: name, args: args });
      else if (started && game.module && game.module["_" + name]) game.module["_" + name].apply(null, args);
    },
  };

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
      game.call("gridlight_page_covered", sideways ? 1 : 0);
    }
    // The Worker cannot measure the page: it keeps the copy sent here.
    if (game.worker) game.worker.postMessage({ box: page.box() });
  }

  // Nothing on the page scrolls, zooms or opens a menu under a finger.
  var stop = function (e) { e.preventDefault(); };
  document.addEventListener("touchmove", stop, { passive: false });
  document.addEventListener("gesturestart", stop, { passive: false });
  document.addEventListener("dblclick", stop);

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

  // Sound: buffers of the game's cues, started by id. The AudioContext is
  // made and resumed inside the player's first gesture, as browsers allow
  // sound only from one: cues before it are dropped, not queued.
  var sound = { ctx: null, master: null, gain: 1, pcm: [], bufs: [], voices: [], started: 0, hidden: false, installed: false };
  function soundBuffer(id) {
    var p = sound.pcm[id];
    if (!p || !sound.ctx || !p.data.length) return null;
    var b = sound.ctx.createBuffer(1, p.data.length, p.rate);
    b.getChannelData(0).set(p.data);
    return b;
  }
  var quiet = function () {};
  function soundInstall() {
    if (sound.installed) return;
    sound.installed = true;
    var unlock = function () {
      try {
        if (!sound.ctx) {
          var C = window.AudioContext || window.webkitAudioContext;
          if (!C) return;
          sound.ctx = new C({ latencyHint: "interactive" });
          sound.master = sound.ctx.createGain();
          sound.master.gain.value = sound.gain;
          sound.master.connect(sound.ctx.destination);
          sound.bufs = sound.pcm.map(function (p, i) { return soundBuffer(i); });
        }
        if (sound.ctx.state !== "running" && !sound.hidden) sound.ctx.resume().catch(quiet);
      } catch (e) { /* no sound here */ }
    };
    // The events that count as the player's gesture; a touch counts as it
    // ends, and a context made before that could not start.
    ["pointerup", "touchend", "mousedown", "keydown"].forEach(function (t) {
      window.addEventListener(t, unlock, true);
    });
    document.addEventListener("visibilitychange", function () {
      sound.hidden = document.visibilityState === "hidden";
      if (!sound.ctx) return;
      try { (sound.hidden ? sound.ctx.suspend() : sound.ctx.resume()).catch(quiet); } catch (e) { /* closed */ }
    });
  }

  // localStorage fails by throwing; the game wants a code: 0 stored, 1 full, 2 refused.
  function storeCode(e) {
    return e && (e.name === "QuotaExceededError" || e.name === "NS_ERROR_DOM_QUOTA_REACHED" || e.code === 22) ? 1 : 2;
  }

  // What the game asks of the page (engine/host/web's EM_JS functions call
  // these as self.gridlightPage; web/worker.js has a stand-in with the same
  // names that sends them here). A name the game's code calls must also be in
  // web/closure/externs.js.
  var page = {
    notice: notice,
    fail: fail,
    mark: mark,
    maxPixelRatio: maxPixelRatio,
    firstFrameMs: null,
    firstFrame: function () {
      page.firstFrameMs = performance.now();
      mark("first-frame");
      loading.classList.add("done");
      var icon = document.querySelector('link[rel="icon"]');
      if (icon) icon.href = files.icon;
      if (!turn.hidden) game.call("gridlight_page_covered", 1);
      // The rest of the game (the stages and prefabs, the wasm's second part
      // when the build cut it in two) comes now, then the service worker's
      // copies. In the Worker the runtime fetches it there and says when it
      // is in (page.whole).
      if (game.worker) return;
      var M = game.module;
      Promise.all([M && M.lateFiles ? M.lateFiles() : null, M && M.afterFirstFrame ? M.afterFirstFrame() : null]).then(page.whole);
    },
    // The whole game is in: the service worker may take its copies now.
    complete: false,
    whole: function () {
      page.complete = true;
      registerWorker();
    },
    // The colour at the game's edges, for everything around the canvas. The
    // colour before it fades out on top (page.css); a newer veil goes under
    // the older ones still fading, so the blend shown never jumps.
    backdrop: function (css) {
      var veil = document.createElement("div");
      veil.className = "backdrop-veil";
      veil.style.backgroundColor = backdropNow;
      veil.addEventListener("animationend", function () { veil.remove(); });
      document.body.insertBefore(veil, document.body.firstChild);
      backdropNow = css;
      document.documentElement.style.setProperty("--backdrop", css);
      if (themeColor) themeColor.setAttribute("content", css);
    },
    // The canvas in CSS pixels and the device's pixel ratio within the cap.
    box: function () {
      var r = canvas.getBoundingClientRect();
      return [r.left, r.top, r.width, r.height, Math.min(window.devicePixelRatio || 1, maxPixelRatio)];
    },
    param: function (name) { return params.get(name); },
    // Every entry of the game's (key: text), or null when storage is refused.
    storeLoad: function () {
      var out = {};
      try {
        var ls = window.localStorage;
        if (!ls) return null;
        for (var i = 0; i < ls.length; i++) {
          var k = ls.key(i);
          if (k !== null && k.indexOf("gridlight") === 0) out[k] = ls.getItem(k);
        }
      } catch (e) { return null; }
      return out;
    },
    storeSet: function (key, value) {
      try {
        if (!window.localStorage) return 2;
        window.localStorage.setItem(key, value);
        return 0;
      } catch (e) { return storeCode(e); }
    },
    storeRemove: function (key) {
      try {
        if (!window.localStorage) return 2;
        window.localStorage.removeItem(key);
        return 0;
      } catch (e) { return 2; }
    },
    vibrate: function (ms) {
      try { if (navigator.vibrate) navigator.vibrate(ms); } catch (e) { /* not here */ }
    },
    audioLoad: function (id, data, rate) {
      soundInstall();
      sound.pcm[id] = { data: data, rate: rate };
      if (sound.ctx) sound.bufs[id] = soundBuffer(id);
    },
    // A voice started again stops its old source first.
    audioStart: function (voice, id, gain, pitch) {
      if (!sound.ctx || !sound.bufs[id]) return;
      try {
        var old = sound.voices[voice];
        if (old) { try { old.src.stop(); } catch (e) { /* ended */ } }
        var s = sound.ctx.createBufferSource();
        s.buffer = sound.bufs[id];
        s.playbackRate.value = pitch;
        var g = sound.ctx.createGain();
        g.gain.value = gain;
        s.connect(g);
        g.connect(sound.master);
        s.onended = function () {
          g.disconnect();
          if (sound.voices[voice] && sound.voices[voice].src === s) sound.voices[voice] = null;
        };
        s.start();
        sound.voices[voice] = { src: s };
        sound.started++;
      } catch (e) { /* the context went away */ }
    },
    audioStopAll: function () {
      sound.voices.forEach(function (v) { if (v) { try { v.src.stop(); } catch (e) { /* ended */ } } });
      sound.voices = [];
    },
    audioMaster: function (gain) {
      sound.gain = gain;
      if (sound.master) sound.master.gain.value = gain;
    },
    audioState: function () {
      var c = sound.ctx;
      return JSON.stringify({
        context: !!c,
        state: c ? c.state : "none",
        started: sound.started,
        sampleRate: c ? c.sampleRate : 0,
        baseLatencyMs: c && c.baseLatency !== undefined ? Math.round(c.baseLatency * 10000) / 10 : null,
      });
    },
    get failed() { return failed; },
    get started() { return started; },
    // Where the game runs: "worker" or "page" (null until it is decided).
    thread: null,
  };
  window.gridlightPage = page;

  var themeColor = document.querySelector('meta[name="theme-color"]');
  var backdropNow = "#0b1020";  // the loading screen's, until the game's first colour

  window.addEventListener("resize", layout);
  window.addEventListener("orientationchange", layout);
  if (window.visualViewport) window.visualViewport.addEventListener("resize", layout);
  layout();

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

  // Input and the page's lifecycle are the page's in both cases: touches in
  // CSS pixels from the canvas's corner, the mouse as one finger (move and
  // release watched on the window, so a press that leaves the canvas still
  // ends), every finger lifted when the window loses focus.
  var touchKind = { touchstart: 0, touchmove: 1, touchend: 2, touchcancel: 3 };
  function onTouch(e) {
    var r = canvas.getBoundingClientRect();
    var kind = touchKind[e.type];
    for (var i = 0; i < e.changedTouches.length; i++) {
      var t = e.changedTouches[i];
      // Whole CSS pixels, as the game has always been given them.
      game.call("gridlight_page_touch", kind, t.identifier, (t.clientX - r.left) | 0, (t.clientY - r.top) | 0);
    }
    // Handled here: no scrolling, no zoom, no mouse events made up from it.
    e.preventDefault();
  }
  function onMouse(kind) {
    return function (e) {
      if (e.button !== 0 && kind !== 1) return;
      var r = canvas.getBoundingClientRect();
      game.call("gridlight_page_mouse", kind, (e.clientX | 0) - r.left, (e.clientY | 0) - r.top);
      if (kind === 0) e.preventDefault();
    };
  }
  // The canvas's own listeners; a canvas handed to a Worker that then could
  // not draw on it is replaced by a fresh one, which needs them again.
  function listenOn(c) {
    Object.keys(touchKind).forEach(function (t) {
      c.addEventListener(t, onTouch, { capture: true, passive: false });
    });
    c.addEventListener("mousedown", onMouse(0), true);
    c.addEventListener("contextmenu", stop);
  }
  listenOn(canvas);
  window.addEventListener("mousemove", onMouse(1), true);
  window.addEventListener("mouseup", onMouse(2), true);
  window.addEventListener("blur", function () { game.call("gridlight_page_blur"); }, true);
  // Hidden: the game pauses and saves. pagehide also covers the page going
  // into the back-forward cache, where no unload ever comes.
  document.addEventListener("visibilitychange", function () {
    game.call(document.visibilityState === "hidden" ? "gridlight_page_hidden" : "gridlight_page_shown");
  });
  window.addEventListener("pagehide", function () { game.call("gridlight_page_hide"); });
  window.addEventListener("pageshow", function (ev) { if (ev.persisted) game.call("gridlight_page_shown"); });

  // The game's downloads start before anything else (index.html preloads them):
  // the wasm compiles while it streams in, the data lands beside it. The
  // compiler takes the network's own body: a copy read here to count bytes
  // for a percentage would pass the whole wasm through this thread, and
  // while the page is busy (the context, the runtime's script) the compiler
  // would wait for it; on a slow phone that was 0.1-0.3 s more before the
  // first frame. So the bar only shows that loading goes on.
  var files = { wasm: "gridlight.wasm", data: "gridlight.data", script: "gridlight.js", worker: "worker.js", icon: "icon-192.png" };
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
  // The runtime's script is preloaded beside them too, and its text goes to
  // whichever thread runs it. Fetched by the Worker it waited for this
  // script, then the Worker's own, to arrive and run first: two more round
  // trips, which on a slow link made it come in after the wasm.
  var script = fetchOk("script").then(function (res) { return res.text(); })
    .then(function (t) { mark("script-downloaded"); return t; });
  script.catch(function () { /* reported where it is used */ });
  function downloadFailed(err) {
    fail("The game could not be downloaded (" + err.message + "). Check the connection and reload.");
  }
  function startingText() {
    loading.classList.add("starting");
    loadingText.textContent = "Starting…";
  }
  function scriptError(message) {
    if (!page.firstFrameMs) fail("The game could not start: " + (message || "a script error"));
  }
  window.addEventListener("error", function (ev) { scriptError(ev.message); });

  // The context's attributes are the ones BrowserApp::CreateContext asks
  // for; the drawing buffer's size is BrowserApp::UpdateViewport's at the
  // quality level the game starts at (CSS size times the device pixel
  // ratio, kept within 0.5 and maxPixelRatio, times a third but at least 1).
  var contextAttributes = {
    alpha: false, depth: true, stencil: false, antialias: false, premultipliedAlpha: false,
    preserveDrawingBuffer: false, powerPreference: "default", failIfMajorPerformanceCaveat: false,
  };
  function sizeCanvas() {
    var ratio = Math.min(Math.max(window.devicePixelRatio || 1, 0.5), maxPixelRatio);
    ratio = Math.max(ratio / 3, Math.min(ratio, 1));
    var box = canvas.getBoundingClientRect();
    canvas.width = Math.max(1, Math.round(box.width * ratio));
    canvas.height = Math.max(1, Math.round(box.height * ratio));
  }
  var noWebGl2 = "This browser cannot show the game: it needs WebGL 2, which is switched off or not supported here.";

  // The game in a Worker: its frames, its start-up and the browser's
  // read-back of each shown frame leave this thread, which keeps only input,
  // storage, sound and the messages. The Worker has made the context on the
  // canvas handed to it; this side answers its messages.
  function runInWorker(worker) {
    page.thread = "worker";
    // The data first (it is in long before the wasm): the Worker runs the
    // runtime's script with it while the wasm still downloads.
    script.then(function (t) { worker.postMessage({ script: t }); }, downloadFailed);
    data.then(function (b) { worker.postMessage({ data: b }, [b]); }, downloadFailed);
    Promise.all([wasmModule, data]).then(function (got) {
      startingText();
      // The store as it is now: the game reads it once, at its start.
      worker.postMessage({ module: got[0], store: page.storeLoad() });
    }, downloadFailed);
  }
  function onWorkerMessage(e) {
    var m = e.data;
    if (m.page) {
      page[m.page].apply(page, m.args);
    } else if (m.store) {
      var code = m.store === "set" ? page.storeSet(m.key, m.value) : page.storeRemove(m.key);
      // The game took the write as done; it keeps the key to retry.
      if (code !== 0) game.worker.postMessage({ unstored: m.key, code: code });
    } else if (m.answer !== undefined) {
      var wait = asked[m.answer];
      delete asked[m.answer];
      if (wait) wait(m.json);
    } else if (m.started) {
      mark("runtime-ready", m.at);
      started = true;
    } else if (m.log) {
      console[m.log](m.text);
    } else if (m.error !== undefined) {
      // Shown as the page shows its own (and seen by the page tests).
      console.error(m.error);
      scriptError(m.error);
    }
  }

  // The game on this thread, as where a Worker cannot draw: the context is
  // made here while the downloads run, the game finds it on the canvas (no
  // second context, no resize), and the runtime script runs once the data is in.
  function runHere() {
    game.worker = null;
    page.thread = "page";
    sizeCanvas();
    var gl = canvas.getContext("webgl2", contextAttributes);
    if (!gl) {
      fail(noWebGl2);
      return;
    }
    mark("page-context");
    Promise.all([data, script]).then(function (got) {
      var dataBuffer = got[0];
      window.Module = game.module = {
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
      // Run from its text, so it is not fetched a second time; a script
      // from a blob: address finds its files beside the page.
      var s = document.createElement("script");
      s.src = URL.createObjectURL(new Blob([got[1]], { type: "text/javascript" }));
      s.onload = function () { URL.revokeObjectURL(s.src); };
      document.body.appendChild(s);
      return wasmModule;
    }).then(startingText).catch(downloadFailed);
  }

  // Feature test, not the browser's name: the canvas goes to a Worker,
  // which makes the game's WebGL 2 context on it at once and says whether it
  // could. Anything short of that (no Worker, no transfer, no context there,
  // the script missing) runs the game here, on a fresh canvas where the
  // first one was handed over.
  function choose() {
    if (typeof Worker !== "function" || typeof canvas.transferControlToOffscreen !== "function") {
      runHere();
      return;
    }
    var worker;
    try {
      worker = new Worker(files.worker);
    } catch (e) {
      runHere();
      return;
    }
    var decided = false;
    var here = function () {
      decided = true;
      game.worker = null;
      worker.terminate();
      var fresh = canvas.cloneNode(false);
      canvas.replaceWith(fresh);
      canvas = fresh;
      listenOn(canvas);
      runHere();
    };
    worker.onmessage = function (e) {
      if (decided) onWorkerMessage(e);
      else if (e.data.webgl2) {
        decided = true;
        runInWorker(worker);
      } else if (e.data.webgl2 === false) here();
      else onWorkerMessage(e);
    };
    worker.onerror = function (e) {
      if (decided) {
        scriptError(e.message);
        return;
      }
      e.preventDefault();
      here();
    };
    // Sized as the game starts (below).
    game.worker = worker;
    sizeCanvas();
    var offscreen = canvas.transferControlToOffscreen();
    worker.postMessage({ canvas: offscreen, attributes: contextAttributes, box: page.box(), maxPixelRatio: maxPixelRatio,
      search: window.location.search }, [offscreen]);
  }
  choose();

  if (params.has("test")) {
    // Answers from the game: at once on this thread, a message later from
    // the Worker; either way a promise.
    var asked = {};
    var askedCount = 0;
    var lossExt = null;
    var ask = function (name, arg) {
      if (!started) return Promise.resolve(null);
      if (game.worker) {
        return new Promise(function (resolve) {
          var id = ++askedCount;
          asked[id] = function (json) { resolve(JSON.parse(json)); };
          game.worker.postMessage({ ask: id, name: name, arg: arg });
        });
      }
      var M = game.module;
      if (!M || !M["_" + name]) return Promise.resolve(null);
      var ptr = arg === undefined ? M["_" + name]() : M.ccall(name, "number", ["string"], [arg]);
      return Promise.resolve(JSON.parse(M.UTF8ToString(ptr)));
    };
    window.gridlightTest = {
      ready: function () { return page.complete && !failed; },
      // Where the game runs: "worker" or "page".
      thread: function () { return page.thread; },
      dump: function () { return ask("gridlight_test_dump"); },
      status: function () {
        return ask("gridlight_test_status").then(function (s) {
          // Sound is the page's own.
          if (s) s.audio = JSON.parse(page.audioState());
          return s;
        });
      },
      // Tests only: n whole game frames per screen refresh (1 = normal play).
      speed: function (n) {
        if (!started) return false;
        game.call("gridlight_test_speed", n);
        return true;
      },
      // Tests only: hold one drawing quality level (0-4); -1 lets it adapt from there.
      quality: function (n) {
        if (!started) return false;
        game.call("gridlight_test_quality", n);
        return true;
      },
      // Tests only: the browser loses the game's WebGL context, or gives it back.
      loseContext: function (lose) {
        if (game.worker) {
          game.worker.postMessage({ loseContext: !!lose });
          return;
        }
        // A lost context has no extensions: the one that lost it restores it.
        if (lose) (lossExt = canvas.getContext("webgl2").getExtension("WEBGL_lose_context")).loseContext();
        else if (lossExt) lossExt.restoreContext();
      },
      // Where an object shows, in the page's CSS pixels (client coordinates).
      screenPoint: function (path) {
        return ask("gridlight_test_screen_point", path).then(function (p) {
          if (!p || !p.found) return null;
          var r = canvas.getBoundingClientRect();
          return { x: r.left + (p.x * r.width) / p.width, y: r.top + ((p.height - p.y) * r.height) / p.height };
        });
      },
    };
  }
})();
