"""Selection of grid fields by the keys the grid commands use.

Keys: ``variable`` (abbreviation or variable code), ``level`` (a level
request: "500mb", "sfc", "850-500mb", "p500"...), ``hour`` (forecast hour),
``date`` (reference date: "YYYYMMDDHH", "YYYY-MM-DDTHH" or a datetime-like
object), ``grid`` (grid number). ``hour`` and ``grid`` also take a range
"first-last" (inclusive); every key takes a list of alternatives.
"""
from __future__ import annotations

import datetime as _dt

from . import _zor

KEYS = ("variable", "level", "hour", "date", "grid")


def _as_list(value):
    if isinstance(value, (list, tuple, set)):
        return list(value)
    return [value]


def _int_matcher(value):
    """A test of an integer against a number or an inclusive range "a-b"."""
    if isinstance(value, str):
        text = value.strip()
        if "-" in text[1:]:
            cut = text.index("-", 1)
            lo, hi = int(text[:cut]), int(text[cut + 1:])
            if lo > hi:
                lo, hi = hi, lo
            return lambda n: lo <= n <= hi
        number = int(text)
        return lambda n: n == number
    if isinstance(value, range):
        return lambda n: n in value
    number = int(value)
    return lambda n: n == number


def _date_key(value):
    """(year, month, day, hour) of a date given as text or datetime-like."""
    if isinstance(value, str):
        digits = "".join(c for c in value if c.isdigit())
        if len(digits) < 8:
            raise ValueError(f"date {value!r}: expected YYYYMMDD[HH]")
        hour = int(digits[8:10]) if len(digits) >= 10 else 0
        return int(digits[0:4]), int(digits[4:6]), int(digits[6:8]), hour
    if hasattr(value, "astype") and not isinstance(value, _dt.datetime):  # numpy datetime64
        import numpy as np
        value = np.datetime64(value, "s").astype(_dt.datetime)
    return value.year, value.month, value.day, value.hour


def _variable_matcher(value):
    if isinstance(value, str) and not value.strip().lstrip("-").isdigit():
        name = value.strip().lower()
        return lambda f: f["abbr"].lower() == name
    code = int(value)
    return lambda f: f["var"] == code


def _level_matcher(value):
    if isinstance(value, tuple) and len(value) == 2:
        ltype, level = int(value[0]), int(value[1])
    else:
        decoded = _zor.level_request(str(value))
        ltype, level = decoded["ltype"], decoded["level"]
    return lambda f: f["ltype"] == ltype and f["level"] == level


def matcher(selection):
    """A predicate over field descriptions for a selection dict (None: all)."""
    if not selection:
        return lambda f: True
    unknown = set(selection) - set(KEYS)
    if unknown:
        raise ValueError(f"unknown selection keys {sorted(unknown)}; known: {', '.join(KEYS)}")
    tests = []
    for key, value in selection.items():
        if value is None:
            continue
        alts = _as_list(value)
        if key == "variable":
            ms = [_variable_matcher(v) for v in alts]
        elif key == "level":
            ms = [_level_matcher(v) for v in alts]
        elif key == "hour":
            ms = [(lambda m: (lambda f: m(f["hour"])))(_int_matcher(v)) for v in alts]
        elif key == "grid":
            ms = [(lambda m: (lambda f: m(f["grid"])))(_int_matcher(v)) for v in alts]
        else:
            ms = [(lambda d: (lambda f: (f["date"]["year"], f["date"]["month"], f["date"]["day"],
                                         f["date"]["hour"]) == d))(_date_key(v)) for v in alts]
        tests.append(lambda f, ms=ms: any(m(f) for m in ms))
    return lambda f: all(t(f) for t in tests)
