#!/usr/bin/env bash
# End-to-end tests of the desktop program: each file of e2e/ runs on a
# private desktop of its own (scripts/private-desktop: Xvfb, openbox, a
# D-Bus session with its own unlocked keyring, its own home, settings and
# data folders), so what one file leaves behind (a key, a PIN, settings)
# never reaches another, and files can run side by side. Needs no display or
# session bus of its own. Screenshots and logs go to $BUILD/e2e; each file's
# report is printed when it ends. VENNIC_E2E_FILES names test files to run
# instead of all (quick loops); VENNIC_E2E_JOBS how many run at once.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=${BUILD:-$ROOT/build}
OUT=$BUILD/e2e
rm -rf "$OUT"
mkdir -p "$OUT"
export VENNIC_E2E_BINARY="$BUILD/vennic"
export VENNIC_E2E_OUT="$OUT"

read -r -a FILES <<<"${VENNIC_E2E_FILES:-$(cd e2e && echo *.test.mjs)}"
# Each file drives one window (a web process, a network process and the
# driver); a few at once keep every core busy without starving the others.
CORES=$(nproc)
JOBS=${VENNIC_E2E_JOBS:-$(( CORES >= 12 ? 3 : CORES >= 6 ? 2 : 1 ))}

run_file() {
  local file=$1 name=${1%.test.mjs}
  local rc=0
  "$ROOT/scripts/private-desktop" --logs "$OUT/desktop-$name" -- \
    bash -c 'cd e2e && exec node --test --test-reporter=spec "$1"' e2e "$file" >"$OUT/$name.log" 2>&1 || rc=$?
  echo "$rc" >"$OUT/$name.rc"
}

for file in "${FILES[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
  run_file "$file" &
done
wait

failed=()
for file in "${FILES[@]}"; do
  name=${file%.test.mjs}
  echo "-- $file"
  cat "$OUT/$name.log"
  [ "$(cat "$OUT/$name.rc" 2>/dev/null || echo 1)" = 0 ] || failed+=("$file")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "end-to-end files that failed: ${failed[*]}"
  exit 1
fi
echo "end-to-end: ${#FILES[@]} files passed"
