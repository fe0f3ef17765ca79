// Lighthouse on the game's page and on the clear-screen page, side by side
// in one run: the mobile profile with its default throttling (simulated slow
// 4G and a 4x slower CPU), Debian's chromium, each page served by
// web/serve.mjs on 127.0.0.1. Prints the bench/README.md table; the median
// of RUNS runs per page.
//
//   node web/lighthouse/run.mjs [RUNS] [DIR] [--against BUILD]   (after scripts/web.sh build)
//
// DIR keeps every run's whole report (JSON) for a closer look: which tasks
// blocked, what the largest paint was. --against audits BUILD/site (another
// build folder, e.g. one kept from main) in the same runs, one after the
// other with this build's, so that both see the same load on the machine.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import * as chromeLauncher from "chrome-launcher";
import lighthouse from "lighthouse";

import { findChromium } from "../e2e/browser.mjs";
import { startServer } from "../serve.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(here, "../../build/web");
const args = process.argv.slice(2);
const against = args.includes("--against") ? path.resolve(args.splice(args.indexOf("--against"), 2)[1]) : null;
const runs = Number(args[0] || 3);
const keep = args[1];
let audits = 0;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

async function audit(url, name) {
  const profile = mkdtempSync(path.join(os.tmpdir(), "gridlight-lh-"));
  const flags = ["--headless=new", "--disable-gpu", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--disable-quic",
    "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"];
  if (typeof process.getuid === "function" && process.getuid() === 0) flags.push("--no-sandbox");
  const chrome = await chromeLauncher.launch({ chromePath: findChromium(), chromeFlags: flags, userDataDir: profile });
  try {
    const r = await lighthouse(url, { port: chrome.port, output: "json", logLevel: "error",
      onlyCategories: ["performance", "accessibility", "best-practices"] });
    const lhr = r.lhr;
    if (keep) {
      mkdirSync(keep, { recursive: true });
      writeFileSync(path.join(keep, `${name}-${++audits}.json`), JSON.stringify(lhr));
    }
    if (lhr.runtimeError) throw new Error(`lighthouse: ${lhr.runtimeError.code} ${lhr.runtimeError.message}`);
    const failed = (cat) => lhr.categories[cat].auditRefs
      .filter((a) => a.weight > 0 && lhr.audits[a.id].score !== null && lhr.audits[a.id].score < 1).map((a) => a.id);
    return {
      performance: lhr.categories.performance.score * 100,
      accessibility: lhr.categories.accessibility.score * 100,
      bestPractices: lhr.categories["best-practices"].score * 100,
      fcp: lhr.audits["first-contentful-paint"].numericValue ?? NaN,
      tti: lhr.audits.interactive ? lhr.audits.interactive.numericValue ?? NaN : NaN,
      tbt: lhr.audits["total-blocking-time"].numericValue ?? NaN,
      missed: [...failed("performance"), ...failed("accessibility"), ...failed("best-practices")],
    };
  } finally {
    await chrome.kill();
    rmSync(profile, { recursive: true, force: true });
  }
}

const game = await startServer(path.join(buildDir, "site"));
const clear = await startServer(path.join(buildDir, "clear-site"));
const other = against ? await startServer(path.join(against, "site")) : null;
try {
  const rows = { Gridlight: [], "clear screen": [] };
  if (other) rows[`Gridlight (${against})`] = [];
  for (let i = 0; i < runs; i++) {
    rows["clear screen"].push(await audit(clear.url, "clear"));
    rows.Gridlight.push(await audit(game.url, "gridlight"));
    if (other) rows[`Gridlight (${against})`].push(await audit(other.url, "against"));
  }
  console.log(`Lighthouse ${(await import("lighthouse/package.json", { with: { type: "json" } }).catch(() => ({ default: {} }))).default.version || ""}, mobile, simulated slow 4G, 4x CPU (median of ${runs}):`);
  console.log("| page | performance | accessibility | best practices | FCP ms | TTI ms | TBT ms | below full marks |");
  console.log("| --- | ---: | ---: | ---: | ---: | ---: | ---: | --- |");
  for (const [name, rs] of Object.entries(rows)) {
    const m = (k) => median(rs.map((r) => r[k]));
    const missed = [...new Set(rs.flatMap((r) => r.missed))].join(", ") || "-";
    console.log(`| ${name} | ${m("performance").toFixed(0)} | ${m("accessibility").toFixed(0)} | ${m("bestPractices").toFixed(0)} | ` +
      `${m("fcp").toFixed(0)} | ${m("tti").toFixed(0)} | ${m("tbt").toFixed(0)} | ${missed} |`);
  }
  const g = (k) => median(rows.Gridlight.map((r) => r[k]));
  const c = (k) => median(rows["clear screen"].map((r) => r[k]));
  console.log(`\nGridlight against the clear page: FCP ${(g("fcp") / c("fcp")).toFixed(2)}x, TTI ${(g("tti") / c("tti")).toFixed(2)}x; ` +
    `performance ${g("performance").toFixed(0)} (goal 95), best practices ${g("bestPractices").toFixed(0)} (goal 100)`);
} finally {
  await game.close();
  await clear.close();
  if (other) await other.close();
}
