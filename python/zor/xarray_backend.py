"""The xarray engine "zor": ``xr.open_dataset(path, engine="zor")``.

One variable per parameter and level type; dimensions time (reference
date), step (forecast hour), level, and the grid's rows and columns (y, x;
latitude, longitude for latitude-longitude grids) as far as the file's
fields span them (a dimension of one value becomes a scalar coordinate).
Values are read lazily, one field per chunk. ``filter`` selects fields by
the keys of :mod:`zor.select`. A file that mixes level types or grids opens
whole, each level type with its own level dimension and each further grid
with its own row and column dimensions; :func:`open_datasets` gives one
Dataset per level type and grid instead.
"""
from __future__ import annotations

import os

import numpy as np
import xarray as xr
from xarray.backends import BackendArray, BackendEntrypoint
from xarray.core import indexing

from . import _zor
from .select import matcher

EARTH_RADIUS_M = 6371220.0  # the map transforms' sphere
PLANE_UNIT_M = 100000.0     # map plane coordinates are in 100 km

LEVEL_TYPES = {
    1: "surface", 4: "freezing", 6: "max_wind", 7: "tropopause", 100: "isobaric",
    101: "isobaric_layer", 102: "mean_sea", 103: "height", 104: "height_layer",
    105: "height_above_ground", 106: "height_above_ground_layer", 107: "sigma",
    108: "sigma_layer", 109: "hybrid", 111: "depth_below_surface",
    112: "depth_below_surface_layer", 113: "theta", 114: "theta_layer",
    116: "pressure_above_ground_layer", 117: "potential_vorticity", 200: "atmosphere",
}
LEVEL_UNITS = {100: "hPa", 103: "m", 105: "m", 111: "cm", 113: "K"}


def level_type_name(ltype):
    return LEVEL_TYPES.get(ltype, f"level_type_{ltype}")


class ZorFieldArray(BackendArray):
    """Fields of one variable: leading dimensions index field numbers (-1:
    no field there, all NaN), the last two are the grid's rows and columns."""

    def __init__(self, path, nums, ny, nx):
        self.path = path
        self.nums = nums
        self.shape = nums.shape + (ny, nx)
        self.dtype = np.dtype("float32")

    def __getitem__(self, key):
        return indexing.explicit_indexing_adapter(
            key, self.shape, indexing.IndexingSupport.BASIC, self._read)

    def _read(self, key):
        lead = len(self.nums.shape)
        nums = self.nums[key[:lead]]
        rows, cols = key[lead:]
        ny, nx = self.shape[-2:]
        if _whole(rows, ny) and _whole(cols, nx):
            out = np.empty(nums.shape + (ny, nx), dtype=self.dtype)
            _zor.grid_read_into(self.path, [int(n) for n in nums.ravel()], out.reshape(-1, ny, nx))
            return out
        probe = np.empty(self.shape[-2:], dtype=np.int8)[rows, cols]
        out = np.empty(nums.shape + probe.shape, dtype=self.dtype)
        for idx in np.ndindex(nums.shape):
            num = int(nums[idx])
            if num < 0:
                out[idx] = np.nan
            else:
                out[idx] = _zor.grid_read(self.path, num)[rows, cols]
        return out


def _whole(index, size):
    """Whether a basic index takes a whole axis in order."""
    return isinstance(index, slice) and index.indices(size) == (0, size, 1)


def _scan(path, indexpath=None):
    """The file's field descriptions; with indexpath, kept in that file
    (valid while the grid file keeps its size and time) for later opens."""
    if not indexpath:
        return _zor.grid_scan(path)
    import pickle
    st = os.stat(path)
    stamp = (os.path.abspath(path), st.st_size, st.st_mtime_ns, _zor.version())
    try:
        with open(indexpath, "rb") as f:
            kept = pickle.load(f)
        if kept[0] == stamp:
            return kept[1]
    except (OSError, EOFError, pickle.UnpicklingError, IndexError, TypeError, ValueError):
        pass
    info = _zor.grid_scan(path)
    try:
        with open(indexpath, "wb") as f:
            pickle.dump((stamp, info), f, protocol=pickle.HIGHEST_PROTOCOL)
    except OSError:
        pass
    return info


