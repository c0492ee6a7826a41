#!/usr/bin/env bash
# Records an animated 1920x1080 Xvfb screen for 10 s with the engine (through
# scnlib-record) and with the ffmpeg command line (x11grab + libx264 with the
# preset, CRF and options the engine chose, read from its log), at 30 and 60
# fps, both pinned to two cores, and prints CPU seconds per recorded second,
# frames, peak memory and file size.
# The two tools take turns for ROUNDS rounds; the summary gives the median of
# each figure, so one disturbed run does not decide it.
#
#   engine-vs-ffmpeg.sh BUILD_DIR [SECONDS] [CORES] [ROUNDS]
# Run it inside tests/support/isolated-run.sh --xvfb --screen 1920x1080x24.
set -uo pipefail
build=${1:?build dir}
secs=${2:-10}
cores=${3:-0,1}
rounds=${4:-3}
bin=$build/bin
work=$(mktemp -d)
ncores=$(taskset -c "$cores" nproc)

anim=
trap '[ -n "$anim" ] && kill $anim 2>/dev/null; rm -rf "$work"' EXIT
# Each recording gets the animation from its start, so both tools see the same pictures.
animate() {
  [ -n "$anim" ] && { kill $anim 2>/dev/null; wait $anim 2>/dev/null; }
  "$build/tests/bin/xanimate" --fps 60 &
  anim=$!
  sleep 0.5
}

# field FILE "label": the value of a /usr/bin/time -v line
field() { grep -F "$2" "$1" | head -n1 | awk -F': ' '{print $2}'; }
cpu() { echo "$(field "$1" 'User time') + $(field "$1" 'System time')" | bc -l; }
# x264's own account of its settings, one per line, from the SEI in the stream.
x264opts() { strings -n 40 "$1" | grep -m1 -o 'options: .*' | sed 's/^options: //' | tr ' ' '\n'; }
frames() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
# median FILE COLUMN
median() { awk -v c="$2" '{print $c}' "$1" | sort -n | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}'; }

# Each run appends "cpu-seconds rss-kB frames repeated-or-dup/drop size-bytes" to $work/<tool><fps>.
run_engine() {
  local fps=$1 out=$work/e$fps.mp4 log=$work/engine$fps.log t=$work/etime
  rm -f "$out" "$log"
  animate
  /usr/bin/time -v -o "$t" taskset -c "$cores" "$bin/scnlib-record" --out "$out" \
    --fps "$fps" --quality 23 --seconds "$secs" --log "$log" >/dev/null 2>&1
  local rep
  rep=$(grep -o '([0-9]* repeated)' "$log" | tr -dc 0-9)
  # The preset and the options over it that the engine chose for this size
  # and rate; ffmpeg gets the same.
  grep -o 'libx264 preset [a-z]*' "$log" | head -n1 | awk '{print $3}' >"$work/preset$fps"
  grep -o 'tuning [^ ]*' "$log" | head -n1 | awk '{print $2}' >"$work/tuning$fps"
  grep -o ' crf [0-9]*' "$log" | head -n1 | awk '{print $2}' >"$work/crf$fps"
  echo "$(cpu "$t") $(field "$t" 'Maximum resident set size') $(frames "$out") ${rep:-0} $(stat -c %s "$out")" >>"$work/engine$fps"
}
run_ffmpeg() {
  local fps=$1 preset=$2 tuning=$3 crf=$4 out=$work/f$fps.mp4 log=$work/ffmpeg$fps.log t=$work/ftime
  animate
  /usr/bin/time -v -o "$t" taskset -c "$cores" ffmpeg -hide_banner -nostdin -y \
    -f x11grab -framerate "$fps" -video_size 1920x1080 -i "$DISPLAY" -t "$secs" \
    -c:v libx264 -preset "$preset" ${tuning:+-x264-params "$tuning"} -crf "$crf" -g $((fps * 2)) \
    -pix_fmt yuv420p "$out" >"$log" 2>&1
  local dup drop
  dup=$(tr '\r' '\n' <"$log" | grep -o 'dup=[0-9]*' | tail -n1 | tr -dc 0-9)
  drop=$(tr '\r' '\n' <"$log" | grep -o 'drop=[0-9]*' | tail -n1 | tr -dc 0-9)
  echo "$(cpu "$t") $(field "$t" 'Maximum resident set size') $(frames "$out") ${dup:-0}/${drop:-0} $(stat -c %s "$out")" >>"$work/ffmpeg$fps"
}

