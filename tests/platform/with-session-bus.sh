#!/bin/sh
# Runs a test on a private session bus of its own, so nothing it exports is
# seen by the listener's desktop. Without dbus-run-session the test still
# runs and skips, saying so.
set -u
if ! command -v dbus-run-session >/dev/null 2>&1; then
  TAVUNE_NO_SESSION_BUS="dbus-run-session is not installed" exec "$@"
fi
exec dbus-run-session -- "$@"
