#!/usr/bin/env bash
# Resident memory over one long recording: the engine (through scnlib-record)
# records the moving blocks at 1080p30 for MINUTES, and the script prints the
# resident memory at the end of each minute and how far the last is from
# minute 1 (the memory must stay within 10% of it).
#
#   long-rss.sh BUILD_DIR [MINUTES] [CORES]
# Run it inside tests/support/isolated-run.sh --xvfb --screen 1920x1080x24.
set -uo pipefail
build=${1:?build dir}
minutes=${2:-30}
cores=${3:-0-$(($(nproc) - 1))}
bin=$build/bin tools=$build/tests/bin
. "$(dirname "$0")/busyloops.sh"
moving_scene "$cores" 0
taskset -c "$cores" "$bin/scnlib-record" --out "$work/long.mp4" --fps 30 --seconds $((minutes * 60)) --cursor 0 \
  --log "$work/rec.log" >/dev/null 2>"$work/err" &
rec=$!
loops+=($rec)
rss() { awk '/^VmRSS/ {print $2}' "/proc/$rec/status" 2>/dev/null; }
printf '1080p30 moving blocks for %s minutes, cores %s; resident MB at the end of minute:\n' "$minutes" "$cores"
first=
for m in $(seq 1 "$minutes"); do
  sleep $([ "$m" = "$minutes" ] && echo 59 || echo 60) # the last one just before the end
  kb=$(rss)
  [ -z "$kb" ] && { echo "  the recording ended early"; break; }
  [ -z "$first" ] && first=$kb
  printf '  %2d: %.1f (%+.1f%%)\n' "$m" "$(echo "$kb / 1024" | bc -l)" "$(echo "($kb - $first) * 100 / $first" | bc -l)"
done
wait "$rec"
grep -o 'recording finished.*' "$work/rec.log" | tail -1
