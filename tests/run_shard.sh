#!/usr/bin/env bash
# Runs one shard of a test binary in its fixed shuffled order (ctest gives
# the test environment); a failure says how to run that shard again.
#   run_shard.sh <ctest name> <binary> <shards> <index> <seed>
set -u
name=$1 binary=$2 shards=$3 index=$4 seed=$5
GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$index "$binary" --gtest_shuffle --gtest_random_seed="$seed"
status=$?
if [ $status -ne 0 ]; then
  echo "Shard $index of $shards failed with seed $seed. Again, from the build folder:"
  echo "  ctest -R '^${name//./\\.}\$' --output-on-failure"
  echo "or one test of it: ${binary} --gtest_filter='Suite.Name' (with the environment of tests/CMakeLists.txt)"
fi
exit $status
