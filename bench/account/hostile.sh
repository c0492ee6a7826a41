#!/usr/bin/env bash
# Runs hostilebench once per hostile mode and round, each in a world of its
# own with its own Xvfb display (tests/support/isolated-run.sh --xvfb), and
# prints what each printed.
#
#   hostile.sh HOSTILEBENCH [ROUNDS [MODE...]]
set -uo pipefail
bench=${1:?hostilebench}
rounds=${2:-3}
shift 2 2>/dev/null || shift $#
modes=("$@")
[ ${#modes[@]} -gt 0 ] || modes=(status_line header_line header_lines byte_a_second body_byte_a_second icon_picture)
here=$(cd "$(dirname "$0")" && pwd)
for round in $(seq 1 "$rounds"); do
  echo "round $round"
  for mode in "${modes[@]}"; do
    "$here/../../tests/support/isolated-run.sh" --xvfb -- "$bench" "$mode" 2>/dev/null
    status=$?
    [ $status -eq 0 ] || echo "$mode: hostilebench ended with status $status"
  done
done
