#!/usr/bin/env bash
# Runs the interface benchmarks in the real window, on the same private
# desktop as the end-to-end tests (scripts/private-desktop: X server, window
# manager, D-Bus session with an unlocked keyring, a fresh data directory),
# node driving the program through WebKitWebDriver.
#   BUILD=build bash bench/ui/run.sh [bench file, default: every *.bench.mjs]
# Prints one line per measurement with its median.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=${BUILD:-$ROOT/build}
export VENNIC_BENCH_BINARY="$BUILD/vennic"

FILES=("$@")
[ ${#FILES[@]} -gt 0 ] || FILES=(bench/ui/*.bench.mjs)

# VENNIC_BENCH_WORK: the rig's own folder, for the benchmark's files.
exec scripts/private-desktop --timeout 1800 -- bash -c '
  export VENNIC_BENCH_WORK="$VENNIC_RIG_WORK"
  rc=0
  for f in "$@"; do node "$f" || rc=$?; done
  exit $rc
' bench "${FILES[@]}"
