"""Stability and chaos indicators of a run: r_max, d_min and the escape
against a brute-force pass over a trajectory written every step, MEGNO and
the Lyapunov exponent on a regular and on a chaotic structure, the same bits
on any thread count."""

import subprocess

import numpy as np
import pytest

import orbelin
from conftest import usual_constants
from test_simulation import moving_crowd

NAMES = ["r_max", "d_min", "escape_step", "escape_radius", "kinetic_energy_start",
         "kinetic_energy_end", "megno", "lyapunov"]


def bits(x):
    """The 80 bits of an np.longdouble (its other six bytes are padding)."""
    return np.longdouble(x).tobytes()[:10]


def bound_pair():
    """Two particles of group 1 circling each other: slots 1 and 2 one unit
    apart, moving at 0.3 in opposite directions (a period of about 10.5)."""
    s = orbelin.Structure()
    usual_constants(s, dt="0.01")
    p = np.zeros((60, 3))
    p[0, 0], p[1, 0] = -0.5, 0.5
    s.positions = p
    u = np.zeros((60, 3))
    u[0, 1], u[1, 1] = -0.3, 0.3
    s.velocities = u
    present = np.zeros(60, bool)
    present[:2] = True
    s.present = present
    return s


def replay_indicators(replay_tool, tmp_path, structure, steps, *options):
    start = tmp_path / "start.orbl"
    structure.save(str(start))
    out = subprocess.run([replay_tool, str(start), str(tmp_path / "end.orbl"), "--steps", str(steps),
                          "--quiet", "--indicators", *options],
                         capture_output=True, text=True, check=True).stdout
    lines = [line.split(" ") for line in out.splitlines()]
    assert [name for name, _ in lines] == NAMES
    return {name: value for name, value in lines}


def brute_force(trajectory, escape_radius):
    """The indicators recomputed from every state of a .csv trajectory."""
    rows = np.loadtxt(trajectory, delimiter=",", skiprows=1, dtype=str)
    steps = rows[:, 0].astype(int)
    xyz = rows[:, 4:7].astype(np.longdouble)
    u = rows[:, 7:10].astype(np.longdouble)
    r_max, d_min, escape = np.longdouble(0), np.longdouble(np.inf), None
    radii = []
    for step in np.unique(steps):
        p = xyz[steps == step]
        radius = np.sqrt(((p - p.mean(axis=0)) ** 2).sum(axis=1)).max()
        radii.append(radius)
        pairs = np.sqrt(((p[:, None, :] - p[None, :, :]) ** 2).sum(axis=2))
        d_min = min(d_min, pairs[np.triu_indices(len(p), 1)].min())
        r_max = max(r_max, radius)
        if escape is None and escape_radius is not None and radius > escape_radius:
            escape = int(step)
    kinetic = lambda step: (u[steps == step] ** 2).sum() / 2
    return dict(r_max=r_max, d_min=d_min, escape_step=escape, start_radius=radii[0],
                kinetic_energy_start=kinetic(steps[0]), kinetic_energy_end=kinetic(steps[-1]))


@pytest.mark.parametrize("escape_radius", [None, "2", "1.5"])
def test_distances_and_escape_match_a_brute_force_pass_over_the_trajectory(tmp_path, replay_tool,
                                                                           escape_radius):
    trajectory = tmp_path / "run.csv"
    options = ["--trajectory", str(trajectory), "--every", "1", "--no-blockade"]
    if escape_radius:
        options += ["--escape-radius", escape_radius]
    got = replay_indicators(replay_tool, tmp_path, moving_crowd(40), 300, *options)
    radius = np.longdouble(escape_radius) if escape_radius else None
    expected = brute_force(trajectory, radius)
    if radius is None:
        radius = 10 * expected["start_radius"]
        assert np.isclose(np.longdouble(got["escape_radius"]), radius, rtol=1e-17, atol=0)
    for name in ["r_max", "d_min", "kinetic_energy_start", "kinetic_energy_end"]:
        assert np.isclose(np.longdouble(got[name]), expected[name], rtol=1e-17, atol=0), name
    assert got["escape_step"] == str(expected["escape_step"] if expected["escape_step"] is not None
                                     else "none")
    if escape_radius == "1.5":
        assert expected["escape_step"] is not None  # the table holds a run that escapes


def test_a_bound_pair_is_regular():
    """About 190 periods: <Y> comes within 0.03 of 2 (1.979) and lambda
    (which falls like log(t)/t on a regular orbit) below 0.005 (0.0036)."""
    sim = orbelin.Simulation(bound_pair(), threads=1)
    sim.run(200000, indicators=True)
    got = sim.indicators
    assert got["escape_step"] is None
    assert abs(got["megno"] - 2) < 0.03, got["megno"]
    assert 0 < got["lyapunov"] < 0.005, got["lyapunov"]
    assert got["r_max"] == pytest.approx(0.5, abs=0.01)  # it stayed a pair


def test_a_dense_crowd_separates_exponentially():
    """On a chaotic run <Y> grows like lambda t / 2 (here t = 1.5: <Y> about
    14 with lambda about 22), far from the 2 of a regular one."""
    sim = orbelin.Simulation(moving_crowd(60), threads=1)
    sim.run(1500, indicators=True)
    got = sim.indicators
    assert got["megno"] > 10, got["megno"]
    assert got["lyapunov"] > 10, got["lyapunov"]
    assert got["megno"] == pytest.approx(got["lyapunov"] * sim.time / 2, rel=0.5)


