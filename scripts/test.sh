#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
#
# The build folder lies outside the sources, so that every run also proves
# that nothing depends on building inside them. It is one folder per
# checkout, kept between runs: GEVRA_TEST_BUILD names another.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" build test
build=${GEVRA_TEST_BUILD:-${TMPDIR:-/tmp}/gevra-asan-$(printf '%s' "$root" | md5sum | cut -c1-12)}
case "$build/" in
  "$root"/*) echo "The build folder $build lies inside the sources $root" >&2; exit 2 ;;
esac
jobs=$(nproc)
echo "Build folder: $build"
start=$SECONDS
# clang compiles the tests' unoptimised, sanitized code in less than half the
# time g++ takes, which decides whether the run fits a small machine; lld
# links the sanitized binaries faster than ld.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGEVRA_SANITIZE=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DGEVRA_BUILD_TESTS=ON
# The build also compiles each shared test header alone, without the
# precompiled Qt that would hide an include it lacks (support_header_check).
cmake --build "$build" -j "$jobs"
echo "Built in $((SECONDS - start)) s on $jobs cores"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
