#!/usr/bin/env bash
# Builds the release program, the floor program and the benchmark, runs it, and prints the
# whole session's wall time and peak memory beside the floor's.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
"$src/scripts/install-deps.sh" --bench
build="$src/build/bench"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRUBRICA_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
"$build/bench/book_benchmark" --benchmark_out="$build/results.json" --benchmark_out_format=json "$@"
python3 - "$build/results.json" <<'PY'
import json, sys
runs = {b["name"].split("/min_time")[0].split("/iterations")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def pair(name, a, b, memory):
    r = runs.get(name)
    if r is None or "ratio" not in r:
        print(f"{name}: skipped ({r.get('error_message', 'not run') if r else 'not run'})")
        return
    line = f"{a} {r['a_ms']:.2f} ms, {b} {r['b_ms']:.2f} ms: {r['ratio']:.2f} times {b}'s wall time"
    if memory:  # a child forked from a big benchmark process inherits its peak
        line += f"; peak memory {r['a_peak_kib'] / 1024:.2f} MiB, {b} {r['b_peak_kib'] / 1024:.2f} MiB"
    print(line)
pair("BM_SessionAgainstFloor/100", "session (100)", "floor", True)
pair("BM_SessionAgainstFloor/10000", "session (10,000)", "floor", True)
pair("BM_ExportAgainstAbook/vcard", "rubrica --export vcard", "abook", False)
pair("BM_ExportAgainstAbook/csv", "rubrica --export csv", "abook", False)
pair("BM_QueryAgainstAbook", "rubrica --query", "abook --mutt-query", False)
pair("BM_ImportAgainstAbook", "rubrica --import --dry-run", "abook --convert", True)
pair("BM_SyncAgainstVdirsyncer/nothing_changed", "rubrica --sync", "vdirsyncer sync", False)
pair("BM_SyncAgainstVdirsyncer/one_change_each_side", "rubrica --sync", "vdirsyncer sync", False)
PY
