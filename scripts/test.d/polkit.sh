#!/usr/bin/env bash
# Device-owner authentication against a real polkitd on a private system
# bus. Needs root (polkitd, a private mount namespace for its action and
# rules folders, throwaway users); skipped with the reason elsewhere.
set -euo pipefail
: "${BUILD:?set BUILD to the build directory}"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)

skip() { echo "SKIP polkit rig: $*"; exit 0; }
[ "$(id -u)" -eq 0 ] || skip "needs root"
[ -x /usr/lib/polkit-1/polkitd ] || skip "polkitd is not installed"
command -v unshare >/dev/null || skip "unshare is missing"
unshare -m --propagation private true 2>/dev/null || skip "no mount namespaces here"

USERS=(vennic-auth-yes vennic-auth-no vennic-auth-noagent)
created=()
cleanup() { for u in "${created[@]}"; do userdel "$u" >/dev/null 2>&1 || true; done; }
trap cleanup EXIT
for u in "${USERS[@]}"; do
  if ! id -u "$u" >/dev/null 2>&1; then
    useradd --system --user-group --no-create-home --shell /usr/sbin/nologin "$u"
    created+=("$u")
  fi
done

unshare -m --propagation private bash "$ROOT/tests/polkit/rig.sh" "$ROOT" "$BUILD"
