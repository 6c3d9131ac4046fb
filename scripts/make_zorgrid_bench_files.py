#!/usr/bin/python3
"""Writes the large GRIB2 files that bench/zorgrid_vs_peers.sh measures
zorgrid on (not kept in the repository), made with ecCodes:

  many.grb2     100 000 small messages (10 x 10 latitude/longitude grids,
                simple packing): 100 records (variables and levels) at each
                of 1 000 forecast hours
  ops.grb2      343 fields of 10 512 points (2.5-degree global grid,
                144 x 73) with complex packing and spatial differencing, as
                an operational model run
  quarter.grb2  12 fields on a 0.25-degree global grid (1440 x 721)
  points.txt    1 000 points (lat lon) spread over the globe

    /usr/bin/python3 scripts/make_zorgrid_bench_files.py OUTDIR
"""
import os
import sys

import eccodes as ec
import numpy as np

PARAMS = [((0, 0, 0), "t"), ((0, 3, 5), "gh"), ((0, 2, 2), "u"), ((0, 2, 3), "v"), ((0, 1, 1), "r"),
          ((0, 2, 8), "w"), ((0, 1, 0), "q")]
LEVELS = [1000, 975, 950, 925, 900, 850, 800, 750, 700, 650, 600, 550, 500, 450, 400, 350, 300, 250, 200,
          150, 100, 70, 50, 30, 20, 10, 7, 5, 3, 2, 1, 0]


def message(values, ni, nj, dlat, la1, param, level, step, packing):
    h = ec.codes_grib_new_from_samples("GRIB2")
    ec.codes_set(h, "centre", 7)
    ec.codes_set(h, "dataDate", 20261213)
    ec.codes_set(h, "dataTime", 0)
    ec.codes_set(h, "stepUnits", 1)
    ec.codes_set(h, "forecastTime", step)
    ec.codes_set(h, "gridDefinitionTemplateNumber", 0)
    ec.codes_set(h, "Ni", ni)
    ec.codes_set(h, "Nj", nj)
    ec.codes_set(h, "latitudeOfFirstGridPointInDegrees", la1)
    ec.codes_set(h, "latitudeOfLastGridPointInDegrees", la1 - dlat * (nj - 1))
    ec.codes_set(h, "longitudeOfFirstGridPointInDegrees", 0.0)
    ec.codes_set(h, "longitudeOfLastGridPointInDegrees", dlat * (ni - 1))
    ec.codes_set(h, "iDirectionIncrementInDegrees", dlat)
    ec.codes_set(h, "jDirectionIncrementInDegrees", dlat)
    disc, cat, num = param
    ec.codes_set(h, "discipline", disc)
    ec.codes_set(h, "parameterCategory", cat)
    ec.codes_set(h, "parameterNumber", num)
    ec.codes_set(h, "typeOfFirstFixedSurface", 100)
    ec.codes_set(h, "scaleFactorOfFirstFixedSurface", 0)
    ec.codes_set(h, "scaledValueOfFirstFixedSurface", max(level, 1) * 100)
    ec.codes_set(h, "bitsPerValue", 16)
    ec.codes_set_values(h, values.ravel())
    if packing != "grid_simple":  # repacked from the simple packing
        ec.codes_set(h, "packingType", packing)
    m = ec.codes_get_message(h)
    ec.codes_release(h)
    return m


def with_hour(msg, hour):
    """The message with its forecast time (template 4.0) set to `hour`."""
    pos = 16
    while msg[pos:pos + 4] != b"7777":
        length = int.from_bytes(msg[pos:pos + 4], "big")
        if msg[pos + 4] == 4:
            msg[pos + 18:pos + 22] = hour.to_bytes(4, "big")
            break
        pos += length
    return bytes(msg)


def field(ni, nj, dlat, la1, seed, scale):
    lat = la1 - dlat * np.arange(nj)
    lon = dlat * np.arange(ni)
    lo, la = np.meshgrid(np.radians(lon), np.radians(lat))
    rng = np.random.default_rng(seed)
    k = 3 + seed % 5
    v = scale * (np.cos(la) ** 2 + 0.3 * np.sin(k * lo + seed) * np.cos(la) + 0.02 * rng.standard_normal(la.shape))
    return v.astype(np.float64)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "bench-data"
    os.makedirs(out, exist_ok=True)
    # 100 000 small messages: 1 000 forecast hours of the same 100 records
    # (7 variables on 14 or 15 levels), as the time steps of a long run; the
    # forecast hour is patched into each copy (section 4, octets 19-22).
    base = []
    for j in range(100):
        param = PARAMS[j % len(PARAMS)][0]
        v = field(10, 10, 1.0, 50.0, j, 100.0 + j % len(PARAMS))
        base.append(bytearray(message(v, 10, 10, 1.0, 50.0, param, LEVELS[j // len(PARAMS)], 0, "grid_simple")))
    with open(os.path.join(out, "many.grb2"), "wb") as f:
        for step in range(1000):
            for m in base:
                f.write(with_hour(m, step))
    # 343 fields, 10 512 points, complex packing with spatial differencing.
    with open(os.path.join(out, "ops.grb2"), "wb") as f:
        n = 0
        for step in range(0, 100, 6):
            for param, _ in PARAMS:
                for level in LEVELS[:3]:
                    if n == 343:
                        break
                    v = field(144, 73, 2.5, 90.0, n, 250.0)
                    f.write(message(v, 144, 73, 2.5, 90.0, param, level, step,
                                    "grid_complex_spatial_differencing"))
                    n += 1
    with open(os.path.join(out, "quarter.grb2"), "wb") as f:
        for n in range(12):
            v = field(1440, 721, 0.25, 90.0, n, 250.0)
            f.write(message(v, 1440, 721, 0.25, 90.0, PARAMS[n % len(PARAMS)][0], LEVELS[n], 0,
                            "grid_simple"))
    rng = np.random.default_rng(1)
    with open(os.path.join(out, "points.txt"), "w") as f:
        for la, lo in zip(rng.uniform(-89, 89, 1000), rng.uniform(-180, 179.9, 1000)):
            f.write("%.4f %.4f\n" % (la, lo))


if __name__ == "__main__":
    main()
