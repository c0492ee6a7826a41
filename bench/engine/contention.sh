#!/usr/bin/env bash
# The engine and ffmpeg (x11grab + libx264 with the engine's own preset,
# options, CRF and key-frame interval) on a core shared with two busy loops,
# recording moving blocks at 1920x1080, 30 and 60 fps. For each it prints the
# fresh pictures in the file as ffmpeg's mpdecimate filter counts them (a
# picture differing from the last one kept) and as video packets over 2 kB
# (on this screen every new picture codes larger, a repeated one to a few
# hundred bytes), the longest stretch without a new picture by mpdecimate
# (from the start of the file), CPU seconds per
# recorded second, how long the process ran past the requested end (the
# engine's driver also reports how long its stop call took) and its peak
# resident memory.
# SimpleScreenRecorder records the same screen in the same conditions, with
# x264 at the engine's preset and CRF (rounded) and its frame skipping on; it
# is stopped SECONDS after its capture started (its start-up, about 2 s, is
# not part of the recording), and its past-end time counts from the stop
# command; its CPU includes the start-up. It is left out where it is not
# installed (Debian's package simplescreenrecorder).
#
#   contention.sh BUILD_DIR [SECONDS] [CORES] [LOOPS] [OTHER_BUILD_DIR]
# CORES: the cores everything is pinned to (default: the last one); LOOPS:
# busy loops per run (default 2), pinned to the same cores; OTHER_BUILD_DIR:
# another build of the engine, recorded after this one in the same
# conditions.
# Run it inside tests/support/isolated-run.sh --xvfb --screen 1920x1080x24.
set -uo pipefail
build=${1:?build dir}
secs=${2:-20}
cores=${3:-$(($(nproc) - 1))}
nloops=${4:-2}
other=${5:-}
bin=$build/bin tools=$build/tests/bin
work=$(mktemp -d)
scene= loops=()
stop_loops() { for p in "${loops[@]}"; do kill "$p" 2>/dev/null; done; loops=(); }
trap '[ -n "$scene" ] && kill $scene 2>/dev/null; stop_loops; rm -rf "$work"' EXIT

field() { grep -F "$2" "$1" | head -n1 | awk -F': ' '{print $2}'; }
cpu() { echo "($(field "$1" 'User time') + $(field "$1" 'System time')) / $secs" | bc -l; }
rss() { echo "$(field "$1" 'Maximum resident set size') / 1024" | bc -l; }
wall() { field "$1" 'Elapsed (wall clock) time' | awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }'; }
# fresh FILE -> "fresh-by-mpdecimate longest-stretch fresh-by-size"
fresh() {
  local big
  big=$(ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 "$1" | awk '$1 > 2000 { n++ } END { print n + 0 }')
  ffmpeg -hide_banner -nostdin -i "$1" -an -fps_mode passthrough -vf mpdecimate,showinfo -f null - 2>&1 |
    grep -o 'pts_time:[0-9.]*' | cut -d: -f2 |
    awk -v big="$big" '{ n++; if ($1 - last > gap) gap = $1 - last; last = $1 } END { printf "%d %.2f %d", n, gap, big }'
}
busy() {
  for _ in $(seq "$nloops"); do
    taskset -c "$cores" sh -c 'while :; do :; done' &
    loops+=($!)
  done
}

printf '1920x1080 moving blocks, %s s, cores %s shared with %s busy loops\n' "$secs" "$cores" "$nloops"
printf '%-8s %-7s %7s %7s %9s %8s %9s %9s %8s\n' tool fps fresh ">2kB" longest cpu/s "past end" "stop ms" "peak MB"
# engine LABEL BUILD FPS: one recording by the engine of BUILD
engine() {
  local log=$work/$1-$3.log t=$work/time
  busy
  /usr/bin/time -v -o "$t" taskset -c "$cores" "$2/bin/scnlib-record" --out "$work/$1-$3.mp4" --fps "$3" \
    --quality 23 --seconds "$secs" --cursor 0 --log "$log" >/dev/null 2>"$work/err"
  stop_loops
  stopms=$(grep -o 'stop took [0-9]*' "$work/err" | awk '{print $3}')
  grep -o 'encoder effort.*' "$log" | tail -n1 | sed "s/^/  $1: /" >&2
  read -r n gap big <<<"$(fresh "$work/$1-$3.mp4")"
  printf '%-8s %-7s %7s %7s %9s %8.2f %9.2f %9s %8.1f\n' "$1" "$3" "$n" "$big" "$gap" "$(cpu "$t")" \
    "$(echo "$(wall "$t") - $secs" | bc -l)" "${stopms:--}" "$(rss "$t")"
}

