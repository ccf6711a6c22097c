#!/usr/bin/env bash
# Installs the browser tests' npm packages (tests/browser) when they are missing or when
# package-lock.json changed since the last install; otherwise does nothing.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../tests/browser"

if ! command -v npm >/dev/null; then
  echo "install-node-deps: npm not found; the browser tests will not run" >&2
  exit 0
fi

stamp=node_modules/.rotalux-lock.sha256
wanted=$(sha256sum package-lock.json | cut -d' ' -f1)
if [[ -d node_modules && -f $stamp && "$(cat "$stamp")" == "$wanted" ]]; then
  exit 0
fi
npm ci --no-audit --no-fund
echo "$wanted" >"$stamp"
