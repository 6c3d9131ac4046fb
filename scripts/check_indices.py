#!/usr/bin/python3
"""Independent checker of the sounding indices.

Reads a sounding table (tests/data/ua_calc/*.txt: p hPa, h m, t C, td C, dir deg,
spd kt; -9999 missing) and computes, with textbook formulas and numpy only:

  * vapour pressure, LCL temperature and theta-e after Bolton (1980, MWR 108);
  * the pseudo-adiabat integrated with fourth-order Runge-Kutta in pressure;
  * hypsometric heights from the surface (dry-air temperature, not virtual);
  * CAPE and CIN as Rd * integral of (Tparcel - Tenv) d ln p on a 1 hPa grid,
    with plain temperatures (as the package does) and with virtual
    temperatures (the usual modern convention, for reference only);
  * LCL, LFC, EL, lifted index at 500 hPa;
  * precipitable water (1/g) * integral of q dp (inches);
  * storm-relative helicity 0-3 km as the hodograph sum over the observed
    wind levels, for a given storm motion and for the 30R75 motion.

Usage: check_indices.py SOUNDING [--storm DIR SPD]   (prints "name value" lines)
       check_indices.py --write-refs DIR              (writes DIR/*.ref for every DIR/*.txt)
"""
import glob
import math
import os
import sys

import numpy as np

RD = 287.04        # J/kg/K
CPD = 1005.7       # J/kg/K
EPS = 0.622
G = 9.80665
KAPPA = RD / CPD
MISSING = -9999.0
ZERO_C = 273.15

# Storm motion used for the like-for-like helicity check (deg, kt), per file.
FIXED_STORM = {"oun_19990504_00": (240.0, 25.0), "jordan_tropical": (100.0, 10.0),
               "inl_20190130_12": (270.0, 20.0)}


def read_sounding(path):
    rows = []
    with open(path) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                rows.append([float(x) for x in line.split()])
    a = np.array(rows, dtype=float)
    a[a == MISSING] = np.nan
    return a  # columns p h t td dir spd


def vapour_pressure(tc):
    """Bolton (1980) eq. 10, hPa, tc in deg C."""
    return 6.112 * np.exp(17.67 * tc / (tc + 243.5))


def mixing_ratio(e, p):
    return EPS * e / (p - e)  # kg/kg


def lcl(tk, tdk, p):
    """Bolton eq. 15 for T_LCL; pressure from the dry adiabat."""
    tl = 1.0 / (1.0 / (tdk - 56.0) + math.log(tk / tdk) / 800.0) + 56.0
    pl = p * (tl / tk) ** (1.0 / KAPPA)
    return pl, tl


def theta_e(tk, tdk, p):
    """Bolton eq. 43."""
    e = vapour_pressure(tdk - ZERO_C)
    r = mixing_ratio(e, p) * 1000.0
    _, tl = lcl(tk, tdk, p)
    return tk * (1000.0 / p) ** (0.2854 * (1 - 0.28e-3 * r)) * math.exp((3.376 / tl - 0.00254) * r * (1 + 0.81e-3 * r))


def moist_lapse(t, p):
    """dT/dp on the pseudo-adiabat (K/hPa)."""
    es = vapour_pressure(t - ZERO_C)
    rs = mixing_ratio(es, p)
    lv = 2.501e6 - 2370.0 * (t - ZERO_C)
    return (RD * t + lv * rs) / (p * (CPD + lv * lv * rs * EPS / (RD * t * t)))


def pseudo_adiabat(t0, p0, pressures):
    """Temperatures on the pseudo-adiabat through (t0, p0) at decreasing pressures (RK4)."""
    out = []
    t, p = t0, p0
    for target in pressures:
        n = max(1, int(math.ceil(abs(p - target) / 1.0)))
        h = (target - p) / n
        for _ in range(n):
            k1 = moist_lapse(t, p)
            k2 = moist_lapse(t + 0.5 * h * k1, p + 0.5 * h)
            k3 = moist_lapse(t + 0.5 * h * k2, p + 0.5 * h)
            k4 = moist_lapse(t + h * k3, p + h)
            t += h / 6.0 * (k1 + 2 * k2 + 2 * k3 + k4)
            p += h
        out.append(t)
    return np.array(out)


