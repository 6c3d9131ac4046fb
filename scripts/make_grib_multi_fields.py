#!/usr/bin/python3
"""Builds two GRIB edition 2 files whose messages carry several fields, for
reading two files in turn field by field (tests/data/grib/).

  multi_a.grb  one message on a 12 x 6 latitude/longitude grid, simple
               packing, three fields: the first with a bit map, the second
               reusing it (indicator 254), the third without one
  multi_b.grb  a message on a 7 x 5 grid, complex packing, two fields (the second with a bit map of its
               own), then a one-field message on a 4 x 3 grid

Every field's values are i * step + offset (-9999 where the bit map leaves a
point out); the fields are encoded one by one with ecCodes (a test oracle
only) and their sections 4-7 put into one message, as multi_field() of
make_grib_corpus.py does. Each file is read back with ecCodes, which must
find every field with the values written.

Usage: /usr/bin/python3 scripts/make_grib_multi_fields.py [output-dir]
"""
import os
import struct
import sys

import eccodes as ec

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "grib")
MISSING = -9999.0


def values(n, step, offset, holes):
    return [MISSING if i in holes else float(i * step + offset) for i in range(n)]


def encode(ni, nj, vals, packing, bits, level, name):
    h = ec.codes_grib_new_from_samples("GRIB2")
    ec.codes_set(h, "dataDate", 20261207)
    ec.codes_set(h, "dataTime", 1200)
    for k, v in (("Ni", ni), ("Nj", nj),
                 ("latitudeOfFirstGridPointInDegrees", 60.0),
                 ("longitudeOfFirstGridPointInDegrees", 0.0),
                 ("latitudeOfLastGridPointInDegrees", 60.0 - (nj - 1) * 2.0),
                 ("longitudeOfLastGridPointInDegrees", (ni - 1) * 2.0),
                 ("iDirectionIncrementInDegrees", 2.0), ("jDirectionIncrementInDegrees", 2.0)):
        ec.codes_set(h, k, v)
    ec.codes_set(h, "shortName", name)
    ec.codes_set(h, "typeOfFirstFixedSurface", 100)
    ec.codes_set(h, "level", level)
    ec.codes_set(h, "missingValue", MISSING)
    ec.codes_set(h, "bitmapPresent", 1 if MISSING in vals else 0)
    ec.codes_set_values(h, vals)
    ec.codes_set(h, "packingType", packing)
    ec.codes_set(h, "bitsPerValue", bits)
    ec.codes_set_values(h, vals)
    msg = ec.codes_get_message(h)
    ec.codes_release(h)
    return msg


def sections(msg):
    out = []
    pos = 16
    while msg[pos:pos + 4] != b"7777":
        n = struct.unpack(">I", msg[pos:pos + 4])[0]
        out.append((msg[pos + 4], msg[pos:pos + n]))
        pos += n
    return out


def message(fields, reuse=()):
    """One message: sections 0-3 of the first field, then sections 4-7 of
    each; a field whose index is in reuse gets bit-map indicator 254."""
    first = sections(fields[0])
    body = b"".join(s for k, s in first if k < 4)
    for i, f in enumerate(fields):
        for k, s in sections(f):
            if k < 4:
                continue
            if k == 6 and i in reuse:
                s = struct.pack(">IBB", 6, 6, 254)
            body += s
    total = 16 + len(body) + 4
    return fields[0][:8] + struct.pack(">Q", total) + body + b"7777"


def check(path, expected):
    ec.codes_grib_multi_support_on()
    with open(path, "rb") as f:
        got = []
        while True:
            h = ec.codes_grib_new_from_file(f)
            if h is None:
                break
            miss = ec.codes_get(h, "missingValue")  # not stored: ecCodes' own
            got.append([MISSING if v == miss else v for v in ec.codes_get_values(h)])
            ec.codes_release(h)
    assert len(got) == len(expected), path
    for g, e in zip(got, expected):
        assert all(abs(a - b) < 1e-3 * max(1.0, abs(b)) for a, b in zip(g, e)), path


def main():
    os.makedirs(OUT, exist_ok=True)
    holes = {0, 5, 13, 40, 71}
    a = [values(72, 1.0, 200.0, holes), values(72, 0.5, -20.0, holes), values(72, 2.0, 1000.0, ())]
    fa = [encode(12, 6, a[0], "grid_simple", 12, 500, "t"),
          encode(12, 6, a[1], "grid_simple", 10, 700, "u"),
          encode(12, 6, a[2], "grid_simple", 16, 850, "gh")]
    path = os.path.join(OUT, "multi_a.grb")
    with open(path, "wb") as f:
        f.write(message(fa, reuse={1}))
    check(path, a)

    b = [values(35, -3.0, 50.0, ()), values(35, 7.0, 5.0, {1, 2, 34}), values(12, 1.0, 0.0, ())]
    fb = [encode(7, 5, b[0], "grid_complex", 12, 300, "v"),
          encode(7, 5, b[1], "grid_complex", 12, 250, "w"),
          encode(4, 3, b[2], "grid_simple", 8, 1000, "r")]
    path = os.path.join(OUT, "multi_b.grb")
    with open(path, "wb") as f:
        f.write(message(fb[:2]) + fb[2])
    check(path, b)


if __name__ == "__main__":
    main()
