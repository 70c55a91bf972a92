#!/usr/bin/env bash
# Installs what is missing, makes an optimised build and starts the program
# on the bundled sample report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" build
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGEVRA_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"
exec "$build/gevra" "$root/samples/sample.gvr" "$@"
