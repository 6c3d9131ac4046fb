#!/usr/bin/python3
"""Writes tests/data/zorgrid/: small GRIB2 files for the zorgrid command's
tests, made with ecCodes.

  ll.grb2     latitude/longitude 2-degree grid, 30W-30E x 20N-50N (north
              first): 500 and 850 hPa temperature and height at hours 0, 12
              and 24, and a 2 m temperature whose value is its longitude + 300
              with a block of missing points (bit map)
  ll_sn.grb2  the longitude field again, rows stored south first
  ps.grb2     polar stereographic 25 x 20, 60 km, LoV -105
  lc.grb2     Lambert conformal 30 x 22, 40 km, LoV -95, Latin 25/25
  merc.grb2   Mercator 24 x 18
  refused.grb2  three messages, the middle one's data section cut short

Run from the repository root:  /usr/bin/python3 scripts/make_zorgrid_fixtures.py
"""
import os

import eccodes as ec
import numpy as np

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "zorgrid")


def base(h, step=0):
    ec.codes_set(h, "centre", 7)
    ec.codes_set(h, "dataDate", 20261213)
    ec.codes_set(h, "dataTime", 1200)
    ec.codes_set(h, "stepUnits", 1)
    ec.codes_set(h, "forecastTime", step)


def ll(values, level_type, level, disc_cat_num, step=0, south_first=False, bitmap=False):
    h = ec.codes_grib_new_from_samples("GRIB2")
    base(h, step)
    ec.codes_set(h, "gridDefinitionTemplateNumber", 0)
    nj, ni = values.shape
    ec.codes_set(h, "Ni", ni)
    ec.codes_set(h, "Nj", nj)
    la1, la2 = (20.0, 50.0) if south_first else (50.0, 20.0)
    ec.codes_set(h, "jScansPositively", 1 if south_first else 0)
    ec.codes_set(h, "latitudeOfFirstGridPointInDegrees", la1)
    ec.codes_set(h, "latitudeOfLastGridPointInDegrees", la2)
    ec.codes_set(h, "longitudeOfFirstGridPointInDegrees", 330.0)
    ec.codes_set(h, "longitudeOfLastGridPointInDegrees", 30.0)
    ec.codes_set(h, "iDirectionIncrementInDegrees", 2.0)
    ec.codes_set(h, "jDirectionIncrementInDegrees", 2.0)
    return finish(h, values, level_type, level, disc_cat_num, bitmap)


def finish(h, values, level_type, level, disc_cat_num, bitmap=False):
    disc, cat, num = disc_cat_num
    ec.codes_set(h, "discipline", disc)
    ec.codes_set(h, "parameterCategory", cat)
    ec.codes_set(h, "parameterNumber", num)
    ec.codes_set(h, "typeOfFirstFixedSurface", level_type)
    if level_type == 100:
        ec.codes_set(h, "scaleFactorOfFirstFixedSurface", 0)
        ec.codes_set(h, "scaledValueOfFirstFixedSurface", level * 100)
    elif level_type == 103:
        ec.codes_set(h, "scaleFactorOfFirstFixedSurface", 0)
        ec.codes_set(h, "scaledValueOfFirstFixedSurface", level)
    ec.codes_set(h, "packingType", "grid_simple")
    ec.codes_set(h, "bitsPerValue", 24)
    if bitmap:
        ec.codes_set(h, "bitmapPresent", 1)
        ec.codes_set(h, "missingValue", 9999)
    ec.codes_set_values(h, values.astype(np.float64).ravel())
    msg = ec.codes_get_message(h)
    ec.codes_release(h)
    return msg


T = (0, 0, 0)
GH = (0, 3, 5)


