#!/usr/bin/env bash
# Fuzzes the registry import parser with libFuzzer for a bounded time.
# Needs clang++ (skipped otherwise). Exits non-zero when the fuzzer finds a crash.
#   FUZZ_SECONDS  run time (default 20)   FUZZ_SEED  libFuzzer seed (default 1, so CI runs repeat)
#     FUZZ_BUILD_DIR  output folder (default build/fuzz)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found, skipped"
  exit 0
fi
out=${FUZZ_BUILD_DIR:-$root/build/fuzz}
seconds=${FUZZ_SECONDS:-20}
mkdir -p "$out/corpus"
# shellcheck disable=SC2046
clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address -I"$root/src" \
  "$root/fuzz/registry_import_fuzz.cpp" "$root/src/common/RegistryImportText.cpp" "$root/src/common/CRegistry.cpp" \
  "$root/src/platform/RegistryHive.cpp" "$root/src/platform/Folders.cpp" "$root/src/netlib/api/OutsideError.cpp" \
  $(pkg-config --cflags --libs Qt6Core) -o "$out/registry_import_fuzz"
cd "$out"
./registry_import_fuzz -seed="${FUZZ_SEED:-1}" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
  "$out/corpus" "$root/fuzz/corpus/registry_import"
echo "fuzz: registry import parser, ${seconds}s, no crash"
