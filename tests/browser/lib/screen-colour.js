'use strict';
// Colours read back from the screen of a headless page.
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');

// JPEG pictures come back within this many levels of the colour they were written with.
const JPEG_TOLERANCE = 24;

// Colour of one screen pixel, read back through ImageMagick from a 1 x 1 screenshot.
async function pixel(page, x, y) {
  const png = await page.screenshot({ clip: { x: Math.round(x), y: Math.round(y), width: 1, height: 1 } });
  const text = execFileSync('convert', ['png:-', '-format', '%[fx:int(255*r+.5)],%[fx:int(255*g+.5)],%[fx:int(255*b+.5)]', 'info:-'],
    { input: png }).toString();
  return text.split(',').map(Number);
}

function assertColour(actual, expected, what) {
  const off = actual.some((value, i) => Math.abs(value - expected[i]) > JPEG_TOLERANCE);
  assert.ok(!off, `${what}: got rgb(${actual}), expected about rgb(${expected})`);
}

module.exports = { JPEG_TOLERANCE, pixel, assertColour };
