#!/usr/bin/env bash
# Runs bench/frame_bench.mjs on the same private desktop as the end-to-end
# tests (scripts/private-desktop: X server, D-Bus session with an unlocked
# keyring where the app keeps its key, temporary home and data folders).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(realpath "${1:-build}")
export VENNIC_BENCH_CARDS="${VENNIC_BENCH_CARDS:-$BUILD/bench-cards}"
exec scripts/private-desktop -- node bench/frame_bench.mjs "$BUILD"
