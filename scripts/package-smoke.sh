#!/usr/bin/env bash
# Builds the Debian package from a Release tree, installs it with dpkg as a
# listener would, starts the installed /usr/bin/tavune under Xvfb on a
# private session bus, and checks that it maps its window, finds its demo
# tracks, answers as a media player and quits when asked. Not run by CI: it
# installs into the machine (through sudo when not root).
#
#   ./scripts/package-smoke.sh            # build, install, start, quit
#   ./scripts/package-smoke.sh --remove   # the same, then remove the package
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# ---- Inside Xvfb and the private bus: the installed program, started fresh.
if [[ "${1:-}" == "--inside" ]]; then
  home="$HOME"
  /usr/bin/tavune >"$home/tavune.log" 2>&1 &
  pid=$!
  fail() { echo "package-smoke: $*" >&2; cat "$home/tavune.log" >&2; kill "$pid" 2>/dev/null; exit 1; }

  for _ in $(seq 1 60); do
    xwininfo -name Tavune 2>/dev/null | grep -q 'Map State: IsViewable' && break
    kill -0 "$pid" 2>/dev/null || fail "tavune exited before showing its window"
    sleep 0.5
  done
  xwininfo -name Tavune | grep -q 'Map State: IsViewable' || fail "no Tavune window was mapped"
  echo "package-smoke: the window is mapped"

  demo="$XDG_DATA_HOME/tavune/tavune/demo"
  for _ in $(seq 1 60); do [[ -s "$demo/demo_5.wav" ]] && break; sleep 0.5; done
  [[ -s "$demo/demo_5.wav" ]] || fail "the demo tracks were not found from /usr/share/tavune"
  echo "package-smoke: the demo tracks came from the installed assets"

  playerctl --player=tavune play
  for _ in $(seq 1 60); do
    [[ "$(playerctl --player=tavune status 2>/dev/null)" == Playing ]] && break; sleep 0.5
  done
  [[ "$(playerctl --player=tavune status)" == Playing ]] || fail "the player did not start over MPRIS"
  echo "package-smoke: MPRIS: $(playerctl --player=tavune metadata --format '{{xesam:artist}} — {{xesam:title}}')"

  dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.tavune \
    /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit
  for _ in $(seq 1 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.5; done
  kill -0 "$pid" 2>/dev/null && fail "tavune did not quit when asked"
  wait "$pid" || true
  echo "package-smoke: tavune quit"
  exit 0
fi

"$root/scripts/setup.sh" --test
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)

build="$root/build/package"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTAVUNE_BUILD_TESTS=OFF -DTAVUNE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target tavune demo_assets
rm -rf "$build/deb"
(cd "$build" && cpack -G DEB -B "$build/deb" >/dev/null)
# The package carries the project's version, as the program does.
version=$(sed -n 's/^project(Tavune VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
deb=$(ls "$build"/deb/tavune_"$version"_*.deb)
echo "package-smoke: built $deb"
lintian --fail-on error "$deb" || true

# dpkg -i stops at missing dependencies; apt-get install -f brings them.
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" dpkg -i "$deb"; then
  "${sudo[@]}" apt-get install -f -y --no-install-recommends
fi
[[ "$(dpkg-query -W -f='${Status}' tavune)" == "install ok installed" ]]
[[ "$(/usr/bin/tavune --version)" == "tavune $version" ]]
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate /usr/share/applications/tavune.desktop
fi

# A fresh listener: a home of its own, also for what the bus starts (the keyring).
home=$(mktemp -d)
(
  export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
  export XDG_CACHE_HOME="$home/cache" TAVUNE_AUDIO_OUTPUT=null
  xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$0" --inside
) || { rm -rf "$home"; exit 1; }
rm -rf "$home"

if [[ "${1:-}" == "--remove" ]]; then
  "${sudo[@]}" dpkg -r tavune
  echo "package-smoke: removed the package"
fi
echo "package-smoke: all good"
