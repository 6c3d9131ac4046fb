#!/usr/bin/python3
"""The zorupa command on the typed soundings of tests/data/upa_real (made by
scripts/make_upa_real_fixtures.py): the station list, selection, the report
and listings against golden texts (tests/data/zorupa, rewritten by
scripts/make_zorupa_goldens.sh) and against the library's own report goldens,
conversions read back, the diagram decoded (PNG through PIL, SVG paths)
against the chart transforms and thermodynamic formulas computed here, hostile
files and the exit statuses.

    zorupa_cli_test.py ZORUPA SOURCE_TESTS_DIR [unittest options]
"""
import math
import os
import re
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

ZORUPA = os.path.abspath(sys.argv[1])
TESTS = os.path.abspath(sys.argv[2])
REAL = os.path.join(TESTS, "data", "upa_real")
GOLD = os.path.join(TESTS, "data", "zorupa")
THM = os.path.join(TESTS, "data", "thm_report")
OUN = os.path.join(REAL, "oun_19990504_00.xml")
INL = os.path.join(REAL, "inl_20190130_12.xml")
JOR = os.path.join(REAL, "jordan_1958.xml")
GAP = os.path.join(REAL, "gap.xml")
FORMS = ["short", "long", "full", "free", "freex", "nc", "ncr", "bin", "xml"]

# No defaults file or environment setting of the user's may change the runs.
ENV = {k: v for k, v in os.environ.items() if not k.lower().startswith("zor")}
ENV["zordefault"] = "/nonexistent"


def run(*args, cwd=None, env=None):
    e = dict(ENV)
    if env:
        e.update(env)
    p = subprocess.run([ZORUPA, *args], capture_output=True, cwd=cwd, env=e, timeout=60)
    # a damaged file's identifiers may be any bytes in the library's listing
    return p.returncode, p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")


def golden(name):
    with open(os.path.join(GOLD, name)) as f:
        return f.read()


def in_type(form):
    return ["-it", form] if form in ("bin", "xml") else []


