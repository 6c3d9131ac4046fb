#!/usr/bin/env bash
# zorgrid beside ecCodes' grib_ls and CDO on large GRIB2 files, the four
# ratios measured in one run (hyperfine), with the machine's load:
#   1. inventory of 100 000 messages        zorgrid        / grib_ls, cdo sinfo
#   2. statistics of every field            zorgrid -s     / cdo infon
#      (343 fields x 10 512 points, complex packing; and a 0.25-degree file)
#   3. values at 1 000 points of one field  zorgrid -pfile / cdo remapnn, grib_ls -l
#   4. CF netCDF of a whole file            zorgrid -o .nc / cdo -f nc copy
# Ratios are given on wall-clock time and on CPU time (user + system); the
# latter is the steadier on a machine others share. The script also checks
# that the values agree (points with cdo's nearest neighbour and
# grib_ls; the netCDF file bit for bit with the decoded fields).
#
#   bench/zorgrid_vs_peers.sh [BUILD_DIR [DATA_DIR]]
# The files are made by scripts/make_zorgrid_bench_files.py when absent.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
data=${2:-$build/bench-data}
Z=$build/zorgrid
PY=/usr/bin/python3
[ -x "$Z" ] || { echo "no $Z: build the zorgrid target first" >&2; exit 1; }
[ -f "$data/many.grb2" ] || $PY "$root/scripts/make_zorgrid_bench_files.py" "$data"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export zordefault=/nonexistent

grib_copy -w count=1 "$data/quarter.grb2" "$tmp/one.grb2"
$PY - "$data/points.txt" "$tmp/points.grid" <<'PYEOF'
import sys
pts = [l.split() for l in open(sys.argv[1]) if l.strip()]
with open(sys.argv[2], "w") as f:
    f.write("gridtype = unstructured\ngridsize = %d\n" % len(pts))
    f.write("xvals = %s\n" % " ".join(p[1] for p in pts))
    f.write("yvals = %s\n" % " ".join(p[0] for p in pts))
PYEOF

# Mean seconds of each command (hyperfine), in the order given: wall-clock
# time, or with CPU=1 user + system time (steadier on a shared machine).
measure() {
  local name=$1 runs=$2
  shift 2
  hyperfine --style none --runs "$runs" --export-json "$tmp/$name.json" "$@" >/dev/null 2>&1
  $PY -c 'import json,sys; print(" ".join("%.4f" % r["mean"] for r in json.load(open(sys.argv[1]))["results"]))' \
    "$tmp/$name.json"
}
cpu() {
  $PY -c 'import json,sys; print(" ".join("%.4f" % (r["user"] + r["system"]) for r in json.load(open(sys.argv[1]))["results"]))' \
    "$tmp/$1.json"
}
ratio() { $PY -c 'import sys; print("%.1f" % (float(sys.argv[2]) / float(sys.argv[1])))' "$1" "$2"; }
# Wall and CPU ratios of the first command of measurement $1 against its
# command number $2 (counted from 0).
both() {
  local a b
  read -r -a a <<<"$(measure_cached "$1")"
  read -r -a b <<<"$(cpu "$1")"
  echo "wall $(ratio "${a[0]}" "${a[$2]}")x, cpu $(ratio "${b[0]}" "${b[$2]}")x"
}
measure_cached() { $PY -c 'import json,sys; print(" ".join("%.4f" % r["mean"] for r in json.load(open(sys.argv[1]))["results"]))' "$tmp/$1.json"; }
# Wall and cpu ratio of zorgrid's run ($1) against a peer's ($2), measured
# separately.
pair() {
  local zw pw zc pc
  zw=$(measure_cached "$1"); pw=$(measure_cached "$2"); zc=$(cpu "$1"); pc=$(cpu "$2")
  echo "wall $(ratio "$zw" "$pw")x, cpu $(ratio "$zc" "$pc")x"
}

echo "machine: $(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"

read -r z_inv <<<"$(measure inv_z 3 "$Z $data/many.grb2")"
read -r ls_inv <<<"$(measure inv_ls 1 "grib_ls $data/many.grb2")"
read -r cdo_inv <<<"$(measure inv_cdo 1 "cdo -s sinfo $data/many.grb2")"
echo "1. inventory, 100 000 messages: zorgrid ${z_inv}s, grib_ls ${ls_inv}s ($(pair inv_z inv_ls))," \
     "cdo sinfo ${cdo_inv}s ($(pair inv_z inv_cdo))"

