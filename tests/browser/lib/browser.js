'use strict';
// Starts the system's Chromium headless with a fresh profile, through playwright-core.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const CHROMIUM = process.env.ROTALUX_CHROMIUM || '/usr/bin/chromium';

// No sandbox (containers lack the namespaces), no GPU, and nothing that talks to the network.
const FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

function loadPlaywright() {
  try {
    return require('playwright-core');
  } catch (error) {
    throw new Error('playwright-core is missing: run scripts/install-node-deps.sh (' + error.message + ')');
  }
}

// Returns { context, close() }; the profile folder is removed by close().
async function launchBrowser(contextOptions = {}) {
  const { chromium } = loadPlaywright();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'rotalux-chromium-'));
  let context;
  try {
    // Chromium takes its profile folder only through the persistent context (--user-data-dir).
    context = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM,
      headless: true,
      args: FLAGS,
      ...contextOptions,
    });
  } catch (error) {
    fs.rmSync(profile, { recursive: true, force: true });
    throw error;
  }
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

module.exports = { launchBrowser, CHROMIUM };
