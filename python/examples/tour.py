"""The README's Python tour: run from the top of the source tree with
PYTHONPATH=build/python (or after cmake --install)."""
import numpy as np
import xarray as xr

import zor

ds = xr.open_dataset("tests/data/grd/ed2_multi.grb", engine="zor")
print(ds)
t = ds.t.isel(step=0).sel(level=500)
print(f"500 hPa temperature: min {float(t.min()):.2f} max {float(t.max()):.2f} "
      f"mean {float(t.mean()):.2f} {t.attrs['units']}")
point = ds.t.isel(step=0).sel(level=700, latitude=35, longitude=-100, method="nearest")
print(f"700 hPa temperature at 35N 100W: {float(point):.2f} K")

snd = zor.sounding("python/examples/two_stations.upa", 0)
values = zor.analyse(snd)
print(f"{snd['id']} CAPE {values['parcel']['Bplus']:.1f} J/kg, lifted index {values['li']:.2f} C")
print(f"10 m/s = {zor.convert_units(10, 'm/s', 'kt'):.2f} kt;",
      "theta at 850 hPa:", np.round(zor.thermo.pot_temp(np.array([280.0, 290.0]), 850.0), 2))
