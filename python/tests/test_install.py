"""The package installed by cmake --install into a prefix, then moved: the
module loads the shared library beside it and xarray finds the engine
through the installed entry point."""
import os
import shutil
import subprocess
import sys

import pytest

from conftest import BUILD_DIR

CMAKE = os.environ.get("ZOR_CMAKE", "cmake")
SITE = os.environ.get("ZOR_PYTHON_SITEDIR")

CHECK = r"""
import sys, importlib.metadata, xarray as xr, zor
assert zor.__file__.startswith(sys.argv[1]), zor.__file__
eps = [e for e in importlib.metadata.entry_points(group="xarray.backends") if e.name == "zor"]
assert len(eps) == 1, eps
ds = xr.open_dataset(sys.argv[2], engine="zor")
print(sorted(ds.data_vars), float(ds.t.isel(time=0, step=0, level=0).mean()) > 0)
print("%.2f" % zor.convert_units(10.0, "m/s", "kt"))
print(importlib.metadata.metadata("zor")["License"])
"""


@pytest.mark.skipif(SITE is None, reason="run under ctest, which names the install layout")
def test_installed_and_moved_package(tmp_path, gribs):
    prefix = tmp_path / "inst"
    r = subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", str(prefix)], capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    moved = tmp_path / "elsewhere" / "tree"
    moved.parent.mkdir()
    shutil.move(str(prefix), str(moved))
    site = moved / SITE
    assert (site / "zor-5.60.2.dist-info" / "entry_points.txt").exists()
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_LIBRARY_PATH")}
    env["PYTHONPATH"] = str(site)
    r = subprocess.run(["/usr/bin/python3", "-c", CHECK, str(site), gribs["cube2"][0]], capture_output=True,
                       text=True, env=env, cwd=str(tmp_path))
    assert r.returncode == 0, r.stderr
    assert r.stdout == "['t', 'u', 'v'] True\n19.44\nApache-2.0\n"
