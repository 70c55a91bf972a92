#!/usr/bin/env bash
# Applies .clang-format (clang-format 14, Debian's clang-format) to every tracked C++ source.
cd "$(dirname "$0")/.." && git ls-files -z '*.cpp' '*.h' | xargs -0 -r clang-format -i --style=file
