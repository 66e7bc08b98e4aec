#!/usr/bin/env bash
# Checks that every #include under src/ follows the layer direction
#   platform <- netlib/api <- uitools, script <- controls <- common <- panels <- halvane
# and that netlib/sim (the simulated network behind netlib/api) is included only by
# netlib/sim itself: the layers above see the network library through its API alone.
# Inside the program, the tuner's engine (halvane/tuner) includes no header of its
# phases (halvane/phases): the phases use the engine, and reach it as a list at composition.
# Includes of a folder outside these layers (Qt, the standard library) are not checked.
#   usage: check-includes.sh [source root]   (default: the checkout's src/)
# Prints one line per violation and exits 1 when there is any.
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}
if [[ ! -d "$src" ]]; then
  echo "check-includes: no source folder $src" >&2
  exit 2
fi
src=$(cd "$src" && pwd)

status=0
find "$src" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) -print0 | sort -z |
  xargs -0 -r awk -v src="$src/" '
    function layer(path) {
      if (path ~ /^platform\//) return 0
      if (path ~ /^netlib\/api\//) return 1
      if (path ~ /^netlib\/sim\//) return 2
      if (path ~ /^netlib\//) return 1
      if (path ~ /^(uitools|script)\//) return 3
      if (path ~ /^controls\//) return 4
      if (path ~ /^common\//) return 5
      if (path ~ /^panels\//) return 6
      if (path ~ /^halvane\//) return 7
      return -1
    }
    function name(path) {
      n = split(path, parts, "/")
      return parts[1] == "netlib" && n > 2 ? parts[1] "/" parts[2] : parts[1]
    }
    FNR == 1 { file = substr(FILENAME, length(src) + 1); own = layer(file) }
    /^[ \t]*#[ \t]*include[ \t]*[<"]/ {
      if (own < 0 || !match($0, /[<"][^<>"]+[>"]/)) next
      target = substr($0, RSTART + 1, RLENGTH - 2)
      theirs = layer(target)
      if (theirs < 0) next
      if (theirs == 2 && own != 2)
        why = "only netlib/sim may include the simulator"
      else if (file ~ /^halvane\/tuner\// && target ~ /^halvane\/phases\//)
        why = "halvane/tuner may not include halvane/phases"
      else if (theirs > own && theirs != 2)
        why = name(file) " may not include the higher layer " name(target)
      else
        next
      printf "%s:%d: #include \"%s\": %s\n", file, FNR, target, why
      bad = 1
    }
    END { exit bad ? 1 : 0 }' || status=1

if [[ $status -ne 0 ]]; then
  echo "check-includes: includes against the layer direction (see above)" >&2
  exit 1
fi
echo "check-includes: every include follows the layer direction"
