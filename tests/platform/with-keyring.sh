#!/bin/sh
# Runs a test with a keyring daemon of its own on a private session bus, so the
# listener's real keyring is never touched. Without dbus-run-session or
# gnome-keyring-daemon the test still runs and skips, saying which is missing.
set -u
if ! command -v dbus-run-session >/dev/null 2>&1; then
  TAVUNE_NO_KEYRING="dbus-run-session is not installed" exec "$@"
fi
if ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
  TAVUNE_NO_KEYRING="gnome-keyring-daemon is not installed" exec "$@"
fi
if [ -z "${TAVUNE_IN_PRIVATE_BUS:-}" ]; then
  TAVUNE_IN_PRIVATE_BUS=1 exec dbus-run-session -- "$0" "$@"
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
export XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# A new login keyring, unlocked with a throwaway password read from stdin.
if ! printf 'tavune-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null; then
  export TAVUNE_NO_KEYRING="gnome-keyring-daemon did not start on the private bus"
fi
"$@"
