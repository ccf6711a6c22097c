'use strict';
// The player of our own in headless Chromium through Ruffle, served from 127.0.0.1: the
// single-file form (compiled here from the generated sources of a small animation with two
// branches) and the folder form (the preview player reading a data folder). Each shows its
// first picture, turns when dragged, and plays a branch entered inside its active zone.
// The player answers playerState() ("ready SEQUENCE PICTURE MODE [playing]"); the pictures
// on screen are checked against their colours.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { launchBrowser } = require('./lib/browser');
const { serveFolder } = require('./lib/ruffle-server');
const sample = require('./lib/flash-sample');

const JPEG_TOLERANCE = 24;
const LOAD_LIMIT_MS = 60000;   // Ruffle compiles its WebAssembly first
const STEP_LIMIT_MS = 15000;
const skip = sample.toolchainInstalled() ? false : 'the ActionScript compiler is not installed (scripts/install-flash-toolchain.sh)';

let folder;
let server;
let browser;
let animation;

// Positions in the export frame list of the root's pictures and of each branch's last one.
const rootEntries = () => animation.list.map((e, i) => [e, i]).filter(([e]) => e.sequence === 0).map(([, i]) => i);
const lastEntryOf = (sequence) => animation.list.map((e, i) => [e, i]).filter(([e]) => e.sequence === sequence).pop()[1];

before(async () => {
  if (skip) return;
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'rotalux-flash-player-'));
  animation = sample.writeSample(folder);
  const site = path.join(folder, 'site');
  fs.mkdirSync(site);
  assert.deepEqual(sample.compile(animation.tree, path.join(site, 'show.swf')), []);
  sample.writeMusic(path.join(site, 'show_music.mp3'));
  sample.writeDataFolder(site, 'lid_show', animation);
  server = await serveFolder(site);
  browser = await launchBrowser({ viewport: { width: 640, height: 560 } });
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

const FORMS = [
  { name: 'single file', swf: 'show.swf', flashvars: '', width: 490, height: 454, border: 5 },
  {
    name: 'data folder', swf: 'PreviewVir3OZodudi.swf', width: 480, height: 444, border: 0,
    flashvars: 'target=lid_show&showFrameBorder=false&locale=LocaleChinese&autoRotateDelay=600000',
  },
];

async function openPlayer(form) {
  const page = await browser.context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push('script error: ' + error.message));
  page.on('response', (response) => {
    if (response.status() >= 400 && !response.url().endsWith('/favicon.ico')) problems.push(response.status() + ' ' + response.url());
  });
  const query = new URLSearchParams({ swf: form.swf, width: form.width, height: form.height, flashvars: form.flashvars });
  await page.goto(`${server.origin}/play.html?${query}`);
  await waitForState(page, (state) => state.startsWith('ready'), LOAD_LIMIT_MS);
  // Ruffle takes the first press on a player to activate it and passes on the presses after
  // it; this one falls on the toolbar's empty middle, which does nothing.
  await page.mouse.click(form.width / 2 + 20, form.height - form.border - 22);
  return { page, problems, form };
}

async function closePlayer({ page, problems }) {
  await page.close();
  assert.deepEqual(problems, []);
}

async function playerState(page) {
  return page.evaluate(() => {
    const player = document.getElementById('player');
    try {
      return typeof player.playerState === 'function' ? String(player.playerState()) : 'starting';
    } catch (error) {
      return 'starting';
    }
  });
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
  assert.fail(`the player did not get there; its last state: ${state}`);
}

// Average colour of a 24 × 24 square around a point of the picture (picture coordinates).
async function colourAt(player, x, y) {
  const { border } = player.form;
  const png = await player.page.screenshot({ clip: { x: border + x - 12, y: border + y - 12, width: 24, height: 24 } });
  const text = execFileSync('convert', ['png:-', '-scale', '1x1!', '-format',
    '%[fx:int(255*r+.5)],%[fx:int(255*g+.5)],%[fx:int(255*b+.5)]', 'info:-'], { input: png }).toString();
  return text.split(',').map(Number);
}

