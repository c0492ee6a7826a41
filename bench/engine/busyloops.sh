# Sourced by the engine benchmarks. busy_loops CORES LOAD: LOAD busy loops on
# each entry of CORES (a comma-separated taskset list), standing for other
# programs; their pids go into the array loops, which the caller's EXIT trap
# ends.
busy_loops() {
  local c
  for c in ${1//,/ }; do
    for _ in $(seq 1 "$2"); do
      taskset -c "$c" sh -c 'while :; do :; done' &
      loops+=($!)
    done
  done
}