def _describe(path, filt, indexpath=None):
    info = _scan(path, indexpath)
    test = matcher(filt)
    fields = []
    keys = {}
    for f in info["fields"]:
        lab = _labels(f["var"])
        f["abbr"] = lab["abbr"]
        f["long_name"] = lab["name"]
        if test(f):
            # the same domain and date recur: one key object each
            dk = _domain_key(f["domain"])
            f["_grid"] = keys.setdefault(dk, dk)
            d = f["date"]
            rk = (d["year"], d["month"], d["day"], d["hour"], d["minute"])
            if rk not in keys:
                keys[rk] = _reference(d)
            f["_time"] = keys[rk]
            fields.append(f)
    return info, fields


_label_cache = {}


def _labels(var):
    if var not in _label_cache:
        _label_cache[var] = _zor.labels(var, 0, 0)
    return _label_cache[var]


def _domain_key(d):
    # A latitude-longitude grid is its centre, spacing and size: the
    # projection point is set by one edition and left missing by the other.
    if d["proj"] == 2:
        return (d["proj"], d["clat"], d["clon"], d["dx"], d["dy"], d["nx"], d["ny"])
    return (d["proj"], d["plat"], d["plon"], tuple(d["param"]), d["clat"], d["clon"], d["dx"], d["dy"],
            d["nx"], d["ny"])


def _reference(date):
    if date["year"] < 0 or date["month"] < 1 or date["day"] < 1:
        return np.datetime64("NaT", "ns")
    hour = max(date["hour"], 0)
    minute = max(date["minute"], 0)
    return np.datetime64(f"{date['year']:04d}-{date['month']:02d}-{date['day']:02d}T"
                         f"{hour:02d}:{minute:02d}", "ns")


def _grid_mapping(d):
    """CF grid-mapping attributes of a projected domain."""
    proj = d["proj"]
    plat = d["plat"] if d["plat"] != -9999 else d["clat"]
    plon = d["plon"] if d["plon"] != -9999 else d["clon"]
    attrs = {"earth_radius": EARTH_RADIUS_M, "zor_projection": proj}
    if proj == 1:
        true_lat = d["param"][0] if d["param"][0] != -9999 else (60.0 if plat >= 0 else -60.0)
        attrs.update(grid_mapping_name="polar_stereographic",
                     latitude_of_projection_origin=90.0 if plat >= 0 else -90.0,
                     straight_vertical_longitude_from_pole=plon, standard_parallel=true_lat)
    elif proj == 4:
        t1, t2 = (d["param"][0], d["param"][1]) if d["param"][0] != -9999 else (30.0, 60.0)
        attrs.update(grid_mapping_name="lambert_conformal_conic", standard_parallel=[t1, t2],
                     longitude_of_central_meridian=plon, latitude_of_projection_origin=plat)
    elif proj == 3:
        attrs.update(grid_mapping_name="mercator", longitude_of_projection_origin=plon,
                     standard_parallel=0.0)
    elif proj == 5:
        attrs.update(grid_mapping_name="orthographic", latitude_of_projection_origin=plat,
                     longitude_of_projection_origin=plon)
    elif proj == 8:
        attrs.update(grid_mapping_name="lambert_azimuthal_equal_area",
                     latitude_of_projection_origin=plat, longitude_of_projection_origin=plon)
    else:
        attrs.update(grid_mapping_name="unknown")
    return attrs


def _grid_coords(domain, ydim, xdim, suffix):
    """Coordinates of one grid: 1-D latitude and longitude for
    latitude-longitude grids; plane x, y with 2-D latitude and longitude and
    a grid mapping for projected grids."""
    lat, lon = _zor.grid_latlon(domain)
    coords = {}
    if domain["proj"] == 2:
        coords[ydim] = (ydim, lat[:, 0].astype("float64"),
                        {"units": "degrees_north", "standard_name": "latitude", "long_name": "latitude"})
        # One longitude after another without a jump where the row crosses
        # the date line or the prime meridian (0 ... 350, not 0 ... 170, -180 ... -10).
        lon1 = lon[0, :].astype("float64")
        if lon1.size > 1:
            lon1 = lon1[0] + np.concatenate(([0.0], np.cumsum((np.diff(lon1) + 180.0) % 360.0 - 180.0)))
        coords[xdim] = (xdim, lon1,
                        {"units": "degrees_east", "standard_name": "longitude", "long_name": "longitude"})
        return coords, None
    xs, ys = _zor.grid_plane_xy(domain)
    coords[xdim] = (xdim, xs.astype("float64") * PLANE_UNIT_M,
                    {"units": "m", "standard_name": "projection_x_coordinate"})
    coords[ydim] = (ydim, ys.astype("float64") * PLANE_UNIT_M,
                    {"units": "m", "standard_name": "projection_y_coordinate"})
    coords["latitude" + suffix] = ((ydim, xdim), lat,
                                   {"units": "degrees_north", "standard_name": "latitude"})
    coords["longitude" + suffix] = ((ydim, xdim), lon,
                                    {"units": "degrees_east", "standard_name": "longitude"})
    crs = "crs" + suffix
    coords[crs] = ((), np.int32(0), _grid_mapping(domain))
    return coords, crs


