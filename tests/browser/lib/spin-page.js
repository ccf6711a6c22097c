'use strict';
// Writes a published HTML5 spin page the way the page builder does (page variables, load(),
// the VR line, the three image buttons), its "common" folder, and test pictures: every small
// picture has a colour of its own and its number; every big picture the opposite colour.
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const COMMON = path.join(process.env.ROTALUX_PROGRAM_DIR || path.join(__dirname, '..', '..', '..', 'resources'),
  'Html5', 'common');

// Neighbouring pictures get colours far apart on the colour wheel (7 steps of 36 apart).
function hue(index, count) {
  return ((index * 7) % count) * 360 / count;
}

function rgbOfHue(degrees) {
  const channel = (n) => {
    const k = (n + degrees / 30) % 12;
    return Math.round(255 * (0.5 - 0.5 * Math.max(-1, Math.min(k - 3, 9 - k, 1))));
  };
  return [channel(0), channel(8), channel(4)];
}

const smallColour = (index, count) => rgbOfHue(hue(index, count));
const bigColour = (index, count) => rgbOfHue((hue(index, count) + 180) % 360);

function hex([r, g, b]) {
  return '#' + [r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('');
}

// One convert run draws every picture: each is written, then dropped from the list.
function drawPictures(filesFolder, count, width, height, zoom) {
  const args = [];
  const sets = [['small', 1, smallColour, ''], ['big', zoom, bigColour, 'B']];
  for (const [folder, scale, colour, mark] of sets) {
    fs.mkdirSync(path.join(filesFolder, folder), { recursive: true });
    const size = Math.round(width * scale) + 'x' + Math.round(height * scale);
    for (let i = 0; i < count; i++) {
      args.push('-size', size, 'xc:' + hex(colour(i, count)), '-font', 'DejaVu-Sans', '-fill', 'white',
        '-pointsize', String(40 * scale), '-annotate', `+${10 * scale}+${44 * scale}`, mark + i,
        '-quality', '92', '-write', path.join(filesFolder, folder, i + '.jpg'), '+delete');
    }
  }
  execFileSync('convert', [...args, 'xc:white', 'null:']);
}

const CRLF = '\r\n';

/* The page, line for line as published: `name` is the page file name ("demo.html"). */
function pageText(options) {
  const o = options;
  const files = o.name.replace(/\.html/g, '_files');
  const vars = [
    ['global_clockwise', o.clockwise], ['global_auto_rotate', o.autoRotate], ['global_zoom', o.zoom],
    ['global_lensRadius', o.lensRadius], ['global_image_width', o.width], ['global_image_height', o.height],
    ['global_src_image_width', o.zoom * o.width], ['global_src_image_height', o.zoom * o.height],
    ['global_auto_ratate_speed', o.fps], ['global_toolbar_height', 40], ['global_mode_auto_rotate', 1],
    ['global_mode_manual_rotate', 2], ['global_mode_magnify', 3], ['_vr', null],
  ];
  const button = (id, title, prefix) =>
    `\t\t\t\t<img id="${id}" width="24" height="24" border="0" title="${title}"` +
    ` onmouseover="_vr.${prefix}onMouseOver()" onmouseout="_vr.${prefix}onMouseOut()"` +
    ` onmousedown="_vr.${prefix}onMouseDown()" onclick="_vr.${prefix}onMouseClick()" />`;
  const lines = [
    '<html>', '<head>',
    '\t<meta http-equiv="Content-Type" content="text/html; charset=utf-8" />',
    '\t<!--[if IE]><script type="text/javascript" src="common/scripts/excanvas.js"></script><![endif]-->',
    '\t<title>720度全景展示(HTML5实现)</title>',
    '\t<meta name="author" content="https://rotalux.invalid/" />',
    ...['commons', 'vr'].map((s) =>
      `\t<script type="text/javascript" src="common/scripts/${s}.js" charset="utf-8"></script>`),
    '\t<script type="text/javascript">',
    ...vars.map(([n, v]) => `\t\tvar ${n} = ${v};`),
    '\t\tfunction load() {',
    `\t\t\tdocument.getElementById("iframe_string").innerHTML = '&lt;iframe src="' + location.href + '" width="${o.width}" height="${o.height + 40}" scrolling="no" frameborder="0"&gt;&lt;/iframe&gt;';`,
    '\t\t\tvar VRoptions = { invert: global_clockwise, autoPlay: global_auto_rotate, fps: global_auto_ratate_speed };',
    `\t\t\t_vr = new VR('viewer', '${files}/small/#.jpg', '${files}/big/#.jpg', ${o.count - 1}, VRoptions);`,
    '\t\t}',
    '\t</script>',
    '</head>',
    '<body onLoad="load()">',
    '\t<article id="main" class="content">',
    '\t\t<section id="showcase">',
    '\t\t\t<div id="viewer" align="center"></div>',
    '\t\t\t<div align="center">',
    button('btnAutoRot', '自动旋转', 'autoRot_'),
    button('btnManualRot', '手动旋转', 'manualRot_'),
    button('btnMagnifier', '放大镜', 'magnifier_'),
    '\t\t\t</div>',
    '\t\t\t<div align="left" style="padding-top:100px"></div>',
    '\t\t\t<div align="center" style="border:1px solid black;font-family:verdana;color:#3366ff;font-weight:bold">',
    '\t\t\t\t<div id="iframe_string"></div>',
    '\t\t\t</div>',
    '\t\t</section>',
    '\t</article>',
    '</body>',
    '</html>',
  ];
  return lines.join(CRLF) + CRLF;
}

const DEFAULTS = {
  name: 'demo.html', count: 36, width: 480, height: 360, zoom: 2, lensRadius: 200,
  clockwise: false, autoRotate: true, fps: 8,
};

/* Writes the page into `folder` (with "common" beside it) and, unless they exist, its
   pictures; returns the page's path. */
function writeSpinPage(folder, overrides = {}) {
  const options = { ...DEFAULTS, ...overrides };
  fs.cpSync(COMMON, path.join(folder, 'common'), { recursive: true });
  const files = path.join(folder, options.name.replace(/\.html/g, '_files'));
  if (!fs.existsSync(files)) {
    drawPictures(files, options.count, options.width, options.height, options.zoom);
  }
  const page = path.join(folder, options.name);
  fs.writeFileSync(page, pageText(options));
  return page;
}

module.exports = { writeSpinPage, smallColour, bigColour, DEFAULTS };
