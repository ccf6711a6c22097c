'use strict';
// The single-file build's compile step with the real compiler, run as the save runs it
// (/bin/sh, the compile command, the error stream into compile.err), in folders whose names
// need quoting. A clean compile writes nothing to the error stream; any problem does.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const sample = require('./lib/flash-sample');

const skip = sample.toolchainInstalled() ? false : 'the ActionScript compiler is not installed (scripts/install-flash-toolchain.sh)';
let folder;

before(() => {
  if (!skip) folder = fs.mkdtempSync(path.join(os.tmpdir(), "rotalux flash 'compile' "));
});
after(() => {
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

const tagCounts = (swf) => {
  // Uncompressed output: the tags can be counted directly (the save compresses afterwards).
  assert.equal(swf.subarray(0, 3).toString(), 'FWS');
  const counts = {};
  let position = 8 + Math.ceil((5 + 4 * (swf[8] >> 3)) / 8) + 4;
  while (position < swf.length) {
    const header = swf.readUInt16LE(position);
    let length = header & 0x3f;
    position += 2;
    if (length === 0x3f) { length = swf.readUInt32LE(position); position += 4; }
    counts[header >> 6] = (counts[header >> 6] || 0) + 1;
    position += length;
  }
  return counts;
};

test('the generated sources of an animation compile without a line on the error stream', { skip }, () => {
  const animation = sample.writeSample(folder);
  const output = path.join(folder, 'out "put"', 'show $(x).swf');
  fs.mkdirSync(path.dirname(output));
  assert.deepEqual(sample.compile(animation.tree, output), []);
  const counts = tagCounts(fs.readFileSync(output));
  // Every picture (13 key frames, the logo and the branch strip) is there, each twice.
  const pictures = (counts[21] || 0) + (counts[36] || 0) + (counts[20] || 0);
  assert.equal(pictures, 2 * (animation.list.length + 2));
  assert.equal(counts[82], 1, 'one block of compiled code');
});

test('a missing picture fails the compile with lines naming it, and leaves no old output', { skip }, () => {
  const animation = sample.writeSample(folder);
  const output = path.join(folder, 'broken.swf');
  fs.writeFileSync(output, 'an output of an earlier save');
  fs.rmSync(animation.pictures[3]);
  const errors = sample.compile(animation.tree, output);
  assert.ok(errors.length > 0);
  assert.ok(errors.some((line) => line.includes(path.basename(animation.pictures[3]))), errors.join('\n'));
  assert.equal(fs.existsSync(output), false);
});

test('without the installed compiler the command still leaves a line to show', () => {
  const tree = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'rotalux-no-compiler-')), 'Vir3OZodudi');
  fs.mkdirSync(tree);
  const saved = process.env.ROTALUX_TOOLS_DIR;
  process.env.ROTALUX_TOOLS_DIR = path.dirname(tree);
  try {
    const errors = sample.compile(tree, path.join(tree, 'x.swf'));
    assert.equal(errors.length, 1);
    assert.match(errors[0], /install-flash-toolchain/);
  } finally {
    if (saved === undefined) delete process.env.ROTALUX_TOOLS_DIR; else process.env.ROTALUX_TOOLS_DIR = saved;
    fs.rmSync(path.dirname(tree), { recursive: true, force: true });
  }
});
