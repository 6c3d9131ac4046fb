#!/usr/bin/python3
"""Builds the GRIB decoding corpus in tests/data/grib_decode/.

Messages come from ecCodes (python3-eccodes), from NCEP g2c (complex packing
with spatial differencing, through scripts/g2c_encode.c) and from the small
writers below (thinned rows, run-length packing, several fields in one
message, edition 1 without a grid description). Every field's expected grid
is what ecCodes decodes, put in the package's order (memory row 0
northernmost, rows of alternating scans turned back, -9999 for missing) and
rounded to 32-bit floats; thinned rows are spread over the longest row by
linear interpolation of ecCodes' values.

cases.txt, one line per field:
  file field nx ny proj clat clon dx dy expected.f32
(field counts from 1 through the file; -9999 skips a domain check).

Run: /usr/bin/python3 scripts/make_grib_decode_corpus.py
"""
import os
import struct
import subprocess
import sys
import tempfile

import eccodes as ec
import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "data", "grib_decode")
MISS = 9999.0
rng = np.random.default_rng(20261207)
scans = {}  # (file, field) -> scanning mode, for the g2c check
polar_centre = {}
cases = []


# ---------------------------------------------------------------- helpers
def size(h):
    nx = ec.codes_get(h, "Ni") if ec.codes_is_defined(h, "Ni") else ec.codes_get(h, "Nx")
    ny = ec.codes_get(h, "Nj") if ec.codes_is_defined(h, "Nj") else ec.codes_get(h, "Ny")
    return nx, ny


def expected_from(h, scan=None):
    """ecCodes values of handle h in the package's grid order."""
    nx, ny = size(h)
    ec.codes_set(h, "missingValue", MISS)
    v = ec.codes_get_double_array(h, "values")
    out = np.where(v == MISS, -9999.0, v).astype(np.float32).reshape(ny, nx)
    if scan is None:
        scan = ec.codes_get(h, "scanningMode") if ec.codes_is_defined(h, "scanningMode") else 0
    if scan & 0x10:
        out[1::2] = out[1::2, ::-1]
    if scan & 0x40:
        out = out[::-1]
    return out


def write(name, blobs):
    with open(os.path.join(OUT, name), "wb") as f:
        for b in blobs:
            f.write(b)


def add(file, field, grid, dom=(-9999, -9999, -9999, -9999, -9999)):
    ny, nx = grid.shape
    exp = "%s.%d.f32" % (os.path.splitext(file)[0], field)
    grid.astype("<f4").tofile(os.path.join(OUT, exp))
    cases.append("%s %d %d %d %d %.4f %.4f %.5f %.5f %s" % ((file, field, nx, ny) + tuple(dom) + (exp,)))


def centre(h):
    """Latitude and longitude of the middle point (odd sizes)."""
    nx, ny = size(h)
    ec.codes_set_values(h, np.zeros(nx * ny))
    lats = ec.codes_get_double_array(h, "latitudes")
    lons = ec.codes_get_double_array(h, "longitudes")
    k = len(lats) // 2
    lon = lons[k] - 360 if lons[k] > 180 else lons[k]
    return lats[k], lon


def field(ny, nx, lo=-40.0, hi=40.0):
    y, x = np.mgrid[0:ny, 0:nx]
    base = lo + (hi - lo) * (0.5 + 0.5 * np.sin(x / 3.0) * np.cos(y / 4.0))
    return base + rng.uniform(-0.5, 0.5, size=(ny, nx))


def ll2(nx, ny, scan=0, edition=2, sample=None):
    h = ec.codes_grib_new_from_samples(sample or ("GRIB2" if edition == 2 else "GRIB1"))
    north = 60.0
    south = north - (ny - 1)
    ec.codes_set(h, "Ni", nx)
    ec.codes_set(h, "Nj", ny)
    ec.codes_set(h, "iDirectionIncrementInDegrees", 1.0)
    ec.codes_set(h, "jDirectionIncrementInDegrees", 1.0)
    first, last = (south, north) if scan & 0x40 else (north, south)
    ec.codes_set(h, "latitudeOfFirstGridPointInDegrees", first)
    ec.codes_set(h, "latitudeOfLastGridPointInDegrees", last)
    ec.codes_set(h, "longitudeOfFirstGridPointInDegrees", 10.0)
    ec.codes_set(h, "longitudeOfLastGridPointInDegrees", 10.0 + nx - 1)
    ec.codes_set(h, "jScansPositively", 1 if scan & 0x40 else 0)
    if scan & 0x10:
        ec.codes_set(h, "alternativeRowScanning", 1)
    return h, (north + south) / 2, 10.0 + (nx - 1) / 2.0


