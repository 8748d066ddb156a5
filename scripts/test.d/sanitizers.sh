#!/usr/bin/env bash
# The C++ suite (the whole ctest of a build without the desktop program) run
# once more under ThreadSanitizer and once under AddressSanitizer with
# UndefinedBehaviorSanitizer, each from a build tree of its own next to
# $BUILD. A race, a leak, a memory error or undefined behaviour of ours
# fails the script. The only suppressions are in
# tests/sanitizer_suppressions.txt, for frames inside the system libraries
# we do not build (GLib, GIO, libsecret, cpp-httplib).
#
#   sanitizers.sh         builds both trees (if not built yet), runs both suites
#   sanitizers.sh build   builds only: scripts/test starts this at low
#                         priority in the background while the main tree is
#                         built and tested; the run waits for it by a lock.
# VENNIC_SANITIZERS (default "thread address") picks the runs,
# VENNIC_SANITIZER_JOBS (default: the cores) the build and test jobs.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=${BUILD:-$ROOT/build}
PHASE=${1:-all}
JOBS=${VENNIC_SANITIZER_JOBS:-$(nproc)}
read -r -a KINDS <<<"${VENNIC_SANITIZERS:-thread address}"

# The one suppression file holds every tool's entries; each tool gets the
# lines of its own types (a tool refuses a file with types it does not know).
SUPP="$ROOT/tests/sanitizer_suppressions.txt"
SUPP_DIR="$BUILD-sanitizers"
mkdir -p "$SUPP_DIR"
# Written aside and renamed: a build running meanwhile may be reading them.
grep -E '^(race|race_top|thread|mutex|signal|deadlock|called_from_lib):' "$SUPP" >"$SUPP_DIR/tsan.supp.$$" || true
grep -E '^leak:' "$SUPP" >"$SUPP_DIR/lsan.supp.$$" || true
mv -f "$SUPP_DIR/tsan.supp.$$" "$SUPP_DIR/tsan.supp"
mv -f "$SUPP_DIR/lsan.supp.$$" "$SUPP_DIR/lsan.supp"
# Set for the build as well: the test list is read by running the binary.
export TSAN_OPTIONS="suppressions=$SUPP_DIR/tsan.supp second_deadlock_stack=1 exitcode=66"
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:exitcode=67"
export LSAN_OPTIONS="suppressions=$SUPP_DIR/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

flags_of() {
  case $1 in
    thread) echo "-fsanitize=thread" ;;
    address) echo "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" ;;
    *) echo "unknown sanitizer run: $1" >&2; exit 2 ;;
  esac
}

build_tree() {
  local kind=$1 dir="$BUILD-$1" flags
  flags=$(flags_of "$kind")
  CC=gcc CXX=g++ cmake -S . -B "$dir" -G Ninja -DVENNIC_GUI=OFF -DVENNIC_BENCH=OFF -DVENNIC_FUZZ=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
    "-DCMAKE_EXE_LINKER_FLAGS=$flags" "-DCMAKE_SHARED_LINKER_FLAGS=$flags" >/dev/null
  # As scripts/build: no new jobs while the load is above twice the cores.
  cmake --build "$dir" -j "$JOBS" -- -l "$(( $(nproc) * 2 ))"
}

build_all() {
  # One builder at a time; a run that finds the trees being built waits here.
  exec 9>"$SUPP_DIR/build.lock"
  flock 9
  for kind in "${KINDS[@]}"; do build_tree "$kind"; done
  flock -u 9
}

build_all
[ "$PHASE" = build ] && exit 0

# Under TSan the address space is laid out without randomisation: its
# shadow memory does not fit the layouts of kernels with many random bits.
NOASLR=()
if setarch "$(uname -m)" -R true 2>/dev/null; then NOASLR=(setarch "$(uname -m)" -R); fi

failed=()
for kind in "${KINDS[@]}"; do
  echo "-- ctest under -fsanitize=$kind"
  runner=()
  [ "$kind" = thread ] && runner=("${NOASLR[@]}")
  # Sanitized tests take several times the memory and time of plain ones.
  (cd "$BUILD-$kind" && "${runner[@]}" ctest --output-on-failure -j "$(( JOBS > 2 ? JOBS / 2 : 1 ))" --timeout 1200) ||
    failed+=("$kind")
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "sanitizer runs failed: ${failed[*]}" >&2
  exit 1
fi
