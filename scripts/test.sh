#!/usr/bin/env bash
# Installs what is missing, builds Tavune with its tests and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

build="$root/build/test"
# The benchmarks build in their own Release tree (scripts/bench.sh).
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVUNE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"

export QT_QPA_PLATFORM=offscreen
cd "$build"
# Two at a time: most tests wait on timers and sockets, not on the CPU.
ctest --output-on-failure --timeout 600 -j2 "$@"

# On a full run, the Debian package too, made from this same tree: its
# RelWithDebInfo build is optimised and without assertions, and CPack strips
# the debug information, so the package holds a release build without a
# second full compile. Lintian must find no errors in it.
if (($# == 0)); then
  rm -rf "$build/deb"
  cpack -G DEB -B "$build/deb" >/dev/null
  lintian --fail-on error "$build"/deb/tavune_*.deb
  echo "package: $(ls "$build"/deb/tavune_*.deb) (lintian: no errors)"
fi
