'use strict';
// Serves a folder and the self-hosted Ruffle (its WebAssembly loads only over http) on
// 127.0.0.1, with a page that plays a .swf of that folder:
//   /play.html?swf=NAME.swf&width=W&height=H&flashvars=URL-ENCODED-PARAMETERS
// The page puts the Ruffle player element into the document as #player.
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const RUFFLE = path.dirname(require.resolve('@ruffle-rs/ruffle/package.json'));

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.swf': 'application/x-shockwave-flash', '.jpg': 'image/jpeg', '.png': 'image/png',
  '.xml': 'text/xml', '.mp3': 'audio/mpeg', '.map': 'application/json',
};

const PLAY_PAGE = `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>player</title>
<style>body { margin: 0; background: #fff } #stage { position: absolute; left: 0; top: 0 }</style>
<script>
  window.RufflePlayer = window.RufflePlayer || {};
  window.RufflePlayer.config = {
    publicPath: '/ruffle/', polyfills: false, autoplay: 'on', unmuteOverlay: 'hidden',
    splashScreen: false, letterbox: 'off', allowScriptAccess: true, warnOnUnsupportedContent: false,
    contextMenu: 'off', logLevel: 'error',
  };
</script>
<script src="/ruffle/ruffle.js"></script>
</head><body><div id="stage"></div>
<script>
  const query = new URLSearchParams(location.search);
  const player = window.RufflePlayer.newest().createPlayer();
  player.id = 'player';
  player.style.width = query.get('width') + 'px';
  player.style.height = query.get('height') + 'px';
  document.getElementById('stage').appendChild(player);
  player.load({ url: query.get('swf'), parameters: query.get('flashvars') || '', allowScriptAccess: true });
</script>
</body></html>
`;

function resolveFile(folder, urlPath) {
  const decoded = decodeURIComponent(urlPath);
  if (decoded.startsWith('/ruffle/')) return path.join(RUFFLE, path.normalize(decoded.slice(8)).replace(/^(\.\.[/\\])+/, ''));
  const file = path.join(folder, path.normalize(decoded).replace(/^(\.\.[/\\])+/, ''));
  return file.startsWith(folder) ? file : null;
}

/* Returns { origin, requests, close() }; requests lists every path asked for. */
async function serveFolder(folder) {
  const requests = [];
  const server = http.createServer((request, response) => {
    const urlPath = new URL(request.url, 'http://127.0.0.1').pathname;
    requests.push(urlPath);
    if (urlPath === '/play.html') {
      response.writeHead(200, { 'content-type': TYPES['.html'] });
      response.end(PLAY_PAGE);
      return;
    }
    const file = resolveFile(folder, urlPath);
    fs.readFile(file || '', (error, data) => {
      if (error) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream' });
      response.end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

module.exports = { serveFolder, RUFFLE };
