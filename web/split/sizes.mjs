// What each part of the page's wasm holds, by source: which library or
// folder of ours its functions come from, their bytes as linked and as
// brotli, and the biggest functions. Run after a build:
//
//   node web/split/sizes.mjs [build dir] [--top N] [--profile FILE]
//
// It reads the linker's whole wasm (game/gridlight.wasm.orig), its symbol
// map (game/gridlight.js.symbols, the names the shipped wasm drops) and the
// profile the cut was made from (split/first-frame.profile: which functions
// ran before the first frame, the first part); --profile reads another one,
// to see what a cut made from it would hold.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { brotliCompressSync, constants } from "node:zlib";

const argv = process.argv.slice(2);
function option(name, fallback) {
  const i = argv.indexOf(name);
  if (i < 0) return fallback;
  const [, v] = argv.splice(i, 2);
  return v;
}
const top = Number(option("--top", "25"));
const build = argv[0] || "build/web";
const profileFile = option("--profile", path.join(build, "split", "first-frame.profile"));

function leb(b, at) {
  let v = 0;
  let shift = 0;
  for (;;) {
    const x = b[at++];
    v += (x & 0x7f) * 2 ** shift;
    shift += 7;
    if (x < 0x80) return [v, at];
  }
}

// The defined functions' bodies, in index order after the imported ones.
function functionBodies(wasm) {
  let imported = 0;
  const bodies = [];
  for (let at = 8; at < wasm.length; ) {
    const id = wasm[at++];
    let size;
    [size, at] = leb(wasm, at);
    const end = at + size;
    if (id === 2) {
      let [count, p] = leb(wasm, at);
      for (let i = 0; i < count; i++) {
        for (let s = 0; s < 2; s++) {
          let n;
          [n, p] = leb(wasm, p);
          p += n;
        }
        const kind = wasm[p++];
        let flags;
        if (kind === 0) {
          imported++;
          [, p] = leb(wasm, p);
        } else if (kind === 1) {
          p++;
          [flags, p] = leb(wasm, p);
          [, p] = leb(wasm, p);
          if (flags & 1) [, p] = leb(wasm, p);
        } else if (kind === 2) {
          [flags, p] = leb(wasm, p);
          [, p] = leb(wasm, p);
          if (flags & 1) [, p] = leb(wasm, p);
        } else p += 2;
      }
    } else if (id === 10) {
      let [count, p] = leb(wasm, at);
      for (let i = 0; i < count; i++) {
        let n;
        [n, p] = leb(wasm, p);
        bodies.push(wasm.subarray(p, p + n));
        p += n;
      }
    }
    at = end;
  }
  return { imported, bodies };
}

// wasm-split's profile: an 8-byte hash of the module, then per defined
// function the order it first ran in (0: never).
function ranIn(file, count) {
  const b = readFileSync(file);
  const ran = new Array(count).fill(false);
  for (let i = 0; i < count && 8 + 4 * i + 4 <= b.length; i++) ran[i] = b.readUInt32LE(8 + 4 * i) !== 0;
  return ran;
}

const { imported, bodies } = functionBodies(readFileSync(path.join(build, "game", "gridlight.wasm.orig")));
const mangled = new Array(bodies.length).fill("");
for (const line of readFileSync(path.join(build, "game", "gridlight.js.symbols"), "utf8").split("\n")) {
  const colon = line.indexOf(":");
  if (colon < 0) continue;
  const i = Number(line.slice(0, colon)) - imported;
  // The map writes a name's bytes outside [A-Za-z0-9_] as \XX.
  if (i >= 0 && i < bodies.length)
    mangled[i] = line.slice(colon + 1).replace(/\\([0-9a-f]{2})/g, (_, h) => String.fromCharCode(parseInt(h, 16)));
}
const names = execFileSync("c++filt", { input: mangled.join("\n") + "\n", maxBuffer: 64 << 20 })
  .toString()
  .split("\n");
const ran = ranIn(profileFile, bodies.length);

