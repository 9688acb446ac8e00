#!/usr/bin/env bash
# Builds the program and starts it in the current directory, where rubrica.txt lives, with the
# arguments given (e.g. -f FILE for a book elsewhere).
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
"$src/scripts/install-deps.sh"
# The first build takes some seconds: say so on standard error, and show the build's own words
# only when it fails.
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
[ -x "$src/build/release/rubrica" ] || echo "Compilazione di rubrica in corso..." >&2
if ! { cmake -S "$src" -B "$src/build/release" -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$src/build/release" -j"$(nproc)"; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
rm -f "$log"
trap - EXIT
exec "$src/build/release/rubrica" "$@"
