#!/usr/bin/env bash
# Builds the release benchmarks and runs each of them; every figure is printed as "name: value unit".
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh bench
for b in build/bench/bench_*; do
  if [ -x "$b" ]; then "$b"; fi
done
