#!/usr/bin/env bash
# Runs inside a private mount namespace (see scripts/test.d/polkit.sh):
# our action and a rules file are bind-mounted over polkit's folders, a
# dbus-daemon serves as the system bus, polkitd runs on it, and the
# PolkitRig tests drive vennic-invoke as the throwaway users.
set -euo pipefail
ROOT=$1
BUILD=$2
T=$(mktemp -d /tmp/vennic-polkit-XXXXXX)
chmod 755 "$T"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$T"
}
trap cleanup EXIT

mkdir -p "$T/actions" "$T/rules" "$T/empty"
cp "$ROOT/packaging/com.vennic.desktop.policy" "$T/actions/"
cat > "$T/rules/10-vennic-test.rules" <<'JS'
polkit.addRule(function(action, subject) {
  if (action.id != "com.vennic.desktop.reset-pin") return;
  if (subject.user == "vennic-auth-yes") return polkit.Result.YES;
  if (subject.user == "vennic-auth-no") return polkit.Result.NO;
});
JS
mount --bind "$T/actions" /usr/share/polkit-1/actions
mount --bind "$T/rules" /etc/polkit-1/rules.d
mount --bind "$T/empty" /usr/share/polkit-1/rules.d

cat > "$T/system.conf" <<XML
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$T/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
XML
dbus-daemon --config-file="$T/system.conf" --nofork 2>/dev/null &
pids+=($!)
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$T/system_bus_socket"
for _ in $(seq 100); do [ -S "$T/system_bus_socket" ] && break; sleep 0.05; done
/usr/lib/polkit-1/polkitd --no-debug 2>/dev/null &
pids+=($!)
up=no
for _ in $(seq 100); do
  if gdbus call --system --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
       --method org.freedesktop.DBus.NameHasOwner org.freedesktop.PolicyKit1 2>/dev/null | grep -q true; then
    up=yes; break
  fi
  sleep 0.05
done
[ "$up" = yes ] || { echo "SKIP polkit rig: polkitd did not come up on the private bus"; exit 0; }

VENNIC_POLKIT_RIG=1 "$BUILD/tests/vennic_tests" --gtest_filter='PolkitRig.*'
