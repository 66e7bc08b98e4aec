#!/usr/bin/env bash
# The running program on a slow disk: does anything the user does make the GUI thread wait for it?
# Each fsync and fdatasync of the program waits 50 ms first (bench/slowsync/slow_fsync.cpp, loaded
# with LD_PRELOAD; SLOW_MS sets another delay, SLOW_MS=0 runs without the shim as the fast disk).
# The program runs under Xvfb with a window manager, driven with xdotool, through four phases:
#   idle    the main window alone, 8 s
#   pick    a motor picked in the tree and the first one again, five times (the on-connect
#           question answered Yes each time)
#   dialog  File > Load Configuration... opened and closed with its Cancel button, five times
#   area    the tuning wizard's "Set Auto-Tune Area Under Power" page: Ctrl held, the motor driven
#           CW then CCW by holding their buttons, 3 s each, twice, then the wizard cancelled
#   cursor  the scope's cursor A dragged across the graph and back, 40 moves
# For each it prints "<phase> largest tick gap ms G, median of the seconds M, seconds over 100 ms O
# of N": the longest wall time between the starts of two TimerTicks (the tick whose hot-key poll
# serves a stop key) in the phase, the median of each second's longest, and the seconds whose
# longest passed 100 ms, from the program's "largest tick gap" lines (HALVANE_TICK_REPORT=1 with
# HALVANE_TICK_GAPS=1; 50 ms is the tick's period), and
# "<phase> syncs main M, other O": the syncs the shim saw on the GUI thread and on the others.
#
# Usage: bench/slow_disk_probe.sh     Environment: HALVANE_BIN (default build/src/halvane/Halvane),
# SHIM (default build/bench/libslow_fsync.so), SLOW_MS (default 50), DISPLAY_NUMBER (default 96),
# LOG (a path: the program's stderr is copied there at the end), SYNCS (a path: the shim's lines, one
# per sync: "<main|other> <ms since the epoch> <file>").
# Needs Xvfb, openbox and xdotool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${HALVANE_BIN:-$root/build/src/halvane/Halvane}
shim=${SHIM:-$root/build/bench/libslow_fsync.so}
slow=${SLOW_MS:-50}
tmp=$(mktemp -d)
mkdir -p "$tmp"/{home,config,data,cache,run}
chmod 700 "$tmp/run"
export DISPLAY=:${DISPLAY_NUMBER:-96}
Xvfb "$DISPLAY" -screen 0 1600x1000x24 >/dev/null 2>&1 &
xpid=$!
sleep 1
openbox >/dev/null 2>&1 &
wmpid=$!
pid=
trap 'kill $pid 2>/dev/null; sleep 0.5; kill $wmpid $xpid 2>/dev/null; if [[ -n "${LOG:-}" ]]; then cp "$tmp/out.log" "$LOG"; fi; if [[ -n "${SYNCS:-}" ]]; then cp "$tmp/syncs.log" "$SYNCS" 2>/dev/null; fi; rm -rf "$tmp"' EXIT
sleep 1
preload=
((slow > 0)) && preload=$shim
HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache \
  XDG_RUNTIME_DIR=$tmp/run TMPDIR=$tmp HALVANE_TICK_REPORT=1 HALVANE_TICK_GAPS=1 \
  HALVANE_SLOW_SYNC_MS=$slow HALVANE_SLOW_SYNC_LOG=$tmp/syncs.log LD_PRELOAD=$preload \
  "$bin" >"$tmp/out.log" 2>&1 &
pid=$!

