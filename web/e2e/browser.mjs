// Headless Chromium for the page tests: Debian's browser found on PATH,
// driven through playwright-core, with a phone's touch screen.
import { execFileSync } from "node:child_process";
import { chromium } from "playwright-core";

export function findChromium() {
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      const p = execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
      if (p) return p;
    } catch {
      /* next */
    }
  }
  throw new Error("no chromium on PATH (scripts/setup.sh installs Debian's)");
}

function browserArgs() {
  const args = [
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--use-angle=swiftshader",
    "--enable-unsafe-swiftshader",
  ];
  // The sandbox cannot start as root; anyone else keeps it.
  if (typeof process.getuid === "function" && process.getuid() === 0) args.push("--no-sandbox");
  return args;
}

const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

// Playwright starts the browser on a new, empty profile of its own, and each
// test opens a new context: no saved state leaks from one test to the next.
export async function launch() {
  const browser = await chromium.launch({ executablePath: findChromium(), headless: true, args: browserArgs() });
  return {
    browser,
    // A phone: 390 x 844 CSS pixels at a device pixel ratio of 3, touch screen.
    newPhone: () => browser.newContext(PHONE),
    close: () => browser.close(),
  };
}

// The same phone on a profile kept in `dir`: what installing needs (the
// contexts above are incognito, where Chromium installs nothing).
export function launchPhoneProfile(dir) {
  return chromium.launchPersistentContext(dir, { executablePath: findChromium(), headless: true, args: browserArgs(), ...PHONE });
}

const fingerAt = (p, id) => [{ x: p.x, y: p.y, id, radiusX: 4, radiusY: 4, force: 1 }];

// One finger pressed at `from`, moved in even steps to `to` over `ms`, held
// while `whileHeld` runs (when given), lifted.
export async function touchDrag(page, from, to, { ms = 500, steps = 15, id = 1, whileHeld } = {}) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: fingerAt(from, id) });
  for (let i = 1; i <= steps; i++) {
    const t = i / steps;
    await page.waitForTimeout(ms / steps);
    const p = { x: from.x + (to.x - from.x) * t, y: from.y + (to.y - from.y) * t };
    await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: fingerAt(p, id) });
  }
  await page.waitForTimeout(50);
  if (whileHeld) await whileHeld();
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  await cdp.detach();
}

// A short press of one finger at `at`: down, held `ms`, lifted.
export async function touchTap(page, at, { ms = 80, id = 1 } = {}) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: fingerAt(at, id) });
  await page.waitForTimeout(ms);
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  await cdp.detach();
}

export async function waitForGame(page, timeout = 30000) {
  await page.waitForFunction(
    () => (window.gridlightPage && window.gridlightPage.failed) || (window.gridlightTest && window.gridlightTest.ready()),
    null,
    { timeout },
  );
  const failure = await page.evaluate(() => (window.gridlightPage.failed ? document.getElementById("failure-text").textContent : null));
  if (failure) throw new Error(`the page failed to start the game: ${failure}`);
}
