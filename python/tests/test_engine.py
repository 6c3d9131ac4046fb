"""The xarray engine: dimensions, coordinates, attributes, laziness, filters
and files that mix level types and grids."""
import importlib.metadata
import os

import numpy as np
import pytest
import xarray as xr

import zor
import zor.xarray_backend as backend


def test_engine_is_found_through_its_entry_point():
    eps = importlib.metadata.entry_points(group="xarray.backends")
    assert "zor.xarray_backend:ZorBackendEntrypoint" in [e.value for e in eps if e.name == "zor"]
    assert "zor" in xr.backends.list_engines()


def test_dimensions_coordinates_and_attributes(gribs):
    path, specs, written = gribs["cube2"]
    ds = xr.open_dataset(path, engine="zor")
    assert set(ds.data_vars) == {"t", "u", "v"}
    assert ds.t.dims == ("time", "step", "level", "latitude", "longitude")
    assert ds.sizes == {"time": 2, "step": 2, "level": 3, "latitude": 6, "longitude": 8}
    assert list(ds.level.values) == [850, 700, 500] and ds.level.attrs["units"] == "hPa"
    assert list(ds.time.values) == [np.datetime64("2026-12-13T00"), np.datetime64("2026-12-13T12")]
    assert list(ds.step.values) == [np.timedelta64(0, "h"), np.timedelta64(6, "h")]
    assert ds.valid_time.values[1, 1] == np.datetime64("2026-12-13T18")
    assert ds.latitude.values[0] == 60 and ds.latitude.values[-1] == 55
    np.testing.assert_allclose(ds.longitude.values, -20 + 1.5 * np.arange(8))
    assert ds.t.attrs["units"] == "K" and ds.t.attrs["long_name"] == "Temperature"
    assert ds.u.attrs["units"] == "m/s"
    # the field of one spec lands where its keys say
    i = next(k for k, s in enumerate(specs) if s["short_name"] == "v" and s["level"] == 700
             and s["step"] == 6 and s["date"] == 2026121300)
    np.testing.assert_allclose(ds.v.sel(level=700, step=np.timedelta64(6, "h")).isel(time=0), written[i], atol=0.01)


def test_values_load_lazily_one_field_at_a_time(gribs, monkeypatch):
    path, _, _ = gribs["cube2"]
    reads = []
    one, many = backend._zor.grid_read, backend._zor.grid_read_into
    monkeypatch.setattr(backend._zor, "grid_read", lambda p, n: reads.append(n) or one(p, n))
    monkeypatch.setattr(backend._zor, "grid_read_into", lambda p, ns, out: reads.extend(ns) or many(p, ns, out))
    ds = xr.open_dataset(path, engine="zor")
    assert reads == []
    ds.t.isel(time=1, step=0, level=2).values
    assert len(reads) == 1
    ds.u.isel(time=0).values
    assert len(reads) == 1 + 2 * 3
    # a part of a field reads that field alone
    ds.v.isel(time=0, step=1, level=0, latitude=slice(1, 3)).values
    assert len(reads) == 8
    chunked = xr.open_dataset(path, engine="zor", chunks={})
    assert chunked.t.data.chunksize == (1, 1, 1, 6, 8)
    assert len(reads) == 8


@pytest.mark.parametrize("filt, names, sizes", [
    ({"variable": "t"}, {"t"}, {"time": 2, "step": 2, "level": 3}),
    ({"variable": ["t", "u"], "level": "500mb"}, {"t", "u"}, {"time": 2, "step": 2}),
    ({"level": ["850mb", "700mb"], "hour": 6}, {"t", "u", "v"}, {"time": 2, "level": 2}),
    ({"date": "2026-12-13T12", "hour": "0-3"}, {"t", "u", "v"}, {"level": 3}),
    ({"variable": "t", "grid": "0-99999999"}, {"t"}, {"time": 2, "step": 2, "level": 3}),
])
def test_filters(gribs, filt, names, sizes):
    path, _, _ = gribs["cube2"]
    ds = xr.open_dataset(path, engine="zor", filter=filt)
    assert set(ds.data_vars) == names
    assert {k: v for k, v in ds.sizes.items() if k not in ("latitude", "longitude")} == sizes


