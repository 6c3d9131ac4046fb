#!/usr/bin/env bash
# Installs what is missing, builds, and answers a real query on the bundled
# example defaults file: as one line, then with the full report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target zordef
echo '$ build/zordef -df examples -ou full plotter.background'
build/zordef -df examples -ou full plotter.background
echo '$ build/zordef -df examples -me out2 plotter.background'
build/zordef -df examples -me out2 plotter.background
