// The same headless frames twice: the native build and the wasm build under
// Node, `--headless --autoplay --seconds 2400 --dt 0.02 --seed 1` (120000
// frames, a few seconds of frame loop natively, so the clock's and the
// scheduler's granularity are far below a sample). Both builds are compiled
// at -O2 with their compilers' own inlining (web/web.cmake), and both keep
// the settings in memory (--memory-store natively; the wasm runner has no
// other store), so neither side times a disk. Each timed run reports its own
// frame-loop wall time (--time-frames: start-up and shutdown left out); they
// take turns, RUNS times each, and the medians are compared. The wasm is
// compiled to V8's optimised code while Node starts, before the loop, with
// wasm-into-wasm inlining (web/node/flags.mjs), as the native build is
// compiled before it runs; two more rows time the same without the
// inlining and with V8's default tiering (baseline code first, optimised
// during the first frames), for reference. The wasm runner is built with
// wasm SIMD (web/web.cmake), as the native build has SSE2; the page is not.
// One further pair writes --hash-every-frame over the first 6000 of those
// frames and the two hash lists are compared frame by frame
// (hashing is kept out of the timed runs: the state dump it hashes costs
// more than the frame; scripts/web.sh node-agree compares long runs).
// Beside the wall time each timed run reports the CPU time its main thread
// spent in the frame loop (read from /proc at the runner's "frame loop
// starts" and "frame loop:" lines; the wasm runs on Node's main thread and
// V8 has finished compiling by then), which a busy machine disturbs far
// less than the wall time: on a shared machine read the CPU ratio.
// Run it pinned (taskset -c N node ...; the children inherit the core).
// NATIVE_CLANG, when given, is the same native program built by the clang
// that Emscripten uses, at the same -O2: the ratio on equal terms is taken
// against it (the same compiler, inliner and optimiser on both sides), and
// the GCC build's ratio is printed beside it.
// --against WASM_JS NATIVE_CLANG times another build's wasm runner and clang
// native program (main's, kept aside) in the same turns, so that a change is
// read against its base on the same minutes of the machine, not against a
// figure taken at another load.
//   node web/node/bench.mjs NATIVE WASM_JS [RUNS] [NATIVE_CLANG] [--against WASM_JS NATIVE_CLANG]
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { optimisedWasm } from './flags.mjs';

const usage = 'usage: node web/node/bench.mjs NATIVE WASM_JS [RUNS] [NATIVE_CLANG] [--against WASM_JS NATIVE_CLANG]';
const argv = process.argv.slice(2);
const at = argv.indexOf('--against');
let against;
if (at >= 0) {
  against = { wasm: argv[at + 1], clang: argv[at + 2] };
  if (!against.wasm || !against.clang || argv.length !== at + 3) {
    console.error(`bench: --against takes a wasm runner and a clang native program, last\n${usage}`);
    process.exit(2);
  }
  argv.length = at;
}
const [nativeBin, wasmJs, runsArg, clangBin] = argv;
if (!nativeBin || !wasmJs) {
  console.error(usage);
  process.exit(2);
}
if (against && !clangBin) {
  console.error('bench: --against needs this build\'s NATIVE_CLANG too (the ratios are read on equal compilers)');
  process.exit(2);
}
for (const f of [nativeBin, wasmJs, clangBin, against?.wasm, against?.clang].filter(Boolean)) {
  if (!existsSync(f)) {
    console.error(`bench: no such file: ${f}`);
    process.exit(2);
  }
}
const runs = Number(runsArg ?? 5);
if (!Number.isInteger(runs) || runs < 1) {
  console.error(`bench: RUNS must be a whole number above 0, got "${runsArg}"`);
  process.exit(2);
}
const frameArgs = ['--headless', '--autoplay', '--seconds', '2400', '--dt', '0.02', '--seed', '1'];
// Below this a sample is mostly timer and scheduler noise.
const minSampleSeconds = 1;
const work = mkdtempSync(join(tmpdir(), 'gridlight-node-bench-'));

