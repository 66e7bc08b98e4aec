#!/usr/bin/env bash
# Fuzzes every parser of the program with libFuzzer, each target for a share of
# a bounded time, with a fixed seed so CI runs repeat. Needs clang++ (skipped
# otherwise). Exits non-zero when a target finds a crash; its input is kept as
# FUZZ_BUILD_DIR/<target>-crash-<hash>.
#   FUZZ_SECONDS  total run time shared by the targets (default 24)
#   FUZZ_SEED     libFuzzer seed (default 1)
#   FUZZ_TARGETS  the targets to run, separated by blanks (default all)
#   FUZZ_BUILD_DIR  output folder (default build/fuzz)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# ---- the targets: their sources (relative to the checkout) and sanitizers ----
# The source lists follow the library layout: when a parser's files move, change
# them here and nowhere else.
all_targets="registry_import scenario settings_file command_line script journal_reader"
src_registry_import="fuzz/registry_import_fuzz.cpp src/common/RegistryImportText.cpp src/common/CRegistry.cpp
  src/platform/RegistryHive.cpp src/platform/FileWorker.cpp src/platform/Folders.cpp src/netlib/api/OutsideError.cpp src/netlib/api/SkipFailure.cpp src/platform/DebugOutput.cpp"
# The file layer the hive and the settings store save through (platform::writeWhole, the settings
# notice): from the project's own build, not instrumented.
libs_registry_import="src/platform/libhalvane_platform.a"
src_scenario="fuzz/scenario_fuzz.cpp src/netlib/sim/Scenario.cpp"
# The reader builds on the rest of the network library: linked from the project's
# own build (BUILD_DIR, which the test command builds first), not instrumented.
libs_scenario="src/netlib/libnetlib_sim.a src/netlib/libnetlib_api.a src/platform/libhalvane_platform.a"
qt_scenario="Qt6SerialPort"
src_settings_file="fuzz/settings_file_fuzz.cpp src/netlib/api/XmlRegStore.cpp src/platform/DebugOutput.cpp
  src/platform/Folders.cpp src/netlib/api/OutsideError.cpp"
libs_settings_file="src/platform/libhalvane_platform.a"
src_command_line="fuzz/command_line_fuzz.cpp src/halvane/foundation/CommandLineOptions.cpp"
src_script="fuzz/script_fuzz.cpp src/script/Builtins.cpp src/script/Bytecode.cpp src/script/Compiler.cpp
  src/script/Engine.cpp src/script/ErrorTexts.cpp src/script/Format.cpp src/script/Machine.cpp src/script/Tokenizer.cpp
  src/script/Value.cpp"
src_journal_reader="fuzz/journal_reader_fuzz.cpp src/halvane/journal/JournalFormat.cpp"
sanitizers="-fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined"
extra_scenario=""
# XmlRegStore.cpp keeps its tree as std::pair<QString, Node> inside Node, which
# clang's C++20 mode over libstdc++ 12 refuses (the pair's conditional explicit
# needs Node complete); C++17 compiles the same code.
std_settings_file="c++17"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found, skipped"
  exit 0
fi
build=${BUILD_DIR:-$root/build}
out=${FUZZ_BUILD_DIR:-$build/fuzz}
targets=${FUZZ_TARGETS:-$all_targets}
count=$(wc -w <<<"$targets")
seconds=${FUZZ_SECONDS:-24}
share=$(((seconds + count - 1) / count))
cxx=(clang++)
command -v ccache >/dev/null 2>&1 && cxx=(ccache clang++)
mkdir -p "$out"
read -r -a qt <<<"$(pkg-config --cflags --libs Qt6Core)"

# Build every target at once (each is a few files), then run them one by one.
pids=()
for t in $targets; do
  src_var=src_$t
  extra_var=extra_$t
  std_var=std_$t
  libs_var=libs_$t
  qt_var=qt_$t
  [[ -n ${!src_var:-} ]] || { echo "fuzz: no target named $t" >&2; exit 2; }
  sources=()
  for s in ${!src_var}; do sources+=("$root/$s"); done
  libs=()
  for l in ${!libs_var:-}; do libs+=("$build/$l"); done
  [[ -n ${!qt_var:-} ]] && read -r -a more_qt <<<"$(pkg-config --libs ${!qt_var})" && libs+=("${more_qt[@]}")
  # Built already and no source or header changed since: keep it.
  if [[ -x $out/${t}_fuzz && -z $(find "$root/src" "$root/fuzz" -newer "$out/${t}_fuzz" -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.json' \) -print -quit) && $0 -ot $out/${t}_fuzz ]]; then
    continue
  fi
  # shellcheck disable=SC2086
  "${cxx[@]}" -std="${!std_var:-c++20}" -g -O1 -fPIC $sanitizers ${!extra_var:-} -I"$root/src" "${sources[@]}" "${libs[@]}" "${qt[@]}" \
    -o "$out/${t}_fuzz" >"$out/$t.build.log" 2>&1 &
  pids+=("$!:$t")
done
for p in "${pids[@]}"; do
  if ! wait "${p%%:*}"; then
    cat "$out/${p#*:}.build.log" >&2
    echo "fuzz: building ${p#*:} failed" >&2
    exit 2
  fi
done

failed=()
for t in $targets; do
  mkdir -p "$out/corpus/$t"
  if (cd "$out" && "./${t}_fuzz" -seed="${FUZZ_SEED:-1}" -max_total_time="$share" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$out/$t-" -print_final_stats=1 "$out/corpus/$t" "$root/fuzz/corpus/$t" \
    >"$out/$t.log" 2>&1); then
    echo "fuzz: $t, ${share}s, no crash ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$out/$t.log" |
      grep -o '[0-9]*$') inputs)"
  else
    tail -n 60 "$out/$t.log" >&2
    echo "fuzz: $t found a crash, input kept in $out (log: $out/$t.log)" >&2
    failed+=("$t")
  fi
done
if ((${#failed[@]} > 0)); then
  echo "fuzz: crashes in ${failed[*]}" >&2
  exit 1
fi
