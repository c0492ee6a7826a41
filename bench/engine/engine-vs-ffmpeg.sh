#!/usr/bin/env bash
# Records 1920x1080 Xvfb screens for 10 s with the engine (through
# scnlib-record) and with the ffmpeg command line (x11grab + libx264), pinned
# to two cores, and prints for each case CPU seconds per recorded second,
# frames, peak memory, file size and SSIM:
#   blocks 30 and 60 fps: moving blocks (xanimate), every frame different;
#   still 30 fps: a detailed editor screen that does not change;
#   scroll 30 fps: the editor's text scrolling 120 pixels a second.
# ffmpeg runs twice: "same" with the preset, options, CRF and key-frame
# interval the engine chose (read from its log), "x264" with x264's own
# defaults for that preset at the quality level's CRF (23).
# The tools take turns for ROUNDS rounds; the summary gives the median of each
# figure. Sizes and SSIM (luma, x264's own: the coded pictures against those
# it was given) are compared on the very same pictures: x11grab drops and
# repeats frames when it falls behind, and a repeated frame costs almost
# nothing, so two live recordings never code the same pictures. One more
# round, not counted in the CPU figures, records each screen with the engine
# at each quality level (13, 23, 33) while it writes out every picture it
# codes (SCNLIB_X264_DUMP); ffmpeg then codes that file with x264's defaults
# at the level's CRF (18, 23, 28) and with the engine's settings (a check
# that the file holds what the engine coded: the sizes should match).
# Then the sound-and-picture offset of an avsync-source
# recording in mp4, avi and flv, with the sink suspended at the start and
# for a second in the middle.
# Last figures at 1920x1080 on two cores: x264 about 88% of the engine's CPU
# (the colour conversion 6-8%, bound by reading the 8 MB frame; the kernel
# 2-3%); peak memory about 60 MB at 30 fps, 51 MB at 60 fps; ffmpeg spends
# about 30% of its CPU in swscale's conversion, most of the difference.
#
#   engine-vs-ffmpeg.sh BUILD_DIR [SECONDS] [CORES] [ROUNDS]
# Run it inside tests/support/isolated-run.sh --xvfb --pulse --screen 1920x1080x24.
set -uo pipefail
build=${1:?build dir}
secs=${2:-10}
cores=${3:-0,1}
rounds=${4:-3}
bin=$build/bin tools=$build/tests/bin
work=$(mktemp -d)
ncores=$(taskset -c "$cores" nproc)
cases="blocks:30 blocks:60 still:30 scroll:30"

scene=
trap '[ -n "$scene" ] && kill $scene 2>/dev/null; rm -rf "$work"' EXIT
# Each recording gets the screen from its start, so all tools see the same pictures.
show() {
  [ -n "$scene" ] && { kill $scene 2>/dev/null; wait $scene 2>/dev/null; }
  "$tools/xanimate" --scene "$1" --fps 60 &
  scene=$!
  sleep 0.7
}

# field FILE "label": the value of a /usr/bin/time -v line
field() { grep -F "$2" "$1" | head -n1 | awk -F': ' '{print $2}'; }
cpu() { echo "$(field "$1" 'User time') + $(field "$1" 'System time')" | bc -l; }
# x264's own account of its settings, one per line, from the SEI in the stream.
x264opts() { strings -n 40 "$1" | grep -m1 -o 'options: .*' | sed 's/^options: //' | tr ' ' '\n'; }
frames() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
ssimOf() { grep -o 'SSIM Mean Y:[0-9.]*' "$1" | tail -n1 | cut -d: -f2; }
# median FILE COLUMN
median() { awk -v c="$2" '{print $c}' "$1" | sort -n | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}'; }

