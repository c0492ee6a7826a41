#!/usr/bin/env bash
# Resident memory over immediate start-stop cycles in one process: the engine
# (through scnlib-record --cycles) records the moving blocks on the whole
# screen with the system sound and stops at once, CYCLES times, pinned to
# CORES with LOAD busy loops per core on them; prints the resident memory
# after cycles 1, 10, 100, 200, 300 and 400 (those reached) and the peak.
#
#   cycles.sh BUILD_DIR [CYCLES] [CORES] [LOAD]
# Run it inside tests/support/isolated-run.sh --xvfb --pulse --screen 1920x1080x24.
set -uo pipefail
build=${1:?build dir}
cycles=${2:-400}
cores=${3:-0-7}
load=${4:-0}
bin=$build/bin tools=$build/tests/bin
. "$(dirname "$0")/busyloops.sh"
moving_scene "$cores" "$load"
taskset -c "$cores" "$bin/scnlib-record" --out "$work/cycle.mp4" --seconds 0 --audio sys --cycles "$cycles" \
  --log "$work/rec.log" >"$work/rss.txt"
printf '%s start-stop cycles, cores %s, busy loops per core %s; resident MB after cycle:' "$cycles" "$cores" "$load"
awk '$1 == "cycle" && ($2 == 1 || $2 == 10 || $2 % 100 == 0) {printf " %d: %.1f", $2, $4 / 1024}
  $1 == "cycle" && $4 > peak {peak = $4} END {printf "; peak %.1f\n", peak / 1024}' "$work/rss.txt"