# ---------------------------------------------------------------- edition 2 by ecCodes
def simple_bits(edition):
    blobs = []
    nx, ny = 11, 7
    name = "g%d_simple_bits.grib" % edition
    for k, bits in enumerate(range(0, 32)):
        h, clat, clon = ll2(nx, ny, edition=edition)
        ec.codes_set(h, "bitsPerValue", max(bits, 1))
        vals = field(ny, nx) * (1 + bits)
        if bits == 0:
            vals = np.full((ny, nx), 273.25)
        ec.codes_set_values(h, vals.ravel())
        if bits == 0:
            assert ec.codes_get(h, "bitsPerValue") == 0
        else:
            ec.codes_set(h, "bitsPerValue", bits)
            ec.codes_set_values(h, vals.ravel())
        blobs.append(ec.codes_get_message(h))
        add(name, k + 1, expected_from(h), (2, clat, clon, 1.0, 1.0))
        ec.codes_release(h)
    write(name, blobs)


def grids2(edition):
    blobs = []
    name = "g%d_grids.grib" % edition
    n = 0

    def done(h, dom, scan=None):
        nonlocal n
        n += 1
        nx, ny = size(h)
        ec.codes_set_values(h, field(ny, nx).ravel())
        blobs.append(ec.codes_get_message(h))
        scans[(name, n)] = scan if scan is not None else ec.codes_get(h, "scanningMode")
        add(name, n, expected_from(h, scan), dom)
        ec.codes_release(h)

    # latitude/longitude south to north, and (edition 2) alternating rows
    h, clat, clon = ll2(9, 5, scan=0x40, edition=edition)
    done(h, (2, clat, clon, 1.0, 1.0))
    if edition == 2:
        h, clat, clon = ll2(9, 5, scan=0x10, edition=edition)
        done(h, (2, clat, clon, 1.0, 1.0), scan=0x10)
    # polar stereographic north and south, Lambert, Mercator (odd sizes: the
    # middle point is the centre)
    for south in (False, True):
        h = ec.codes_grib_new_from_samples("polar_stereographic_pl_grib%d" % edition)
        ec.codes_set(h, "Nx", 15)
        ec.codes_set(h, "Ny", 11)
        ec.codes_set(h, "jScansPositively", 1)
        ec.codes_set(h, "projectionCentreFlag", 128 if south else 0)
        ec.codes_set(h, "latitudeOfFirstGridPointInDegrees", -40.0 if south else 40.0)
        ec.codes_set(h, "longitudeOfFirstGridPointInDegrees", 250.0)
        if edition == 2:
            ec.codes_set(h, "LaDInDegrees", -60.0 if south else 60.0)
        ec.codes_set(h, "orientationOfTheGridInDegrees", 255.0)
        ec.codes_set(h, "DxInMetres", 100000)
        ec.codes_set(h, "DyInMetres", 100000)
        clat, clon = centre(h)
        if edition == 2:
            polar_centre[south] = (clat, clon)
            top = 10 * 15  # first point of the last (northernmost) row
            polar_centre["top-left", south] = (ec.codes_get_double_array(h, "latitudes")[top],
                                               ec.codes_get_double_array(h, "longitudes")[top])
        else:
            # ecCodes 2.28 puts an edition-1 south polar grid elsewhere than
            # the same grid in edition 2 (true at 60S); the edition-2 centre
            # is the right one.
            clat, clon = polar_centre[south]
        done(h, (1, clat, clon, 1.0, 1.0))
    h = ec.codes_grib_new_from_samples("GRIB%d" % edition)
    if edition == 2:
        ec.codes_set(h, "gridDefinitionTemplateNumber", 30)
    else:
        ec.codes_set(h, "dataRepresentationType", 3)
    ec.codes_set(h, "Nx", 13)
    ec.codes_set(h, "Ny", 9)
    ec.codes_set(h, "latitudeOfFirstGridPointInDegrees", 30.0)
    ec.codes_set(h, "longitudeOfFirstGridPointInDegrees", 255.0)
    ec.codes_set(h, "LoVInDegrees", 265.0)
    if edition == 2:
        ec.codes_set(h, "LaDInDegrees", 25.0)
    ec.codes_set(h, "Latin1InDegrees", 25.0)
    ec.codes_set(h, "Latin2InDegrees", 25.0)
    ec.codes_set(h, "DxInMetres", 80000)
    ec.codes_set(h, "DyInMetres", 80000)
    ec.codes_set(h, "jScansPositively", 1)
    clat, clon = centre(h)
    done(h, (4, clat, clon, 0.8, 0.8))
    h = ec.codes_grib_new_from_samples("GRIB%d" % edition)
    if edition == 2:
        ec.codes_set(h, "gridDefinitionTemplateNumber", 10)
    else:
        ec.codes_set(h, "dataRepresentationType", 1)
    ec.codes_set(h, "Ni", 11)
    ec.codes_set(h, "Nj", 9)
    ec.codes_set(h, "latitudeOfFirstGridPointInDegrees", -10.0)
    ec.codes_set(h, "longitudeOfFirstGridPointInDegrees", 100.0)
    ec.codes_set(h, "latitudeOfLastGridPointInDegrees", 20.0)
    ec.codes_set(h, "longitudeOfLastGridPointInDegrees", 130.0)
    ec.codes_set(h, "jScansPositively", 1)
    if edition == 2:
        ec.codes_set(h, "LaDInDegrees", 0.0)
        ec.codes_set(h, "DiInMetres", 333585)
        ec.codes_set(h, "DjInMetres", 420000)
    # centre: the middle of the corners on the sphere's Mercator plane
    y = (np.log(np.tan(np.pi / 4 + np.radians(-10.0) / 2)) + np.log(np.tan(np.pi / 4 + np.radians(20.0) / 2))) / 2
    done(h, (3, np.degrees(2 * np.arctan(np.exp(y)) - np.pi / 2), 115.0, -9999, -9999))
    # the north polar grid again, scanned north to south from its top-left
    # point: ecCodes 2.28 misplaces such grids, so the centre expected is
    # that of the same grid scanned south to north
    h = ec.codes_grib_new_from_samples("polar_stereographic_pl_grib%d" % edition)
    ec.codes_set(h, "Nx", 15)
    ec.codes_set(h, "Ny", 11)
    ec.codes_set(h, "jScansPositively", 0)
    ec.codes_set(h, "projectionCentreFlag", 0)
    lat, lon = polar_centre["top-left", False]
    ec.codes_set(h, "latitudeOfFirstGridPointInDegrees", lat)
    ec.codes_set(h, "longitudeOfFirstGridPointInDegrees", lon)
    if edition == 2:
        ec.codes_set(h, "LaDInDegrees", 60.0)
    ec.codes_set(h, "orientationOfTheGridInDegrees", 255.0)
    ec.codes_set(h, "DxInMetres", 100000)
    ec.codes_set(h, "DyInMetres", 100000)
    done(h, (1,) + polar_centre[False] + (1.0, 1.0))
    # a bit map: every fifth point missing
    h, clat, clon = ll2(9, 5, edition=edition)
    ec.codes_set(h, "bitmapPresent", 1)
    ec.codes_set(h, "missingValue", MISS)
    v = field(5, 9).ravel()
    v[::5] = MISS
    ec.codes_set_values(h, v)
    blobs.append(ec.codes_get_message(h))
    n += 1
    add(name, n, expected_from(h), (2, clat, clon, 1.0, 1.0))
    ec.codes_release(h)
    write(name, blobs)


