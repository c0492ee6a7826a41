#!/usr/bin/env bash
# A process the test leaves running in the background, holding the test's
# output, ends with the test: the harness returns at once instead of when the
# process would have ended (as ctest, reading the output, would wait).
set -eu
run=$CORRABEC_TEST_SUPPORT_DIR/isolated-run.sh
start=$(date +%s)
out=$(timeout 60 "$run" -- sh -c 'sleep 90 & echo started')
[ "$out" = started ] || { echo "unexpected output: $out"; exit 1; }
took=$(($(date +%s) - start))
[ "$took" -lt 30 ] || { echo "the harness returned after $took s"; exit 1; }
echo ok
