'use strict';
// What the program's own Flash builders publish (through the make_flash_fixture tool, which
// ROTALUX_FLASH_FIXTURE names), played by Ruffle in headless Chromium from 127.0.0.1: the
// single file compiled by the player source generator, and the folder form opened through
// the preview page the folder builder writes. Each shows its first picture, turns when
// dragged, and plays a branch entered by a click inside its zone or by a drag up.
// The player answers playerState() ("ready SEQUENCE PICTURE MODE [playing]"); the pictures
// on screen are checked against the colours the tool reports.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { launchBrowser } = require('./lib/browser');
const { serveFolder } = require('./lib/ruffle-server');
const { toolchainInstalled } = require('./lib/flash-sample');

const FIXTURE_TOOL = process.env.ROTALUX_FLASH_FIXTURE;
const JPEG_TOLERANCE = 24;
const LOAD_LIMIT_MS = 60000;   // Ruffle compiles its WebAssembly first
const STEP_LIMIT_MS = 15000;
const PIXELS_PER_PICTURE = 3;
const TOOLBAR = 44;
const skip = !FIXTURE_TOOL ? 'ROTALUX_FLASH_FIXTURE is not set'
  : !toolchainInstalled() ? 'the ActionScript compiler is not installed (scripts/install-flash-toolchain.sh)'
  : false;

let folder;
let server;
let browser;
let published;  // what the tool printed

before(async () => {
  if (skip) return;
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'rotalux-flash-published-'));
  published = JSON.parse(execFileSync(FIXTURE_TOOL, [folder]).toString());
  server = await serveFolder(folder);
  browser = await launchBrowser({ viewport: { width: 640, height: 560 } });
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

// The single file shows its frame border (no page parameter turns it off); the preview
// page turns it off and gives the player the picture, the branch strip and the toolbar.
const FORMS = [
  { name: 'single file', border: 5, address: () => `/play.html?swf=${published.swf}&width=490&height=454` },
  { name: 'folder form through its preview page', border: 0, address: () => '/' + published.page },
];

// Ruffle gives a page's <object> its own element; the test page's player is #player.
const PLAYER = '#player, ruffle-object, ruffle-embed';

async function playerState(page) {
  return page.evaluate((selector) => {
    const player = document.querySelector(selector);
    try {
      return player && typeof player.playerState === 'function' ? String(player.playerState()) : 'starting';
    } catch (error) {
      return 'starting';
    }
  }, PLAYER);
}

// Polls with a time limit: Ruffle loads, and the branches play, at the machine's pace.
async function waitForState(page, wanted, limitMs = STEP_LIMIT_MS) {
  const end = Date.now() + limitMs;
  let state = '';
  while (Date.now() < end) {
    state = await playerState(page);
    if (wanted(state)) return state;
    await page.waitForTimeout(100);
  }
  return assert.fail(`the player did not get there; its last state: ${state}`);
}

async function openPlayer(form) {
  const page = await browser.context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push('script error: ' + error.message));
  page.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith(server.origin) && !/^(data|blob):/.test(url)) problems.push('request: ' + url);
  });
  page.on('response', (response) => {
    if (response.status() >= 400 && !response.url().endsWith('/favicon.ico')) problems.push(response.status() + ' ' + response.url());
  });
  await page.goto(server.origin + form.address());
  await waitForState(page, (state) => state.startsWith('ready'), LOAD_LIMIT_MS);
  const box = await page.locator(PLAYER).first().boundingBox();
  const player = { page, problems, form, box };
  // Ruffle takes the first press on a player to activate it and passes on the presses after
  // it; this one falls on the toolbar's empty middle, which does nothing.
  await player.page.mouse.click(box.x + box.width / 2 + 20, box.y + box.height - form.border - TOOLBAR / 2);
  return player;
}

async function closePlayer({ page, problems }) {
  await page.close();
  assert.deepEqual(problems, []);
}

// Screen point of a point of the picture.
const onScreen = ({ box, form }, [x, y]) => [box.x + form.border + x, box.y + form.border + y];

// Average colour of a 24 × 24 square around a point of the picture.
async function colourAt(player, at) {
  const [x, y] = onScreen(player, at);
  const png = await player.page.screenshot({ clip: { x: x - 12, y: y - 12, width: 24, height: 24 } });
  const text = execFileSync('convert', ['png:-', '-scale', '1x1!', '-format',
    '%[fx:int(255*r+.5)],%[fx:int(255*g+.5)],%[fx:int(255*b+.5)]', 'info:-'], { input: png }).toString();
  return text.split(',').map(Number);
}

