#!/usr/bin/python3
"""The rival of zorupa's skew-T in bench/zorupa_vs_matplotlib.sh: one station
of a zorupa XML file drawn with matplotlib as a skew-T made by transforming
the axes (the usual skewed-axes recipe), with the same lines and profiles:
isotherms, dry adiabats, saturated adiabats, mixing-ratio lines, T and Td,
the surface-based parcel with LCL/LFC/EL and shaded areas, wind barbs, a
hodograph inset and an index box (CAPE, CIN, LI, K, TT, PW, freezing level),
computed here with numpy.

    zorupa_vs_matplotlib.py FILE.xml OUT.png
"""
import sys
import xml.etree.ElementTree as ET

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from matplotlib.axes import Axes  # noqa: E402
from matplotlib.projections import register_projection  # noqa: E402
from matplotlib.ticker import MultipleLocator, NullFormatter, ScalarFormatter  # noqa: E402
import matplotlib.transforms as transforms  # noqa: E402

K = 0.2857
EPS = 0.622


def es(t):  # hPa, t in C
    return 6.112 * np.exp(17.67 * t / (t + 243.5))


def mixr(t, p):
    e = es(t)
    return EPS * e / (p - e)


def moist_lapse(t0, p):
    """Pseudo-adiabat through (t0 C, p[0]) integrated in ln p (RK2)."""
    out = [t0]
    t = t0 + 273.15
    for i in range(1, len(p)):
        def dtdlnp(t, pp):
            w = mixr(t - 273.15, pp)
            lv = 2.501e6
            num = 287.05 * t + lv * w
            den = 1004.0 + lv * lv * w * EPS / (287.05 * t * t)
            return num / den
        dl = np.log(p[i] / p[i - 1])
        k1 = dtdlnp(t, p[i - 1])
        k2 = dtdlnp(t + k1 * dl, p[i])
        t = t + 0.5 * (k1 + k2) * dl
        out.append(t - 273.15)
    return np.array(out)


class SkewXAxes(Axes):
    name = "skewx"

    def _set_lim_and_transforms(self):
        super()._set_lim_and_transforms()
        rot = 45
        self.transDataToAxes = self.transScale + self.transLimits + transforms.Affine2D().skew_deg(rot, 0)
        self.transData = self.transDataToAxes + self.transAxes
        self._xaxis_transform = (transforms.blended_transform_factory(
            self.transScale + self.transLimits, transforms.IdentityTransform())
            + transforms.Affine2D().skew_deg(rot, 0)) + self.transAxes


register_projection(SkewXAxes)


def read(path):
    root = ET.parse(path).getroot()
    obs = root.find("obs")
    lv = []
    for l in obs.find("sig_level"):
        a = l.attrib
        lv.append((float(a["pres.mb"]), float(a.get("temp.C", "nan")), float(a.get("dewp.C", "nan"))))
    winds = []
    for l in obs.find("mand_level"):
        a = l.attrib
        if "wdir.deg" in a and "pres.mb" in a:
            winds.append((float(a["pres.mb"]), float(a.get("hght.m", "nan")), float(a["wdir.deg"]),
                          float(a["wspd.knt"])))
    lv.sort(key=lambda x: -x[0])
    winds.sort(key=lambda x: -x[0])
    return obs.attrib.get("id", ""), root.attrib.get("date", ""), np.array(lv), np.array(winds)


