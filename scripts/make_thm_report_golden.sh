#!/bin/sh
# Rewrites the golden files of tests/thm_report_test.cpp (tests/data/thm_report):
# the sounding report of the real soundings of tests/data/ua_calc with each
# parcel choice, every risk wording at its threshold edges, and the raw
# sounding files. Review the differences (git diff) before committing them:
# the risk lines are also checked against hand-written texts in the test.
#   scripts/make_thm_report_golden.sh [build-dir]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-report}
cmake --build "$build" -j2 --target thm_report_test
mkdir -p "$root/tests/data/thm_report"
ZOR_UPDATE_GOLDEN=1 "$build/tests/thm_report_test" >/dev/null
"$build/tests/thm_report_test"