def interp_logp(p_levels, values, p):
    ok = ~np.isnan(values) & ~np.isnan(p_levels)
    x = -np.log(p_levels[ok])
    y = values[ok]
    return np.interp(-np.log(p), x, y, left=np.nan, right=np.nan)


def hypsometric_heights(a):
    p, t = a[:, 0], a[:, 2]
    tk = interp_logp(p, t, p) + ZERO_C
    h = np.empty(len(p))
    h[0] = a[0, 1]
    for k in range(1, len(p)):
        h[k] = h[k - 1] + RD / G * 0.5 * (tk[k] + tk[k - 1]) * math.log(p[k - 1] / p[k])
    return h


def virtual(tk, p, tdk):
    e = vapour_pressure(tdk - ZERO_C)
    r = mixing_ratio(e, p)
    return tk * (1 + r / EPS) / (1 + r)


def parcel_analysis(a, use_virtual):
    p = a[:, 0]
    t0, td0, p0 = a[0, 2] + ZERO_C, a[0, 3] + ZERO_C, a[0, 0]
    plcl, tlcl = lcl(t0, td0, p0)
    top = np.nanmin(p)
    grid = np.arange(p0, top - 1e-6, -1.0)
    tenv = interp_logp(p, a[:, 2], grid) + ZERO_C
    tdenv = interp_logp(p, a[:, 3], grid) + ZERO_C
    dry = grid >= plcl
    tpar = np.empty(len(grid))
    tpar[dry] = t0 * (grid[dry] / p0) ** KAPPA
    moist_p = grid[~dry]
    tpar[~dry] = pseudo_adiabat(tlcl, plcl, moist_p)
    if use_virtual:
        w0 = mixing_ratio(vapour_pressure(td0 - ZERO_C), p0)
        # below the LCL the parcel keeps its mixing ratio; above it is saturated
        r_par = np.where(dry, w0, mixing_ratio(vapour_pressure(tpar - ZERO_C), grid))
        tpar = tpar * (1 + r_par / EPS) / (1 + r_par)
        tenv = np.where(np.isnan(tdenv), tenv, virtual(tenv, grid, tdenv))
    buoy = tpar - tenv
    lnp = np.log(grid)
    above = grid <= plcl
    # LFC: first level at or above the LCL where the parcel becomes buoyant.
    lfc = el = None
    idx = np.where(above & (buoy >= 0))[0]
    if len(idx):
        i = idx[0]
        lfc = grid[i] if i == 0 or not above[i - 1] else grid[i - 1] + (grid[i] - grid[i - 1]) * (0 - buoy[i - 1]) / (buoy[i] - buoy[i - 1])
        neg = np.where((np.arange(len(grid)) > i) & (buoy < 0))[0]
        if len(neg):
            j = neg[0]
            el = grid[j - 1] + (grid[j] - grid[j - 1]) * (0 - buoy[j - 1]) / (buoy[j] - buoy[j - 1])
    def area(lo_p, hi_p, sign):
        sel = (grid <= lo_p) & (grid >= hi_p)
        b = np.where(sign * buoy[sel] > 0, buoy[sel], 0.0)
        return -RD * np.trapz(b, lnp[sel])  # lnp falls upward
    cape = cin = 0.0
    if lfc is not None:
        cape = area(lfc, el if el is not None else top, 1)
        cin = -area(p0, lfc, -1)
    # Cap: the largest excess of the environment over the parcel between the
    # parcel level and 500 hPa, along the whole parcel path (dry and moist).
    low = grid > 500.0
    cap = float(np.nanmax(tenv[low] - tpar[low])) if np.any(low) else MISSING
    # The same on the sounding's own levels (and at the LCL) only.
    at = [pl for pl in list(p[(p > 500.0) & (p <= p0)]) + [plcl] if pl > 500.0]
    idx = [int(round(p0 - pl)) for pl in at]
    cap_levels = float(max(tenv[i] - tpar[i] for i in idx)) if idx else MISSING
    t500 = interp_logp(p, a[:, 2], np.array([500.0]))[0] + ZERO_C
    tp500 = t0 * (500.0 / p0) ** KAPPA if plcl < 500 else pseudo_adiabat(tlcl, plcl, [500.0])[0]
    return {"plcl": plcl, "tlcl": tlcl, "lfc": lfc, "el": el, "cape": cape, "cin": cin,
            "li": t500 - tp500, "cap": cap, "cap_levels": cap_levels, "thetae": theta_e(t0, td0, p0)}