// The picture on screen has the colour of the export frame list entry, within JPEG's error.
async function assertShows(player, entry) {
  const expected = animation.colours[entry];
  const end = Date.now() + STEP_LIMIT_MS;  // the next rendered frame shows it
  let actual;
  do {
    actual = await colourAt(player, sample.WIDTH / 2, sample.HEIGHT / 3);
    if (actual.every((value, i) => Math.abs(value - expected[i]) <= JPEG_TOLERANCE)) return;
    await player.page.waitForTimeout(100);
  } while (Date.now() < end);
  assert.fail(`picture ${entry}: screen rgb(${actual}), expected about rgb(${expected})`);
}

async function drag(player, from, by) {
  const { page, form } = player;
  const x = form.border + from[0];
  const y = form.border + from[1];
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + by[0], y + by[1], { steps: 10 });
  await page.mouse.up();
}

async function click(player, at) {
  await player.page.mouse.click(player.form.border + at[0], player.form.border + at[1]);
}

// Turns the root forward to picture `target` of the turn, by one drag of 3 pixels a picture
// (at least two pictures, so the press counts as a drag).
async function turnTo(player, target) {
  const [, , current] = (await playerState(player.page)).split(' ').map(Number);
  let steps = (target - current + sample.ROOT_FRAMES) % sample.ROOT_FRAMES;
  if (steps < 2) steps += sample.ROOT_FRAMES;
  await drag(player, [60, 300], [3 * steps, 0]);
  await waitForState(player.page, (state) => state === `ready 0 ${target} manual`);
}

// One player per form (Ruffle takes seconds to start); the tests run in order on it.
for (const form of FORMS) {
  describe(`Flash player, ${form.name}`, { skip }, () => {
    let player;
    before(async () => { player = await openPlayer(form); });
    after(async () => { if (player) await closePlayer(player); });

    test('shows the first picture of the turn, still, until the user acts', async () => {
      // The automatic rotation waits for the delay of ten minutes the animation asks for.
      assert.equal(await playerState(player.page), 'ready 0 0 manual');
      await assertShows(player, rootEntries()[0]);
    });

    test('a drag turns the object one picture per 3 pixels, either way', async () => {
      const turn = rootEntries();
      await drag(player, [100, 300], [12, 0]);
      await waitForState(player.page, (state) => state === 'ready 0 4 manual');
      await assertShows(player, turn[4]);
      await drag(player, [300, 300], [-15, 0]);
      await waitForState(player.page, (state) => state === 'ready 0 7 manual');  // 4 − 5, round the turn
      await assertShows(player, turn[7]);
    });

    test('a click plays the branch only inside its active zone', async () => {
      const lid = sample.BRANCHES[0];
      await turnTo(player, lid.parentRootFrame);
      // Outside the zone: had this click entered the branch, the next one would leave it.
      await click(player, [420, 320]);
      await player.page.waitForTimeout(300);
      assert.equal(await playerState(player.page), `ready 0 ${lid.parentRootFrame} manual`);
      await click(player, [lid.zone[0] + lid.zone[2] / 2, lid.zone[1] + lid.zone[3] / 2]);
      // The branch plays from its parent picture to its last one and stays there.
      await waitForState(player.page, (state) => state === `ready 1 ${lid.frames} manual`);
      await assertShows(player, lastEntryOf(1));
      // Another click plays it back to the turn.
      await click(player, [lid.zone[0] + 10, lid.zone[1] + 10]);
      await waitForState(player.page, (state) => state === `ready 0 ${lid.parentRootFrame} manual`);
      await assertShows(player, rootEntries()[lid.parentRootFrame]);
    });

    test('dragging up enters the drawer; its thumbnail in the strip plays the lid', async () => {
      const drawer = sample.BRANCHES[1];
      await turnTo(player, drawer.parentRootFrame);
      await drag(player, [240, 250], [0, -40]);
      await waitForState(player.page, (state) => state === `ready 2 ${drawer.frames} manual`);
      await assertShows(player, lastEntryOf(2));
      // The strip lies under the picture: the first thumbnail is the lid's, the second the drawer's.
      const stripY = player.form.height - player.form.border - 44 - 20;
      await player.page.mouse.click(player.form.border + 25, stripY);
      await waitForState(player.page, (state) => state === `ready 1 ${sample.BRANCHES[0].frames} manual`);
      await assertShows(player, lastEntryOf(1));
    });
  });
}
