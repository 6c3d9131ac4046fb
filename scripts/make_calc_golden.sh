#!/bin/sh
# Rewrites tests/data/calc/physical.golden: the exact results of every
# thermodynamic formula over a physical grid of arguments, the reference that
# tests/calc_sweep_test.cpp holds the formulas to bit for bit. Only rewrite it
# when a formula is meant to change inside the atmosphere's range.
#   scripts/make_calc_golden.sh [build-dir]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake --build "$build" -j2 --target calc_sweep_test
mkdir -p "$root/tests/data/calc"
ZOR_UPDATE_GOLDEN=1 "$build/tests/calc_sweep_test" --gtest_filter='FormulaSweep.PhysicalValuesKeepTheirBits' >/dev/null
"$build/tests/calc_sweep_test"
