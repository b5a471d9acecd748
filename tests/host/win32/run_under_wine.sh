#!/usr/bin/env bash
# Runs one Windows program under Wine in the test run's prefix, on a virtual X screen of its own with no window
# manager (so windows keep the rectangles they ask for; the screen holds the largest one), and waits until the
# prefix's wineserver has ended so that the next program starts afresh.
# Usage: run_under_wine.sh <prefix> <program.exe> [arguments...]
set -euo pipefail
export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
shift
exec xvfb-run --auto-servernum --server-args="-screen 0 2560x1600x24" \
  bash -c '/usr/lib/wine/wine64 "$@"; status=$?; /usr/lib/wine/wineserver -w; exit $status' run "$@"
