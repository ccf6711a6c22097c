'use strict';
// A branch recorded through the main window with the demo turntable (the lid a hand opens,
// kept as an independent branch entered by a drag up inside its zone; the window test
// app_branch_recording_test leaves its saved set where ROTALUX_RECORDED_SET names it),
// published by `rotalux-cli import` (ROTALUX_CLI) as an HTML5 page and as the Flash folder
// form, and played in headless Chromium: a drag up inside the zone on the branch's root
// picture opens the lid, the same drag outside the zone leaves it shut.
// The picture on screen is judged against the branch's own two pictures (lid shut, lid
// open) inside the part of the picture where they differ.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const { pathToFileURL } = require('node:url');
const { launchBrowser } = require('./lib/browser');
const { serveFolder } = require('./lib/ruffle-server');

const SET = process.env.ROTALUX_RECORDED_SET;
const CLI = process.env.ROTALUX_CLI;
const STEP_LIMIT_MS = 15000;
const LOAD_LIMIT_MS = 60000;  // Ruffle compiles its WebAssembly first
const PIXELS_PER_PICTURE = 3;
const TOOLBAR = 44;
const skip = !SET || !CLI ? 'ROTALUX_RECORDED_SET and ROTALUX_CLI are not set'
  : !fs.existsSync(path.join(SET, 'animationData.xml')) ? `no recorded set in ${SET} (the window test has not run here)`
  : false;

let folder;
let browser;
let branch;  // { at, zone: [x, y, width, height], width, height, shut, open, lid }

// The box "WxH+X+Y" of the part where two pictures of one size differ.
function differingBox(a, b) {
  return execFileSync('convert', [a, b, '-compose', 'difference', '-composite', '-colorspace', 'gray',
    '-threshold', '15%', '-format', '%@', 'info:']).toString().trim();
}

// Mean difference (0 to 1) between a screenshot scaled to the picture size and a picture,
// inside the box.
function difference(screenshot, picture) {
  const shot = path.join(folder, 'shot.png');
  execFileSync('convert', ['png:-', '-resize', `${branch.width}x${branch.height}!`, '-crop', branch.lid, '+repage', shot],
    { input: screenshot });
  const result = spawnSync('compare', ['-metric', 'MAE', shot, `${picture}[${branch.lid}]`, 'null:']);
  const match = /\(([\d.e-]+)\)/.exec(result.stderr.toString());
  assert.ok(match, 'compare: ' + result.stderr);
  return Number(match[1]);
}

function assertLid(screenshot, open, what) {
  const toShut = difference(screenshot, branch.shut), toOpen = difference(screenshot, branch.open);
  assert.ok(open ? toOpen < toShut : toShut < toOpen,
    `${what}: the lid should be ${open ? 'open' : 'shut'} (difference to shut ${toShut}, to open ${toOpen})`);
}

before(async () => {
  if (skip) return;
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'rotalux-recorded-branch-'));
  // The Flash player turns on its own only after ten minutes, so it stays where the test turns it.
  execFileSync(CLI, ['import', '--animation', path.join(SET, 'animationData.xml'), '--publish',
    `html5:${folder}/web/lid.html`, '--publish', `flash-folder:${folder}/flash/lid`, '--set', 'Flash.AutoRotateDelay=600000'],
  { env: { ...process.env, ROTALUX_DATA_ROOT: path.join(folder, 'data') }, stdio: ['ignore', 'ignore', 'inherit'] });
  // The branch as the Flash data file gives it, in its pictures' size.
  const data = fs.readFileSync(path.join(folder, 'flash', 'lid', 'animationData.xml'), 'utf8');
  const sequence = /<sequence [^>]*isRoot="false"[^>]*>/.exec(data)[0];
  const attribute = (name) => Number(new RegExp(`${name}="(\\d+)"`).exec(sequence)[1]);
  const keyFrames = data.slice(data.indexOf('<keyFrames>'), data.indexOf('</keyFrames>')).split('<keyFrame ').slice(1);
  const parent = keyFrames.findIndex((k) => k.includes('<subSequence'));
  const files = path.join(folder, 'web', 'lid_files', 'branch1', 'small');
  branch = {
    at: keyFrames.slice(0, parent).filter((k) => k.startsWith('sequence="0"')).length,
    zone: ['zone_x', 'zone_y', 'zone_width', 'zone_height'].map(attribute),
    width: attribute('preview_width'),
    height: attribute('preview_height'),
    shut: path.join(files, '0.jpg'),
    open: path.join(files, '1.jpg'),
    pictures: fs.readdirSync(files).length,
  };
  branch.lid = differingBox(branch.shut, branch.open);
  browser = await launchBrowser({ viewport: { width: 800, height: 800 } });
});

