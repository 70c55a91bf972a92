#!/usr/bin/env bash
# Applies .clang-format (clang-format 14, Debian's clang-format) to every tracked C++ source.
# Generated sources are left as their generator writes them, so that running it again gives no diff.
cd "$(dirname "$0")/.." && git ls-files -z '*.cpp' '*.h' | grep -zv '_generated\.cpp$' |
    xargs -0 -r clang-format -i --style=file
