#!/usr/bin/env bash
# Records an animated 1920x1080 Xvfb screen for 10 s with the engine (through
# scnlib-record) and with the ffmpeg command line (x11grab + libx264 with the
# engine's encoder settings), at 30 and 60 fps, both pinned to two cores, and
# prints CPU seconds per recorded second, frames, peak memory and file size.
#
#   engine-vs-ffmpeg.sh BUILD_DIR [SECONDS] [CORES]
# Run it inside tests/support/isolated-run.sh --xvfb --screen 1920x1080x24.
set -uo pipefail
build=${1:?build dir}
secs=${2:-10}
cores=${3:-0,1}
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
# x264's own account of its settings, one per line, from the SEI in the stream.
x264opts() { strings -n 40 "$1" | grep -m1 -o 'options: .*' | sed 's/^options: //' | tr ' ' '\n'; }
frames() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }

declare -A R
for fps in 30 60; do
  # The engine's choice for 1920x1080 at this rate (see videoEncoderSettings).
  if [ "$fps" -gt 36 ]; then preset=superfast; else preset=veryfast; fi
  keyint=$((fps * 2))

  log=$work/engine$fps.log
  animate
  /usr/bin/time -v -o "$work/etime$fps" taskset -c "$cores" "$bin/scnlib-record" --out "$work/e$fps.mp4" \
    --fps $fps --quality 23 --seconds "$secs" --log "$log" >/dev/null 2>&1
  et=$work/etime$fps
  R[e_cpu_$fps]=$(echo "$(field $et 'User time') + $(field $et 'System time')" | bc -l)
  R[e_rss_$fps]=$(field $et 'Maximum resident set size')
  R[e_frames_$fps]=$(frames "$work/e$fps.mp4")
  R[e_rep_$fps]=$(grep -o '([0-9]* repeated)' "$log" | tr -dc 0-9)
  R[e_size_$fps]=$(stat -c %s "$work/e$fps.mp4")

  animate
  /usr/bin/time -v -o "$work/ftime$fps" taskset -c "$cores" ffmpeg -hide_banner -nostdin -y \
    -f x11grab -framerate $fps -video_size 1920x1080 -i "$DISPLAY" -t "$secs" \
    -c:v libx264 -preset $preset -crf 23 -g $keyint -pix_fmt yuv420p \
    "$work/f$fps.mp4" >"$work/ffmpeg$fps.log" 2>&1
  ft=$work/ftime$fps
  R[f_cpu_$fps]=$(echo "$(field $ft 'User time') + $(field $ft 'System time')" | bc -l)
  R[f_rss_$fps]=$(field $ft 'Maximum resident set size')
  R[f_frames_$fps]=$(frames "$work/f$fps.mp4")
  R[f_dup_$fps]=$(tr '\r' '\n' <"$work/ffmpeg$fps.log" | grep -o 'dup=[0-9]*' | tail -n1 | tr -dc 0-9)
  R[f_drop_$fps]=$(tr '\r' '\n' <"$work/ffmpeg$fps.log" | grep -o 'drop=[0-9]*' | tail -n1 | tr -dc 0-9)
  R[f_size_$fps]=$(stat -c %s "$work/f$fps.mp4")
  R[preset_$fps]=$preset
done

printf '1920x1080, %s s, pinned to cores %s (%s); libx264 crf 23, keyint 2 s\n' "$secs" "$cores" "$ncores"
# Threading settings only; every other x264 setting must be the same on both sides.
threading='^(threads|lookahead_threads|sliced_threads|slices)='
for fps in 30 60; do
  x264opts "$work/e$fps.mp4" >"$work/eo$fps"
  x264opts "$work/f$fps.mp4" >"$work/fo$fps"
  printf '%s fps x264 threading: engine %s (sync-lookahead 0, vfr-input 0); ffmpeg %s (its defaults)\n' "$fps" \
    "$(grep -E "$threading" "$work/eo$fps" | tr '\n' ' ')" "$(grep -E "$threading" "$work/fo$fps" | tr '\n' ' ')"
  if diff <(grep -vE "$threading" "$work/eo$fps") <(grep -vE "$threading" "$work/fo$fps") >"$work/odiff$fps"; then
    printf '%s fps x264 settings otherwise identical: %s\n' "$fps" "$(grep -vE "$threading" "$work/eo$fps" | tr '\n' ' ')"
  else
    printf '%s fps x264 SETTINGS DIFFER (engine <, ffmpeg >):\n' "$fps"; grep '^[<>]' "$work/odiff$fps"
  fi
done
printf '%-6s %-8s %-10s %-14s %-26s %-12s %-10s\n' fps tool preset "CPU s per s" "frames (expected)" "peak RSS MB" "size MB"
for fps in 30 60; do
  exp=$((fps * secs))
  printf '%-6s %-8s %-10s %-14.3f %-26s %-12.1f %-10.2f\n' $fps engine ${R[preset_$fps]} \
    "$(echo "${R[e_cpu_$fps]} / $secs" | bc -l)" "${R[e_frames_$fps]} ($exp; ${R[e_rep_$fps]:-0} repeated)" \
    "$(echo "${R[e_rss_$fps]} / 1024" | bc -l)" "$(echo "${R[e_size_$fps]} / 1048576" | bc -l)"
  printf '%-6s %-8s %-10s %-14.3f %-26s %-12.1f %-10.2f\n' $fps ffmpeg ${R[preset_$fps]} \
    "$(echo "${R[f_cpu_$fps]} / $secs" | bc -l)" "${R[f_frames_$fps]} ($exp; dup ${R[f_dup_$fps]:-0} drop ${R[f_drop_$fps]:-0})" \
    "$(echo "${R[f_rss_$fps]} / 1024" | bc -l)" "$(echo "${R[f_size_$fps]} / 1048576" | bc -l)"
  printf '%-6s %-8s %-10s %-14.3f %-26s %-12.3f %-10.3f\n' $fps ratio "" \
    "$(echo "${R[e_cpu_$fps]} / ${R[f_cpu_$fps]}" | bc -l)" "" \
    "$(echo "${R[e_rss_$fps]} / ${R[f_rss_$fps]}" | bc -l)" "$(echo "${R[e_size_$fps]} / ${R[f_size_$fps]}" | bc -l)"
done
