"""Thermodynamic formulas, units and winds over numpy arrays."""
import math

import numpy as np
import pytest

import zor


def test_unit_conversion_over_arrays_passes_missing_through():
    out = zor.convert_units(np.array([[10.0, np.nan], [-9999.0, 0.0]]), "m/s", "kt")
    assert out.shape == (2, 2)
    assert out[0, 0] == pytest.approx(19.44, abs=0.005)
    assert np.isnan(out[0, 1]) and np.isnan(out[1, 0]) and out[1, 1] == 0
    assert zor.convert_units(100.0, "C", "F") == pytest.approx(212.0)
    assert zor.convert_units(2.0, "1000 m", "m") == pytest.approx(2000.0)


@pytest.mark.parametrize("name, args", [
    ("pot_temp", (np.array([280.0, 290.0, np.nan]), np.array([850.0, 700.0, 500.0]))),
    ("mix_ratio", (np.array([280.0, 300.0, 250.0]), 1000.0)),
    ("eq_pot_temp", (np.array([300.0, 290.0]), np.array([290.0, np.nan]), 1000.0)),
    ("lcl_pres", (300.0, np.array([290.0, 280.0, 270.0]), 1000.0)),
    ("vapor_pr", (np.linspace(230.0, 320.0, 7),)),
])
def test_formulas_are_element_wise_with_broadcasting(name, args):
    fn = getattr(zor.thermo, name)
    got = fn(*args)
    arrays = np.broadcast_arrays(*[np.asarray(a, dtype=np.float32) for a in args])
    assert got.shape == arrays[0].shape
    for idx in np.ndindex(got.shape):
        scalars = [float(a[idx]) for a in arrays]
        if any(math.isnan(s) for s in scalars):
            assert math.isnan(got[idx])
        else:
            assert got[idx] == pytest.approx(float(fn(*scalars)), rel=1e-6)


def test_known_values():
    assert float(zor.thermo.pot_temp(273.15, 1000.0)) == pytest.approx(273.15, abs=1e-3)
    assert float(zor.thermo.pot_temp(-9999.0, 1000.0)) != float(zor.thermo.pot_temp(-9999.0, 1000.0))


def test_winds():
    u, v = zor.wind_to_uv([270.0, 0.0, np.nan], 10.0)
    np.testing.assert_allclose(u[:2], [10.0, 0.0], atol=1e-4)
    np.testing.assert_allclose(v[:2], [0.0, -10.0], atol=1e-4)
    assert np.isnan(u[2]) and np.isnan(v[2])
    d, s = zor.uv_to_wind(np.array([[0.0, 1.0]]), np.array([[-10.0, 0.0]]))
    np.testing.assert_allclose(d, [[0.0, 270.0]], atol=1e-4)
    np.testing.assert_allclose(s, [[10.0, 1.0]], atol=1e-5)
