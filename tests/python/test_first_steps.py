"""What a new user meets first: the example structures, the version, the
documented options, copies of a structure and a simulation's time."""

import re
from pathlib import Path

import numpy as np
import pytest

import orbelin

ROOT = Path(__file__).resolve().parents[2]


def test_the_examples_ship_with_the_package_and_run():
    assert set(orbelin.EXAMPLES) == {"square", "ring", "dense60"}
    present = {"square": 4, "ring": 12, "dense60": 60}
    for name in orbelin.EXAMPLES:
        path = orbelin.example(name)
        assert path.read_bytes() == (ROOT / "examples" / f"{name}.orbl").read_bytes()
        s = orbelin.load(path)
        assert s.present.sum() == present[name]
        assert orbelin.Simulation(s, kind="taon" if name == "ring" else "gravon").run(200) == 200
    with pytest.raises(ValueError, match="no example named 'cube'; the examples are square"):
        orbelin.example("cube")


def test_the_ring_holds_together_as_taons():
    ring = orbelin.load(orbelin.example("ring"))
    sim = orbelin.Simulation(ring, kind="taon")
    for _ in range(5):
        sim.run(2000)
        radii = np.hypot(*np.asarray(sim.structure.positions[20:32, :2], float).T)
        assert 1.2 < radii.min() and radii.max() < 1.4


def test_the_version_is_the_programs():
    version = re.search(r"project\(Orbelin VERSION ([\d.]+)", (ROOT / "CMakeLists.txt").read_text())
    assert orbelin.__version__ == version.group(1)


def test_help_documents_every_simulation_option():
    text = orbelin.Simulation.__init__.__doc__
    for option in ("kind", "off", "power_pe", "blockade", "engine", "threads"):
        assert f"\n{option}: " in text, option
    assert "handle" not in text


def test_a_copy_is_independent_and_time_is_steps_times_dt():
    s = orbelin.load(orbelin.example("square"))
    c = s.copy()
    assert c == s and c is not s
    c.constants["A1"] = 2
    c.dt = "0.25"
    assert s.constants["A1"] == 1 and s.dt == np.longdouble("0.001")
    sim = orbelin.Simulation(c)
    assert sim.time == 0
    sim.run(3)
    assert sim.time == np.longdouble(3) * np.longdouble("0.25") == 0.75
    assert sim.time.dtype == np.longdouble
