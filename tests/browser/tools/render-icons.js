'use strict';
// Draws the viewer's button icons (three glyphs in the states up, over and down) as SVG and
// renders them to the 24 x 24 PNG files the published page names. Run after changing a glyph:
//   node tests/browser/tools/render-icons.js
const fs = require('node:fs');
const path = require('node:path');
const { launchBrowser } = require('../lib/browser');

const OUTPUT = path.join(__dirname, '..', '..', '..', 'resources', 'Html5', 'common', 'icons');

const STATES = {
  up: { face: '#f4f6fb', edge: '#9aa4b8', ink: '#33415c' },
  over: { face: '#e3eaff', edge: '#3366ff', ink: '#3366ff' },
  down: { face: '#3366ff', edge: '#2446b8', ink: '#ffffff' },
};

// Glyphs on a 24 x 24 grid; `ink` is the state's drawing colour.
const GLYPHS = {
  // A circular arrow around a play mark: turning by itself.
  auto_rotate: (ink) => `
    <path d="M5 12 A7 7 0 1 1 12.5 19" fill="none" stroke="${ink}" stroke-width="2" stroke-linecap="round"/>
    <polygon points="8.5,19 13,15.6 13,22.4" fill="${ink}"/>
    <polygon points="10.5,9 15,12 10.5,15" fill="${ink}"/>`,
  // A fingertip above a curved arrow pointing both ways: turning by hand.
  manual_rotate: (ink) => `
    <path d="M5 12.5 Q12 19 19 12.5" fill="none" stroke="${ink}" stroke-width="2" stroke-linecap="round"/>
    <polygon points="2.4,10 8.1,11 3.8,15.8" fill="${ink}"/>
    <polygon points="21.6,10 15.9,11 20.2,15.8" fill="${ink}"/>
    <path d="M12 4.5 V10.5" stroke="${ink}" stroke-width="3.4" stroke-linecap="round"/>`,
  // A magnifying glass with a plus: the lens.
  enlarge: (ink) => `
    <circle cx="10.5" cy="10.5" r="5.6" fill="none" stroke="${ink}" stroke-width="2"/>
    <path d="M14.6 14.6 L19.2 19.2" stroke="${ink}" stroke-width="3" stroke-linecap="round"/>
    <path d="M10.5 7.8 V13.2 M7.8 10.5 H13.2" stroke="${ink}" stroke-width="1.6" stroke-linecap="round"/>`,
};

function iconSvg(glyph, state) {
  const { face, edge, ink } = STATES[state];
  return `<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
    <rect x="0.5" y="0.5" width="23" height="23" rx="5" fill="${face}" stroke="${edge}"/>
    ${GLYPHS[glyph](ink)}</svg>`;
}

async function main() {
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    fs.mkdirSync(OUTPUT, { recursive: true });
    for (const glyph of Object.keys(GLYPHS)) {
      for (const state of Object.keys(STATES)) {
        await page.setContent(`<body style="margin:0">${iconSvg(glyph, state)}</body>`);
        const file = path.join(OUTPUT, `${glyph}_${state}.png`);
        await page.locator('svg').screenshot({ path: file, omitBackground: true });
        console.log(file);
      }
    }
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
