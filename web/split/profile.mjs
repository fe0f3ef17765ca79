// Cuts the page's wasm in two where the boot scene's first frame is drawn:
//
//   node web/split/profile.mjs <game dir> <page dir> <out dir>
//
// The game dir is the linker's output with -sSPLIT_MODULE: gridlight.wasm
// instrumented to record which functions run, gridlight.wasm.orig as
// linked. The page (web/) loads the instrumented game in headless Chromium
// on the phone the page tests use, up to its first frame and through what
// the page does while it waits for the rest (a touch, the mouse); the
// functions that ran are the first part, wasm-split moves the others into
// gridlight.deferred.wasm. Run by the build after every link, so the cut
// always matches the code it cuts.
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";

import { startServer } from "../serve.mjs";
import { launch } from "../e2e/browser.mjs";

const [gameDir, pageDir, outDir] = process.argv.slice(2);
if (!outDir) {
  console.error("usage: node web/split/profile.mjs <game dir> <page dir> <out dir>");
  process.exit(2);
}

const run = path.join(outDir, "profile-site");
rmSync(run, { recursive: true, force: true });
mkdirSync(run, { recursive: true });
for (const f of ["index.html", "page.js", "page.css"]) copyFileSync(path.join(pageDir, f), path.join(run, f));
for (const f of ["gridlight.js", "gridlight.wasm", "gridlight.data"]) copyFileSync(path.join(gameDir, f), path.join(run, f));

// What the instrumented wasm has counted since it was instantiated: the
// functions that ran so far.
async function ranSoFar(page) {
  return Buffer.from(
    await page.evaluate(() => {
      const write = window.Module.asm.__write_profile;
      const size = 1 << 20;
      // One buffer per start (the runtime exports no free).
      const at = window.gridlightProfileAt || (window.gridlightProfileAt = window.Module._malloc(size));
      const n = write(at, size);
      if (n > size) throw new Error("profile larger than its buffer");
      return Array.from(window.Module.HEAPU8.subarray(at, at + n));
    }),
  );
}

// The functions that ran up to the first frame, then also those a touch
// and the mouse run while the page waits for the rest.
async function firstFrameProfile(page) {
  await page.waitForFunction(() => window.gridlightPage && (window.gridlightPage.firstFrameMs || window.gridlightPage.failed), null, { timeout: 120000 });
  if (await page.evaluate(() => window.gridlightPage.failed))
    throw new Error("the page failed before its first frame: " + (await page.textContent("#failure-text")));
  const frame = await ranSoFar(page);
  const cdp = await page.context().newCDPSession(page);
  const at = (x, y) => [{ x, y, id: 1, radiusX: 4, radiusY: 4, force: 1 }];
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: at(195, 500) });
  await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: at(200, 520) });
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  await cdp.detach();
  await page.mouse.move(190, 400);
  await page.mouse.down();
  await page.mouse.move(195, 420);
  await page.mouse.up();
  const input = await ranSoFar(page);
  await page.evaluate(() => window.Module.profileRead());
  return { frame, input };
}

// Two starts: a first visit, and a player coming back to saved progress
// (the first visit's stage played a while, then the page opened again).
const browser = await launch();
const server = await startServer(run);
const profiles = [];
try {
  const ctx = await browser.newPhone();
  // On the page's thread, where the profile can be read from the runtime:
  // the wasm is the same one the Worker runs.
  await ctx.addInitScript(() => {
    delete HTMLCanvasElement.prototype.transferControlToOffscreen;
  });
  const page = await ctx.newPage();
  const problems = [];
  page.on("pageerror", (e) => problems.push(e.message));
  await page.goto(server.url);
  profiles.push(await firstFrameProfile(page));
  await page.waitForTimeout(3000);
  await page.reload();
  profiles.push(await firstFrameProfile(page));
  if (problems.length) throw new Error("script errors while profiling: " + problems.join("; "));
  await ctx.close();
} finally {
  await browser.close();
  await server.close();
}
rmSync(run, { recursive: true, force: true });

const parts = profiles.map((p, i) => {
  const f = path.join(outDir, `start-${i}.profile`);
  writeFileSync(f, p.input);
  writeFileSync(path.join(outDir, `frame-${i}.profile`), p.frame);
  return f;
});
const profileFile = path.join(outDir, "first-frame.profile");
execFileSync("wasm-split", ["--merge-profiles", ...parts, "-o", profileFile], { stdio: ["ignore", "inherit", "inherit"] });
// The namespaces are the ones Emscripten's runtime instantiates the parts with.
execFileSync("wasm-split", ["--split", "--enable-mutable-globals", `--profile=${profileFile}`, "--export-prefix=%",
  "--placeholder-namespace=placeholder", "--import-namespace=primary",
  "-o1", path.join(outDir, "gridlight.wasm"), "-o2", path.join(outDir, "gridlight.deferred.wasm"),
  path.join(gameDir, "gridlight.wasm.orig")], { stdio: ["ignore", "inherit", "inherit"] });
for (const f of ["gridlight.js", "gridlight.data"]) copyFileSync(path.join(gameDir, f), path.join(outDir, f));
