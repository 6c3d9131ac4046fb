#!/bin/sh
# Compares MAP_tran / MAP_untran throughput with PROJ's `proj` program on the
# same million points per projection (the grid of bench/maptran_bench.cpp).
#
#   bench/maptran_vs_proj.sh [path/to/maptran_bench]
#
# The benchmark is built with -DZOR_BUILD_BENCH=ON (Release recommended).
# `proj` runs in binary mode (-b: raw doubles in and out, no text parsing), the
# fastest way to drive it from outside; the best of three runs counts. Our side
# is the items_per_second that Google Benchmark reports.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bench=${1:-$here/../build/bench/bench/maptran_bench}
exec python3 - "$bench" "$here/../tests/data/maptran" <<'PY'
import array, json, math, os, subprocess, sys, tempfile, time

bench, refs = sys.argv[1], sys.argv[2]
CASES = [("ps_north", 60, -105), ("ps_south", -60, 30), ("lamb_two", 40, -97),
         ("lamb_one", 40, -97), ("merc", 0, 10), ("ortho", 45, -100), ("moll", 0, 20),
         ("laea", 50, 10), ("gnom", 40, -100), ("sat", 0, -75), ("sat_ell", 0, -75)]
SIDE = 1000

out = subprocess.run([bench, "--benchmark_format=json"], capture_output=True, text=True,
                     check=True).stdout
ours = {b["name"]: b["items_per_second"] for b in json.loads(out)["benchmarks"]}

def proj_def(name):
    with open(os.path.join(refs, name + ".txt")) as f:
        for line in f:
            if line.startswith("# PROJ: "):
                return line[8:].split()
    raise SystemExit("no PROJ line for " + name)

def best_time(args, infile, outfile):
    best = None
    for _ in range(3):
        with open(infile, "rb") as i, open(outfile, "wb") as o:
            t = time.perf_counter()
            subprocess.run(args, stdin=i, stdout=o, stderr=subprocess.DEVNULL, check=True)
            t = time.perf_counter() - t
        best = t if best is None else min(best, t)
    return best

tmp = tempfile.mkdtemp()
print("%-10s %14s %14s %7s %14s %14s %7s" % ("projection", "MAP_tran/s", "proj/s", "ratio",
                                             "MAP_untran/s", "proj -I/s", "ratio"))
for name, clat, clon in CASES:
    pts = array.array("d")
    for i in range(SIDE * SIDE):
        lat = clat - 30.0 + 60.0 * ((i % SIDE) + 0.5) / SIDE
        lon = clon - 40.0 + 80.0 * ((i // SIDE) + 0.5) / SIDE
        pts.append(math.radians(lon))  # proj -b takes radians
        pts.append(math.radians(lat))
    fin, fxy, fback = (os.path.join(tmp, n) for n in ("in", "xy", "back"))
    with open(fin, "wb") as f:
        pts.tofile(f)
    d = proj_def(name)
    tf = best_time(["proj", "-b"] + d, fin, fxy)
    ti = best_time(["proj", "-b", "-I"] + d, fxy, fback)
    n = SIDE * SIDE
    f_ours, i_ours = ours["MAP_tran/" + name], ours["MAP_untran/" + name]
    print("%-10s %14.3g %14.3g %7.1f %14.3g %14.3g %7.1f" % (
        name, f_ours, n / tf, f_ours * tf / n, i_ours, n / ti, i_ours * ti / n))
PY