fail() { echo "slow_disk_probe.sh: $*" >&2; exit 1; }
window() {
  local id
  for _ in $(seq $((${2:-60} * 4))); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    kill -0 "$pid" 2>/dev/null || fail "the program ended (waiting for \"$1\")"
    sleep 0.25
  done
  fail "no window \"$1\" came"
}
gone() {
  for _ in $(seq 40); do
    xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.25
  done
  fail "the window \"$(xdotool getwindowname "$1" 2>/dev/null)\" is still open"
}
# at <window id> <x> <y>: the pointer at a point of the window (a negative coordinate counts from
# its right or bottom edge).
at() {
  local WIDTH HEIGHT x=$2 y=$3
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=')"
  ((x < 0)) && x=$((WIDTH + x))
  ((y < 0)) && y=$((HEIGHT + y))
  xdotool mousemove --window "$1" "$x" "$y"
}
click() { at "$@"; xdotool click 1; }
title() {
  for _ in $(seq 20); do
    [[ "$(xdotool getwindowname "$1")" == "$2" ]] && return 0
    sleep 0.25
  done
  fail "expected the page \"$2\", the window shows \"$(xdotool getwindowname "$1")\""
}
now() { date +%s%3N; }
lines() { wc -l <"$tmp/out.log"; }
# phase <name> <command...>: runs the command, then reports the tick gaps and the syncs of its time.
phase() {
  local name=$1 l0 t0 t1
  shift
  sleep 1.2 # the report of the second before is out
  l0=$(lines)
  t0=$(now)
  "$@"
  sleep 1.2 # the report of the last second is out
  t1=$(now)
  tail -n +$((l0 + 1)) "$tmp/out.log" | awk '/^largest tick gap: / { print $4 / 1000 }' | sort -n |
    awk -v n="$name" '{ v[++c] = $1; if ($1 > 100) o++ }
      END { printf "%s largest tick gap ms %.1f, median of the seconds %.1f, seconds over 100 ms %d of %d\n",
        n, v[c], v[int((c + 1) / 2)], o, c }'
  touch "$tmp/syncs.log"
  awk -v a="$t0" -v b="$t1" -v n="$name" '$2 >= a && $2 <= b { s[$1]++ }
    END { printf "%s syncs main %d, other %d\n", n, s["main"], s["other"] }' "$tmp/syncs.log"
}
answer() { # the on-connect question: Yes
  local q
  q=$(window '^Verify .*Tuning$' 60)
  click "$q" 175 255
  gone "$q"
}

answer
main=$(window '^Halvane ')
sleep 3

idle() { sleep 8; }
pick() {
  for _ in 1 2 3 4 5; do
    click "$main" 67 86 # "01: Axis B" in the tree
    answer
    sleep 0.5
    click "$main" 67 68 # "00: Axis A"
    answer
    sleep 0.5
  done
}
dialog() {
  local d
  for _ in 1 2 3 4 5; do
    xdotool key ctrl+o
    d=$(window '^Load Configuration' 20)
    sleep 0.5
    click "$d" -45 -14 # Cancel
    gone "$d"
    sleep 0.5
  done
}
area() {
  local w
  click "$main" 99 8 # Setup
  sleep 0.5
  click "$main" 142 117 # Auto-tune...
  w=$(window '^Safety Warning$' 20)
  click "$w" 23 219 # the warning's box
  sleep 0.5
  click "$w" -77 -26; title "$w" "Auto-Tune Torque Limit"
  click "$w" -77 -26; title "$w" "Mechanical Limits" # Limited Rotation, as it comes
  click "$w" -77 -26; title "$w" "Set Auto-Tune Area"
  click "$w" 22 204 # use power
  sleep 0.5
  click "$w" -77 -26; title "$w" "Set Auto-Tune Area Under Power"
  for _ in 1 2; do
    for button in 104 471; do # CW, CCW
      xdotool keydown ctrl
      sleep 0.3
      at "$w" "$button" 242
      xdotool mousedown 1
      sleep 3
      xdotool mouseup 1
      xdotool keyup ctrl
      sleep 0.3
    done
  done
  click "$w" 47 -26 # Cancel
  sleep 1
  xdotool key Return # Yes: the progress is given up
  gone "$w"
}
cursor() {
  local x
  at "$main" 395 418 # cursor A's line on the scope graph
  xdotool mousedown 1
  for x in $(seq 395 -4 300) $(seq 300 4 395); do
    at "$main" "$x" 418
    sleep 0.05
  done
  xdotool mouseup 1
}

echo "slow disk: $slow ms per sync"
phase idle idle
phase pick pick
phase dialog dialog
phase area area
phase cursor cursor
