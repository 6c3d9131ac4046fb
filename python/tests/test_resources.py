"""The resource query agrees with the zordef command."""
import os
import re
import subprocess

import pytest

import zor
from conftest import BUILD_DIR

ZORDEF = os.path.join(BUILD_DIR, "zordef")


def zordef(args, cwd, env=None):
    full = {k: v for k, v in os.environ.items() if not k.startswith("zor")}
    full.update(env or {})
    out = subprocess.run([ZORDEF, "-me", "out2"] + args, cwd=cwd, env=full, capture_output=True, text=True).stdout
    m = re.search(r"^Value: \S+: (.*?)(?: \(from (.*)\))?$", out, re.M)
    return (m.group(1), m.group(2)) if m else (None, "")


@pytest.mark.parametrize("program, name, env", [
    ("myprog", "background", {}),
    ("other", "background", {}),
    ("", "background", {}),
    ("", "data_path", {}),
    ("myprog", "background", {"zorbackground": "green"}),
    ("myprog", "nothing_here", {}),
])
def test_query_matches_zordef(tmp_path, monkeypatch, program, name, env):
    (tmp_path / "a.cfg").write_text("background: white\nmyprog.background: lightblue\nother.background: red\n")
    (tmp_path / "b.cfg").write_text("*.data_path: /x\nother.background: blue\n")
    monkeypatch.chdir(tmp_path)
    for k in [k for k in os.environ if k.startswith("zor")]:
        monkeypatch.delenv(k)
    for k, v in env.items():
        monkeypatch.setenv(k, v)
    word = f"{program}.{name}" if program else name
    want = zordef(["-df", "a.cfg:b.cfg", word], tmp_path, env)
    got = zor.resource(name, program, default="a.cfg:b.cfg")
    assert got == (want[0], want[1] if want[0] is not None else "")
    if env:
        assert got[1] == "env"
