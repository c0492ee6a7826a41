#!/usr/bin/env bash
# Fails unless the runner gave this test private folders (and, when asked,
# a working X display and a sound server with the null sink).
set -eu
case "$HOME" in /tmp/corrabec-test.*) ;; *) echo "HOME not private: $HOME"; exit 1 ;; esac
case "$TMPDIR" in "$(dirname "$HOME")"/tmp) ;; *) echo "TMPDIR not private: $TMPDIR"; exit 1 ;; esac
[ "$(stat -c %a "$XDG_RUNTIME_DIR")" = 700 ] || { echo "runtime dir not private"; exit 1; }
for a in "$@"; do
  case "$a" in
    --xvfb)
      xdpyinfo >/dev/null || { echo "no X display"; exit 1; }
      # The display outlives its last client: a reset would wipe the root
      # window's properties (and drop clients connecting meanwhile).
      xprop -root -f CORRABEC_KEPT 8s -set CORRABEC_KEPT kept
      sleep 0.3 # the server sees the client go; later only risks missing a reset
      kept=
      for _ in $(seq 1 50); do kept=$(xprop -root CORRABEC_KEPT 2>/dev/null) && break; sleep 0.1; done
      case "$kept" in *'"kept"'*) ;; *) echo "the X server reset after its last client: $kept"; exit 1 ;; esac
      ;;
    --pulse) pactl list short sinks | grep -q nullsink || { echo "no null sink"; exit 1; } ;;
  esac
done
if [ $# -eq 0 ]; then
  [ -z "${DISPLAY:-}" ] || { echo "DISPLAY leaked: $DISPLAY"; exit 1; }
  [ "$QT_QPA_PLATFORM" = offscreen ] || { echo "not offscreen"; exit 1; }
  ! pactl info >/dev/null 2>&1 || { echo "a sound server is reachable"; exit 1; }
fi
echo ok
