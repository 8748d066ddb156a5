#!/usr/bin/env bash
# Large answers and import throughput against the floor program, in one run:
# import_cards of 1,000 realistic cards (wall time, syncs per card),
# list_characters over 1,000 and 5,000 characters and list_chats over 500
# chats through vennic-invoke and through the real window's bridge, the back
# end's peak memory and the window's PSS (bench/large.mjs). Prints medians and
# a summary of the targets.
#   BUILD=build bash bench/large.sh     (VENNIC_BENCH_RUNS=9 per median)
# Needs a build with the benchmarks (build/bench/vennic_bench_floor) and the
# front end; the cards come from bench/gen_cards.py into $BUILD/bench-cards.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(realpath "${BUILD:-build}")
for f in vennic tests/vennic-invoke bench/vennic_bench_floor; do
  [ -x "$BUILD/$f" ] || { echo "missing $BUILD/$f: build first (bash scripts/build $BUILD)" >&2; exit 1; }
done
command -v strace >/dev/null || { echo "strace is needed to count syncs (scripts/setup installs it)" >&2; exit 1; }
export VENNIC_BENCH_CARDS=${VENNIC_BENCH_CARDS:-$BUILD/bench-cards}
have=$( (find "$VENNIC_BENCH_CARDS" -maxdepth 1 -name '*.png' 2>/dev/null || true) | wc -l)
[ "$have" -ge 1000 ] || python3 bench/gen_cards.py "$VENNIC_BENCH_CARDS" 1000
export VENNIC_BENCH_BUILD=$BUILD
BUILD=$BUILD exec bash bench/ui/run.sh bench/large.mjs
