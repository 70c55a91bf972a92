#!/usr/bin/env bash
# The module header compiles alone as strict C11, and each test module
# exports exactly the functions a module exports, nothing of its insides.
set -euo pipefail
header=$1
modules=$2
gcc -std=c11 -pedantic -Werror -Wall -Wextra -fsyntax-only -x c "$header"
check() {
  local got
  got=$(nm -D --defined-only "$modules/$1.so" | awk '$2 == "T" {print $3}' | sort | tr '\n' ' ')
  if [ "$got" != "$2" ]; then
    echo "$1.so exports: $got"
    echo "expected:      $2"
    exit 1
  fi
}
check modul_dobry "InicjujModul PolecenieA PolecenieB PrzetworzKomunikat WersjaABIModulu dxFinalizeGDIPlus dxInitializeGDIPlus "
check modul_bez_inicjuj "PrzetworzKomunikat WersjaABIModulu dxFinalizeGDIPlus dxInitializeGDIPlus "
check modul_cpp "InicjujModul Testuj WersjaABIModulu "
echo ok