def main():
    src, out = sys.argv[1], sys.argv[2]
    sid, date, lv, winds = read(src)
    p, t, td = lv[:, 0], lv[:, 1], lv[:, 2]
    fig = plt.figure(figsize=(11, 8.5), dpi=100)
    ax = fig.add_axes([0.06, 0.07, 0.6, 0.86], projection="skewx")
    ax.set_yscale("log")
    pp = np.geomspace(1050, 100, 80)
    for tt in range(-160, 51, 10):
        ax.axvline(tt, color="#8c9eb8", lw=0.8 if tt else 1.4, c="#2659d9" if tt == 0 else "#8c9eb8")
    for th in range(230, 481, 10):
        ax.plot(th * (pp / 1000) ** K - 273.15, pp, color="#cc8c59", lw=0.8)
    for tw in range(-18, 35, 4):
        ax.plot(moist_lapse(tw, np.concatenate([[1000], pp[pp <= 1000]])), np.concatenate([[1000], pp[pp <= 1000]]),
                color="#59a666", lw=0.8, ls="--")
    pm = pp[pp >= 600]
    for w in (0.4, 1, 2, 4, 7, 10, 16, 24):
        e = w / 1000 * pm / (EPS + w / 1000)
        tl = 243.5 * np.log(e / 6.112) / (17.67 - np.log(e / 6.112))
        ax.plot(tl, pm, color="#a673bf", lw=0.9, ls=":")
    ax.plot(t, p, color="#d90d0d", lw=2.6)
    ax.plot(td, p, color="#008c1a", lw=2.6)
    # surface parcel: dry to the LCL, then moist
    t0, td0, p0 = t[0], td[0], p[0]
    tlcl = td0 - (0.001296 * td0 + 0.1963) * (t0 - td0)
    plcl = p0 * ((tlcl + 273.15) / (t0 + 273.15)) ** (1 / K)
    pd = np.geomspace(p0, plcl, 30)
    pmst = np.geomspace(plcl, 100, 120)
    tp = np.concatenate([(t0 + 273.15) * (pd / p0) ** K - 273.15, moist_lapse(tlcl, pmst)])
    ppar = np.concatenate([pd, pmst])
    ax.plot(tp, ppar, color="k", lw=1.6, ls="--")
    te = np.interp(np.log(ppar)[::-1], np.log(p)[::-1], t[::-1])[::-1]
    ax.fill_betweenx(ppar, te, tp, where=tp > te, color="#f25940", alpha=0.3)
    ax.fill_betweenx(ppar, te, tp, where=tp < te, color="#4073f2", alpha=0.25)
    buoy = 287.05 * (tp - te)
    dl = -np.diff(np.log(ppar))
    seg = 0.5 * (buoy[1:] + buoy[:-1]) * dl
    cape = seg[seg > 0].sum()
    pos = np.where((tp > te) & (ppar < plcl))[0]
    lfc = ppar[pos[0]] if len(pos) else np.nan
    el = ppar[pos[-1]] if len(pos) else np.nan
    cin = seg[(seg < 0) & (ppar[1:] > (lfc if len(pos) else 0))].sum()
    for name, lev in (("LCL", plcl), ("LFC", lfc), ("EL", el)):
        if np.isfinite(lev):
            ax.plot([np.interp(np.log(lev), np.log(ppar[::-1]), tp[::-1]) + 1] * 2, [lev, lev], "k-")
            ax.text(np.interp(np.log(lev), np.log(ppar[::-1]), tp[::-1]) + 3, lev, name, va="center")
    ax.set_ylim(1050, 100)
    ax.set_xlim(-40, 50)
    ax.yaxis.set_major_formatter(ScalarFormatter())
    ax.yaxis.set_minor_formatter(NullFormatter())
    ax.set_yticks([1000, 925, 850, 700, 600, 500, 400, 300, 250, 200, 150, 100])
    ax.xaxis.set_major_locator(MultipleLocator(10))
    ax.grid(False)
    for pl in (1000, 925, 850, 700, 600, 500, 400, 300, 250, 200, 150, 100):
        ax.axhline(pl, color="#737373", lw=0.9)
    ax.set_xlabel("Temperature (C)")
    ax.set_ylabel("Pressure (hPa)")
    ax.set_title("%s   %s   skew-T log-p" % (sid, date), loc="left", fontweight="bold")
    # barbs beside the diagram
    bx = fig.add_axes([0.665, 0.07, 0.04, 0.86], sharey=ax)
    bx.set_yscale("log")
    u = -winds[:, 3] * np.sin(np.radians(winds[:, 2]))
    v = -winds[:, 3] * np.cos(np.radians(winds[:, 2]))
    bx.barbs(np.zeros(len(winds)), winds[:, 0], u, v, length=6)
    bx.set_ylim(1050, 100)
    bx.axis("off")
    ax.yaxis.set_major_formatter(ScalarFormatter())
    ax.yaxis.set_minor_formatter(NullFormatter())
    ax.set_yticks([1000, 925, 850, 700, 600, 500, 400, 300, 250, 200, 150, 100])
    # hodograph
    hx = fig.add_axes([0.73, 0.62, 0.25, 0.31])
    for r in range(10, 100, 10):
        hx.add_patch(plt.Circle((0, 0), r, fill=False, color="#bfbfbf", lw=0.7))
    hx.plot(u, v, color="#d91a1a", lw=2.2)
    mu, mv = u.mean(), v.mean()
    hx.plot(0.75 * mu, 0.75 * mv, "ko")
    hx.set_xlim(-90, 90)
    hx.set_ylim(-90, 90)
    hx.set_aspect("equal")
    hx.set_title("Hodograph (kt)", fontsize=10, loc="left")
    # index box
    def at(level, arr):
        return np.interp(np.log(level), np.log(p[::-1]), arr[::-1])
    li = at(500, t) - np.interp(np.log(500), np.log(ppar[::-1]), tp[::-1])
    kidx = at(850, t) - at(500, t) + at(850, td) - (at(700, t) - at(700, td))
    tt = at(850, t) + at(850, td) - 2 * at(500, t)
    q = mixr(td, p)
    pw = -np.trapz(q, p * 100) / 9.8 / 25.4
    frz = np.interp(0, t[::-1], p[::-1])
    rows = [("CAPE", "%.0f J/kg" % cape), ("CIN", "%.0f J/kg" % cin), ("LCL", "%.0f hPa" % plcl),
            ("LFC", "%.0f hPa" % lfc), ("EL", "%.0f hPa" % el), ("Lifted index", "%.1f C" % li),
            ("K index", "%.0f" % kidx), ("Total totals", "%.0f" % tt), ("Precip. water", "%.2f in" % pw),
            ("Freezing level", "%.0f hPa" % frz)]
    fig.text(0.735, 0.57, "Indices", fontweight="bold")
    for i, (k, val) in enumerate(rows):
        fig.text(0.735, 0.54 - i * 0.022, k, fontsize=10)
        fig.text(0.975, 0.54 - i * 0.022, val, fontsize=10, ha="right", fontweight="bold")
    fig.savefig(out)


if __name__ == "__main__":
    main()