after(async () => {
  await browser?.close();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

const zoneCentre = () => [branch.zone[0] + branch.zone[2] / 2, branch.zone[1] + branch.zone[3] / 2];
// A point well outside the zone: below it and to its right.
const outsideZone = () => [Math.min(branch.width - 20, branch.zone[0] + branch.zone[2] + 60), branch.height - 30];

async function dragUp(page, box, [x, y], scale) {
  await page.mouse.move(box.x + x * scale, box.y + y * scale);
  await page.mouse.down();
  await page.mouse.move(box.x + x * scale, box.y + y * scale - 60, { steps: 8 });
  await page.mouse.up();
}

describe('a recorded branch in the published HTML5 page', { skip }, () => {
  // The page turned by hand to the branch's root picture.
  async function openPage() {
    const page = await browser.context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push('script error: ' + error.message));
    await page.goto(pathToFileURL(path.join(folder, 'web', 'lid.html')).href);
    await page.waitForSelector('#viewer[aria-busy=false]');
    await page.click('#btnManualRot');
    await page.focus('#viewer');
    await page.keyboard.press('Home');
    for (let n = 0; n < 64 && await page.getAttribute('#viewer', 'data-frame') !== String(branch.at); ++n)
      await page.keyboard.press('ArrowRight');
    assert.equal(await page.getAttribute('#viewer', 'data-frame'), String(branch.at));
    const box = await page.locator('#viewer').boundingBox();
    return { page, problems, box, scale: box.width / branch.width };
  }
  const shot = ({ page, box }) => page.screenshot({ clip: box });
  const state = (page) => page.evaluate(() => document.getElementById('viewer').getAttribute('data-branch'));

  test('a drag up inside the zone opens the lid', async () => {
    const opened = await openPage();
    const { page, box, scale } = opened;
    assertLid(await shot(opened), false, 'before the drag');
    await dragUp(page, box, zoneCentre(), scale);
    await page.waitForFunction((last) => {
      const box = document.getElementById('viewer');
      return box.getAttribute('data-branch') === '1' && box.getAttribute('data-frame') === String(last) && !box.hasAttribute('data-playing');
    }, branch.pictures, { polling: 'raf', timeout: STEP_LIMIT_MS });
    await page.waitForFunction(() => [...document.querySelectorAll('#viewer img')].every((i) => i.complete));
    assertLid(await shot(opened), true, 'after the drag');
    await page.close();
    assert.deepEqual(opened.problems, []);
  });

  test('the same drag outside the zone leaves it shut', async () => {
    const opened = await openPage();
    const { page, box, scale } = opened;
    await dragUp(page, box, outsideZone(), scale);
    await page.waitForTimeout(400);
    assert.equal(await state(page), null);
    assertLid(await shot(opened), false, 'after the drag outside');
    await page.close();
    assert.deepEqual(opened.problems, []);
  });
});

describe('a recorded branch in the published Flash folder form, through its player', { skip }, () => {
  const PLAYER = '#player, ruffle-object, ruffle-embed';
  let server;
  let player;

  const playerState = () => player.page.evaluate((selector) => {
    const element = document.querySelector(selector);
    try {
      return element && typeof element.playerState === 'function' ? String(element.playerState()) : 'starting';
    } catch (error) {
      return 'starting';
    }
  }, PLAYER);

  async function waitForState(wanted, limitMs = STEP_LIMIT_MS) {
    const end = Date.now() + limitMs;
    let current = '';
    while (Date.now() < end) {
      current = await playerState();
      if (wanted(current)) return current;
      await player.page.waitForTimeout(100);
    }
    return assert.fail(`the player did not get there; its last state: ${current}`);
  }

  const shot = () => player.page.screenshot({ clip: { x: player.box.x, y: player.box.y, width: branch.width, height: branch.height } });

  before(async () => {
    if (skip) return;
    server = await serveFolder(path.join(folder, 'flash'));
    const page = await browser.context.newPage();
    player = { page, problems: [] };
    page.on('pageerror', (error) => player.problems.push('script error: ' + error.message));
    page.on('response', (response) => {
      if (response.status() >= 400 && !response.url().endsWith('/favicon.ico')) player.problems.push(response.status() + ' ' + response.url());
    });
    await page.goto(server.origin + '/lid.html');
    await waitForState((s) => s.startsWith('ready'), LOAD_LIMIT_MS);
    player.box = await page.locator(PLAYER).first().boundingBox();
    // Ruffle takes the first press to activate the player: on the toolbar's empty middle.
    await page.mouse.click(player.box.x + player.box.width / 2 + 20, player.box.y + player.box.height - TOOLBAR / 2);
    // One drag turns the root to the branch's picture.
    await page.mouse.move(player.box.x + 40, player.box.y + branch.height - 40);
    await page.mouse.down();
    await page.mouse.move(player.box.x + 40 + PIXELS_PER_PICTURE * branch.at, player.box.y + branch.height - 40, { steps: 10 });
    await page.mouse.up();
    await waitForState((s) => s === `ready 0 ${branch.at} manual`);
  });

  after(async () => {
    if (player) {
      await player.page.close();
      assert.deepEqual(player.problems, []);
    }
    await server?.close();
  });

  test('the same drag outside the zone leaves the lid shut', async () => {
    await dragUp(player.page, player.box, outsideZone(), 1);
    await player.page.waitForTimeout(400);
    assert.equal(await playerState(), `ready 0 ${branch.at} manual`);
    assertLid(await shot(), false, 'after the drag outside');
  });

  test('a drag up inside the zone opens the lid', async () => {
    await dragUp(player.page, player.box, zoneCentre(), 1);
    await waitForState((s) => s === `ready 1 ${branch.pictures} manual`);
    const end = Date.now() + STEP_LIMIT_MS;
    let picture = await shot();
    while (difference(picture, branch.open) >= difference(picture, branch.shut) && Date.now() < end) {
      await player.page.waitForTimeout(100);
      picture = await shot();
    }
    assertLid(picture, true, 'after the drag');
  });
});
