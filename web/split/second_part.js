// The game's wasm comes in two parts (web/split/profile.mjs): the first holds
// what runs up to the boot scene's first frame and is all the page waits
// for; the second, the rest, is fetched once that frame is on screen and
// instantiated into the first's table before the game goes on. Until then
// the frame loop and the game's timers are held, so nothing normal calls into
// the missing part. Anything that still does (an input event, the page
// hidden, a test hook) gets the second part loaded on the spot, synchronously,
// through Emscripten's placeholder functions: slower, never broken.
//
// A start that is not the plain boot scene (?scene=3, ?scene-file=...,
// ?dev...) runs code the first part was not cut for, so it loads both parts
// before `main`.
//
// Runs inside the runtime's script, before it: the page's Module is there.
var gridlightSplit = (function () {
  // web/site.mjs puts the hashed name in here.
  var file = "gridlight.deferred.wasm";
  var compiled = null; // Promise of the WebAssembly.Module
  var module = null;
  var instance = null;
  var held = null; // the game's timers (emscripten_async_call) while waiting
  var done = [];
  var lazy = (function () {
    // A runtime started outside the page (a worker) is handed the page's query.
    var params = new URLSearchParams(Module["pageQuery"] !== undefined ? Module["pageQuery"] : location.search);
    var only = true;
    params.forEach(function (v, k) {
      if (k !== "test") only = false;
    });
    return only;
  })();

  function fetchSecond() {
    if (!compiled)
      compiled = fetch(file, { credentials: "same-origin" })
        .then(function (res) {
          if (!res.ok) throw new Error(file + ": " + res.status + " " + res.statusText);
          if (WebAssembly.compileStreaming) return WebAssembly.compileStreaming(res);
          return res.arrayBuffer().then(function (b) { return WebAssembly.compile(b); });
        })
        .then(function (m) { module = m; return m; });
    return compiled;
  }

  // The bytes right now, for a call that cannot wait. A page's thread may
  // not ask a synchronous request for an ArrayBuffer, so the body comes as
  // text with every byte kept in one character.
  function bytesNow() {
    var xhr = new XMLHttpRequest();
    xhr.open("GET", file, false);
    xhr.overrideMimeType("text/plain; charset=x-user-defined");
    xhr.send(null);
    if (xhr.status !== 200) throw new Error(file + ": " + xhr.status + " " + xhr.statusText);
    var text = xhr.responseText;
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i) & 0xff;
    return bytes;
  }

  // Instantiating writes the second part's functions over the first part's
  // placeholders in the shared table; once is all it takes.
  function join(imports) {
    if (instance) return;
    if (!module) module = new WebAssembly.Module(bytesNow());
    // Quoted: the names are the wasm's, not for Closure to shorten.
    instance = new WebAssembly.Instance(module, imports || { "primary": Module["asm"] });
    // On the page's timeline, also from a Worker (its stand-in forwards it).
    var page = self["gridlightPage"];
    if (page) page["mark"]("second-part");
    else if (performance.mark) performance.mark("gridlight:second-part");
    setTimeout(release, 0);
  }

  function hold() {
    if (held) return;
    held = [];
    if (Module["pauseMainLoop"]) Module["pauseMainLoop"]();
  }

  function release() {
    if (held) {
      var calls = held;
      held = null;
      // A page hidden meanwhile has paused the game itself, and showing it
      // again starts the frames.
      var hidden = typeof document !== "undefined" ? document.hidden : !!self["gridlightPageHidden"];
      if (Module["resumeMainLoop"] && !hidden) Module["resumeMainLoop"]();
      for (var i = 0; i < calls.length; i++) setTimeout(calls[i], 0);
    }
    var waiting = done;
    done = [];
    for (var j = 0; j < waiting.length; j++) waiting[j]();
  }

  function failed(err) {
    abort("the rest of the game could not be loaded (" + err.message + ")");
  }

  // Emscripten's placeholders call this with the imports the second part needs.
  Module["loadSplitModule"] = function (_name, imports) {
    join(imports);
    return [instance, module];
  };

  // Only a safety net's lines, not warnings: the game goes on.
  var printErr = Module["printErr"];
  Module["printErr"] = function (text) {
    // (From a Worker, print reaches the page's console as a log line.)
    if (/^(placeholder function called|instantiated deferred module)/.test(text)) (Module["print"] || console.info)(text);
    else if (printErr) printErr(text);
    else console.warn(text);
  };

  if (!lazy) {
    fetchSecond();
    var preRun = Module["preRun"] ? [].concat(Module["preRun"]) : [];
    preRun.push(function () {
      addRunDependency("gridlight-second-part");
      fetchSecond().then(function () {
        join();
        removeRunDependency("gridlight-second-part");
      }, failed);
    });
    Module["preRun"] = preRun;
  }

  // The page calls this once the first frame is on screen; the promise
  // settles when the whole game is in.
  Module["afterFirstFrame"] = function () {
    return new Promise(function (resolve) {
      if (instance) return resolve();
      done.push(resolve);
      hold();
      // The build's own profiling run: the wasm is whole and instrumented,
      // held here until the profile is read, then played on.
      if (Module["asm"]["__write_profile"]) {
        Module["profileRead"] = function () {
          instance = Module["asm"];
          release();
        };
        return;
      }
      fetchSecond().then(function () { join(); }, failed);
    });
  };

  return {
    // emscripten_async_call's callbacks wait with the frames.
    defer: function (call) {
      if (!held) return false;
      held.push(call);
      return true;
    },
  };
})();
