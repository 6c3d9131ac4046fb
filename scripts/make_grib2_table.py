#!/usr/bin/env python3
"""Regenerates data/grib2_var.lup, the GRIB edition 2 parameter table.

Each line: originating centre (0 = any centre), discipline, parameter
category, parameter number, short name (<= 19 characters), units (<= 29, no
blanks) and long name (<= 79).  The first matching line wins.

Sources (Debian package "libeccodes-data", /usr/share/eccodes/definitions):
  grib2/tables/30/4.2.D.C.table   WMO code table 4.2 (GRIB2 version 30):
                                  parameter numbers, long names and units
  grib2/shortName.def, name.def, units.def
                                  ecCodes concepts: the short name that
                                  names each WMO parameter
  grib2/localConcepts/kwbc/*.def  NCEP's local parameters (192-254), centre 7

Only parameters whose short name the package's variable table
(data/variable.lup) knows are written: the package numbers a GRIB edition 2
field by looking its short name up there.  Where WMO's short name differs
from the variable table's for the same quantity, the reviewed OVERRIDES below
give the variable table's name.  Units are written as the package's unit
table (data/units.lup) and the edition 1 unit texts write them: "kg/m^2",
"m/s", "m^2/s^2", "-" for a number without units.

Usage: scripts/make_grib2_table.py [definitions-dir] [output-file]
       scripts/make_grib2_table.py --review   (lists what was left out)
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
args = [a for a in sys.argv[1:] if not a.startswith("--")]
REVIEW = "--review" in sys.argv
DEFS = args[0] if len(args) > 0 else "/usr/share/eccodes/definitions"
OUT = args[1] if len(args) > 1 else os.path.join(HERE, "..", "data", "grib2_var.lup")
VARIABLES = os.path.join(HERE, "..", "data", "variable.lup")

SHORT_MAX = 19
UNITS_MAX = 29
LONG_MAX = 79
NCEP = 7

# WMO parameters whose ecCodes short name is not the variable table's name
# for the same quantity: (centre, discipline, category, number) -> name.
# Each was checked against the WMO long name and the variable table's line.
OVERRIDES = {
    (0, 0, 0, 7): "depr",     # Dewpoint depression (or deficit)
    (0, 0, 0, 10): "lhf",     # Latent heat net flux
    (0, 0, 0, 11): "shf",     # Sensible heat net flux
    (0, 0, 1, 2): "mixr",     # Humidity mixing ratio
    (0, 0, 1, 6): "e",        # Evaporation
    (0, 0, 1, 8): "tp",       # Total precipitation (ecCodes names it only by its processing)
    (0, 0, 1, 9): "lsp",      # Large-scale precipitation (non-convective) (ecCodes "ncpcp")
    (0, 0, 1, 13): "sf",      # Water equivalent of accumulated snow depth
    (0, 0, 1, 15): "lssf",    # Large-scale snow
    (0, 0, 1, 52): "prate",   # Total precipitation rate (ecCodes: "tp" when accumulated)
    (0, 0, 3, 1): "msl",      # Pressure reduced to MSL (ecCodes "prmsl")
    (0, 0, 4, 2): "swavr",    # Short-wave radiation flux
    (0, 0, 5, 2): "lwavr",    # Long-wave radiation flux
    (0, 0, 6, 2): "ccc",      # Convective cloud cover
    (0, 0, 14, 2): "tco3",    # Total column integrated ozone
    (0, 2, 0, 4): "vegrea",   # Vegetation
    (0, 10, 0, 4): "mdww",    # Direction of wind waves
    (0, 10, 0, 10): "mdps",   # Primary wave direction
    (0, 10, 0, 11): "mpps",   # Primary wave mean period
    (0, 10, 0, 13): "swp",    # Secondary wave mean period
    (0, 10, 2, 0): "icec",    # Ice cover
    (0, 10, 2, 1): "icetk",   # Ice thickness
    (0, 10, 2, 4): "uice",    # u-component of ice drift
    (0, 10, 2, 5): "vice",    # v-component of ice drift
    (0, 10, 2, 6): "iceg",    # Ice growth rate
    (0, 10, 3, 0): "wtmp",    # Water temperature (ecCodes "sst")
    (0, 10, 4, 0): "mthd",    # Main thermocline depth
    (NCEP, 0, 3, 192): "msl", # MSLP (Eta model reduction), NCEP's mean sea level pressure
}
# Parameters never to write although an ecCodes short name matches one of
# the variable table: the quantities differ.
EXCLUDE = {
    (0, 0, 1, 84),   # Specific cloud ice water content (kg/kg), not cloud ice (kg/m^2)
    (0, 0, 7, 10),   # Surface lifted index is not the best lifted index
    (0, 10, 4, 26),  # y-component water velocity: ecCodes "vo", not relative vorticity
}

# WMO unit texts that carry no physical unit.
NO_UNITS = re.compile(r"^(numeric|proportion|code table.*|flag table.*|1|0 ?- ?1|-|"
                      r"dimensionless|index|non-dim|fraction|ratio)$", re.I)


def read_variables(path):
    names = {}
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                continue
            parts = line.split(None, 2)
            if len(parts) >= 2:
                names.setdefault(parts[1].lower(), parts[1])
    return names


def read_concepts(path):
    """Concept entries in file order: (value, {key: value})."""
    out = []
    if not os.path.exists(path):
        return out
    text = open(path, encoding="utf-8", errors="replace").read()
    for m in re.finditer(r"'([^']*)'\s*=\s*\{([^}]*)\}", text):
        keys = {}
        for k, v in re.findall(r"(\w+)\s*=\s*([^;]+);", m.group(2)):
            keys[k] = v.strip()
        out.append((m.group(1), keys))
    return out


def triple(keys):
    try:
        return (int(keys["discipline"]), int(keys["parameterCategory"]),
                int(keys["parameterNumber"]))
    except (KeyError, ValueError):
        return None


def concept_table(directory):
    """(d, c, n) -> list of (extra-key count, short name, name, units)."""
    shorts = read_concepts(os.path.join(directory, "shortName.def"))
    names = read_concepts(os.path.join(directory, "name.def"))
    units = read_concepts(os.path.join(directory, "units.def"))
    table = {}
    for i, (short, keys) in enumerate(shorts):
        t = triple(keys)
        if t is None:
            continue
        name = names[i][0] if i < len(names) and names[i][1] == keys else ""
        unit = units[i][0] if i < len(units) and units[i][1] == keys else ""
        extra = len(keys) - 3
        table.setdefault(t, []).append((extra, short, name, unit))
    return table


def wmo_tables(directory):
    """(d, c, n) -> (long name, units) from WMO code table 4.2."""
    out = {}
    for fn in sorted(os.listdir(directory)):
        m = re.match(r"^4\.2\.(\d+)\.(\d+)\.table$", fn)
        if not m:
            continue
        d, c = int(m.group(1)), int(m.group(2))
        for line in open(os.path.join(directory, fn), encoding="utf-8", errors="replace"):
            lm = re.match(r"^\s*(\d+)\s+(\d+)\s+(.*?)\s*$", line)
            if not lm or lm.group(1) != lm.group(2):
                continue
            text = lm.group(3)
            um = re.match(r"^(.*?)\s*\(([^()]*)\)\s*$", text)
            long_name, unit = (um.group(1), um.group(2)) if um else (text, "")
            if long_name.lower().startswith("reserved") or long_name.lower() == "missing":
                continue
            out[(d, c, int(lm.group(1)))] = (long_name, unit)
    return out


def package_units(text):
    """WMO or ecCodes unit text in the package's style ("kg m-2 s-1" -> "kg/m^2/s")."""
    t = text.strip().replace("**", "").replace("^", "")
    if not t or NO_UNITS.match(t):
        return "-"
    t = t.replace("deg C", "degC").replace("degree true", "deg").replace("degrees", "deg")
    t = t.replace("degree", "deg").replace("°", "deg")
    if "/" in t and " " not in t:  # already written with "/" ("m/s", "kg/kg")
        out = re.sub(r"([A-Za-z])(\d+)", r"\1^\2", t)
        return out if len(out) <= UNITS_MAX else "-"
    num, den = [], []
    for tok in t.split():
        m = re.match(r"^([A-Za-z%]+)(-?\d+)?$", tok)
        if not m:
            return "-"
        e = int(m.group(2)) if m.group(2) else 1
        base = m.group(1)
        if e > 0:
            num.append(base if e == 1 else "%s^%d" % (base, e))
        elif e < 0:
            den.append(base if e == -1 else "%s^%d" % (base, -e))
    out = "-".join(num) + "".join("/" + x for x in den)
    if not out or len(out) > UNITS_MAX:
        return "-"
    return out


