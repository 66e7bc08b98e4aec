#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer
# in a build folder of its own and runs every test under them. The first report
# stops the test that made it, so a clean run means no finding at all.
#   SANITIZE_BUILD_DIR  build folder (default build-sanitize beside build/)
#   SANITIZE_JOBS       compile and test jobs (default 3)
#   further arguments   passed to ctest (for example -R registry)
# Reports that come from the system's own libraries (Qt, fontconfig, ...) and
# not from our code are listed, each with its reason, in
# scripts/sanitize-lsan.supp and scripts/sanitize-ubsan.supp.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SANITIZE_BUILD_DIR:-$root/build-sanitize}
jobs=${SANITIZE_JOBS:-3}
flags="-fsanitize=address,undefined -fno-omit-frame-pointer"

# -O1 -g1: line tables are all the reports need, and they keep the build small
# (the sanitized test programs are large) and quicker to compile.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
# The set-up installs missing packages and builds the folder configured above.
BUILD_DIR=$build HALVANE_JOBS=$jobs "$root/scripts/setup.sh"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/scripts/sanitize-ubsan.supp"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitize-lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
