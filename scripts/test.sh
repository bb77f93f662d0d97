#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; the GUI
# tests get a virtual display when there is none.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Release -DCANTABEL_BUILD_TESTS=ON -DCANTABEL_BUILD_BENCH=ON
cmake --build build-tests
cd build-tests
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1200x24" ctest --output-on-failure -j "$(nproc)"
fi
exec ctest --output-on-failure -j "$(nproc)"
