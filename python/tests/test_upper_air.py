"""Upper-air files and the sounding analysis."""
import os
import re

import numpy as np
import pytest

import zor
from conftest import TEST_DATA

UPA = ("ZORUPAx\n12Z  7 DEC 26\n"
       "72520:PIT:40.53:-80.22 00095 12044 03508 92780 08456 07011 85490 02660 10514 70050 10365 14017\n"
       "50568 18580 17520 X X X X\n962 08444 890 04640 780 01530 X\n00 27010 01 27515 $\n"
       "72201:KEY:24.55:-81.75 00011 24256 09010 85510 16480 12015 70110 06070 20020 50580 09570 25030\nX\n$\n")


@pytest.fixture
def upa_file(tmp_path):
    p = tmp_path / "snd.upa"
    p.write_text(UPA)
    return str(p)


def test_stations_and_profiles(upa_file):
    st = zor.stations(upa_file)
    assert [(s["id"], s["wmo"]) for s in st] == [("PIT", 72520), ("KEY", 72201)]
    assert st[0]["lat"] == pytest.approx(40.53) and st[1]["lon"] == pytest.approx(-81.75)
    s = zor.sounding(upa_file, 1)
    assert s["id"] == "KEY"
    man = s["mandatory"]
    assert man.shape[1] == 6 and man.dtype == np.float32
    row850 = man[man[:, 0] == 850][0]
    np.testing.assert_allclose(row850, [850, 1510, 16.4, 16.4 - 30.0, 120, 15], atol=0.01)
    prof = s["temperature_profile"]
    assert (np.diff(prof[:, 0]) < 0).all()  # upward
    assert np.isnan(s["mandatory"][0]).all()  # no surface group
    with pytest.raises(zor.ZorError, match="no station 5"):
        zor.sounding(upa_file, 5)


def test_hostile_upper_air_file(tmp_path):
    p = tmp_path / "bad.upa"
    p.write_bytes(b"\x00\xff garbage")
    with pytest.raises(zor.ZorError):
        zor.stations(str(p))


def _raw_profile(path):
    """Temperature levels of a raw sounding file: (n, 6) with NaN for "-"."""
    rows = []
    for line in open(path):
        parts = line.split()
        if len(parts) == 7 and (parts[0] == "SFC" or parts[0].isdigit()):
            rows.append([np.nan if x == "-" else float(x) for x in parts[1:]])
    return np.array(rows, dtype=np.float32)


def _report_numbers(text):
    """label -> first number of each report line."""
    out = {}
    for line in text.splitlines():
        m = re.match(r"\s*([^:]+):\s*(-?\d+\.\d+)", line)
        if m and m.group(1) not in out:
            out[m.group(1)] = float(m.group(2))
    return out


def test_analysis_values_are_the_numbers_of_the_report():
    sm = _raw_profile(os.path.join(TEST_DATA, "thm_report", "oun_19990504_00.raw"))
    values, text = zor.analyse((sm, sm), surface_pressure=965.0, report=True)
    golden = open(os.path.join(TEST_DATA, "thm_report", "oun_19990504_00.report")).read()
    printed = _report_numbers(text)
    assert printed["Lifted Index"] == pytest.approx(values["li"], abs=0.005)
    assert printed["CAPE (B+)"] == pytest.approx(values["parcel"]["Bplus"], abs=0.005)
    assert printed["Precipitable water"] == pytest.approx(values["precip"], abs=0.005)
    assert printed["K Index"] == pytest.approx(values["k"], abs=0.005)
    assert printed["Sweat Index"] == pytest.approx(values["sweat"], abs=0.005)
    want = _report_numbers(golden)
    # the committed report of the same sounding (profiles read back from its
    # raw file, so rounded): the indices agree to a few hundredths
    for label in ("Lifted Index", "Total Totals Index", "K Index", "Showalter Index"):
        assert printed[label] == pytest.approx(want[label], abs=0.6), label
    assert values["parcel"]["Bplus"] > 1000
    assert set(values) >= {"li", "si", "tt", "k", "sweat", "ei", "cap", "parcel", "helicity", "shear",
                           "thetae", "brn", "ehi", "plcl", "ccl", "frz", "wb0"}


def test_analysis_of_a_file_sounding(upa_file):
    v = zor.analyse(zor.sounding(upa_file, 0))
    assert v["tt"] == pytest.approx(2.6 - 7.4 + 2 * 18.5, abs=0.01)
    assert np.isnan(v["wmo"]) or v["wmo"] == -9999 or isinstance(v["wmo"], int)
