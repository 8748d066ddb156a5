#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build directory and
# runs each for a bounded time, starting from the kept corpus. A crash or
# broken invariant fails the script; its input is left in the artifacts
# directory and belongs in tests/fixtures/fuzz/<target>/ as a regression
# input (the unit tests replay that folder).
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
FUZZ_BUILD=${VENNIC_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
SECONDS_EACH=${VENNIC_FUZZ_SECONDS:-40}
CXX_FUZZ=$(command -v clang++-16 || command -v clang++)
CC_FUZZ=$(command -v clang-16 || command -v clang)

CC=$CC_FUZZ CXX=$CXX_FUZZ cmake -S . -B "$FUZZ_BUILD" -G Ninja \
  -DVENNIC_FUZZ=ON -DVENNIC_GUI=OFF -DVENNIC_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$FUZZ_BUILD" --target vennic_fuzz_png_chunks vennic_fuzz_card_view -j "$(nproc)"

# The working corpus grows in the build directory from run to run; the
# kept seeds and regression inputs are copied in each time.
WORK="$FUZZ_BUILD/corpus"
ARTIFACTS="$FUZZ_BUILD/artifacts"
mkdir -p "$ARTIFACTS"

for target in png_chunks card_view; do
  corpus="$WORK/$target"
  mkdir -p "$corpus"
  cp tests/fixtures/fuzz/$target/* "$corpus"/ 2>/dev/null || true
  [ "$target" = png_chunks ] && cp tests/fixtures/cards/*.png "$corpus"/
  echo "-- $target for ${SECONDS_EACH}s"
  # -rss_limit_mb bounds memory (the inflate cap is 64 MiB); -timeout catches hangs.
  "$FUZZ_BUILD/fuzz/vennic_fuzz_$target" "$corpus" \
    -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=1024 -max_len=65536 \
    -artifact_prefix="$ARTIFACTS/$target-" -print_final_stats=1 2>&1 | tail -n 15
  # With pipefail the fuzzer's failure status ends the script here.
done