def _build(path, fields, drop_variables=None):
    """One Dataset of the fields given (any mix of level types and grids)."""
    import os as _os
    grids = []   # distinct domains, in order of appearance
    ltypes = []  # distinct level types, in order of appearance
    for f in fields:
        key = f["_grid"]
        if key not in grids:
            grids.append(key)
        if f["ltype"] not in ltypes:
            ltypes.append(f["ltype"])
    times = sorted({f["_time"] for f in fields}, key=lambda t: (np.isnat(t), t))
    steps = sorted({f["hour"] for f in fields})
    tindex = {t: i for i, t in enumerate(times)}
    sindex = {s: i for i, s in enumerate(steps)}

    coords = {}
    grid_dims = []
    grid_crs = []
    for g, key in enumerate(grids):
        dom = next(f["domain"] for f in fields if f["_grid"] == key)
        suffix = "" if g == 0 else f"_{g}"
        if dom["proj"] == 2:
            ydim, xdim = "latitude" + suffix, "longitude" + suffix
        else:
            ydim, xdim = "y" + suffix, "x" + suffix
        c, crs = _grid_coords(dom, ydim, xdim, suffix)
        coords.update(c)
        grid_dims.append((ydim, xdim, dom["ny"], dom["nx"]))
        grid_crs.append(crs)

    grid_index = {key: g for g, key in enumerate(grids)}
    level_dims = {}
    for lt in ltypes:
        level_dims[lt] = "level" if len(ltypes) == 1 else f"level_{level_type_name(lt)}"

    # Variables: parameter and level type (and grid, when one parameter and
    # level type come on several grids).
    groups = {}
    for f in fields:
        g = grid_index[f["_grid"]]
        groups.setdefault((f["var"], f["ltype"], g), []).append(f)
    names = {}
    for (var, lt, g) in groups:
        base = (_labels(var)["abbr"] or f"var{var}").lower()
        names.setdefault(base, []).append((var, lt, g))

    data_vars = {}
    level_values = {}
    for base, keys in names.items():
        for (var, lt, g) in keys:
            name = base
            if len(keys) > 1:
                name = f"{base}_{level_type_name(lt)}"
                if sum(1 for k in keys if k[1] == lt) > 1:
                    name += f"_{g}"
            if drop_variables and name in drop_variables:
                continue
            members = groups[(var, lt, g)]
            levels = sorted({f["level"] for f in members})
            if lt in (100, 101):
                levels = levels[::-1]  # pressure: the bottom first
            level_values.setdefault(lt, set()).update(levels)
            data_vars[name] = (var, lt, g, members)

    # Level coordinates: every level a variable of that type has.
    level_coord = {}
    for lt, vals in level_values.items():
        vals = sorted(vals, reverse=lt in (100, 101))
        level_coord[lt] = vals

    ds_vars = {}
    time_used = len(times) > 1
    step_used = len(steps) > 1
    for name, (var, lt, g, members) in data_vars.items():
        levels = level_coord[lt]
        lindex = {v: i for i, v in enumerate(levels)}
        nums = np.full((len(times), len(steps), len(levels)), -1, dtype=np.int64)
        for f in members:
            nums[tindex[f["_time"]], sindex[f["hour"]], lindex[f["level"]]] = f["num"]
        ydim, xdim, ny, nx = grid_dims[g]
        dims = ["time", "step", level_dims[lt]]
        keep = [time_used, step_used, len(levels) > 1]
        squeeze = tuple(i for i, k in enumerate(keep) if not k)
        nums = nums.squeeze(axis=squeeze) if squeeze else nums
        dims = [d for d, k in zip(dims, keep) if k] + [ydim, xdim]
        lazy = indexing.LazilyIndexedArray(ZorFieldArray(path, nums, ny, nx))
        first = members[0]
        attrs = {
            "units": first["units"],
            "long_name": first["long_name"] or first["info"],
            "zor_variable": var,
            "zor_level_type": lt,
            "zor_model": first["model"],
            "zor_source": first["source"],
            "zor_grid": first["grid"],
            "zor_info": first["info"],
        }
        if grid_crs[g]:
            attrs["grid_mapping"] = grid_crs[g]
        encoding = {"preferred_chunks": {d: (1 if d not in (ydim, xdim) else (ny if d == ydim else nx))
                                         for d in dims},
                    "dtype": np.dtype("float32"), "source": os.path.abspath(path)}
        v = xr.Variable(dims, lazy, attrs)
        v.encoding = encoding
        ds_vars[name] = v
        if len(levels) == 1:
            coords.setdefault(level_dims[lt], ((), levels[0], _level_attrs(lt)))

    for lt, levels in level_coord.items():
        if len(levels) > 1:
            coords[level_dims[lt]] = (level_dims[lt], np.array(levels), _level_attrs(lt))
    tvals = np.array(times, dtype="datetime64[ns]")
    svals = np.array([np.timedelta64(s, "h") for s in steps], dtype="timedelta64[ns]")
    coords["time"] = (("time",) if time_used else (), tvals if time_used else tvals[0],
                      {"long_name": "initial time of forecast", "standard_name": "forecast_reference_time"})
    coords["step"] = (("step",) if step_used else (), svals if step_used else svals[0],
                      {"long_name": "time since forecast_reference_time", "standard_name": "forecast_period"})
    vt_dims = tuple(d for d, used in (("time", time_used), ("step", step_used)) if used)
    valid = (tvals[:, None] + svals[None, :]).reshape(
        tuple(n for n, used in ((len(tvals), time_used), (len(svals), step_used)) if used))
    coords["valid_time"] = (vt_dims, valid if vt_dims else valid.reshape(()),
                            {"standard_name": "time", "long_name": "time"})
    ds = xr.Dataset(ds_vars, coords=coords)
    ds.attrs.update({"Conventions": "CF-1.7", "institution": "", "source": _os.path.basename(path),
                     "history": f"read by zor {_zor.version()}"})
    ds.set_close(None)
    return ds


