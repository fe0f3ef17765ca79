#!/usr/bin/env bash
# Every benchmark with a goal, in one run, printed as the tables of
# bench/README.md: gameplay frame, allocations, settings write, launch,
# tweens against tweeny, queries against Bullet, the frame and the load at
# scale (generated stages of 10 to 1000 houses, scenes of plain objects),
# wasm under Node against native, and the browser page's download and first
# frame.
#   scripts/bench.sh            everything (builds native, the Node runner and the page)
#   scripts/bench.sh --native   leaves out the browser page (its build, bench and Lighthouse)
# The stall table (stall_bench) times single frames at 10, 200 and 1000 houses;
# STALL_PLAYED=1 adds a press and the change back on the 10- and 200-house
# stages played through first (about a minute more).
# The timed processes run pinned to the machine's quietest cores (one core,
# two for the gameplay frame, whose store writes on a thread of its own), chosen
# from a second of /proc/stat; BENCH_CPUS="3 4" picks them instead. The launch
# bench is not pinned: llvmpipe draws on threads of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
web=1
case "${1:-}" in
  "") ;;
  --native) web=0 ;;
  *) echo "usage: scripts/bench.sh [--native]" >&2; exit 2 ;;
esac
scripts/setup.sh
cmake --preset native >/dev/null
cmake --build build/native --target gridlight gameplay_bench store_bench launch_clear tween_bench physics_bench \
  scale_bench load_bench stall_bench >/dev/null
[ -f build/web/build.ninja ] || cmake --preset web >/dev/null
NODE_PATH=/usr/share/nodejs cmake --build build/web --target gridlight_node >/dev/null
# The native game built by the clang Emscripten uses, at the native preset's
# -O2: wasm is timed against the same compiler's code (a bench-only folder).
[ -f build/native-clang/build.ninja ] || cmake -S . -B build/native-clang -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DGRIDLIGHT_TESTS=OFF -DGRIDLIGHT_BENCH=OFF >/dev/null
cmake --build build/native-clang --target gridlight >/dev/null
b=build/native
tmp=$(mktemp -d)

