#!/usr/bin/env bash
# The README's gallery: key moments of the game as a phone shows them
# (540x960), drawn headless from the shipped stages.
#   scripts/gallery.sh          writes docs/gallery/*.png
#   scripts/gallery.sh DIR      writes them to DIR instead
# first-frame.png  stage 1 just faded in
# mid-drag.png     a cable being drawn from the station
# flowing.png      packets running down the chain, money popping over the houses
# win.png          the stage won: success panel and confetti
# later-stage.png  stage 4 under way
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-docs/gallery}"
mkdir -p "$out"
cmake --preset native >/dev/null
cmake --build build/native --target gridlight >/dev/null
bin=build/native/gridlight
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
shot() {  # name, then gridlight options; a fresh settings store each time
  local name="$1"
  shift
  rm -rf "$tmp/data"
  "$bin" --headless --screen 540x960 --seed 1 --data "$tmp/data" --screenshot "$out/$name.png" "$@" >/dev/null
  echo "$out/$name.png"
}

shot first-frame --scene 1 --seconds 1.2

# Press on the station's node and slide toward the first house; the picture
# is taken with the finger still down.
cat >"$tmp/drag.jsonl" <<'EOF'
{"t": 1.3, "down": "Station/Node"}
{"t": 1.4, "move": [350, 680]}
{"t": 1.5, "move": [315, 655]}
{"t": 1.6, "move": [285, 635]}
{"t": 1.7, "move": [262, 620]}
EOF
shot mid-drag --scene 1 --trace "$tmp/drag.jsonl" --seconds 1.9

shot flowing --scene 1 --autoplay --seconds 38

# The win: when the autoplay player completes stage 1, plus the panel's fade.
rm -rf "$tmp/data"
"$bin" --headless --screen 540x960 --seed 1 --data "$tmp/data" --scene 1 --autoplay --autoplay-stages 1 \
  --seconds 240 --dump-every 0.25 --dump "$tmp/run.jsonl" >/dev/null
won=$(python3 - "$tmp/run.jsonl" <<'PY'
import json, sys
for line in open(sys.argv[1]):
    d = json.loads(line)
    for o in d["objects"]:
        if o["path"] == "GameManager" and o["components"]["GameManager"]["isLevelSuccessful"]:
            print(d["time"] + 0.9)
            sys.exit(0)
sys.exit("stage 1 was never won")
PY
)
shot win --scene 1 --autoplay --autoplay-stages 1 --seconds "$won"

shot later-stage --scene 4 --autoplay --seconds 60