def _level_attrs(lt):
    attrs = {"long_name": level_type_name(lt), "zor_level_type": lt}
    if lt in LEVEL_UNITS:
        attrs["units"] = LEVEL_UNITS[lt]
    if lt == 100:
        attrs["standard_name"] = "air_pressure"
        attrs["positive"] = "down"
    return attrs


def _path_of(filename_or_obj):
    if isinstance(filename_or_obj, (str, os.PathLike)):
        return os.fspath(filename_or_obj)
    raise TypeError("the zor engine reads files named by a path")


def open_datasets(path, filter=None, chunks=None):
    """One Dataset per level type and grid of a file."""
    path = _path_of(path)
    _, fields = _describe(path, filter)
    groups = {}
    for f in fields:
        groups.setdefault((f["ltype"], f["_grid"]), []).append(f)
    out = []
    for members in groups.values():
        ds = _build(path, members)
        if chunks is not None:
            ds = ds.chunk(chunks)
        out.append(ds)
    return out


class ZorBackendEntrypoint(BackendEntrypoint):
    """xarray engine for every grid file the zor library reads."""

    description = "GRIB 1/2, netCDF and the package's grid files through the zor library"
    url = ""
    open_dataset_parameters = ("filename_or_obj", "drop_variables", "filter", "indexpath")

    def open_dataset(self, filename_or_obj, *, drop_variables=None, filter=None, indexpath=None):
        """filter: selection keys (zor.select); indexpath: a file that keeps
        the field descriptions for later opens (none by default)."""
        path = _path_of(filename_or_obj)
        _, fields = _describe(path, filter, indexpath)
        if not fields:
            return xr.Dataset()
        return _build(path, fields, drop_variables)

    def guess_can_open(self, filename_or_obj):
        try:
            path = _path_of(filename_or_obj)
        except TypeError:
            return False
        return os.path.splitext(path)[1].lower() in (".grib", ".grb", ".grib1", ".grib2", ".grb2", ".zorgrid")
