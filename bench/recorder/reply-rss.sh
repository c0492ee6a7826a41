#!/usr/bin/env bash
# The recorder's resident memory while the web service's replies run past
# their cap: the real recorder against the fake service, whose configuration
# and user-information replies are, case by case, endless, 10 MB with their
# length announced, 10 MB without it, 1 MB of gzip that inflates to 1 GB
# (sent compressed whatever the request asked for), a status line or header
# lines without end, and headers at once with a body of a byte a second. Each reply starts 2 s after its
# request, so the resident memory is read once before the configuration's
# reply flows and then every 20 ms until 4 s after the user-information
# request came (sent once the configuration has ended), 30 s at most.
# Prints per case the memory before, the highest reading, the growth and how
# long the configuration's reply flowed before it ended.
#
#   reply-rss.sh BUILD_DIR [CORES [ROUNDS]]
# Run it inside tests/support/isolated-run.sh --xvfb (the CMake target
# bench_recorder_reply_rss does).
set -uo pipefail
build=${1:?build dir}
cores=${2:-0-$(($(nproc) - 1))}
rounds=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
service=$here/../../tests/support/fakewebservice/fake_web_service.py
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done; rm -rf "$work"' EXIT

python3 -c 'import sys; sys.stdout.write("{\"code\":0,\"qqUrl\":\"https://help.example/\",\"data\":{\"id\":1,\"nickname\":\"n\"},\"pad\":\"" + "x" * 10000000 + "\"}")' >"$work/10mb.json"
# 1 GB of zeros as a gzip body of about 1 MB, sent compressed whatever the
# request asked for.
python3 -c '
import gzip, sys
with gzip.GzipFile(fileobj=sys.stdout.buffer, mode="wb", compresslevel=6) as out:
    for _ in range(64):
        out.write(bytes(1 << 24))' >"$work/1gb.gz"

rss() { awk '/^VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Arrival time (seconds, from the service's log) of the first request for a path.
arrival() { grep -m1 "\"path\": \"$1\"" "$work/log" | sed 's/.*"time": \([0-9.]*\).*/\1/'; }

run_case() { # NAME ANSWER
  local name=$1 answer=$2
  printf '{"/v1/config": %s, "/v1/user/info": %s}\n' "$answer" "$answer" >"$work/script.json"
  rm -f "$work/port" "$work/log"
  python3 "$service" --port 0 --port-file "$work/port" --log "$work/log" --script "$work/script.json" >/dev/null &
  local svc=$!
  pids+=($svc)
  until [ -s "$work/port" ]; do sleep 0.05; done
  local base=http://127.0.0.1:$(cat "$work/port")
  CORRABEC_HTTP_BASE=$base CORRABEC_HTTPS_BASE=$base taskset -c "$cores" "$build/bin/Corrabec" >/dev/null 2>&1 &
  local rec=$!
  pids+=($rec)
  until grep -q '"/v1/config"' "$work/log" 2>/dev/null; do sleep 0.02; done
  sleep 1
  local before peak now end= limit
  before=$(rss $rec)
  peak=$before
  limit=$(($(now_ms) + 30000))
  while now=$(rss $rec) && [ -n "$now" ]; do
    [ "$now" -gt "$peak" ] && peak=$now
    if [ -z "$end" ] && grep -q '"/v1/user/info"' "$work/log"; then end=$(($(now_ms) + 4000)); fi
    [ "$(now_ms)" -ge "${end:-$limit}" ] && break
    sleep 0.02
  done
  local flowed="never ended"
  if [ -n "$end" ]; then
    flowed=$(echo "$(arrival /v1/user/info) - $(arrival /v1/config) - 2" | bc -l)
    flowed=$(printf '%.2f s' "$flowed")
  fi
  printf '  %-24s before %6.1f MB  highest %6.1f MB  growth %+6.1f MB  configuration reply flowed %s\n' "$name" \
    "$(echo "$before / 1024" | bc -l)" "$(echo "$peak / 1024" | bc -l)" "$(echo "($peak - $before) / 1024" | bc -l)" \
    "$flowed"
  kill -9 $rec $svc 2>/dev/null
  wait $rec $svc 2>/dev/null
}

printf 'Resident memory of %s/bin/Corrabec (cores %s) while replies run past their cap:\n' "$build" "$cores"
for round in $(seq 1 "$rounds"); do
  echo " round $round"
  run_case "endless" '{"delay_ms": 2000, "endless": true}'
  run_case "10 MB, length announced" "{\"delay_ms\": 2000, \"body_file\": \"$work/10mb.json\"}"
  run_case "10 MB, no length" "{\"delay_ms\": 2000, \"body_file\": \"$work/10mb.json\", \"no_length\": true}"
  run_case "gzip, 1 GB inflated" \
    "{\"delay_ms\": 2000, \"body_file\": \"$work/1gb.gz\", \"headers\": {\"Content-Encoding\": \"gzip\"}}"
  run_case "endless status line" '{"delay_ms": 2000, "hostile": "status_line"}'
  run_case "endless header lines" '{"delay_ms": 2000, "hostile": "header_lines"}'
  run_case "a body byte a second" \
    "{\"delay_ms\": 2000, \"byte_delay_ms\": 1000, \"head_first\": true, \"body\": {\"code\": 0, \"pad\": \"$(printf '%0200d' 0)\"}}"
done
