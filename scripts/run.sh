#!/usr/bin/env bash
# Installs what is missing, builds Tavune (Release) and starts the player.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTAVUNE_BUILD_TESTS=OFF -DTAVUNE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "Tavune needs a graphical display, and neither DISPLAY nor WAYLAND_DISPLAY is set." >&2
  exit 1
fi
exec "$build/bin/tavune" "$@"