const v8Flags = {
  wasm: optimisedWasm,
  'wasm-no-inlining': optimisedWasm.filter((f) => f !== '--experimental-wasm-inlining'),
  'wasm-tiering': [],
  'wasm-against': optimisedWasm,
};
const wasmFile = { wasm: wasmJs, 'wasm-no-inlining': wasmJs, 'wasm-tiering': wasmJs, 'wasm-against': against?.wasm };
// Seconds the thread has been on a CPU (Linux's schedstat, nanoseconds).
const onCpu = (pid) => {
  const f = `/proc/${pid}/task/${pid}/schedstat`;
  return existsSync(f) ? Number(readFileSync(f, 'utf8').split(' ')[0]) / 1e9 : NaN;
};
function run(which, extra, markers = false) {
  const args = [...frameArgs, ...extra];
  const bin = { native: nativeBin, 'native-clang': clangBin, 'native-clang-against': against?.clang }[which];
  const [cmd, cmdArgs] = bin
    ? [bin, [...args, '--memory-store']]
    : [process.execPath, ['--no-experimental-fetch', ...v8Flags[which], wasmFile[which], ...args]];
  return new Promise((resolve) => {
    const p = spawn(cmd, cmdArgs, { stdio: ['ignore', 'ignore', 'pipe'] });
    let err = '';
    let start, end;
    p.stderr.on('data', (d) => {
      err += d;
      if (!markers) return;
      if (start === undefined && err.includes('frame loop starts')) start = onCpu(p.pid);
      if (end === undefined && /frame loop: \d+ frames/.test(err)) end = onCpu(p.pid);
    });
    p.on('close', (code) => {
      if (code !== 0) {
        console.error(`bench: the ${which} run failed (exit ${code})\n${err}`);
        process.exit(1);
      }
      resolve({ stderr: err, cpu: end - start });
    });
  });
}
async function timed(which) {
  const r = await run(which, ['--time-frames'], true);
  const m = /frame loop: (\d+) frames in ([\d.]+) s/.exec(r.stderr);
  if (!m) {
    console.error(`bench: the ${which} run printed no frame-loop time`);
    process.exit(1);
  }
  return { frames: Number(m[1]), seconds: Number(m[2]), cpu: r.cpu };
}
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

