// The site as a static host gets it (web/site.mjs) and the local server
// that sends it (web/serve.mjs): hashed names, compressed copies, cache
// headers and validators, and nothing outside the folder; the packed assets
// and the icons' PNGs that the build writes. No browser.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { request } from "node:http";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { brotliDecompressSync, gunzipSync } from "node:zlib";

import { acceptedEncodings, startServer } from "../serve.mjs";
import { decodePng, encodePng } from "../png.mjs";
import { buildSite, packAssets, splitData } from "../site.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const pageDir = path.resolve(here, "..");

// Packed assets: the boot scene names a prefab, which names another; the
// stage, its prefab and a demo scene are not read before the first frame.
const ASSETS = [
  ["/assets/build.json", JSON.stringify({ scenes: [{ name: "boot", file: "scenes/boot.json" }, { name: "stage1", file: "scenes/stage1.json" }] })],
  ["/assets/materials.json", "{}"],
  ["/assets/scenes/stage1.json", JSON.stringify({ objects: [{ prefab: "house" }] })],
  ["/assets/prefabs/house.json", '{"name":"House"}'],
  ["/assets/scenes/boot.json", JSON.stringify({ objects: [{ children: [{ prefab: "hud" }] }] })],
  ["/assets/prefabs/hud.json", JSON.stringify({ prefab: "button" })],
  ["/assets/prefabs/button.json", "{}"],
  ["/assets/scenes/demo/input.json", "[]"],
  ["/assets/fonts/DejaVuSans.ttf", "font-bytes"],
];
const BOOT = ["/assets/build.json", "/assets/materials.json", "/assets/scenes/boot.json", "/assets/prefabs/hud.json",
  "/assets/prefabs/button.json", "/assets/fonts/DejaVuSans.ttf"];
// The file packager's list (keys unquoted, as Closure writes them).
function packageList(files, extra) {
  let at = 0;
  const entries = files.map(([name, bytes]) => `{filename:"${name}",start:${at},end:${(at += Buffer.byteLength(bytes))}}`);
  return `loadPackage({files:[${entries.join(",")}],remote_package_size:${at}${extra},package_uuid:"u"});`;
}

// A small stand-in for the linker's output and the icons, with the real page.
let tmp, site, server;
before(async () => {
  tmp = mkdtempSync(path.join(os.tmpdir(), "gridlight-serve-"));
  const game = path.join(tmp, "game");
  const icons = path.join(tmp, "icons");
  mkdirSync(game);
  mkdirSync(icons);
  // Cut in two, as the build does: the runtime's script names the second part.
  // Its list of the packed assets is written as Closure leaves it.
  const packed = Buffer.concat(ASSETS.map(([, bytes]) => Buffer.from(bytes)));
  writeFileSync(path.join(game, "gridlight.js"), "var Module = Module || {}; // runtime\n".repeat(200) +
    'fetch("gridlight.deferred.wasm");\nvar late = "gridlight.late.data";\n' + packageList(ASSETS, "") + "\n");
  writeFileSync(path.join(game, "gridlight.wasm"), Buffer.alloc(4096, 7));
  writeFileSync(path.join(game, "gridlight.deferred.wasm"), Buffer.alloc(2048, 9));
  writeFileSync(path.join(game, "gridlight.data"), packed);
  writeFileSync(path.join(icons, "icon-192.png"), Buffer.from("png-192"));
  writeFileSync(path.join(icons, "icon-512.png"), Buffer.from("png-512"));
  site = path.join(tmp, "site");
  buildSite(game, pageDir, icons, site);
  writeFileSync(path.join(tmp, "secret.txt"), "outside");
  symlinkSync(path.join(tmp, "secret.txt"), path.join(site, "link.txt"));
  server = await startServer(site);
});
after(async () => {
  if (server) await server.close();
  if (tmp) rmSync(tmp, { recursive: true, force: true });
});

