#!/usr/bin/env python3
"""Regenerates the shipped label tables in data/:

  variable.lup  GRIB edition 1 parameters of the WMO international table
                (code table 2, version 3), numbers 1-127
  source.lup    originating centres (WMO common code table C-1)
  mod_name.lup  generating-process numbers of NCEP (Office Note 388, Table A)

Sources: the WMO code tables as ecCodes ships them (Debian package
"libeccodes-data", /usr/share/eccodes/definitions): grib1/2.0.3.table,
grib1/shortName.def, grib1/paramId.def, grib1/name.def, grib2/shortName.def,
grib2/paramId.def and common/c-1.table.  NCEP's generating-process numbers
are public (NCEP Office Note 388, GRIB edition 1, Table A) but have no
machine-readable copy there; they are listed below.

Abbreviations are the ecCodes short names, which name one parameter
identifier (paramId) in GRIB editions 1 and 2 alike, so a GRIB edition 2
table can carry the same abbreviations and both editions map onto one
numbering.  Abbreviations must be unique (they are looked up by name) and
fit 9 characters; long names fit 49 characters; source names 40.

Usage: scripts/make_tables.py [definitions-dir] [output-dir]
"""
import os
import re
import sys

DEFS = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/eccodes/definitions"
OUT = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "..", "data")

ABBR_MAX = 9
NAME_MAX = 49
SOURCE_MAX = 40

# Parameters that have no plain (level-free) short name in ecCodes' edition 1
# concepts (names as WMO code table 2 gives them), and short names that two
# parameters share there.
ABBR_FALLBACK = {
    40: ("wz", "Geometric vertical velocity"),
    58: ("ciwc", "Cloud ice"),
    61: ("tp", "Total precipitation"),
}
ABBR_RENAME = {55: "vapp"}  # "vp" is velocity potential (36)

# NCEP Office Note 388, Table A: generating process or model (centre 7).
# Short names, as plot labels show them.
NCEP_MODELS = [
    (2, "UV Index Model"),
    (3, "ARL Transport and Dispersion"),
    (4, "ARL Smoke Model"),
    (5, "Satellite Precip and Temp (IR)"),
    (10, "Global Wind-Wave"),
    (19, "LFM analysis"),
    (25, "Snow Cover Analysis"),
    (30, "Forecaster generated"),
    (31, "Value added post processed"),
    (39, "NGM"),
    (42, "GOI analysis (GFS)"),
    (43, "GOI analysis (Final)"),
    (44, "SST Analysis"),
    (49, "Ozone Analysis (TIROS)"),
    (52, "Ozone Analysis (Nimbus 7)"),
    (53, "LFM-Fourth Order"),
    (64, "ROI analysis"),
    (68, "T80 Spectral (GFS)"),
    (69, "T80 Spectral (MRF)"),
    (70, "QLM Hurricane"),
    (73, "Fog Forecast (OPC)"),
    (74, "Gulf of Mexico Wind/Wave"),
    (75, "Gulf of Alaska Wind/Wave"),
    (76, "Bias corrected MRF"),
    (77, "AVN"),
    (78, "MRF"),
    (79, "Backup"),
    (80, "T62 MRF"),
    (81, "GFS analysis"),
    (82, "GDAS analysis"),
    (83, "ETA"),
    (84, "MESO ETA"),
    (85, "ETA 30km"),
    (86, "RUC"),
    (87, "Ensemble (ENSMB)"),
    (88, "NWW3 Ocean Wave"),
    (89, "NMM"),
    (90, "T62 MRF extension"),
    (91, "T62 GFS extension"),
    (94, "T170 MRF"),
    (95, "T126 MRF"),
    (96, "GFS"),
    (98, "CFS"),
    (100, "RUC Surface Analysis 60km"),
    (101, "RUC Surface Analysis 40km"),
    (105, "RUC 20km"),
    (107, "GEFS"),
    (108, "LAMP"),
    (109, "RTMA"),
    (110, "NAM 15km"),
    (111, "NAM"),
    (112, "WRF-NMM"),
    (113, "SREF"),
    (114, "NAEFS"),
    (115, "Downscaled GFS"),
    (116, "WRF-EM"),
]


