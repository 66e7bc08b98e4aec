#!/usr/bin/env bash
# CPU and largest tick of the running program, as a user leaves it: idle on a simulated network
# with the main window only, then the scope in Auto at 1 ms/div, in the same run; or (TUNE=<seconds>)
# a full run of the tuning wizard on "Axis A" with unlimited rotation.
#
# Usage: bench/program_cpu.sh [scenario] [seconds]
#   scenario  HALVANE_SIM value (empty: the built-in network with two motors;
#             bench/scenarios/sixteen-motors.json: one hub with 16 motors)
#   seconds   length of each measurement (default 30)
# Environment: HALVANE_BIN (default build/src/halvane/Halvane), DISPLAY_NUMBER (default 97),
# SHOT (a .png path: a picture of the screen at the end of the last measurement), TUNE (seconds:
# instead of idle and Auto, answer the on-connect prompt with No, run the tuning wizard with
# unlimited rotation and measure that long; a full run takes about 160-190 s of motor time, so 260
# covers it; the picture shows the wizard's last page), RUNS (with TUNE: that many runs one after
# the other in the same program, each measured as its own phase "tune", "tune2", ...: Back to
# "About to Begin", Next and Run again; the resident memory after each), LOG (a path: the program's stderr, with its
# per-second tick lines, is copied there at the end).
# Needs Xvfb, xdotool and bc (Debian: xvfb xdotool bc; imagemagick for SHOT). Prints
# "<phase> cpu% X" (utime+stime of the process from /proc over the period, in % of one core) and
# "<phase> largest tick us W wall, C cpu (page faults: F minor, M major)" (the longest network tick
# of the period, its own work and every handler of both ticks, in wall time and in the main thread's
# CPU time, with the main thread's page faults in the tick of the most CPU time: the program writes
# one a second with HALVANE_TICK_REPORT=1), "<phase> seconds over 2 ms N of M" (the seconds of the
# period whose longest tick took more than 2 ms of CPU, with the page faults of each) and "<phase> load average A / B" (the
# machine's one-minute load average at the period's start and end: the figures depend on it) and
# "<phase> rss kB R" (the program's resident memory at the period's end).
# Before the phases, "attach ..." gives the tick figures of the start up to the on-connect prompt,
# whose longest tick is the program's first attach of a motor.
# Each window is found by its title (xdotool search --name) and clicked at points of its own, so the
# screen's size and where the windows open do not matter. The script fails (exit status 1, with the
# reason) when a window does not come or does not go as a click should make it, and when what it
# measures did not happen: the on-connect prompt still open, no sweep of the scope in Auto, or no
# "Complete Tuning" in the program's output by the end of a tuning run's measurement.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${HALVANE_BIN:-$root/build/src/halvane/Halvane}
sim=${1:-}
secs=${2:-30}
tune=${TUNE:-}
tmp=$(mktemp -d)
mkdir -p "$tmp"/{home,config,data,cache,run}
chmod 700 "$tmp/run"
export DISPLAY=:${DISPLAY_NUMBER:-97}
Xvfb "$DISPLAY" -screen 0 1600x1000x24 >/dev/null 2>&1 &
xpid=$!
pid=
trap 'kill $pid $xpid 2>/dev/null; if [[ -n "${LOG:-}" ]]; then cp "$tmp/out.log" "$LOG"; fi; rm -rf "$tmp"' EXIT
sleep 1
HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache \
  XDG_RUNTIME_DIR=$tmp/run TMPDIR=$tmp HALVANE_SIM="$sim" HALVANE_TICK_REPORT=1 "$bin" >"$tmp/out.log" 2>&1 &
pid=$!

fail() { echo "program_cpu.sh: $*" >&2; exit 1; }
# window <title regex> [seconds]: the id of the visible window with that title, once it is there.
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
# gone <window id>: waits until that window is no longer shown.
gone() {
  for _ in $(seq 40); do
    xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.25
  done
  fail "the window \"$(xdotool getwindowname "$1" 2>/dev/null)\" is still open"
}
# click <window id> <x> <y>: a click at a point of the window (from its top left corner; a negative
# coordinate counts from its right or bottom edge).
click() {
  local WIDTH HEIGHT x=$2 y=$3
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=')"
  ((x < 0)) && x=$((WIDTH + x))
  ((y < 0)) && y=$((HEIGHT + y))
  xdotool mousemove --window "$1" "$x" "$y" click 1
}
# title <window id> <title>: the window shows that title (the wizard names each page).
title() {
  for _ in $(seq 20); do
    [[ "$(xdotool getwindowname "$1")" == "$2" ]] && return 0
    sleep 0.25
  done
  fail "expected the page \"$2\", the window shows \"$(xdotool getwindowname "$1")\""
}

