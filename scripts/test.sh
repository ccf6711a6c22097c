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
  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --preset "$1"
}
run_suite default
run_suite asan
# ThreadSanitizer only for the tests that exercise threads.
# Only those executables are built there, which keeps the third build short.
cmake --preset tsan >/dev/null
mapfile -t tsan_targets < <(ninja -C build/tsan -t targets all | sed -n 's/^\([A-Za-z0-9_]*concurrency_test\): .*/\1/p' | grep -v '^cmake_')
if ((${#tsan_targets[@]})); then
  cmake --build --preset tsan --target "${tsan_targets[@]}"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --preset tsan -L concurrency
fi
