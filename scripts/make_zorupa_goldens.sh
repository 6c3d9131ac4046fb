#!/bin/sh
# Rewrites the golden texts of tests/zorupa_cli_test.py (tests/data/zorupa)
# from the zorupa command on the files of tests/data/upa_real.  Review the
# differences (git diff) before committing them: the reports are also
# checked against the library's own report goldens (tests/data/thm_report).
#   scripts/make_zorupa_goldens.sh [build-dir]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake --build "$build" -j2 --target zorupa
z="$build/zorupa"
real="$root/tests/data/upa_real"
out="$root/tests/data/zorupa"
mkdir -p "$out"
export zordefault=/nonexistent
cd "$real"
files="gap.xml inl_20190130_12.xml jordan_1958.xml oun_19990504_00.xml"
"$z" -it xml $files > "$out/list.txt"
"$z" -it xml -csv $files > "$out/list.csv"
"$z" -it xml -list oun_19990504_00.xml > "$out/oun.list"
"$z" -it xml -report oun_19990504_00.xml > "$out/oun.report"
"$z" -it xml -report -pp par=sfc oun_19990504_00.xml > "$out/oun_sfc.report"
"$z" -it xml -report inl_20190130_12.xml > "$out/inl.report"
"$z" -it xml -report jordan_1958.xml > "$out/jordan.report"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && "$z" -it xml -raw -of raw:oun.raw "$real/oun_19990504_00.xml" >/dev/null 2>&1 && cp oun.raw "$out/oun.raw")
# What each written form gives back (the listing of the file read back).
for form in short long full free freex nc ncr bin xml; do
    "$z" -it xml -o "$tmp/oun.$form" -ot $form oun_19990504_00.xml
    it=""
    case $form in bin) it="-it bin" ;; xml) it="-it xml" ;; esac
    "$z" $it -list "$tmp/oun.$form" > "$out/oun_$form.list"
done
