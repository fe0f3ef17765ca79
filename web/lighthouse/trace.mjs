// Where the page's main thread spends its time once the game plays: a
// Chromium performance trace (CDP Tracing, the timeline and GPU categories)
// of the phone (390 x 844 at 3, touch) on Debian's headless Chromium, as
// Lighthouse loads it. Prints the main thread's tasks (how many, how many
// over 50 ms, and the same at Lighthouse's 4x CPU: over 12.5 ms) and the
// events inside them that took the time, by self time.
//
//   node web/lighthouse/trace.mjs [SECONDS] [QUERY] [OUT.json] [--site DIR]   (after scripts/web.sh build)
//
// The trace runs from the navigation to SECONDS after the first drawn frame
// (default 8), and lists the tasks over 12.5 ms with what took their time; QUERY
// is added to the page's address (e.g. "quality=4"); OUT keeps the raw trace
// for chrome://tracing or the DevTools performance panel. --site traces another
// build's site (e.g. one kept from main) instead of build/web/site.
import { writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { launch } from "../e2e/browser.mjs";
import { startServer } from "../serve.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const site = args.includes("--site") ? path.resolve(args.splice(args.indexOf("--site"), 2)[1]) : path.resolve(here, "../../build/web/site");
const seconds = Number(args[0] || 8);
const query = args[1] || "";
const out = args[2];

const CATEGORIES = [
  "devtools.timeline", "disabled-by-default-devtools.timeline", "disabled-by-default-devtools.timeline.frame",
  "disabled-by-default-gpu", "gpu", "toplevel", "v8.execute", "blink", "cc", "benchmark", "blink.user_timing",
].join(",");

async function trace(url) {
  const browser = await launch();
  try {
    const ctx = await browser.newPhone();
    const page = await ctx.newPage();
    const cdp = await ctx.newCDPSession(page);
    const events = [];
    cdp.on("Tracing.dataCollected", (m) => events.push(...m.value));
    const done = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
    await cdp.send("Tracing.start", { traceConfig: { includedCategories: CATEGORIES.split(",") }, transferMode: "ReportEvents" });
    await page.goto(url);
    await page.waitForFunction(() => window.gridlightPage && window.gridlightPage.firstFrameMs, null, { timeout: 60000 });
    await page.waitForTimeout(seconds * 1000);
    await cdp.send("Tracing.end");
    await done;
    return events;
  } finally {
    await browser.close();
  }
}

// The renderer's main thread: the thread named CrRendererMain in the process
// that ran the page's frames.
function mainThread(events) {
  const names = events.filter((e) => e.ph === "M" && e.name === "thread_name" && e.args.name === "CrRendererMain");
  let best = null, most = -1;
  for (const n of names) {
    const count = events.filter((e) => e.pid === n.pid && e.tid === n.tid && e.name === "FireAnimationFrame").length;
    if (count > most) { most = count; best = n; }
  }
  return best;
}

// Events that only wrap the work inside them.
const WRAPPERS = new Set(["ThreadControllerImpl::RunTask", "RunTask", "TimerBase::run", "AsyncTask Run",
  "ImplementationBase::WaitForCmd", "CommandBufferHelper::Finish", "ThreadController active"]);

function analyse(events) {
  const main = mainThread(events);
  if (!main) throw new Error("no renderer main thread in the trace");
  // Complete events on the main thread, nested by time.
  const mine = events.filter((e) => e.pid === main.pid && e.tid === main.tid && e.ph === "X" && e.dur !== undefined)
    .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const tasks = mine.filter((e) => e.name === "ThreadControllerImpl::RunTask" || e.name === "RunTask");
  const self = new Map();
  const stack = [];
  const close = (until) => {
    while (stack.length && stack[stack.length - 1].end <= until) stack.pop();
  };
  for (const e of mine) {
    close(e.ts);
    const node = { e, end: e.ts + e.dur, child: 0 };
    if (stack.length) stack[stack.length - 1].child += e.dur;
    stack.push(node);
    e.node = node;
  }
  for (const e of mine) {
    const s = e.dur - e.node.child;
    self.set(e.name, (self.get(e.name) || 0) + s);
  }
  const tops = [];
  const seen = [];
  for (const t of tasks) {
    if (seen.length && t.ts < seen[seen.length - 1]) continue;  // nested RunTask
    seen.push(t.ts + t.dur);
    tops.push(t);
  }
  const span = tops.length ? (tops[tops.length - 1].ts + tops[tops.length - 1].dur - tops[0].ts) / 1000 : 0;
  const busy = tops.reduce((s, t) => s + t.dur, 0) / 1000;
  const ms = tops.map((t) => t.dur / 1000).sort((a, b) => a - b);
  const q = (f) => (ms.length ? ms[Math.min(ms.length - 1, Math.floor(f * ms.length))] : 0);
  const frames = mine.filter((e) => e.name === "FireAnimationFrame").length;
  const blocking4x = ms.reduce((s, m) => s + Math.max(0, m * 4 - 50), 0);
  console.log(`main thread: ${tops.length} tasks over ${span.toFixed(0)} ms, busy ${busy.toFixed(0)} ms ` +
    `(${(100 * busy / Math.max(span, 1)).toFixed(0)} %), ${frames} animation frames`);
  console.log(`task ms: median ${q(0.5).toFixed(1)}, p90 ${q(0.9).toFixed(1)}, max ${q(1).toFixed(1)}; ` +
    `over 50 ms: ${ms.filter((m) => m > 50).length}; over 12.5 ms (50 at 4x): ${ms.filter((m) => m > 12.5).length}; ` +
    `blocking at 4x: ${blocking4x.toFixed(0)} ms`);
  console.log("\ntasks over 12.5 ms (ms from the first task, ms long, the longest events inside):");
  for (const t of tops.filter((x) => x.dur > 12500)) {
    const inner = new Map();
    for (const e of mine)
      if (e !== t && e.ts >= t.ts && e.ts + e.dur <= t.ts + t.dur && e.dur > 2000 && !WRAPPERS.has(e.name))
        inner.set(e.name, Math.max(inner.get(e.name) || 0, e.dur / 1000));
    const parts = [...inner.entries()].sort((a, b) => b[1] - a[1]).slice(0, 4).map(([n, d]) => `${n} ${d.toFixed(1)}`);
    console.log(`${((t.ts - tops[0].ts) / 1000).toFixed(0).padStart(7)} ${(t.dur / 1000).toFixed(1).padStart(7)}  ${parts.join(" | ")}`);
  }
  // The page's own marks, to tell which start-up step a long task was.
  const marks = events.filter((e) => e.name.startsWith("gridlight:") && (e.ph === "R" || e.ph === "I" || e.ph === "n" || e.ph === "b"))
    .sort((a, b) => a.ts - b.ts);
  const seenMark = new Set();
  const line = [];
  for (const m of marks) {
    if (seenMark.has(m.name)) continue;
    seenMark.add(m.name);
    line.push(`${m.name.slice("gridlight:".length)} ${((m.ts - tops[0].ts) / 1000).toFixed(0)}`);
  }
  if (line.length) console.log(`\nmarks (ms from the first task): ${line.join(", ")}`);
  console.log("\nself time on the main thread, ms (top 25):");
  for (const [name, t] of [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, 25))
    console.log(`${(t / 1000).toFixed(1).padStart(9)}  ${name}`);
}

const server = await startServer(site);
try {
  const events = await trace(`${server.url}${query ? "?" + query : ""}`);
  if (out) writeFileSync(out, JSON.stringify({ traceEvents: events }));
  analyse(events);
} finally {
  await server.close();
}