# The two cores that were idlest over one second.
read -r cpu cpu2 < <(if [ -n "${BENCH_CPUS:-}" ]; then echo "$BENCH_CPUS"; else python3 - <<'PY'
import time
def idle():
    out = {}
    for line in open("/proc/stat"):
        f = line.split()
        if f[0].startswith("cpu") and f[0] != "cpu":
            v = list(map(int, f[1:]))
            out[f[0][3:]] = (v[3] + v[4], sum(v))
    return out
a = idle(); time.sleep(1); b = idle()
share = {c: (b[c][0] - a[c][0]) / max(1, b[c][1] - a[c][1]) for c in a}
print(*sorted(share, key=share.get, reverse=True)[:2])
PY
fi)
cpu2=${cpu2:-$cpu}
pin() { taskset -c "$cpu" "$@"; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $(load); timed on core $cpu (gameplay: $cpu,$cpu2)"
echo

echo "## gameplay frame per stage (packets flowing, after 600 warm-up frames; store on disk)"
echo "| stage | wall: mean / p99 / max | CPU: mean / p99 / max | wall p99 / max, frames that kept their core | frames slept / preempted | packets/s | pay cue calls/s | allocs/frame | allocs/packet | objects |"
echo "|---|---|---|---|---|---|---|---|---|---|"
taskset -c "$cpu,$cpu2" "$b/gameplay_bench" --benchmark_format=json --benchmark_min_time=2 2>/dev/null >"$tmp/g.json"
python3 - "$tmp/g.json" <<'PY'
import json, sys
for r in json.load(open(sys.argv[1]))["benchmarks"]:
    print("| %s | %.1f / %.0f / %.0f us | %.1f / %.0f / %.0f us | %.0f / %.0f us | %d / %d of %d | %.1f | %.1f | %.1f | %.1f | %d |" % (
        r["label"], r["real_time"], r["wall_p99_us"], r["wall_max_us"], r["cpu_time"], r["cpu_p99_us"], r["cpu_max_us"],
        r["kept_core_wall_p99_us"], r["kept_core_wall_max_us"], r["frames_slept"], r["frames_preempted"], r["iterations"],
        r["packets_per_s"], r["pay_calls_per_s"], r["allocs_per_frame"], r["allocs_per_packet"], r["objects"]))
PY
echo
echo "## scale: generated stages (tools/make_stages.py --generate), played through, then idle (1800 frames)"
echo "| houses | objects | CPU per frame: mean / p99 / max | per house | per unit of work | wall per frame: mean / p99 / max | allocs/frame | peak memory | load |"
echo "|---|---|---|---|---|---|---|---|---|"
# 1000 houses: SCALE_HOUSES="10 50 200 1000" (the autoplay player needs more than 20 minutes
# to play that stage through on this machine; see bench/README.md).
for n in ${SCALE_HOUSES:-10 50 200}; do
  python3 tools/make_stages.py --generate "$n" "$tmp/scale$n" >/dev/null
  pin "$b/scale_bench" "$tmp/scale$n" 1800 2>/dev/null >"$tmp/scale$n.json" || echo "| $n | (did not finish) | | | | | | | |"
  [ -s "$tmp/scale$n.json" ] && python3 - "$tmp/scale$n.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
c, w = r["cpu_us"], r["wall_us"]
print("| %d | %d | %.0f / %.0f / %.0f us | %.2f us | %.0f ns | %.0f / %.0f / %.0f us | %.3f | %.1f MB | %.0f ms |" % (
    r["houses"], r["objects"], c["mean"], c["p99"], c["max"], c["mean"] / r["houses"], r["cpu_ns_per_unit"],
    w["mean"], w["p99"], w["max"],
    r["allocs_per_frame"], r["peak_rss_kb"] / 1024, r["load_ms"]))
PY
done

echo
echo "## scene load, plain objects (a cube each; load, then the change to an empty scene)"
echo "| objects | load | per object | unload |"
echo "|---|---|---|---|"
for n in 5000 20000 40000; do
  pin "$b/scale_bench" --plain "$n" | python3 -c '
import json, sys
r = json.load(sys.stdin)
print("| %d | %.0f ms | %.1f us | %.0f ms |" % (r["objects"], r["load_ms"], r["load_ms"] * 1000 / r["objects"], r["unload_ms"]))'
done

echo
echo "## scene load, generated stages (load_bench: boot scene -> stage -> boot scene, 5 times in one process)"
echo "| houses | objects | load: first / median (CPU) | of it, preparation | change back to the boot scene | first load: page faults, times preempted |"
echo "|---|---|---|---|---|---|"
for n in 200 1000; do
  [ -d "$tmp/scale$n" ] || python3 tools/make_stages.py --generate "$n" "$tmp/scale$n" >/dev/null
  pin "$b/load_bench" "$tmp/scale$n" 5 | python3 -c '
import json, sys
r = json.load(sys.stdin)
l, p, u = r["load"], r["prepare"], r["unload"]
print("| %d | %d | %.0f / %.0f ms (%.0f / %.0f ms) | %.0f ms | %.0f ms | %d, %d |" % (r["houses"], r["objects"], l["wall_ms"]["first"],
    l["wall_ms"]["median"], l["cpu_ms"]["first"], l["cpu_ms"]["median"], p["wall_ms"]["median"], u["wall_ms"]["median"],
    l["faults"]["first"], l["preempted"]["first"]))'
done

echo
echo "## stalls: the longest single frames around a stage (stall_bench DIR 5: a fresh game per repeat; thread CPU, longest over the repeats / median of each repeat's longest)"
echo "| houses | objects | stage load | first frame after | next 30 frames | first press | later presses | income press | change back | played: press; change back | peak memory |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
for n in 10 200 1000; do
  [ -d "$tmp/scale$n" ] || python3 tools/make_stages.py --generate "$n" "$tmp/scale$n" >/dev/null
  played=""
  [ "${STALL_PLAYED:-0}" = 1 ] && [ "$n" != 1000 ] && played="--played"
  pin "$b/stall_bench" "$tmp/scale$n" 5 10 $played | python3 -c '
import json, sys
r = json.load(sys.stdin)
f = lambda k: "%.1f / %.1f ms" % (r[k]["cpu_ms"]["max"], r[k]["cpu_ms"]["median"]) if k in r else ""
played = "%s; %s" % (f("played_press"), f("played_back")) if "played_press" in r else ""
print("| %d | %d | %s | %s | %s | %s | %s | %s | %s | %s | %.0f MB |" % (r["houses"], r["objects"], f("load"), f("first"),
    f("settle"), f("press1"), f("unlock"), f("income"), f("back"), played, r["rss_mb"]["peak"]))'
done

echo
echo "## settings write (WAL, synchronous=FULL; one write of each per iteration, interleaved; median of 5)"
echo "| | SqliteStore::SetInt | bare SQLite upsert | ratio |"
echo "|---|---|---|---|"
pin "$b/store_bench" --benchmark_filter=Interleaved --benchmark_format=json --benchmark_min_time=0.5 \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null >"$tmp/s.json"
python3 - "$tmp/s.json" <<'PY'
import json, sys
r = next(r for r in json.load(open(sys.argv[1]))["benchmarks"] if r["aggregate_name"] == "median")
print("| one write, on disk when it returns | %.0f us | %.0f us | %.2f |" % (r["ours_us"], r["bare_us"], r["ratio"]))
PY

echo
echo "## launch"
bench/launch_bench.sh "$b"

echo
echo "## tweens against tweeny (5000 running tweens, one frame; median of 3)"
echo "| tweens | curve | ours ns per tween | tweeny ns per tween | ratio |"
echo "|---|---|---|---|---|"
pin "$b/tween_bench" --benchmark_filter='tweens:5000/' --benchmark_format=json --benchmark_min_time=0.5 \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null >"$tmp/t.json"
python3 - "$tmp/t.json" <<'PY'
import json, sys
med = {r["run_name"]: r["per_tween"] * 1e9 for r in json.load(open(sys.argv[1]))["benchmarks"] if r["aggregate_name"] == "median"}
curves = ["OutQuad", "OutBack", "InOutCubic"]
for kind, label in [("FloatUpdate", "float"), ("FieldUpdate", "field"), ("PositionUpdate", "position")]:
    for e, curve in enumerate(curves):
        o = med.get("%s_Ours/tweens:5000/ease:%d" % (kind, e))
        t = med.get("%s_Tweeny/tweens:5000/ease:%d" % (kind, e))
        if o and t:
            print("| %s | %s | %.1f | %.1f | %.2f |" % (label, curve, o, t, o / t))
PY

echo
echo "## queries against Bullet (same answers checked first; median of 5)"
echo "| query | ours | Bullet | ratio |"
echo "|---|---|---|---|"
pin "$b/physics_bench" --benchmark_format=json --benchmark_min_time=0.5 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true 2>/dev/null >"$tmp/p.json"
python3 - "$tmp/p.json" <<'PY'
import json, sys
med = {r["run_name"]: r["real_time"] for r in json.load(open(sys.argv[1]))["benchmarks"] if r["aggregate_name"] == "median"}
for kind, label in [("Rays", "ray"), ("Triggers", "trigger step")]:
    for n in (40, 200):
        o, b = med["%sOurs/%d" % (kind, n)], med["%sBullet/%d" % (kind, n)]
        print("| %s, %d boxes | %.0f ns | %.0f ns | %.2f |" % (label, n, o, b, o / b))
PY
rm -rf "$tmp"

echo
echo "## wasm under Node against native (all -O2, every store in memory; median of 5 samples of several seconds each)"
NODE_PATH=/usr/share/nodejs pin node web/node/bench.mjs "$b/gridlight" build/web/node/gridlight_node.js 5 \
  build/native-clang/gridlight
echo
echo "load average at the end: $(load)"

if [ "$web" = 1 ]; then
  echo
  echo "## browser page: download and first drawn frame"
  scripts/web.sh bench 7
  echo
  echo "## browser page: Lighthouse, mobile profile"
  scripts/web.sh lighthouse 3
fi
