// Turns the browser build into a site any static host can serve as it is:
//
//   node web/site.mjs site <game dir> <page dir> <icon dir> <out dir> [<scripts dir>]
//       every file the page loads gets its content's hash in its name
//       (gridlight.3f09a1c2d4.wasm), so hosts may cache it for good; the
//       page itself (index.html), the manifest and the service worker keep
//       their names and are revalidated. The service worker gets the list
//       of this version's files (the wasm's second part among them, when
//       the build cut it in two: the runtime's script names it). The assets
//       the boot scene does not read move from gridlight.data to
//       gridlight.late.data, fetched after the first frame. Every file that shrinks is also written
//       compressed (.br and .gz) for hosts and servers that send those.
//       page.js and worker.js come from the scripts dir when one is given
//       (the build's minified copies), from the page dir otherwise.
//   node web/site.mjs compress <dir>
//       only the compressed copies (the benchmark's clear-screen page).
//   node web/site.mjs assets <assets dir> <out dir>
//       the assets the browser build packs into gridlight.data: JSON without
//       the whitespace between its tokens, and nothing that only the native
//       tools read (recorded traces, notes).
//   node web/site.mjs png <file>...
//       rewrites PNGs (the app icons) as small as they go, the same pixels.
import { createHash } from "node:crypto";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from "node:fs";
import path from "node:path";
import { gzipSync } from "node:zlib";

import { decodePng, encodePng } from "./png.mjs";

// What a browser downloads compressed. PNGs are compressed already.
const COMPRESSIBLE = new Set([".html", ".js", ".css", ".wasm", ".data", ".webmanifest", ".json", ".svg", ".txt"]);

export const hashOf = (bytes) => createHash("sha256").update(bytes).digest("hex").slice(0, 10);

// name.ext -> name.<hash>.ext
export function hashedName(name, bytes) {
  const ext = path.extname(name);
  return `${name.slice(0, name.length - ext.length)}.${hashOf(bytes)}${ext}`;
}

// A file's name where it stands as a whole name in a page, a script or the
// manifest: between quotes, after a slash, before a query or a fragment.
// Every name must be found where it is expected: a page that asked for a
// name the site no longer has would fail only in the browser.
function rewrite(text, names, where, expected) {
  for (const [from, to] of Object.entries(names)) {
    const re = new RegExp(`(["'/(])${from.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}(?=["')?#])`, "g");
    let n = 0;
    text = text.replace(re, (_, before) => {
      n++;
      return before + to;
    });
    if (expected.includes(from) && n === 0) throw new Error(`site: ${where} does not name ${from}`);
  }
  return text;
}

function brotli(file) {
  // Debian's brotli at its best quality; -k keeps the original, -f overwrites.
  execFileSync("brotli", ["-q", "11", "-k", "-f", "-o", file + ".br", file]);
}

// .br and .gz beside every file that gets smaller that way.
export function compressFolder(dir) {
  for (const f of readdirSync(dir)) {
    const p = path.join(dir, f);
    if (!statSync(p).isFile() || !COMPRESSIBLE.has(path.extname(f))) continue;
    const raw = readFileSync(p);
    const gz = gzipSync(raw, { level: 9 });
    if (gz.length < raw.length) writeFileSync(p + ".gz", gz);
    brotli(p);
    if (statSync(p + ".br").size >= raw.length) rmSync(p + ".br");
  }
}

// JSON with the whitespace between tokens taken out; strings, numbers and
// the order of keys (duplicates too, which the scene loader refuses) stay
// exactly as written, so the parser reads the same document.
export function minifyJson(text) {
  let out = "";
  let inString = false, escaped = false;
  for (const c of text) {
    if (inString) {
      out += c;
      if (escaped) escaped = false;
      else if (c === "\\") escaped = true;
      else if (c === '"') inString = false;
    } else if (c === '"') {
      inString = true;
      out += c;
    } else if (c !== " " && c !== "\n" && c !== "\r" && c !== "\t") out += c;
  }
  return out;
}

// What the browser's game reads of assets/: the scenes, prefabs, materials
// and build list. The traces are the native tests' recordings and the .md
// files notes for developers; the page never opens either.
const NOT_PACKED = [/\.md$/, /\.jsonl$/];

