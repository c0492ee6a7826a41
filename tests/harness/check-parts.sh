#!/usr/bin/env bash
# The harness's --part K/N: the N parts of a program run each of its test
# functions exactly once between them, keep the program's own arguments, and
# a part left without a function fails instead of running the whole program.
set -eu
run=$CORRABEC_TEST_SUPPORT_DIR/isolated-run.sh
program=$(mktemp)
trap 'rm -f "$program"' EXIT
# A stand-in for a Qt Test program: lists its functions as -functions does
# (with a line that is no function), otherwise prints the arguments it got.
cat >"$program" <<'PROGRAM'
#!/bin/sh
for a in "$@"; do
  if [ "$a" = -functions ]; then
    echo "warning: not a function"
    printf '%s()\n' one two three four five six seven
    exit 0
  fi
done
echo "$*"
PROGRAM
chmod +x "$program"

for parts in 1 2 3 7; do
  seen=
  for k in $(seq 1 "$parts"); do
    out=$("$run" --part "$k/$parts" -- "$program" OUTDIR --flag)
    case "$out" in "OUTDIR --flag "*) ;; *) echo "part $k/$parts lost the program's arguments: $out"; exit 1 ;; esac
    seen="$seen ${out#OUTDIR --flag }"
  done
  sorted=$(echo $seen | tr ' ' '\n' | sort | tr '\n' ' ')
  [ "$sorted" = "five four one seven six three two " ] || { echo "$parts parts ran: $seen"; exit 1; }
done
if "$run" --part 8/8 -- "$program" >/dev/null 2>&1; then echo "an empty part ran"; exit 1; fi
echo ok
