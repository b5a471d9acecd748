#!/usr/bin/env bash
# Sets up the machine, builds the sanitizer test build and runs every test, the `windows` ones included (with the
# toolchain of scripts/setup-windows.sh) unless this machine is too small to run them within CI's 90 minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

# A whole run's minutes on this machine, from measured runs of a fresh clone: what spreads over the cores in
# core-minutes, the rest in minutes. Everything but the windows tests took 55 min on 2 cores and 10.6 min on 15
# (3.8 min + 102.5 core-min). The windows tests add the cross build of the application and the test programs (12.5
# core-min of compiler time, clean and without ccache) and their runs under Wine (175 s of test time, taken as 3 min
# beside the other tests). Their toolchain adds 1 min where the prebuilt one is unpacked, or 291 core-min where it is
# built from sources (19.4 min on 15 cores). So 2 cores fit with the prebuilt toolchain (about 65 min) and 1 core
# does not; a build from sources fits from 5 cores.
cores=$(nproc)
budget=90
run_minutes() { # <extra minutes> <extra core-minutes>
  awk -v cores="$cores" -v minutes="$1" -v core_minutes="$2" \
    'BEGIN { printf "%.0f", 3.8 + 3 + minutes + (102.5 + 12.5 + core_minutes) / cores }'
}
with_prebuilt=$(run_minutes 1 0)
with_sources=$(run_minutes 0 291)
skipped() { # <minutes> [what else]
  echo "[test] windows tests skipped on this machine: a run with them${2:+ and $2} would take about $1 min on its" \
    "$cores cores (CI has $budget); the other tests run"
}

windows=OFF
if ((with_prebuilt > budget)); then
  skipped "$with_prebuilt"
else
  only=1
  ((with_sources > budget)) || only=
  # With too few cores for a build from sources, only the prebuilt toolchain will do (exit code 3 otherwise).
  if TEMBREL_WINDOWS_PREBUILT_ONLY=$only scripts/setup-windows.sh; then
    windows=ON
  else
    status=$?
    ((status == 3)) || exit "$status"
    skipped "$with_sources" "their toolchain built from sources"
  fi
fi

scripts/build.sh test -DTEMBREL_TEST_WINDOWS=$windows
cd build/test
ctest --output-on-failure -j "$(nproc)" --timeout 600
