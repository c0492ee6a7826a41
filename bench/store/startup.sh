#!/usr/bin/env bash
# The recorder's start with a large APP.ini: the time from the launch of the
# real program until its main window is mapped, ROUNDS times for each file
# in SIZES: KEYS or KEYS:GROUPS (0 is the file of a normal user; the keys in
# one group unless GROUPS says otherwise). The file is made afresh before
# each launch; the recorder is ended by SIGTERM once its window shows.
#
#   startup.sh BUILD_DIR [ROUNDS] [SIZES...]     (default: 3 rounds, 0 32000)
# Run it inside tests/support/isolated-run.sh --xvfb --wm openbox.
set -uo pipefail
build=$(realpath "${1:?build dir}")
rounds=${2:-3}
shift $(($# < 2 ? $# : 2))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(0 32000)
bench=$build/bench/store/storebench recorder=$build/bin/Corrabec
ini=${XDG_DATA_HOME:?run it inside isolated-run.sh}/Corrabec/Roaming/Corrabec/APP.ini
limit=${CORRABEC_BENCH_START_LIMIT:-600} # seconds a start may take before the round is given up

# What the recorder started (the tool program) outlives a SIGTERM: end it
# before the next round. Only programs of this build run under this HOME.
end_started() {
  local f pid
  for f in $(grep -lsxz "HOME=$HOME" /proc/[0-9]*/environ); do
    pid=${f#/proc/}; pid=${pid%/environ}
    case "$(readlink "/proc/$pid/exe")" in "$build"/bin/*) kill "$pid" 2>/dev/null ;; esac
  done
}

mkdir -p "$(dirname "$ini")"
for spec in "${sizes[@]}"; do
  keys=${spec%%:*} groups=1
  [ "$spec" = "$keys" ] || groups=${spec#*:}
  times=()
  for round in $(seq 1 "$rounds"); do
    "$bench" make "$ini" "$keys" "$groups" || exit 1
    size=$(stat -c %s "$ini")
    begin=$(date +%s%N)
    "$recorder" >/dev/null 2>&1 &
    pid=$!
    shown=
    while kill -0 "$pid" 2>/dev/null; do
      if xdotool search --onlyvisible --name '^Corrabec$' >/dev/null 2>&1; then
        shown=$(date +%s%N)
        break
      fi
      [ $(( ($(date +%s%N) - begin) / 1000000000 )) -ge "$limit" ] && break
      sleep 0.01
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    end_started
    if [ -z "$shown" ]; then
      printf '%12s keys, round %d: no main window within %d s\n' "$spec" "$round" "$limit"
      continue
    fi
    ms=$(( (shown - begin) / 1000000 ))
    times+=("$ms")
    printf '%12s keys (%d bytes), round %d: main window after %d ms\n' "$spec" "$size" "$round" "$ms"
  done
  [ ${#times[@]} -gt 0 ] || continue
  printf '%s\n' "${times[@]}" | sort -n | awk -v k="$spec" '{ t[NR] = $1 } END {
    m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "%12s keys: min %d  median %d  max %d ms  (%d rounds)\n", k, t[1], m, t[NR], NR }'
done
