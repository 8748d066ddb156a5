#!/usr/bin/env bash
# Interface benchmarks of the chats screen in the real window, on the same
# private desktop as the end-to-end tests (scripts/private-desktop), then
# bench/chats_ui.mjs. Logs go to $BUILD/bench-ui. Not run by the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${BUILD:-$ROOT/build}
OUT=$BUILD/bench-ui
rm -rf "$OUT"
mkdir -p "$OUT"
export VENNIC_E2E_BINARY="$BUILD/vennic"
export VENNIC_E2E_OUT="$OUT"
exec scripts/private-desktop --logs "$OUT" -- node bench/chats_ui.mjs
