#!/usr/bin/env bash
# Runs a command in a private X server: Xvfb on a display number of its own
# (1024 x 768, 24 bits, no TCP, a cookie of its own), with the openbox window
# manager when it is installed and --wm is given; both are ended by their
# process ids when the command ends. The command's exit status is returned.
# Usage: scripts/with-xvfb.sh [--wm] COMMAND [ARGS...]
set -euo pipefail
wm=0
if [ "${1:-}" = "--wm" ]; then wm=1; shift; fi
[ $# -gt 0 ] || { echo "usage: with-xvfb.sh [--wm] COMMAND [ARGS...]" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "with-xvfb: Xvfb is missing (scripts/setup.sh installs it)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid="" wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The first free number from 140 up that Xvfb takes (another program may take
# a number between the look and the start: then the next one).
auth=$work/Xauthority
: > "$auth"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
display=""
for n in $(seq 140 199); do
  if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then continue; fi
  xauth -q -f "$auth" add ":$n" . "$cookie"
  Xvfb ":$n" -auth "$auth" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
    display=":$n"
    break
  fi
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
done
[ -n "$display" ] || { echo "with-xvfb: no free X display" >&2; exit 1; }
export DISPLAY=$display XAUTHORITY=$auth QT_QPA_PLATFORM=xcb

if [ "$wm" = 1 ] && command -v openbox >/dev/null; then
  openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm_pid=$!
  sleep 0.5
fi

status=0
"$@" || status=$?
exit "$status"
