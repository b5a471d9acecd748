#!/usr/bin/env bash
# Makes the test run's Wine prefix afresh (64-bit, never asking for Mono or Gecko) and waits until its
# wineserver has ended. Its windows are not handed to a window manager: they keep the rectangles they ask for,
# and hiding or destroying one does not wait for a window manager that is not there.
# Usage: make_wine_prefix.sh <prefix>
set -euo pipefail
prefix=$1
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
/usr/lib/wine/wine64 wineboot --init
/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null
/usr/lib/wine/wineserver -w
