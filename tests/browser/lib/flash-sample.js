'use strict';
// A small animation published as a single-file Flash player, written the way the program's
// player source generator writes it: the player tree copied from the Flash home folder, the
// two generated sources (the main class with the player settings, and the data loader that
// embeds every picture), the pictures, and the compile command run by /bin/sh.
//
// The animation: a root turn of 8 pictures; branch 1 (3 pictures, entered by a click inside
// its zone) hangs on root picture 2, branch 2 (2 pictures, entered by dragging up) on root
// picture 5; a logo picture, a logo text and background music. Every picture has a colour
// of its own.
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');

const REPO = path.join(__dirname, '..', '..', '..');
const PROGRAM_DIR = process.env.ROTALUX_PROGRAM_DIR || path.join(REPO, 'resources');
const FLASH_HOME = path.join(PROGRAM_DIR, 'Flash');
const COMPILER = path.join(PROGRAM_DIR, 'Flash', 'compiler', 'mxmlc', 'bin', 'mxmlc');
const TOOLS = path.join(process.env.ROTALUX_TOOLS_DIR || path.join(process.env.HOME || '/tmp', '.cache', 'rotalux-tools'), 'flash');

const WIDTH = 480, HEIGHT = 360, SCALE = 2;
const CRLF = '\r\n';

// Sequences (0 the root) and the export frame list: each root picture followed by the
// pictures of the branches that hang on it.
const ROOT_FRAMES = 8;
const BRANCHES = [
  { name: 'lid', parentRootFrame: 2, frames: 3, trigger: 5, zone: [100, 100, 200, 100] },
  { name: 'drawer', parentRootFrame: 5, frames: 2, trigger: 3, zone: [0, 0, 480, 360] },
];
const TRIGGER_LINES = {
  1: 'Sequence.TRIGGER_TYPE_LEFT', 2: 'Sequence.TRIGGER_TYPE_RIGHT', 3: 'Sequence.TRIGGER_TYPE_UP',
  4: 'Sequence.TRIGGER_TYPE_DOWN', 5: 'Sequence.TRIGGER_TYPE_CLICK',
};

function exportList() {
  const list = [];
  for (let r = 0; r < ROOT_FRAMES; r++) {
    const branchIndices = [];
    BRANCHES.forEach((b, i) => { if (b.parentRootFrame === r) branchIndices.push(i + 1); });
    list.push({ sequence: 0, subSequences: branchIndices });
    for (const s of branchIndices) {
      for (let f = 0; f < BRANCHES[s - 1].frames; f++) list.push({ sequence: s, subSequences: [] });
    }
  }
  return list;
}

