#!/usr/bin/env bash
# Starts the program on the sample report offscreen, from a copy in a folder
# of its own (as an installed program runs), lets it close itself, and
# checks that it exited normally with nothing on standard error.
set -uo pipefail
program=$1
shift
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
mkdir "$runtime/program"
cp "$program" "$runtime/program/"
library=$(dirname "$program")/libTransakcje.so
if [ -e "$library" ]; then cp "$library" "$runtime/program/"; fi
program=$runtime/program/$(basename "$program")
export XDG_RUNTIME_DIR=$runtime XDG_CONFIG_HOME=$runtime/config
export QT_QPA_PLATFORM=offscreen
timeout 120 "$program" "$@" 2>"$runtime/stderr"
code=$?
# The offscreen platform's own notices of what it cannot do are not the
# program's.
grep -v '^This plugin does not support' "$runtime/stderr" >"$runtime/own" || true
if [ -s "$runtime/own" ]; then
  echo "standard error was not empty:"
  cat "$runtime/own"
  exit 1
fi
if [ "$code" -ne 0 ]; then
  echo "the program exited with $code"
  exit 1
fi
echo "the program opened the report and closed cleanly"
