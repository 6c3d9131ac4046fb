#!/usr/bin/python3
"""Writes the GRIB benchmark files, shaped like the operational ones, into a
directory (default /tmp/zor_grib_bench; not kept in the repository):

  ndfd53.grib2       21 fields, 2145 x 2100 (4.5 M points), template 5.3
                     (second-order differences) with missing-value
                     management 1 and about a third of the points missing,
                     south first, as the NDFD feeds (NCEP g2c)
  ndfd52.grib2       7 such fields in template 5.2 (NCEP g2c)
  complex0125.grib2  4 global 0.125 degree fields (2880 x 1441), 5.3 (g2c)
  complex025.grib2   8 global 0.25 degree fields (1440 x 721), 5.3 (g2c)
  g1simple12.grib1   8 global 0.25 degree fields, edition 1, simple packing
                     of 12 bits (ecCodes)
  thinned_bitmap.grib2  8 thinned 0.25 degree latitude/longitude fields
                     (row lengths by the cosine of latitude) with a bit map
                     and simple packing of 12 bits (written here)
  thinned_bitmap.grib1  the same 8 fields in edition 1 (written here)
  jpeg.grib2         4 global 0.25 degree fields in JPEG 2000 (ecCodes)

Run: /usr/bin/python3 scripts/make_grib_bench.py [DIR]
"""
import importlib.util
import os
import subprocess
import sys
import tempfile

import eccodes as ec
import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
spec = importlib.util.spec_from_file_location("corpus", os.path.join(ROOT, "scripts", "make_grib_decode_corpus.py"))
corpus = importlib.util.module_from_spec(spec)
spec.loader.exec_module(corpus)

rng = np.random.default_rng(20261213)


def smooth(ny, nx, k):
    """A field with the large scales and the noise of a temperature analysis."""
    y = np.linspace(0, 1, ny)[:, None]
    x = np.linspace(0, 1, nx)[None, :]
    f = 280 + 25 * np.cos(np.pi * y) + 6 * np.sin(2 * np.pi * (3 + k) * x) * np.cos(2 * np.pi * 2 * y)
    f = f + 2 * np.sin(40 * x + 30 * y + k) + rng.normal(0, 0.4, (ny, nx))
    return f.astype(np.float32)


def g2c(out, fields, nx, ny, drs, order, miss, dscale, scan):
    exe = os.path.join(tempfile.mkdtemp(), "g2c_encode")
    subprocess.run(["cc", "-O2", "-o", exe, os.path.join(ROOT, "scripts", "g2c_encode.c"), "-lg2c"], check=True)
    blobs = []
    for f in fields:
        tmp = out + ".part"
        subprocess.run([exe, tmp, str(nx), str(ny), str(drs), str(order), str(miss), str(dscale), str(scan)],
                       input=f.astype(np.float32).tobytes(), check=True)
        with open(tmp, "rb") as fh:
            blobs.append(fh.read())
        os.unlink(tmp)
    return blobs


def ndfd_mask(ny, nx):
    """Missing outside an irregular land area: about a third of the points."""
    y, x = np.mgrid[0:ny, 0:nx]
    r = ((x - nx * 0.5) / (nx * 0.52)) ** 2 + ((y - ny * 0.45) / (ny * 0.5)) ** 2
    return r + 0.05 * np.sin(x / 37.0) * np.cos(y / 23.0) > 0.62


def write(path, blobs, copies=1):
    with open(path, "wb") as f:
        for _ in range(copies):
            for b in blobs:
                f.write(b)


def ndfd(d):
    nx, ny = 2145, 2100
    mask = ndfd_mask(ny, nx)
    fields = []
    for k in range(3):
        f = smooth(ny, nx, k)
        f[mask] = 9999.0
        fields.append(f)
    write(os.path.join(d, "ndfd53.grib2"), g2c(os.path.join(d, "x"), fields, nx, ny, 3, 2, 1, 1, 0x40), copies=7)
    write(os.path.join(d, "ndfd52.grib2"), g2c(os.path.join(d, "x"), fields[:1], nx, ny, 2, 0, 1, 1, 0x40),
          copies=7)


