#!/usr/bin/env bash
# Builds the program and its tests with warnings as errors under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
"$src/scripts/install-deps.sh" --all
build="$src/build/test"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
  -DRUBRICA_TESTS=ON -DRUBRICA_WERROR=ON -DRUBRICA_SANITIZE=ON
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