// Raw requests: fetch() would decode the body and normalise the path.
function get(p, headers = {}, method = "GET") {
  const u = new URL(server.url);
  return new Promise((resolve, reject) => {
    const req = request({ host: u.hostname, port: u.port, path: p, method, headers }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on("error", reject);
    req.end();
  });
}

const named = (re) => readdirSync(site).find((f) => re.test(f));

describe("the site", () => {
  test("names carry the content's hash and the page, manifest and worker name them", () => {
    const wasm = named(/^gridlight\.[0-9a-f]{10}\.wasm$/);
    const pageJs = named(/^page\.[0-9a-f]{10}\.js$/);
    assert.ok(wasm && pageJs && named(/^icon-512\.[0-9a-f]{10}\.png$/));
    const index = readFileSync(path.join(site, "index.html"), "utf8");
    assert.ok(index.includes(`href="${wasm}"`) && index.includes(`src="${pageJs}"`));
    assert.ok(!/"gridlight\.(wasm|data|js)"/.test(index), "index.html still names an unhashed file");
    const js = readFileSync(path.join(site, pageJs), "utf8");
    assert.ok(js.includes(`"${wasm}"`) && js.includes(`"${named(/^gridlight\.[0-9a-f]{10}\.data$/)}"`));
    // The game's Worker and the runtime it runs are named by the page only
    // (the service worker's list below holds them like every hashed file).
    const worker = named(/^worker\.[0-9a-f]{10}\.js$/);
    const runtimeJs = named(/^gridlight\.[0-9a-f]{10}\.js$/);
    assert.ok(worker && js.includes(`"${worker}"`) && js.includes(`"${runtimeJs}"`));
    // The runtime's script is preloaded with the wasm, not fetched only once a Worker has run.
    assert.ok(index.includes(`href="${runtimeJs}"`), "index.html does not preload the runtime's script");
    // The tab's icon is the page's to set after the first frame.
    assert.ok(js.includes(`"${named(/^icon-192\.[0-9a-f]{10}\.png$/)}"`));
    assert.ok(!/"(worker|gridlight)\.js"/.test(js), "page.js still names an unhashed script");
    assert.ok(readFileSync(path.join(site, "manifest.webmanifest"), "utf8").includes(named(/^icon-192\.[0-9a-f]{10}\.png$/)));
    // The second part is named by the runtime's script, whose own hash then covers that name.
    const deferred = named(/^gridlight\.deferred\.[0-9a-f]{10}\.wasm$/);
    const runtime = readFileSync(path.join(site, named(/^gridlight\.[0-9a-f]{10}\.js$/)), "utf8");
    assert.ok(deferred && runtime.includes(`"${deferred}"`) && !runtime.includes('"gridlight.deferred.wasm"'));
    const sw = readFileSync(path.join(site, "sw.js"), "utf8");
    const files = JSON.parse(sw.match(/const SITE = (.*);/)[1]).files;
    assert.deepEqual(
      [...files].sort(),
      ["./", "manifest.webmanifest", ...readdirSync(site).filter((f) => /\.[0-9a-f]{10}\.[a-z]+$/.test(f))].sort(),
    );
  });

  test("the boot scene's assets stay in gridlight.data, the rest comes in gridlight.late.data", () => {
    const data = readFileSync(path.join(site, named(/^gridlight\.[0-9a-f]{10}\.data$/)));
    const runtime = readFileSync(path.join(site, named(/^gridlight\.[0-9a-f]{10}\.js$/)), "utf8");
    const list = JSON.parse(`{${runtime.match(/"files":\[[^\]]*\],"remote_package_size":\d+/)[0]}}`);
    const bytes = Object.fromEntries(ASSETS);
    assert.deepEqual(list.files.map((f) => f.filename), ASSETS.map(([n]) => n).filter((n) => BOOT.includes(n)));
    assert.equal(list.remote_package_size, data.length);
    for (const f of list.files) assert.equal(data.subarray(f.start, f.end).toString(), bytes[f.filename], f.filename);
    // What web/late_files.js unpacks: the list's length, the list, the bytes.
    const lateName = named(/^gridlight\.late\.[0-9a-f]{10}\.data$/);
    assert.ok(runtime.includes(`"${lateName}"`) && !runtime.includes('"gridlight.late.data"'));
    const late = readFileSync(path.join(site, lateName));
    const n = late.readUInt32LE(0);
    let at = 4 + n;
    const got = JSON.parse(late.subarray(4, at).toString()).map(([name, size]) => [name, late.subarray(at, (at += size)).toString()]);
    assert.deepEqual(got, ASSETS.filter(([name]) => !BOOT.includes(name)));
    assert.equal(at, late.length);
  });

  test("a list of packed assets that does not match the package stops the site", () => {
    const data = Buffer.from("{}{}");
    const cases = [
      ["no list", "var Module = {};", /0 lists/],
      ["two lists", packageList([["/assets/a.json", "{}"], ["/assets/b.json", "{}"]], "") + packageList([["/assets/a.json", "{}{}"]], ""), /2 lists/],
      ["a gap", 'loadPackage({files:[{filename:"/assets/a.json",start:0,end:2},{filename:"/assets/b.json",start:3,end:4}],remote_package_size:4});', /at \/assets\/b\.json/],
      ["short", packageList([["/assets/a.json", "{}"]], ""), /covers 2 bytes of 4/],
    ];
    for (const [what, runtime, error] of cases) assert.throws(() => splitData(runtime, data), error, what);
  });

  test("compressed copies hold the same bytes", () => {
    for (const f of [named(/\.wasm$/), "index.html", named(/^page\..*\.js$/)]) {
      const raw = readFileSync(path.join(site, f));
      assert.deepEqual(brotliDecompressSync(readFileSync(path.join(site, f + ".br"))), raw, f);
      assert.deepEqual(gunzipSync(readFileSync(path.join(site, f + ".gz"))), raw, f);
    }
  });
});

describe("the server", () => {
  test("Accept-Encoding picks brotli, then gzip, and honours q=0", () => {
    const cases = [
      ["gzip, deflate, br", ["br", "gzip"]],
      ["gzip", ["gzip"]],
      ["br;q=0, gzip;q=0.5", ["gzip"]],
      ["*", ["br", "gzip"]],
      ["*;q=0, identity", []],
      ["", []],
    ];
    for (const [header, want] of cases) assert.deepEqual(acceptedEncodings(header), want, header);
  });

  test("each file comes in the encoding asked for, typed and cached as its name says", async () => {
    const wasm = named(/\.wasm$/);
    const raw = readFileSync(path.join(site, wasm));
    const cases = [
      { p: `/${wasm}`, ae: "br, gzip", enc: "br", type: "application/wasm", cache: /immutable/, decode: brotliDecompressSync },
      { p: `/${wasm}`, ae: "gzip", enc: "gzip", type: "application/wasm", cache: /max-age=31536000/, decode: gunzipSync },
      { p: `/${wasm}`, ae: undefined, enc: undefined, type: "application/wasm", cache: /immutable/, decode: (b) => b },
      { p: "/", ae: "br", enc: "br", type: "text/html; charset=utf-8", cache: /^no-cache$/ },
      { p: "/sw.js", ae: "gzip", enc: "gzip", type: "text/javascript; charset=utf-8", cache: /^no-cache$/ },
      { p: "/manifest.webmanifest", ae: "br", enc: "br", type: "application/manifest+json", cache: /^no-cache$/ },
    ];
    for (const c of cases) {
      const r = await get(c.p, c.ae ? { "accept-encoding": c.ae } : {});
      assert.equal(r.status, 200, c.p);
      assert.equal(r.headers["content-encoding"], c.enc, `${c.p} ${c.ae}`);
      assert.equal(r.headers["content-type"], c.type, c.p);
      assert.match(r.headers["cache-control"], c.cache, c.p);
      assert.equal(r.headers.vary, "Accept-Encoding");
      assert.equal(Number(r.headers["content-length"]), r.body.length);
      if (c.decode) assert.deepEqual(c.decode(r.body), raw, `${c.p} ${c.ae}`);
    }
  });

  test("validators answer 304, per encoding", async () => {
    const br = await get("/", { "accept-encoding": "br" });
    const plain = await get("/");
    assert.ok(br.headers.etag && br.headers["last-modified"]);
    assert.notEqual(br.headers.etag, plain.headers.etag);
    assert.equal((await get("/", { "accept-encoding": "br", "if-none-match": br.headers.etag })).status, 304);
    assert.equal((await get("/", { "if-none-match": br.headers.etag })).status, 200);
    assert.equal((await get("/", { "if-modified-since": br.headers["last-modified"] })).status, 304);
    assert.equal((await get("/", { "if-modified-since": "Thu, 01 Jan 2015 00:00:00 GMT" })).status, 200);
    const head = await get("/", { "accept-encoding": "br" }, "HEAD");
    assert.equal(head.status, 200);
    assert.equal(head.body.length, 0);
    assert.equal((await get("/", {}, "POST")).status, 405);
  });

  test("nothing outside the folder, and no compressed copy by its own name", async () => {
    for (const p of ["/../secret.txt", "/%2e%2e/secret.txt", "/..%2fsecret.txt", "/link.txt", "/index.html.br", "/sw.js.gz", "/nothing", "/%00", "/%zz"])
      assert.ok([400, 404].includes((await get(p)).status), p);
  });
});

describe("what the build packs", () => {
  test("the assets parse as they are written, and traces and notes stay out", () => {
    const src = path.resolve(pageDir, "../assets");
    const out = path.join(tmp, "packed-assets");
    packAssets(src, out);
    const files = (dir, base = "") => readdirSync(path.join(dir, base), { withFileTypes: true })
      .flatMap((d) => (d.isDirectory() ? files(dir, path.join(base, d.name)) : [path.join(base, d.name)])).sort();
    const packed = files(out);
    assert.deepEqual(packed, files(src).filter((f) => !/\.(md|jsonl)$/.test(f)));
    assert.ok(packed.some((f) => f.endsWith(".json")));
    for (const f of packed.filter((f) => f.endsWith(".json"))) {
      const text = readFileSync(path.join(out, f), "utf8");
      assert.ok(!/^\s|[\n\r\t]/.test(text), `${f} keeps whitespace`);
      assert.deepEqual(JSON.parse(text), JSON.parse(readFileSync(path.join(src, f), "utf8")), f);
    }
    // Whitespace inside strings, escaped quotes and backslashes, repeated keys.
    const tricky = '{ "a b" : "x \\" \t y\\\\", "k": [1, 2.50],\n "k": {} }';
    mkdirSync(path.join(tmp, "tricky"), { recursive: true });
    writeFileSync(path.join(tmp, "tricky", "t.json"), tricky);
    packAssets(path.join(tmp, "tricky"), path.join(tmp, "tricky-out"));
    assert.equal(readFileSync(path.join(tmp, "tricky-out", "t.json"), "utf8"), '{"a b":"x \\" \t y\\\\","k":[1,2.50],"k":{}}');
  });

  test("icons come out as the same pixels: palette, RGB and RGBA", () => {
    const image = (w, h, px) => {
      const data = new Uint8Array(w * h * 4);
      for (let i = 0; i < w * h; i++) data.set(px(i % w, Math.floor(i / w)), i * 4);
      return { width: w, height: h, data };
    };
    const cases = {
      "few colours (palette)": image(20, 12, (x, y) => [x < 10 ? 200 : 10, 40, y * 9, 255]),
      "many colours (filtered RGB)": image(40, 30, (x, y) => [x * 6, y * 8, (x * y) % 256, 255]),
      "see-through (RGBA)": image(16, 16, (x, y) => [x * 16, y * 16, 90, (x + y) * 8]),
    };
    for (const [name, img] of Object.entries(cases)) {
      const back = decodePng(encodePng(img));
      assert.equal(back.width, img.width, name);
      assert.equal(back.height, img.height, name);
      assert.deepEqual(Buffer.from(back.data), Buffer.from(img.data), name);
    }
  });
});
