'use strict';
// The published HTML5 page's spin viewer in headless Chromium, opened straight from the disk.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { launchBrowser } = require('./lib/browser');
const { pixel, assertColour } = require('./lib/screen-colour');
const { writeSpinPage, smallColour, bigColour, DEFAULTS } = require('./lib/spin-page');

const COUNT = DEFAULTS.count;
const SCREENSHOTS = process.env.ROTALUX_SCREENSHOT_DIR;  // set it to look at the pages

let folder;
let browser;

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'rotalux-spin-'));
  browser = await launchBrowser({ viewport: { width: 800, height: 700 } });
});

after(async () => {
  await browser?.close();
  fs.rmSync(folder, { recursive: true, force: true });
});

/* Opens a page written with the given page variables; records what should never happen on
   it: script errors, console errors (a picture that failed to load logs one) and requests
   that leave the disk. */
async function openPage(overrides = {}, watch = () => {}) {
  const file = writeSpinPage(folder, overrides);
  const page = await browser.context.newPage();
  watch(page);
  const problems = [];
  page.on('pageerror', (error) => problems.push('script error: ' + error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push('console: ' + message.text());
  });
  page.on('request', (request) => {
    if (!request.url().startsWith('file:')) problems.push('request: ' + request.url());
  });
  await page.goto(pathToFileURL(file).href);
  await page.waitForSelector('#viewer[data-frame]');
  return { page, problems };
}

async function close({ page, problems }, screenshotName) {
  if (SCREENSHOTS) await page.screenshot({ path: path.join(SCREENSHOTS, screenshotName + '.png') });
  await page.close();
  assert.deepEqual(problems, []);
}

const frameOf = (page) => page.getAttribute('#viewer', 'data-frame').then(Number);
const modeOf = (page) => page.getAttribute('#viewer', 'data-mode');
const iconOf = (page, id) => page.getAttribute('#' + id, 'data-icon');
const allLoaded = (page) => page.waitForSelector('#viewer[aria-busy=false]');

// Waits until the page has drawn a few more frames, so that a running animation would show.
const fewFramesLater = (page) => page.evaluate(() => new Promise((resolve) => {
  let left = 10;
  const step = () => (--left ? requestAnimationFrame(step) : resolve());
  requestAnimationFrame(step);
}));

// Forward (the recorded order) by less than half a turn: 1..COUNT/2-1 pictures on.
const isForward = (from, to) => { const d = (to - from + COUNT) % COUNT; return d > 0 && d < COUNT / 2; };

