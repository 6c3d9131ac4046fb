#!/usr/bin/python3
"""Writes the grid-file fixtures of tests/data/grd: package text grids in every
record form (golden files of the writer and read-only older forms), a binary
grid, a grid index with its data files, coded-grid bulletins, CDL of the two
foreign netCDF layouts (turned into .nc with ncgen), the expected `ncdump -h`
of the package layout, and small GRIB files made with ecCodes.

Run from the repository root:  /usr/bin/python3 scripts/make_grd_fixtures.py
"""
import os
import struct
import subprocess
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "grd")
os.makedirs(OUT, exist_ok=True)


def put(name, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(os.path.join(OUT, name), mode) as f:
        f.write(data)


def values_text(vals, fmt="%14.8e"):
    return "".join((fmt % v) + "\n" for v in vals)


# One record as the writer makes it (types 2 and 3).
def record(datim, info, params, units, proj, dom, vals, binary=False):
    out = datim + "\n" + ("3-" if binary else "2-") + info + "\n"
    out += "%d %d %d %d %d %d %d %d" % params
    if units:
        out += ":" + units.replace(" ", "_")
    out += "\n" + proj + "%f %f %f %f %d %d\n" % dom
    if binary:
        b = out.encode()
        b += b"".join(struct.pack(">f", v) for v in vals) + b"\n"
        return b
    return out + values_text(vals)


# ---- the writer's golden file: every projection form of type 2 ----
def f32(v):
    return struct.unpack("=f", struct.pack("=f", v))[0]


# Values as the library holds them: 32-bit floats.
V6 = [f32(v) for v in (1.5, -2.25, 0.0, 1234.5678, -0.001, 3.0e10)]
golden = ["ZORGRID\n"]
golden.append(record("12Z 13 DEC 26", "500 MB HEIGHT", (7, 2, 96, 3, 100, 500, 24, 7), "gp m",
                     "LL ", (40.0, -100.0, 2.5, 2.5, 3, 2), V6))
golden.append(record("00Z 14 DEC 26", "SFC TEMP", (7, 2, 96, 3, 1, 0, 0, 11), "",
                     "PS ", (60.0, -105.0, 1.5, 1.5, 3, 2), V6))
golden.append(record("00Z 14 DEC 26", "PS OTHER LONGITUDE", (7, 2, 96, 3, 1, 0, 0, 11), "",
                     "PS:%f " % -80.0, (60.0, -105.0, 1.5, 1.5, 3, 2), V6))
golden.append(record("00Z 14 DEC 26", "LAMBERT FULL", (7, 2, 96, 212, 1, 0, 6, 11), "K",
                     "LC:%f:%f:%f:%f:%f " % (25.0, -95.0, 25.0, 25.0, 1.5), (35.0, -95.0, f32(0.4), f32(0.4), 2, 3), V6))
golden.append(record("00Z 14 DEC 26", "LAMBERT LONGITUDE", (7, 2, 96, 212, 1, 0, 6, 11), "",
                     "LC:%f " % -95.0, (35.0, -95.0, f32(0.4), f32(0.4), 2, 3), V6))
golden.append(record("00Z 14 DEC 26", "LAMBERT BARE", (7, 2, 96, 212, 1, 0, 6, 11), "",
                     "LC ", (35.0, -95.0, f32(0.4), f32(0.4), 2, 3), V6))
golden.append(record("00Z 14 DEC 26", "MERCATOR", (7, 2, 96, 1, 1, 0, 0, 61), "degC",
                     "ME ", (20.0, -60.0, 0.5, 0.5, 6, 1), V6))
put("golden_text.zg", "".join(golden))

# The same first record with a value format set ("%8.2f").
put("golden_format.zg", "ZORGRID\n" + record("12Z 13 DEC 26", "500 MB HEIGHT", (7, 2, 96, 3, 100, 500, 24, 7),
                                             "gp m", "LL ", (40.0, -100.0, 2.5, 2.5, 3, 2), V6)
    .replace(values_text(V6), values_text(V6, "%8.2f")))

# ---- binary values: bit patterns of either byte order come back the same ----
BITS = [0x3FC00000, 0xC0100000, 0x80000000, 0x00000001, 0x7F7FFFFF, 0x7FC00001, 0xFF800000, 0x12345678]
BVALS = [struct.unpack(">f", struct.pack(">I", b))[0] for b in BITS]
bin_rec = b"ZORGRID\n"
for k in range(2):
    out = "12Z 13 DEC 26\n3-BINARY %d\n" % k
    out += "7 3 96 3 100 500 24 7\nLL %f %f %f %f %d %d\n" % (40.0, -100.0, 2.5, 2.5, 4, 2)
    bin_rec += out.encode() + b"".join(struct.pack(">I", b) for b in BITS) + b"\n"
put("golden_binary.zg", bin_rec)

# ---- older record forms, read only ----
old = ""
# Oldest form: no version, a units token, the projection token is the latitude.
old += "12Z 13 DEC 26\n500 MB HEIGHT\n:m 60.000000 -105.000000 1.500000 3 2\n" + values_text(V6, "%g")
# Version 1: the longitude sign is reversed; "LL:" gives the projection longitude.
old += "12Z 13 DEC 26\n1-VERSION ONE\nLL:100.0 40.0 100.0 2.5 2.5 3 2\n" + values_text(V6, "%f")
# Version 0 "PS" without a longitude: it takes the centre longitude.
old += "12Z 13 DEC 26\nNO VERSION\nPS 60 -105 1.5 1.5 2 3\n" + "1 2 3\n4 5 6\n"
# Version 4 with a parameter line and values several to a line.
old += "12Z 13 DEC 26\n4-VERSION FOUR\n7 4 96 3 100 850 12 11:deg_C\nME 20 -60 0.5 0.5 3 2\n" + "+1.5 -2 3e2\n 4.25\t5\n6\n"
put("old_forms.zg", old)

# ---- grid index (type 4) with its data files ----
put("index_data.txt", "header 0 1 2\n" + "".join("%d\n" % v for v in range(1, 7)))
native = struct.pack("=6f", *[10.0, 20.0, 30.0, 40.0, 50.0, 60.0])
put("index_data.bin", b"PAD!PAD!" + native)
idx = "ZORGRID4B\n"
idx += "12Z 13 DEC 26\n3-INDEXED TEXT\n7 3 96 3 100 500 24 7:m\nps,60,-105,3,2,1.5,1.5\nA index_data.txt 13 1 1\n"
idx += "12Z 13 DEC 26\n3-INDEXED NATIVE FLIPPED\n7 3 96 3 100 500 24 7\nps,60,-105,3,2,1.5,1.5\nN index_data.bin 8 -1 -1\n"
idx += "12Z 13 DEC 26\n3-MISSING FILE\n7 3 96 3 100 500 24 7\nps,60,-105,3,2,1.5,1.5\nN no_such_file.bin 0 1 1\n"
idx += "12Z 13 DEC 26\n3-OFFSET PAST END\n7 3 96 3 100 500 24 7\nps,60,-105,3,2,1.5,1.5\nN index_data.bin 4000 1 1\n"
put("index.zg4", idx)

# ---- coded-grid bulletins ----
def bull_record(head, groups, packing, rows):
    return " ".join([head, "00000", "11111"] + groups + packing) + "\n" + "\n".join(rows) + "\n"


def row_values(r, n=19, sign=True):
    vals = []
    for i in range(n):
        v = (r * 19 + i) % 200 - 50
        vals.append(("1%03d" % -v) if v < 0 else ("0%03d" % v))
    return vals


rows = []
for r in range(15):
    if r == 7:
        rows.append("90007 00000 0100")  # one value fills the row
    else:
        rows.append(" ".join(["%05d" % (10000 + r), "00000"] + row_values(r)))
bull = "GRID 0000\n"
bull += bull_record("07001", ["104", "250", "62612", "71312", "80024"], ["10001", "24", "31", "273"], rows)
wind_rows = []
for r in range(15):
    wind_rows.append(" ".join(["%05d" % (50000 + r), "00000"] + ["27015" if r % 2 == 0 else "18010"] * 19))
bull += bull_record("07005", ["122", "285", "62612", "71312"], ["10000", "25"], wind_rows)
bull += bull_record("07005", ["122", "285", "62612", "71312"], ["10000", "25"], wind_rows)
put("bulletin.txt", bull)
# Garbage groups where values belong, and a record cut short.
bad = "GRID\n" + bull_record("07002", ["104", "62612", "71312"], ["10001", "24", "31", "273"],
                             [" ".join(["%05d" % (10000 + r), "00000"] + ["ABCD", "////"] + row_values(r)[2:])
                              for r in range(15)])
bad += bull_record("07003", ["104"], ["10001", "24"], rows[:4])
put("bulletin_bad.txt", bad)
# Every area, each row telling which row it was read as: the first row read
# holds 5000 + column, the others (one value filling the row) area * 100 + row.
# Area 13 has no grid.
areas = "GRID 0000\n"
for area in list(range(1, 13)) + [13]:
    area_rows = [" ".join(["10000", "00000"] + ["%04d" % (5000 + i) for i in range(19)])]
    area_rows += ["9%04d 00000 %04d" % (r, area * 100 + r) for r in range(1, 15)]
    areas += bull_record("07%03d" % area, ["104", "250", "62612", "71312"], ["10000", "24"], area_rows)
put("bulletin_areas.txt", areas)

# ---- netCDF: the foreign layouts as CDL ----
def cdl_list(vals):
    return ", ".join(("%g" % v) for v in vals)


nmc = """netcdf nmc {
dimensions:
	lat = 3 ;
	lon = 4 ;
	level = 2 ;
	frtime = 2 ;
	rtime = 1 ;
variables:
	float lat(lat) ;
	float lon(lon) ;
	float level(level) ;
	float frtime(frtime) ;
	short grib_center ;
	short grib_model ;
	int year ;
	int month ;
	int day ;
	int hour ;
	float gpt_hgt(frtime, level, lat, lon) ;
		gpt_hgt:units = "gp m" ;
	float T(frtime, lat, lon) ;
		T:units = "degK" ;
	float SST(lat, lon) ;
		SST:units = "degC" ;
	float notes(lat, lon) ;
		notes:units = "none" ;

// global attributes:
		:title = "NMC Early forecast" ;
data:
 lat = 30, 35, 40 ;
 lon = -110, -105, -100, -95 ;
 level = 500, 850 ;
 frtime = 0, 12 ;
 grib_center = 7 ;
 grib_model = 39 ;
 year = 2005 ;
 month = 7 ;
 day = 4 ;
 hour = 12 ;
"""
hgt = []
for t in range(2):
    for lv in range(2):
        for k in range(12):
            hgt.append(5000 + t * 1000 + lv * 100 + k)
hgt[12 * 3] = 1e30  # the last grid's first value: no data
hgt[12 * 3 + 5] = 2e30
nmc += " gpt_hgt = " + cdl_list(hgt) + " ;\n"
tv = [270 + k for k in range(24)]
tv[4] = 1e31
nmc += " T = " + cdl_list(tv) + " ;\n"
nmc += " SST = " + cdl_list([10 + k for k in range(12)]) + " ;\n"
nmc += " notes = " + cdl_list([0] * 12) + " ;\n}\n"
put("foreign_nmc.cdl", nmc)

ps = """netcdf ecmwf {
dimensions:
	x = 83 ;
	y = 83 ;
	anltime = 1 ;
	reflen = 16 ;
variables:
	char reftime(reflen) ;
	float anlhour(anltime) ;
	float precip(anltime, y, x) ;
		precip:units = "mm" ;
	float Ptrop(anltime, y, x) ;
		Ptrop:units = "pascals" ;

// global attributes:
		:title = "ECMWF: analysis" ;
data:
 reftime = "1996 3 15 6" ;
 anlhour = 6 ;
"""
ps += " precip = " + cdl_list([float(k % 7) for k in range(83 * 83)]) + " ;\n"
ps += " Ptrop = " + cdl_list([20000.0 + k for k in range(83 * 83)]) + " ;\n}\n"
put("foreign_ecmwf.cdl", ps)

missing = """netcdf missing {
dimensions:
	level = 2 ;
variables:
	float level(level) ;
	float T(level) ;
		T:units = "degK" ;
data:
 level = 500, 850 ;
 T = 1, 2 ;
}
"""
put("foreign_missing.cdl", missing)

for name in ("foreign_nmc", "foreign_ecmwf", "foreign_missing"):
    subprocess.run(["ncgen", "-b", "-k", "classic", "-o", os.path.join(OUT, name + ".nc"),
                    os.path.join(OUT, name + ".cdl")], check=True)

# ---- the package layout as `ncdump -h` shows it ----
def own_header(grid_type):
    v = ["netcdf own {", "dimensions:", "\tgrid = UNLIMITED ; // (0 currently)", "\tx = 5 ;", "\ty = 4 ;",
         "\tstring_len = 50 ;", "variables:"]

    def var(decl, name, lname, units=None, fill=False):
        vn = decl.split()[1].split("(")[0]
        v.append("\t" + decl + " ;")
        v.append('\t\t%s:name = "%s" ;' % (vn, name))
        v.append('\t\t%s:long_name = "%s" ;' % (vn, lname))
        if units:
            v.append('\t\t%s:units = "%s" ;' % (vn, units))
        if fill:
            v.append("\t\t%s:_FillValue = -9999.f ;" % vn)

    var("float values(grid, x, y)", "VALUES", "Grid values", fill=True)
    if grid_type == 1:
        var("float x_coord(grid, x, y)", "X_COORD", "X coordinate gridpoint locations", "DEG", True)
        var("float y_coord(grid, x, y)", "Y_COORD", "Y coordinate gridpoint locations", "DEG", True)
    else:
        var("short proj(grid)", "PROJ", "Projection")
        var("float lat1(grid)", "CLAT", "Grid central latitude", "DEG")
        var("float lat2(grid)", "LAT2", "Grid secondary latitude", "DEG")
        var("float lon1(grid)", "CLON", "Grid central longitude", "DEG")
        var("float lon2(grid)", "LON2", "Grid secondary longitude", "DEG")
        var("float dx(grid)", "DX", "Grid spacing in X direction", "100 KM")
        var("float dy(grid)", "DY", "Grid spacing in X direction", "100 KM")
    var("char datim(grid, string_len)", "DATETIME", "Grid date/time information")
    var("char info(grid, string_len)", "INFO", "Grid variable information")
    for n, a, l, u in (("source", "SOURCE", "Grid creation source", None),
                       ("version", "VERSION", "Grid encoding version", None),
                       ("model", "MODEL", "Model name", None), ("type", "TYPE", "Model grid type", None),
                       ("ltype", "LTYPE", "Vertical level type", None),
                       ("level", "LEVEL", "Vertical level value", None),
                       ("time", "TIME", "Forecast time", "HOUR"), ("var", "VAR", "Grid variable type", None),
                       ("nx", "NX", "Gridpoints in X direction", None),
                       ("ny", "NY", "Gridpoints in X direction", None)):
        var("short %s(grid)" % n, a, l, u)
    v += ["", "// global attributes:", '\t\t:source = "ZOR" ;', '\t\t:version = "1.0" ;',
          "\t\t:grid_type = %ds ;" % grid_type, "\t\t:year = 2026s ;", "\t\t:month = 12s ;", "\t\t:day = 13s ;",
          "\t\t:hour = 12s ;", "}"]
    return "\n".join(v) + "\n"


put("own_layout.cdl", own_header(0))
put("own_layout_points.cdl", own_header(1))
print("fixtures written to", os.path.normpath(OUT))


# ---- GRIB files for the grid layer (ecCodes as the encoder) ----
def grib_messages():
    import eccodes as ec

    def ll_field(edition, values, level, param, date=20261213, time=1200, step=0):
        h = ec.codes_grib_new_from_samples("regular_ll_pl_grib%d" % edition)
        ec.codes_set(h, "Ni", 4)
        ec.codes_set(h, "Nj", 3)
        ec.codes_set(h, "latitudeOfFirstGridPointInDegrees", 40.0)
        ec.codes_set(h, "longitudeOfFirstGridPointInDegrees", 250.0)
        ec.codes_set(h, "latitudeOfLastGridPointInDegrees", 30.0)
        ec.codes_set(h, "longitudeOfLastGridPointInDegrees", 265.0)
        ec.codes_set(h, "iDirectionIncrementInDegrees", 5.0)
        ec.codes_set(h, "jDirectionIncrementInDegrees", 5.0)
        ec.codes_set(h, "dataDate", date)
        ec.codes_set(h, "dataTime", time)
        ec.codes_set(h, "stepRange", str(step))
        ec.codes_set(h, "level", level)
        ec.codes_set(h, "centre", 7)
        ec.codes_set(h, "bitsPerValue", 16)
        if edition == 2:
            ec.codes_set(h, "discipline", 0)
            ec.codes_set(h, "parameterCategory", param[0])
            ec.codes_set(h, "parameterNumber", param[1])
        else:
            ec.codes_set(h, "indicatorOfParameter", param)
        ec.codes_set_values(h, values)
        return h

    def msg(h):
        b = ec.codes_get_message(h)
        return b

    v1 = [float(i) for i in range(12)]
    v2 = [100.0 + 2 * i for i in range(12)]
    v3 = [-5.0 + 0.5 * i for i in range(12)]
    ed2 = [ll_field(2, v1, 500, (0, 0)), ll_field(2, v2, 850, (3, 5), step=6)]
    ed1 = [ll_field(1, v1, 500, 11), ll_field(1, v3, 700, 7, step=12)]
    out = {}
    out["ed2_two.grb"] = msg(ed2[0]) + msg(ed2[1])
    out["ed1_two.grb"] = msg(ed1[0]) + msg(ed1[1])
    # Three fields in one message: sections 4 to 7 repeat.
    multi = ec.codes_grib_multi_new()
    for vals, lev in ((v1, 500), (v2, 700), (v3, 850)):
        h = ll_field(2, vals, lev, (0, 0))
        ec.codes_grib_multi_append(h, 4, multi)
        ec.codes_release(h)
    path = os.path.join(OUT, "ed2_multi.grb")
    with open(path, "wb") as f:
        ec.codes_grib_multi_write(multi, f)
    ec.codes_grib_multi_release(multi)
    with open(path, "rb") as f:
        multi_bytes = f.read()
    out["ed2_multi.grb"] = multi_bytes + msg(ed2[1])
    # Garbage around and between the messages, then a data feed's framing.
    out["ed2_garbage.grb"] = b"JUNK GRI BGR " + msg(ed2[0]) + b"\x00\x07GRIX 7777" + msg(ed2[1]) + b"TAIL"
    feed = b""
    for i, h in enumerate(ed2):
        feed += b"\x01\r\r\n%03d\r\r\nHTQA50 KWBC 131200\r\r\n" % (i + 1) + msg(h) + b"\r\r\n\x03"
    out["ed2_feed.grb"] = feed
    # A header index of the two-message file: offsets and descriptions.
    first = len(msg(ed2[0]))
    out["ed2_two.idx"] = ("0 T 500 MB / GRIB2 S7 M96 G3 T0 L100 H500 V11\n"
                          "%d RH / 7:81 2 6 100 850 52\n" % first).encode()
    for h in ed2 + ed1:
        ec.codes_release(h)
    return out


if __name__ == "__main__":
    for name, data in grib_messages().items():
        put(name, data)
    print("GRIB fixtures written")
