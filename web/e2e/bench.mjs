// Download size and time to the first drawn frame of the browser build,
// beside a page that only clears the screen (GLFW + WebGL2, same Emscripten,
// same flags), in the same headless Chromium, same run: on the machine's own
// speed, and on Lighthouse's mobile profile (slow 4G: 150 ms, 1.6 Mbit/s
// down; the CPU 4x slower), there also a repeat visit (the service worker's
// copies; the first visit's page closed, as at a new launch), and the first
// visit's requests: when each started and ended, and what started it. The
// sizes are the site's files as sent: brotli, gzip, as they are.
//
//   node web/e2e/bench.mjs [runs] [build dir] [--against dir] [--slow]
//
// The build dir (default build/web) holds site/ and clear-site/: another
// one, kept from an earlier build, measures before and after in one run.
// --against DIR times that build's site too, each slow-profile visit of one
// beside one of the other (A B, then B A), so both see the same load;
// --slow leaves out the unthrottled runs.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { startServer } from "../serve.mjs";
import { launch } from "./browser.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const argv = process.argv.slice(2);
const flag = (name) => {
  const i = argv.indexOf(name);
  if (i < 0) return null;
  const [, v] = argv.splice(i, 2);
  return v;
};
const slowOnly = argv.includes("--slow") && argv.splice(argv.indexOf("--slow"), 1).length > 0;
const againstDir = flag("--against");
const runs = Number(argv[0] || 7);
const buildDir = path.resolve(argv[1] || path.join(here, "../../build/web"));

// Each file with what a browser gets of it: the .br and .gz copies beside
// it where the build wrote them, the file itself otherwise.
function sizes(dir) {
  const rows = [];
  const size = (p) => (existsSync(p) ? statSync(p).size : null);
  for (const f of readdirSync(dir).sort()) {
    const p = path.join(dir, f);
    if (!statSync(p).isFile() || /\.(br|gz)$/.test(f)) continue;
    const raw = readFileSync(p).length;
    rows.push({ file: f, raw, gzip: size(p + ".gz") ?? raw, br: size(p + ".br") ?? raw });
  }
  return rows;
}

// Lighthouse's mobile profile, as the page's own network and CPU.
async function throttle(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Network.enable");
  await cdp.send("Network.emulateNetworkConditions", { offline: false, latency: 150, downloadThroughput: (1638.4 * 1024) / 8, uploadThroughput: (675 * 1024) / 8 });
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 });
  return cdp;
}

// Every request of a visit: when it started, its first and last byte (ms
// since the page's own request) and what started it (the page's parser or
// script, or the Worker, whose requests the page's session does not see).
// Names without their content hash, so that two builds line up.
const short = (u) => new URL(u).pathname.split("/").pop().replace(/\.[0-9a-f]{10}(?=\.[a-z]+$)/, "") || "(the page)";
function waterfall(page, cdp) {
  const reqs = [];
  const by = new Map();
  cdp.on("Network.requestWillBeSent", (e) => {
    const i = e.initiator || {};
    by.set(e.request.url, (i.type === "parser" || i.type === "script") && i.url ? `${i.type}, ${short(i.url)}` : i.type);
  });
  page.on("requestfinished", (r) => {
    if (!/^https?:/.test(r.url())) return;
    const t = r.timing();
    reqs.push({ url: r.url(), start: t.startTime, first: t.startTime + t.responseStart, last: t.startTime + t.responseEnd });
  });
  return () => {
    const t0 = Math.min(...reqs.map((r) => r.start));
    return reqs.map((r) => ({
      file: short(r.url),
      start: r.start - t0,
      first: r.first - t0,
      last: r.last - t0,
      by: by.get(r.url) || "the Worker",
    }));
  };
}