describe('spin viewer', () => {
  test('shows the first picture at once and loads the rest coarse to fine', async () => {
    const smallRequests = [];
    const opened = await openPage({ autoRotate: false }, (page) => page.on('request', (request) => {
      const match = /small\/(\d+)\.jpg$/.exec(request.url());
      if (match) smallRequests.push(Number(match[1]));
    }));
    const { page } = opened;
    assert.equal(await frameOf(page), 0);
    assert.match(await page.getAttribute('#viewer img', 'src'), /small\/0\.jpg$/);
    await allLoaded(page);
    assert.equal(await page.getAttribute('#viewer', 'data-loaded'), String(COUNT));

    // Every fourth picture first, then the other even ones, then the odd ones.
    const firstPass = smallRequests.slice(0, COUNT / 4);
    assert.deepEqual(firstPass, Array.from({ length: COUNT / 4 }, (_, i) => 4 * i));
    assert.ok(smallRequests.slice(COUNT / 4, COUNT / 2).every((n) => n % 2 === 0), `order ${smallRequests}`);
    assert.deepEqual([...smallRequests].sort((a, b) => a - b), Array.from({ length: COUNT }, (_, i) => i));

    const box = await page.locator('#viewer').boundingBox();
    assertColour(await pixel(page, box.x + box.width / 2, box.y + box.height / 2), smallColour(0, COUNT), 'picture 0');
    await close(opened, 'first-picture');
  });

  // A drag to the right moves the object's front to the right: forward in the recorded
  // order for a counter-clockwise turntable, backward for a clockwise one. A drag across the
  // whole picture is one turn, so 120 of 480 pixels are 9 of 36 pictures.
  const drags = [
    { clockwise: false, dx: 120, expected: 9 },
    { clockwise: false, dx: -120, expected: COUNT - 9 },
    { clockwise: true, dx: 120, expected: COUNT - 9 },
  ];
  for (const { clockwise, dx, expected } of drags) {
    test(`a drag of ${dx} px turns to picture ${expected} (clockwise ${clockwise})`, async () => {
      const opened = await openPage({ autoRotate: false, clockwise });
      const { page } = opened;
      await allLoaded(page);
      const box = await page.locator('#viewer').boundingBox();
      const startX = box.x + box.width / 2, y = box.y + box.height / 2;
      await page.mouse.move(startX, y);
      await page.mouse.down();
      await page.mouse.move(startX + dx, y, { steps: 8 });
      // Checked before the release, which may leave the picture gliding on.
      assert.equal(await frameOf(page), expected);
      assertColour(await pixel(page, startX, y + 60), smallColour(expected, COUNT), 'shown picture');
      await page.mouse.up();
      await close(opened, `drag-${clockwise}-${dx}`);
    });
  }

  test('the viewer takes the focus and the arrow keys step one picture', async () => {
    const opened = await openPage({ autoRotate: false });
    const { page } = opened;
    await allLoaded(page);
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'viewer');
    assert.ok(await page.getAttribute('#viewer', 'aria-label'));
    assert.ok(await page.getAttribute('#viewer img', 'alt'));
    const steps = [['ArrowRight', 1], ['ArrowRight', 2], ['ArrowLeft', 1], ['ArrowLeft', 0], ['ArrowLeft', COUNT - 1]];
    for (const [key, expected] of steps) {
      await page.keyboard.press(key);
      assert.equal(await frameOf(page), expected, `after ${key}`);
    }
    await close(opened, 'keys');
  });

  for (const clockwise of [false, true]) {
    test(`turns by itself ${clockwise ? 'backward' : 'forward'} (clockwise ${clockwise}) until the user takes over`, async () => {
      const opened = await openPage({ autoRotate: true, clockwise });
      const { page } = opened;
      assert.equal(await modeOf(page), 'auto');
      assert.equal(await iconOf(page, 'btnAutoRot'), 'auto_rotate_down');
      const moved = await page.waitForFunction(() => {
        const frame = Number(document.getElementById('viewer').getAttribute('data-frame'));
        return frame !== 0 && frame;
      }, null, { polling: 'raf', timeout: 15000 });
      assert.equal(isForward(0, await moved.jsonValue()), !clockwise);

      // A press on the picture stops it and selects manual rotation.
      const box = await page.locator('#viewer').boundingBox();
      await page.mouse.move(box.x + 100, box.y + 100);
      await page.mouse.down();
      await page.mouse.up();
      assert.equal(await modeOf(page), 'manual');
      assert.equal(await iconOf(page, 'btnAutoRot'), 'auto_rotate_up');
      assert.equal(await iconOf(page, 'btnManualRot'), 'manual_rotate_down');
      const stoppedAt = await frameOf(page);
      await fewFramesLater(page);
      assert.equal(await frameOf(page), stoppedAt);

      // The button starts it again.
      await page.click('#btnAutoRot');
      assert.equal(await modeOf(page), 'auto');
      await page.waitForFunction((from) => document.getElementById('viewer').getAttribute('data-frame') !== String(from),
        stoppedAt, { polling: 'raf', timeout: 15000 });
      await close(opened, `auto-${clockwise}`);
    });
  }

  test('the magnifier shows the big picture under the pointer', async () => {
    const lensRadius = 60;
    const opened = await openPage({ autoRotate: false, lensRadius });
    const { page } = opened;
    await allLoaded(page);
    await page.keyboard.press('Tab');
    await page.keyboard.press('ArrowRight');
    const frame = await frameOf(page);
    await page.click('#btnMagnifier');
    assert.equal(await modeOf(page), 'magnify');
    assert.equal(await iconOf(page, 'btnMagnifier'), 'enlarge_down');

    const box = await page.locator('#viewer').boundingBox();
    const x = box.x + box.width * 0.7, y = box.y + box.height * 0.7;
    await page.mouse.move(x, y);
    await page.waitForSelector(`.vr-lens.vr-shown[data-big=loaded][data-frame="${frame}"]`);
    const lens = await page.locator('.vr-lens').boundingBox();
    assert.ok(Math.abs(lens.width - 2 * lensRadius) <= 1, `lens width ${lens.width}`);
    assert.ok(Math.abs(lens.x + lens.width / 2 - x) <= 1 && Math.abs(lens.y + lens.height / 2 - y) <= 1);
    assertColour(await pixel(page, x, y), bigColour(frame, COUNT), 'inside the lens');
    assertColour(await pixel(page, box.x + 100, box.y + 100), smallColour(frame, COUNT), 'outside the lens');
    if (SCREENSHOTS) await page.screenshot({ path: path.join(SCREENSHOTS, 'magnifier.png') });

    // Pressing the button again leaves the magnifier.
    await page.click('#btnMagnifier');
    assert.equal(await modeOf(page), 'manual');
    assert.equal(await page.locator('.vr-lens').isVisible(), false);
    await close(opened, 'magnifier-off');
  });

  test('fits a narrower column and keeps the aspect ratio', async () => {
    const opened = await openPage({ autoRotate: false });
    const { page } = opened;
    await page.setViewportSize({ width: 320, height: 600 });
    await allLoaded(page);
    const box = await page.locator('#viewer').boundingBox();
    const bodyWidth = await page.evaluate(() => document.body.clientWidth);
    assert.ok(box.width <= bodyWidth && box.width > 250, `width ${box.width} in ${bodyWidth}`);
    assert.ok(Math.abs(box.height - box.width * DEFAULTS.height / DEFAULTS.width) <= 1, `height ${box.height}`);
    const picture = await page.locator('#viewer img').boundingBox();
    assert.ok(Math.abs(picture.height - box.height) <= 1);
    await close(opened, 'narrow');
  });

  // Headless Chromium does not scroll a page for synthetic touch gestures, so vertical
  // swipes are checked through the promise made to the browser: it keeps vertical panning.
  test('a horizontal touch swipe turns, vertical panning stays with the page', async () => {
    const opened = await openPage({ autoRotate: false });
    const { page } = opened;
    await allLoaded(page);
    const touchAction = () => page.evaluate(() => getComputedStyle(document.getElementById('viewer')).touchAction);
    assert.equal(await touchAction(), 'pan-y');

    const box = await page.locator('#viewer').boundingBox();
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
    // xDistance > 0: the finger moves right, forward for a counter-clockwise turntable.
    await cdp.send('Input.synthesizeScrollGesture', {
      x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2),
      xDistance: 80, yDistance: 0, gestureSourceType: 'touch', speed: 300, preventFling: true,
    });
    // The first change shows the direction; the glide after the swipe may carry it far on.
    const moved = await page.waitForFunction(() => {
      const frame = Number(document.getElementById('viewer').getAttribute('data-frame'));
      return frame !== 0 && frame;
    }, null, { polling: 'raf' });
    assert.ok(isForward(0, await moved.jsonValue()), `frame ${await moved.jsonValue()}`);
    await cdp.detach();

    // While magnifying, a finger moves the lens instead of the page.
    await page.click('#btnMagnifier');
    assert.equal(await touchAction(), 'none');
    await close(opened, 'swipe');
  });

  test('works from a page whose name has spaces, "#" and Chinese letters', async () => {
    const opened = await openPage({ autoRotate: false, name: '演示 #1 50%.html' });
    const { page } = opened;
    await allLoaded(page);
    assert.equal(await page.getAttribute('#viewer', 'data-loaded'), String(COUNT));
    await page.keyboard.press('Tab');
    await page.keyboard.press('ArrowLeft');
    const box = await page.locator('#viewer').boundingBox();
    assertColour(await pixel(page, box.x + box.width / 2, box.y + box.height / 2), smallColour(COUNT - 1, COUNT), 'last picture');
    await close(opened, 'odd-name');
  });

  // The icons come with the script: the page asks for nothing but itself, its scripts and
  // its pictures, and each state the viewer switches to is a drawn 24 x 24 picture.
  test('the button icons need no request and each state is drawn', async () => {
    const requests = [];
    const opened = await openPage({ autoRotate: false }, (page) => page.on('request', (request) => {
      requests.push(decodeURIComponent(request.url()));
    }));
    const { page } = opened;
    await allLoaded(page);
    const icons = (expected) => page.waitForFunction((wanted) => ['btnAutoRot', 'btnManualRot', 'btnMagnifier'].every((id, i) => {
      const image = document.getElementById(id);
      return image.getAttribute('data-icon') === wanted[i] && image.complete && image.naturalWidth === 24 && image.naturalHeight === 24;
    }), expected, { timeout: 5000 });
    await icons(['auto_rotate_up', 'manual_rotate_down', 'enlarge_up']);
    await page.hover('#btnAutoRot');
    await icons(['auto_rotate_over', 'manual_rotate_down', 'enlarge_up']);
    await page.hover('#btnMagnifier');
    await page.mouse.down();
    await icons(['auto_rotate_up', 'manual_rotate_down', 'enlarge_down']);
    await page.mouse.up();
    await icons(['auto_rotate_up', 'manual_rotate_up', 'enlarge_down']);
    const others = requests.filter((url) => !/\.html$|\/common\/scripts\/\w+\.js$|_files\/(small|big)\/\d+\.jpg$/.test(url));
    assert.deepEqual(others, []);
    await close(opened, 'icons');
  });
});
