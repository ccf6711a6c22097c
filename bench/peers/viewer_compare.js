// Spin viewers side by side in headless Chromium behind a throttled local server: the
// published HTML5 page of rotalux-cli against SpriteSpin and js-cloudimage-360-view showing
// the same 36 small pictures (480 x 360). The server holds every request for a fixed delay
// and then sends all responses through one shared link of a fixed rate, in 8 KB pieces.
//
// Figures per viewer (median of the runs, ms after navigation start): "first picture", when
// a picture first shows in the viewer (an <img> drawn or a canvas with pixels); "all
// loaded", when the last of the 36 pictures has arrived (resource timing); requests, every
// request the page made.
//   node bench/peers/viewer_compare.js PAGE_FOLDER [rate KB/s] [delay ms] [runs]
// PAGE_FOLDER holds page.html, common/ and page_files/ from
//   rotalux-cli import --folder PICTURES --frames 36 --size 480x360 --publish html5:PAGE_FOLDER/page.html
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const { chromium } = require(path.join(__dirname, '../../tests/browser/node_modules/playwright-core'));

const [folder, rateKb = '2000', delayMs = '30', runsText = '5'] = process.argv.slice(2);
const RATE = Number(rateKb) * 1000;  // bytes per second
const DELAY = Number(delayMs);
const RUNS = Number(runsText);
const COUNT = 36;
const modules = path.join(__dirname, 'node_modules');

const pages = {
  'spritespin.html': `<!doctype html><html><head><meta charset="utf-8">
<script src="/m/jquery/dist/jquery.min.js"></script><script src="/m/spritespin/release/spritespin.min.js"></script></head>
<body><div id="viewer"></div><script>
$('#viewer').spritespin({ source: Array.from({ length: ${COUNT} }, (_, i) => 'page_files/small/' + i + '.jpg'),
  width: 480, height: 360, sense: -1, animate: false });
</script></body></html>`,
  'cloudimage.html': `<!doctype html><html><head><meta charset="utf-8">
<script src="/m/js-cloudimage-360-view/dist/js-cloudimage-360-view.min.js"></script></head>
<body><div id="viewer" class="cloudimage-360" style="width:480px" data-folder="/ci/" data-filename-x="{index}.jpg"
  data-amount-x="${COUNT}"></div><script>window.CI360.initAll();</script></body></html>`,
};

function contentType(file) {
  return { '.html': 'text/html', '.js': 'text/javascript', '.jpg': 'image/jpeg', '.png': 'image/png',
    '.css': 'text/css' }[path.extname(file)] || 'application/octet-stream';
}

// One link for all connections: each piece leaves when the link is free.
let linkFree = 0;
function sendThrottled(response, body) {
  const PIECE = 8192;
  let offset = 0;
  const next = () => {
    if (offset >= body.length) return response.end();
    const piece = body.subarray(offset, offset + PIECE);
    offset += piece.length;
    const now = Date.now();
    linkFree = Math.max(linkFree, now) + (piece.length * 1000) / RATE;
    setTimeout(() => { response.write(piece); next(); }, Math.max(0, linkFree - now));
  };
  next();
}

function resolve(url) {
  const name = decodeURIComponent(url.split('?')[0]);
  if (pages[name.slice(1)]) return { body: Buffer.from(pages[name.slice(1)]), type: 'text/html' };
  let file;
  if (name.startsWith('/m/')) file = path.join(modules, name.slice(3));
  else if (name.startsWith('/ci/')) file = path.join(folder, 'page_files/small', `${Number(path.basename(name, '.jpg')) - 1}.jpg`);
  else file = path.join(folder, name);
  if (!fs.existsSync(file) || !fs.statSync(file).isFile()) return null;
  return { body: fs.readFileSync(file), type: contentType(file) };
}

const server = http.createServer((request, response) => {
  const found = resolve(request.url);
  setTimeout(() => {
    if (!found) { response.writeHead(404); return response.end(); }
    response.writeHead(200, { 'Content-Type': found.type, 'Content-Length': found.body.length });
    sendThrottled(response, found.body);
  }, DELAY);
});

// In the page: the first animation frame in which the viewer shows a picture.
function watchFirstPicture() {
  const shown = () => {
    const box = document.getElementById('viewer');
    if (!box) return false;
    for (const image of box.querySelectorAll('img'))
      if (image.complete && image.naturalWidth > 0 && image.offsetWidth > 0) return true;
    for (const canvas of box.querySelectorAll('canvas')) {
      if (!canvas.width || !canvas.height) continue;
      try {
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        for (let i = 3; i < data.length; i += 4 * 97) if (data[i]) return true;
      } catch (e) { /* a WebGL canvas: not read */ }
    }
    return false;
  };
  const poll = () => {
    if (!shown()) return requestAnimationFrame(poll);
    if (window.__firstPicture === undefined) window.__firstPicture = performance.now();
    if (!window.__dragAtFirstPicture) return;
    // The drag waits for a quarter of the pictures: before that there is nothing to turn to.
    const box = document.getElementById('viewer');
    if (Number(box.getAttribute('data-loaded')) < 9) return requestAnimationFrame(poll);
    window.__dragAtFirstPicture();
  };
  requestAnimationFrame(poll);
}

