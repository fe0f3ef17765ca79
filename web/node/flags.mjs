// The V8 flags the wasm runner is timed with (web/node/bench.mjs), and so the
// ones its frames are checked under (the bench's hashes, web/node/agree.mjs):
// an optimiser flag that changed a frame would be caught where it is timed.
// The module is compiled by V8's optimising compiler while Node starts
// (no baseline code, nothing left to compile lazily), as the native build is
// compiled before it runs. Wasm-into-wasm inlining is experimental in Node 20's
// V8 and off by default; native code inlines across functions, and every
// small wasm call (an accessor, a glm operator wasm-opt kept out of line)
// otherwise stays a call.
export const optimisedWasm = ['--no-liftoff', '--no-wasm-lazy-compilation', '--experimental-wasm-inlining'];
