#!/usr/bin/env bash
# Installs what building and running need, builds Tavune (Release) and
# starts the player; arguments go to the player (--help lists them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTAVUNE_BUILD_TESTS=OFF -DTAVUNE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"

# Without a display the player says so itself and exits.
exec "$build/bin/tavune" "$@"