class Tmp(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.tmp = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def path(self, name):
        return os.path.join(self.tmp, name)

    def ok(self, *args, **kw):
        st, out, err = run(*args, **kw)
        self.assertEqual(0, st, err)
        return out


class Texts(Tmp):
    def test_goldens(self):
        files = ["gap.xml", "inl_20190130_12.xml", "jordan_1958.xml", "oun_19990504_00.xml"]
        cases = [
            ("list.txt", ["-it", "xml", *files]),
            ("list.csv", ["-it", "xml", "-csv", *files]),
            ("oun.list", ["-it", "xml", "-list", "oun_19990504_00.xml"]),
            ("oun.report", ["-it", "xml", "-report", "oun_19990504_00.xml"]),
            ("oun_sfc.report", ["-it", "xml", "-report", "-pp", "par=sfc", "oun_19990504_00.xml"]),
            ("inl.report", ["-it", "xml", "-report", "inl_20190130_12.xml"]),
            ("jordan.report", ["-it", "xml", "-report", "jordan_1958.xml"]),
        ]
        for name, args in cases:
            with self.subTest(name):
                self.assertEqual(golden(name), self.ok(*args, cwd=REAL))

    def test_parcel_from_defaults_file(self):
        # The resource that steers the report comes from a defaults file as
        # for every command.
        cfg = self.path("zor.cfg")
        with open(cfg, "w") as f:
            f.write("zorupa.plot_param: par=sfc\n")
        out = self.ok("-it", "xml", "-report", OUN, env={"zordefault": cfg})
        self.assertEqual(golden("oun_sfc.report"), out)

    def test_report_agrees_with_library_goldens(self):
        # The library's report goldens come from the same typed soundings with
        # their heights completed in full precision and every other wind moved
        # to the wind profile; the files here hold whole metres and all winds.
        # Same lines, same words, numbers within what those differences move.
        cases = [
            ([OUN], "oun_19990504_00.report"),
            (["-pp", "par=sfc", OUN], "oun_19990504_00_sfc.report"),
            (["-pp", "par=layer:50", OUN], "oun_19990504_00_layer50.report"),
            (["-pp", "par=850:20:15", OUN], "oun_19990504_00_850.report"),
            (["-pp", "par=maxt", OUN], "oun_19990504_00_maxt.report"),
            ([INL], "inl_20190130_12.report"),
        ]
        num = re.compile(r"-?\d+\.\d+")
        for args, lib in cases:
            with self.subTest(lib):
                got = self.ok("-it", "xml", "-report", *args).splitlines()
                with open(os.path.join(THM, lib)) as f:
                    want = f.read().splitlines()
                self.assertEqual(len(want), len(got))
                for w, g in zip(want, got):
                    self.assertEqual(num.sub("#", w), num.sub("#", g))
                    for a, b in zip(num.findall(w), num.findall(g)):
                        tol = 20.0 if w.startswith("Sweat") else max(2.0, abs(float(a)) * 0.002)
                        self.assertAlmostEqual(float(a), float(b), delta=tol, msg=w)

    def test_raw_sounding_file(self):
        self.ok("-it", "xml", "-raw", "-of", "raw:oun.raw", OUN, cwd=self.tmp)
        with open(self.path("oun.raw")) as f:
            self.assertEqual(golden("oun.raw"), f.read())


class Conversions(Tmp):
    def listing(self, path, form):
        return self.ok(*in_type(form), "-list", path)

    def test_every_form_read_back(self):
        for form in FORMS:
            with self.subTest(form):
                out = self.path("oun." + form)
                self.ok("-it", "xml", "-o", out, "-ot", form, OUN)
                self.assertEqual(golden("oun_%s.list" % form), self.listing(out, form))

    def test_second_trip_loses_nothing(self):
        # What a form keeps after one trip, it keeps after another: a file
        # written from a file of the same form reads back the same.  The
        # report netCDF form stores m/s and metres, and its factors (0.5144
        # and 1.944, 0.3048 and 3.2808) are not exact inverses: a unit of
        # drift in heights (feet) and speeds is its own.
        num = re.compile(r"-?\d+(?:\.\d+)?")
        for form in FORMS:
            with self.subTest(form):
                a, b = self.path("a." + form), self.path("b." + form)
                st, _, err = run("-it", "xml", "-o", a, "-ot", form, OUN, INL, JOR)
                self.assertEqual(0, st, err)
                self.assertIn("several dates", err)
                self.ok(*in_type(form), "-o", b, "-ot", form, a)
                la, lb = self.listing(a, form), self.listing(b, form)
                if form != "ncr":
                    self.assertEqual(la, lb)
                    continue
                self.assertEqual(num.sub("#", la), num.sub("#", lb))
                for x, y in zip(num.findall(la), num.findall(lb)):
                    self.assertAlmostEqual(float(x), float(y), delta=1.0)

    def test_lossless_forms(self):
        ref = self.ok("-it", "xml", "-list", OUN)
        for form in ("nc", "xml"):
            with self.subTest(form):
                out = self.path("oun." + form)
                self.ok("-it", "xml", "-o", out, OUN, "-ot", form)
                self.assertEqual(ref, self.ok(*in_type(form), "-list", out))

    def test_form_from_name(self):
        self.ok("-it", "xml", "-o", self.path("x.nc"), OUN)
        self.assertEqual(golden("oun_nc.list"), self.ok("-list", self.path("x.nc")))


class Selection(Tmp):
    def ids(self, *args):
        out = self.ok("-it", "xml", "-csv", *args, OUN, INL, JOR, GAP)
        return [line.split(",")[1] for line in out.splitlines()[1:]]

    def test_keys(self):
        cases = [
            ([], ["OUN", "INL", "JORDAN58", "GAP"]),
            (["-id", "oun"], ["OUN"]),
            (["-id", "72747"], ["INL"]),
            (["-id=Jordan58"], ["JORDAN58"]),
            (["-date", "2019013012"], ["INL"]),
            (["-date", "19990504"], ["OUN"]),
            (["-date", "19990504", "-id", "72357"], ["OUN"]),
        ]
        for args, want in cases:
            with self.subTest(args=args):
                self.assertEqual(want, self.ids(*args))

    def test_selected_station_is_the_one_drawn_and_reported(self):
        out = self.ok("-it", "xml", "-id", "INL", "-report", OUN, INL)
        self.assertEqual(golden("inl.report"), out)


# ---- The diagram ----

# Chart spaces: the domain the command sets (temperature range, pressure
# range) and the transform of each, as the chart transforms define them.
def chart_xy(chart, t, p):
    if chart == "skewt":
        return t, -math.log(p)
    if chart == "emagram":
        return t, -math.log(p)
    if chart == "stuve":
        return t, -(p ** 0.285714)
    raise ValueError(chart)


class Frame:
    def __init__(self, chart, mess):
        m = re.search(r"plot frame (\d+) (\d+) (\d+) (\d+)", mess)
        self.left, self.top, self.w, self.h = map(float, m.groups())
        self.chart = chart
        tmin, tmax = (-40.0, 50.0) if chart == "skewt" else (-90.0, 50.0)
        _, y0 = chart_xy(chart, 0, 1050.0)
        _, y1 = chart_xy(chart, 0, 100.0)
        self.xmin, self.xmax, self.ymin, self.ymax = tmin, tmax, min(y0, y1), max(y0, y1)
        # skew: isotherms at 45 degrees on the frame
        self.skew = (tmax - tmin) * (self.h / self.w) / (self.ymax - self.ymin) if chart == "skewt" else 0.0

    def px(self, t, p):
        x, y = chart_xy(self.chart, t, p)
        x = t + self.skew * (y - self.ymin)
        return (self.left + (x - self.xmin) / (self.xmax - self.xmin) * self.w,
                self.top + (self.ymax - y) / (self.ymax - self.ymin) * self.h)


def theta_temp(theta, p):
    return theta * (p / 1000.0) ** 0.2857 - 273.15


def red(c):
    return c[0] > 150 and c[1] < 80 and c[2] < 80


def freezing_blue(c):
    return c[2] > 170 and c[0] < 110 and c[1] < 140


def dry_brown(c):
    # a thin line: anti-aliased, lighter than its colour
    return c[0] > 180 and c[1] < 200 and c[0] - c[2] > 45


class Diagram(Tmp):
    def draw(self, chart, src=OUN, svg=False):
        out = self.path("d." + ("svg" if svg else "png"))
        st, out_text, err = run("-it", "xml", "-png" if not svg else "-svg", out, "-chart", chart, src,
                                "-me", "print,error,warn,mess")
        self.assertEqual(0, st, err)
        frame = Frame(chart, out_text + err)
        return out, frame

    def near(self, img, x, y, test, r=2):
        for dx in range(-r, r + 1):
            for dy in range(-r, r + 1):
                if test(img.getpixel((int(round(x)) + dx, int(round(y)) + dy))):
                    return True
        return False

    def test_temperature_profile_where_the_transform_puts_it(self):
        levels = [(965, 28.6), (850, 19.8), (700, 8.0), (500, -10.9), (300, -38.1), (200, -56.1)]
        for chart in ("skewt", "emagram", "stuve"):
            with self.subTest(chart):
                path, fr = self.draw(chart)
                img = Image.open(path).convert("RGB")
                self.assertEqual((1100, 850), img.size)
                for p, t in levels:
                    x, y = fr.px(t, p)
                    self.assertTrue(self.near(img, x, y, red), (chart, p, t, x, y))
                    # and not 6 C to the side of it
                    x, y = fr.px(t + 6, p)
                    self.assertFalse(self.near(img, x, y, red, r=1), (chart, p, t + 6))

    def test_background_lines_from_the_formulas(self):
        path, fr = self.draw("skewt", src=GAP)
        img = Image.open(path).convert("RGB")
        for p in (1000, 960, 900):
            x, y = fr.px(0.0, p)
            self.assertTrue(self.near(img, x, y, freezing_blue), ("0 C", p, x, y))
        # the dry adiabat of 300 K (and not 3 C beside it, between adiabats)
        for p in (1000, 800, 600, 400):
            x, y = fr.px(theta_temp(300.0, p), p)
            self.assertTrue(self.near(img, x, y, dry_brown, r=1), ("300 K", p, x, y))

    def test_missing_level_leaves_a_gap(self):
        path, fr = self.draw("skewt", src=GAP)
        img = Image.open(path).convert("RGB")
        a, b = fr.px(12.0, 850), fr.px(-12.0, 500)
        for f in (0.3, 0.5, 0.7):
            x, y = a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1])
            self.assertFalse(self.near(img, x, y, red), (f, x, y))
        # both sides of the gap are drawn
        for t, p in ((20.0, 1000), (12.0, 850), (-12.0, 500), (-40.0, 300)):
            self.assertTrue(self.near(img, *fr.px(t, p), red), (t, p))

    def test_svg_paths(self):
        path, fr = self.draw("skewt", src=GAP, svg=True)
        with open(path) as f:
            svg = f.read()
        paths = re.findall(r'<path style="[^"]*stroke-width:2\.6;[^"]*stroke-linejoin:round;[^"]*stroke:rgb\(85%,5%,5%\);[^"]*" d="([^"]*)"', svg)
        self.assertEqual(1, len(paths), "one temperature profile")
        subs = [s for s in paths[0].split("M") if s.strip()]
        self.assertEqual(2, len(subs), "the missing 700 hPa level splits the profile")
        want = [[(20.0, 1000), (12.0, 850)], [(-12.0, 500), (-40.0, 300)]]
        for sub, levels in zip(subs, want):
            pts = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", sub)]
            got = list(zip(pts[0::2], pts[1::2]))
            self.assertEqual(len(levels), len(got))
            for (t, p), (x, y) in zip(levels, got):
                ex, ey = fr.px(t, p)
                self.assertAlmostEqual(ex, x, delta=0.3)
                self.assertAlmostEqual(ey, y, delta=0.3)

    def test_every_chart_space_draws(self):
        for chart in ("skewt", "stuve", "emagram", "tephigram"):
            with self.subTest(chart):
                out = self.path(chart + ".png")
                self.ok("-it", "xml", "-png", out, "-chart", chart[:4], INL)
                img = Image.open(out).convert("RGB")
                self.assertGreater(sum(1 for c in img.getdata() if red(c)), 500)