// The folder is written beside the old one and swapped in whole, so a
// removed asset does not linger in the package.
export function packAssets(srcDir, outDir) {
  const tmp = `${outDir}.new`;
  rmSync(tmp, { recursive: true, force: true });
  const walk = (from, to) => {
    mkdirSync(to, { recursive: true });
    for (const f of readdirSync(from).sort()) {
      const src = path.join(from, f), dst = path.join(to, f);
      if (statSync(src).isDirectory()) walk(src, dst);
      else if (NOT_PACKED.some((re) => re.test(f))) continue;
      else if (f.endsWith(".json")) writeFileSync(dst, minifyJson(readFileSync(src, "utf8")));
      else writeFileSync(dst, readFileSync(src));
    }
  };
  walk(srcDir, tmp);
  rmSync(outDir, { recursive: true, force: true });
  renameSync(tmp, outDir);
}

// The runtime's list of what gridlight.data holds, as the file packager wrote
// it ({files: [{filename, start, end}...], remote_package_size, ...}), keys
// quoted or, after Closure, not.
const PACKAGE_LIST = /"?files"?\s*:\s*\[([^\]]*)\]\s*,\s*"?remote_package_size"?\s*:\s*(\d+)/g;
const PACKAGE_ENTRY = /\{\s*"?filename"?\s*:\s*"([^"]+)"\s*,\s*"?start"?\s*:\s*(\d+)\s*,\s*"?end"?\s*:\s*(\d+)\s*\}/g;

// What the boot scene reads before its first frame: the build list, the
// materials, the font, the boot scene (the list's first) and any prefab it
// names, and theirs.
function bootFiles(read) {
  const boot = new Set(["/assets/build.json", "/assets/materials.json"]);
  const build = JSON.parse(read("/assets/build.json"));
  const pending = [`/assets/${build.scenes[0].file}`];
  while (pending.length) {
    const f = pending.pop();
    if (boot.has(f) || read(f) === null) continue;
    boot.add(f);
    const walk = (v) => {
      if (Array.isArray(v)) v.forEach(walk);
      else if (v && typeof v === "object")
        for (const [k, x] of Object.entries(v)) {
          if (k === "prefab" && typeof x === "string") pending.push(`/assets/prefabs/${x}.json`);
          else walk(x);
        }
    };
    walk(JSON.parse(read(f)));
  }
  return boot;
}

// gridlight.data cut in two: what the boot scene reads stays in it (the
// runtime's list rewritten to match), the rest goes to gridlight.late.data
// (web/late_files.js reads it). The list must match the package exactly: a
// runtime that looked for a file at the wrong place would read garbage.
export function splitData(runtime, data) {
  const lists = [...runtime.matchAll(PACKAGE_LIST)];
  if (lists.length !== 1) throw new Error(`site: gridlight.js has ${lists.length} lists of gridlight.data's files, expected 1`);
  const entries = [...lists[0][1].matchAll(PACKAGE_ENTRY)].map((m) => ({ name: m[1], start: Number(m[2]), end: Number(m[3]) }));
  let at = 0;
  for (const e of entries) {
    if (e.start !== at || e.end < e.start) throw new Error(`site: gridlight.js's list of gridlight.data's files does not match it at ${e.name}`);
    at = e.end;
  }
  if (at !== data.length || Number(lists[0][2]) !== data.length)
    throw new Error(`site: gridlight.js's list of gridlight.data's files covers ${at} bytes of ${data.length}`);
  const byName = new Map(entries.map((e) => [e.name, data.subarray(e.start, e.end)]));
  const boot = bootFiles((f) => (byName.has(f) ? byName.get(f).toString() : null));
  for (const e of entries) if (e.name.startsWith("/assets/fonts/")) boot.add(e.name);
  const kept = entries.filter((e) => boot.has(e.name));
  const late = entries.filter((e) => !boot.has(e.name));
  if (late.length === 0) return { runtime, data, late: null };
  let start = 0;
  const files = kept.map((e) => ({ filename: e.name, start, end: (start += e.end - e.start) }));
  const list = `"files":${JSON.stringify(files)},"remote_package_size":${start}`;
  const head = Buffer.from(JSON.stringify(late.map((e) => [e.name, e.end - e.start])));
  const length = Buffer.alloc(4);
  length.writeUInt32LE(head.length);
  return {
    runtime: runtime.slice(0, lists[0].index) + list + runtime.slice(lists[0].index + lists[0][0].length),
    data: Buffer.concat(kept.map((e) => byName.get(e.name))),
    late: Buffer.concat([length, head, ...late.map((e) => byName.get(e.name))]),
  };
}