// First match wins: the libraries by their namespaces, then our folders by
// the namespaces and names they use.
const groups = [
  ["nlohmann-json", /nlohmann::/],
  ["fonts (stb_truetype)", /^stbtt|stbtt_/],
  ["images (stb_image)", /^stbi|stbi_/],
  ["GL (engine/render/gl, Emscripten's GL)", /eng::gl::|^(emscripten_)?gl[A-Z]|^_?emscripten_gl/],
  ["the scene loader, dump, schema (engine/io)", /eng::io::/],
  ["the store (engine/platform, engine/host/web/local_store)", /^eng::(web::)?[A-Za-z]*Store::/],
  ["the page (engine/host/web)", /eng::web::/],
  ["ui (engine/ui)", /eng::Ui|eng::ui::|eng::(Canvas|RectTransform|Text|Image|Button|Layout)/],
  ["physics (engine/physics)", /eng::physics::|eng::(Rigidbody|Collider|Physics)/],
  ["tween (engine/tween)", /eng::tween::|eng::Tween/],
  ["the game (game/)", /game::/],
  ["app/", /app::|^main$|PageOptions|WebGame|gridlight_test/],
  ["engine, other", /eng::/],
  ["libc++", /std::/],
  ["libc, compiler runtime", /^[a-z_][A-Za-z0-9_]*$/],
  ["other", /./],
];

// A function is its own qualified name's, not its parameters' (a scene
// loader's function taking a JSON document is the loader's); libc++'s
// wrappers around a lambda or a template argument of ours are ours.
function groupOf(name) {
  let own = name.split("(")[0];
  const wrapped = /^std::__2::(__function::__func|__shared_ptr_emplace|__unique_if)<(.*)$/.exec(own);
  if (wrapped) own = wrapped[2];
  for (const [label, re] of groups) if (re.test(own)) return label;
  return "other";
}

const br = (chunks) =>
  brotliCompressSync(Buffer.concat(chunks), { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
const kb = (n) => (n / 1024).toFixed(1);

const rows = new Map();
for (let i = 0; i < bodies.length; i++) {
  const g = groupOf(names[i] || mangled[i]);
  if (!rows.has(g)) rows.set(g, { first: [], second: [] });
  rows.get(g)[ran[i] ? "first" : "second"].push(i);
}
const sum = (ids) => ids.reduce((n, i) => n + bodies[i].length, 0);
const brOf = (ids) => (ids.length ? br(ids.map((i) => bodies[i])) : 0);

console.log(`${path.join(build, "game", "gridlight.wasm.orig")}: ${bodies.length} functions; first part by ${profileFile}`);
console.log("(brotli of each group's code alone: more than its share of the whole, which compresses across groups)\n");
console.log("| source | first part: functions / KB / KB brotli | second part: functions / KB / KB brotli |");
console.log("| --- | ---: | ---: |");
const order = [...rows.entries()].sort((a, b) => sum(b[1].first) - sum(a[1].first));
let all = { first: [], second: [] };
for (const [g, r] of order) {
  console.log(`| ${g} | ${r.first.length} / ${kb(sum(r.first))} / ${kb(brOf(r.first))} | ${r.second.length} / ${kb(sum(r.second))} / ${kb(brOf(r.second))} |`);
  all.first.push(...r.first);
  all.second.push(...r.second);
}
console.log(`| **code in all** | ${all.first.length} / ${kb(sum(all.first))} / ${kb(brOf(all.first))} | ${all.second.length} / ${kb(sum(all.second))} / ${kb(brOf(all.second))} |`);

console.log(`\nThe ${top} biggest functions of the first part:`);
for (const i of all.first.sort((a, b) => bodies[b].length - bodies[a].length).slice(0, top))
  console.log(`${String(bodies[i].length).padStart(7)}  ${groupOf(names[i] || mangled[i]).slice(0, 14).padEnd(14)} ${(names[i] || mangled[i] || "#" + (i + imported)).slice(0, 150)}`);