class Statuses(Tmp):
    def hostile(self):
        files = {
            "empty": b"",
            "noise": bytes((i * 73 + 11) % 256 for i in range(5000)),
            "header_only": b"ZORUPAx\n0000Z  4 MAY 99\n",
            "cut_free": b"ZORUPA+\n0000Z  4 MAY 99\nOUN 00100 26215 16020\n85459 19848",
            "short_garbage": b" 0000Z 4 MAY 99\nOUN 99999 99999\n99 999 99999\n" * 3,
            "cdf": b"CDF\x01" + b"\xff" * 64,
        }
        paths = {}
        for name, data in files.items():
            paths[name] = self.path(name)
            with open(paths[name], "wb") as f:
                f.write(data)
        xml = self.path("cut.xml")
        with open(OUN) as f:
            text = f.read()
        with open(xml, "w") as f:
            f.write(text[: len(text) // 2])
        paths["cut.xml"] = xml
        return paths

    def test_hostile_files_never_crash(self):
        for name, path in self.hostile().items():
            for args in ([], ["-report"], ["-png", self.path("h.png")], ["-it", "xml"], ["-it", "bin", "-list"]):
                with self.subTest(name=name, args=args):
                    st, _, err = run(*args, path)
                    self.assertIn(st, (0, 2, 3), err)

    def winds_only(self):
        path = self.path("winds.xml")
        with open(path, "w") as f:
            f.write('<zorupa date="1200Z 15 JUN 20">\n<obs wmo="99002" id="WND" lat="1.00" lon="2.00">\n'
                    '<mand_level>\n</mand_level>\n<sig_level>\n</sig_level>\n<wnd_level>\n'
                    '<level hght.m="300" wdir.deg="180" wspd.knt="10"/>\n'
                    '<level hght.m="3000" wdir.deg="240" wspd.knt="30"/>\n</wnd_level>\n</obs>\n</zorupa>\n')
        return path

    def test_statuses(self):
        cases = [
            (0, ["-it", "xml", OUN]),
            (1, []),
            (1, ["-it", "xml", "-date", "1999-05-04", OUN]),
            (1, ["-it", "weird", OUN]),
            (1, ["-it", "xml", "-o", self.path("x"), "-ot", "gif", OUN]),
            (1, ["-it", "xml", "-chart", "polar", "-png", self.path("x.png"), OUN]),
            (1, ["-it", "xml", "-ge", "10x10", "-png", self.path("x.png"), OUN]),
            (2, [self.path("missing")]),
            (2, [self.tmp]),
            (2, ["-it", "xml", "-png", "/nonexistent/dir/x.png", OUN]),
            (2, ["-it", "xml", "-o", "/nonexistent/dir/x.nc", OUN]),
            (3, ["-it", "xml", "-id", "XYZ", OUN]),
            (3, ["-it", "xml", "-date", "20000101", OUN]),
            (3, ["-it", "xml", "-png", self.path("w.png"), self.winds_only()]),
        ]
        for want, args in cases:
            with self.subTest(args=args):
                st, _, err = run(*args)
                self.assertEqual(want, st, err)
                if want != 0:
                    self.assertIn("zorupa: ", err)

    def test_help(self):
        st, out, _ = run("-h")
        self.assertEqual(0, st)
        for word in ("zorupa", "-report", "-png", "-chart", "Exit status"):
            self.assertIn(word, out)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=1)
