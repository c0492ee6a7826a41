#!/usr/bin/env bash
# Runs one test in a world of its own: a fresh HOME, XDG folders and TMPDIR,
# and on request its own Xvfb display, compositor and PulseAudio null sink.
#
#   isolated-run.sh [--xvfb] [--screen WxHxD] [--monitors LAYOUT] [--compositor] [--wm NAME] [--pulse] [--small-fs KB]
#                   [--part K/N] -- CMD [ARG...]
#
# --monitors (for example 1280x800+0+0,1280x800+1280+0) gives the display
# several RandR monitors, which Qt sees as screens of their own: Xvnc at the
# whole desktop's size, split by vnc-split-screens.py (Xvfb's monitors stay one
# screen for Qt). It implies --xvfb; CORRABEC_MONITORS names the layout.
# --wm starts a window manager on the display (openbox or xfwm4), as on a desktop:
# it reparents top-level windows into frames of its own. CORRABEC_WM names it.
# --small-fs mounts a tmpfs of KB kilobytes for the test alone (a mount
# namespace of its own; a user namespace too when not root) and names it in
# CORRABEC_SMALL_FS, so a test can fill a disk up.
# --part K/N runs the K-th of N parts of a Qt Test program: its test
# functions (as -functions lists them) taken in turn, so the parts of a long
# program run side by side under ctest -j and a new function lands in a part
# by itself.
# Without --xvfb the test gets Qt's offscreen platform and no DISPLAY.
# Without --pulse no sound server is reachable (autospawn is off).
set -uo pipefail

xvfb=0; pulse=0; compositor=0; screen=1920x1080x24; smallfs=""; wm=; monitors=; part=
while [ $# -gt 0 ]; do
  case "$1" in
    --xvfb) xvfb=1 ;;
    --pulse) pulse=1 ;;
    --compositor) compositor=1 ;;
    --screen) screen=$2; shift ;;
    --small-fs) smallfs=$2; shift ;;
    --wm) wm=$2; shift ;;
    --monitors) monitors=$2; xvfb=1; shift ;;
    --part) part=$2; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
  shift
done