// The picture on screen has the expected colour within JPEG's error, once the player has
// drawn its next frame.
async function assertShows(player, expected, what) {
  const end = Date.now() + STEP_LIMIT_MS;
  let actual;
  do {
    actual = await colourAt(player, [published.width / 2, published.height / 3]);
    if (actual.every((value, i) => Math.abs(value - expected[i]) <= JPEG_TOLERANCE)) return;
    await player.page.waitForTimeout(100);
  } while (Date.now() < end);
  assert.fail(`${what}: screen rgb(${actual}), expected about rgb(${expected})`);
}

async function drag(player, from, by) {
  const [x, y] = onScreen(player, from);
  await player.page.mouse.move(x, y);
  await player.page.mouse.down();
  await player.page.mouse.move(x + by[0], y + by[1], { steps: 10 });
  await player.page.mouse.up();
}

async function click(player, at) {
  const [x, y] = onScreen(player, at);
  await player.page.mouse.click(x, y);
}

const zoneCentre = ({ zone: [x, y, width, height] }) => [x + width / 2, y + height / 2];

// Turns the root forward to picture `target` by one drag (of at least two pictures, so the
// press counts as a drag and not as a click).
async function turnTo(player, target) {
  const count = published.root.length;
  const [, , current] = (await playerState(player.page)).split(' ').map(Number);
  let steps = (target - current + count) % count;
  if (steps < 2) steps += count;
  await drag(player, [40, published.height - 40], [PIXELS_PER_PICTURE * steps, 0]);
  await waitForState(player.page, (state) => state === `ready 0 ${target} manual`);
}

for (const form of FORMS) {
  describe(`published Flash, ${form.name}`, { skip }, () => {
    // One player per form (Ruffle takes seconds to start); the tests run in order on it.
    let player;
    before(async () => { player = await openPlayer(form); });
    after(async () => { if (player) await closePlayer(player); });

    test('shows the first picture of the turn, still, until the user acts', async () => {
      assert.equal(await playerState(player.page), 'ready 0 0 manual');
      await assertShows(player, published.root[0], 'root picture 0');
      if (form.border === 0) assert.ok(server.requests.includes('/turn/animationData.xml'), server.requests.join('\n'));
    });

    test('a drag turns the object one picture per 3 pixels, either way and round the turn', async () => {
      const count = published.root.length;
      await drag(player, [100, 300], [4 * PIXELS_PER_PICTURE, 0]);
      await waitForState(player.page, (state) => state === 'ready 0 4 manual');
      await assertShows(player, published.root[4], 'root picture 4');
      await drag(player, [300, 300], [-5 * PIXELS_PER_PICTURE, 0]);
      await waitForState(player.page, (state) => state === `ready 0 ${count - 1} manual`);
      await assertShows(player, published.root[count - 1], `root picture ${count - 1}`);
    });

    test('a click plays the click branch only inside its zone, and another plays it back', async () => {
      const branch = published.branches.find((b) => b.trigger === 'click');
      const sequence = published.branches.indexOf(branch) + 1;
      const last = branch.colours.length;
      await turnTo(player, branch.parentRootFrame);
      const [zx, zy, zw, zh] = branch.zone;
      // Outside the zone: had this click entered the branch, the next one would leave it.
      await click(player, [zx + zw + 40, zy + zh + 40]);
      await player.page.waitForTimeout(300);
      assert.equal(await playerState(player.page), `ready 0 ${branch.parentRootFrame} manual`);
      await click(player, zoneCentre(branch));
      await waitForState(player.page, (state) => state === `ready ${sequence} ${last} manual`);
      await assertShows(player, branch.colours[last - 1], 'the branch\'s last picture');
      await click(player, [zx + 10, zy + 10]);
      await waitForState(player.page, (state) => state === `ready 0 ${branch.parentRootFrame} manual`);
      await assertShows(player, published.root[branch.parentRootFrame], 'its parent root picture');
    });

    test('dragging up on its parent picture plays the drag-up branch', async () => {
      const branch = published.branches.find((b) => b.trigger === 'up');
      const sequence = published.branches.indexOf(branch) + 1;
      const last = branch.colours.length;
      await turnTo(player, branch.parentRootFrame);
      await drag(player, [published.width / 2, published.height * 2 / 3], [0, -40]);
      await waitForState(player.page, (state) => state === `ready ${sequence} ${last} manual`);
      await assertShows(player, branch.colours[last - 1], 'the branch\'s last picture');
    });
  });
}
