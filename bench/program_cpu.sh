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
# SHOT (a .png path: a picture of the screen at the end of the last measurement, to check the
# clicks landed), TUNE (seconds: instead of idle and Auto, answer the on-connect prompt with No,
# run the tuning wizard with unlimited rotation and measure that long; a full run takes about
# 230 s of motor time, so 260 covers it; the picture shows the wizard's last page), LOG (a path:
# the program's stderr, with its per-second tick lines, is copied there at the end).
# Needs Xvfb, xdotool and bc (Debian: xvfb xdotool bc; imagemagick for SHOT). Prints
# "<phase> cpu% X" (utime+stime of the process from /proc over the period, in % of one core) and
# "<phase> largest tick us W wall, C cpu" (the longest network tick of the period, its own work and
# every handler of both ticks, in wall time and in the main thread's CPU time: the program writes
# one a second with HALVANE_TICK_REPORT=1).
# The clicks assume the first-start layout on a 1600x1000 screen.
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
# The on-connect prompt's Yes (or No), clicked until the prompt has come (a loaded machine starts
# slowly; once it is gone the spot is an empty part of the main window).
answer="380 276"
[[ -n "$tune" ]] && answer="480 276"
for _ in 1 2 3 4 5; do
  sleep 4
  xdotool mousemove $answer click 1
done
sleep 5
tck=$(getconf CLK_TCK)
cpu() { awk '{print $14+$15}' "/proc/$pid/stat"; }
lines() { wc -l <"$tmp/out.log"; }
# measure <phase> <seconds>: the CPU and the largest tick reported during the period.
measure() {
  local a b t0 t1 l0
  l0=$(lines)
  a=$(cpu); t0=$(date +%s.%N); sleep "$2"; b=$(cpu); t1=$(date +%s.%N)
  echo "$1 cpu% $(echo "scale=2; ($b-$a)*100/$tck/($t1-$t0)" | bc)"
  echo "$1 largest tick us $(tail -n +$((l0 + 1)) "$tmp/out.log" | awk '/^largest tick: / {
    if ($3 > w) w = $3; if ($6 > c) c = $6 } END { print w + 0 " wall, " c + 0 " cpu" }')"
}
shot() { if [[ -n "${SHOT:-}" ]]; then import -window root "$SHOT"; fi; } # imagemagick

if [[ -n "$tune" ]]; then
  next() { xdotool mousemove 641 487 click 1; sleep 1.5; }
  xdotool mousemove 307 190 click 1 # "Run Auto-Tune..." of the chooser
  sleep 3
  xdotool mousemove 166 219 click 1 # the safety warning's box
  sleep 0.5
  next                               # to the torque limit
  next                               # to the mechanical limits
  xdotool mousemove 177 154 click 1 # Unlimited Rotation
  sleep 0.5
  next                               # to the summary
  next                               # to what happens next
  next                               # to the run page
  xdotool mousemove 210 102 click 1 # Run
  measure tune "$tune"
  shot
  exit 0
fi

measure idle "$secs"
xdotool mousemove 746 442 click --repeat 3 1 # the time base box
sleep 0.5
xdotool key ctrl+a type 1
xdotool key Return
sleep 1
xdotool mousemove 668 342 click 1 # Auto
sleep 5
measure auto "$secs"
shot
