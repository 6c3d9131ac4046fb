#!/usr/bin/env python3
"""Builds the map-transform reference points in tests/data/maptran/ with PROJ.

Needs the `proj` program (Debian package proj-bin). Run from anywhere:

    python3 scripts/make_proj_refs.py

Each output file holds, after '#' comment lines naming the PROJ definition and
the domain string the tests use:

    F lat lon x y     forward: earth point and the plane point PROJ gives
    I x y lat lon     inverse: plane point and the earth point PROJ gives

Plane values are in the library's units (100 km; PROJ metres times 1e-5) and
already carry the conversions noted in each file's header. Earth points lie
on a regular grid inside the projection's valid area; inverse plane points are
the forward results rounded to a multiple of 1/256 so that they are exact in
single precision.
"""
import math
import os
import subprocess
import sys

R_M = 6371220.0              # sphere radius, metres (63.7122 plane units)
A_M, B_M = 6378136.8, 6356752.0   # ellipsoid radii, metres
SAT_RAD = 421.61             # satellite distance from the earth's centre (100 km)
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "maptran")


def cos_c(lat, lon, lat0, lon0):
    r = math.radians
    return (math.sin(r(lat0)) * math.sin(r(lat)) +
            math.cos(r(lat0)) * math.cos(r(lat)) * math.cos(r(lon - lon0)))


def dlon(lon, lon0):
    d = lon - lon0
    while d > 180:
        d -= 360
    while d < -180:
        d += 360
    return d


def grid(lat_lo, lat_hi, lat_step, lon_step, keep):
    pts = []
    lat = lat_lo
    while lat <= lat_hi + 1e-9:
        lon = -179.75
        while lon < 180:
            if keep(lat, lon):
                pts.append((lat, lon))
            lon += lon_step
        lat += lat_step
    return pts


def run_proj(defn, lines, inverse):
    args = ["proj", "-f", "%.10f" if inverse else "%.6f"]
    if inverse:
        args.append("-I")
    args += defn.split()
    res = subprocess.run(args, input="\n".join(lines) + "\n", capture_output=True, text=True,
                         check=True)
    out = []
    for line in res.stdout.splitlines():
        f = line.split()
        out.append(None if len(f) < 2 or "*" in f[0] else (float(f[0]), float(f[1])))
    return out


# (name, PROJ definition, domain string, grid, plane conversions, note)
#   to_ours(xm, ym)  -> library plane point from PROJ metres
#   to_proj(x, y)    -> PROJ metres from a library plane point
def linear(scale=1e-5):
    return (lambda xm, ym: (xm * scale, ym * scale),
            lambda x, y: (x / scale, y / scale))


def geos(h_units, scan):
    """PROJ gives scan angle times the height above the surface; the library
    gives sat_rad * tan(angle), or sat_rad * angle in scan-angle mode."""
    def to_ours(xm, ym):
        ax, ay = xm * 1e-5 / h_units, ym * 1e-5 / h_units
        if scan:
            return SAT_RAD * ax, SAT_RAD * ay
        return SAT_RAD * math.tan(ax), SAT_RAD * math.tan(ay)

    def to_proj(x, y):
        if scan:
            ax, ay = x / SAT_RAD, y / SAT_RAD
        else:
            ax, ay = math.atan(x / SAT_RAD), math.atan(y / SAT_RAD)
        return ax * h_units * 1e5, ay * h_units * 1e5
    return to_ours, to_proj