def complex_global(d):
    for name, nx, ny, n in (("complex0125.grib2", 2880, 1441, 4), ("complex025.grib2", 1440, 721, 8)):
        fields = [smooth(ny, nx, k) for k in range(2)]
        write(os.path.join(d, name), g2c(os.path.join(d, "x"), fields, nx, ny, 3, 2, 0, 1, 0), copies=n // 2)


def eccodes_global(d, name, sample, packing, bits, n):
    blobs = []
    for k in range(n):
        h = ec.codes_grib_new_from_samples(sample)
        ec.codes_set(h, "Ni", 1440)
        ec.codes_set(h, "Nj", 721)
        ec.codes_set(h, "iDirectionIncrementInDegrees", 0.25)
        ec.codes_set(h, "jDirectionIncrementInDegrees", 0.25)
        ec.codes_set(h, "latitudeOfFirstGridPointInDegrees", 90.0)
        ec.codes_set(h, "latitudeOfLastGridPointInDegrees", -90.0)
        ec.codes_set(h, "longitudeOfFirstGridPointInDegrees", 0.0)
        ec.codes_set(h, "longitudeOfLastGridPointInDegrees", 359.75)
        if packing:
            ec.codes_set(h, "packingType", packing)
        if bits:
            ec.codes_set(h, "bitsPerValue", bits)
        ec.codes_set_values(h, smooth(721, 1440, k).astype(np.float64).ravel())
        blobs.append(ec.codes_get_message(h))
        ec.codes_release(h)
    write(os.path.join(d, name), blobs)


def thinned_bitmap(d):
    nj = 721
    lats = 90.0 - 0.25 * np.arange(nj)
    pl = [max(4, int(round(1440 * np.cos(np.radians(la))))) for la in lats]
    npts = sum(pl)
    # Edition 1 grid description: thinned latitude/longitude from 90N 0E to
    # 90S 359.75E, rows 0.25 degree apart, north first, 2-octet row lengths.
    gds = bytearray(32)
    gds[0:3] = (32 + 2 * nj).to_bytes(3, "big")
    gds[3], gds[4], gds[5] = 0, 33, 0
    gds[6:8] = (0xFFFF).to_bytes(2, "big")
    gds[8:10] = nj.to_bytes(2, "big")
    gds[10:13] = (90000).to_bytes(3, "big")
    gds[16] = 0x80
    gds[17:20] = (90000 | 0x800000).to_bytes(3, "big")
    gds[20:23] = (359750).to_bytes(3, "big")
    gds[23:25] = (0xFFFF).to_bytes(2, "big")
    gds[25:27] = (250).to_bytes(2, "big")
    gds = bytes(gds) + b"".join(v.to_bytes(2, "big") for v in pl)
    blobs, blobs1 = [], []
    for k in range(8):
        vals = np.concatenate([smooth(1, L, k)[0] for L in pl])
        present = rng.uniform(size=npts) > 0.3
        ref, payload = corpus.simple_payload(vals[present], nbits=12, d=1)
        sec5 = corpus.sec5_simple(int(present.sum()), ref, 0, 1, 12)
        msg = corpus.message([corpus.sec1(), corpus.sec3_ll(0, nj, 90, 0, -90, 359.75, pl=pl, plwidth=2),
                              corpus.sec4_0(), sec5, corpus.sec6(0, present.astype(int).tolist()),
                              corpus.sec(7, payload)])
        blobs.append(msg)
        ints = np.round(vals[present] * 10).astype(np.int64)
        blobs1.append(corpus.g1_message(255, 0xC0, gds, (ints - ints.min()).tolist(), 12, float(ints.min()), d=1,
                                        bmap=present.astype(int).tolist()))
    write(os.path.join(d, "thinned_bitmap.grib2"), blobs)
    write(os.path.join(d, "thinned_bitmap.grib1"), blobs1)


def main():
    d = sys.argv[1] if len(sys.argv) > 1 else "/tmp/zor_grib_bench"
    os.makedirs(d, exist_ok=True)
    eccodes_global(d, "g1simple12.grib1", "regular_ll_sfc_grib1", None, 12, 8)
    eccodes_global(d, "jpeg.grib2", "regular_ll_sfc_grib2", "grid_jpeg", None, 4)
    thinned_bitmap(d)
    complex_global(d)
    ndfd(d)
    for f in sorted(os.listdir(d)):
        print(f, os.path.getsize(os.path.join(d, f)))


if __name__ == "__main__":
    main()