def parse_concepts(path):
    """'value' = { key = v ; ... } entries of an ecCodes concept file, in order."""
    text = open(path, encoding="utf-8", errors="replace").read()
    out = []
    for m in re.finditer(r"'([^']*)'\s*=\s*\{([^}]*)\}", text):
        keys = dict(re.findall(r"(\w+)\s*=\s*([^;]+?)\s*;", m.group(2)))
        out.append((m.group(1), keys))
    return out


def edition1_parameters():
    """number -> (abbreviation, long name) for WMO table 2 version 3."""
    short = parse_concepts(os.path.join(DEFS, "grib1/shortName.def"))
    names = parse_concepts(os.path.join(DEFS, "grib1/name.def"))
    assert len(short) == len(names)
    params = {}
    for (abbr, keys), (name, keys2) in zip(short, names):
        assert keys == keys2
        if keys.get("table2Version") != "3":
            continue
        if set(keys) != {"table2Version", "indicatorOfParameter"}:
            continue  # level-qualified concepts
        num = int(keys["indicatorOfParameter"])
        params.setdefault(num, (abbr, name))
    for num, entry in ABBR_FALLBACK.items():
        params.setdefault(num, entry)
    for num, abbr in ABBR_RENAME.items():
        params[num] = (abbr, params[num][1])
    return {n: params[n] for n in sorted(params) if 1 <= n <= 127}


def write_variables(path):
    params = edition1_parameters()
    seen = {}
    for num, (abbr, name) in params.items():
        key = abbr.lower()
        assert key not in seen, f"abbreviation {abbr} of {num} also names {seen[key]}"
        seen[key] = num
        assert len(abbr) <= ABBR_MAX, abbr
        assert " " not in abbr, abbr
    with open(path, "w", encoding="ascii", errors="replace") as out:
        out.write("# GRIB edition 1 parameters, WMO international code table 2 (version 3).\n")
        out.write("# Abbreviations: ecCodes short names, shared with GRIB edition 2.\n")
        out.write("# Generated by scripts/make_tables.py from the ecCodes definitions.\n")
        out.write("# numbers abbreviation long-name\n")
        for num, (abbr, name) in params.items():
            out.write(f"{num} {abbr} {name[:NAME_MAX].rstrip()}\n")


def write_sources(path):
    with open(path, "w", encoding="ascii", errors="replace") as out:
        out.write("# Originating centres, WMO common code table C-1 (GRIB edition 1).\n")
        out.write("# Generated by scripts/make_tables.py from the ecCodes definitions.\n")
        for line in open(os.path.join(DEFS, "common/c-1.table"), encoding="utf-8"):
            if line.startswith("#"):
                continue
            f = line.split(None, 2)
            if len(f) < 3 or not f[0].isdigit():
                continue
            name = f[2].strip()
            if int(f[0]) == 0 or name.lower().startswith("reserved"):
                continue
            out.write(f"{int(f[0])} {name[:SOURCE_MAX].rstrip()}\n")


def write_models(path):
    with open(path, "w", encoding="ascii") as out:
        out.write("# Generating-process numbers: source:model name, or model name\n")
        out.write("# for any source.  NCEP (source 7): Office Note 388, GRIB Table A.\n")
        out.write("# Generated by scripts/make_tables.py.\n")
        for num, name in NCEP_MODELS:
            line = f"7:{num} {name}"
            assert len(line) <= 80, line
            out.write(line + "\n")


def main():
    os.makedirs(OUT, exist_ok=True)
    write_variables(os.path.join(OUT, "variable.lup"))
    write_sources(os.path.join(OUT, "source.lup"))
    write_models(os.path.join(OUT, "mod_name.lup"))


if __name__ == "__main__":
    main()
