#!/usr/bin/env bash
# Long runs of the headless game (docs/measurement.md).
#   scripts/longrun.sh session [build]   2 h of autoplay at --dt 0.05, live counts every 10 min
#   scripts/longrun.sh idle [build]      30 days idle on a finished first stage at --dt 0.2, counts daily
#   scripts/longrun.sh replay [seconds]  record autoplay on build/native, replay on native and asan,
#                                        report the first frame whose state hash differs
# Output goes to ${OUT:-longrun-out}/. The asan build also runs LeakSanitizer at exit.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-session}
out=${OUT:-longrun-out}
mkdir -p "$out"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}

flat() {  # first sample after warm-up (the 3rd) against the last
  python3 - "$1" <<'PY'
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1]) if l.startswith("{")]
if len(rows) < 3: sys.exit("too few samples")
print("%10s %8s %8s %7s %8s %12s" % ("time", "objects", "live", "tweens", "routines", "heap"))
for r in rows:
    print("%10.0f %8d %8d %7d %8d %12d" % (r["time"], r["objects"], r["liveObjects"], r["tweens"], r["routines"], r["heapInUse"]))
w = rows[2:]
for k in ("objects", "liveObjects", "routines", "heapInUse"):
    v = [r[k] for r in w]
    print("%-12s after warm-up: min %d max %d, first %d last %d" % (k, min(v), max(v), v[0], v[-1]))
PY
}

case "$mode" in
  session)
    build=${2:-build/native}
    "$build/gridlight" --headless --autoplay --seconds 7200 --dt 0.05 --data "$(mktemp -d)" \
      --stats-every 600 --stats "$out/session.jsonl"
    flat "$out/session.jsonl"
    ;;
  idle)
    build=${2:-build/native}
    # 0.2 s is the coarsest step at which every packet still lands (at 0.5 s
    # none does); the player finishes stage 1, then leaves the phone alone.
    "$build/gridlight" --headless --autoplay --autoplay-stages 1 --seconds 2592000 --dt 0.2 \
      --data "$(mktemp -d)" --stats-every 86400 --stats "$out/idle.jsonl" \
      --dump-every 86400 --dump "$out/idle-dump.jsonl"
    flat "$out/idle.jsonl"
    python3 - "$out/idle-dump.jsonl" <<'PY'
import json, sys
for line in open(sys.argv[1]):
    d = json.loads(line)
    st = [o["components"]["Station"] for o in d["objects"] if "Station" in o["components"]]
    mw = [o["components"]["EnergyTransition"]["currentMW"] for o in d["objects"] if "EnergyTransition" in o["components"]]
    s = st[0] if st else {}
    print("day %5.1f production %s money/h %s received %s money %s" % (d["time"] / 86400, s.get("hourlyElectricityProduction"),
          s.get("hourlyMoney"), mw, d["store"].get("n_Money_count")))
PY
    ;;
  replay)
    seconds=${2:-120}
    run() {  # build name args...
      local b=$1 n=$2; shift 2
      "$b/gridlight" --headless --dt 0.05 --seconds "$seconds" --data "$(mktemp -d)" --hash-every-frame "$out/$n.hashes" "$@"
    }
    run build/native record --autoplay --record-trace "$out/trace.jsonl"
    run build/native replay-native --trace "$out/trace.jsonl"
    run build/asan replay-asan --trace "$out/trace.jsonl"
    status=0
    for n in replay-native replay-asan; do
      first=$(paste -d' ' "$out/record.hashes" "$out/$n.hashes" | awk 'NF != 4 || $2 != $4 {print $1; exit}')
      if [[ -z "$first" ]] && [[ $(wc -l < "$out/record.hashes") == $(wc -l < "$out/$n.hashes") ]]; then
        echo "$n: identical on all $(wc -l < "$out/record.hashes") frames"
      else
        echo "$n: first diverging frame ${first:-at the end of the shorter run}"; status=1
      fi
    done
    exit $status
    ;;
  *) echo "usage: $0 session|idle|replay" >&2; exit 2 ;;
esac