def packings2():
    blobs = []
    name = "g2_packings.grib"
    n = 0
    specs = [("grid_complex", False, False), ("grid_complex", True, False), ("grid_jpeg", False, False),
             ("grid_jpeg", True, False), ("grid_jpeg", False, True)]
    for packing, bitmap, constant in specs:
        nx, ny = 17, 13
        h, clat, clon = ll2(nx, ny)
        v = field(ny, nx).ravel()
        if constant:
            v[:] = 287.5
        if bitmap:
            ec.codes_set(h, "bitmapPresent", 1)
            ec.codes_set(h, "missingValue", MISS)
            v[::3] = MISS
        ec.codes_set_values(h, v)
        ec.codes_set(h, "packingType", packing)
        ec.codes_set(h, "bitsPerValue", 12)
        ec.codes_set_values(h, v)
        blobs.append(ec.codes_get_message(h))
        n += 1
        add(name, n, expected_from(h), (2, clat, clon, 1.0, 1.0))
        ec.codes_release(h)
    write(name, blobs)


def g2c_fields():
    """Complex packing with spatial differencing, encoded by g2c."""
    exe = os.path.join(tempfile.mkdtemp(), "g2c_encode")
    subprocess.run(["cc", "-O1", "-o", exe, os.path.join(ROOT, "scripts", "g2c_encode.c"), "-lg2c"], check=True)
    name = "g2c_complex.grib"
    blobs = []
    n = 0
    # (template, order, missing management, decimal scale, scan)
    for drs, order, miss, d, scan in [(3, 1, 0, 1, 0), (3, 2, 0, 2, 0), (3, 2, 1, 1, 0x40), (3, 1, 2, 0, 0),
                                      (2, 0, 1, 1, 0), (2, 0, 0, 2, 0), (3, 2, 2, 1, 0)]:
        nx, ny = 23, 15
        v = field(ny, nx, -30.0, -2.0).astype(np.float32)  # negative minima
        if miss:
            v.ravel()[7::11] = 9999.0
        if miss == 2:
            v.ravel()[3::13] = 9998.0
        path = os.path.join(OUT, "tmp.grib")
        subprocess.run([exe, path, str(nx), str(ny), str(drs), str(order), str(miss), str(d), str(scan)],
                       input=v.astype("<f4").tobytes(), check=True)
        blob = open(path, "rb").read()
        os.unlink(path)
        h = ec.codes_new_from_message(blob)
        ec.codes_set(h, "missingValue", MISS)
        vals = ec.codes_get_double_array(h, "values")
        g = np.where(vals == MISS, -9999.0, vals).astype(np.float32).reshape(ny, nx)
        # ecCodes reports a secondary missing value as the value it stands for
        if scan & 0x40:
            g = g[::-1]
        ec.codes_release(h)
        blobs.append(blob)
        n += 1
        scans[(name, n)] = scan
        add(name, n, g, (2, 60.0 - (ny - 1) / 2.0, (nx - 1) / 2.0, 1.0, 1.0))
    write(name, blobs)


