#!/usr/bin/env bash
# Runs bench/frame_bench.mjs the way the end-to-end tests run: a private X
# server, a private D-Bus session with an unlocked keyring (the app keeps
# its key there), temporary home and data folders.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(realpath "${1:-build}")
WORK=$(mktemp -d)
XVFB_PID=""
cleanup() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
exec {DISPLAY_FD}<> <(:)
Xvfb -displayfd "$DISPLAY_FD" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
read -r -t 10 DISPLAY_NUM <&"$DISPLAY_FD"
exec {DISPLAY_FD}>&-
export DISPLAY=":$DISPLAY_NUM"
mkdir -p "$WORK/home" "$WORK/config"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/home/.local/share"
export XDG_CACHE_HOME="$WORK/home/.cache" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
export VENNIC_BENCH_CARDS="${VENNIC_BENCH_CARDS:-$BUILD/bench-cards}"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
dbus-run-session -- bash -c '
  printf "bench-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  node bench/frame_bench.mjs "$0"
' "$BUILD"
