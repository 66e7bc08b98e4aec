#!/usr/bin/env bash
# Checks that every #include under src/ follows the layer order stated in
# docs/architecture.md ("Layer order": lowest layer first, one layer a line, the
# folders of one layer on one line; a file belongs to the longest folder listed
# that holds it). A file may include its own folder and the layers below it, never
# one above; the folders of one layer include nothing of each other. netlib/sim (the simulated network behind netlib/api) is included only
# by netlib/sim itself: the layers above see the network library through its API
# alone. Includes of a folder outside these layers (Qt, the standard library) are
# not checked.
#   usage: check-includes.sh [source root]   (default: the checkout's src/)
#   HALVANE_LAYER_ORDER names another file holding the order (tests).
# Prints one line per violation and exits 1 when there is any.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
src=${1:-$here/src}
order=${HALVANE_LAYER_ORDER:-$here/docs/architecture.md}
if [[ ! -d "$src" ]]; then
  echo "check-includes: no source folder $src" >&2
  exit 2
fi
src=$(cd "$src" && pwd)

# The fenced block after the "layer-order" marker: "rank folder" pairs.
layers=$(awk '
  /<!-- layer-order/ { marker = 1; next }
  marker && /^```/ { if (inside) exit; inside = 1; next }
  inside && NF { rank++; for (i = 1; i <= NF; i++) print rank, $i }' "$order" 2>/dev/null || true)
if [[ -z "$layers" ]]; then
  echo "check-includes: no layer order in $order" >&2
  exit 2
fi

status=0
find "$src" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) -print0 | sort -z |
  xargs -0 -r awk -v src="$src/" -v layers="$layers" '
    BEGIN {
      n = split(layers, rows, "\n")
      for (i = 1; i <= n; i++) { split(rows[i], f, " "); folder[i] = f[2]; rankOf[i] = f[1] }
    }
    # The longest listed folder holding path: its index, 0 when none does.
    function layer(path,   i, best) {
      best = 0
      for (i = 1; i <= n; i++)
        if (index(path, folder[i] "/") == 1 && (!best || length(folder[i]) > length(folder[best]))) best = i
      return best
    }
    FNR == 1 { file = substr(FILENAME, length(src) + 1); own = layer(file) }
    /^[ \t]*#[ \t]*include[ \t]*[<"]/ {
      if (!own || !match($0, /[<"][^<>"]+[>"]/)) next
      target = substr($0, RSTART + 1, RLENGTH - 2)
      theirs = layer(target)
      if (!theirs) next
      if (index(target, "netlib/sim/") == 1 && index(file, "netlib/sim/") != 1)
        why = "only netlib/sim may include the simulator"
      else if (rankOf[theirs] > rankOf[own])
        why = folder[own] " may not include the higher layer " folder[theirs]
      else if (rankOf[theirs] == rankOf[own] && theirs != own)
        why = folder[own] " and " folder[theirs] " share a layer and include nothing of each other"
      else
        next
      printf "%s:%d: #include \"%s\": %s\n", file, FNR, target, why
      bad = 1
    }
    END { exit bad ? 1 : 0 }' || status=1

if [[ $status -ne 0 ]]; then
  echo "check-includes: includes against the layer order of $order (see above)" >&2
  exit 1
fi
echo "check-includes: every include follows the layer order"