root=$(mktemp -d /tmp/corrabec-test.XXXXXX)
export HOME=$root/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
export XDG_CACHE_HOME=$HOME/.cache XDG_RUNTIME_DIR=$root/run TMPDIR=$root/tmp
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$HOME/Desktop" "$TMPDIR"
mkdir -m 700 "$XDG_RUNTIME_DIR"
printf 'autospawn = no\n' > "$root/pulse-client.conf"
export PULSE_CLIENTCONFIG=$root/pulse-client.conf
unset PULSE_SERVER DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER
# The web service is a closed local port unless a test starts the fake
# service and points these at it: no test ever reaches another machine.
export CORRABEC_HTTP_BASE=http://127.0.0.1:1 CORRABEC_HTTPS_BASE=http://127.0.0.1:1
export CORRABEC_SAMPLE_POST_URL=http://127.0.0.1:1/sample
export CORRABEC_SETUP_DOWNLOAD_URL=http://127.0.0.1:1/openapi/download CORRABEC_SETUP_AGREEMENT_URL=http://127.0.0.1:1/agreement.html
# Sleep and shut-down commands are never run for real under a test, even by
# one that forgot to replace the power seam.
export CORRABEC_NO_POWER_COMMANDS=1
# Under AddressSanitizer every allocation is unwound with the slow unwinder,
# so that leak suppressions see the Qt plugin a block comes from. A test whose
# leaks need no plugin frames and that allocates heavily asks for the fast
# one (FAST_UNWIND in tests/CMakeLists.txt): the slow one made the settings
# fuzzer fifteen times slower, and the partner library's TLS logins ten times.
if [ -n "${CORRABEC_ASAN_FAST_UNWIND:-}" ] && [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=1"
fi

# Whether a compositing manager holds the display's _NET_WM_CM_S0 selection.
cm_owned() {
  python3 - <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
d = x.XOpenDisplay(None)
sys.exit(0 if d and x.XGetSelectionOwner(d, x.XInternAtom(d, b"_NET_WM_CM_S0", 0)) else 1)
PY
}

# Processes the test left running (a service started in the background by a
# case that failed half-way): they hold the test's output open, and ctest
# waits for that to its time limit. This run's HOME tells them apart.
end_leftovers() {
  local f pid
  for f in $(grep -lsxz "HOME=$HOME" /proc/[0-9]*/environ); do
    pid=${f#/proc/}; pid=${pid%/environ}
    [ "$pid" != $$ ] && kill "$pid" 2>/dev/null
  done
}

pids=()
cleanup() {
  [ $pulse -eq 1 ] && pulseaudio --kill >/dev/null 2>&1
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  end_leftovers
  wait 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ $xvfb -eq 1 ]; then
  exec 3>"$root/display"
  # -noreset: by default the server resets when its last client leaves and
  # drops whoever connects during the reset. Tests often have no X client
  # between two steps (a helper program killed, the engine's next start),
  # which a desktop session, with its window manager, never has.
  if [ -n "$monitors" ]; then
    layout=(${monitors//,/ })
    size=$(python3 -c 'import re,sys; r=[tuple(map(int,re.fullmatch(r"(\d+)x(\d+)\+(\d+)\+(\d+)",a).groups())) for a in sys.argv[1:]]; print("%dx%d" % (max(w+x for w,h,x,y in r), max(h+y for w,h,x,y in r)))' "${layout[@]}")
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    Xvnc -displayfd 3 -noreset -geometry "$size" -depth 24 -SecurityTypes None -localhost -rfbport "$port" \
      -nolisten tcp +extension COMPOSITE >"$root/xvfb.log" 2>&1 &
  else
    Xvfb -displayfd 3 -noreset -screen 0 "$screen" -nolisten tcp +extension RANDR +extension COMPOSITE >"$root/xvfb.log" 2>&1 &
  fi
  pids+=($!)
  exec 3>&-
  # Up to 20 s: a loaded machine has taken more than 5 s to start a server.
  for _ in $(seq 1 400); do [ -s "$root/display" ] && break; sleep 0.05; done
  if [ ! -s "$root/display" ]; then echo "The X server did not start:"; cat "$root/xvfb.log"; exit 1; fi
  export DISPLAY=:$(head -n1 "$root/display")
  export QT_QPA_PLATFORM=xcb
  if [ -n "$monitors" ]; then
    export CORRABEC_MONITORS=$monitors
    for _ in $(seq 1 100); do
      [ "$(xrandr --listmonitors 2>/dev/null | head -n1)" = "Monitors: ${#layout[@]}" ] && break
      python3 "$(dirname "$0")/vnc-split-screens.py" "$port" "${layout[@]}" >/dev/null 2>&1
      sleep 0.1
    done
    if [ "$(xrandr --listmonitors 2>/dev/null | head -n1)" != "Monitors: ${#layout[@]}" ]; then
      echo "The display was not split into $monitors:"; xrandr --listmonitors; exit 1
    fi
  fi
  if [ $compositor -eq 1 ]; then
    xcompmgr >/dev/null 2>&1 &
    pids+=($!)
    # Ready when it owns the compositing manager's selection; a window shown
    # before that is painted without it on a busy machine.
    for _ in $(seq 1 200); do cm_owned && break; sleep 0.05; done
  fi
  if [ -n "$wm" ]; then
    case "$wm" in
      openbox) openbox --sm-disable --config-file /dev/null >"$root/wm.log" 2>&1 & ;;
      # Its settings come over a session bus of its own. Its compositor stays
      # off: on Xvfb nothing it draws reaches a capture of the root (a
      # recording would hold only the desktop); --compositor adds xcompmgr.
      xfwm4) dbus-run-session -- xfwm4 --compositor=off --sm-client-disable >"$root/wm.log" 2>&1 & ;;
      *) echo "unknown window manager $wm"; exit 1 ;;
    esac
    pids+=($!)
    export CORRABEC_WM=$wm
    # Ready when it has claimed the screen (_NET_SUPPORTING_WM_CHECK on the root).
    for _ in $(seq 1 400); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
  fi
else
  unset DISPLAY
  export QT_QPA_PLATFORM=offscreen
fi

if [ $pulse -eq 1 ]; then
  pulseaudio -n --daemonize=yes --exit-idle-time=-1 --log-target=file:"$root/pulse.log" \
    --load="module-null-sink sink_name=nullsink" --load=module-native-protocol-unix >/dev/null 2>&1
  for _ in $(seq 1 400); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
  pactl set-default-sink nullsink >/dev/null 2>&1
  pactl set-default-source nullsink.monitor >/dev/null 2>&1
fi

if [ -n "$part" ]; then
  k=${part%/*}; n=${part#*/}
  listed=$("$@" -functions) || { echo "The test program did not list its functions:"; echo "$listed"; exit 1; }
  chosen=()
  i=0
  while read -r fn; do
    case "$fn" in *"()") ;; *) continue ;; esac
    [ $((i % n + 1)) -eq "$k" ] && chosen+=("${fn%()}")
    i=$((i + 1))
  done <<<"$listed"
  if [ ${#chosen[@]} -eq 0 ]; then echo "Part $part holds no test function."; exit 1; fi
  set -- "$@" "${chosen[@]}"
fi

if [ -n "$smallfs" ]; then
  mkdir "$root/small"
  export CORRABEC_SMALL_FS=$root/small
  if [ "$(id -u)" -eq 0 ]; then ns=(unshare --mount --propagation private); else ns=(unshare --user --map-root-user --mount); fi
  "${ns[@]}" sh -c 'mount -t tmpfs -o "size=${1}k,mode=0700" tmpfs "$2" && shift 2 && exec "$@"' sh "$smallfs" "$root/small" "$@"
  exit $?
fi

"$@"
