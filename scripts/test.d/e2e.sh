#!/usr/bin/env bash
# End-to-end tests of the desktop program: a private X server (Xvfb) with
# a window manager (openbox), a private D-Bus session, a temporary data
# directory and a keyfile settings store, then the Node tests in e2e/
# driving the program through WebKitWebDriver. Needs no display or session
# bus of its own. Screenshots and logs go to $BUILD/e2e. VENNIC_E2E_FILES
# names test files to run instead of all (quick loops).
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=${BUILD:-$ROOT/build}
OUT=$BUILD/e2e
rm -rf "$OUT"
mkdir -p "$OUT"
WORK=$(mktemp -d)
XVFB_PID=""
cleanup() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to the given fd.
exec {DISPLAY_FD}<> <(:)
Xvfb -displayfd "$DISPLAY_FD" -screen 0 1600x1000x24 -nolisten tcp >"$OUT/xvfb.log" 2>&1 &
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
export VENNIC_E2E_KEYFILE="$WORK/config/glib-2.0/settings/keyfile"
export VENNIC_DATA_DIR="$WORK/data"
export VENNIC_E2E_BINARY="$BUILD/vennic"
export VENNIC_E2E_OUT="$OUT"
export NO_AT_BRIDGE=1
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY

# The window manager lives inside the D-Bus session so that both end with it.
# The secret store is an unlocked keyring of the session, so the app
# starts open (no PIN) and can keep a PIN while the tests run.
timeout 600 dbus-run-session -- bash -c '
  printf "e2e-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  openbox --sm-disable >"$VENNIC_E2E_OUT/openbox.log" 2>&1 &
  WM=$!
  sleep 0.5
  cd e2e && node --test --test-concurrency=1 --test-reporter=spec ${VENNIC_E2E_FILES:-.}
  rc=$?
  kill $WM 2>/dev/null || true
  exit $rc
'
