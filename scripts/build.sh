#!/usr/bin/env bash
# Configures and builds one build tree. Usage: scripts/build.sh release|test|bench [cmake option...]
# The test tree compiles the benchmarks too, without running them, so that they keep building: they link the
# libraries that tree builds anyway, which costs far less than a release tree of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
case "$kind" in
  release) dir=build/release; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEMBREL_BUILD_TESTS=OFF -DTEMBREL_BUILD_BENCH=OFF) ;;
  test)    dir=build/test;    flags=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1" -DTEMBREL_SANITIZE=ON -DTEMBREL_BUILD_BENCH=ON) ;;
  bench)   dir=build/bench;   flags=(-DCMAKE_BUILD_TYPE=Release -DTEMBREL_BUILD_TESTS=OFF) ;;
  *) echo "usage: $0 release|test|bench [cmake option...]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja "${flags[@]}" "${@:2}" >/dev/null
cmake --build "$dir" ${TEMBREL_JOBS:+-j "$TEMBREL_JOBS"}
