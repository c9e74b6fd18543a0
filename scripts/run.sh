#!/usr/bin/env bash
# Builds quelmor and starts it. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"

echo "quelmor is built; the program and its development bank are not in this build yet."
echo "Built tools: build/default/tools/quelmor-tool/quelmor-tool"
