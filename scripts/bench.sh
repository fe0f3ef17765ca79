#!/usr/bin/env bash
# Every game benchmark of docs/measurement.md in one run, printed as the table
# rows of bench/README.md. Builds the native preset first.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build build/native --target gridlight gameplay_bench store_bench launch_clear >/dev/null
b=build/native
tmp=$(mktemp -d)

echo "## gameplay frame per stage (packets flowing, after 600 warm-up frames)"
echo "| stage | wall per frame | CPU per frame | packets/s | allocs/frame | allocs/packet | objects |"
echo "|---|---|---|---|---|---|---|"
"$b/gameplay_bench" --benchmark_format=json --benchmark_min_time=1 2>/dev/null >"$tmp/g.json"
python3 - "$tmp/g.json" <<'PY'
import json, sys
for r in json.load(open(sys.argv[1]))["benchmarks"]:
    print("| %s | %.1f us | %.1f us | %.0f | %.1f | %.1f | %d |" % (r["label"], r["real_time"], r["cpu_time"],
          r["packets_per_s"], r["allocs_per_frame"], r["allocs_per_packet"], r["objects"]))
PY

echo
echo "## settings write (WAL, synchronous=FULL; median of 5)"
echo "| | SqliteStore::SetInt | bare SQLite upsert | ratio |"
echo "|---|---|---|---|"
"$b/store_bench" --benchmark_format=json --benchmark_min_time=0.5 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true 2>/dev/null >"$tmp/s.json"
python3 - "$tmp/s.json" <<'PY'
import json, sys
med = {r["run_name"].split("/")[0]: r["real_time"] for r in json.load(open(sys.argv[1]))["benchmarks"] if r["aggregate_name"] == "median"}
o, b = med["BM_StoreSetInt"], med["BM_BareSqliteUpsert"]
print("| one write, on disk when it returns | %.0f us | %.0f us | %.2f |" % (o, b, o / b))
PY

echo
echo "## launch"
echo "| | gridlight | GLFW clear screen | ratio |"
echo "|---|---|---|---|"
bench/launch_bench.sh "$b"
rm -rf "$tmp"
