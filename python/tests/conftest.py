import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(__file__))

import gribgen  # noqa: E402

SOURCE_DIR = os.environ.get("ZOR_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
BUILD_DIR = os.environ.get("ZOR_BUILD_DIR", os.path.join(SOURCE_DIR, "build"))
TEST_DATA = os.path.join(SOURCE_DIR, "tests", "data")


@pytest.fixture(scope="session")
def gribs(tmp_path_factory):
    """Generated GRIB files and the values written into them."""
    d = tmp_path_factory.mktemp("gribs")
    out = {}
    for edition in (1, 2):
        path = str(d / f"cube{edition}.grb")
        specs = gribgen.cube()
        out[f"cube{edition}"] = (path, specs, gribgen.write_fields(path, specs, edition))
    lc = {"type": "lc", "lat1": 30.0, "lon1": -110.0, "lov": -95.0, "latin1": 25.0, "latin2": 25.0, "dx": 50000.0}
    specs = [
        {"short_name": "t", "level": 500},
        {"short_name": "t", "level": 850},
        {"short_name": "2t", "level_type": "heightAboveGround", "level": 2},
        {"short_name": "t", "level": 500, "grid": lc, "shape": (5, 7)},
    ]
    path = str(d / "mixed.grb")
    out["mixed"] = (path, specs, gribgen.write_fields(path, specs))
    path = str(d / "lambert.grb")
    specs = [{"short_name": "t", "level": 500, "grid": lc, "shape": (5, 7), "step": s} for s in (0, 3)]
    out["lambert"] = (path, specs, gribgen.write_fields(path, specs))
    return out
