// Gridlight in a phone-sized headless Chromium with a touch screen: the game
// starts, a finger drag reaches it without moving the page, progress survives
// a reload, and the page says what is wrong when it cannot run.
//
// Needs a browser build (scripts/web.sh build). Every failure of the browser
// or the page fails the test; nothing is skipped.
//
// Sections, top to bottom:
//   set-up             the scenario (stage build or touch demo), the server
//   page helpers       console watch, opening the game, dump/status polling
//   play               drag and reload, a whole stage by finger, context loss,
//                      a hidden page, sound, storage that refuses writes
//   screens            desktop column, phone sideways, 3:4 tablet, a slow GPU
//   the app            installability, offline second visit, new version wait
//   refusals           no WebGL 2, a scene not in the build
import assert from "node:assert/strict";
import { cpSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";

import { startServer } from "../serve.mjs";
import { launch, launchPhoneProfile, touchDrag, touchTap, waitForGame } from "./browser.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../..");
const site = process.env.GRIDLIGHT_WEB_SITE || path.join(repo, "build/web/site");
const artifacts = process.env.GRIDLIGHT_E2E_ARTIFACTS || path.join(repo, "build/web/e2e-artifacts");

// What the drag test plays, by object names. A build with stages in it plays
// the first stage: cable from the station's node to the first house's node,
// then money. A build with only the boot scene plays the touch demonstration
// scene: the walker follows the finger's direction.
const build = JSON.parse(readFileSync(path.join(repo, "assets/build.json"), "utf8"));
const STAGE = {
  name: "stage",
  query: "",
  from: "Station/Node",
  to: "House1/Node",
  moneyKey: "n_Money_count",
  // The stage is open to the player once its fade-in has cleared.
  fader: "HUD/ScreenFader",
};
const DEMO = {
  name: "touch demonstration",
  query: "&scene-file=scenes/demo/input.json",
  from: "World/Walker",
  counterKey: "n_cumulativeStages",
};
const scenario = build.scenes.length > 1 ? STAGE : DEMO;

const find = (dump, p) => dump.objects.find((o) => o.path === p);

function cableLanded(dump) {
  return dump.objects.some((o) => {
    const c = o.components || {};
    return (
      (c.ConnectionManager && Array.isArray(c.ConnectionManager.AllCables) && c.ConnectionManager.AllCables.length > 0) ||
      (c.CableController && c.CableController.isConnected === true)
    );
  });
}

let server;
let browser;

before(async () => {
  try {
    readFileSync(path.join(site, "sw.js"));
  } catch {
    throw new Error(`no browser build in ${site}: run scripts/web.sh build first`);
  }
  server = await startServer(site);
  browser = await launch();
  mkdirSync(artifacts, { recursive: true });
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
});

// Script errors and the console's warnings and errors: a quiet console has
// none (informational lines are the console's log). One warning is the test
// browser's own: without a GPU it composites the WebGL canvas in software,
// reading every frame back, and says so (a page that reads nothing gets it).
const SOFTWARE_COMPOSITING = /GL Driver Message \(OpenGL, Performance, GL_CLOSE_PATH_NV, High\): GPU stall due to ReadPixels/;
function watchProblems(page) {
  const problems = [];
  page.on("pageerror", (e) => problems.push(e.message));
  page.on("console", (m) => {
    if ((m.type() === "warning" || m.type() === "error") && !SOFTWARE_COMPOSITING.test(m.text()))
      problems.push(`console ${m.type()}: ${m.text()}`);
  });
  return problems;
}

// Where the game runs: in its Worker wherever the browser can draw there
// (this Chromium can), on the page's own thread otherwise. The second is
// reached the way a browser without it would: the page's feature test finds
// no way to hand the canvas over.
const THREADS = [
  { thread: "worker", prepare: undefined },
  {
    thread: "page",
    prepare: (p) => p.addInitScript(() => {
      delete HTMLCanvasElement.prototype.transferControlToOffscreen;
    }),
  },
];

async function openGame(query = scenario.query, prepare, url = server.url, context, thread = "worker") {
  const page = await (context || (await browser.newPhone())).newPage();
  const problems = watchProblems(page);
  if (prepare) await prepare(page);
  await page.goto(`${url}?test${query}`);
  await waitForGame(page);
  assert.equal(await page.evaluate(() => window.gridlightTest.thread()), thread, "where the game runs");
  return { page, problems };
}

// The service worker of the page has every file of this version in its cache.
const untilOffline = (page) =>
  page.evaluate(async () => {
    const reg = await navigator.serviceWorker.ready;
    const names = await caches.keys();
    const cache = await caches.open(names.find((n) => n.startsWith("gridlight-")));
    return { state: reg.active.state, cached: (await cache.keys()).length };
  });

const dump = (page) => page.evaluate(() => window.gridlightTest.dump());
const status = (page) => page.evaluate(() => window.gridlightTest.status());
const scrolled = (page) =>
  page.evaluate(() => ({
    x: window.scrollX,
    y: window.scrollY,
    top: document.scrollingElement.scrollTop,
    viewportTop: window.visualViewport ? window.visualViewport.offsetTop : 0,
    scale: window.visualViewport ? window.visualViewport.scale : 1,
  }));

