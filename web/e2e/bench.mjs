// Download size and time to the first drawn frame of the browser build,
// beside a page that only clears the screen (GLFW + WebGL2, same Emscripten,
// same flags), in the same headless Chromium, same run.
//
//   node web/e2e/bench.mjs [runs]      (after scripts/web.sh build)
import { readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";

import { startServer } from "../serve.mjs";
import { launch } from "./browser.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(here, "../../build/web");
const runs = Number(process.argv[2] || 7);

function sizes(dir) {
  const rows = [];
  for (const f of readdirSync(dir).sort()) {
    const p = path.join(dir, f);
    if (!statSync(p).isFile()) continue;
    const raw = readFileSync(p);
    rows.push({ file: f, raw: raw.length, gzip: gzipSync(raw, { level: 9 }).length });
  }
  return rows;
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// One cold load in a new context: nothing cached. Besides the first frame,
// the page's start-up milestones: its "gridlight:" performance marks and
// when each download ended, all in ms since navigation.
async function firstFramesOnce(browser, url, probe) {
  const ctx = await browser.newPhone();
  const page = await ctx.newPage();
  await page.goto(url);
  await page.waitForFunction(probe, null, { timeout: 30000 });
  const ms = await page.evaluate(probe);
  const marks = await page.evaluate(() => {
    const at = {};
    for (const m of performance.getEntriesByType("mark"))
      if (m.name.startsWith("gridlight:")) at[m.name.slice("gridlight:".length)] = m.startTime;
    for (const r of performance.getEntriesByType("resource")) at[`${r.name.split("/").pop()} downloaded`] = r.responseEnd;
    return at;
  });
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
const game = sizes(path.join(buildDir, "site"));
const clear = sizes(path.join(buildDir, "clear-site"));
const browser = await launch();
const gameSrv = await startServer(path.join(buildDir, "site"));
const clearSrv = await startServer(path.join(buildDir, "clear-site"));
try {
  // Alternate so neither page gets a warmer browser.
  const g = [];
  const c = [];
  const gameMarks = [];
  for (let i = 0; i < runs; i++) {
    c.push((await firstFramesOnce(browser, clearSrv.url, () => window.firstFrameMs || null)).ms);
    const run = await firstFramesOnce(browser, gameSrv.url, () => window.gridlightPage && window.gridlightPage.firstFrameMs);
    g.push(run.ms);
    gameMarks.push(run.marks);
  }
  const table = (name, rows) => {
    const t = rows.reduce((a, r) => ({ raw: a.raw + r.raw, gzip: a.gzip + r.gzip }), { raw: 0, gzip: 0 });
    console.log(`\n${name}\n\n| file | raw KB | gzip KB |\n| --- | ---: | ---: |`);
    for (const r of rows) console.log(`| ${r.file} | ${kb(r.raw)} | ${kb(r.gzip)} |`);
    console.log(`| **total** | **${kb(t.raw)}** | **${kb(t.gzip)}** |`);
    return t;
  };
  const gt = table("Gridlight (build/web/site)", game);
  table("Clear-screen page (build/web/clear-site)", clear);
  console.log(`\nnavigation to first drawn frame, ms (median of ${runs}; min-max):`);
  console.log(`| page | median | min | max |\n| --- | ---: | ---: | ---: |`);
  for (const [n, xs] of [["Gridlight", g], ["clear screen", c]])
    console.log(`| ${n} | ${median(xs).toFixed(0)} | ${Math.min(...xs).toFixed(0)} | ${Math.max(...xs).toFixed(0)} |`);
  console.log(`\nGridlight start-up, ms since navigation (median of ${runs}):`);
  console.log(`| milestone | at | since the previous |\n| --- | ---: | ---: |`);
  let prev = 0;
  for (const { name, at } of profile(gameMarks)) {
    console.log(`| ${name} | ${at.toFixed(0)} | ${(at - prev).toFixed(0)} |`);
    prev = at;
  }
  console.log(`\nwhole download ${kb(gt.gzip)} KB gzip (goal 600 KB)`);
} finally {
  await browser.close();
  await gameSrv.close();
  await clearSrv.close();
}