def latlon_fields():
    lats = np.arange(50.0, 19.0, -2.0)
    lons = np.arange(-30.0, 31.0, 2.0)
    lon2, lat2 = np.meshgrid(lons, lats)
    out = []
    for step in (0, 12, 24):
        for lev in (500, 850):
            wave = np.cos(np.radians(3 * (lon2 - step))) * np.cos(np.radians(4 * lat2))
            t = (250.0 if lev == 500 else 280.0) - 0.6 * (lat2 - 20) + 3 * wave
            gh = (5600.0 if lev == 500 else 1500.0) - 8 * (lat2 - 20) + 60 * wave
            out.append(ll(t, 100, lev, T, step))
            out.append(ll(gh, 100, lev, GH, step))
    grow = lon2 + 300.0
    grow[3:6, 10:14] = 9999  # missing
    out.append(ll(grow, 103, 2, T, 6, bitmap=True))
    return out, grow


def projected(template, ni, nj, setup, values):
    h = ec.codes_grib_new_from_samples("GRIB2")
    base(h)
    ec.codes_set(h, "gridDefinitionTemplateNumber", template)
    ec.codes_set(h, "Nx" if template != 10 else "Ni", ni)
    ec.codes_set(h, "Ny" if template != 10 else "Nj", nj)
    for k, v in setup:
        ec.codes_set(h, k, v)
    return finish(h, values, 103, 2, T)


def main():
    os.makedirs(OUT, exist_ok=True)
    msgs, grow = latlon_fields()
    with open(os.path.join(OUT, "ll.grb2"), "wb") as f:
        for m in msgs:
            f.write(m)
    sn = grow[::-1, :].copy()
    with open(os.path.join(OUT, "ll_sn.grb2"), "wb") as f:
        f.write(ll(sn, 103, 2, T, 6, south_first=True, bitmap=True))
    # Projected grids: a smooth field of the point index, so that nearest and
    # bilinear values tell where a point fell.
    ps = np.add.outer(np.arange(20) * 100.0, np.arange(25)) + 1000
    with open(os.path.join(OUT, "ps.grb2"), "wb") as f:
        f.write(projected(20, 25, 20, [
            ("latitudeOfFirstGridPointInDegrees", 30.0), ("longitudeOfFirstGridPointInDegrees", 245.0),
            ("LaDInDegrees", 60.0), ("orientationOfTheGridInDegrees", 255.0),
            ("DxInMetres", 60000), ("DyInMetres", 60000), ("projectionCentreFlag", 0),
            ("jScansPositively", 1)], ps))
    lc = np.add.outer(np.arange(22) * 100.0, np.arange(30)) + 2000
    with open(os.path.join(OUT, "lc.grb2"), "wb") as f:
        f.write(projected(30, 30, 22, [
            ("latitudeOfFirstGridPointInDegrees", 30.0), ("longitudeOfFirstGridPointInDegrees", 255.0),
            ("LaDInDegrees", 25.0), ("LoVInDegrees", 265.0), ("Latin1InDegrees", 25.0),
            ("Latin2InDegrees", 25.0), ("DxInMetres", 40000), ("DyInMetres", 40000),
            ("projectionCentreFlag", 0), ("jScansPositively", 1)], lc))
    me = np.add.outer(np.arange(18) * 100.0, np.arange(24)) + 3000
    with open(os.path.join(OUT, "merc.grb2"), "wb") as f:
        f.write(projected(10, 24, 18, [
            ("latitudeOfFirstGridPointInDegrees", 10.0), ("longitudeOfFirstGridPointInDegrees", 260.0),
            ("latitudeOfLastGridPointInDegrees", 30.0), ("longitudeOfLastGridPointInDegrees", 290.0),
            ("LaDInDegrees", 20.0), ("jScansPositively", 1)], me))
    # A message whose data section is cut short, between two sound ones.
    good = msgs[:2]
    bad = bytearray(msgs[2])
    cut = bytearray(bad[:-200])
    cut += b"7777"
    cut[8:16] = len(cut).to_bytes(8, "big")
    with open(os.path.join(OUT, "refused.grb2"), "wb") as f:
        f.write(good[0] + bytes(cut) + good[1])


if __name__ == "__main__":
    main()