try {
  const wasmRows = ['wasm', 'wasm-no-inlining', 'wasm-tiering'];
  const builds = [...(clangBin ? ['native', 'native-clang'] : ['native']), ...wasmRows,
    ...(against ? ['native-clang-against', 'wasm-against'] : [])];
  const times = Object.fromEntries(builds.map((b) => [b, []]));
  const cpu = Object.fromEntries(builds.map((b) => [b, []]));
  let frames = 0;
  for (let i = 0; i < runs; ++i) {
    // Each build in turn, the order rotating, so that a busy spell on the
    // machine falls on all of them alike.
    for (let k = 0; k < builds.length; ++k) {
      const which = builds[(i + k) % builds.length];
      const t = await timed(which);
      frames = t.frames;
      times[which].push(t.seconds);
      cpu[which].push(t.cpu);
    }
  }
  console.log(`${frames} frames (${frameArgs.join(' ')}), ${runs} runs each, frame loop only\n`);
  // CPU max beside min: a build whose samples spread far (a neighbour's
  // build sharing the pinned cores and their caches) is read by its fastest.
  console.log('| build | median s | min s | max s | frames per second | CPU median s | CPU min s | CPU max s |');
  console.log('| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |');
  const label = {
    native: 'native (build/native, GCC -O2; store in memory)',
    'native-clang': 'native built by clang -O2 (the compiler Emscripten uses; store in memory)',
    wasm: `wasm under Node ${process.version} (clang -O2, SIMD; optimised before the loop, wasm inlining; store in memory)`,
    'wasm-no-inlining': `wasm under Node ${process.version}, optimised before the loop without V8's wasm inlining`,
    'wasm-tiering': `wasm under Node ${process.version}, V8's default tiering (optimised during the loop, no inlining)`,
    'native-clang-against': `native built by clang -O2, ${against?.clang}`,
    'wasm-against': `wasm under Node ${process.version} (as the wasm row), ${against?.wasm}`,
  };
  for (const which of builds) {
    const xs = times[which];
    const m = median(xs);
    const cs = cpu[which];
    console.log(`| ${label[which]} | ${m.toFixed(3)} | ${Math.min(...xs).toFixed(3)} | ${Math.max(...xs).toFixed(3)} | ${Math.round(frames / m)} | ` +
      `${median(cs).toFixed(3)} | ${Math.min(...cs).toFixed(3)} | ${Math.max(...cs).toFixed(3)} |`);
  }
  const short = builds.flatMap((b) => times[b].filter((t) => t < minSampleSeconds).map((t) => `${b} ${t.toFixed(3)} s`));
  if (short.length) console.log(`\nwarning: samples under ${minSampleSeconds} s: ${short.join(', ')}`);
  const ratio = (which, base, of = times) => (median(of[which]) / median(of[base])).toFixed(2);
  const base = clangBin ? 'native-clang' : 'native';
  console.log(`\nwasm / native time${clangBin ? ', both clang -O2' : ''}: ${ratio('wasm', base)}x (goal: at most 1.3x)` +
    `; without V8's wasm inlining ${ratio('wasm-no-inlining', base)}x; with V8's default tiering ${ratio('wasm-tiering', base)}x` +
    (clangBin ? `; against the GCC -O2 build ${ratio('wasm', 'native')}x (clang's native build / GCC's: ${ratio('native-clang', 'native')}x)` : ''));
  console.log(`wasm / native CPU time in the loop: ${ratio('wasm', base, cpu)}x` +
    `; without V8's wasm inlining ${ratio('wasm-no-inlining', base, cpu)}x` +
    (clangBin ? `; against the GCC -O2 build ${ratio('wasm', 'native', cpu)}x` : ''));
  // On a busy machine the fastest sample of each is the one least disturbed.
  const fastest = (w, n) => `${(Math.min(...times[w]) / Math.min(...times[n])).toFixed(2)}x` +
    ` (CPU time ${(Math.min(...cpu[w]) / Math.min(...cpu[n])).toFixed(2)}x)`;
  console.log(`fastest sample against fastest: ${fastest('wasm', base)}`);
  if (against) {
    const cpuRatio = (w, n) => (median(cpu[w]) / median(cpu[n])).toFixed(2);
    console.log(`the build --against, on its own clang build: wasm / native CPU time ${cpuRatio('wasm-against', 'native-clang-against')}x` +
      ` (this build ${cpuRatio('wasm', base)}x); fastest against fastest ${fastest('wasm-against', 'native-clang-against')}`);
    console.log(`this build / the build --against, CPU medians: wasm ${cpuRatio('wasm', 'wasm-against')}x, clang native ${cpuRatio(base, 'native-clang-against')}x;` +
      ` fastest: wasm ${(Math.min(...cpu.wasm) / Math.min(...cpu['wasm-against'])).toFixed(3)}x,` +
      ` clang native ${(Math.min(...cpu[base]) / Math.min(...cpu['native-clang-against'])).toFixed(3)}x`);
  }

  const lists = {};
  for (const which of ['native', 'wasm']) {
    const file = join(work, `${which}-hashes.txt`);
    await run(which, ['--seconds', '120', '--hash-every-frame', file]);
    lists[which] = readFileSync(file, 'utf8').split('\n').filter(Boolean);
  }
  const n = Math.max(lists.native.length, lists.wasm.length);
  let first = -1;
  for (let i = 0; i < n && first < 0; ++i) if (lists.native[i] !== lists.wasm[i]) first = i;
  if (first < 0) {
    console.log(`per-frame state hashes: all ${n} frames the same`);
  } else {
    const frameOf = (line) => (line ?? '(none)').split(' ')[0];
    console.log(`per-frame state hashes: first different at frame ${frameOf(lists.native[first] ?? lists.wasm[first])}` +
      ` (native "${lists.native[first] ?? '(ended)'}", wasm "${lists.wasm[first] ?? '(ended)'}")`);
    process.exitCode = 3;
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
