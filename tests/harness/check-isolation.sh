#!/usr/bin/env bash
# Fails unless the runner gave this test private folders (and, when asked,
# a working X display and a sound server with the null sink).
set -eu
case "$HOME" in /tmp/corrabec-test.*) ;; *) echo "HOME not private: $HOME"; exit 1 ;; esac
case "$TMPDIR" in "$(dirname "$HOME")"/tmp) ;; *) echo "TMPDIR not private: $TMPDIR"; exit 1 ;; esac
[ "$(stat -c %a "$XDG_RUNTIME_DIR")" = 700 ] || { echo "runtime dir not private"; exit 1; }
for a in "$@"; do
  case "$a" in
    --xvfb) xdpyinfo >/dev/null || { echo "no X display"; exit 1; } ;;
    --pulse) pactl list short sinks | grep -q nullsink || { echo "no null sink"; exit 1; } ;;
  esac
done
if [ $# -eq 0 ]; then
  [ -z "${DISPLAY:-}" ] || { echo "DISPLAY leaked: $DISPLAY"; exit 1; }
  [ "$QT_QPA_PLATFORM" = offscreen ] || { echo "not offscreen"; exit 1; }
  ! pactl info >/dev/null 2>&1 || { echo "a sound server is reachable"; exit 1; }
fi
echo ok