def products2():
    blobs = []
    name = "g2_products.grib"
    for k, pdt in enumerate([0, 1, 2, 5, 8, 9, 11, 12]):
        h, clat, clon = ll2(5, 3)
        ec.codes_set(h, "productDefinitionTemplateNumber", pdt)
        ec.codes_set_values(h, field(3, 5).ravel())
        blobs.append(ec.codes_get_message(h))
        add(name, k + 1, expected_from(h), (2, clat, clon, 1.0, 1.0))
        ec.codes_release(h)
    write(name, blobs)


# ---------------------------------------------------------------- hand-built edition 2
def pack_bits(ints, nbits):
    acc, nacc, out = 0, 0, bytearray()
    for v in ints:
        acc = (acc << nbits) | int(v)
        nacc += nbits
        while nacc >= 8:
            nacc -= 8
            out.append((acc >> nacc) & 0xFF)
        acc &= (1 << nacc) - 1
    if nacc:
        out.append((acc << (8 - nacc)) & 0xFF)
    return bytes(out)


def sec(num, body):
    return struct.pack(">IB", len(body) + 5, num) + body


def s32(v):
    return struct.pack(">I", (abs(int(v)) | (0x80000000 if v < 0 else 0)))


def sec1():
    return sec(1, struct.pack(">HHBBBHBBBBBBB", 7, 0, 2, 1, 1, 2026, 12, 7, 12, 0, 0, 0, 1))


