#!/usr/bin/env python3
"""Python reading speed: the zor engine beside cfgrib on the same xarray.

  PYTHONPATH=build/python python3 bench/python_vs_cfgrib.py [--quick] [--dir DIR]

1. open and load every variable of an operational-style file (hundreds of
   global 1-degree fields);
2. open a 100 000-message file (cfgrib without and with its index file);
3. dask over many files: a LocalCluster of 1 and of 2 worker processes.
Prints the times and ratios, and the largest difference between the values
both engines read (it must stay within the packing precision).
"""
import argparse
import os
import sys
import tempfile
import time

import numpy as np
import xarray as xr

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "python", "tests"))
import eccodes  # noqa: E402
import gribgen  # noqa: E402

GLOBAL = {"type": "ll", "lat0": 90.0, "lon0": 0.0, "dlat": 1.0, "dlon": 1.0}


def best(fn, repeat=3):
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def operational(path, nlev):
    levels = [1000, 975, 950, 925, 900, 850, 800, 750, 700, 650, 600, 550, 500, 450, 400, 350, 300, 250,
              200, 150, 100][:nlev]
    specs = gribgen.cube(params=("t", "u", "v", "q", "gh"), levels=levels, steps=(0, 6, 12, 18),
                         dates=(2026121300,), shape=(181, 360))
    for s in specs:
        s["grid"] = GLOBAL
    gribgen.write_fields(path, specs)
    return len(specs)


def many_messages(path, count):
    """count small messages: 10 parameters x levels x steps."""
    h = eccodes.codes_grib_new_from_samples("regular_ll_pl_grib2")
    eccodes.codes_set(h, "Ni", 4)
    eccodes.codes_set(h, "Nj", 3)
    eccodes.codes_set(h, "latitudeOfLastGridPointInDegrees", 88.0)
    eccodes.codes_set(h, "longitudeOfLastGridPointInDegrees", 6.0)
    eccodes.codes_set(h, "iDirectionIncrementInDegrees", 2.0)
    eccodes.codes_set(h, "jDirectionIncrementInDegrees", 1.0)
    eccodes.codes_set(h, "latitudeOfFirstGridPointInDegrees", 90.0)
    eccodes.codes_set(h, "longitudeOfFirstGridPointInDegrees", 0.0)
    eccodes.codes_set(h, "bitsPerValue", 12)
    params = ["t", "u", "v", "q", "gh", "w", "r", "z", "d", "pv"]
    levels = list(range(1000, 0, -20))  # 50 levels
    steps = count // (len(params) * len(levels))
    n = 0
    with open(path, "wb") as out:
        for st in range(steps):
            eccodes.codes_set(h, "step", st)
            for lev in levels:
                eccodes.codes_set(h, "level", lev)
                for p in params:
                    eccodes.codes_set(h, "shortName", p)
                    eccodes.codes_set_values(h, np.arange(12, dtype=float) + n % 7)
                    out.write(eccodes.codes_get_message(h))
                    n += 1
    eccodes.codes_release(h)
    return n


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quick", action="store_true", help="smaller files")
    ap.add_argument("--dir", default=None)
    ap.add_argument("--parts", default="1,2,3", help="which measurements, e.g. 3 or 1,3")
    args = ap.parse_args()
    work = args.dir or tempfile.mkdtemp(prefix="zor_bench_")
    os.makedirs(work, exist_ok=True)

    parts = {int(p) for p in args.parts.split(",")}
    if 1 in parts:
        operational_part(work, args.quick)
    if 2 in parts:
        messages_part(work, args.quick)
    if 3 in parts:
        dask_part(work, args.quick)


def operational_part(work, quick):
    op = os.path.join(work, "operational.grb")
    nfields = operational(op, 6 if quick else 21)

    def zor_load():
        xr.open_dataset(op, engine="zor").load()

    def cfgrib_load():
        xr.open_dataset(op, engine="cfgrib", backend_kwargs={"indexpath": ""}).load()

    tz, tc = best(zor_load), best(cfgrib_load)
    a = xr.open_dataset(op, engine="zor").load()
    b = xr.open_dataset(op, engine="cfgrib", backend_kwargs={"indexpath": ""}).load()
    diff = max(float(np.nanmax(np.abs(a[v].values - b[v].values))) for v in a.data_vars)
    print(f"operational file, {nfields} fields of 181x360: open+load zor {tz:.3f} s, cfgrib {tc:.3f} s, "
          f"ratio {tc / tz:.1f}x; largest value difference {diff:g}")



def messages_part(work, quick):
    big = os.path.join(work, "many.grb")
    count = many_messages(big, 10000 if quick else 100000)
    tz = best(lambda: xr.open_dataset(big, engine="zor"), repeat=2)
    tc = best(lambda: xr.open_dataset(big, engine="cfgrib", backend_kwargs={"indexpath": ""}), repeat=1)
    idx = big + ".idx"
    xr.open_dataset(big, engine="cfgrib", backend_kwargs={"indexpath": idx})  # writes the index
    tci = best(lambda: xr.open_dataset(big, engine="cfgrib", backend_kwargs={"indexpath": idx}), repeat=2)
    zidx = big + ".zoridx"
    xr.open_dataset(big, engine="zor", indexpath=zidx)  # writes the index
    tzi = best(lambda: xr.open_dataset(big, engine="zor", indexpath=zidx), repeat=2)
    print(f"{count} messages: open zor {tz:.3f} s, cfgrib {tc:.3f} s without index ({tc / tz:.1f}x); "
          f"with their index files zor {tzi:.3f} s, cfgrib {tci:.3f} s ({tci / tzi:.2f}x)")



def dask_part(work, quick):
    import distributed
    files = []
    for i in range(8 if quick else 16):
        f = os.path.join(work, f"member{i:02d}.grb")
        specs = gribgen.cube(params=("t", "u", "v"), levels=(850, 700, 500, 300), steps=(0, 6, 12),
                             dates=(2026121300 + i * 100 if i < 28 else 2026121300,), shape=(181, 360))
        for s in specs:
            s["grid"] = GLOBAL
        gribgen.write_fields(f, specs)
        files.append(f)
    timing = {}
    for workers in (1, 2):
        with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                      dashboard_address=None, silence_logs=50) as cluster, \
                distributed.Client(cluster):
            def run():
                ds = xr.open_mfdataset(files, engine="zor", parallel=True, combine="nested", concat_dim="time")
                float(ds.t.mean().compute())
                float(ds.u.mean().compute())
                float(ds.v.mean().compute())
            run()  # warm the workers
            timing[workers] = best(run, repeat=3)
    print(f"dask, {len(files)} files: 1 worker {timing[1]:.3f} s, 2 workers {timing[2]:.3f} s, "
          f"scaling {timing[1] / timing[2]:.2f}x")


if __name__ == "__main__":
    main()
