#!/usr/bin/env bash
# Builds the program and its tests with warnings as errors under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test, then builds the two fuzzers with clang and runs
# each for RUBRICA_FUZZ_SECONDS (default 20).
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
"$src/scripts/install-deps.sh" --all

# The program as users get it, for the tests that limit or measure its memory.
release="$src/build/release"
cmake -S "$src" -B "$release" -DCMAKE_BUILD_TYPE=Release -DRUBRICA_WERROR=ON
cmake --build "$release" -j"$jobs"

build="$src/build/test"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
  -DRUBRICA_TESTS=ON -DRUBRICA_WERROR=ON -DRUBRICA_SANITIZE=ON \
  -DRUBRICA_PLAIN_BINARY="$release/rubrica"
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"

fuzz="$src/build/fuzz"
CC=clang CXX=clang++ cmake -S "$src" -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRUBRICA_FUZZ=ON -DRUBRICA_WERROR=ON -DRUBRICA_FUZZ_SECONDS="${RUBRICA_FUZZ_SECONDS:-20}"
cmake --build "$fuzz" -j"$jobs"
ctest --test-dir "$fuzz" --output-on-failure -j2
