#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the optimised build (GUI tests
# under a virtual display, browser tests in headless Chromium), then the sanitizer builds.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/install-deps.sh
[[ -x scripts/install-node-deps.sh ]] && bash scripts/install-node-deps.sh
# The ActionScript compiler and the players of the Flash output (tools folder outside the tree).
bash scripts/install-flash-toolchain.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/rotalux-ccache}"

run_suite() {  # preset
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  xvfb-run -a -s "-screen 0 1920x1080x24" ctest --preset "$1"
}
run_suite default
run_suite asan
# ThreadSanitizer only for the tests that exercise threads.
cmake --preset tsan >/dev/null
cmake --build --preset tsan
ctest --preset tsan -L concurrency --no-tests=ignore
