#!/usr/bin/env bash
# Fails, showing where, when a C or C++ source of the project strays from .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
find src tests fuzz bench \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print0 |
  xargs -0 clang-format --dry-run --Werror