def clean_long(text):
    return re.sub(r"\s+", " ", text).strip()[:LONG_MAX]


def choose(cands, known):
    """The known short name for one parameter: a plain concept (no further
    keys) wins; qualified concepts count only when no plain one exists."""
    plain = [c for c in cands if c[0] == 0]
    pool = plain if plain else sorted(cands, key=lambda c: c[0])
    for c in pool:
        if c[1].lower() in known:
            return c
    return None


def main():
    known = read_variables(VARIABLES)
    wmo = wmo_tables(os.path.join(DEFS, "grib2", "tables", "30"))
    wmo_concepts = concept_table(os.path.join(DEFS, "grib2"))
    ncep_concepts = concept_table(os.path.join(DEFS, "grib2", "localConcepts", "kwbc"))

    rows = []
    left_out = []
    for t in sorted(set(wmo) | set(wmo_concepts)):
        key = (0,) + t
        if key in EXCLUDE:
            continue
        long_name, unit = wmo.get(t, ("", ""))
        if key in OVERRIDES:
            short = known.get(OVERRIDES[key].lower())
        else:
            c = choose(wmo_concepts.get(t, []), known)
            short = known[c[1].lower()] if c else None
            if c and not long_name:
                long_name, unit = c[2], c[3]
        if not short:
            if REVIEW and t in wmo:
                names = ",".join(c[1] for c in wmo_concepts.get(t, []))
                left_out.append("%d %d %d %s [%s]" % (t + (long_name, names)))
            continue
        rows.append((0,) + t + (short, package_units(unit), clean_long(long_name)))

    # NCEP's local parameters: category or number 192-254 (disciplines too).
    for t in sorted(ncep_concepts):
        if not any(192 <= v <= 254 for v in t):
            continue
        key = (NCEP,) + t
        if key in EXCLUDE:
            continue
        c = choose(ncep_concepts[t], known)
        if key in OVERRIDES:
            short = known.get(OVERRIDES[key].lower())
            c = ncep_concepts[t][0]
        else:
            short = known[c[1].lower()] if c else None
        if not short:
            continue
        rows.append((NCEP,) + t + (short, package_units(c[3]), clean_long(c[2])))

    with open(OUT, "w") as f:
        f.write("# GRIB edition 2 parameters: centre (0 = any) discipline category number\n")
        f.write("# short-name units long-name.  The first matching line wins.\n")
        f.write("# Generated by scripts/make_grib2_table.py from WMO code table 4.2\n")
        f.write("# (version 30) and the ecCodes concepts; short names are those of\n")
        f.write("# variable.lup.\n")
        for r in rows:
            assert len(r[4]) <= SHORT_MAX and len(r[5]) <= UNITS_MAX and " " not in r[5]
            f.write("%d %d %d %d %s %s %s\n" % r)
    if REVIEW:
        covered = {r[4].lower() for r in rows}
        print("variables without a GRIB edition 2 line:",
              " ".join(v for k, v in sorted(known.items()) if k not in covered))
        print("WMO parameters left out (no known short name):")
        print("\n".join(left_out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
