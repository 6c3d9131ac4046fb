"""zor: weather data in numpy and xarray.

Grid files of any kind the library reads (GRIB editions 1 and 2, netCDF, the
package's text grids), upper-air files with their soundings and indices, the
thermodynamic formulas and unit conversions over numpy arrays, and the
resource query.

The library keeps process-wide state, so the module serialises its calls
with one lock per process: threads do not decode in parallel. Spread
parallel work over processes, for example a dask ``distributed.LocalCluster``
of worker processes with ``xr.open_mfdataset(files, engine="zor",
parallel=True)``.

Failures raise :class:`ZorError` carrying the library's own message.
"""
from __future__ import annotations

import numpy as _np

from . import _zor
from ._zor import ZorError, version
from .select import KEYS as SELECTION_KEYS

__all__ = [
    "ZorError", "version", "open_grids", "GridFile", "Field", "stations", "sounding",
    "analyse", "convert_units", "resource", "thermo", "wind_to_uv", "uv_to_wind",
    "open_dataset", "open_datasets", "SELECTION_KEYS",
]
__version__ = "5.60.2"

_label_cache: dict[int, dict] = {}


def _labels(var):
    if var not in _label_cache:
        _label_cache[var] = _zor.labels(var, 0, 0)
    return _label_cache[var]


class Field:
    """One grid of a file: its description and, on first use, its values."""

    __slots__ = ("path", "num", "meta", "_values")

    def __init__(self, path, meta):
        self.path = path
        self.num = meta["num"]
        self.meta = meta
        self._values = None

    def __getattr__(self, name):
        try:
            return self.meta[name]
        except KeyError:
            raise AttributeError(name) from None

    @property
    def variable(self):
        """The library's abbreviation of the variable (its code when it has none)."""
        return _labels(self.meta["var"])["abbr"] or str(self.meta["var"])

    @property
    def long_name(self):
        return _labels(self.meta["var"])["name"]

    @property
    def values(self):
        """float32 array (ny, nx), row 0 the top (northern) row, missing as NaN."""
        if self._values is None:
            self._values = _zor.grid_read(self.path, self.num)
        return self._values

    def latlon(self):
        """Latitude and longitude arrays (ny, nx) through the library's map transforms."""
        return _zor.grid_latlon(self.meta["domain"])

    def __repr__(self):
        m = self.meta
        return (f"<zor.Field {self.num}: {self.variable} level {m['ltype']}/{m['level']} "
                f"hour {m['hour']} {m['domain']['nx']}x{m['domain']['ny']}>")


class GridFile:
    """The fields of a grid file, described on opening; values read on demand."""

    def __init__(self, path):
        self.path = str(path)
        info = _zor.grid_scan(self.path)
        self.type = info["type"]
        self.datim = info["datim"]
        self.date = info["date"]
        self.fields = [Field(self.path, f) for f in info["fields"]]

    def __iter__(self):
        return iter(self.fields)

    def __len__(self):
        return len(self.fields)

    def __getitem__(self, i):
        return self.fields[i]

    def select(self, **keys):
        """The fields matching selection keys (variable, level, hour, date, grid)."""
        from .select import matcher
        test = matcher(keys)
        return [f for f in self.fields if test(_describe(f.meta))]


def _describe(meta):
    d = dict(meta)
    d["abbr"] = _labels(meta["var"])["abbr"]
    return d


def open_grids(path):
    """Opens a grid file: a :class:`GridFile` whose fields can be iterated."""
    return GridFile(path)


def stations(path):
    """The stations of an upper-air file, as a list of dicts."""
    return _zor.upa_stations(str(path))["stations"]


def sounding(path, station):
    """One station's sounding (index from :func:`stations`): a dict of (n, 6)
    arrays of p, h, t, td, dir, spd — "mandatory", "significant", "wind" and
    the merged "temperature_profile" and "wind_profile" — plus its position."""
    return _zor.upa_read(str(path), int(station))


def analyse(snd, surface_pressure=None, report=False):
    """Every value of the sounding analysis (lifted index, CAPE as
    ``parcel["Bplus"]``, ...) as a dict, from a :func:`sounding` dict or a
    pair of merged profiles. With report=True, returns (values, report text)."""
    if isinstance(snd, dict):
        temperature, wind = snd["temperature_profile"], snd["wind_profile"]
    else:
        temperature, wind = snd
    wind = _np.asarray(wind, dtype=_np.float32).reshape(-1, 6)
    sp = _np.nan if surface_pressure is None else float(surface_pressure)
    values, text = _zor.analyse(temperature, wind, sp, report)
    return (values, text) if report else values


def convert_units(values, iunit, ounit):
    """values (any array) in unit iunit expressed in unit ounit."""
    arr = _np.asarray(values, dtype=_np.float32)
    out = _zor.unit_convert(arr, iunit, ounit)
    return out if arr.ndim else float(out)


def _pair(fn, a, b):
    a, b = _np.broadcast_arrays(_np.asarray(a, _np.float32), _np.asarray(b, _np.float32))
    x, y = fn(_np.ascontiguousarray(a).ravel(), _np.ascontiguousarray(b).ravel())
    return x.reshape(a.shape), y.reshape(a.shape)


def wind_to_uv(direction, speed):
    """u, v of a meteorological wind (direction it blows from, degrees)."""
    return _pair(_zor.wind2vect, direction, speed)


def uv_to_wind(u, v):
    """Direction (from, 0-360) and speed of wind components."""
    return _pair(_zor.vect2wind, u, v)


def resource(name, program="", default=None, env=""):
    """(value or None, source) of a resource for a program, as the query
    command zordef finds it; source is the defaults-list entry or "env"."""
    return _zor.resource(name, program, default, env)


class _Thermo:
    """The library's thermodynamic formulas over numpy arrays (kelvin, hPa,
    g/kg); element-wise with broadcasting, NaN (or -9999) in gives NaN out."""

    def __init__(self):
        for name in ("vapor_pr", "temp_vapor_pr", "mix_ratio", "spec_hum", "temp_on_mixrat",
                     "dew_temp", "rel_hum", "pot_temp", "temp_on_dryad", "virt_temp",
                     "virt_pot_temp", "thetae_on_satad", "temp_on_satad", "lcl_pres", "lcl_temp",
                     "eq_pot_temp", "wet_bulb", "wet_bulb_pot_temp", "conv_temp", "pres_alt",
                     "sfc_pr_alt", "wind_chill", "heat_index", "calc_earth_dist"):
            setattr(self, name, getattr(_zor, name))


thermo = _Thermo()


def open_dataset(path, filter=None, **kwargs):
    """``xr.open_dataset(path, engine="zor", filter=...)``."""
    import xarray as xr
    return xr.open_dataset(path, engine="zor", filter=filter, **kwargs)


def open_datasets(path, filter=None, chunks=None):
    """One Dataset per level type and grid of the file (never an error for a
    file that mixes them)."""
    from .xarray_backend import open_datasets as _open
    return _open(path, filter=filter, chunks=chunks)
