#!/usr/bin/env bash
# Runs the interface benchmarks in the real window: a private X server with
# a window manager, a private D-Bus session with an unlocked keyring, a fresh
# data directory, and node driving the program through WebKitWebDriver.
#   BUILD=build bash bench/ui/run.sh [bench file, default: every *.bench.mjs]
# Prints one line per measurement with its median.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=${BUILD:-$ROOT/build}
WORK=$(mktemp -d)
XVFB_PID=""
cleanup() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

exec {DISPLAY_FD}<> <(:)
Xvfb -displayfd "$DISPLAY_FD" -screen 0 1600x1000x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
read -r -t 10 DISPLAY_NUM <&"$DISPLAY_FD"
exec {DISPLAY_FD}>&-
export DISPLAY=":$DISPLAY_NUM"

mkdir -p "$WORK/config/glib-2.0/settings" "$WORK/data" "$WORK/home"
export HOME="$WORK/home"
export XDG_CONFIG_HOME="$WORK/config"
export XDG_DATA_HOME="$WORK/home/.local/share"
export XDG_CACHE_HOME="$WORK/home/.cache"
export GSETTINGS_BACKEND=keyfile
export VENNIC_DATA_DIR="$WORK/data"
export VENNIC_BENCH_BINARY="$BUILD/vennic"
export VENNIC_BENCH_WORK="$WORK"
export NO_AT_BRIDGE=1
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY

FILES=("$@")
[ ${#FILES[@]} -gt 0 ] || FILES=(bench/ui/*.bench.mjs)
export BENCH_FILES="${FILES[*]}"

timeout 1800 dbus-run-session -- bash -c '
  printf "bench-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  openbox --sm-disable >"$VENNIC_BENCH_WORK/openbox.log" 2>&1 &
  WM=$!
  sleep 0.5
  rc=0
  for f in $BENCH_FILES; do node "$f" || rc=$?; done
  kill $WM 2>/dev/null || true
  exit $rc
'
