#!/usr/bin/env bash
# Installs the tools the side-by-side benchmarks (bench/peers) compare the outputs with:
# the image library's command-line programs and libvips from Debian, the GIF maker and the
# two spin viewers from npm (into bench/peers/node_modules). Only the benchmarks use them;
# the build and the tests do not.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sudo=""
[[ $(id -u) -eq 0 ]] || sudo=sudo
$sudo apt-get install -y --no-install-recommends imagemagick libvips-tools time
cd "$root/bench/peers"
npm install --no-audit --no-fund