// First and repeat visit on the throttled profile, ms to the first frame.
async function visits(browser, url, probe) {
  const ctx = await browser.newPhone();
  const first = await ctx.newPage();
  const requests = waterfall(first, await throttle(first));
  await first.goto(url);
  await first.waitForFunction(probe, null, { timeout: 120000 });
  const a = await first.evaluate(probe);
  const marks = await first.evaluate(startupMarks);
  // Until the service worker has its copies (the clear page has none).
  await first.evaluate(() => (navigator.serviceWorker && navigator.serviceWorker.getRegistration ? navigator.serviceWorker.getRegistration() : null)
    .then((r) => (r ? navigator.serviceWorker.ready : null)));
  await first.waitForTimeout(500);
  const reqs = requests();
  await first.close();
  const again = await ctx.newPage();
  await throttle(again);
  await again.goto(url);
  await again.waitForFunction(probe, null, { timeout: 120000 });
  const b = await again.evaluate(probe);
  await ctx.close();
  return { first: a, repeat: b, marks, reqs };
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// The page's start-up milestones: its "gridlight:" performance marks and
// when each download ended, all in ms since navigation (runs in the page).
function startupMarks() {
  const at = {};
  for (const m of performance.getEntriesByType("mark"))
    if (m.name.startsWith("gridlight:")) at[m.name.slice("gridlight:".length)] = m.startTime;
  for (const r of performance.getEntriesByType("resource")) at[`${r.name.split("/").pop()} downloaded`] = r.responseEnd;
  return at;
}

// One cold load in a new context: nothing cached. Besides the first frame,
// the page's start-up milestones.
async function firstFramesOnce(browser, url, probe, smooth = false) {
  const ctx = await browser.newPhone();
  const page = await ctx.newPage();
  await page.goto(url);
  await page.waitForFunction(probe, null, { timeout: 30000 });
  const ms = await page.evaluate(probe);
  // The first frame with smoothing (4x multisampled buffers), once the
  // drawing quality has climbed to it: the picture a player keeps seeing,
  // reported beside the first. A browser without a GPU never gets there.
  if (smooth)
    await page
      .waitForFunction(() => performance.getEntriesByName("gridlight:first-smooth-frame").length > 0, null, { timeout: 15000 })
      .catch(() => {});
  const marks = await page.evaluate(startupMarks);
  await ctx.close();
  return { ms, marks };
}

// Median time of every milestone over the runs, in the order they came.
function profile(runsMarks) {
  const names = new Set(runsMarks.flatMap((m) => Object.keys(m)));
  return [...names]
    .map((n) => ({ name: n, at: median(runsMarks.filter((m) => n in m).map((m) => m[n])) }))
    .sort((a, b) => a.at - b.at);
}

const kb = (n) => (n / 1024).toFixed(1);
const probeGame = () => window.gridlightPage && window.gridlightPage.firstFrameMs;
const probeClear = () => window.firstFrameMs || null;
const builds = [{ name: "Gridlight", dir: buildDir }];
if (againstDir) builds.push({ name: `Gridlight (${path.basename(path.resolve(againstDir))})`, dir: path.resolve(againstDir) });
const browser = await launch();
const clearSrv = await startServer(path.join(buildDir, "clear-site"));
for (const b of builds) {
  b.sizes = sizes(path.join(b.dir, "site"));
  b.srv = await startServer(path.join(b.dir, "site"));
}
try {
  const table = (name, rows) => {
    const t = rows.reduce((a, r) => ({ raw: a.raw + r.raw, gzip: a.gzip + r.gzip, br: a.br + r.br }), { raw: 0, gzip: 0, br: 0 });
    console.log(`\n${name}\n\n| file | raw KB | gzip KB | brotli KB |\n| --- | ---: | ---: | ---: |`);
    for (const r of rows) console.log(`| ${r.file} | ${kb(r.raw)} | ${kb(r.gzip)} | ${kb(r.br)} |`);
    console.log(`| **total** | **${kb(t.raw)}** | **${kb(t.gzip)}** | **${kb(t.br)}** |`);
    return t;
  };
  for (const b of builds) b.total = table(`${b.name} (${path.join(b.dir, "site")})`, b.sizes);
  table("Clear-screen page", sizes(path.join(buildDir, "clear-site")));
  const breakdown = (title, marks) => {
    console.log(`\n${title}, ms since navigation (median of ${marks.length}):`);
    console.log(`| milestone | at | since the previous |\n| --- | ---: | ---: |`);
    let prev = 0;
    for (const { name, at } of profile(marks)) {
      console.log(`| ${name} | ${at.toFixed(0)} | ${(at - prev).toFixed(0)} |`);
      prev = at;
    }
  };
  // Each round in the other order, so neither build gets a warmer browser.
  const order = (i) => (i % 2 ? [...builds].reverse() : builds);
  if (!slowOnly) {
    const c = [];
    for (const b of builds) (b.fast = []), (b.fastMarks = []);
    for (let i = 0; i < runs; i++) {
      c.push((await firstFramesOnce(browser, clearSrv.url, probeClear)).ms);
      for (const b of order(i)) {
        const run = await firstFramesOnce(browser, b.srv.url, probeGame, true);
        b.fast.push(run.ms);
        b.fastMarks.push(run.marks);
      }
    }
    console.log(`\nnavigation to first drawn frame, ms (median of ${runs}; min-max):`);
    console.log(`| page | median | min | max |\n| --- | ---: | ---: | ---: |`);
    for (const [n, xs] of [...builds.map((b) => [b.name, b.fast]), ["clear screen", c]])
      console.log(`| ${n} | ${median(xs).toFixed(0)} | ${Math.min(...xs).toFixed(0)} | ${Math.max(...xs).toFixed(0)} |`);
    for (const b of builds) {
      const smoothAt = b.fastMarks.filter((m) => "first-smooth-frame" in m).map((m) => m["first-smooth-frame"]);
      if (smoothAt.length)
        console.log(`| ${b.name}, first multisampled frame | ${median(smoothAt).toFixed(0)} | ${Math.min(...smoothAt).toFixed(0)} | ${Math.max(...smoothAt).toFixed(0)} |`);
    }
    for (const b of builds) breakdown(`${b.name} start-up`, b.fastMarks);
  }
  const slowClear = [];
  for (const b of builds) b.slow = [];
  const slowRuns = slowOnly ? runs : Math.max(1, Math.min(runs, 3));
  for (let i = 0; i < slowRuns; i++) {
    slowClear.push(await visits(browser, clearSrv.url, probeClear));
    for (const b of order(i)) b.slow.push(await visits(browser, b.srv.url, probeGame));
  }
  const sm = (xs, k) => median(xs.map((x) => x[k]));
  console.log(`\nslow 4G + 4x CPU, navigation to first drawn frame, ms (median of ${slowRuns}; first visits min-max):`);
  console.log(`| page | first visit | min | max | repeat visit |\n| --- | ---: | ---: | ---: | ---: |`);
  for (const [n, xs] of [...builds.map((b) => [b.name, b.slow]), ["clear screen", slowClear]]) {
    const f = xs.map((x) => x.first);
    console.log(`| ${n} | ${sm(xs, "first").toFixed(0)} | ${Math.min(...f).toFixed(0)} | ${Math.max(...f).toFixed(0)} | ${sm(xs, "repeat").toFixed(0)} |`);
  }
  for (const b of builds) breakdown(`${b.name} start-up on the slow profile, first visit`, b.slow.map((v) => v.marks));
  // The first visit's requests, medians over the runs, in the order they started.
  const requestTable = (title, visitsOf) => {
    const files = new Map();
    for (const v of visitsOf) for (const r of v.reqs) files.set(r.file, [...(files.get(r.file) || []), r]);
    console.log(`\n${title}, ms since the page's request (median of ${visitsOf.length}):`);
    console.log(`| request | started by | start | first byte | last byte | in runs |\n| --- | --- | ---: | ---: | ---: | ---: |`);
    const rows = [...files].map(([file, rs]) => ({ file, by: rs[0].by, n: rs.length, start: median(rs.map((r) => r.start)),
      first: median(rs.map((r) => r.first)), last: median(rs.map((r) => r.last)) }));
    for (const r of rows.sort((x, y) => x.start - y.start))
      console.log(`| ${r.file} | ${r.by} | ${r.start.toFixed(0)} | ${r.first.toFixed(0)} | ${r.last.toFixed(0)} | ${r.n} |`);
  };
  for (const b of builds) requestTable(`${b.name} requests on the slow profile, first visit`, b.slow);
  requestTable("Clear page requests on the slow profile, first visit", slowClear);
  for (const b of builds) {
    console.log(`\n${b.name}: first frame on the slow profile ${(sm(b.slow, "first") / sm(slowClear, "first")).toFixed(2)}x the clear page (goal 1.3x)`);
    console.log(`${b.name}: whole download ${kb(b.total.br)} KB brotli (goal 300 KB), ${kb(b.total.gzip)} KB gzip`);
  }
} finally {
  await browser.close();
  await clearSrv.close();
  for (const b of builds) await b.srv.close();
}
