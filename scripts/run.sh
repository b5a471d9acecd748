#!/usr/bin/env bash
# Sets up the machine, builds Tembrel and runs it. Without a display, run with QT_QPA_PLATFORM=offscreen.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release
exec build/release/tembrel "$@"
