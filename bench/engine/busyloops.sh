# Sourced by the engine benchmarks. Sets up what they share: `work`, a
# scratch folder, and `loops`, the background programs, both removed at exit
# (an EXIT trap).
#   busy_loops CORES LOAD: LOAD busy loops on each entry of CORES (a
#     comma-separated taskset list), standing for other programs.
#   moving_scene CORES LOAD: the moving blocks at 30 fps on the screen and
#     busy_loops CORES LOAD, settled for half a second.
work=$(mktemp -d)
loops=()
trap 'for p in "${loops[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$work"' EXIT

busy_loops() {
  local c
  for c in ${1//,/ }; do
    for _ in $(seq 1 "$2"); do
      taskset -c "$c" sh -c 'while :; do :; done' &
      loops+=($!)
    done
  done
}

moving_scene() {
  "$tools/xanimate" --fps 30 >/dev/null 2>&1 &
  loops+=($!)
  busy_loops "$1" "$2"
  sleep 0.5
}
