#!/usr/bin/env bash
# Sets everything up, builds, and starts Halvane on the built-in simulated motor network.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
exec "${BUILD_DIR:-$root/build}/src/halvane/Halvane" "$@"
