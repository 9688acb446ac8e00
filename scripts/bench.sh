#!/usr/bin/env bash
# Builds the release program, the floor program and the benchmark, runs it, and prints the
# whole session's wall time and peak memory beside the floor's.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
"$src/scripts/install-deps.sh" --all
build="$src/build/bench"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRUBRICA_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
"$build/bench/book_benchmark" --benchmark_out="$build/results.json" --benchmark_out_format=json "$@"
python3 - "$build/results.json" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
session = next(b for n, b in runs.items() if n.startswith("BM_Process/session"))
floor = next(b for n, b in runs.items() if n.startswith("BM_Process/floor"))
ms = lambda b: b["real_time"] / 1e6 if b["time_unit"] == "ns" else b["real_time"]
print(f"session {ms(session):.2f} ms, floor {ms(floor):.2f} ms: "
      f"{ms(session) / ms(floor):.2f} times the floor's wall time (target: 2)")
print(f"peak memory: session {session['peak_rss_kib'] / 1024:.2f} MiB "
      f"(target: under 4), floor {floor['peak_rss_kib'] / 1024:.2f} MiB")
PY
