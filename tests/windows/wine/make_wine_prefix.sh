#!/usr/bin/env bash
# Makes a Wine prefix afresh (64-bit, never asking for Mono or Gecko) and returns once Wine's own first-run set-up
# of it has ended, its wineserver with it, and left a whole prefix. On a slow or busy machine that set-up has been
# seen to fail part-way; the prefix is then made once more from nothing, and the script says so on standard error.
# Its windows are not handed to a window manager: they keep the rectangles they ask for, and hiding or destroying
# one does not wait for a window manager that is not there.
# Usage: make_wine_prefix.sh <prefix>
set -euo pipefail
prefix=$1
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

# What a whole prefix has once its wineserver has saved the registry; prints what is missing.
whole() {
  local file
  for file in system.reg user.reg .update-timestamp drive_c/windows/system32/reg.exe; do
    if [ ! -e "$prefix/$file" ]; then
      echo "no $file in the prefix"
      return 1
    fi
  done
  if ! compgen -G "$prefix/drive_c/users/*/AppData/Roaming" >/dev/null; then
    echo "no user profile in the prefix"
    return 1
  fi
}

# One try from nothing; Wine's output and why it failed.
make_prefix() {
  rm -rf "$prefix"
  mkdir -p "$(dirname "$prefix")"
  local status=0
  "$wine" wineboot --init 2>&1 || status=$?
  # wineboot returns before the processes of the first run (services, device set-up) have ended.
  "$wineserver" -w
  if [ "$status" -ne 0 ]; then
    echo "wineboot --init ended with $status"
    return 1
  fi
  whole || return 1
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f 2>&1 || status=$?
  "$wineserver" -w
  if [ "$status" -ne 0 ] || ! grep -q '^"Managed"="N"' "$prefix/user.reg"; then
    echo "the X11 driver's setting was not stored (reg add ended with $status)"
    return 1
  fi
}

if ! output=$(make_prefix); then
  printf 'make_wine_prefix.sh: the first try left no whole prefix in %s; trying once more. Wine said:\n%s\n' \
    "$prefix" "$output" >&2
  if ! output=$(make_prefix); then
    printf 'make_wine_prefix.sh: no whole prefix in %s after two tries. Wine said:\n%s\n' "$prefix" "$output" >&2
    exit 1
  fi
fi