def sec3_ll(ni, nj, la1, lo1, la2, lo2, scan=0, pl=None, plwidth=0):
    npts = sum(pl) if pl else ni * nj
    body = struct.pack(">BIBBH", 0, npts, plwidth if pl else 0, 1 if pl else 0, 0)
    body += struct.pack(">BBIBIBI", 6, 0, 0, 0, 0, 0, 0)
    body += struct.pack(">II", 0xFFFFFFFF if pl else ni, nj)
    body += struct.pack(">II", 0, 0xFFFFFFFF)
    body += s32(la1 * 1e6) + s32(lo1 * 1e6) + bytes([48]) + s32(la2 * 1e6) + s32(lo2 * 1e6)
    body += struct.pack(">II", 0xFFFFFFFF if pl else 1000000, 1000000) + bytes([scan])
    if pl:
        body += b"".join(v.to_bytes(plwidth, "big") for v in pl)
    return sec(3, body)


def sec4_0(cat=0, num=0, hours=6):
    return sec(4, struct.pack(">HHBBBBBHBBIBBIBBI", 0, 0, cat, num, 2, 0, 96, 0, 0, 1, hours, 100, 0, 50000,
                              255, 0, 0))


def sec5_simple(npacked, ref, e, d, nbits):
    return sec(5, struct.pack(">IH", npacked, 0) + struct.pack(">f", ref) +
               struct.pack(">HHBB", (abs(e) | (0x8000 if e < 0 else 0)), (abs(d) | (0x8000 if d < 0 else 0)),
                           nbits, 0))


def sec6(ind, bits=None):
    return sec(6, bytes([ind]) + (pack_bits(bits, 1) if bits is not None else b""))


def message(sections, discipline=0):
    body = b"".join(sections) + b"7777"
    return b"GRIB" + struct.pack(">HBBQ", 0, discipline, 2, len(body) + 16) + body


def simple_payload(vals, nbits=12, d=1):
    """Reference 0-based integers of vals scaled by 10^d: (R, E=0, D=d)."""
    ints = np.round(np.asarray(vals) * 10 ** d).astype(np.int64)
    ref = float(ints.min())
    return ref, pack_bits(ints - int(ref), nbits)


def spread(row, nx):
    L = len(row)
    if L == 0:
        return np.full(nx, -9999.0, np.float32)
    if nx == 1 or L == 1:
        return np.full(nx, row[0], np.float32)
    step = (L - 1) / (nx - 1)
    out = np.empty(nx, np.float32)
    for i in range(nx):
        pos = step * i
        left = min(int(pos), L - 1)
        p = pos - left
        right = left + 1 if left + 1 < L else left
        a, b = float(row[left]), float(row[right])
        if p == 0.0:
            out[i] = np.float32(a)
        elif a == -9999.0 or b == -9999.0:
            out[i] = -9999.0
        else:
            out[i] = np.float32(p * b + (1.0 - p) * a)
    return out


def thinned2():
    name = "g2_thinned.grib"
    blobs = []
    n = 0
    for plwidth, pl in [(1, [5, 9, 13, 9, 5]), (2, [300, 420, 420, 300])]:
        nj = len(pl)
        vals = np.round(rng.uniform(-20, 20, sum(pl)), 1)
        ref, payload = simple_payload(vals)
        msg = message([sec1(), sec3_ll(0, nj, 50, 0, 50 - (nj - 1), 359, pl=pl, plwidth=plwidth), sec4_0(),
                       sec5_simple(sum(pl), ref, 0, 1, 12), sec6(255), sec(7, payload)])
        h = ec.codes_new_from_message(msg)
        raw = ec.codes_get_double_array(h, "values").astype(np.float32)
        ec.codes_release(h)
        nx = max(pl)
        rows, at = [], 0
        for L in pl:
            rows.append(spread(raw[at:at + L], nx))
            at += L
        blobs.append(msg)
        n += 1
        add(name, n, np.array(rows), (2, 50 - (nj - 1) / 2.0, 179.5, -9999, 1.0))
    write(name, blobs)