# ssr FPS PRESET CRF: one recording by SimpleScreenRecorder, driven through
# its standard input
ssr() {
  local d=$work/ssr-$1 t=$work/time
  mkdir -p "$d"
  printf '%s\n' '[input]' video_area=screen video_x=0 video_y=0 video_w=1920 video_h=1080 "video_frame_rate=$1" \
    video_record_cursor=false audio_enabled=false '[output]' container=mkv "file=$d/ssr.mkv" video_codec=h264 \
    "video_h264_crf=$3" "video_h264_preset=$2" video_allow_frame_skipping=true '[record]' hotkey_enable=false \
    show_recording_area=false '[welcome]' skip_page=true >"$d/settings.conf"
  mkfifo "$d/in"
  busy
  /usr/bin/time -v -o "$t" taskset -c "$cores" simplescreenrecorder --settingsfile="$d/settings.conf" --no-systray \
    --start-hidden --start-recording --logfile="$d/ssr.log" <"$d/in" >/dev/null 2>&1 &
  local pid=$! began past
  exec 3>"$d/in"
  until grep -q 'Started input' "$d/ssr.log" 2>/dev/null || ! kill -0 $pid 2>/dev/null; do sleep 0.05; done
  sleep "$secs"
  began=$(date +%s.%N)
  printf 'record-save\nquit\n' >&3
  exec 3>&-
  wait $pid
  past=$(echo "$(date +%s.%N) - $began" | bc -l)
  stop_loops
  # It adds the time of the recording to the file's name.
  read -r n gap big <<<"$(fresh "$(ls "$d"/ssr*.mkv | head -n1)")"
  printf '%-8s %-7s %7s %7s %9s %8.2f %9.2f %9s %8.1f\n' ssr "$1" "$n" "$big" "$gap" "$(cpu "$t")" "$past" - "$(rss "$t")"
}

for fps in 30 60; do
  "$tools/xanimate" --fps "$fps" &
  scene=$!
  sleep 0.7
  log=$work/engine-$fps.log t=$work/time
  engine engine "$build" "$fps"
  [ -n "$other" ] && engine other "$other" "$fps"
  preset=$(grep -o 'libx264 preset [a-z]*' "$log" | head -n1 | awk '{print $3}')
  tuning=$(grep -o 'tuning [^ ]*' "$log" | head -n1 | awk '{print $2}')
  crf=$(grep -o ' crf [0-9.]*' "$log" | head -n1 | awk '{print $2}')
  keyint=$(grep -o ' keyint [0-9]*' "$log" | head -n1 | awk '{print $2}')
  threads=$(grep -o ' threads [0-9]*' "$log" | head -n1 | awk '{print $2}')
  busy
  /usr/bin/time -v -o "$t" taskset -c "$cores" ffmpeg -hide_banner -nostdin -y -draw_mouse 0 -f x11grab \
    -framerate "$fps" -video_size 1920x1080 -i "$DISPLAY" -t "$secs" -c:v libx264 -preset "$preset" -crf "$crf" \
    -g "$keyint" -x264-params "$tuning:threads=${threads:-1}:sync-lookahead=0" -pix_fmt yuv420p \
    "$work/f-$fps.mp4" >"$work/ffmpeg.log" 2>&1
  stop_loops
  read -r n gap big <<<"$(fresh "$work/f-$fps.mp4")"
  printf '%-8s %-7s %7s %7s %9s %8.2f %9.2f %9s %8.1f\n' ffmpeg "$fps" "$n" "$big" "$gap" "$(cpu "$t")" \
    "$(echo "$(wall "$t") - $secs" | bc -l)" - "$(rss "$t")"
  if command -v simplescreenrecorder >/dev/null; then
    ssr "$fps" "$([ "$preset" = ultrafast ] && echo 0 || echo 1)" "$(printf '%.0f' "$crf")"
  else
    echo "ssr      $fps      (simplescreenrecorder is not installed)"
  fi
  kill $scene 2>/dev/null
  wait $scene 2>/dev/null
  scene=
done
