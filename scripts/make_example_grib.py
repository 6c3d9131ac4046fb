#!/usr/bin/python3
"""Writes examples/sample.grb, the small GRIB file the README's tour and the
zorgrid man page use: three edition 2 fields on a 10-degree global
latitude/longitude grid (500 hPa temperature and height, 2 m temperature)
and one edition 1 field, made with ecCodes.

Run from the repository root:  /usr/bin/python3 scripts/make_example_grib.py
"""
import math
import os

import eccodes as ec

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "sample.grb")
NI, NJ = 36, 19  # 10 degrees, 0..350 east and 90N..90S


def field(edition, level_type, level, param, fn, step=0):
    h = ec.codes_grib_new_from_samples("regular_ll_pl_grib%d" % edition)
    ec.codes_set(h, "centre", 7)
    ec.codes_set(h, "Ni", NI)
    ec.codes_set(h, "Nj", NJ)
    ec.codes_set(h, "latitudeOfFirstGridPointInDegrees", 90.0)
    ec.codes_set(h, "longitudeOfFirstGridPointInDegrees", 0.0)
    ec.codes_set(h, "latitudeOfLastGridPointInDegrees", -90.0)
    ec.codes_set(h, "longitudeOfLastGridPointInDegrees", 350.0)
    ec.codes_set(h, "iDirectionIncrementInDegrees", 10.0)
    ec.codes_set(h, "jDirectionIncrementInDegrees", 10.0)
    ec.codes_set(h, "dataDate", 20261213)
    ec.codes_set(h, "dataTime", 1200)
    ec.codes_set(h, "stepRange", str(step))
    if level_type:
        ec.codes_set(h, "typeOfLevel", level_type)
    ec.codes_set(h, "level", level)
    for k, v in param.items():
        ec.codes_set(h, k, v)
    ec.codes_set(h, "bitsPerValue", 16)
    vals = []
    for j in range(NJ):
        lat = 90.0 - 10.0 * j
        for i in range(NI):
            vals.append(fn(lat, 10.0 * i))
    ec.codes_set_values(h, vals)
    msg = ec.codes_get_message(h)
    ec.codes_release(h)
    return msg


def t500(lat, lon):
    return 273.15 - 20.0 - 25.0 * math.sin(math.radians(abs(lat))) + 2.0 * math.cos(math.radians(2 * lon))


def z500(lat, lon):
    return 5800.0 - 400.0 * math.sin(math.radians(abs(lat))) ** 2 + 30.0 * math.sin(math.radians(3 * lon))


def t2m(lat, lon):
    return 273.15 + 28.0 * math.cos(math.radians(lat)) - 5.0


msgs = [
    field(2, "isobaricInhPa", 500, {"discipline": 0, "parameterCategory": 0, "parameterNumber": 0}, t500),
    field(2, "isobaricInhPa", 500, {"discipline": 0, "parameterCategory": 3, "parameterNumber": 5}, z500),
    field(2, "heightAboveGround", 2, {"discipline": 0, "parameterCategory": 0, "parameterNumber": 0}, t2m, step=12),
    field(1, "isobaricInhPa", 500, {"indicatorOfParameter": 11}, t500, step=24),
]
with open(OUT, "wb") as f:
    for m in msgs:
        f.write(m)
print("wrote", os.path.normpath(OUT), sum(len(m) for m in msgs), "bytes")
