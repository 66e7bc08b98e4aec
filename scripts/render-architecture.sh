#!/usr/bin/env bash
# Renders docs/architecture.dot into docs/architecture.svg and docs/architecture.png
# (needs Graphviz's dot: apt-get install graphviz). Run it after changing the .dot
# and commit the three files together.
set -euo pipefail
docs=$(cd "$(dirname "$0")/../docs" && pwd)
command -v dot >/dev/null || { echo "render-architecture: dot not found (apt-get install graphviz)" >&2; exit 2; }
dot -Tsvg "$docs/architecture.dot" -o "$docs/architecture.svg"
dot -Tpng -Gdpi=110 "$docs/architecture.dot" -o "$docs/architecture.png"
echo "render-architecture: wrote $docs/architecture.svg and $docs/architecture.png"