// In the Rotalux page: in the animation frame where a quarter of the pictures has arrived, a
// drag across half the viewer; records the pictures shown before and after and how many
// had arrived.
function dragAtFirstPicture() {
  const box = document.getElementById('viewer');
  const rect = box.getBoundingClientRect();
  const loaded = box.getAttribute('data-loaded') || '0';
  const before = box.getAttribute('data-frame');
  const send = (type, x) => box.dispatchEvent(new PointerEvent(type, { bubbles: true, pointerId: 1,
    pointerType: 'mouse', isPrimary: true, button: 0, buttons: type === 'pointerup' ? 0 : 1,
    clientX: rect.left + x * rect.width, clientY: rect.top + rect.height / 2 }));
  send('pointerdown', 0.2);
  for (let step = 1; step <= 8; ++step) send('pointermove', 0.2 + step * 0.05);
  send('pointerup', 0.6);
  window.__drag = { before, after: box.getAttribute('data-frame'), loaded };
}

async function reportDrag(tab) {
  const drag = await tab.evaluate(() => window.__drag);
  if (drag) console.log(`  drag while loading: picture ${drag.before} -> ${drag.after} with ${drag.loaded} of ${COUNT} pictures loaded`);
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

(async () => {
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const base = `http://127.0.0.1:${server.address().port}/`;
  const browser = await chromium.launch({ executablePath: process.env.ROTALUX_CHROMIUM || '/usr/bin/chromium' });
  console.log(`link ${RATE / 1000} KB/s, ${DELAY} ms per request, median of ${RUNS} runs`);
  const viewers = [['Rotalux', 'page.html'], ['SpriteSpin', 'spritespin.html'], ['js-cloudimage-360-view', 'cloudimage.html']]
    .filter(([label]) => !process.env.VIEWERS || process.env.VIEWERS.split(',').includes(label));
  // Runs of the viewers alternate, so that the machine's load falls on each alike; a first
  // round that is not counted warms the browser up (its first page took 0.5 s longer).
  const results = new Map(viewers.map(([label]) => [label, { first: [], all: [], requests: [] }]));
  for (let run = -1; run < RUNS; ++run) {
    for (const [label, page] of viewers) {
      const { first, all, requests } = results.get(label);
      const context = await browser.newContext({ viewport: { width: 1000, height: 800 } });
      const tab = await context.newPage();
      let count = 0;
      tab.on('request', (request) => { ++count; if (process.env.VIEWER_DEBUG) console.log('request', request.url()); });
      if (process.env.VIEWER_DEBUG) tab.on('pageerror', (error) => console.log('page error', error.message));
      await tab.addInitScript(watchFirstPicture);
      if (label === 'Rotalux' && run === 0) await tab.addInitScript(`window.__dragAtFirstPicture = ${dragAtFirstPicture}`);
      linkFree = 0;
      await tab.goto(base + page);
      await tab.waitForFunction((n) => performance.getEntriesByType('resource')
        .filter((e) => /small\/\d+\.jpg|\/ci\/\d+\.jpg/.test(e.name) && e.responseEnd > 0).length >= n, COUNT,
      { timeout: Number(process.env.VIEWER_TIMEOUT || 60000) });
      await tab.waitForFunction(() => window.__firstPicture !== undefined, null, { timeout: 60000 });
      const times = await tab.evaluate(() => ({
        first: window.__firstPicture,
        all: Math.max(...performance.getEntriesByType('resource')
          .filter((e) => /small\/\d+\.jpg|\/ci\/\d+\.jpg/.test(e.name)).map((e) => e.responseEnd)),
      }));
      if (process.env.VIEWER_DEBUG) console.log(JSON.stringify(await tab.evaluate(() => performance.getEntriesByType('resource')
        .map((r) => [r.name.replace(/.*\//, ''), Math.round(r.startTime), Math.round(r.responseEnd)]))));
      await reportDrag(tab);
      await context.close();
      if (run < 0) continue;
      first.push(times.first);
      all.push(times.all);
      requests.push(count);
    }
  }
  for (const [label, { first, all, requests }] of results)
    console.log(`${label.padEnd(24)} first picture ${median(first).toFixed(0).padStart(5)} ms  all loaded ${median(all).toFixed(0).padStart(5)} ms  requests ${median(requests)}`);
  await browser.close();
  server.close();
})().catch((error) => { console.error(error); process.exit(1); });
