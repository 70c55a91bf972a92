#!/usr/bin/env bash
# Starts the program on the sample report offscreen, from a copy in a folder
# of its own that its user cannot write (as an installed program runs: as
# the unprivileged user nobody when the suite runs as root), lets it close
# itself, and checks that it exited normally with nothing on standard error
# and that nothing in its folder changed.
set -uo pipefail
program=$1
shift
runtime=$(mktemp -d)
trap 'chmod -R u+w "$runtime" 2>/dev/null; rm -rf "$runtime"' EXIT
chmod 755 "$runtime"
mkdir "$runtime/program" "$runtime/home"
cp "$program" "$runtime/program/"
library=$(dirname "$program")/libTransakcje.so
if [ -e "$library" ]; then cp "$library" "$runtime/program/"; fi
if [ -d "$(dirname "$program")/Szablony" ]; then cp -r "$(dirname "$program")/Szablony" "$runtime/program/"; fi
program=$runtime/program/$(basename "$program")
chmod -R a-w "$runtime/program"
listing() { find "$runtime/program" -printf '%P %y %s %T@ %m\n' | sort; }
before=$(listing)
run=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:nogroup "$runtime/home"
  run=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
mkdir -m 700 "$runtime/home/run"
[ "$(id -u)" -eq 0 ] && chown nobody:nogroup "$runtime/home/run"
export HOME=$runtime/home XDG_RUNTIME_DIR=$runtime/home/run XDG_CONFIG_HOME=$runtime/home/config
export XDG_DATA_HOME=$runtime/home/data XDG_CACHE_HOME=$runtime/home/cache
export QT_QPA_PLATFORM=offscreen
timeout 120 "${run[@]}" "$program" "$@" 2>"$runtime/stderr"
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
after=$(listing)
if [ "$before" != "$after" ]; then
  echo "the program's folder changed:"
  diff <(echo "$before") <(echo "$after")
  exit 1
fi
if [ ! -s "$runtime/home/data/Ostrivo/GEVRA/GevraLOG.log" ]; then
  echo "no log in the user's data folder"
  exit 1
fi
echo "the program opened the report and closed cleanly, its folder untouched"