# Each run appends "cpu-seconds rss-kB frames repeated/unchanged-or-dup/drop size-bytes" to
# $work/<tool>-<case> (the engine codes no frame of an unchanged screen, the picture before lasts).
run_engine() {
  local sc=$1 fps=$2 c=$1-$2 out=$work/e-$1-$2.mp4 log=$work/engine-$1-$2.log t=$work/etime
  rm -f "$out" "$log"
  show "$sc"
  /usr/bin/time -v -o "$t" taskset -c "$cores" "$bin/scnlib-record" \
    --out "$out" --fps "$fps" --quality 23 --seconds "$secs" --cursor 0 --log "$log" >/dev/null 2>&1
  local rep
  rep=$(grep -o '[0-9]* repeated' "$log" | awk '{print $1}')
  unch=$(grep -o '[0-9]* of an unchanged screen' "$log" | awk '{print $1}')
  # The preset, options, CRF and key-frame interval the engine chose; ffmpeg "same" gets them too.
  grep -o 'libx264 preset [a-z]*' "$log" | head -n1 | awk '{print $3}' >"$work/preset-$c"
  grep -o 'tuning [^ ]*' "$log" | head -n1 | awk '{print $2}' >"$work/tuning-$c"
  grep -o ' crf [0-9.]*' "$log" | head -n1 | awk '{print $2}' >"$work/crf-$c"
  grep -o ' keyint [0-9]*' "$log" | head -n1 | awk '{print $2}' >"$work/keyint-$c"
  echo "$(cpu "$t") $(field "$t" 'Maximum resident set size') $(frames "$out") ${rep:-0}/${unch:-0} $(stat -c %s "$out")" >>"$work/engine-$c"
}
# run_ffmpeg TOOL SCENE FPS X264-PARAMS FFMPEG-OPTIONS...
run_ffmpeg() {
  local tool=$1 sc=$2 fps=$3 params=$4 c=$2-$3 out=$work/$1-$2-$3.mp4 log=$work/$1-$2-$3.log t=$work/ftime
  shift 4
  show "$sc"
  /usr/bin/time -v -o "$t" taskset -c "$cores" ffmpeg -hide_banner -nostdin -y -draw_mouse 0 \
    -f x11grab -framerate "$fps" -video_size 1920x1080 -i "$DISPLAY" -t "$secs" \
    -c:v libx264 "$@" ${params:+-x264-params "$params"} -pix_fmt yuv420p "$out" >"$log" 2>&1
  local dup drop
  dup=$(tr '\r' '\n' <"$log" | grep -o 'dup=[0-9]*' | tail -n1 | tr -dc 0-9)
  drop=$(tr '\r' '\n' <"$log" | grep -o 'drop=[0-9]*' | tail -n1 | tr -dc 0-9)
  echo "$(cpu "$t") $(field "$t" 'Maximum resident set size') $(frames "$out") ${dup:-0}/${drop:-0} $(stat -c %s "$out")" >>"$work/$tool-$c"
}
run_case() {
  local sc=${1%:*} fps=${1#*:} c=${1%:*}-${1#*:}
  run_engine "$sc" "$fps"
  local preset
  preset=$(cat "$work/preset-$c")
  run_ffmpeg same "$sc" "$fps" "$(cat "$work/tuning-$c")" -preset "$preset" -crf "$(cat "$work/crf-$c")" \
    -g "$(cat "$work/keyint-$c")"
  run_ffmpeg x264 "$sc" "$fps" "" -preset "$preset" -crf 23
}

# size_case SCENE FPS LEVEL DEFAULT-CRF: the engine at quality LEVEL with SSIM and a copy of its
# pictures, then ffmpeg on that copy with x264's defaults and with the engine's settings; appends
# "level engine-bytes engine-ssim engine-frames dump-frames x264-bytes x264-ssim same-bytes same-ssim"
# to $work/sizes-<case>.
size_case() {
  local sc=$1 fps=$2 q=$3 dcrf=$4 c=$1-$2 z=$work/z-$1-$2-$3 dump=$work/pictures.nv12
  rm -f "$dump"
  show "$sc"
  SCNLIB_X264_SSIM=1 SCNLIB_X264_DUMP=$dump taskset -c "$cores" "$bin/scnlib-record" --out "$z-e.mp4" \
    --fps "$fps" --quality "$q" --seconds "$secs" --cursor 0 --log "$z-e.log" >/dev/null 2>&1
  kill $scene 2>/dev/null; wait $scene 2>/dev/null; scene=
  local preset crf keyint tuning threads
  preset=$(grep -o 'libx264 preset [a-z]*' "$z-e.log" | head -n1 | awk '{print $3}')
  crf=$(grep -o ' crf [0-9.]*' "$z-e.log" | head -n1 | awk '{print $2}')
  keyint=$(grep -o ' keyint [0-9]*' "$z-e.log" | head -n1 | awk '{print $2}')
  tuning=$(grep -o 'tuning [^ ]*' "$z-e.log" | head -n1 | awk '{print $2}')
  threads=$(x264opts "$z-e.mp4" | grep -m1 '^threads=' | cut -d= -f2)
  # The same cores as the live runs: x264's defaults choose their threads by them.
  local in=(-f rawvideo -pix_fmt nv12 -video_size 1920x1080 -framerate "$fps" -i "$dump")
  taskset -c "$cores" ffmpeg -hide_banner -nostdin -y "${in[@]}" -c:v libx264 -preset "$preset" -crf "$dcrf" \
    -x264-params ssim=1 -pix_fmt nv12 "$z-d.mp4" >"$z-d.log" 2>&1
  taskset -c "$cores" ffmpeg -hide_banner -nostdin -y "${in[@]}" -c:v libx264 -preset "$preset" -crf "$crf" \
    -g "$keyint" -x264-params "${tuning:+$tuning:}threads=${threads:-1}:sync-lookahead=0:ssim=1" -pix_fmt nv12 \
    "$z-s.mp4" >"$z-s.log" 2>&1
  echo "$q $(stat -c %s "$z-e.mp4") $(ssimOf "$z-e.log") $(frames "$z-e.mp4") $(($(stat -c %s "$dump") / (1920 * 1080 * 3 / 2))) $(stat -c %s "$z-d.mp4") $(ssimOf "$z-d.log") $(stat -c %s "$z-s.mp4") $(ssimOf "$z-s.log")" >>"$work/sizes-$c"
  rm -f "$dump"
}

for _ in $(seq 1 "$rounds"); do
  for k in $cases; do run_case "$k"; done
done
for k in $cases; do
  for l in 13:18 23:23 33:28; do size_case "${k%:*}" "${k#*:}" "${l%:*}" "${l#*:}"; done
done

printf '1920x1080, %s s, pinned to cores %s (%s); median of %s rounds\n' "$secs" "$cores" "$ncores" "$rounds"
# Threading settings only; every other x264 setting must be the same for the engine and ffmpeg "same".
threading='^(threads|lookahead_threads|sliced_threads|slices)='
for k in $cases; do
  c=${k%:*}-${k#*:}
  printf '%s: libx264 preset %s, crf %s, keyint %s, over it %s\n' "$c" "$(cat "$work/preset-$c")" \
    "$(cat "$work/crf-$c")" "$(cat "$work/keyint-$c")" "$(cat "$work/tuning-$c")"
  x264opts "$work/e-$c.mp4" >"$work/eo-$c"
  x264opts "$work/same-$c.mp4" >"$work/fo-$c"
  x264opts "$work/x264-$c.mp4" | grep -E '^(bframes|keyint|scenecut|weightp|rc_lookahead|mbtree|crf|ip_ratio)=' | tr '\n' ' ' >"$work/do-$c"
  if diff <(grep -vE "$threading" "$work/eo-$c" | grep -v ssim) <(grep -vE "$threading" "$work/fo-$c" | grep -v ssim) >"$work/odiff-$c"; then
    printf '  engine and ffmpeg "same": x264 settings identical but threading (engine %s; ffmpeg %s)\n' \
      "$(grep -E "$threading" "$work/eo-$c" | tr '\n' ' ')" "$(grep -E "$threading" "$work/fo-$c" | tr '\n' ' ')"
  else
    printf '  engine and ffmpeg "same": x264 SETTINGS DIFFER (engine <, ffmpeg >):\n'
    grep '^[<>]' "$work/odiff-$c"
  fi
  printf '  ffmpeg "x264" (defaults): %s\n' "$(cat "$work/do-$c")"
done

printf '\nper round (CPU s, peak RSS kB, frames, engine repeated/unchanged / ffmpeg dup/drop, bytes):\n'
for k in $cases; do
  c=${k%:*}-${k#*:}
  for tool in engine same x264; do
    printf '  %-10s %-6s %s\n' "$c" "$tool" "$(tr '\n' ';' <"$work/$tool-$c")"
  done
done

printf '\nlive, quality 23 (sizes here are of different pictures: see the next table)\n'
printf '%-10s %-7s %-12s %-26s %-12s %-10s\n' case tool "CPU s per s" "frames (expected)" "peak RSS MB" "size MB"
for k in $cases; do
  c=${k%:*}-${k#*:} fps=${k#*:}
  exp=$((fps * secs))
  for tool in engine same x264; do
    f=$work/$tool-$c
    if [ $tool = engine ]; then note="rep/unch $(awk '{print $4}' "$f" | paste -sd, -)"; else note="$(awk '{print $4}' "$f" | paste -sd, -)"; fi
    printf '%-10s %-7s %-12.3f %-26s %-12.1f %-10.3f\n' "$c" $tool \
      "$(echo "$(median "$f" 1) / $secs" | bc -l)" "$(median "$f" 3) ($exp; $note)" \
      "$(echo "$(median "$f" 2) / 1024" | bc -l)" "$(echo "$(median "$f" 5) / 1048576" | bc -l)"
  done
  e=$work/engine-$c s=$work/same-$c d=$work/x264-$c
  printf '%-10s %-7s %-12.3f %-26s %-12.3f %-10.3f\n' "$c" "e/same" \
    "$(echo "$(median "$e" 1) / $(median "$s" 1)" | bc -l)" "" \
    "$(echo "$(median "$e" 2) / $(median "$s" 2)" | bc -l)" "$(echo "$(median "$e" 5) / $(median "$s" 5)" | bc -l)"
done

printf '\nsame pictures: the engine live, ffmpeg on a copy of the pictures it coded ("x264": defaults at CRF 18/23/28)\n'
printf '%-10s %-5s %-15s %-10s %-9s %-10s %-9s %-10s %-9s %-8s %s\n' case level "frames (coded)" \
  "engine MB" "SSIM" "x264 MB" "SSIM" "same MB" "SSIM" "e/x264" "SSIM e-x264"
for k in $cases; do
  c=${k%:*}-${k#*:}
  while read -r q eb es ef df db ds sb ss; do
    printf '%-10s %-5s %-15s %-10.3f %-9s %-10.3f %-9s %-10.3f %-9s %-8.3f %s\n' "$c" "$q" "$df ($ef)" \
      "$(echo "$eb / 1048576" | bc -l)" "$es" "$(echo "$db / 1048576" | bc -l)" "$ds" \
      "$(echo "$sb / 1048576" | bc -l)" "$ss" "$(echo "$eb / $db" | bc -l)" \
      "$(awk -v a="$es" -v b="$ds" 'BEGIN{printf "%+.5f", a-b}')"
  done <"$work/sizes-$c"
done
printf 'targets: size <= 1.0 x "x264" at no lower SSIM; CPU e/same at blocks-60 <= 0.7;\n'
printf '         still-30 <= 0.25 CPU s per s; every frame at 30 fps; peak RSS e/same <= 0.5\n'

# Sound against picture, as a viewer sees it.
printf '\nA/V offset (ms, sound late > 0; half a frame period added), cold source and a 1 s stall at 5 s:\n'
for ext in mp4 avi flv; do
  out=$work/sync.$ext
  [ -n "$scene" ] && { kill $scene 2>/dev/null; wait $scene 2>/dev/null; scene=; }
  pactl suspend-sink nullsink 1
  "$tools/avsync-source" --period 0.77 --start 1.2 --seconds 10.8 --quiet 0,1 --quiet 5,6 >/dev/null &
  src=$!
  sleep 0.2
  taskset -c "$cores" "$bin/scnlib-record" --out "$out" --fps 30 --seconds 11 --audio sys --log "$work/sync.log" >/dev/null &
  rec=$!
  sleep 0.8; pactl suspend-sink nullsink 0
  sleep 4; pactl suspend-sink nullsink 1; sleep 1; pactl suspend-sink nullsink 0
  wait $rec; wait $src
  "$tools/avsync-measure" "$out" >"$work/sync-$ext.txt"
  printf '  %s: %s (unpaired %s)\n' "$ext" "$(awk '/offset/{print $6}' "$work/sync-$ext.txt" | paste -sd' ')" \
    "$(awk '/unpaired/{print $2}' "$work/sync-$ext.txt")"
done