load() { cut -d' ' -f1 /proc/loadavg; }
# ticks <phase> <file>: the largest tick of the tick lines in the file, and how many of their seconds
# had a tick above 2 ms of CPU.
ticks() {
  # (a build that reports no page faults: the figures without them)
  echo "$1 largest tick us $(awk '/^largest tick: / {
    if ($3 > w) w = $3; if ($6 > c) { c = $6; f = $9 == "with" ? $10 " minor, " $13 " major" : "" } } END {
    print w + 0 " wall, " c + 0 " cpu" (f != "" ? " (page faults: " f ")" : "") }' "$2")"
  echo "$1 seconds over 2 ms $(awk '/^largest tick: / { n++; if ($6 > 2000) { o++; if ($9 == "with") f = f " " $10 "/" $13 } }
    END { print o + 0 " of " n + 0 (f != "" ? " (page faults, minor/major:" f ")" : "") }' "$2")"
}

# The on-connect prompt: Yes (the tuning fits) or, for the tuning run, No.
prompt=$(window '^Verify .*Tuning$' 120)
# The program's start up to the prompt: its first attach of a motor is the longest tick there (the
# tick lines come once a second: the one of the attach's second is in after a second and a half).
sleep 1.5
ticks attach "$tmp/out.log"
if [[ -n "$tune" ]]; then click "$prompt" 275 255; else click "$prompt" 175 255; fi
gone "$prompt"
sleep 5
tck=$(getconf CLK_TCK)
cpu() { awk '{print $14+$15}' "/proc/$pid/stat"; }
lines() { wc -l <"$tmp/out.log"; }
# measure <phase> <seconds>: the CPU, the largest tick and the seconds over 2 ms reported during the
# period, with the machine's load average (1 minute) at its start and end; the tick lines of the
# period stay in $tmp/period.log.
measure() {
  local a b t0 t1 l0 la0
  l0=$(lines)
  la0=$(load)
  a=$(cpu); t0=$(date +%s.%N); sleep "$2"; b=$(cpu); t1=$(date +%s.%N)
  tail -n +$((l0 + 1)) "$tmp/out.log" >"$tmp/period.log"
  last_cpu=$(echo "scale=2; ($b-$a)*100/$tck/($t1-$t0)" | bc)
  echo "$1 cpu% $last_cpu"
  ticks "$1" "$tmp/period.log"
  echo "$1 load average $la0 / $(load)"
  echo "$1 rss kB $(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")"
}
shot() { if [[ -n "${SHOT:-}" ]]; then import -window root "$SHOT"; fi; } # imagemagick

if [[ -n "$tune" ]]; then
  chooser=$(window '^Modify .*Tuning$')
  click "$chooser" 68 61 # "Run Auto-Tune..."
  gone "$chooser"
  wizard=$(window '^Safety Warning$')
  next() { click "$wizard" -77 -26; } # Next, at the wizard's bottom right
  click "$wizard" 23 219 # the safety warning's box
  sleep 0.5
  next; title "$wizard" "Auto-Tune Torque Limit"
  next; title "$wizard" "Mechanical Limits"
  click "$wizard" 34 154 # Unlimited Rotation
  sleep 0.5
  next; title "$wizard" "Auto-Tune Set-Up Summary"
  next; title "$wizard" "About to Begin"
  next; title "$wizard" "Auto-Tune"
  for run in $(seq "${RUNS:-1}"); do
    if ((run > 1)); then
      # The same run again: Back to "About to Begin", Next, Run.
      click "$wizard" -160 -26 # Back, left of Next
      title "$wizard" "About to Begin"
      next; title "$wizard" "Auto-Tune"
    fi
    click "$wizard" 68 102 # Run
    sleep 2
    (($(grep -c 'Auto-tune Start' "$tmp/out.log") >= run)) || fail "Run did not start run $run"
    phase=tune
    ((run > 1)) && phase=tune$run
    measure "$phase" "$tune"
    (($(grep -c 'Complete Tuning' "$tmp/out.log") >= run)) ||
      fail "run $run did not complete within $tune s (no \"Complete Tuning\")"
  done
  shot
  exit 0
fi

measure idle "$secs"
idle_cpu=$last_cpu
main=$(window '^Halvane ')
click "$main" 746 442 # the time base box
xdotool click --repeat 2 1
sleep 0.5
xdotool key ctrl+a type 1
xdotool key Return
sleep 1
click "$main" 646 342 # Auto
sleep 5
measure auto "$secs"
shot
# A sweep's repaint and its showing come once the network's tick has returned, outside the tick
# lines: a scope that sweeps shows in the program's CPU, several times its idle share.
(($(echo "$last_cpu > 2 * $idle_cpu" | bc))) ||
  fail "the scope did not sweep in Auto (its CPU $last_cpu % against $idle_cpu % idle)"
