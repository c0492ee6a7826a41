#!/usr/bin/env bash
# Sound against picture over a long recording: avsync-source flashes and
# beeps every 0.77 s while the engine (through scnlib-record) records the
# screen and the system sound at 30 fps, pinned to CORES; LOAD busy loops
# per core on the same cores stand for other programs. With --reference, the
# ffmpeg command line (x11grab + pulse) records the same flashes and beeps on
# REF-CORES: a shift that both recordings show lies in the source or the
# sound server, not in the recorder.
# Prints the offsets' spread, the median of each minute and the mean of the
# first and last 20 events (a drift shows as a difference between them).
#
#   avsync-long.sh BUILD_DIR EXT [SECONDS] [CORES] [LOAD] [--reference REF-CORES]
# Run it inside tests/support/isolated-run.sh --xvfb --pulse --screen 1920x1080x24;
# several can run at once, each in its own.
set -uo pipefail
build=${1:?build dir}
ext=${2:?mp4, avi or flv}
secs=${3:-600}
cores=${4:-0,1}
load=${5:-0}
ref=
[ "${6:-}" = --reference ] && ref=${7:?reference cores}
bin=$build/bin tools=$build/tests/bin
. "$(dirname "$0")/busyloops.sh"

busy_loops "$cores" "$load"
"$tools/avsync-source" --period 0.77 --start 1.2 --seconds "$secs" >/dev/null &
src=$!
sleep 0.2
if [ -n "$ref" ]; then
  taskset -c "$ref" ffmpeg -hide_banner -nostdin -y -loglevel error -thread_queue_size 64 -f x11grab -framerate 30 \
    -video_size 1920x1080 -i "$DISPLAY" -thread_queue_size 64 -f pulse -i nullsink.monitor -t "$((secs + 1))" \
    -c:v libx264 -preset ultrafast -crf 30 -c:a aac "$work/ref.mp4" >"$work/ref.log" 2>&1 &
  refpid=$!
fi
taskset -c "$cores" "$bin/scnlib-record" --out "$work/long.$ext" --fps 30 --seconds "$((secs + 1))" --audio sys \
  --log "$work/rec.log" >/dev/null
wait $src
[ -n "$ref" ] && wait "$refpid"

# summary FILE: "flash T beep B offset MS" lines from avsync-measure
summary() {
  awk '/offset/{print $6}' "$1" | sort -n | awk '{v[NR]=$1; s+=$1}
    END{printf "  %d events, median %.1f, mean %.1f, 5%%-95%% %.1f..%.1f, min %.1f, max %.1f\n",
        NR, v[int((NR+1)/2)], s/NR, v[int(NR*0.05)+1], v[int(NR*0.95)], v[1], v[NR]}'
  printf '  median by minute:'
  for m in $(seq 0 $(((secs - 1) / 60))); do
    awk -v m="$m" '/offset/ && int($2/60)==m {print $6}' "$1" | sort -n |
      awk -v m="$m" '{v[NR]=$1} END{if (NR) printf " %d:%.1f", m, v[int((NR+1)/2)]}'
  done
  awk '/offset/{n++; v[n]=$6} END{for(i=1;i<=20;i++) f+=v[i]; for(i=n-19;i<=n;i++) l+=v[i];
    printf "\n  first 20 %.1f, last 20 %.1f\n", f/20, l/20}' "$1"
  grep unpaired "$1" | sed 's/^/  /'
}
printf '%s, %s s at 30 fps on cores %s, busy loops per core: %s\n' "$ext" "$secs" "$cores" "$load"
"$tools/avsync-measure" "$work/long.$ext" >"$work/sync.txt"
summary "$work/sync.txt"
grep -o 'recording finished.*' "$work/rec.log" | sed 's/^/  /'
if [ -n "$ref" ]; then
  printf 'ffmpeg recording the same (its own sound latency included):\n'
  "$tools/avsync-measure" "$work/ref.mp4" >"$work/ref.txt"
  summary "$work/ref.txt"
fi
