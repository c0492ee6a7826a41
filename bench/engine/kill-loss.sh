#!/usr/bin/env bash
# What a SIGKILL loses: the engine (through scnlib-record) records the moving
# blocks at 1080p30 with the system sound, pinned to CORES with LOAD busy
# loops per core on them, and is killed at a time drawn between FROM and TO
# seconds after its start returned. Per container, prints each kill's loss
# (the time recorded up to the kill less what the file plays: the end of
# its last picture, by ffprobe), the median and the worst, and how many of the files killed
# before 1.2 s fail to play in ffprobe, GStreamer or mediainfo.
#
#   kill-loss.sh BUILD_DIR [KILLS] [CORES] [LOAD] [FROM] [TO] [FORMATS] [REGION]
# REGION: L,T,R,B of the screen to record (default the whole screen).
# Run it inside tests/support/isolated-run.sh --xvfb --pulse --screen 1920x1080x24.
set -uo pipefail
build=${1:?build dir}
kills=${2:-20}
cores=${3:-0,1}
load=${4:-1}
from=${5:-0.8}
to=${6:-3.0}
formats=${7:-mp4 avi flv}
region=${8:-0,0,0,0}
bin=$build/bin tools=$build/tests/bin
. "$(dirname "$0")/busyloops.sh"
moving_scene "$cores" "$load"

plays() { # FILE: all three readers take it
  # Each reader's output is read whole before it is searched: grep -q leaves at
  # its match, a reader still writing then dies of SIGPIPE, and pipefail took
  # that for a file that does not play.
  local frames discovered
  frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$1" 2>/dev/null) &&
    grep -qE '^[1-9]' <<<"$frames" &&
    discovered=$(gst-discoverer-1.0 "$1" 2>/dev/null) &&
    grep -q 'Duration: 0:00:0[0-9]\.[0-9]*[1-9]' <<<"$discovered" &&
    [ -n "$(mediainfo --Inform='Video;%FrameCount%' "$1" 2>/dev/null)" ]
}

printf 'kills between %s and %s s after the start, region %s, cores %s, busy loops per core %s\n' "$from" "$to" \
  "$region" "$cores" "$load"
for ext in $formats; do
  losses=()
  early=0 earlyBad=0
  for i in $(seq 1 "$kills"); do
    out=$work/k$i.$ext ready=$work/ready$i
    delay=$(awk -v a="$from" -v b="$to" -v i="$i" -v n="$kills" 'BEGIN{printf "%.3f", a + (b - a) * (i - 1) / (n > 1 ? n - 1 : 1)}')
    taskset -c "$cores" "$bin/scnlib-record" --out "$out" --fps 30 --seconds 60 --audio sys --region "$region" --ready "$ready" \
      --log "$work/rec.log" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 6000); do [ -s "$ready" ] && break; sleep 0.01; done
    started=$(cat "$ready" 2>/dev/null)
    if [ -z "$started" ]; then
      kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
      printf '  %s: the recording did not start within 60 s\n' "$ext"
      continue
    fi
    # Sleep until start + delay, then kill and note when.
    wait_s=$(awk -v s="$started" -v d="$delay" -v n="$(date +%s.%N)" 'BEGIN{w = s + d - n; printf "%.3f", (w > 0 ? w : 0)}')
    sleep "$wait_s"
    kill -9 "$pid"
    killed=$(date +%s.%N)
    wait "$pid" 2>/dev/null
    # What plays: up to the end of the last picture that decodes.
    dur=$(ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 "$out" 2>/dev/null |
      grep -v N/A | sort -g | tail -1)
    # An AVI cut off before its index has no time stamps to read (every
    # pts_time N/A): its pictures counted at 1/30 s each (a lower bound when
    # slots were left out, so the loss is then an upper bound).
    [ -z "$dur" ] && dur=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames \
      -of csv=p=0 "$out" 2>/dev/null | awk '$1 > 0 {printf "%.3f", ($1 - 1) / 30}')
    dur=$(awk -v d="${dur:-}" 'BEGIN{printf "%.3f", d == "" ? 0 : d + 1 / 30}')
    loss=$(awk -v k="$killed" -v s="$started" -v d="$dur" 'BEGIN{printf "%.3f", k - s - d}')
    losses+=("$loss")
    at=$(awk -v k="$killed" -v s="$started" 'BEGIN{printf "%.2f", k - s}')
    ok=yes
    if awk -v a="$at" 'BEGIN{exit !(a < 1.2)}'; then
      early=$((early + 1))
      plays "$out" || { ok=no; earlyBad=$((earlyBad + 1)); }
    fi
    printf '  %s kill at %s s: %s bytes, plays %s s, loss %s s%s\n' "$ext" "$at" "$(stat -c %s "$out")" "$dur" "$loss" \
      "$([ $ok = no ] && echo ', NOT PLAYABLE in all readers')"
    rm -f "$out" "$ready"
  done
  printf '%s\n' "${losses[@]}" | sort -n | awk -v e="$ext" -v early="$early" -v bad="$earlyBad" \
    '{v[NR]=$1} END{printf "%s: median loss %.2f s, worst %.2f s over %d kills; killed before 1.2 s: %d, not playable: %d\n",
      e, (NR % 2 ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2), v[NR], NR, early, bad}'
done