def precipitable_water(a):
    p, td = a[:, 0], a[:, 3]
    ok = ~np.isnan(td)
    e = vapour_pressure(td[ok])
    q = EPS * e / (p[ok] - (1 - EPS) * e)
    pw_mm = -np.trapz(q, p[ok] * 100.0) / G  # kg/m2 = mm (p falls upward)
    return pw_mm / 25.4


def wind_uv(d, s):
    r = np.radians(d)
    return -s * np.sin(r), -s * np.cos(r)


def helicity(a, heights, storm_dir, storm_spd, depth=3000.0):
    ok = ~np.isnan(a[:, 4]) & ~np.isnan(a[:, 5])
    h = heights[ok] - heights[0]
    u, v = wind_uv(a[ok, 4], a[ok, 5] * 0.5144)
    top_u, top_v = np.interp(depth, h, u), np.interp(depth, h, v)
    sel = h < depth
    u = np.append(u[sel], top_u)
    v = np.append(v[sel], top_v)
    cu, cv = wind_uv(storm_dir, storm_spd * 0.5144)
    ur, vr = u - cu, v - cv
    return float(np.sum(ur[1:] * vr[:-1] - ur[:-1] * vr[1:]))


def storm_30r75(a, heights):
    ok = ~np.isnan(a[:, 4]) & ~np.isnan(a[:, 5])
    h = heights[ok] - heights[0]
    u, v = wind_uv(a[ok, 4], a[ok, 5])
    grid = np.arange(0.0, 6000.1, 50.0)
    mu, mv = np.mean(np.interp(grid, h, u)), np.mean(np.interp(grid, h, v))
    mdir = (math.degrees(math.atan2(-mu, -mv)) + 360.0) % 360.0
    return (mdir + 30.0) % 360.0, 0.75 * math.hypot(mu, mv)


def analyse(path, storm=None):
    a = read_sounding(path)
    heights = hypsometric_heights(a)
    plain = parcel_analysis(a, False)
    virt = parcel_analysis(a, True)
    name = os.path.splitext(os.path.basename(path))[0]
    sdir, sspd = storm if storm else FIXED_STORM.get(name, (0.0, 0.0))
    r = {
        "plcl": plain["plcl"], "tlcl": plain["tlcl"], "thetae_sfc": plain["thetae"],
        "lfc": plain["lfc"] if plain["lfc"] is not None else -1.0,
        "el": plain["el"] if plain["el"] is not None else MISSING,
        "cape": plain["cape"], "cin": plain["cin"], "li500": plain["li"], "cap": plain["cap"], "cap_levels": plain["cap_levels"],
        "cape_virtual": virt["cape"], "cin_virtual": virt["cin"],
        "pw_inches": precipitable_water(a),
        "storm_dir": sdir, "storm_spd": sspd,
        "srh03": helicity(a, heights, sdir, sspd),
    }
    d30, s30 = storm_30r75(a, heights)
    r["storm30r75_dir"], r["storm30r75_spd"] = d30, s30
    r["srh03_30r75"] = helicity(a, heights, d30, s30)
    r["top_height"] = heights[-1]
    return r


def format_refs(r):
    return "".join("%s %.4f\n" % (k, v) for k, v in r.items())


def main(argv):
    if len(argv) >= 2 and argv[1] == "--write-refs":
        for path in sorted(glob.glob(os.path.join(argv[2], "*.txt"))):
            with open(os.path.splitext(path)[0] + ".ref", "w") as f:
                f.write("# written by scripts/check_indices.py --write-refs; do not edit\n")
                f.write(format_refs(analyse(path)))
        return 0
    storm = None
    if "--storm" in argv:
        i = argv.index("--storm")
        storm = (float(argv[i + 1]), float(argv[i + 2]))
    sys.stdout.write(format_refs(analyse(argv[1], storm)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
