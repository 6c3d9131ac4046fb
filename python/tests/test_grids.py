"""Grid files through the module: fields, values, coordinates, hostile input."""
import os

import numpy as np
import pytest
import xarray as xr

import zor
from conftest import TEST_DATA


@pytest.mark.parametrize("edition", [1, 2])
def test_fields_carry_their_description_and_values(gribs, edition):
    path, specs, written = gribs[f"cube{edition}"]
    g = zor.open_grids(path)
    assert len(g) == len(specs)
    for f, spec, want in zip(g, specs, written):
        assert f.variable == spec["short_name"]
        assert (f.ltype, f.level, f.hour) == (100, spec["level"], spec["step"])
        d = spec["date"]
        assert (f.date["year"], f.date["month"], f.date["day"], f.date["hour"]) == (
            d // 1000000, d // 10000 % 100, d // 100 % 100, d % 100)
        assert f.values.dtype == np.float32 and f.values.shape == want.shape
        # 16-bit packing of values spanning about 50: well under 0.01
        np.testing.assert_allclose(f.values, want, atol=0.01)
    assert g[0].units == "K"


def test_values_equal_cfgrib(gribs):
    path, _, _ = gribs["cube2"]
    ours = xr.open_dataset(path, engine="zor")
    theirs = xr.open_dataset(path, engine="cfgrib", backend_kwargs={"indexpath": ""})
    for name in ("t", "u", "v"):
        np.testing.assert_array_equal(ours[name].values, theirs[name].values)
    np.testing.assert_array_equal(ours.latitude.values, theirs.latitude.values)
    np.testing.assert_allclose((ours.longitude.values + 360) % 360, theirs.longitude.values)


def test_projected_grid_points_match_cfgrib(gribs):
    path, _, written = gribs["lambert"]
    f = zor.open_grids(path)[0]
    lat, lon = f.latlon()
    theirs = xr.open_dataset(path, engine="cfgrib", backend_kwargs={"indexpath": ""})
    # the library's rows run north to south; this file scans south to north
    np.testing.assert_allclose(lat[::-1], theirs.latitude.values, atol=1e-3)
    np.testing.assert_allclose((lon[::-1] + 360) % 360, theirs.longitude.values, atol=1e-3)
    np.testing.assert_array_equal(f.values[::-1], theirs.t.isel(step=0).values)
    np.testing.assert_allclose(f.values[::-1], written[0], atol=0.01)


def test_values_are_owned_arrays_and_missing_is_nan(tmp_path):
    # a package text grid with a missing point
    text = "ZORGRID\n12Z 13 DEC 26\n2-500 mb Temperature\n1 2 3 4 100 500 0 11:K\nLL 40 -100 1 1 3 2\n"
    text += "".join(f"{v}\n" for v in (1, 2, -9999, 4, 5, 6))
    p = tmp_path / "one.zg"
    p.write_text(text)
    f = zor.open_grids(p)[0]
    v = f.values
    assert v.shape == (2, 3) and v.flags.owndata is False and v.base is not None
    assert np.isnan(v[0, 2]) and v[1, 2] == 6
    assert f.domain["proj"] == 2 and f.units == "K"


def test_other_grid_files_open(tmp_path):
    for name in ("golden_text.zg", "foreign_ecmwf.nc", "bulletin.txt"):
        g = zor.open_grids(os.path.join(TEST_DATA, "grd", name))
        assert len(g) > 0, name
        assert g[0].values.shape == (g[0].domain["ny"], g[0].domain["nx"])


@pytest.mark.parametrize("content", [
    b"GRIB\x00\x00\x10\x02" + b"\xff" * 40,              # a GRIB heading over garbage
    b"GRIB" + b"\x00" * 3 + b"\x01" + b"7777",            # a message too short to hold sections
    b"ZORGRID\n12Z\n2-x\n1 2 3\nLL 1 2 3 4 99999999 99999999\n",  # absurd size
    b"",
])
def test_hostile_files_raise_with_the_library_message(tmp_path, content):
    p = tmp_path / "bad.grb"
    p.write_bytes(content)
    with pytest.raises(zor.ZorError) as e:
        g = zor.open_grids(p)
        for f in g:
            f.values
    assert str(p) in str(e.value) or "grid" in str(e.value)


def test_hostile_fixture_messages_reach_python():
    g = zor.open_grids(os.path.join(TEST_DATA, "grib", "truncated.grb"))
    with pytest.raises(zor.ZorError, match="truncated.grb: GRIB_DS: data section cut short"):
        for f in g:
            f.values
    # garbage between messages is skipped: every message is still read
    assert [f.values.shape for f in zor.open_grids(os.path.join(TEST_DATA, "grib", "garbage.grb"))] == [(31, 16)] * 4


def test_missing_file():
    with pytest.raises(zor.ZorError, match="cannot open"):
        zor.open_grids("/nonexistent/file.grb")


def test_selection_keys(gribs):
    path, specs, _ = gribs["cube2"]
    g = zor.open_grids(path)
    assert {f.num for f in g.select(variable="u", level="500mb", hour=6, date="2026121312")} == {
        i + 1 for i, s in enumerate(specs)
        if s["short_name"] == "u" and s["level"] == 500 and s["step"] == 6 and s["date"] == 2026121312}
    assert len(g.select(level=["850mb", "p700"])) == 2 * len(g.select(level="500"))
    assert len(g.select(hour="0-5")) == len(specs) // 2
    assert len(g.select(variable=g[0].var)) == len(specs) // 3
    with pytest.raises(ValueError):
        g.select(colour="red")


def test_fields_read_in_any_order_equal_a_reading_in_file_order():
    # messages holding several fields, wrapped messages and plain ones
    for name in ("grd/ed2_multi.grb", "grib/multi3.grb", "grib/ldm_ed2.grb", "grib/zor_ed1.grb"):
        path = os.path.join(TEST_DATA, name)
        fields = list(zor.open_grids(path))
        in_order = [f.values.copy() for f in fields]
        for i in [3, 0, 2, 1, 1, 3, 0][: 2 * len(fields)]:
            if i < len(fields):
                np.testing.assert_array_equal(zor.open_grids(path)[i].values, in_order[i], err_msg=name)
        rev = np.empty((len(fields),) + in_order[0].shape, np.float32)
        if all(v.shape == in_order[0].shape for v in in_order):
            zor._zor.grid_read_into(path, [f.num for f in fields][::-1], rev)
            np.testing.assert_array_equal(rev[::-1], np.stack(in_order), err_msg=name)


HOSTILE = r"""
import os, sys, zor
root = sys.argv[1]
for d in ("grd_bull_fuzz", "grd_text_fuzz", "grib1_fuzz", "grib2_fuzz", "grib_frame_fuzz"):
    for f in sorted(os.listdir(os.path.join(root, d))):
        try:
            for fld in zor.open_grids(os.path.join(root, d, f)):
                fld.values, fld.latlon()
        except zor.ZorError as e:
            assert str(e), f
for d in ("ua_text_fuzz", "ua_xml_fuzz"):
    for f in sorted(os.listdir(os.path.join(root, d))):
        p = os.path.join(root, d, f)
        try:
            for s in zor.stations(p):
                snd = zor.sounding(p, s["index"])
                if len(snd["temperature_profile"]):
                    zor.analyse(snd)
        except zor.ZorError as e:
            assert str(e), f
print("done")
"""


def test_fuzz_corpus_gives_exceptions_never_a_crash():
    import subprocess
    import sys
    from conftest import SOURCE_DIR
    r = subprocess.run([sys.executable, "-c", HOSTILE, os.path.join(SOURCE_DIR, "fuzz", "corpus")],
                       capture_output=True, text=True, timeout=240)
    assert r.returncode == 0, r.stderr[-2000:]
    assert r.stdout.endswith("done\n")
