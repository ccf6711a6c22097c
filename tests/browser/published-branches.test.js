'use strict';
// A page with branches published by the program's own HTML5 builder (make_html5_fixture with
// three branches: 1 "up" in the left half of root picture 0, 2 "click" in its right half,
// 3 "down" on root picture 1), opened straight from the disk in headless Chromium.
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
const PAGE_NAME = 'lid #1.html';
const COUNT = 12;

let folder;
let browser;
let colours;

before(async () => {
  if (!FIXTURE_TOOL) return;
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'rotalux-branches-'));
  colours = JSON.parse(execFileSync(FIXTURE_TOOL, [folder, PAGE_NAME, String(COUNT), '3']).toString());
  browser = await launchBrowser({ viewport: { width: 800, height: 800 } });
});

after(async () => {
  await browser?.close();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

// Opens the page, stops its turning and shows root picture 0. Records every picture
// request (decoded path inside the files folder) and whatever should never happen.
async function openPage() {
  const page = await browser.context.newPage();
  const problems = [], requests = [];
  page.on('pageerror', (error) => problems.push('script error: ' + error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push('console: ' + message.text());
  });
  page.on('request', (request) => {
    const url = decodeURIComponent(request.url());
    if (!url.startsWith('file:')) problems.push('request: ' + url);
    const at = url.indexOf('_files/');
    if (at >= 0) requests.push(url.slice(at + '_files/'.length));
  });
  await page.goto(pathToFileURL(path.join(folder, PAGE_NAME)).href);
  await page.waitForSelector('#viewer[aria-busy=false]');
  await page.click('#btnManualRot');
  await page.focus('#viewer');
  await page.keyboard.press('Home');
  assert.equal(await page.getAttribute('#viewer', 'data-frame'), '0');
  // Every change of what the viewer shows, as "branch:step" ("-" on the root).
  await page.evaluate(() => {
    const box = document.getElementById('viewer');
    window.__steps = [];
    new MutationObserver(() => {
      const step = (box.getAttribute('data-branch') || '-') + ':' + box.getAttribute('data-frame');
      if (window.__steps[window.__steps.length - 1] !== step) window.__steps.push(step);
    }).observe(box, { attributes: true, attributeFilter: ['data-frame', 'data-branch'] });
  });
  const box = await page.locator('#viewer').boundingBox();
  return { page, problems, requests, box };
}

async function close({ page, problems }) {
  const before = [...problems];
  await page.close();
  assert.deepEqual(before, []);
}

// A drag of 60 px from a point given as fractions of the picture.
async function drag(page, box, fx, fy, dx, dy) {
  const x = box.x + fx * box.width, y = box.y + fy * box.height;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx, y + dy, { steps: 6 });
  await page.mouse.up();
}

const state = (page) => page.evaluate(() => {
  const box = document.getElementById('viewer');
  return { branch: box.getAttribute('data-branch'), frame: box.getAttribute('data-frame'), playing: box.getAttribute('data-playing') };
});
const finished = (page, branch, frame) => page.waitForFunction(([b, f]) => {
  const box = document.getElementById('viewer');
  return box.getAttribute('data-branch') === b && box.getAttribute('data-frame') === f && !box.hasAttribute('data-playing');
}, [branch, frame], { polling: 'raf', timeout: 10000 });
const backOnRoot = (page) => page.waitForFunction(() => !document.getElementById('viewer').hasAttribute('data-branch'),
  null, { polling: 'raf', timeout: 10000 });
const branchPictures = (requests) => requests.filter((r) => /^branch\d\/(small|big)\//.test(r));

describe('published HTML5 page with branches', { skip: !FIXTURE_TOOL && 'ROTALUX_HTML5_FIXTURE is not set' }, () => {
  test('a drag up inside the zone plays the branch to its end, the opposite drag plays it back', async () => {
    const opened = await openPage();
    const { page, box, requests } = opened;
    // The root is all in and the strip's thumbnails are shown, yet no branch picture is asked for.
    await page.waitForFunction(() => [...document.querySelectorAll('.vr-thumb img')].every((i) => i.complete && i.naturalWidth));
    assert.deepEqual(branchPictures(requests), []);
    assert.deepEqual(requests.filter((r) => r.includes('thumbnail')).sort(),
      ['branch1/thumbnail.jpg', 'branch2/thumbnail.jpg', 'branch3/thumbnail.jpg']);
    // The thumbnails wait for the whole turn, so they never hold up a root picture.
    const firstThumbnail = requests.findIndex((r) => r.includes('thumbnail'));
    const lastRoot = requests.map((r) => /^small\/\d+\.jpg$/.test(r)).lastIndexOf(true);
    assert.ok(firstThumbnail > lastRoot, `requests in order: ${requests}`);

    await drag(page, box, 0.25, 0.6, 0, -60);
    await finished(page, '1', '3');
    const centre = [box.x + box.width * 0.5, box.y + box.height * 0.5];
    assertColour(await pixel(page, ...centre), colours.branches[0][2], 'last picture of branch 1');
    assert.equal(await page.getAttribute('.vr-thumb[data-branch="1"]', 'aria-pressed'), 'true');
    // Only the played branch's small pictures were asked for, each once.
    assert.deepEqual(branchPictures(requests).sort(), ['branch1/small/0.jpg', 'branch1/small/1.jpg', 'branch1/small/2.jpg']);

    // Turning does nothing while the branch stands at its end; the opposite drag plays it back.
    await page.keyboard.press('ArrowRight');
    await drag(page, box, 0.8, 0.3, 0, 60);
    await backOnRoot(page);
    assert.equal(await page.getAttribute('#viewer', 'data-frame'), '0');
    assertColour(await pixel(page, ...centre), colours.colours[0], 'root picture 0');
    assert.deepEqual(await page.evaluate(() => window.__steps), ['1:0', '1:1', '1:2', '1:3', '1:2', '1:1', '-:0']);
    await close(opened);
  });

  test('the same drag outside the zone, a drag the other way or on another picture plays nothing', async () => {
    const opened = await openPage();
    const { page, box } = opened;
    const misses = [
      ['up in the right half', 0.75, 0.6, 0, -60],
      ['down in the left half', 0.25, 0.3, 0, 60],
      ['left in the left half', 0.3, 0.5, -60, 0],
    ];
    for (const [what, fx, fy, dx, dy] of misses) {
      await page.keyboard.press('Home');
      await drag(page, box, fx, fy, dx, dy);
      await page.waitForTimeout(300);
      assert.equal((await state(page)).branch, null, what);
    }
    // Branch 3 answers a drag down on root picture 1 only.
    await page.keyboard.press('Home');
    await drag(page, box, 0.5, 0.3, 0, 60);
    await page.waitForTimeout(300);
    assert.equal((await state(page)).branch, null, 'down on picture 0');
    await page.focus('#viewer');
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowRight');
    await drag(page, box, 0.5, 0.3, 0, 60);
    await finished(page, '3', '3');
    await close(opened);
  });

  test('a click in its zone plays the click branch; a click at its end plays it back', async () => {
    const opened = await openPage();
    const { page, box, requests } = opened;
    await page.mouse.click(box.x + box.width * 0.25, box.y + box.height * 0.5);  // the "up" branch's half
    await page.waitForTimeout(300);
    assert.equal((await state(page)).branch, null);
    await page.mouse.click(box.x + box.width * 0.75, box.y + box.height * 0.5);
    await finished(page, '2', '3');
    assertColour(await pixel(page, box.x + box.width / 2, box.y + box.height / 2), colours.branches[1][2], 'last picture of branch 2');
    assert.deepEqual(branchPictures(requests).filter((r) => !r.startsWith('branch2/')), []);
    await page.mouse.click(box.x + box.width * 0.1, box.y + box.height * 0.1);
    await backOnRoot(page);
    assert.equal(await page.getAttribute('#viewer', 'data-frame'), '0');
    await close(opened);
  });

  test('a thumbnail in the strip plays its branch from the picture it starts from; the lens shows its pictures', async () => {
    const opened = await openPage();
    const { page, box } = opened;
    await page.click('.vr-thumb[data-branch="3"]');
    await finished(page, '3', '3');
    assertColour(await pixel(page, box.x + box.width / 2, box.y + box.height / 2), colours.branches[2][2], 'last picture of branch 3');
    // The lens enlarges the branch's own picture.
    await page.click('#btnMagnifier');
    await page.mouse.move(box.x + box.width * 0.6, box.y + box.height * 0.6);
    await page.waitForSelector('.vr-lens.vr-shown[data-big=loaded][data-frame="3"]');
    const lens = await page.evaluate(() => getComputedStyle(document.querySelector('.vr-lens')).backgroundImage);
    assert.match(decodeURIComponent(lens), /lid #1_files\/branch3\/big\/2\.jpg/);
    await page.click('#btnMagnifier');
    await page.focus('#viewer');
    await page.keyboard.press('Escape');
    await backOnRoot(page);
    assert.equal(await page.getAttribute('#viewer', 'data-frame'), '1');
    assert.equal((await page.evaluate(() => window.__steps))[0], '3:0');
    await close(opened);
  });
});
