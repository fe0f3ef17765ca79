// Native and wasm must play the same game: the same autoplay run on
// build/native/gridlight and on the wasm runner under Node (with the V8 flags
// it is timed with, web/node/flags.mjs), the whole state
// dumped every 10 s of game time, compared dump by dump. Cheaper than
// per-frame hashes (the dump, not the frame, is what costs), so it can cover
// a long run on several seeds; the first differing dump names the first
// object and field that differ.
//   node web/node/agree.mjs NATIVE WASM_JS [SECONDS] [SEEDS]   (defaults: 1800, "1,2,3")
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { optimisedWasm } from './flags.mjs';

const [nativeBin, wasmJs, secondsArg, seedsArg] = process.argv.slice(2);
if (!nativeBin || !wasmJs) {
  console.error('usage: node web/node/agree.mjs NATIVE WASM_JS [SECONDS] [SEEDS]');
  process.exit(2);
}
const seconds = Number(secondsArg ?? 1800);
const seeds = (seedsArg ?? '1,2,3').split(',').map(Number);
if (!(seconds > 0) || seeds.some((s) => !Number.isInteger(s))) {
  console.error(`agree: SECONDS must be above 0 and SEEDS whole numbers, got "${secondsArg}" "${seedsArg}"`);
  process.exit(2);
}
const work = mkdtempSync(join(tmpdir(), 'gridlight-agree-'));
const dataRoot = existsSync('/dev/shm') ? mkdtempSync('/dev/shm/gridlight-agree-') : work;

function run(which, seed) {
  const out = join(work, `${which}-${seed}.jsonl`);
  const args = ['--headless', '--autoplay', '--seconds', String(seconds), '--dt', '0.02', '--seed', String(seed),
    '--dump-every', '10', '--dump', out];
  const [cmd, argv] = which === 'native'
    ? [nativeBin, [...args, '--data', join(dataRoot, `data-${seed}`)]]
    : [process.execPath, ['--no-experimental-fetch', ...optimisedWasm, wasmJs, ...args]];
  return new Promise((resolve, reject) => {
    const p = spawn(cmd, argv, { stdio: ['ignore', 'ignore', 'pipe'] });
    let err = '';
    p.stderr.on('data', (d) => { err += d; });
    p.on('close', (code) => (code === 0 ? resolve(out) : reject(new Error(`the ${which} run (seed ${seed}) failed (exit ${code})\n${err}`))));
  });
}

// The first place two dumps differ, as "path Type.field: native vs wasm".
function firstDifference(a, b) {
  const byPath = (d) => new Map(d.objects.map((o) => [o.path, o]));
  const na = byPath(a), nb = byPath(b);
  for (const [path, oa] of na) {
    const ob = nb.get(path);
    if (!ob) return `${path}: only native has it`;
    for (const [type, fa] of Object.entries(oa.components)) {
      const fb = ob.components[type] ?? {};
      for (const [field, va] of Object.entries(fa)) {
        if (JSON.stringify(va) !== JSON.stringify(fb[field])) {
          return `${path} ${type}.${field}: ${JSON.stringify(va)} vs ${JSON.stringify(fb[field])}`;
        }
      }
    }
  }
  return JSON.stringify(a.store) !== JSON.stringify(b.store) ? 'the store' : 'outside the objects';
}

try {
  const pairs = await Promise.all(seeds.map(async (seed) => [seed, ...(await Promise.all([run('native', seed), run('wasm', seed)]))]));
  for (const [seed, nFile, wFile] of pairs) {
    const n = readFileSync(nFile, 'utf8').split('\n').filter(Boolean);
    const w = readFileSync(wFile, 'utf8').split('\n').filter(Boolean);
    const i = n.findIndex((line, k) => line !== w[k]);
    if (i < 0 && n.length === w.length) {
      const last = JSON.parse(n[n.length - 1]);
      console.log(`seed ${seed}: all ${n.length} dumps the same (to frame ${last.frame}, ${last.scene.name})`);
      continue;
    }
    const k = i < 0 ? Math.min(n.length, w.length) : i;
    const at = JSON.parse(n[k] ?? w[k]);
    const where = n[k] && w[k] ? firstDifference(JSON.parse(n[k]), JSON.parse(w[k])) : 'one run stopped early';
    console.log(`seed ${seed}: first different dump at frame ${at.frame} (${at.time} s): ${where}`);
    process.exitCode = 3;
  }
} catch (e) {
  console.error(`agree: ${e.message}`);
  process.exitCode = 1;
} finally {
  rmSync(work, { recursive: true, force: true });
  rmSync(dataRoot, { recursive: true, force: true });
}
