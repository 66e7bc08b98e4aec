#!/usr/bin/env bash
# Refreshes the user manual's pictures from the tests' pictures of the windows.
#
# The manual (resources/manual/HalvaneManual.html) shows pictures the tests save
# (build/screens/<name>.png, see tests/support/TestPaths.h); it names each as
# src="ManualPictures/<name>.png". This copies every picture the manual names from the
# screens folder into resources/manual/ManualPictures/ and removes the ones it no longer
# names. Run the tests first (scripts/test.sh, or ctest in the build folder).
#
#   scripts/manual-pictures.sh [screens folder]    (default: build/screens)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
screens=${1:-${BUILD_DIR:-$root/build}/screens}
manual=$root/resources/manual/HalvaneManual.html
target=$root/resources/manual/ManualPictures
mkdir -p "$target"
mapfile -t names < <(grep -o 'src="ManualPictures/[^"]*\.png"' "$manual" | sed 's/^src="ManualPictures\///; s/"$//' | sort -u)
missing=0
for name in "${names[@]}"; do
  if [[ -f "$screens/$name" ]]; then
    cp "$screens/$name" "$target/$name"
  else
    echo "no $name in $screens (run the tests first)" >&2
    missing=1
  fi
done
for file in "$target"/*.png; do
  [[ -e "$file" ]] || continue
  keep=0
  for name in "${names[@]}"; do [[ "$(basename "$file")" == "$name" ]] && keep=1; done
  if [[ $keep == 0 ]]; then rm "$file"; echo "removed $(basename "$file") (the manual no longer shows it)"; fi
done
echo "${#names[@]} pictures in $target"
exit $missing
