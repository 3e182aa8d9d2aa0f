#!/usr/bin/env bash
# Remakes the pictures of docs/architecture.md from their graphviz sources:
#   docs/architecture-layers.dot -> docs/architecture-layers.png
#   docs/architecture-run.dot    -> docs/architecture-run.png
# Needs graphviz (Debian's package "graphviz"); the build and the tests do not.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v dot >/dev/null || { echo "architecture: graphviz is missing (apt-get install graphviz)" >&2; exit 1; }
for name in architecture-layers architecture-run; do
  dot -Tpng -Gdpi=110 "docs/$name.dot" -o "docs/$name.png"
done
echo "architecture: docs/architecture-layers.png docs/architecture-run.png"
