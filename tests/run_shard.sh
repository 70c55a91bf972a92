#!/usr/bin/env bash
# Runs one shard of a test binary in its fixed shuffled order (ctest gives
# the test environment); a failure says how to run that shard again. Suites
# named *Timed bound their own running time and run alone, apart from the
# shards (tests/CMakeLists.txt).
#   run_shard.sh <ctest name> <binary> <shards> <index from 0> <seed>
set -u
name=$1 binary=$2 shards=$3 index=$4 seed=$5
GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$index "$binary" --gtest_shuffle --gtest_random_seed="$seed" \
  --gtest_filter='-*Timed.*'
status=$?
if [ $status -ne 0 ]; then
  echo "Shard $((index + 1)) of $shards failed, its order shuffled with seed $seed. The same run again,"
  echo "from the build folder: ctest -R '^${name//./\\.}\$' --output-on-failure"
  echo "or in the test environment (ctest -N -V -R '^${name//./\\.}\$' shows it):"
  echo "  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$index $binary --gtest_shuffle --gtest_random_seed=$seed --gtest_filter='-*Timed.*'"
fi
exit $status