def test_the_same_bits_on_one_and_two_threads(tmp_path, replay_tool):
    printed = [replay_indicators(replay_tool, tmp_path, moving_crowd(60), 150, "--threads", str(n))
               for n in (1, 2)]
    assert printed[0] == printed[1]
    measured = []
    for n in (1, 2):
        sim = orbelin.Simulation(moving_crowd(60), threads=n)
        sim.run(150, indicators=True)
        measured.append({k: (bits(v) if isinstance(v, np.longdouble) else v)
                         for k, v in sim.indicators.items()})
    assert measured[0] == measured[1]
    # Python's values are those the tool printed, digit for digit (the last
    # run, on two threads).
    assert np.longdouble(printed[0]["megno"]) == sim.indicators["megno"]


def test_indicators_only_when_asked_and_after_a_fault():
    sim = orbelin.Simulation(bound_pair())
    sim.run(3)
    assert sim.indicators is None
    from conftest import collision, COLLISION_OPTIONS
    sim = orbelin.Simulation(collision(), off=COLLISION_OPTIONS["off"])
    with pytest.raises(orbelin.FloatingPointFault):
        sim.run(10, indicators=True)
    assert sim.indicators["d_min"] == 0  # the two met before the fault
    assert list(sim.indicators) == NAMES


def serial_indicators(base, settings, steps):
    s = base.copy()
    for name, value in settings.items():
        if name == "dt":
            s.dt = value
        else:
            s.constants[name] = value
    sim = orbelin.Simulation(s, threads=1)
    try:
        sim.run(steps, indicators=True)
    except orbelin.FloatingPointFault:
        pass
    return sim.indicators


def test_a_sweep_on_two_workers_carries_the_indicators_of_serial_runs(tmp_path):
    import csv

    from distributed import Client, LocalCluster

    base = moving_crowd(12)
    grid = {"A2": [1, 3], "dt": ["0.001", "0.02"]}
    settings = [{"A2": a, "dt": d} for a in grid["A2"] for d in grid["dt"]]
    out = tmp_path / "sweep"
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=False,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        rows = orbelin.sweep(base, grid, 200, client=client, out=out, indicators=True)
        again = orbelin.sweep(base, grid, 200, client=client, out=out, indicators=True)
        with pytest.raises(orbelin.SweepFolderError, match="it measures indicators"):
            orbelin.sweep(base, grid, 200, client=client, out=out)
    with open(out / "sweep.csv", newline="") as f:
        table = list(csv.DictReader(f))
    assert {r["escape_step"] for r in table} >= {""}  # the grid holds a run that stays
    for row, resumed, cells, case in zip(rows, again, table, settings):
        expected = serial_indicators(base, case, 200)
        for name in NAMES:
            if name == "escape_step":
                assert row[name] == resumed[name] == expected[name], case
                assert cells[name] == ("" if expected[name] is None else str(expected[name]))
            else:
                assert bits(row[name]) == bits(expected[name]), (case, name)
                # 21 digits in the table read back as the same number
                assert bits(cells[name]) == bits(expected[name])
                assert bits(resumed[name]) == bits(expected[name])


@pytest.mark.parametrize("radius", ["-1", "nan", "inf", "far"])
def test_a_bad_escape_radius_is_refused(tmp_path, replay_tool, radius):
    bound_pair().save(str(tmp_path / "start.orbl"))
    run = subprocess.run([replay_tool, str(tmp_path / "start.orbl"), str(tmp_path / "end.orbl"),
                          "--steps", "1", "--indicators", "--escape-radius", radius],
                         capture_output=True, text=True)
    assert run.returncode == 2
    assert f"--escape-radius needs a distance, 0 or more, not '{radius}'" in run.stderr
    assert not (tmp_path / "end.orbl").exists()
    with pytest.raises(ValueError, match="escape_radius|not a valid"):
        orbelin.Simulation(bound_pair()).run(1, indicators=True, escape_radius=radius)


def test_an_escape_radius_from_python_is_used():
    sim = orbelin.Simulation(bound_pair())
    sim.run(10, indicators=True, escape_radius="0.4")
    assert sim.indicators["escape_radius"] == np.longdouble("0.4")
    assert sim.indicators["escape_step"] == 0  # the start state is already beyond it


def test_the_sweep_command_writes_the_indicators_into_its_table(tmp_path):
    import csv
    import sys

    base = moving_crowd(8)
    base.save(str(tmp_path / "base.orbl"))
    done = subprocess.run([sys.executable, "-m", "orbelin.sweep", str(tmp_path / "base.orbl"),
                           "--set", "A2=1,2", "--steps", "80", "--out", str(tmp_path / "out"),
                           "--indicators"], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    with open(tmp_path / "out" / "sweep.csv", newline="") as f:
        table = list(csv.DictReader(f))
    assert [np.longdouble(row["A2"]) for row in table] == [1, 2]
    for row, a2 in zip(table, ["1", "2"]):
        expected = serial_indicators(base, {"A2": a2}, 80)
        assert bits(row["megno"]) == bits(expected["megno"])
        assert bits(row["d_min"]) == bits(expected["d_min"])