const pointOf = async (page, p) => {
  const at = await page.evaluate((q) => window.gridlightTest.screenPoint(q), p);
  assert.ok(at, `${p} is not on screen`);
  return at;
};

// Polls `fn(arg)` in the page until it is truthy. The test hooks answer as
// promises (a message later when the game runs in its Worker), which
// waitForFunction would take for a truthy answer at once.
async function until(page, fn, arg, { timeout = 30000, polling = 50 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const v = await page.evaluate(fn, arg);
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out after ${timeout} ms waiting for ${fn.toString().slice(0, 300)}`);
    await new Promise((r) => setTimeout(r, polling));
  }
}

// Waits until `check(dump, arg)` holds in the page, polling the state dump.
const untilDump = (page, check, arg, timeout = 30000) =>
  until(page,
    async ({ src, a }) => new Function("d", "a", `return (${src})(d, a);`)((await window.gridlightTest.dump()), a),
    { src: check.toString(), a: arg },
    { timeout, polling: 100 },
  );

// The stage is open to the finger once its fade-in has cleared and both
// ends of the first cable are on screen.
const untilStageOpen = (page) =>
  until(page,
    async (o) => {
      const fader = (await window.gridlightTest.dump()).objects.find((x) => x.path === o.fader);
      return fader && fader.components.Image.color[3] === 0 && (await window.gridlightTest.screenPoint(o.from)) && (await window.gridlightTest.screenPoint(o.to));
    },
    STAGE,
    { timeout: 20000 },
  );

// A cable drawn by finger from one node to another.
async function dragCable(page, fromPath, toPath) {
  await touchDrag(page, await pointOf(page, fromPath), await pointOf(page, toPath), { ms: 600, steps: 20 });
}

const money = (dump) => dump.store[STAGE.moneyKey] ?? 0;

// Once the stage is open, a cable dragged by finger lands and the money rises.
async function cableEarns(page, when) {
  await untilStageOpen(page);
  const money0 = money(await dump(page));
  await dragCable(page, scenario.from, scenario.to);
  await until(page,
    async ({ key, m0 }) => ((await window.gridlightTest.dump()).store[key] ?? 0) > m0,
    { key: scenario.moneyKey, m0: money0 },
    { timeout: 60000 },
  );
  assert.ok(cableLanded(await dump(page)), `no cable landed ${when}`);
}

// The page told it is hidden (or shown again), as a phone does when the player leaves.
const setHidden = (page, hidden) =>
  page.evaluate((h) => {
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (h ? "hidden" : "visible") });
    Object.defineProperty(document, "hidden", { configurable: true, get: () => h });
    document.dispatchEvent(new Event("visibilitychange"));
  }, hidden);

describe(`the game in the browser (${scenario.name})`, () => {
  for (const where of THREADS) test(`a touch drag plays, the page stays put, and progress survives a reload (game on the ${where.thread}'s thread)`, async () => {
    const { page, problems } = await openGame(scenario.query, where.prepare, server.url, undefined, where.thread);
    const shot = (name) => path.join(artifacts, where.thread === "worker" ? name : name.replace(".png", "-page-thread.png"));
    const st = await status(page);
    // 390 x 844 CSS pixels at a device ratio of 3, drawn at the quality
    // level's part of it (all of it at the top; this GPU-less browser stays
    // lower), never below one pixel per CSS pixel.
    const scale = Math.max(st.quality.scale, 1 / 3);
    assert.ok(Math.abs(st.pixelRatio - 3 * scale) < 1e-5, `ratio ${st.pixelRatio} at ${JSON.stringify(st.quality)}`);
    assert.equal(st.width, Math.round(390 * 3 * scale));
    assert.equal(st.height, Math.round(844 * 3 * scale));
    // Around the canvas: the colour of the game's edges, not the loading
    // screen's.
    await page.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue("--backdrop") !== "");

    if (scenario === STAGE) {
      await untilStageOpen(page);
      const money0 = money(await dump(page));
      await dragCable(page, scenario.from, scenario.to);
      assert.deepEqual(await scrolled(page), { x: 0, y: 0, top: 0, viewportTop: 0, scale: 1 });
      await until(page,
        async ({ key, m0 }) => ((await window.gridlightTest.dump()).store[key] ?? 0) > m0,
        { key: scenario.moneyKey, m0: money0 },
        { timeout: 30000 },
      );
      const landed = await dump(page);
      assert.ok(cableLanded(landed), "no cable landed between the station and the house");
      const money1 = landed.store[scenario.moneyKey];
      await page.screenshot({ path: shot("stage-after-drag.png") });

      await page.reload();
      await waitForGame(page);
      assert.equal(await page.evaluate(() => window.gridlightTest.thread()), where.thread);
      const again = await dump(page);
      assert.ok((again.store[scenario.moneyKey] ?? 0) >= money1, `money after the reload ${again.store[scenario.moneyKey]} < ${money1}`);
    } else {
      const start = await page.evaluate((p) => window.gridlightTest.screenPoint(p), scenario.from);
      assert.ok(start, `${scenario.from} is not on screen`);
      // Up and to the right on the screen: +x and forward (+z) on the ground.
      const to = { x: start.x + 80, y: start.y - 150 };
      let walker;
      await touchDrag(page, start, to, {
        ms: 600,
        steps: 20,
        whileHeld: async () => {
          walker = find(await dump(page), scenario.from).components.SimpleController;
        },
      });
      assert.deepEqual(await scrolled(page), { x: 0, y: 0, top: 0, viewportTop: 0, scale: 1 });
      const [x, , z] = walker.targetInput;
      const len = Math.hypot(80, 150);
      assert.ok(Math.abs(x - 80 / len) < 0.05 && Math.abs(z - 150 / len) < 0.05, `walker input ${walker.targetInput}`);
      // The lift ended the finger: nothing is held any more.
      await until(page, async () => (await window.gridlightTest.status()).fingers === 0);
      await page.screenshot({ path: shot("demo-after-drag.png") });

      // Written through to localStorage as soon as the game set it...
      const stored = await page.evaluate((k) => window.localStorage.getItem("gridlight:" + k), scenario.counterKey);
      assert.equal(stored, String((await dump(page)).store[scenario.counterKey]));
      // ...and read back from there by the next page load.
      await page.evaluate((k) => window.localStorage.setItem("gridlight:" + k, "7"), scenario.counterKey);
      await page.reload();
      await waitForGame(page);
      assert.equal((await dump(page)).store[scenario.counterKey], 7);
    }
    assert.deepEqual(problems, []);
    await page.context().close();
  });

  test("a phone plays stage 1 by finger: cables, a booster tap, purchases, on to stage 2", async () => {
    assert.equal(scenario, STAGE, "the build has no stages to play");
    // Drawn at ratio 2: SwiftShader draws on the CPU, and the play-through
    // is about the game, not the picture.
    const { page, problems } = await openGame("&max-pixel-ratio=2", (p) =>
      p.addInitScript(() => {
        // The game's haptics reach the page as vibration pulses; kept to see the tap land.
        window.testPulses = [];
        Object.defineProperty(Navigator.prototype, "vibrate", {
          configurable: true,
          value: (ms) => window.testPulses.push(ms) > 0,
        });
      }),
    );
    await untilStageOpen(page);
    // Tests only: sixteen whole game frames per screen refresh, so the stage's
    // money comes in a sixteenth of the time (docs/web.md).
    assert.equal(await page.evaluate(() => window.gridlightTest.speed(16)), true);

    const component = (d, p, c) => (d.objects.find((o) => o.path === p) || { components: {} }).components[c];
    const cables = (d) => component(d, "Managers", "ConnectionManager").AllCables.length;
    const cablesAtLeast = (n) => untilDump(page, (d, k) => d.objects.find((o) => o.path === "Managers").components.ConnectionManager.AllCables.length >= k, n);
    // Buys by touch once the money is there: the button's price leaves the
    // wallet and its level rises.
    async function buy(button, levelKey) {
      const before = await dump(page);
      const b = component(before, button, "UpgradeButton");
      const price = b.costs[b.upgradeLevel];
      // Saving up the way a player does: tapping the booster meanwhile.
      for (let t = 0; money(await dump(page)) < price; t++) {
        assert.ok(t < 300, `${button}: still short of ${price} after ${t} taps`);
        await boosterTap();
      }
      const ready = await dump(page);
      await touchTap(page, await pointOf(page, button));
      const after = await untilDump(page, (d, a) => (d.store[a.key] ?? 0) > a.level, { key: levelKey, level: ready.store[levelKey] ?? 0 })
        .then(() => dump(page));
      assert.equal(after.store[levelKey], (ready.store[levelKey] ?? 0) + 1, `${button}: level`);
      // What came in meanwhile is less than the price: the price was paid.
      assert.ok(money(after) < money(ready) + 1 && money(after) >= 0, `${button}: money ${money(ready)} -> ${money(after)} for ${price}`);
      return after;
    }
    // A house opened by a purchase rises from under the ground before a
    // cable can reach it: unlocked, and its node stays put on screen.
    async function untilHouseUp(house) {
      await untilDump(page, (d, h) => d.objects.find((o) => o.path === h).components.HouseController.isHouseUnlock === true, house);
      for (let prev = null, t = 0; ; t++) {
        assert.ok(t < 100, `${house} is still moving`);
        const at = await pointOf(page, `${house}/Node`);
        if (prev && Math.hypot(at.x - prev.x, at.y - prev.y) < 0.01) return;
        prev = at;
        await page.waitForTimeout(150);
      }
    }

    // Drag: the first cable, station to the first house; money starts to flow.
    await dragCable(page, "Station/Node", "House1/Node");
    await cablesAtLeast(1);
    await untilDump(page, (d, key) => (d.store[key] ?? 0) > 0, STAGE.moneyKey);

    // Tap: a press on open ground (right of the cables, below the station)
    // boosts the station, which answers with a light pulse.
    const station = await pointOf(page, "Station/Node");
    const boosterTap = () => touchTap(page, { x: station.x + 40, y: station.y + 180 });
    const pulses0 = await page.evaluate(() => window.testPulses.length);
    await boosterTap();
    await page.waitForFunction((n) => window.testPulses.length > n, pulses0, { timeout: 5000 });
    assert.equal(await page.evaluate(() => window.testPulses.at(-1)), 12, "a booster tap is a light pulse");
    assert.equal(cables(await dump(page)), 1, "the tap drew no cable");

    // Buy, in the guide's order: the station's upgrade (one cable more),
    // the second house and a cable to it, the third house.
    const cableCount = (d) => component(d, "Station", "Station").currentCableCount;
    const before = cableCount(await dump(page));
    assert.equal(cableCount(await buy("HUD/Upgrades/StationButton", "n_StationUpgradelevel")), before + 1);
    await buy("HUD/Upgrades/UnlockHouseButton", "n_UnlockHouselevel");
    await untilHouseUp("House2");
    await dragCable(page, "House1/Node", "House2/Node");
    await cablesAtLeast(2);
    await buy("HUD/Upgrades/UnlockHouseButton", "n_UnlockHouselevel");
    await untilHouseUp("House3");
    await dragCable(page, "House2/Node", "House3/Node");
    await cablesAtLeast(3);

    // Continue: the stage is complete and won at once; the success panel's
    // continue button takes the game to stage 2.
    await until(page, async () => {
      const o = (await window.gridlightTest.dump()).objects.find((x) => x.path === "GameManager");
      return o && o.components.GameManager.isLevelSuccessful === true;
    }, null, { timeout: 10000, polling: 100 });
    assert.equal((await dump(page)).scene.index, 1);
    await page.screenshot({ path: path.join(artifacts, "stage1-won.png") });
    await touchTap(page, await pointOf(page, "HUD/Success/ContinueButton"));
    await untilDump(page, (d) => d.scene.index === 2 && d.scene.name === "stage2", undefined, 15000);
    await page.screenshot({ path: path.join(artifacts, "stage2-after-stage1.png") });
    assert.deepEqual(await scrolled(page), { x: 0, y: 0, top: 0, viewportTop: 0, scale: 1 });
    assert.deepEqual(problems, []);
    await page.context().close();
  });

  test("a lost WebGL context comes back and the frames go on", async () => {
    const { page } = await openGame();
    await page.evaluate(() => window.gridlightTest.loseContext(true));
    await until(page, async () => (await window.gridlightTest.status()).contextLost);
    await page.evaluate(() => window.gridlightTest.loseContext(false));
    await until(page, async () => {
      const s = (await window.gridlightTest.status());
      return !s.contextLost && s.contextRestores === 1;
    });
    const f0 = (await status(page)).frame;
    await until(page, async (f) => (await window.gridlightTest.status()).frame > f + 5, f0);
    assert.equal(await page.evaluate(() => window.gridlightPage.failed), false);
    await page.context().close();
  });

  test("a hidden page pauses, keeps its saves, and picks up again when shown", async () => {
    const { page } = await openGame();
    await setHidden(page, true);
    const paused = await status(page);
    assert.equal(paused.paused, true);
    await page.waitForTimeout(300);
    assert.equal((await status(page)).frame, paused.frame, "frames ran while the page was hidden");
    await setHidden(page, false);
    await until(page, async (f) => (await window.gridlightTest.status()).frame > f, paused.frame);
    assert.equal((await status(page)).paused, false);
    await page.context().close();
  });

  test("sound: the audio context starts with the first touch, sleeps while hidden, and the switch mutes it for good", async () => {
    const { page, problems } = await openGame();
    const audio = async () => (await status(page)).audio;
    // No sound before the player has touched the page: browsers would refuse it.
    assert.equal((await audio()).state, "none");
    if (scenario === STAGE) await untilStageOpen(page);
    const tapAt = scenario === STAGE ? await pointOf(page, "HUD/Upgrades/StationButton") : { x: 195, y: 422 };
    await touchTap(page, tapAt);
    await until(page, async () => (await window.gridlightTest.status()).audio.state === "running");
    const started = (await audio()).started;
    await touchTap(page, tapAt);
    await until(page, async (n) => (await window.gridlightTest.status()).audio.started > n, started);

    await setHidden(page, true);
    await until(page, async () => (await window.gridlightTest.status()).audio.state === "suspended");
    await setHidden(page, false);
    await until(page, async () => (await window.gridlightTest.status()).audio.state === "running");

    if (scenario === STAGE) {
      await touchTap(page, await pointOf(page, "HUD/SoundSwitch"));
      await untilDump(page, (d) => d.store.gl_soundMuted === 1);
      const muted = (await audio()).started;
      await touchTap(page, tapAt);
      await page.waitForTimeout(300);
      assert.equal((await audio()).started, muted, "a cue sounded while muted");
      await page.reload();
      await waitForGame(page);
      await untilDump(page, (d) => d.objects.some((o) => o.path === "HUD/SoundSwitch" && o.components.SoundSwitch.muted));
    }
    assert.deepEqual(problems, []);
    await page.context().close();
  });

  test("storage that refuses writes: one notice, the game plays on from memory", async () => {
    const { page } = await openGame(scenario.query, (p) =>
      p.addInitScript(() => {
        Storage.prototype.setItem = function () {
          throw new DOMException("full", "QuotaExceededError");
        };
      }),
    );
    await page.waitForFunction(() => !document.getElementById("notice").hidden);
    const text = await page.textContent("#notice-text");
    assert.match(text, /storage for the game is full/);
    const s0 = await status(page);
    await until(page, async (f) => (await window.gridlightTest.status()).frame > f + 5, s0.frame);
    assert.ok(Object.keys((await dump(page)).store).length > 0, "the game lost its values in memory");
    // The notice's button is a comfortable touch target.
    const box = await page.locator("#notice-close").boundingBox();
    assert.ok(box.width >= 48 && box.height >= 48, `close button ${box.width} x ${box.height}`);
    await page.context().close();
  });

  test("a wide desktop window shows a centred portrait column, and the mouse acts as the finger", async () => {
    const ctx = await browser.browser.newContext({ viewport: { width: 1280, height: 720 } });
    const page = await ctx.newPage();
    await page.goto(`${server.url}?test${DEMO.query}`);
    await waitForGame(page);
    const box = await page.locator("#canvas").boundingBox();
    assert.deepEqual(box, { x: (1280 - 405) / 2, y: 0, width: 405, height: 720 });
    const st = await status(page);
    assert.deepEqual([st.width, st.height], [405, 720]);

    const start = await page.evaluate((p) => window.gridlightTest.screenPoint(p), DEMO.from);
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(start.x - 100, start.y, { steps: 10 });
    await page.waitForTimeout(100);
    const held = await status(page);
    const walker = find(await dump(page), DEMO.from).components.SimpleController;
    await page.mouse.up();
    assert.equal(held.fingers, 1);
    assert.ok(walker.targetInput[0] < -0.9, `walker input ${walker.targetInput}`);
    await until(page, async () => (await window.gridlightTest.status()).fingers === 0);
    await ctx.close();
  });

  test("a phone held sideways shows the turn message over the game's colour", async () => {
    const ctx = await browser.browser.newContext({ viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    const page = await ctx.newPage();
    const problems = watchProblems(page);
    await page.goto(`${server.url}?test&max-pixel-ratio=2`);
    await waitForGame(page);
    assert.equal(await page.isVisible("#turn"), true);
    assert.match(await page.textContent("#turn"), /Turn your phone upright to play/);
    await until(page, async () => (await window.gridlightTest.status()).covered);
    // Behind it the stage fades in and goes on; the message takes on the
    // colour of its ground (light), not the loading screen's or the fade's.
    const brightness = () =>
      page.evaluate(() => {
        const [r, g, b] = getComputedStyle(document.getElementById("turn")).backgroundColor.match(/\d+/g).map(Number);
        return (r + g + b) / 3;
      });
    await page.waitForFunction(() => {
      const c = getComputedStyle(document.getElementById("turn")).backgroundColor.match(/\d+/g).map(Number);
      return (c[0] + c[1] + c[2]) / 3 > 90;
    }, null, { timeout: 20000, polling: 200 });
    assert.ok((await brightness()) > 90);
    const f0 = (await status(page)).frame;
    await page.screenshot({ path: path.join(artifacts, "phone-sideways.png") });

    await page.setViewportSize({ width: 390, height: 844 });
    await until(page, async (f) => (await window.gridlightTest.status()).frame > f && !(await window.gridlightTest.status()).covered, f0);
    assert.equal(await page.isVisible("#turn"), false);
    assert.deepEqual(problems, []);
    await ctx.close();
  });

  test("a 3:4 tablet gets the 9:16 column, the bars in the game's colour", async () => {
    const ctx = await browser.browser.newContext({ viewport: { width: 768, height: 1024 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    const page = await ctx.newPage();
    await page.goto(`${server.url}?test`);
    await waitForGame(page);
    assert.deepEqual(await page.locator("#canvas").boundingBox(), { x: (768 - 576) / 2, y: 0, width: 576, height: 1024 });
    await page.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue("--backdrop") !== "");
    await page.screenshot({ path: path.join(artifacts, "tablet.png") });
    await ctx.close();
  });

  test("a GPU too slow for the screen: the drawing steps down and the game plays on", async () => {
    // Each frame costs 150 ms more at full quality (less with fewer pixels),
    // as on a phone whose GPU cannot fill its screen at 3x with smoothing.
    // Held at the top first (a GPU fast at first, then hot, or a heavier
    // stage), then left to adapt from there.
    const { page, problems } = await openGame(`${scenario.query}&slow-frame=150`);
    assert.ok(await page.evaluate(() => window.gridlightTest.quality(0)));
    const p0 = (await status(page)).frames.presented;
    await until(page, async (p) => {
      const st = (await window.gridlightTest.status());
      return st.quality.multisample && st.width === 1170 && st.frames.presented >= p + 2;
    }, p0, { timeout: 60000, polling: 100 });
    await page.evaluate(() => window.gridlightTest.quality(-1));
    await until(page, async () => {
      const q = (await window.gridlightTest.status()).quality;
      return !q.pinned && q.stepsDown >= 2 && !q.multisample && q.scale < 1;
    }, null, { timeout: 60000, polling: 250 });
    const st = await status(page);
    assert.ok(st.width < 1170 && st.height < 2532, `still drawn at ${st.width} x ${st.height}`);
    assert.ok(st.pixelRatio < 3 && st.pixelRatio >= 1, `ratio ${st.pixelRatio}`);
    // The page around it still has the game's edge colour, the one the game worked out.
    const css = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--backdrop").trim());
    assert.equal(css, `rgb(${st.backdrop.join(",")})`);
    if (scenario === STAGE) {
      // Still playable: a drag at the smaller size lands a cable and earns.
      await cableEarns(page, "at the lower quality");
    } else {
      const f0 = st.frame;
      await until(page, async (f) => (await window.gridlightTest.status()).frame > f + 5, f0);
    }
    await page.screenshot({ path: path.join(artifacts, "slow-gpu.png") });
    assert.deepEqual(problems, []);
    await page.context().close();
  });

  test("a GPU still drawing: only finished frames reach the canvas, the frames and touches keep coming", async () => {
    // slow-gpu=MS: each frame's fence reads as not yet passed for MS. At 150
    // the page waits for every frame; at 5000 it hands each over unfinished
    // after its longest wait, so a fence that never passes cannot stop the game.
    for (const { gpuMs, forced } of [{ gpuMs: 150, forced: false }, { gpuMs: 5000, forced: true }]) {
      const { page, problems } = await openGame(`${scenario.query}&slow-gpu=${gpuMs}`);
      const s0 = await status(page);
      await until(page, async (p) => (await window.gridlightTest.status()).frames.presented >= p + 3, s0.frames.presented,
        { timeout: 30000, polling: 100 });
      const st = await status(page);
      assert.ok(st.frame > s0.frame, "the game stood still");
      // Refreshes went by while frames were on the GPU, and none was drawn into then.
      assert.ok(st.frames.gpuWaits > st.frames.presented, JSON.stringify(st.frames));
      assert.equal(st.frames.forced > 0, forced, JSON.stringify(st.frames));
      if (!forced && scenario === STAGE) {
        await cableEarns(page, "while the GPU was slow");
      }
      assert.deepEqual(problems, []);
      await page.context().close();
    }
  });

  test("installable: Chromium finds nothing missing, and the manifest is the game's", async () => {
    const profile = mkdtempSync(path.join(os.tmpdir(), "gridlight-profile-"));
    const ctx = await launchPhoneProfile(profile);
    const { page, problems } = await openGame(scenario.query, undefined, server.url, ctx);
    assert.ok((await untilOffline(page)).cached > 5);
    const cdp = await page.context().newCDPSession(page);
    const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
    assert.deepEqual(installabilityErrors, []);
    const { errors } = await cdp.send("Page.getAppManifest");
    assert.deepEqual(errors, []);
    const manifest = await page.evaluate(async () => (await fetch(document.querySelector('link[rel="manifest"]').href)).json());
    assert.equal(manifest.name, "Gridlight");
    assert.equal(manifest.display, "standalone");
    assert.equal(manifest.orientation, "portrait");
    assert.ok(manifest.icons.some((i) => i.sizes === "512x512" && i.purpose === "maskable"), JSON.stringify(manifest.icons));
    await cdp.detach();
    assert.deepEqual(problems, []);
    await ctx.close();
    rmSync(profile, { recursive: true, force: true });
  });

  test("a second visit with the network off loads and plays a stage", async () => {
    const own = await startServer(site);
    const ctx = await browser.newPhone();
    const first = await openGame("", undefined, own.url, ctx);
    assert.ok((await untilOffline(first.page)).cached > 5);
    await first.page.close();
    // No server and no network: everything comes from the service worker.
    await own.close();
    await ctx.setOffline(true);
    const { page, problems } = await openGame("&max-pixel-ratio=2", undefined, own.url, ctx);
    await untilStageOpen(page);
    const money0 = money(await dump(page));
    await dragCable(page, STAGE.from, STAGE.to);
    await until(page, async ({ key, m0 }) => ((await window.gridlightTest.dump()).store[key] ?? 0) > m0, { key: STAGE.moneyKey, m0: money0 }, { timeout: 30000 });
    assert.ok(cableLanded(await dump(page)), "no cable landed offline");
    assert.deepEqual(problems, []);
    await ctx.close();
  });

  test("the wasm's second part: fetched after the first frame, the stage plays through it, and a call before it arrives loads it on the spot", async () => {
    const deferred = readdirSync(site).find((f) => /^gridlight\.deferred\.[0-9a-f]{10}\.wasm$/.test(f));
    assert.ok(deferred, "the site has no second part of the wasm (a build without chromium does not cut it)");
    const placeholders = (page) => {
      const lines = [];
      page.on("console", (m) => /placeholder function called/.test(m.text()) && lines.push(m.text()));
      return lines;
    };

    // The plain boot: nothing calls into the second part before it is in.
    {
      let calls;
      // The Worker's requests are not on the page's timeline: the request
      // event's wall clock against the page's first-frame mark.
      let fetchedAt = null;
      const { page, problems } = await openGame("", (p) => {
        calls = placeholders(p);
        p.on("request", (r) => fetchedAt === null && r.url().endsWith(deferred) && (fetchedAt = Date.now()));
      });
      const t = await page.evaluate(() => {
        const at = (n) => performance.getEntriesByName("gridlight:" + n)[0].startTime;
        return { firstFrame: at("first-frame"), second: at("second-part"), origin: performance.timeOrigin };
      });
      t.fetched = fetchedAt === null ? null : fetchedAt - t.origin;
      assert.ok(t.fetched !== null && t.fetched >= t.firstFrame && t.second > t.firstFrame, JSON.stringify(t));
      await cableEarns(page, "after the second part came in");
      // A player coming back to saved progress starts on the first part too.
      await page.reload();
      await waitForGame(page);
      assert.deepEqual(calls, []);
      assert.deepEqual(problems, []);
      await page.context().close();
    }

    // Its download held back: a test hook called after the first frame
    // needs the missing part, which is fetched there and then; the game
    // goes on and plays.
    {
      let calls;
      let release;
      const held = new Promise((r) => (release = r));
      let asked = 0;
      const page = await (await browser.newPhone()).newPage();
      const problems = watchProblems(page);
      calls = placeholders(page);
      await page.route(`**/${deferred}`, async (route) => {
        if (asked++ === 0) await held;
        await route.continue();
      });
      await page.goto(`${server.url}?test`);
      await page.waitForFunction(() => window.gridlightPage.firstFrameMs || window.gridlightPage.failed, null, { timeout: 30000 });
      const d = await page.evaluate(() => window.gridlightTest.dump());
      assert.ok(d && d.scene, "no dump from the game before its second part arrived");
      assert.ok(calls.length > 0, "the dump did not go through the second part's placeholders");
      await waitForGame(page);
      await cableEarns(page, "with the second part loaded on the spot");
      release();
      // The synchronous fetch is the browser's deprecation warning on this path only.
      assert.deepEqual(problems.filter((p) => !/Synchronous XMLHttpRequest/.test(p)), []);
      await page.context().close();
    }

    // Hidden while the second part is on its way: the game stays paused once
    // it is in, and plays on when shown.
    {
      let release;
      const held = new Promise((r) => (release = r));
      const page = await (await browser.newPhone()).newPage();
      const problems = watchProblems(page);
      let asked = 0;
      // Only the page's own fetch waits: a placeholder's request goes through.
      await page.route(`**/${deferred}`, async (route) => {
        if (asked++ === 0) await held;
        await route.continue();
      });
      await page.goto(`${server.url}?test`);
      await page.waitForFunction(() => window.gridlightPage.firstFrameMs || window.gridlightPage.failed, null, { timeout: 30000 });
      await setHidden(page, true);
      release();
      await page.waitForFunction(() => window.gridlightTest.ready(), null, { timeout: 30000 });
      const a = await status(page);
      await page.waitForTimeout(500);
      const b = await status(page);
      assert.ok(b.paused && b.frame === a.frame, `frames went on while hidden: ${a.frame} -> ${b.frame}`);
      await setHidden(page, false);
      await until(page, async (f) => (await window.gridlightTest.status()).frame > f + 5, b.frame);
      // The synchronous fetch is the browser's deprecation warning on this path only.
      assert.deepEqual(problems.filter((p) => !/Synchronous XMLHttpRequest/.test(p)), []);
      await page.context().close();
    }
  });

  test("the stages and prefabs: fetched after the first frame, read on the spot when a stage opens before them, before main for a page opened on a stage", async () => {
    const late = readdirSync(site).find((f) => /^gridlight\.late\.[0-9a-f]{10}\.data$/.test(f));
    assert.ok(late, "the site has no package of late assets");
    const sync = (problems) => problems.filter((p) => !/Synchronous XMLHttpRequest/.test(p));
    for (const where of THREADS) {
      // Its download held back: the boot scene opens stage 1, whose file is
      // missing, and brings the package in there and then.
      let release;
      const held = new Promise((r) => (release = r));
      const asked = [];
      const page = await (await browser.newPhone()).newPage();
      const problems = watchProblems(page);
      if (where.prepare) await where.prepare(page);
      await page.route(`**/${late}`, async (route) => {
        asked.push(Date.now());
        if (asked.length === 1) await held;
        await route.continue();
      });
      await page.goto(`${server.url}?test`);
      await page.waitForFunction(() => window.gridlightPage.firstFrameMs || window.gridlightPage.failed, null, { timeout: 30000 });
      const t = await page.evaluate(() => ({ firstFrame: window.gridlightPage.firstFrameMs, origin: performance.timeOrigin }));
      await cableEarns(page, `with the stage read before its package came (${where.thread})`);
      assert.equal(await page.evaluate(() => window.gridlightTest.thread()), where.thread);
      assert.equal(asked.length, 2, "the stage did not ask for the package on the spot");
      assert.ok(asked[0] - t.origin >= t.firstFrame - 50, `asked at ${asked[0] - t.origin} ms, first frame ${t.firstFrame} ms`);
      release();
      await waitForGame(page);
      assert.deepEqual(sync(problems), []);
      await page.context().close();
    }
    // Opened on a stage: its files are in before `main`, nothing waits on the spot.
    const { page, problems } = await openGame("&scene=3");
    await untilDump(page, (d) => d.scene && d.scene.index === 3);
    assert.deepEqual(problems, []);
    await page.context().close();
  });

  test("a new version waits for the next launch instead of replacing the one in play", async () => {
    // (Chromium counts a reload of the only page as a launch too.)
    const dir = mkdtempSync(path.join(os.tmpdir(), "gridlight-site-"));
    try {
      cpSync(site, dir, { recursive: true });
      const own = await startServer(dir);
      const ctx = await browser.newPhone();
      const query = `${DEMO.query}&max-pixel-ratio=2`;
      const { page } = await openGame(query, undefined, own.url, ctx);
      await page.evaluate(() => navigator.serviceWorker.addEventListener("controllerchange", () => (window.testControllerChanged = true)));
      await untilOffline(page);
      const shown = (p) => p.evaluate(() => document.querySelector('meta[name="gridlight-version"]')?.content ?? "1");
      // The next version: another page and another service worker; its
      // compressed copies go, so that the server sends the new text.
      const edit = (f, from, to) => {
        const p = path.join(dir, f);
        writeFileSync(p, readFileSync(p, "utf8").replace(from, to));
        rmSync(p + ".br", { force: true });
        rmSync(p + ".gz", { force: true });
      };
      edit("index.html", "<title>", '<meta name="gridlight-version" content="2">\n<title>');
      edit("sw.js", '{"version":"', '{"version":"2');
      await page.evaluate(async () => {
        const reg = await navigator.serviceWorker.ready;
        await reg.update();
        const w = reg.installing || reg.waiting;
        if (w && w.state !== "installed") await new Promise((r) => w.addEventListener("statechange", () => w.state === "installed" && r()));
      });
      // The game in play goes on with its own version: no new worker takes
      // the page over, nothing reloads it.
      const f0 = (await status(page)).frame;
      await until(page, async (f) => (await window.gridlightTest.status()).frame > f + 5, f0);
      assert.equal(await shown(page), "1");
      assert.equal(await page.evaluate(() => window.testControllerChanged === true), false, "the new version took over the page in play");
      // Closed and launched again: the new version.
      await page.close();
      const again = await ctx.newPage();
      await again.goto(`${own.url}?test${query}`);
      await waitForGame(again);
      assert.equal(await shown(again), "2");
      await ctx.close();
      await own.close();
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test("a Worker script that does not load: the game plays on the page's thread", async () => {
    const { page, problems } = await openGame(scenario.query, (p) =>
      p.route(/\/worker\.[0-9a-f]+\.js$/, (route) => route.fulfill({ status: 404, body: "" })), server.url, undefined, "page");
    const s0 = await status(page);
    await until(page, async (f) => (await window.gridlightTest.status()).frame > f + 5, s0.frame);
    // The browser's own line about the missing file is the only one.
    assert.deepEqual(problems.filter((p) => !/404/.test(p)), []);
    await page.context().close();
  });

  test("a browser without WebGL 2 gets a clear message instead of a blank page", async () => {
    const page = await (await browser.newPhone()).newPage();
    // Neither the page nor its Worker can make a WebGL 2 context.
    const noWebGl2 = (proto) => `{
      const real = ${proto}.prototype.getContext;
      ${proto}.prototype.getContext = function (kind, ...rest) {
        return kind === "webgl2" ? null : real.call(this, kind, ...rest);
      };
    }`;
    await page.addInitScript(noWebGl2("HTMLCanvasElement"));
    await page.route(/\/worker\.[0-9a-f]+\.js$/, async (route) => {
      const res = await route.fetch();
      await route.fulfill({ response: res, body: noWebGl2("OffscreenCanvas") + "\n" + (await res.text()) });
    });
    await page.goto(`${server.url}?test`);
    await page.waitForFunction(() => window.gridlightPage && window.gridlightPage.failed);
    assert.match(await page.textContent("#failure-text"), /needs WebGL 2/);
    assert.equal(await page.isVisible("#loading"), false);
    assert.equal(await page.evaluate(() => window.gridlightPage.thread), "page", "the Worker said it cannot draw");
    await page.context().close();
  });

  test("a scene that does not load stops with the reason on screen", async () => {
    // A packed file that is not JSON at all: the parser's own message, which
    // the page build takes without C++ exceptions.
    const cases = [
      { query: "scene=99", reason: /could not start[\s\S]*scene 99 is not in the build/ },
      { query: "scene-file=fonts/DejaVuSans.ttf", reason: /could not start[\s\S]*DejaVuSans\.ttf: \/: invalid JSON: parse error at line 1/ },
    ];
    for (const c of cases) {
      const page = await (await browser.newPhone()).newPage();
      await page.goto(`${server.url}?test&${c.query}`);
      await page.waitForFunction(() => window.gridlightPage && window.gridlightPage.failed);
      assert.match(await page.textContent("#failure-text"), c.reason, c.query);
      await page.context().close();
    }
  });
});