read -r z_ops cdo_ops <<<"$(measure stats_ops 5 "$Z -s $data/ops.grb2" "cdo -s infon $data/ops.grb2")"
read -r z_q cdo_q <<<"$(measure stats_q 3 "$Z -s $data/quarter.grb2" "cdo -s infon $data/quarter.grb2")"
echo "2. statistics: 343 x 10 512 complex packing: zorgrid ${z_ops}s, cdo infon ${cdo_ops}s ($(both stats_ops 1));" \
     "0.25 deg x 12: zorgrid ${z_q}s, cdo infon ${cdo_q}s ($(both stats_q 1))"

read -r z_pt cdo_pt <<<"$(measure points 5 "$Z -pfile $data/points.txt $tmp/one.grb2" \
  "cdo -s -outputtab,lat,lon,value -remapnn,$tmp/points.grid $tmp/one.grb2")"
# grib_ls -l takes one point a run: 100 of the points, scaled to 1 000.
head -100 "$data/points.txt" > "$tmp/p100.txt"
cat > "$tmp/ls100.sh" <<SHEOF
while read -r la lo; do grib_ls -l "\$la,\$lo,1" -p count "$tmp/one.grb2"; done < "$tmp/p100.txt"
SHEOF
read -r ls_pt100 <<<"$(measure points_ls 1 "bash $tmp/ls100.sh")"
ls_pt=$($PY -c "print('%.4f' % (10 * $ls_pt100))")
$Z -pfile "$data/points.txt" "$tmp/one.grb2" > "$tmp/z_points.csv"
cdo -s -outputtab,lat,lon,value -remapnn,"$tmp/points.grid" "$tmp/one.grb2" > "$tmp/cdo_points.txt"
bash "$tmp/ls100.sh" > "$tmp/ls_points.txt" 2>/dev/null
same=$($PY - "$tmp/z_points.csv" "$tmp/cdo_points.txt" "$tmp/ls_points.txt" <<'PYEOF'
import csv, sys
z = [float(r["nearest"]) for r in csv.DictReader(open(sys.argv[1]))]
c = [float(l.split()[2]) for l in open(sys.argv[2]) if l.strip() and not l.startswith("#")]
ls = []
lines = open(sys.argv[3]).read().splitlines()
for i, l in enumerate(lines):
    if l.split()[:2] == ["count", "value"]:
        ls.append(float(lines[i + 1].split()[1]))
eq = lambda a, b: abs(a - b) <= 1e-5 * max(1.0, abs(b))  # cdo and grib_ls print 7 digits
print("%d of %d equal to cdo remapnn, %d of %d to grib_ls -l" %
      (sum(eq(a, b) for a, b in zip(z, c)), len(c), sum(eq(a, b) for a, b in zip(z, ls)), len(ls)))
PYEOF
)
echo "3. 1 000 points of one 0.25 deg field: zorgrid ${z_pt}s, cdo remapnn ${cdo_pt}s ($(both points 1))," \
     "grib_ls -l ${ls_pt}s (wall $(ratio "$z_pt" "$ls_pt")x, from 100 points); nearest values: $same"

read -r z_nc cdo_nc <<<"$(measure netcdf 3 "$Z -o $tmp/z.nc $data/ops.grb2" "cdo -s -f nc copy $data/ops.grb2 $tmp/c.nc")"
$Z -o "$tmp/ops.f32" "$data/ops.grb2"
bits=$($PY - "$tmp/z.nc" "$tmp/ops.f32" <<'PYEOF'
import json, sys
import netCDF4, numpy as np
side = json.load(open(sys.argv[2] + ".json"))
raw = np.fromfile(sys.argv[2], dtype="<f4")
ok = 0
with netCDF4.Dataset(sys.argv[1]) as ds:
    byn = {int(v.zor_grid_number): v for v in ds.variables.values() if "zor_grid_number" in v.ncattrs()}
    for g in side["grids"]:
        v = byn[g["grid"]]
        v.set_auto_mask(False)
        start = g["offset_bytes"] // 4
        ok += raw[start:start + g["nx"] * g["ny"]].tobytes() == v[:].astype("<f4").tobytes()
print("%d of %d fields bit for bit" % (ok, len(side["grids"])))
PYEOF
)
echo "4. CF netCDF of 343 fields: zorgrid ${z_nc}s, cdo -f nc copy ${cdo_nc}s ($(both netcdf 1)); $bits"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
