#!/usr/bin/env bash
# CPU of the running program, as a user leaves it: idle on a simulated network with
# the main window only, then the scope in Auto at 1 ms/div, in the same run.
#
# Usage: bench/program_cpu.sh [scenario] [seconds]
#   scenario  HALVANE_SIM value (empty: the built-in network with two motors;
#             bench/scenarios/sixteen-motors.json: one hub with 16 motors)
#   seconds   length of each measurement (default 30)
# Environment: HALVANE_BIN (default build/src/halvane/Halvane), DISPLAY_NUMBER (default 97),
# SHOT (a .png path: a picture of the screen in Auto, to check the clicks landed).
# Needs Xvfb, xdotool and bc (Debian: xvfb xdotool bc). Prints "idle cpu% X" and
# "auto cpu% Y": utime+stime of the process from /proc over the period, in % of one core.
# The clicks assume the first-start layout: the on-connect prompt's Yes, the scope's
# time base box and its Auto option.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${HALVANE_BIN:-$root/build/src/halvane/Halvane}
sim=${1:-}
secs=${2:-30}
tmp=$(mktemp -d)
mkdir -p "$tmp"/{home,config,data,cache,run}
chmod 700 "$tmp/run"
export DISPLAY=:${DISPLAY_NUMBER:-97}
Xvfb "$DISPLAY" -screen 0 1600x1000x24 >/dev/null 2>&1 &
xpid=$!
pid=
trap 'kill $pid $xpid 2>/dev/null; rm -rf "$tmp"' EXIT
sleep 1
HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache \
  XDG_RUNTIME_DIR=$tmp/run TMPDIR=$tmp HALVANE_SIM="$sim" "$bin" >"$tmp/out.log" 2>&1 &
pid=$!
# The on-connect prompt's Yes, clicked until the prompt has come (a loaded machine starts slowly;
# once it is gone the spot is an empty part of the main window).
for _ in 1 2 3 4 5; do
  sleep 4
  xdotool mousemove 380 276 click 1
done
sleep 5
tck=$(getconf CLK_TCK)
cpu() { awk '{print $14+$15}' "/proc/$pid/stat"; }
measure() {
  local a b t0 t1
  a=$(cpu); t0=$(date +%s.%N); sleep "$secs"; b=$(cpu); t1=$(date +%s.%N)
  echo "scale=2; ($b-$a)*100/$tck/($t1-$t0)" | bc
}
echo "idle cpu% $(measure)"
xdotool mousemove 746 442 click --repeat 3 1 # the time base box
sleep 0.5
xdotool key ctrl+a type 1
xdotool key Return
sleep 1
xdotool mousemove 668 342 click 1 # Auto
sleep 5
if [[ -n "${SHOT:-}" ]]; then import -window root "$SHOT"; fi # the window in Auto (imagemagick)
echo "auto cpu% $(measure)"