SPH = "+R=%.1f +units=m" % R_M
CASES = [
    ("ps_north", "+proj=stere +lat_0=90 +lat_ts=60 +lon_0=-105 " + SPH,
     "ps:60:-105,60,-105,25,17,1,1",
     grid(-60, 90, 7.5, 12.5, lambda la, lo: True), linear(),
     "Same formula: the pole is the plane origin, true at 60N."),
    ("ps_south", "+proj=stere +lat_0=-90 +lat_ts=-60 +lon_0=30 " + SPH,
     "ps:-60:30,-60,30,25,17,1,1",
     grid(-90, 60, 7.5, 12.5, lambda la, lo: True), linear(),
     "Same formula: the south pole is the plane origin, true at 60S."),
    ("lamb_two", "+proj=lcc +lat_1=33 +lat_2=45 +lat_0=90 +lon_0=-97 " + SPH,
     "lc:40:-97:33:45,40,-97,25,17,1,1",
     grid(-60, 87.5, 7.5, 12.5, lambda la, lo: abs(dlon(lo, -97)) < 179), linear(),
     "Origin at the pole (PROJ lat_0=90)."),
    ("lamb_one", "+proj=lcc +lat_1=45 +lat_0=90 +lon_0=-97 " + SPH,
     "lc:40:-97:45:45,40,-97,25,17,1,1",
     grid(-60, 87.5, 7.5, 12.5, lambda la, lo: abs(dlon(lo, -97)) < 179), linear(),
     "Tangent cone at 45N; origin at the pole."),
    ("lamb_south", "+proj=lcc +lat_1=-30 +lat_2=-60 +lat_0=-90 +lon_0=135 " + SPH,
     "lc:-35:135,-35,135,25,17,1,1",
     grid(-87.5, 60, 7.5, 12.5, lambda la, lo: abs(dlon(lo, 135)) < 179), linear(),
     "Southern cone with the default true latitudes (30 and 60, by magnitude)."),
    ("merc", "+proj=merc +lon_0=10 " + SPH,
     "me:0:10,0,10,25,17,1,1",
     grid(-85, 85, 5, 12.5, lambda la, lo: abs(dlon(lo, 10)) < 179.9), linear(),
     "Same formula; origin at the equator and the projection longitude."),
    ("ortho", "+proj=ortho +lat_0=45 +lon_0=-100 " + SPH,
     "or:45:-100,45,-100,25,17,1,1",
     grid(-45, 90, 5, 10, lambda la, lo: cos_c(la, lo, 45, -100) > 0.1), linear(),
     "Same formula; the centre is the plane origin."),
    ("moll", "+proj=moll +lon_0=20 +R=%.6f +units=m" % (R_M / math.sqrt(2)),
     "mo:0:20,0,20,25,17,1,1",
     grid(-87.5, 87.5, 7.5, 12.5, lambda la, lo: abs(dlon(lo, 20)) < 179), linear(),
     "Differs by design: the library's Mollweide is the standard one scaled by "
     "1/sqrt(2) (semi-axes 2R and R), so PROJ is run with R/sqrt(2)."),
    ("laea", "+proj=laea +lat_0=50 +lon_0=10 " + SPH,
     "la:50:10,50,10,25,17,1,1",
     grid(-85, 90, 7.5, 12.5, lambda la, lo: cos_c(la, lo, 50, 10) > -0.98), linear(),
     "Same formula; the centre is the plane origin."),
    ("gnom", "+proj=gnom +lat_0=40 +lon_0=-100 " + SPH,
     "gn:40:-100,40,-100,25,17,1,1",
     grid(-30, 90, 5, 7.5, lambda la, lo: cos_c(la, lo, 40, -100) > 0.35), linear(),
     "Same formula; the centre is the plane origin."),
    ("sat", "+proj=geos +h=%.1f +lon_0=-75 +sweep=y " % ((SAT_RAD - 63.7122) * 1e5) + SPH,
     "sat:0:-75,0,-75,25,17,1,1",
     grid(-75, 75, 5, 7.5, lambda la, lo: cos_c(la, lo, 0, -75) > 0.3), geos(SAT_RAD - 63.7122, False),
     "Differs by design in units only: PROJ gives scan angle times the height "
     "above the surface, the library sat_rad times the tangent of the scan angle "
     "(y measured as PROJ's sweep=y). Converted here."),
    ("sat_scan", "+proj=geos +h=%.1f +lon_0=-75 +sweep=y " % ((SAT_RAD - 63.7122) * 1e5) + SPH,
     "sat:0:-75::1,0,-75,25,17,1,1",
     grid(-75, 75, 5, 7.5, lambda la, lo: cos_c(la, lo, 0, -75) > 0.3), geos(SAT_RAD - 63.7122, True),
     "Scan-angle mode (parameter 1 = 1): the library gives sat_rad times the scan "
     "angle; PROJ the height above the surface times it. Converted here."),
    ("sat_ell", "+proj=geos +h=%.1f +lon_0=-75 +sweep=y +a=%.1f +b=%.1f +units=m"
     % ((SAT_RAD - 63.781368) * 1e5, A_M, B_M),
     "sat:e:0:-75,0,-75,25,17,1,1",
     grid(-75, 75, 5, 7.5, lambda la, lo: cos_c(la, lo, 0, -75) > 0.3), geos(SAT_RAD - 63.781368, False),
     "Ellipsoid (a 6378.1368 km, b 6356.752 km); PROJ's h is the height above the "
     "equator. Same unit conversion as the spherical view."),
]


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, defn, domain, pts, (to_ours, to_proj), note in CASES:
        fwd = run_proj(defn, ["%.6f %.6f" % (lo, la) for la, lo in pts], False)
        rows, plane = [], []
        for (la, lo), r in zip(pts, fwd):
            if r is None:
                continue
            x, y = to_ours(*r)
            rows.append("F %.4f %.4f %.9f %.9f" % (la, lo, x, y))
            # Plane points exact in single precision, away from the origin of
            # the polar projections (where the longitude is undefined).
            qx, qy = round(x * 256) / 256, round(y * 256) / 256
            if abs(la) < 89:
                plane.append((qx, qy))
        inv = run_proj(defn, ["%.6f %.6f" % to_proj(x, y) for x, y in plane], True)
        for (x, y), r in zip(plane, inv):
            if r is None:
                continue
            rows.append("I %.8f %.8f %.9f %.9f" % (x, y, r[1], r[0]))
        with open(os.path.join(OUT, name + ".txt"), "w") as f:
            f.write("# PROJ: %s\n" % defn)
            f.write("# domain: %s\n" % domain)
            f.write("# %s\n" % note)
            f.write("\n".join(rows) + "\n")
        print("%s: %d lines" % (name, len(rows)), file=sys.stderr)


if __name__ == "__main__":
    main()