def multi2():
    """One message, three fields: bit map, bit map 254 (reused), none."""
    name = "g2_multi.grib"
    nx, ny = 7, 5
    s3 = sec3_ll(nx, ny, 60, 0, 56, 6)
    bits = [1 if i % 4 else 0 for i in range(nx * ny)]
    secs = [sec1(), s3]
    grids = []
    for k, ind in enumerate([0, 254, 255]):
        present = sum(bits) if ind != 255 else nx * ny
        vals = np.round(rng.uniform(0, 50, present), 1)
        ref, payload = simple_payload(vals)
        secs += [sec4_0(num=k), sec5_simple(present, ref, 0, 1, 12), sec6(ind, bits if ind == 0 else None),
                 sec(7, payload)]
        g = np.full(nx * ny, -9999.0, np.float32)
        if ind == 255:
            g[:] = vals.astype(np.float32)
        else:
            g[np.array(bits, bool)] = np.float32(0)  # filled from ecCodes below
        grids.append(g)
    msg = message(secs)
    # ecCodes reads each field of the message in turn
    with tempfile.NamedTemporaryFile(suffix=".grib", delete=False) as t:
        t.write(msg)
    with open(t.name, "rb") as f:
        ec.codes_grib_multi_support_on()
        k = 0
        while True:
            h = ec.codes_grib_new_from_file(f)
            if h is None:
                break
            k += 1
            add(name, k, expected_from(h, 0), (2, 58.0, 3.0, 1.0, 1.0))
            ec.codes_release(h)
        ec.codes_grib_multi_support_off()
    os.unlink(t.name)
    assert k == 3
    write(name, [msg])


def run_length2():
    """Run-length packing with level values (5.200), built by hand."""
    name = "g2_rle.grib"
    nx, ny = 6, 4
    nbits, mv = 4, 3  # levels 0..3, runs in base 2^4-1-3 = 12
    levels = [5, 15, 25]  # level values (scale 0)
    # level 2 for 7 points, level 0 (missing) for 3, level 3 for 13, level 1 for 1
    codes = [2, mv + 1 + 6, 0, mv + 1 + 2, 3, mv + 1 + 0, mv + 1 + 1, 1]
    # 3 + (0)*1 + 1*12 = 13 for level 3: count = 1 + 0*1 + 1*12
    payload = pack_bits(codes, nbits)
    body = struct.pack(">IHBHHB", nx * ny, 200, nbits, mv, len(levels), 0) + b"".join(
        struct.pack(">H", v) for v in levels)
    msg = message([sec1(), sec3_ll(nx, ny, 60, 0, 57, 5), sec4_0(), sec(5, body), sec6(255), sec(7, payload)])
    flat = [15.0] * 7 + [-9999.0] * 3 + [25.0] * 13 + [5.0] * 1
    write(name, [msg])
    add(name, 1, np.array(flat, np.float32).reshape(ny, nx), (2, 58.5, 2.5, 1.0, 1.0))


# ---------------------------------------------------------------- hand-built edition 1
def ibm(x):
    if x == 0:
        return b"\0\0\0\0"
    s = 0x80 if x < 0 else 0
    x = abs(x)
    e = 64
    while x >= 1:
        x /= 16
        e += 1
    while x < 1 / 16:
        x *= 16
        e -= 1
    f = int(round(x * (1 << 24)))
    if f >= 1 << 24:
        f >>= 4
        e += 1
    return bytes([s | e]) + f.to_bytes(3, "big")


def g1_message(grid, flag, gds, ints, nbits, ref, d=1, table=2, param=11, ltype=100, level=500, bmap=None):
    pds = bytearray(28)
    pds[0:3] = (28).to_bytes(3, "big")
    pds[3], pds[4], pds[5], pds[6], pds[7], pds[8], pds[9] = table, 7, 81, grid, flag, param, ltype
    pds[10:12] = level.to_bytes(2, "big")
    pds[12:17] = bytes([26, 12, 7, 12, 0])
    pds[17], pds[18], pds[19], pds[20] = 1, 6, 0, 0
    pds[24], pds[25] = 21, 0
    pds[26:28] = (abs(d) | (0x8000 if d < 0 else 0)).to_bytes(2, "big")
    body = bytes(pds) + gds
    if bmap is not None:
        mb = pack_bits(bmap, 1)
        if len(mb) % 2:
            mb += b"\0"
        body += (6 + len(mb)).to_bytes(3, "big") + bytes([0, 0, 0]) + mb
    data = pack_bits(ints, nbits) if nbits else b""
    if len(data) % 2:
        data += b"\0"
    unused = len(data) * 8 - len(ints) * nbits if nbits else 0
    body += (11 + len(data)).to_bytes(3, "big") + bytes([unused & 0x0F, 0, 0]) + ibm(ref) + bytes([nbits]) + data
    body += b"7777"
    return b"GRIB" + (len(body) + 8).to_bytes(3, "big") + bytes([1]) + body


