#!/usr/bin/env bash
# Builds the program and starts it in the current directory, where rubrica.txt lives, with the
# arguments given (e.g. -f FILE for a book elsewhere).
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
"$src/scripts/install-deps.sh"
cmake -S "$src" -B "$src/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$src/build/release" -j"$(nproc)" >/dev/null
exec "$src/build/release/rubrica" "$@"
