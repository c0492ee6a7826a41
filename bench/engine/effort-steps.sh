#!/usr/bin/env bash
# The effort table's figures again: records 4 s of each 1920x1080 screen
# (moving blocks, scrolling text, a still editor) at 30 fps with the engine
# while it writes out every picture it codes (SCNLIB_X264_DUMP), then codes
# those pictures with effortsteps at the opened settings and at the step above
# them (as effortTable in engine/encode/encoderpolicy.cpp has it), on one core,
# and prints time per picture, size and SSIM for each.
#
#   effort-steps.sh BUILD_DIR [CORE] [RUNS]
# Run it inside tests/support/isolated-run.sh --xvfb --screen 1920x1080x24.
set -uo pipefail
build=${1:?build dir}
core=${2:-$(($(nproc) - 1))}
runs=${3:-3}
work=$(mktemp -d)
scene=
trap '[ -n "$scene" ] && kill $scene 2>/dev/null; rm -rf "$work"' EXIT

steps=(
  "opened|21.5||"
  "above|20.7||me=hex:subme=6:trellis=1:psy-rd=0,0:deblock=-2,-2"
)
for sc in blocks scroll still; do
  "$build/tests/bin/xanimate" --scene "$sc" --fps 60 >/dev/null 2>&1 &
  scene=$!
  sleep 0.7
  SCNLIB_X264_DUMP=$work/$sc.nv12 "$build/bin/scnlib-record" --out "$work/$sc.mp4" --fps 30 --quality 23 \
    --seconds 4 --cursor 0 --log "$work/$sc.log" >/dev/null 2>&1
  kill $scene 2>/dev/null; wait $scene 2>/dev/null; scene=
  echo "$sc, $(($(stat -c %s "$work/$sc.nv12") / (1920 * 1080 * 3 / 2))) pictures, core $core, best of $runs:"
  taskset -c "$core" "$build/bench/engine/effortsteps" "$work/$sc.nv12" 1920 1080 30 "$runs" "${steps[@]}"
  rm -f "$work/$sc.nv12"
done
