'use strict';
// A page published by the program's own HTML5 builder (through the make_html5_fixture tool,
// which ROTALUX_HTML5_FIXTURE names), opened straight from the disk in headless Chromium.
// Its name carries every character that could break the page's script or markup.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { pathToFileURL } = require('node:url');
const { launchBrowser } = require('./lib/browser');
const { pixel, assertColour } = require('./lib/screen-colour');

const FIXTURE_TOOL = process.env.ROTALUX_HTML5_FIXTURE;
const PAGE_NAME = `Lid "A" <open> & it's \\ done.html`;
const COUNT = 24;
const WIDTH = 480, HEIGHT = 360, ZOOM = 2;  
let folder;
let browser;
let colours;

before(async () => {
  if (!FIXTURE_TOOL) return;
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'rotalux-published-'));
  const output = execFileSync(FIXTURE_TOOL, [folder, PAGE_NAME, String(COUNT)]).toString();
  colours = JSON.parse(output).colours;
  browser = await launchBrowser({ viewport: { width: 800, height: 800 } });
});

after(async () => {
  await browser?.close();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

// Script errors, console errors (a picture that failed to load logs one) and requests that
// leave the disk are failures on every page.
async function openPage(watch = () => {}) {
  const page = await browser.context.newPage();
  watch(page);
  const problems = [];
  page.on('pageerror', (error) => problems.push('script error: ' + error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push('console: ' + message.text());
  });
  page.on('requestfailed', (request) => problems.push('failed: ' + request.url()));
  page.on('request', (request) => {
    if (!request.url().startsWith('file:')) problems.push('request: ' + request.url());
  });
  await page.goto(pathToFileURL(path.join(folder, PAGE_NAME)).href);
  await page.waitForSelector('#viewer[data-frame]');
  return { page, problems };
}

async function close({ page, problems }) {
  // Closing aborts what is still on its way (a hover icon, say); only what went wrong before counts.
  const before = [...problems];
  await page.close();
  assert.deepEqual(before, []);
}

const frameOf = (page) => page.getAttribute('#viewer', 'data-frame').then(Number);
const modeOf = (page) => page.getAttribute('#viewer', 'data-mode');
const allLoaded = (page) => page.waitForSelector('#viewer[aria-busy=false]');

// Stops the automatic rotation, so that a test sees only its own changes.
async function manual(page) {
  await page.click('#btnManualRot');
  assert.equal(await modeOf(page), 'manual');
  return frameOf(page);
}

describe('published HTML5 page', { skip: !FIXTURE_TOOL && 'ROTALUX_HTML5_FIXTURE is not set' }, () => {
  test('shows the first picture, right button titles and the embed code of its own address', async () => {
    const smallRequests = [];
    const opened = await openPage((page) => page.on('request', (request) => {
      const match = /done_files\/small\/(\d+)\.jpg$/.exec(decodeURIComponent(request.url()));
      if (match) smallRequests.push(Number(match[1]));
    }));
    const { page } = opened;
    assert.equal(smallRequests[0], 0);
    // The viewer turns at once, so the picture is compared with whatever frame it stopped on.
    const frame = await manual(page);
    const box = await page.locator('#viewer').boundingBox();
    assert.equal(Math.round(box.width), WIDTH);
    assertColour(await pixel(page, box.x + box.width / 2, box.y + box.height / 2), colours[frame], `picture ${frame}`);

    const titles = await page.evaluate(() =>
      ['btnAutoRot', 'btnManualRot', 'btnMagnifier'].map((id) => document.getElementById(id).title));
    assert.deepEqual(titles, ['自动旋转', '手动旋转', '放大镜']);
    const embed = await page.textContent('#iframe_string');
    assert.equal(embed,
      `<iframe src="${page.url()}" width="${WIDTH}" height="${HEIGHT + 40}" scrolling="no" frameborder="0"></iframe>`);
    await allLoaded(page);
    assert.equal(await page.getAttribute('#viewer', 'data-loaded'), String(COUNT));
    // The page's early request for the first picture is the one the viewer uses: every
    // picture is fetched once, whatever the page's name holds.
    assert.deepEqual([...smallRequests].sort((a, b) => a - b), [...Array(COUNT).keys()]);
    await close(opened);
  });

  test('turns by itself from the start', async () => {
    const opened = await openPage();
    const { page } = opened;
    assert.equal(await modeOf(page), 'auto');
    await page.waitForFunction(() => document.getElementById('viewer').getAttribute('data-frame') !== '0',
      null, { polling: 'raf', timeout: 15000 });
    await close(opened);
  });

  test('an arrow key and a drag change the picture', async () => {
    const opened = await openPage();
    const { page } = opened;
    await allLoaded(page);
    const start = await manual(page);
    await page.focus('#viewer');
    await page.keyboard.press('ArrowRight');
    const stepped = await frameOf(page);
    assert.equal(stepped, (start + 1) % COUNT);
    const box = await page.locator('#viewer').boundingBox();
    const x = box.x + box.width / 2, y = box.y + box.height / 2;
    assertColour(await pixel(page, x, y + 60), colours[stepped], `stepped to picture ${stepped}`);

    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 120, y, { steps: 8 });
    // Read before the release, which may leave the picture gliding on.
    const dragged = await frameOf(page);
    assert.notEqual(dragged, stepped);
    assertColour(await pixel(page, x, y + 60), colours[dragged], `dragged to picture ${dragged}`);
    await page.mouse.up();
    await close(opened);
  });

  test('the magnifier shows the big picture of the shown frame', async () => {
    const opened = await openPage();
    const { page } = opened;
    await allLoaded(page);
    await manual(page);
    await page.click('#btnMagnifier');
    assert.equal(await modeOf(page), 'magnify');
    const frame = await frameOf(page);
    const box = await page.locator('#viewer').boundingBox();
    const x = box.x + box.width * 0.6, y = box.y + box.height * 0.6;
    await page.mouse.move(x, y);
    await page.waitForSelector(`.vr-lens.vr-shown[data-big=loaded][data-frame="${frame}"]`);

    const big = await page.evaluate(() => new Promise((resolve) => {
      const url = /url\("?(.*?)"?\)/.exec(getComputedStyle(document.querySelector('.vr-lens')).backgroundImage)[1];
      const image = new Image();
      image.onload = () => resolve({ url, width: image.naturalWidth, height: image.naturalHeight });
      image.onerror = () => resolve({ url, width: 0, height: 0 });
      image.src = url;
    }));
    assert.match(decodeURIComponent(big.url), new RegExp(`done_files/big/${frame}\\.jpg$`));
    assert.deepEqual([big.width, big.height], [ZOOM * WIDTH, ZOOM * HEIGHT]);
    assertColour(await pixel(page, x, y), colours[frame], 'inside the lens');
    await close(opened);
  });
});
