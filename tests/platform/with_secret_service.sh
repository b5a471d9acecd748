#!/usr/bin/env bash
# Runs a command inside a private session bus with an unlocked gnome-keyring Secret Service and an empty HOME,
# so tests never touch the user's own keyring. Usage: with_secret_service.sh command [args...]
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# The bus starts no service on demand. With the system's service files, a call that reaches the bus before the
# daemon below owns its name starts a second daemon, without the password, that may take the name and serve a
# locked keyring.
cat >"$home/bus.conf" <<'EOF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
dbus-run-session --config-file="$home/bus.conf" -- bash -c '
  set -u
  # A non-empty password makes the daemon create and unlock the login keyring.
  printf "%s" "tembrel-test-keyring" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  daemon=$!
  # Ready once the daemon owns the Secret Service name; a daemon that ends first never will.
  gdbus wait --session org.freedesktop.secrets >/dev/null &
  waiter=$!
  wait -n "$daemon" "$waiter" || true
  if ! kill -0 "$daemon" 2>/dev/null; then
    echo "the Secret Service daemon ended before it owned its name" >&2
    kill "$waiter" 2>/dev/null
    exit 1
  fi
  if ! printf probe | secret-tool store --label=probe tembrel-probe ready; then
    echo "the Secret Service owns its name but cannot store" >&2
    kill "$daemon"
    exit 1
  fi
  secret-tool clear tembrel-probe ready
  "$@"
  status=$?
  kill "$daemon" 2>/dev/null
  wait "$daemon" 2>/dev/null
  exit $status
' with_secret_service "$@"
