#!/usr/bin/env bash
# The engine on idle cores recording moving blocks at 1920x1080 (every frame
# different), 30 and 60 fps, 15 s each: whether every picture is coded across
# the key frames and whether the effort stays at the settings it opened with.
# Per recording: pictures coded, slots left out as the capture came late,
# pictures dropped as the encoder was behind (want none), pictures left
# waiting at the stop, the lowest effort step taken against the one opened
# at (want the opened one), the deepest queue against the queue's room, the
# longest encode call and the longest that gave a key frame, the peak
# resident memory, CPU seconds per second and the stop call.
# With a second build folder the two builds take turns in each round, in the
# same conditions; a build whose log does not name its lowest step is read
# from its effort changes, opened at step 2 (two steps below it).
#
#   idle-drops.sh BUILD_DIR [SECONDS] [CORES] [ROUNDS] [OTHER_BUILD_DIR]
# CORES: what the engine is pinned to (default: the last two); keep the rest
# of the machine, the X server and the scene off them.
# With LOGS set to a folder, the engine's logs are kept there; QUALITY is the
# engine's quality level (default 23).
# Run it inside tests/support/isolated-run.sh --xvfb --screen 1920x1080x24.
set -uo pipefail
build=${1:?build dir}
secs=${2:-15}
cores=${3:-$(($(nproc) - 2)),$(($(nproc) - 1))}
rounds=${4:-3}
other=${5:-}
tools=$build/tests/bin
. "$(dirname "$0")/busyloops.sh"

field() { grep -F "$2" "$1" | head -n1 | awk -F': ' '{print $2}'; }
cpu() { echo "($(field "$1" 'User time') + $(field "$1" 'System time')) / $secs" | bc -l; }
# count LOG TEXT: the number before TEXT in the log's closing line
count() { grep 'recording finished' "$1" | tail -n1 | grep -o "[0-9]* $2" | head -n1 | awk '{print $1}'; }
# lowest LOG: "lowest/opened" effort step
lowest() {
  local l
  l=$(grep 'recording finished' "$1" | tail -n1 | grep -o 'lowest step [0-9]* of [0-9]* (opened at [0-9]*)')
  if [ -n "$l" ]; then
    echo "$l" | awk '{print $3 "/" $8}' | tr -d ')'
  else
    grep -o 'effort step [0-9]*' "$1" | awk 'BEGIN { m = 2 } $3 < m { m = $3 } END { print m "/2" }'
  fi
}

# run LABEL BUILD FPS ROUND: appends one row to $work/rows
run() {
  local label=$1 b=$2 fps=$3 r=$4 log=$work/$1-$3-$4.log t=$work/time
  "$tools/xanimate" --scene blocks --fps 60 >/dev/null 2>&1 &
  local scene=$!
  sleep 0.7
  /usr/bin/time -v -o "$t" taskset -c "$cores" "$b/bin/scnlib-record" --out "$work/$label-$fps.mp4" --fps "$fps" \
    --quality "${QUALITY:-23}" --seconds "$secs" --cursor 0 --log "$log" >/dev/null 2>"$work/err"
  kill $scene 2>/dev/null
  wait $scene 2>/dev/null
  [ -n "${LOGS:-}" ] && cp "$log" "$LOGS/"
  local last deep calls
  last=$(grep 'recording finished' "$log" | tail -n1)
  deep=$(echo "$last" | grep -o 'at most [0-9]* of [0-9]*' | awk '{print $3 "/" $5}')
  calls=$(echo "$last" | grep -o 'calls up to [0-9]* ms (key frames [0-9]*' | awk '{print $4 "/" $8}')
  printf '%-8s %-4s %-5s %7s %5s %7s %6s %7s %7s %9s %7s %9s %8.1f %7.3f %7s\n' "$label" "$fps" "$r" \
    "$(count "$log" 'frames coded')" "$(count "$log" 'slots left out')" "$(count "$log" 'pictures dropped')" \
    "$(count "$log" 'left waiting')" "$(count "$log" 'of an unchanged')" "$(lowest "$log")" \
    "$(grep -o 'effort [0-9]* steps down and [0-9]* up' "$log" | tail -n1 | awk '{print $2 "/" $6}')" \
    "${deep:--}" "${calls:--}" "$(echo "$(field "$t" 'Maximum resident set size') / 1024" | bc -l)" "$(cpu "$t")" \
    "$(grep -o 'stop took [0-9]*' "$work/err" | awk '{print $3}')" >>"$work/rows"
}

printf '1920x1080 moving blocks, %s s, engine on cores %s, %s rounds\n' "$secs" "$cores" "$rounds"
printf '%-8s %-4s %-5s %7s %5s %7s %6s %7s %7s %9s %7s %9s %8s %7s %7s\n' build fps round coded late dropped \
  "at stop" unchanged "lowest" "down/up" "queue" "calls ms" "peak MB" "cpu/s" "stop ms" | tee "$work/rows"
for r in $(seq 1 "$rounds"); do
  for fps in 30 60; do
    run this "$build" "$fps" "$r"
    [ -n "$other" ] && run other "$other" "$fps" "$r"
    tail -n "$([ -n "$other" ] && echo 2 || echo 1)" "$work/rows"
  done
done
printf '\nlowest: the lowest effort step taken / the step opened at; queue: the most pictures that\n'
printf 'waited at once / the room the queue gives while the encoder keeps up; calls: the longest\n'
printf 'encode call / the longest that gave a key frame\n'
