"""Small GRIB files for the tests and the benchmark, written with ecCodes.

Each field's values are a smooth function of its position and its keys, so
that a field read from the wrong message or with rows swapped shows.
"""
from __future__ import annotations

import numpy as np

import eccodes


def field_values(ny, nx, seed):
    j, i = np.mgrid[0:ny, 0:nx]
    return (200.0 + seed * 3.7 + 0.5 * i + 1.25 * j + 10.0 * np.sin(0.3 * i + 0.2 * j + seed)).astype(np.float64)


def _message(edition, *, short_name, level_type, level, step, date, grid, values, bits=16):
    sample = "regular_ll_pl_grib2" if edition == 2 else "regular_ll_pl_grib1"
    h = eccodes.codes_grib_new_from_samples(sample)
    try:
        ny, nx = values.shape
        if grid.get("type", "ll") == "ll":
            lat0, lon0, dlat, dlon = grid["lat0"], grid["lon0"], grid["dlat"], grid["dlon"]
            eccodes.codes_set(h, "Ni", nx)
            eccodes.codes_set(h, "Nj", ny)
            eccodes.codes_set(h, "latitudeOfFirstGridPointInDegrees", lat0)
            eccodes.codes_set(h, "longitudeOfFirstGridPointInDegrees", lon0)
            eccodes.codes_set(h, "latitudeOfLastGridPointInDegrees", lat0 - dlat * (ny - 1))
            eccodes.codes_set(h, "longitudeOfLastGridPointInDegrees", lon0 + dlon * (nx - 1))
            eccodes.codes_set(h, "iDirectionIncrementInDegrees", dlon)
            eccodes.codes_set(h, "jDirectionIncrementInDegrees", dlat)
        else:
            eccodes.codes_set(h, "gridType", "lambert")
            eccodes.codes_set(h, "Nx", nx)
            eccodes.codes_set(h, "Ny", ny)
            eccodes.codes_set(h, "latitudeOfFirstGridPointInDegrees", grid["lat1"])
            eccodes.codes_set(h, "longitudeOfFirstGridPointInDegrees", grid["lon1"] % 360.0)
            eccodes.codes_set(h, "LoVInDegrees", grid["lov"] % 360.0)
            eccodes.codes_set(h, "Latin1InDegrees", grid["latin1"])
            eccodes.codes_set(h, "Latin2InDegrees", grid["latin2"])
            eccodes.codes_set(h, "LaDInDegrees", grid["latin1"])
            eccodes.codes_set(h, "DxInMetres", grid["dx"])
            eccodes.codes_set(h, "DyInMetres", grid["dx"])
            eccodes.codes_set(h, "jScansPositively", 1)
        eccodes.codes_set(h, "dataDate", date // 100)
        eccodes.codes_set(h, "dataTime", (date % 100) * 100)
        eccodes.codes_set(h, "typeOfLevel", level_type)
        eccodes.codes_set(h, "level", level)
        eccodes.codes_set(h, "shortName", short_name)
        eccodes.codes_set(h, "stepUnits", "h")
        eccodes.codes_set(h, "step", step)
        eccodes.codes_set(h, "bitsPerValue", bits)
        eccodes.codes_set_values(h, values.ravel())
        return eccodes.codes_get_message(h)
    finally:
        eccodes.codes_release(h)


LL = {"type": "ll", "lat0": 60.0, "lon0": -20.0, "dlat": 1.0, "dlon": 1.5}


def write_fields(path, specs, edition=2):
    """specs: dicts of short_name, level_type, level, step, date (YYYYMMDDHH),
    grid, shape (ny, nx), seed. Returns the values written, in order."""
    written = []
    with open(path, "wb") as out:
        for s in specs:
            vals = field_values(*s.get("shape", (6, 8)), s.get("seed", len(written)))
            out.write(_message(edition, short_name=s["short_name"], level_type=s.get("level_type", "isobaricInhPa"),
                               level=s.get("level", 500), step=s.get("step", 0),
                               date=s.get("date", 2026121312), grid=s.get("grid", LL), values=vals))
            written.append(vals)
    return written


def cube(params=("t", "u", "v"), levels=(850, 700, 500), steps=(0, 6), dates=(2026121300, 2026121312),
         shape=(6, 8)):
    """Specs of every parameter on every level, step and date."""
    specs = []
    for d in dates:
        for st in steps:
            for lev in levels:
                for p in params:
                    specs.append({"short_name": p, "level": lev, "step": st, "date": d, "shape": shape,
                                  "seed": len(specs)})
    return specs