// Colours far apart on the colour wheel, so neighbouring pictures never look alike.
function colourOf(index, count) {
  const degrees = ((index * 5) % count) * 360 / count;
  const channel = (n) => {
    const k = (n + degrees / 30) % 12;
    return Math.round(255 * (0.5 - 0.5 * Math.max(-1, Math.min(k - 3, 9 - k, 1))));
  };
  return [channel(0), channel(8), channel(4)];
}
const hex = ([r, g, b]) => '#' + [r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('');

const embed = (file) => `[Embed(source="${file}")]`;

function staticLoaderSource(list, pictures, strip, logoPicture) {
  const t = (n) => '\t'.repeat(n);
  const rootIndex = 0;
  const lines = [
    'package com.pelmora.web3d', '{',
    t(1) + 'import flash.geom.Rectangle;', t(1) + 'import flash.display.Bitmap;',
    t(1) + 'import flash.display.BitmapData;', t(1) + 'import flash.geom.Matrix;', '',
    t(1) + '/**', t(1) + ' * 动画数据', t(1) + ' * 这个类动态生成。', t(1) + ' */',
    t(1) + 'public class StaticAnimationDataLoader implements AnimationDataLoader', t(1) + '{',
    t(2) + 'private var sequences:Array = null;//分支动画数组',
    t(2) + 'private var version:Version;', t(2) + 'private var logo:Logo;', t(2) + 'private var model:Model;',
    t(2) + 'private var preLoader:PreLoader;', t(2) + 'private var dataLoaded:Function;', '',
    t(2) + 'public function StaticAnimationDataLoader(model:Model, version:Version, logo:Logo, preLoader:PreLoader, dataLoaded:Function)',
    t(2) + '{',
    t(3) + 'this.model = model;', t(3) + 'this.version = version;', t(3) + 'this.logo = logo;',
    t(3) + 'this.preLoader = preLoader;', t(3) + 'this.dataLoaded = dataLoaded;',
    t(3) + 'sequences = new Array();', t(3) + 'version.setFull(true);',
    t(2) + '}', '',
    t(2) + 'public function load():void', t(2) + '{',
    t(3) + 'loadLogo();',
    t(3) + `model.enlargeScale = ${SCALE};//放大倍数`,
    t(3) + `var smallWidth:int = (Number)(${SCALE * WIDTH})/ model.enlargeScale;`,
    t(3) + `var smallHeight:int = (Number)(${SCALE * HEIGHT})/ model.enlargeScale;`,
    t(3) + 'var scale:Number = 1 / model.enlargeScale;', t(3) + 'var matrix:Matrix = new Matrix();',
    t(3) + 'matrix.scale(scale, scale);', t(3) + 'load3DData(smallWidth, smallHeight, matrix);',
    t(3) + 'model.sequencesCount = sequences.length;', t(3) + 'model.hasSubSequence = model.sequencesCount > 1;',
    t(3) + 'loadSnapshotData(smallWidth, smallHeight, matrix);', t(3) + 'preLoader.hideLoaderTip();',
    t(3) + 'dataLoaded();',
    t(2) + '}', '',
    t(2) + 'private function loadLogo():void', t(2) + '{',
    t(3) + '//商标',
    t(3) + embed(logoPicture), t(3) + 'var ImageLogo:Class;',
    t(3) + 'logo.loadStaticLogo(true, new ImageLogo(), 0.1, 0.1, 80, true, "Rotalux" ,24 ,16777215 ,0.5 ,0.92 ,100);',
    t(3) + '//背景音乐',
    t(3) + 'model.hasMusic = true;', t(3) + 'model.musicURL = "show_music.mp3";',
    t(2) + '}', '',
    t(2) + 'private function load3DData(smallWidth:int, smallHeight:int, matrix:Matrix):void', t(2) + '{',
    t(3) + '//创建动画实例',
    t(3) + `for(var sequenceIndex:int = 0; sequenceIndex < ${BRANCHES.length + 1}; sequenceIndex ++)`,
    t(3) + '{', t(4) + 'sequences.push(new Sequence());', t(3) + '}',
    t(3) + '//设置关键帧属性',
    t(3) + 'var keyFrame:KeyFrame;', t(3) + 'var bmpData:BitmapData;', t(3) + 'var imKeyFrame:Bitmap;',
  ];
  list.forEach((entry, i) => {
    lines.push('',
      t(3) + embed(pictures[i]), t(3) + `var Image${i}:Class;`,
      t(3) + 'keyFrame = new KeyFrame();', t(3) + 'model.keyFrames.push(keyFrame);',
      t(3) + `imKeyFrame = new Image${i}();`, t(3) + 'imKeyFrame.smoothing = true;',
      t(3) + 'keyFrame.bigImage = imKeyFrame;', t(3) + 'bmpData = new BitmapData(smallWidth, smallHeight);',
      t(3) + 'bmpData.draw(keyFrame.bigImage.bitmapData, matrix);', t(3) + 'keyFrame.smallImage = new Bitmap(bmpData);',
      t(3) + `keyFrame.sequence = sequences[${entry.sequence}];`,
      ...entry.subSequences.map((s) => t(3) + `keyFrame.subSequences.push(sequences[${s}]);`),
      t(3) + 'keyFrame.selected = true;');
  });
  lines.push(t(3) + '//设置动画属性', t(3) + 'var sequence:Sequence;');
  for (let k = 0; k <= BRANCHES.length; k++) {
    const branch = BRANCHES[k - 1];
    lines.push('', t(3) + `sequence = sequences[${k}];`, t(3) + `sequence.name = "${k === 0 ? 'turn' : branch.name}"`);
    if (k === 0) {
      lines.push(t(3) + 'sequence.isRoot = true;', t(3) + 'model.rootSequence = sequence;', t(3) + 'model.currentSequence = sequence;',
        t(3) + 'sequence.parentKeyFrame = null;');
    } else {
      const parent = list.findIndex((e) => e.subSequences.includes(k));
      lines.push(t(3) + 'sequence.isRoot = false;', t(3) + `sequence.parentKeyFrame = model.keyFrames[${parent}];`);
    }
    list.forEach((entry, i) => {
      if (entry.sequence === k) lines.push(t(3) + `sequence.keyFrames.push(model.keyFrames[${i}]);`);
    });
    if (k > 0) lines.push(t(3) + `sequence.triggerType = ${TRIGGER_LINES[branch.trigger]};`);
    const zone = k === 0 ? [0, 0, 0, 0] : branch.zone;
    lines.push(t(3) + `sequence.activeZone = new Rectangle(${zone.join(', ')});`);
  }
  // A delay of ten minutes: the player waits, still, for the test's own input.
  lines.push(t(3) + 'model.frameBorder = 0;', t(3) + 'model.autoRotateDelay = ', t(3) + '600000;',
    t(2) + '}', '',
    t(2) + 'private function loadSnapshotData(smallWidth:int, smallHeight:int, matrix:Matrix):void', t(2) + '{',
    t(3) + 'var keyFrame:KeyFrame;', t(3) + 'var imKeyFrame:Bitmap;', t(3) + 'var bmpData:BitmapData;',
    t(3) + embed(strip), t(3) + 'var ImageSnapshotThumbnail:Class;',
    t(3) + 'model.imageSnapshotThumbnail = new ImageSnapshotThumbnail();',
    t(2) + '}', '',
    t(2) + 'public function isImageLoaded(image:Bitmap):Boolean', t(2) + '{', t(3) + 'return true;', t(2) + '}', '',
    t(2) + '//主动画', t(2) + 'public function getRoot():Sequence', t(2) + '{', t(3) + `return sequences[${rootIndex}];`, t(2) + '}', '',
    t(2) + '//动画的数量', t(2) + 'public function getSequenceCount():int', t(2) + '{', t(3) + 'return sequences.length;', t(2) + '}',
    t(1) + '}', '}');
  return lines.join(CRLF) + CRLF;
}

// The shipped main class with its generated lines filled in.
function playerSource(shipped, { localeClass = 'LocaleEnglish', navigateText = 'Rotalux', navigateURL = 'https://rotalux.invalid/' } = {}) {
  const t3 = '\t\t\t';
  const replaceLine = (text, from, to) => {
    if (!text.includes(from)) throw new Error('the shipped main class lacks the line ' + JSON.stringify(from));
    return text.replace(from, to);
  };
  let text = shipped.replace(/\r\n/g, '\n');
  text = replaceLine(text, t3 + 'locale = new LocaleChinese();\n', `${t3}locale = new ${localeClass}();\n`);
  text = replaceLine(text, t3 + 'model.zelHome = "";\n', `${t3}model.zelHome = "https://rotalux.invalid/";\n`);
  text = replaceLine(text, t3 + 'model.showAboutButton = false;\n',
    `${t3}model.showAboutButton = true;\n${t3}model.navigateText = "${navigateText}";\n${t3}model.navigateURL = "${navigateURL}";\n`);
  return text.replace(/\n/g, CRLF);
}

const quote = (text) => "'" + text.replace(/'/g, `'\\''`) + "'";

function drawPictures(folder, list) {
  fs.mkdirSync(folder, { recursive: true });
  const colours = list.map((_, i) => colourOf(i, list.length));
  const args = [];
  const pictures = colours.map((colour, i) => {
    const file = path.join(folder, `keyframe_${String(i).padStart(6, '0')}.jpg`);
    args.push('-size', `${SCALE * WIDTH}x${SCALE * HEIGHT}`, 'xc:' + hex(colour), '-quality', '90', '-write', file, '+delete');
    return file;
  });
  execFileSync('convert', [...args, 'xc:white', 'null:']);
  return { pictures, colours };
}

// The branch strip: one 40 × 40 thumbnail per branch (its last picture), 5 and 2 pixel margins.
function drawStrip(file, list, colours) {
  const args = ['-size', `${5 + BRANCHES.length * 45}x44`, 'xc:#e4edf8'];
  BRANCHES.forEach((_, b) => {
    const last = list.map((e, i) => [e, i]).filter(([e]) => e.sequence === b + 1).pop()[1];
    const x0 = 5 + b * 45;
    args.push('-fill', hex(colours[last]), '-draw', `rectangle ${x0},2 ${x0 + 39},41`);
  });
  execFileSync('convert', [...args, '-quality', '90', file]);
}

/*
 * Writes the compile tree into `root`/CompileFlash/Vir3OZodudi and the pictures into
 * `root`/pictures; returns what a compile and the tests need.
 */
function writeSample(root, options = {}) {
  const list = exportList();
  const tree = path.join(root, 'CompileFlash', 'Vir3OZodudi');
  fs.rmSync(tree, { recursive: true, force: true });
  fs.cpSync(path.join(FLASH_HOME, 'Vir3OZodudi'), tree, { recursive: true });
  const { pictures, colours } = drawPictures(path.join(root, 'pictures'), list);
  const strip = path.join(tree, 'subsequences_thumbnail.jpg');
  drawStrip(strip, list, colours);
  const logoPicture = path.join(root, 'pictures', 'logo.png');
  execFileSync('convert', ['-size', '48x24', 'xc:#202020', logoPicture]);
  const sources = path.join(tree, 'src', 'com', 'pelmora', 'web3d');
  fs.writeFileSync(path.join(sources, 'StaticAnimationDataLoader.as'), staticLoaderSource(list, pictures, strip, logoPicture));
  const shipped = fs.readFileSync(path.join(FLASH_HOME, 'Vir3OZodudi', 'src', 'com', 'pelmora', 'web3d', 'Vir3OZodudi.as'), 'utf8');
  fs.writeFileSync(path.join(sources, 'Vir3OZodudi.as'), playerSource(shipped, options));
  return { tree, list, pictures, colours, strip };
}

/* Runs the compile command the way the save does; returns the error file's lines. */
function compile(tree, output) {
  fs.rmSync(output, { force: true });  // a failed compile leaves an old file behind
  const command = `cd ${quote(tree)} && ${quote(COMPILER)} -compiler.source-path=./src ` +
    `src/com/pelmora/web3d/Vir3OZodudi.as -output ${quote(output)} 2> compile.err`;
  spawnSync('/bin/sh', ['-c', command], { stdio: 'ignore' });
  const errors = fs.readFileSync(path.join(tree, 'compile.err'), 'utf8');
  return errors.split('\n').filter((line) => line.trim() !== '');
}

/* A second of quiet music, as the save copies it beside the .swf. */
function writeMusic(file) {
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'anullsrc=r=44100:cl=mono', '-t', '1',
    '-c:a', 'libmp3lame', '-b:a', '32k', file]);
}

const TRIGGER_NAMES = { 1: 'left', 2: 'right', 3: 'up', 4: 'down', 5: 'click' };

// The data file of the folder form for the same animation.
function animationDataText(list) {
  const lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<animation>',
    `\t<enlarge scale="${SCALE}" />`, '\t<music exists="false" />',
    '\t<logo ShowText="true" Text="Rotalux" FontSize="24" TextColor="16777215" TextCenterXPercent="0.5" TextCenterYPercent="0.92" TextAlpha="100" />',
    '\t<keyFrames>'];
  for (const entry of list) {
    lines.push(`\t\t<keyFrame sequence="${entry.sequence}" selected="true" >`,
      ...entry.subSequences.map((s) => `\t\t\t<subSequence index="${s}"/>`), '\t\t</keyFrame>');
  }
  lines.push('\t</keyFrames>', '\t<sequences>');
  for (let k = 0; k <= BRANCHES.length; k++) {
    const b = BRANCHES[k - 1];
    const attributes = k === 0
      ? ' name="turn" isRoot="true" parentKeyFrame="" triggerType="left" zone_x="0" zone_y="0" zone_width="0" zone_height="0"'
      : ` name="${b.name}" isRoot="false" parentKeyFrame="${list.findIndex((e) => e.subSequences.includes(k))}"` +
        ` triggerType="${TRIGGER_NAMES[b.trigger]}" preview_width="${WIDTH}" preview_height="${HEIGHT}"` +
        ` zone_x="${b.zone[0]}" zone_y="${b.zone[1]}" zone_width="${b.zone[2]}" zone_height="${b.zone[3]}"`;
    lines.push(`\t\t<sequence${attributes}>`);
    list.forEach((e, i) => { if (e.sequence === k) lines.push(`\t\t\t<keyFrame index="${i}" />`); });
    lines.push('\t\t</sequence>');
  }
  lines.push('\t</sequences>', '</animation>');
  return lines.join(CRLF) + CRLF;
}

/*
 * The folder form beside the single-file sample: `parent`/`name` holds small/, big/, the
 * data file and the branch strip; the preview player is copied beside it. Returns the
 * player's file name.
 */
function writeDataFolder(parent, name, sample) {
  const data = path.join(parent, name);
  for (const [folder, scale] of [['small', 1], ['big', SCALE]]) {
    fs.mkdirSync(path.join(data, folder), { recursive: true });
    const args = [];
    sample.colours.forEach((colour, i) => {
      args.push('-size', `${scale * WIDTH}x${scale * HEIGHT}`, 'xc:' + hex(colour), '-quality', '90',
        '-write', path.join(data, folder, i + '.jpg'), '+delete');
    });
    execFileSync('convert', [...args, 'xc:white', 'null:']);
  }
  fs.copyFileSync(sample.strip, path.join(data, 'subsequences_thumbnail.jpg'));
  fs.writeFileSync(path.join(data, 'animationData.xml'), animationDataText(sample.list));
  fs.copyFileSync(path.join(FLASH_HOME, 'Preview', 'PreviewVir3OZodudi.swf'), path.join(parent, 'PreviewVir3OZodudi.swf'));
  return 'PreviewVir3OZodudi.swf';
}

const toolchainInstalled = () => fs.existsSync(path.join(TOOLS, 'bin', 'mxmlc'));

module.exports = {
  writeSample, writeDataFolder, compile, writeMusic, toolchainInstalled, colourOf, exportList,
  WIDTH, HEIGHT, SCALE, BRANCHES, ROOT_FRAMES, TOOLS, PROGRAM_DIR,
};
