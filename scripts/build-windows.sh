#!/usr/bin/env bash
# Builds the Windows folder: tembrel.exe beside data\ (app.so, the fonts, Qt's DLLs, plug-ins and QML modules),
# by default in build/windows/Tembrel. Needs the toolchain of scripts/setup-windows.sh (a one-time build of an
# hour and more); this script never starts it.
#   scripts/build-windows.sh [output folder]
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=${TEMBREL_WINDOWS_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/tembrel-windows}
output=${1:-build/windows/Tembrel}
if [ ! -f "$prefix/stamps/complete" ]; then
  echo "[build-windows] no complete Windows toolchain in $prefix: run scripts/setup-windows.sh first" >&2
  exit 1
fi
export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-$(command -v ccache || true)}

"$prefix/root/bin/qt-cmake" -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release -DTEMBREL_WINDOWS_TESTS=OFF
cmake --build build/windows --parallel "${TEMBREL_JOBS:-$(nproc)}"
rm -rf "$output"
cmake --install build/windows --prefix "$output"
echo "[build-windows] $output/tembrel.exe"