def test_filter_that_matches_nothing_gives_an_empty_dataset(gribs):
    path, _, _ = gribs["cube2"]
    assert len(xr.open_dataset(path, engine="zor", filter={"variable": "t", "hour": 99}).data_vars) == 0


def test_file_mixing_level_types_and_grids(gribs):
    path, specs, written = gribs["mixed"]
    ds = xr.open_dataset(path, engine="zor")
    # 2 m temperature carries the same abbreviation as temperature: each
    # level type keeps its own variable and level coordinate
    assert ds["t_isobaric_0"].dims == ("level_isobaric", "latitude", "longitude")
    assert ds["t_height_above_ground"].dims == ("latitude", "longitude")
    assert int(ds["level_height_above_ground"]) == 2
    lc = ds["t_isobaric_1"]
    # the level coordinate of a level type is shared: no field at 850 hPa there
    assert lc.dims == ("level_isobaric", "y_1", "x_1") and lc.attrs["grid_mapping"] == "crs_1"
    assert np.isnan(lc.sel(level_isobaric=850).values).all()
    np.testing.assert_allclose(lc.sel(level_isobaric=500).values[::-1], written[3], atol=0.01)
    parts = zor.open_datasets(path)
    assert [sorted(p.sizes.items()) for p in parts] == [
        [("latitude", 6), ("level", 2), ("longitude", 8)],
        [("latitude", 6), ("longitude", 8)],
        [("x", 7), ("y", 5)],
    ]
    np.testing.assert_allclose(parts[2].t.values[::-1], written[3], atol=0.01)


def test_projected_grid_mapping_agrees_with_pyproj(gribs):
    pyproj = pytest.importorskip("pyproj")
    path, _, _ = gribs["lambert"]
    ds = xr.open_dataset(path, engine="zor")
    assert ds.t.dims == ("step", "y", "x")
    assert ds.latitude.dims == ("y", "x")
    crs = pyproj.CRS.from_cf(ds.crs.attrs)
    to_plane = pyproj.Transformer.from_crs("EPSG:4326", crs, always_xy=True)
    x, y = to_plane.transform(ds.longitude.values, ds.latitude.values)
    xx, yy = np.meshgrid(ds.x.values, ds.y.values)
    np.testing.assert_allclose(x, xx, atol=50)  # metres, on a 50 km grid
    np.testing.assert_allclose(y, yy, atol=50)


def test_index_file_keeps_the_descriptions(gribs, tmp_path, monkeypatch):
    path, _, _ = gribs["cube1"]
    idx = str(tmp_path / "cube1.zoridx")
    first = xr.open_dataset(path, engine="zor", indexpath=idx)
    scans = []
    real = backend._zor.grid_scan
    monkeypatch.setattr(backend._zor, "grid_scan", lambda p: scans.append(p) or real(p))
    again = xr.open_dataset(path, engine="zor", indexpath=idx)
    assert scans == []
    xr.testing.assert_identical(first.load(), again.load())
    os.utime(path, ns=(0, 0))  # a changed file is scanned again
    xr.open_dataset(path, engine="zor", indexpath=idx)
    assert scans == [path]


def test_global_grid_of_both_editions_is_one_grid_with_running_longitudes():
    # The example file holds edition 2 fields and one edition 1 field on the
    # same global 10-degree grid starting at 0 E.
    sample = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "sample.grb")
    ds = xr.open_dataset(sample, engine="zor")
    assert "latitude_1" not in ds.dims and "longitude_1" not in ds.dims
    np.testing.assert_array_equal(ds.longitude.values, 10.0 * np.arange(36))
    assert ds.t_isobaric.sizes["step"] == 3
    assert np.isfinite(ds.t_isobaric.sel(step=np.timedelta64(24, "h")).values).all()
