#!/usr/bin/env bash
# Installs the Debian 12 packages Tavune needs. Safe to run again: it only
# touches apt when something is missing.
#
#   scripts/setup.sh          # what building and running the player need
#   scripts/setup.sh --test   # and what the tests, benchmarks, sanitizers,
#                             # fuzzers and the package checks need
set -euo pipefail

# Building (the icons are drawn by rsvg-convert, the translations compiled
# by Qt's linguist tools) and running (Qt's own texts in Russian).
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-declarative-dev
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtquick qml6-module-qtquick-controls
  qml6-module-qtquick-layouts qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel
  qt6-gtk-platformtheme
  qml6-module-qtquick-templates qml6-module-qtquick-window
  qml6-module-qtqml-workerscript
  qcoro-qt6-dev qtkeychain-qt6-dev
  libsqlite3-dev libmpv-dev
  fonts-manrope fonts-material-design-icons-iconfont
  librsvg2-bin
  qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
)

if [[ "${1:-}" == "--test" ]]; then
  packages+=(
    # The window tests, the benchmarks, the sanitizers and fuzzers (clang).
    qml6-module-qttest
    libbenchmark-dev nlohmann-json3-dev libsimdjson-dev
    clang lld libclang-rt-14-dev
    # A virtual display, and a session bus with a keyring and a media
    # controller for the tests that talk to the desktop.
    xvfb xauth
    dbus dbus-daemon gnome-keyring libsecret-1-0
    playerctl
    # Making and checking the Debian package.
    lintian dpkg-dev file x11-utils desktop-file-utils appstream
  )
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