def edition1_hand():
    """Grid 21 without a grid description (a pole row last), grid 25 (the
    last point of a row repeats the first, a pole row last), a thinned grid
    with a bit map."""
    name = "g1_hand.grib"
    blobs = []
    n = 0
    # grid 21: 37 x 37 from the equator north; the last row is the pole
    nx, ny = 37, 37
    ints = list(range(0, 36 * 37)) + [4000]
    blobs.append(g1_message(21, 0, b"", ints, 12, 100.0))
    g = np.empty((ny, nx), np.float32)
    for j in range(36):
        g[ny - 1 - j] = [np.float32((v + 100.0) * 0.1) for v in ints[j * 37:(j + 1) * 37]]
    g[0] = np.float32((4000 + 100.0) * 0.1)
    n += 1
    add(name, n, g, (2, 45, 90, 5.0, 2.5))
    # grid 25: 73 x 19 from the equator north; each row stores 72 values
    # (the 73rd repeats the first), the last row is the pole (one value)
    nx, ny = 73, 19
    ints = [(i * 7) % 1000 for i in range(72 * 18)] + [777]
    blobs.append(g1_message(25, 0, b"", ints, 10, -50.0, d=0))
    g = np.empty((ny, nx), np.float32)
    for j in range(ny - 1):
        row = [np.float32(v - 50.0) for v in ints[j * 72:(j + 1) * 72]]
        g[ny - 1 - j] = row + [row[0]]
    g[0] = np.float32(777 - 50.0)
    n += 1
    add(name, n, g, (2, 45, 180, 5.0, 5.0))
    # thinned latitude/longitude with 2-octet row lengths and a bit map
    pl = [4, 8, 12, 8, 4]
    gds = bytearray(32)
    gds[0:3] = (32 + 2 * len(pl)).to_bytes(3, "big")
    gds[3], gds[4], gds[5] = 0, 33, 0
    gds[6:8] = (0xFFFF).to_bytes(2, "big")
    gds[8:10] = len(pl).to_bytes(2, "big")
    gds[10:13] = (50000).to_bytes(3, "big")
    gds[13:16] = (0).to_bytes(3, "big")
    gds[16] = 0x80
    gds[17:20] = (46000).to_bytes(3, "big")
    gds[20:23] = (330000).to_bytes(3, "big")
    gds[23:25] = (0xFFFF).to_bytes(2, "big")
    gds[25:27] = (1000).to_bytes(2, "big")
    gds[27] = 0
    gds = bytes(gds) + b"".join(v.to_bytes(2, "big") for v in pl)
    npts = sum(pl)
    bmap = [0 if i % 5 == 2 else 1 for i in range(npts)]
    ints = [(i * 37) % 500 for i in range(sum(bmap))]
    msg = g1_message(255, 0xC0, gds, ints, 9, 0.0, d=1, bmap=bmap)
    blobs.append(msg)
    h = ec.codes_new_from_message(msg)
    ec.codes_set(h, "missingValue", MISS)
    raw = ec.codes_get_double_array(h, "values")
    ec.codes_release(h)
    raw = np.where(raw == MISS, -9999.0, raw).astype(np.float32)
    rows, at = [], 0
    for L in pl:
        rows.append(spread(raw[at:at + L], max(pl)))
        at += L
    n += 1
    add(name, n, np.array(rows), -9999 * np.ones(5))
    write(name, blobs)


