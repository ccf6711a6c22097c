#!/usr/bin/env bash
# Installs what is missing, builds, and starts Rotalux: the desktop application when a
# display is available, otherwise the command-line recorder's demo on the demo turntable.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/install-deps.sh
# The Flash output compiles with it; without it a Flash save reports the missing compiler.
bash scripts/install-flash-toolchain.sh || echo "run: the Flash toolchain is not installed" >&2
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/rotalux-ccache}"
cmake --preset default >/dev/null
cmake --build --preset default
bin=build/default/src
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && -x $bin/app/rotalux ]]; then
  exec "$bin/app/rotalux" "$@"
elif [[ -x $bin/cli/rotalux-cli ]]; then
  exec "$bin/cli/rotalux-cli" demo "$@"
else
  echo "Built:"; find build/default -maxdepth 3 -type f -executable -newer CMakeLists.txt | sort
fi
