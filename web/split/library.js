// emscripten_async_call as Emscripten has it, except that while the second
// part of the wasm is on its way (second_part.js) its callbacks wait for it.
mergeInto(LibraryManager.library, {
  emscripten_async_call__deps: ["$safeSetTimeout", "$Browser"],
  emscripten_async_call: function (func, arg, millis) {
    function wrapper() {
      if (!gridlightSplit.defer(wrapper)) {{{ makeDynCall("vi", "func") }}}(arg);
    }
    if (millis >= 0) safeSetTimeout(wrapper, millis);
    else Browser.safeRequestAnimationFrame(wrapper);
  },
});