def fuzz_seeds():
    """Seeds of fuzz/grib1_fuzz and grib2_fuzz: the sections of a few corpus
    messages, as the targets take them (edition 2: discipline octet first)."""
    picks = {1: [("g1_grids.grib", (0, 1, 3, 5)), ("g1_hand.grib", (0, 2)), ("g1_simple_bits.grib", (0, 12))],
             2: [("g2_grids.grib", (1, 2, 4, 6)), ("g2_packings.grib", (0, 2, 3, 4)), ("g2c_complex.grib", (0, 2)),
                 ("g2_thinned.grib", (0,)), ("g2_multi.grib", (0,)), ("g2_rle.grib", (0,)),
                 ("g2_products.grib", (4,))]}
    for ed, files in picks.items():
        out = os.path.join(ROOT, "fuzz", "corpus", "grib%d_fuzz" % ed)
        os.makedirs(out, exist_ok=True)
        for f in os.listdir(out):
            os.unlink(os.path.join(out, f))
        for name, which in files:
            data = open(os.path.join(OUT, name), "rb").read()
            starts = [i for i in range(len(data) - 3) if data[i:i + 4] == b"GRIB"]
            for k in which:
                at = starts[k]
                if ed == 1:
                    n = int.from_bytes(data[at + 4:at + 7], "big")
                    seed = data[at + 8:at + n - 4]
                else:
                    n = int.from_bytes(data[at + 8:at + 16], "big")
                    seed = data[at + 6:at + 7] + data[at + 16:at + n - 4]
                with open(os.path.join(out, "%s.%d" % (os.path.splitext(name)[0], k)), "wb") as f:
                    f.write(seed)


def check_with_g2c():
    """Every edition-2 field that g2c decodes agrees with the expected grid
    to within g2c's single-precision arithmetic (relative 2e-7, or 1e-6 of
    the field's range): g2c scales in float where ecCodes and the package
    scale in double."""
    exe = os.path.join(tempfile.mkdtemp(), "g2c_decode")
    subprocess.run(["cc", "-O1", "-o", exe, os.path.join(ROOT, "scripts", "g2c_decode.c"), "-lg2c"], check=True)
    rows = {}
    for line in cases:
        name, field, nx, ny = line.split()[:4]
        rows.setdefault(name, []).append((int(field), int(nx), int(ny), line.split()[-1]))
    checked = 0
    for name in ("g2_simple_bits.grib", "g2_grids.grib", "g2_packings.grib", "g2c_complex.grib", "g2_products.grib",
                 "g2_multi.grib"):
        out = subprocess.run([exe, os.path.join(OUT, name)], check=True, capture_output=True).stdout
        at = 0
        fields = []
        while at < len(out):
            n = struct.unpack("<i", out[at:at + 4])[0]
            fields.append(np.frombuffer(out[at + 4:at + 4 + 4 * n], "<f4"))
            at += 4 + 4 * n
        for field, nx, ny, exp in rows[name]:
            want = np.fromfile(os.path.join(OUT, exp), "<f4")
            got = fields[field - 1].reshape(ny, nx).copy()
            scan = scans.get((name, field), 0)
            if scan & 0x10:
                got[1::2] = got[1::2, ::-1]
            if scan & 0x40:
                got = got[::-1]
            got = got.ravel()
            ok = (want != -9999.0) & (got != 9999.0) & (got != 9998.0)
            span = float(np.ptp(want[ok])) if ok.any() else 0.0
            diff = np.abs(got[ok].astype(np.float64) - want[ok])
            tol = np.maximum(np.abs(want[ok]) * 2e-7, 1e-6 * span)
            assert np.all(diff <= tol), (name, field, float(diff.max()))
            checked += 1
    print("g2c agrees on %d fields" % checked)


def main():
    os.makedirs(OUT, exist_ok=True)
    for f in os.listdir(OUT):
        os.unlink(os.path.join(OUT, f))
    simple_bits(2)
    simple_bits(1)
    grids2(2)
    grids2(1)
    packings2()
    g2c_fields()
    products2()
    thinned2()
    multi2()
    run_length2()
    edition1_hand()
    fuzz_seeds()
    check_with_g2c()
    with open(os.path.join(OUT, "cases.txt"), "w") as f:
        f.write("# file field nx ny proj clat clon dx dy expected (made by scripts/make_grib_decode_corpus.py)\n")
        f.write("\n".join(cases) + "\n")


if __name__ == "__main__":
    sys.exit(main())
