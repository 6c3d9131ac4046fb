#!/usr/bin/python3
"""The zorgrid command on the fixtures of tests/data/zorgrid (made by
scripts/make_zorgrid_fixtures.py): selection against the inventory,
statistics against numpy on the decoded values, point values against a
direct computation and against pyproj, the CF netCDF file read back, the
picture decoded, hostile files and the exit statuses.

    zorgrid_cli_test.py ZORGRID DATA_DIR [unittest options]
"""
import csv
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np

ZORGRID = sys.argv[1]
DATA = sys.argv[2]
LL = os.path.join(DATA, "ll.grb2")
NAN_TEXT = ""

# No defaults file or environment setting of the user's may change the runs.
ENV = {k: v for k, v in os.environ.items() if not k.lower().startswith("zor")}
ENV["zordefault"] = "/nonexistent"


def run(*args, env=None, timeout=60):
    e = dict(ENV)
    if env:
        e.update(env)
    p = subprocess.run([ZORGRID, *args], capture_output=True, text=True, env=e, timeout=timeout)
    return p.returncode, p.stdout, p.stderr


def rows(text):
    return list(csv.DictReader(io.StringIO(text)))


class Tmp(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.tmp = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def path(self, name):
        return os.path.join(self.tmp, name)

    def decoded(self, args, name="all.f32"):
        """Every selected grid's values, as zorgrid writes them (float32)."""
        out = self.path(name)
        st, _, err = run("-o", out, *args)
        self.assertEqual(0, st, err)
        with open(out + ".json") as f:
            side = json.load(f)
        raw = np.fromfile(out, dtype="<f4")
        grids = {}
        for g in side["grids"]:
            n = g["nx"] * g["ny"]
            start = g["offset_bytes"] // 4
            grids[g["grid"]] = (g, raw[start:start + n].reshape(g["ny"], g["nx"]))
        return grids


class Selection(Tmp):
    def test_selection_against_inventory(self):
        st, out, err = run("-csv", LL)
        self.assertEqual(0, st, err)
        inv = rows(out)
        self.assertEqual(13, len(inv))
        self.assertEqual(list(range(1, 14)), [int(r["grid"]) for r in inv])
        # Offsets grow and point at "GRIB".
        data = open(LL, "rb").read()
        for r in inv:
            self.assertEqual(b"GRIB", data[int(r["offset"]):int(r["offset"]) + 4])
        cases = [
            (["-va", "gh"], lambda r: r["name"] == "gh"),
            (["-va", "GH"], lambda r: r["name"] == "gh"),
            (["-va", "7"], lambda r: r["var"] == "7"),
            (["-va", "t,gh"], lambda r: True),
            (["-le", "850mb"], lambda r: r["level_label"] == "850mb"),
            (["-le", "500"], lambda r: r["level_label"] == "500mb"),
            (["-le", "p500"], lambda r: r["level_label"] == "500mb"),
            (["-le", "2m_ag"], lambda r: r["ltype"] == "105"),
            (["-ft", "12-24"], lambda r: 12 <= int(r["fhour"]) <= 24),
            (["-ft", "0,6"], lambda r: r["fhour"] in ("0", "6")),
            (["-n", "2-5"], lambda r: 2 <= int(r["grid"]) <= 5),
            (["-gn", "10-"], lambda r: int(r["grid"]) >= 10),
            (["-n", "3,7"], lambda r: r["grid"] in ("3", "7")),
            (["-date", "2026-12-13T12"], lambda r: True),
            (["-va", "t", "-le", "500mb", "-ft", "0,24"],
             lambda r: r["name"] == "t" and r["level_label"] == "500mb" and r["fhour"] in ("0", "24")),
            # Nothing matches: status 3.
            (["-le", "850-500mb"], lambda r: False),
            (["-date", "20261214"], lambda r: False),
            (["-va", "nosuch"], lambda r: False),
            (["-n", "0"], lambda r: False),
            (["-n", "14"], lambda r: False),
        ]
        for args, keep in cases:
            with self.subTest(args=args):
                st, out, err = run("-csv", *args, LL)
                want = [r["grid"] for r in inv if keep(r)]
                self.assertEqual(0 if want else 3, st, err)
                self.assertEqual(want, [r["grid"] for r in rows(out)])
                if not want:
                    self.assertIn("no grid selected", err)

    def test_json_inventory_matches_csv(self):
        st, out, _ = run("-json", "-va", "gh", LL)
        self.assertEqual(0, st)
        js = json.loads(out)
        _, out2, _ = run("-csv", "-va", "gh", LL)
        cs = rows(out2)
        self.assertEqual([r["grid"] for r in cs], [str(j["grid"]) for j in js])
        self.assertEqual({"gpm"}, {j["units"] for j in js})
        self.assertEqual([31, 16], [js[0]["nx"], js[0]["ny"]])

    def test_options_from_the_environment_and_defaults_files(self):
        # The resource "csv" from its environment variable, and from a
        # defaults file line for this program.
        st, out, _ = run("-va", "gh", LL, env={"zorcsv": "yes"})
        self.assertEqual(0, st)
        self.assertTrue(out.startswith("file,grid,"), out)
        cfg = self.path("zor.cfg")
        with open(cfg, "w") as f:
            f.write("zorgrid.variable: gh\nzorgrid.json: yes\nother.variable: t\n")
        st, out, _ = run(LL, env={"zordefault": cfg})
        self.assertEqual(0, st)
        self.assertEqual({"gh"}, {j["name"] for j in json.loads(out)})
        # The command line wins over the file.
        st, out, _ = run("-va", "t", "-json=no", LL, env={"zordefault": cfg})
        self.assertEqual(0, st)
        self.assertNotIn("Geopotential", out)
        self.assertIn("Temperature", out)

    def test_help_lists_the_options(self):
        st, out, _ = run("-h")
        self.assertEqual(0, st)
        for opt in ("-me level", "-va var", "-csv", "-png file", "-p lat,lon"):
            self.assertIn(opt, out)


class Statistics(Tmp):
    def test_statistics_against_numpy(self):
        grids = self.decoded([LL])
        st, out, err = run("-s", "-csv", LL)
        self.assertEqual(0, st, err)
        stats = rows(out)
        self.assertEqual(13, len(stats))
        lats = np.arange(50.0, 19.0, -2.0)
        lons = np.arange(-30.0, 31.0, 2.0)
        for s in stats:
            with self.subTest(grid=s["grid"]):
                _, v = grids[int(s["grid"])]
                good = v[v != -9999.0]
                self.assertEqual(v.size, int(s["count"]))
                self.assertEqual(v.size - good.size, int(s["missing"]))
                self.assertEqual(good.min(), np.float32(s["min"]))
                self.assertEqual(good.max(), np.float32(s["max"]))
                self.assertAlmostEqual(good.astype(np.float64).mean(), float(s["mean"]), delta=1e-6 * abs(good.mean()))
                jmax, imax = np.unravel_index(np.argmax(np.where(v == -9999.0, -np.inf, v)), v.shape)
                self.assertAlmostEqual(lats[jmax], float(s["max_lat"]), places=3)
                self.assertAlmostEqual(lons[imax], float(s["max_lon"]), places=3)
        # The field with missing points: 12 of them.
        self.assertEqual("12", stats[-1]["missing"])

    def test_decoded_values_equal_ecCodes(self):
        import eccodes as ec
        grids = self.decoded([LL])
        with open(LL, "rb") as f:
            for n in range(1, 14):
                h = ec.codes_grib_new_from_file(f)
                want = ec.codes_get_values(h).reshape(16, 31)
                ec.codes_release(h)
                got = grids[n][1]
                ok = got != -9999.0
                np.testing.assert_allclose(got[ok], want[ok], rtol=1e-6)


class Points(Tmp):
    def test_latlon_points_against_direct_computation(self):
        grids = self.decoded(["-va", "t", "-le", "2m_ag", LL])
        v = grids[13][1]
        pts = [(35.0, 0.0), (35.3, -7.1), (49.9, 29.9), (20.0, -30.0), (43.0, -9.0),  # inside
               (41.0, -7.0),  # next to the missing block
               (60.0, 0.0), (35.0, 40.0)]  # outside
        args = []
        for la, lo in pts:
            args += ["-p", "%g,%g" % (la, lo)]
        st, out, err = run(*args, "-va", "t", "-le", "2m_ag", LL)
        self.assertEqual(0, st, err)
        got = rows(out)
        self.assertEqual(len(pts), len(got))
        for (la, lo), r in zip(pts, got):
            with self.subTest(point=(la, lo)):
                gi, gj = (lo + 30.0) / 2.0, (50.0 - la) / 2.0
                if not (0 <= gi <= 30 and 0 <= gj <= 15):
                    self.assertEqual("", r["nearest"])
                    self.assertEqual("", r["bilinear"])
                    continue
                self.assertAlmostEqual(gi, float(r["i"]), places=3)
                self.assertAlmostEqual(gj, float(r["j"]), places=3)
                near = v[int(round(gj)), int(round(gi))]
                self.assertEqual("" if near == -9999.0 else np.float32(near), np.float32(r["nearest"]) if r["nearest"] else "")
                i0, j0 = min(int(gi), 29), min(int(gj), 14)
                q = v[j0:j0 + 2, i0:i0 + 2]
                if (q == -9999.0).any():
                    self.assertEqual("", r["bilinear"])
                else:
                    fx, fy = gi - i0, gj - j0
                    top = q[0, 0] + (q[0, 1] - q[0, 0]) * fx
                    bot = q[1, 0] + (q[1, 1] - q[1, 0]) * fx
                    self.assertAlmostEqual(top + (bot - top) * fy, float(r["bilinear"]), places=3)
        # This field is its longitude + 300: bilinear gives it back.
        self.assertAlmostEqual(300 - 7.1, float(got[1]["bilinear"]), places=3)

    def test_south_first_rows_give_the_same_values(self):
        _, a, _ = run("-p", "35.3,-7.1", "-p", "44,12", "-va", "t", "-le", "2m_ag", LL)
        _, b, _ = run("-p", "35.3,-7.1", "-p", "44,12", os.path.join(DATA, "ll_sn.grb2"))
        key = lambda t: [(r["i"], r["j"], r["nearest"], r["bilinear"]) for r in rows(t)]
        self.assertEqual(key(a), key(b))

    def test_projected_points_against_pyproj(self):
        import pyproj
        cases = [
            ("ps.grb2", "+proj=stere +lat_0=90 +lat_ts=60 +lon_0=-105 +R=6371220", (30.0, -115.0), 60000.0, 60000.0),
            ("lc.grb2", "+proj=lcc +lat_0=25 +lat_1=25 +lat_2=25 +lon_0=-95 +R=6371220", (30.0, -105.0), 40000.0, 40000.0),
            ("merc.grb2", "+proj=merc +lat_ts=20 +lon_0=0 +R=6371220", (10.0, -100.0), None, None),
        ]
        for name, crs, (la1, lo1), dx, dy in cases:
            with self.subTest(file=name):
                path = os.path.join(DATA, name)
                grids = self.decoded([path], name + ".f32")
                side, v = grids[1]
                ny, nx = v.shape
                tr = pyproj.Transformer.from_crs("EPSG:4326", pyproj.CRS.from_proj4(crs), always_xy=True)
                x1, y1 = tr.transform(lo1, la1)
                if dx is None:  # Mercator: from the last point
                    x2, y2 = tr.transform(-70.0, 30.0)
                    dx, dy = (x2 - x1) / (nx - 1), (y2 - y1) / (ny - 1)
                # Points spread over the grid, and one far outside.
                pts = []
                inv = pyproj.Transformer.from_crs(pyproj.CRS.from_proj4(crs), "EPSG:4326", always_xy=True)
                for fi, fj in ((0.2, 0.3), (0.52, 0.47), (0.77, 0.61), (0.05, 0.9)):
                    lo, la = inv.transform(x1 + fi * (nx - 1) * dx, y1 + fj * (ny - 1) * dy)
                    pts.append((round(la, 4), round(lo, 4)))
                args = []
                for la, lo in pts + [(-60.0, 100.0)]:
                    args += ["-p", "%r,%r" % (la, lo)]
                st, out, err = run(*args, path)
                self.assertEqual(0, st, err)
                got = rows(out)
                for (la, lo), r in zip(pts, got):
                    x, y = tr.transform(lo, la)
                    gi = (x - x1) / dx
                    gj = (ny - 1) - (y - y1) / dy  # rows stored north first
                    self.assertAlmostEqual(gi, float(r["i"]), delta=0.02)
                    self.assertAlmostEqual(gj, float(r["j"]), delta=0.02)
                    self.assertEqual(v[int(round(float(r["j"]))), int(round(float(r["i"])))], np.float32(r["nearest"]))
                self.assertEqual("", got[-1]["nearest"])

    def test_point_file(self):
        pf = self.path("pts.txt")
        with open(pf, "w") as f:
            f.write("# lat lon name\n35 0 Somewhere\n  40.5,3.25\n")
        st, out, err = run("-pfile", pf, "-va", "t", "-le", "2m_ag", LL)
        self.assertEqual(0, st, err)
        got = rows(out)
        self.assertEqual([("35", "0"), ("40.5", "3.25")], [(r["lat"], r["lon"]) for r in got])
        self.assertAlmostEqual(303.25, float(got[1]["bilinear"]), places=3)


class NetCDF(Tmp):
    def test_cf_file_read_back(self):
        import netCDF4
        grids = self.decoded([LL])
        out = self.path("ll.nc")
        st, _, err = run("-o", out, LL)
        self.assertEqual(0, st, err)
        self.assertEqual(0, subprocess.run(["ncdump", "-h", out], capture_output=True).returncode)
        with netCDF4.Dataset(out) as ds:
            self.assertEqual("CF-1.8", ds.Conventions)
            np.testing.assert_array_equal(np.arange(50.0, 19.0, -2.0), ds["lat"][:])
            np.testing.assert_array_equal(np.arange(-30.0, 31.0, 2.0), ds["lon"][:])
            self.assertEqual("degrees_north", ds["lat"].units)
            fields = [v for v in ds.variables.values() if v.dimensions == ("lat", "lon")]
            self.assertEqual(13, len(fields))
            for v in fields:
                n = int(v.zor_grid_number)
                v.set_auto_mask(False)
                raw = v[:]
                self.assertEqual(grids[n][1].tobytes(), raw.astype("<f4").tobytes(), v.name)
                self.assertEqual(-9999.0, v._FillValue)
                self.assertIn(v.units, ("K", "m"))
                coords = v.coordinates.split()
                plev = [c for c in coords if c.endswith("_plev")]
                if v.level_label.endswith("mb"):
                    self.assertEqual(float(v.level_label[:-2]), ds[plev[0]][()])
                    self.assertEqual("hPa", ds[plev[0]].units)
            t = ds["t_2m_ag_f006"]
            t.set_auto_mask(True)
            self.assertEqual(12, int(np.ma.count_masked(t[:])))
            self.assertIn("Temperature", t.long_name)
            time = ds[[c for c in t.coordinates.split() if c.endswith("_time")][0]]
            self.assertEqual(netCDF4.num2date(time[()], time.units).isoformat(), "2026-12-13T18:00:00")

    def test_cf_projected_grid(self):
        import netCDF4
        import pyproj
        for name in ("lc.grb2", "ps.grb2", "merc.grb2"):
            with self.subTest(file=name):
                out = self.path(name + ".nc")
                st, _, err = run("-o", out, os.path.join(DATA, name))
                self.assertEqual(0, st, err)
                with netCDF4.Dataset(out) as ds:
                    var = [v for v in ds.variables.values() if "grid_mapping" in v.ncattrs()][0]
                    self.assertEqual(("y", "x"), var.dimensions)
                    crs = pyproj.CRS.from_cf({k: ds[var.grid_mapping].getncattr(k) for k in ds[var.grid_mapping].ncattrs()})
                    xx, yy = np.meshgrid(ds["x"][:], ds["y"][:])
                    lon, lat = pyproj.Transformer.from_crs(crs, "EPSG:4326", always_xy=True).transform(xx, yy)
                    np.testing.assert_allclose(lat, ds["lat"][:], atol=1e-3)
                    np.testing.assert_allclose(((lon - ds["lon"][:] + 180) % 360) - 180, 0, atol=1e-3)
                    self.assertEqual(["lat", "lon"], [c for c in var.coordinates.split() if c in ("lat", "lon")])

    def test_package_layout_round_trip(self):
        # The package's own netCDF layout, read back by zorgrid: records from
        # 0, the same descriptions and the same statistics.
        out = self.path("own.nc")
        st, _, err = run("-of", "grd", "-o", out, "-va", "gh", LL)
        self.assertEqual(0, st, err)
        _, a, _ = run("-s", "-csv", "-va", "gh", LL)
        st, b, err = run("-s", "-csv", out)
        self.assertEqual(0, st, err)
        key = lambda t: [{k: v for k, v in r.items() if k not in ("file", "grid")} for r in rows(t)]
        self.assertEqual(key(a), key(b))
        self.assertEqual([str(n) for n in range(6)], [r["grid"] for r in rows(b)])

    def test_xarray_opens_it(self):
        import xarray as xr
        out = self.path("x.nc")
        run("-o", out, "-va", "gh", LL)
        with xr.open_dataset(out) as ds:
            self.assertEqual((16, 31), ds["gh_500mb_f000"].shape)
            self.assertEqual("m", ds["gh_500mb_f000"].attrs["units"])


class Picture(Tmp):
    def test_png(self):
        from PIL import Image
        out = self.path("t.png")
        st, _, err = run("-png", out, "-va", "t", "-le", "2m_ag", LL)
        self.assertEqual(0, st, err)
        im = Image.open(out).convert("RGB")
        self.assertEqual(900, im.size[0])
        a = np.asarray(im).astype(int)
        h, w, _ = a.shape
        black = (a == 0).all(axis=2)
        # The map's frame: the black border around the field.
        mid = h // 2
        xs = np.nonzero(black[mid])[0]
        left, right = xs.min(), xs.max()
        ys = np.nonzero(black[:, (left + right) // 2])[0]
        top = ys.min()
        bottom = [y for y in ys if y > top + 20][0]
        # The legend below: a row of bands of distinct colours.
        legend = None
        for y in range(bottom + 3, h):
            row = [tuple(c) for c in a[y, left:right]]
            colours = [c for i, c in enumerate(row) if (i == 0 or c != row[i - 1]) and c not in ((0, 0, 0), (255, 255, 255))]
            if len(set(colours)) >= 5:
                legend = list(dict.fromkeys(colours))
                break
        self.assertIsNotNone(legend, "no legend")
        rank = {c: i for i, c in enumerate(legend)}
        cw, ch = (right - left) / 31.0, (bottom - top) / 16.0
        # A row of cells away from the missing block: colours grow west to east.
        j = 12
        seen = []
        for i in range(31):
            c = tuple(a[int(top + (j + 0.5) * ch), int(left + (i + 0.5) * cw)])
            if c in rank:
                seen.append(rank[c])
        self.assertGreater(len(seen), 20)
        self.assertEqual(sorted(seen), seen)
        self.assertLess(seen[0], seen[-1])
        # The missing block (rows 3-5, columns 10-13) is blank: white, or
        # the grey of a graticule line over white; no colour of the scale.
        for jj in (3, 4, 5):
            for ii in (10, 11, 12, 13):
                cell = a[int(top + (jj + 0.2) * ch):int(top + (jj + 0.8) * ch),
                         int(left + (ii + 0.2) * cw):int(left + (ii + 0.8) * cw)].reshape(-1, 3)
                self.assertTrue((cell.max(axis=1) == cell.min(axis=1)).all(), (ii, jj))
                self.assertTrue((cell == 255).all(axis=1).mean() > 0.8, (ii, jj))
        st, _, _ = run("-png", out, "-pngw", "600", "-n", "2", LL)
        self.assertEqual(0, st)
        self.assertEqual(600, Image.open(out).size[0])


class Statuses(Tmp):
    def test_usage_errors(self):
        for args in (["-n", "", LL], ["-n", "x", LL], ["-n", "-3", LL], ["-le", "bogus", LL], ["-p", "100,0", LL],
                     ["-p", "45", LL], ["-csv", "-json", LL], ["-o", LL], ["-of", "gif", "-o", self.path("x"), LL],
                     ["-date", "2026", LL], []):
            with self.subTest(args=args):
                st, _, err = run(*args)
                self.assertEqual(1, st, err)
                self.assertTrue(err.strip().splitlines()[-1].startswith("zorgrid: "), err)

    def test_hostile_files(self):
        empty = self.path("empty")
        open(empty, "wb").close()
        noise = self.path("noise")
        with open(noise, "wb") as f:
            f.write(np.random.default_rng(7).integers(0, 256, 5000, dtype=np.uint8).tobytes())
        cut = self.path("cut.grb2")
        with open(cut, "wb") as f:
            f.write(open(LL, "rb").read()[:700])
        fake = self.path("fake.grb")
        with open(fake, "wb") as f:
            f.write(b"GRIB" + b"\xff" * 60)
        # (file, status of a listing, status when values are decoded); a
        # listing reads descriptions only, so a message cut in its data
        # section is listed and refused only when decoded.
        cases = [
            (empty, {2}, {2}), (noise, {2}, {2}), (self.path("absent"), {2}, {2}), (self.tmp, {2}, {2}),
            (cut, {0}, {4}), (fake, {3, 4}, {3, 4}),
            (os.path.join(DATA, "refused.grb2"), {4}, {4}),
        ]
        for path, listing, decoding in cases:
            with self.subTest(file=os.path.basename(path)):
                for extra, want in (([], listing), (["-s"], decoding)):
                    st, _, err = run(*extra, path, timeout=20)
                    self.assertIn(st, want, err)
                    if st:
                        self.assertNotEqual("", err.strip())
        st, out, err = run("-csv", os.path.join(DATA, "refused.grb2"))
        self.assertIn("grid 2 refused", err)
        self.assertEqual(["1", "3"], [r["grid"] for r in rows(out)])

    def test_unwritable_output(self):
        st, _, err = run("-o", self.path("no/such/dir/x.nc"), LL)
        self.assertEqual(2, st, err)
        st, _, err = run("-png", self.path("no/such/dir/x.png"), "-n", "1", LL)
        self.assertEqual(2, st, err)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=1)
