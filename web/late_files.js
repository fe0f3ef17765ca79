// The assets the boot scene does not read (the stages, the prefabs, the demo
// scenes) leave gridlight.data for a package of their own (web/site.mjs), so
// that their bytes do not share a slow link with what the first frame needs.
// The page asks for them once that frame is drawn (Module.lateFiles); a file
// the game opens before they are in (engine/io's ReadFile) brings them in on
// the spot, synchronously (Module.lateFilesNow): slower, never broken. A start
// that is not the plain boot scene (?scene=3...) opens another scene at once,
// so its `main` waits for them.
//
// Runs inside the runtime's script, before it: the page's Module is there.
(function () {
  // web/site.mjs puts the package's hashed name in here. Unhashed, this is
  // the linker's own output (the build's profiling run), whose gridlight.data
  // still holds every asset.
  var file = "gridlight.late.data";
  var done = !/\.[0-9a-f]{10}\.data$/.test(file);
  var fetched = null;

  // [u32 little-endian: length of the list][the list, JSON: [path, size]...]
  // [the files' bytes, in the list's order]
  function unpack(buffer) {
    if (done) return;
    var bytes = new Uint8Array(buffer);
    var listLength = new DataView(buffer).getUint32(0, true);
    var list = JSON.parse(new TextDecoder().decode(bytes.subarray(4, 4 + listLength)));
    var at = 4 + listLength;
    list.forEach(function (f) {
      var slash = f[0].lastIndexOf("/");
      var dir = f[0].slice(0, slash);
      Module["FS_createPath"]("/", dir, true, true);
      Module["FS_createDataFile"](dir, f[0].slice(slash + 1), bytes.subarray(at, at + f[1]), true, true, true);
      at += f[1];
    });
    done = true;
  }

  function later() {
    if (!done && !fetched)
      fetched = fetch(file, { credentials: "same-origin" })
        .then(function (res) {
          if (!res.ok) throw new Error(file + ": " + res.status + " " + res.statusText);
          return res.arrayBuffer();
        })
        .then(unpack, function () {
          // The first file the game misses asks again, and says why it failed.
          fetched = null;
        });
    return fetched || Promise.resolve();
  }

  // 1 when they came now. A page's thread may not ask a synchronous request
  // for an ArrayBuffer, so the body comes as text, a byte per character.
  function now() {
    if (done) return 0;
    var xhr = new XMLHttpRequest();
    xhr.open("GET", file, false);
    xhr.overrideMimeType("text/plain; charset=x-user-defined");
    try {
      xhr.send(null);
    } catch (e) {
      err(file + ": " + e.message);
      return 0;
    }
    if (xhr.status !== 200) {
      err(file + ": " + xhr.status + " " + xhr.statusText);
      return 0;
    }
    var text = xhr.responseText;
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i) & 0xff;
    unpack(bytes.buffer);
    return 1;
  }

  // A runtime started outside the page (the Worker) is handed the page's query.
  var params = new URLSearchParams(Module["pageQuery"] !== undefined ? Module["pageQuery"] : location.search);
  var plain = true;
  params.forEach(function (v, k) {
    if (k !== "test") plain = false;
  });
  if (!plain && !done) {
    var pre = Module["preRun"];
    Module["preRun"] = (typeof pre === "function" ? [pre] : pre || []).concat(function () {
      addRunDependency("late files");
      later().then(function () { removeRunDependency("late files"); });
    });
  }
  Module["lateFiles"] = later;
  Module["lateFilesNow"] = now;
})();
