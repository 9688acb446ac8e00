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
# Each ctest run's last words are kept for the summary at the end.
summary="$(mktemp)"
trap 'rm -f "$summary"' EXIT
run_tests() {  # name, build folder, jobs
  local out status=0
  out="$(mktemp)"
  ctest --test-dir "$2" --output-on-failure -j"$3" | tee "$out" || status=$?
  printf '%s: %s\n' "$1" "$(grep -E 'tests passed|tests failed' "$out" | tail -1)" >>"$summary"
  grep -E '\(Skipped\)|\(Failed\)|Not Run' "$out" | sed 's/^/    /' >>"$summary" || true
  rm -f "$out"
  [ "$status" -eq 0 ] || show_summary
  return "$status"
}
show_summary() {
  echo
  echo "== Summary of everything that ran"
  cat "$summary"
}
run_tests "unit and program tests" "$build" "$jobs"

fuzz="$src/build/fuzz"
CC=clang CXX=clang++ cmake -S "$src" -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRUBRICA_FUZZ=ON -DRUBRICA_WERROR=ON -DRUBRICA_FUZZ_SECONDS="${RUBRICA_FUZZ_SECONDS:-20}"
cmake --build "$fuzz" -j"$jobs"
run_tests "fuzzers (${RUBRICA_FUZZ_SECONDS:-20} s each)" "$fuzz" 2
show_summary
