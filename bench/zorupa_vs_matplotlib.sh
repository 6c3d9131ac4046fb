#!/bin/sh
# zorupa against matplotlib, and the listing's growth with the file's size.
#
# 1. One station from a file to a finished skew-T PNG with its indices:
#    zorupa -png against bench/zorupa_vs_matplotlib.py (matplotlib's skewed
#    axes, the same lines, profiles, parcel, barbs, hodograph and index box),
#    end to end with process start, timed by hyperfine; the ratio of means.
# 2. Listing files of 2 500, 5 000 and 10 000 soundings (the free coded form,
#    detected): the time per sounding at each size (linear when it stays
#    flat), and the list against a run that reads every station and selects
#    none (-id with no match: the library's reading alone).
#
#   bench/zorupa_vs_matplotlib.sh [build-dir] [runs]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-10}
z="$build/zorupa"
py=/usr/bin/python3
src="$root/tests/data/upa_real/oun_19990504_00.xml"
[ -x "$z" ] || cmake --build "$build" -j2 --target zorupa
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export zordefault=/nonexistent

echo "== skew-T PNG of one station (OUN 4 May 1999, surface parcel)"
hyperfine -N --warmup 2 --runs "$runs" --export-json "$tmp/png.json" \
    "$z -it xml -pp par=sfc -png $tmp/z.png $src" \
    "$py $root/bench/zorupa_vs_matplotlib.py $src $tmp/m.png" >/dev/null
$py - "$tmp/png.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
z, m = r[0]["mean"], r[1]["mean"]
print("zorupa     %8.1f ms" % (z * 1000))
print("matplotlib %8.1f ms" % (m * 1000))
print("ratio      %8.1fx faster" % (m / z))
PY

echo "== listing N soundings (free coded form)"
for n in 2500 5000 10000; do
    $py - "$src" "$tmp/big$n.xml" "$n" <<'PY'
import sys
src, out, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
text = open(src).read()
head, rest = text.split("<obs", 1)
obs = "<obs" + rest.rsplit("</zorupa>", 1)[0]
with open(out, "w") as f:
    f.write(head.split("<!--")[0])
    for k in range(n):
        f.write(obs.replace('id="OUN"', 'id="S%05d"' % k).replace('wmo="72357"', 'wmo="%05d"' % (10000 + k)))
    f.write("</zorupa>\n")
PY
    "$z" -it xml -o "$tmp/big$n.upa" -ot freex "$tmp/big$n.xml"
done
hyperfine -N --warmup 1 --runs "$runs" --export-json "$tmp/list.json" \
    "$z $tmp/big2500.upa" "$z $tmp/big5000.upa" "$z $tmp/big10000.upa" \
    "$z -id NONE $tmp/big10000.upa" -i >/dev/null 2>&1
$py - "$tmp/list.json" "$tmp/big10000.upa" <<'PY'
import json, os, sys
r = json.load(open(sys.argv[1]))["results"]
size = os.path.getsize(sys.argv[2])
for res, n in zip(r[:3], (2500, 5000, 10000)):
    print("list %5d soundings %8.1f ms  %6.2f us/sounding" % (n, res["mean"] * 1000, res["mean"] / n * 1e6))
print("read only (no station selected), 10000: %8.1f ms" % (r[3]["mean"] * 1000))
print("list / read only: %.2f; file %.1f MB, listing %.1f MB/s" % (r[2]["mean"] / r[3]["mean"], size / 1e6,
                                                                  size / 1e6 / r[2]["mean"]))
PY
