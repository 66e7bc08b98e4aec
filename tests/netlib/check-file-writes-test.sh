#!/usr/bin/env bash
# The file-write check fails on each way of writing a file outside src/platform (one writer at a
# time in a tree of its own, beside code that only reads and the file layer that may write), and
# passes the tree without a writer.
#   usage: check-file-writes-test.sh <check script> <fixture folder>
set -uo pipefail
check=$1
fixture=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
run() { bash "$check" "$1" 2>/dev/null; }

cp -r "$fixture/src" "$work/clean"
if ! out=$(run "$work/clean"); then
  echo "FAIL: the tree without a writer is refused:"; echo "$out"; failures=$((failures + 1))
fi
for writer in "$fixture"/ways/*.cpp; do
  name=$(basename "$writer")
  tree="$work/${name%.cpp}"
  cp -r "$fixture/src" "$tree"
  cp "$writer" "$tree/halvane/$name"
  if out=$(run "$tree"); then
    echo "FAIL: $name passes the check"; failures=$((failures + 1))
  elif ! grep -q "^halvane/$name:[0-9]*: " <<<"$out" || grep -q "platform/\|Reader.cpp" <<<"$out"; then
    echo "FAIL: $name: the check names something else:"; echo "$out"; failures=$((failures + 1))
  else
    echo "ok: $name is named: $(head -1 <<<"$out")"
  fi
done
exit $((failures > 0))
