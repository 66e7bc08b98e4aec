#!/usr/bin/env bash
# Checks that every file the program writes goes through platform::writeWhole /
# platform::FileCalls (src/platform/FileCalls.h), which checks every write, the
# sync and the close before a file counts as written: no code outside src/platform
# uses QSaveFile (whose commit() reports success on a full disk and leaves an empty
# file in place of the old one).
#   usage: check-file-writes.sh [source root]   (default: the checkout's src/)
# Prints one line per use ("<file>:<line>: <text>") and exits 1 when there is any.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
src=${1:-$here/src}
if [[ ! -d "$src" ]]; then
  echo "check-file-writes: no source folder $src" >&2
  exit 2
fi
src=$(cd "$src" && pwd)
found=$(cd "$src" && grep -rnw --include='*.h' --include='*.hpp' --include='*.cpp' 'QSaveFile' . |
  sed 's|^\./||' | grep -v '^platform/' || true)
if [[ -n "$found" ]]; then
  echo "$found"
  echo "check-file-writes: use platform::writeWhole (src/platform/FileCalls.h) instead of QSaveFile" >&2
  exit 1
fi