for fps in 30 60; do
  for _ in $(seq 1 "$rounds"); do
    run_engine "$fps"
    run_ffmpeg "$fps" "$(cat "$work/preset$fps")" "$(cat "$work/tuning$fps")" "$(cat "$work/crf$fps")"
  done
done

printf '1920x1080, %s s, pinned to cores %s (%s); keyint 2 s; median of %s rounds\n' "$secs" "$cores" "$ncores" "$rounds"
for fps in 30 60; do
  printf '%s fps: libx264 preset %s, crf %s, over it %s\n' "$fps" "$(cat "$work/preset$fps")" "$(cat "$work/crf$fps")" "$(cat "$work/tuning$fps")"
done
# Threading settings only; every other x264 setting must be the same on both sides.
threading='^(threads|lookahead_threads|sliced_threads|slices)='
for fps in 30 60; do
  x264opts "$work/e$fps.mp4" >"$work/eo$fps"
  x264opts "$work/f$fps.mp4" >"$work/fo$fps"
  # Not in x264's text: the engine sets sync-lookahead 0 and vfr-input 0 (constant rate by its
  # frame clock); ffmpeg's libx264 leaves x264's defaults (sync-lookahead auto, vfr-input 1).
  printf '%s fps x264 threading: engine %ssync-lookahead=0 vfr_input=0; ffmpeg %ssync-lookahead=auto vfr_input=1\n' "$fps" \
    "$(grep -E "$threading" "$work/eo$fps" | tr '\n' ' ')" "$(grep -E "$threading" "$work/fo$fps" | tr '\n' ' ')"
  if diff <(grep -vE "$threading" "$work/eo$fps") <(grep -vE "$threading" "$work/fo$fps") >"$work/odiff$fps"; then
    printf '%s fps x264 settings otherwise identical: %s\n' "$fps" "$(grep -vE "$threading" "$work/eo$fps" | tr '\n' ' ')"
  else
    printf '%s fps x264 SETTINGS DIFFER (engine <, ffmpeg >):\n' "$fps"
    grep '^[<>]' "$work/odiff$fps"
  fi
done

printf '\nper round (CPU s, peak RSS kB, frames, engine repeated / ffmpeg dup/drop, bytes):\n'
for fps in 30 60; do
  for tool in engine ffmpeg; do
    printf '  %s fps %-6s %s\n' "$fps" "$tool" "$(tr '\n' ';' <"$work/$tool$fps")"
  done
done

printf '\n%-6s %-8s %-10s %-14s %-30s %-12s %-10s\n' fps tool preset "CPU s per s" "frames (expected)" "peak RSS MB" "size MB"
for fps in 30 60; do
  exp=$((fps * secs)) preset=$(cat "$work/preset$fps")
  for tool in engine ffmpeg; do
    f=$work/$tool$fps
    if [ $tool = engine ]; then note="$(awk '{print $4}' "$f" | paste -sd, -) repeated"; else note="dup/drop $(awk '{print $4}' "$f" | paste -sd, -)"; fi
    printf '%-6s %-8s %-10s %-14.3f %-30s %-12.1f %-10.2f\n' $fps $tool "$preset" \
      "$(echo "$(median "$f" 1) / $secs" | bc -l)" "$(median "$f" 3) ($exp; $note)" \
      "$(echo "$(median "$f" 2) / 1024" | bc -l)" "$(echo "$(median "$f" 5) / 1048576" | bc -l)"
  done
  e=$work/engine$fps f=$work/ffmpeg$fps
  printf '%-6s %-8s %-10s %-14.3f %-30s %-12.3f %-10.3f\n' $fps ratio "" \
    "$(echo "$(median "$e" 1) / $(median "$f" 1)" | bc -l)" "" \
    "$(echo "$(median "$e" 2) / $(median "$f" 2)" | bc -l)" "$(echo "$(median "$e" 5) / $(median "$f" 5)" | bc -l)"
done
printf 'targets: CPU ratio at 60 fps <= 0.7; every frame at 30 fps; peak RSS ratio <= 0.5\n'
