#!/usr/bin/python3
"""Writes the upper-air files of tests/data/upa_real (zorupa's tests and the
README tour) in the package's XML form, from the typed soundings of
tests/data/ua_calc:

  oun_19990504_00.xml  OUN 72357 Norman, 00 UTC 4 May 1999 (3 May 1999 outbreak)
  inl_20190130_12.xml  INL 72747 International Falls, 12 UTC 30 January 2019
  jordan_1958.xml      Jordan (1958) mean West Indies hurricane-season sounding
  gap.xml              a short synthetic sounding whose 700 hPa level has no
                       temperature or dew point (the diagram must not join
                       across it)

The typed values and how exact they are stand in the header of each source
file and are copied into each XML file as a comment.  Each typed level is a
significant level (p, T, Td); levels at standard pressures are also
mandatory levels, with heights completed upward from the station height by
the hypsometric equation (R = 287.05, g = 9.8, the layer's mean temperature);
winds of the other levels become wind levels at those heights.

    /usr/bin/python3 scripts/make_upa_real_fixtures.py
"""
import math
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "tests", "data", "ua_calc")
OUT = os.path.join(ROOT, "tests", "data", "upa_real")
STANDARD = [1000, 925, 850, 700, 500, 400, 300, 250, 200, 150, 100, 70, 50, 30, 20, 10]

STATIONS = [
    # source, output, id, wmo, lat, lon, date label
    ("oun_19990504_00", "oun_19990504_00.xml", "OUN", 72357, 35.18, -97.44, "0000Z  4 MAY 99"),
    ("inl_20190130_12", "inl_20190130_12.xml", "INL", 72747, 48.57, -93.38, "1200Z 30 JAN 19"),
    # The mean sounding has no date or station: the file carries the
    # paper's year and San Juan's position as a stand-in for "West Indies".
    ("jordan_tropical", "jordan_1958.xml", "JORDAN58", None, 18.43, -66.0, "0000Z  1 AUG 58"),
]


def read(name):
    notes, levels = [], []
    with open(os.path.join(SRC, name + ".txt")) as f:
        for line in f:
            if line.startswith("#"):
                notes.append(line[1:].strip())
                continue
            v = [float(x) for x in line.split()]
            if len(v) == 6:
                levels.append(v)
    return notes, levels


def heights(levels):
    h = [levels[0][1]]
    for k in range(1, len(levels)):
        p0, p1 = levels[k - 1][0], levels[k][0]
        t = (levels[k - 1][2] + levels[k][2]) / 2 + 273.15
        h.append(h[-1] + math.log(p0 / p1) * 287.05 * t / 9.8)
    return h


def attrs(**kw):
    out = []
    for k, v in kw.items():
        if v is None or v == -9999.0:
            continue
        out.append('%s="%s"' % (k.replace("_", "."), v))
    return " ".join(out)


def level(p=None, h=None, t=None, td=None, d=None, s=None, kind=None, pfmt="%.0f"):
    a = {}
    if kind:
        a["type"] = kind
    if p is not None:
        a["pres_mb"] = pfmt % p
    if h is not None:
        a["hght_m"] = "%.0f" % h
    if t is not None and t != -9999.0:
        a["temp_C"] = "%.1f" % t
    if td is not None and td != -9999.0:
        a["dewp_C"] = "%.1f" % td
    if d is not None and d != -9999.0:
        a["wdir_deg"] = "%.0f" % d
    if s is not None and s != -9999.0:
        a["wspd_knt"] = "%.0f" % s
    return "<level %s/>\n" % attrs(**a)


def write(path, notes, label, sid, wmo, lat, lon, levels):
    h = heights(levels)
    with open(path, "w") as f:
        f.write('<zorupa date="%s">\n' % label)
        f.write("<!-- Made by scripts/make_upa_real_fixtures.py.\n")
        for n in notes:
            f.write("     %s\n" % n.replace("--", "-"))
        f.write("-->\n")
        w = ' wmo="%05d"' % wmo if wmo is not None else ""
        f.write('<obs%s id="%s" lat="%.2f" lon="%.2f">\n<mand_level>\n' % (w, sid, lat, lon))
        for i, (p, _, t, td, d, s) in enumerate(levels):
            if i == 0:
                f.write(level(p, h[0], t, td, d, s, kind="sfc"))
            elif int(p) in STANDARD and p == int(p):
                f.write(level(p, h[i], t, td, d, s))
        f.write("</mand_level>\n<sig_level>\n")
        for p, _, t, td, _, _ in levels:
            f.write(level(p, None, t, td, pfmt="%.1f"))
        f.write("</sig_level>\n<wnd_level>\n")
        for i, (p, _, _, _, d, s) in enumerate(levels):
            if i > 0 and not (int(p) in STANDARD and p == int(p)) and d != -9999.0:
                f.write(level(None, h[i], None, None, d, s))
        f.write("</wnd_level>\n</obs>\n</zorupa>\n")


def main():
    os.makedirs(OUT, exist_ok=True)
    for src, out, sid, wmo, lat, lon, label in STATIONS:
        notes, levels = read(src)
        notes.insert(0, "Source file: tests/data/ua_calc/%s.txt" % src)
        write(os.path.join(OUT, out), notes, label, sid, wmo, lat, lon, levels)
    gap = [
        [1000.0, 100.0, 20.0, 15.0, 180.0, 10.0],
        [850.0, -9999.0, 12.0, 8.0, 210.0, 20.0],
        [700.0, -9999.0, -9999.0, -9999.0, 240.0, 30.0],
        [500.0, -9999.0, -12.0, -25.0, 260.0, 45.0],
        [300.0, -9999.0, -40.0, -50.0, 270.0, 60.0],
    ]
    # heights through the gap from the neighbours' mean
    g = [list(x) for x in gap]
    g[2][2] = (g[1][2] + g[3][2]) / 2
    h = heights(g)
    with open(os.path.join(OUT, "gap.xml"), "w") as f:
        f.write('<zorupa date="1200Z 15 JUN 20">\n')
        f.write("<!-- Made by scripts/make_upa_real_fixtures.py: synthetic; the 700 hPa\n"
                "     level has a height and wind but no temperature or dew point. -->\n")
        f.write('<obs wmo="99001" id="GAP" lat="40.00" lon="-100.00">\n<mand_level>\n')
        for i, (p, _, t, td, d, s) in enumerate(gap):
            f.write(level(p, h[i], t, td, d, s, kind="sfc" if i == 0 else None))
        f.write("</mand_level>\n<sig_level>\n</sig_level>\n<wnd_level>\n</wnd_level>\n</obs>\n</zorupa>\n")


if __name__ == "__main__":
    main()
