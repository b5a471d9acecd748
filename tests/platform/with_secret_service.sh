#!/usr/bin/env bash
# Runs a command inside a private session bus with an unlocked gnome-keyring Secret Service and an empty HOME,
# so tests never touch the user's own keyring. Usage: with_secret_service.sh command [args...]
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- bash -c '
  set -u
  # A non-empty password makes the daemon create and unlock the login keyring.
  printf "%s" "tembrel-test-keyring" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  daemon=$!
  ready=
  for _ in $(seq 100); do
    if printf probe | secret-tool store --label=probe tembrel-probe ready 2>/dev/null; then ready=1; break; fi
    sleep 0.1
  done
  if [ -z "$ready" ]; then echo "the Secret Service did not come up" >&2; kill "$daemon"; exit 1; fi
  secret-tool clear tembrel-probe ready
  "$@"
  status=$?
  kill "$daemon" 2>/dev/null
  wait "$daemon" 2>/dev/null
  exit $status
' with_secret_service "$@"