export function buildSite(gameDir, pageDir, iconDir, outDir, scriptDir = pageDir) {
  const files = new Map(); // out name -> bytes
  const names = {}; // source name -> hashed name
  const add = (name, bytes) => {
    const h = hashedName(name, bytes);
    names[name] = h;
    files.set(h, bytes);
  };
  const read = (dir, f) => {
    const p = path.join(dir, f);
    if (!existsSync(p)) throw new Error(`site: ${p} is missing`);
    return readFileSync(p);
  };
  // The game's files first: page.js names them, so its own hash follows theirs.
  // The runtime's script names the assets that come after the first frame
  // and, in a build that cut the wasm in two, its second part.
  const split = splitData(read(gameDir, "gridlight.js").toString(), read(gameDir, "gridlight.data"));
  const runtimeNames = [];
  if (split.late) {
    add("gridlight.late.data", split.late);
    runtimeNames.push("gridlight.late.data");
  }
  const deferred = "gridlight.deferred.wasm";
  if (existsSync(path.join(gameDir, deferred))) {
    add(deferred, read(gameDir, deferred));
    runtimeNames.push(deferred);
  }
  add("gridlight.js", Buffer.from(rewrite(split.runtime, names, "gridlight.js", runtimeNames)));
  add("gridlight.wasm", read(gameDir, "gridlight.wasm"));
  add("gridlight.data", split.data);
  const icons = readdirSync(iconDir).filter((f) => f.endsWith(".png")).sort();
  if (icons.length === 0) throw new Error(`site: no icons in ${iconDir}`);
  for (const f of icons) add(f, read(iconDir, f));
  add("worker.js", read(scriptDir, "worker.js"));
  add("page.js", Buffer.from(rewrite(read(scriptDir, "page.js").toString(), names, "page.js",
    ["gridlight.js", "gridlight.wasm", "gridlight.data", "worker.js", "icon-192.png"])));
  add("page.css", read(pageDir, "page.css"));

  const manifest = rewrite(read(pageDir, "manifest.webmanifest").toString(), names, "manifest.webmanifest", icons);
  const index = rewrite(read(pageDir, "index.html").toString(), names, "index.html",
    ["page.js", "page.css", "gridlight.wasm", "gridlight.data", "gridlight.js"]);
  // The service worker keeps one cache per version: the page, the manifest
  // and every hashed file. A change anywhere is a new version.
  const precache = ["./", "manifest.webmanifest", ...[...files.keys()].sort()];
  const version = hashOf(Buffer.from([index, manifest, ...precache].join("\n")));
  const sw =
    `// This version of the site (written by web/site.mjs).\n` +
    `const SITE = ${JSON.stringify({ version, files: precache })};\n\n` +
    read(pageDir, "sw.js").toString();

  // Written beside the old site and swapped in whole: nothing of an older
  // version stays behind, and a half-written site never shows.
  const tmp = `${outDir}.new`;
  rmSync(tmp, { recursive: true, force: true });
  mkdirSync(tmp, { recursive: true });
  for (const [f, bytes] of files) writeFileSync(path.join(tmp, f), bytes);
  writeFileSync(path.join(tmp, "index.html"), index);
  writeFileSync(path.join(tmp, "manifest.webmanifest"), manifest);
  writeFileSync(path.join(tmp, "sw.js"), sw);
  compressFolder(tmp);
  rmSync(outDir, { recursive: true, force: true });
  renameSync(tmp, outDir);
  return { version, names };
}

if (process.argv[1] && path.resolve(process.argv[1]) === new URL(import.meta.url).pathname) {
  const [cmd, ...args] = process.argv.slice(2);
  try {
    if (cmd === "site" && (args.length === 4 || args.length === 5)) {
      const { version } = buildSite(...args);
      console.log(`site: ${args[3]} (version ${version})`);
    } else if (cmd === "compress" && args.length === 1) {
      compressFolder(args[0]);
    } else if (cmd === "assets" && args.length === 2) {
      packAssets(...args);
    } else if (cmd === "png" && args.length > 0) {
      for (const f of args) {
        const before = readFileSync(f);
        const after = encodePng(decodePng(before));
        if (after.length < before.length) writeFileSync(f, after);
      }
    } else {
      console.error("usage: node web/site.mjs site <game dir> <page dir> <icon dir> <out dir> [<scripts dir>] | compress <dir> | " +
        "assets <assets dir> <out dir> | png <file>...");
      process.exit(2);
    }
  } catch (e) {
    console.error(e.message);
    process.exit(1);
  }
}
