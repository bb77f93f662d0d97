#!/usr/bin/env bash
# Installs what is missing, builds Release and starts the standalone program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCANTABEL_BUILD_TESTS=OFF -DCANTABEL_BUILD_BENCH=OFF
cmake --build build --target Cantabel_Standalone
exec build/Cantabel_artefacts/Release/Standalone/Cantabel "$@"
