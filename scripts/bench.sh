#!/usr/bin/env bash
# Builds the benchmarks optimised and runs the ones named (all when none is).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" build bench
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGEVRA_BUILD_TESTS=OFF -DGEVRA_BUILD_BENCH=ON
cmake --build "$build" -j "$(nproc)"
if [ $# -eq 0 ]; then set -- $(cd "$build/bench" && ls bench_* 2>/dev/null | sed 's/^bench_//'); fi
for name in "$@"; do
  echo "== $name"
  "$build/bench/bench_$name"
done
