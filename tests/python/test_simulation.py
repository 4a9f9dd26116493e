"""Runs from Python: the same bits and trajectories as orbelin-replay, faults
as exceptions, the GIL given up during a run, Ctrl+C between steps."""

import re
import signal
import subprocess
import sys
import textwrap
import threading
import time

import numpy as np
import pytest

import orbelin
from conftest import COLLISION_OPTIONS, collision, crowd


def moving_crowd(count=60):
    s = crowd(count)
    s.velocities = np.random.default_rng(8).uniform(-0.5, 0.5, (60, 3))
    return s


def replay_arguments(kind="gravon", off=(), power_pe=False, blockade=True, engine="fast",
                     threads=None):
    args = ["--kind", kind, "--engine", engine]
    if off:
        args += ["--off", ",".join(off)]
    if power_pe:
        args.append("--power-pe")
    if not blockade:
        args.append("--no-blockade")
    if threads:
        args += ["--threads", str(threads)]
    return args


REPLAY_CASES = [
    # structure, steps, options, trajectory, every
    (moving_crowd, 40, {"threads": 1}, "run.xyz", 7),
    (moving_crowd, 40, {"threads": 2, "kind": "taon", "off": ("pes1",), "power_pe": True,
                        "blockade": False}, "run.csv", 1),
    (lambda: moving_crowd(20), 15, {"engine": "reference", "off": ("pe",)}, "run.xyz", 4),
    (collision, 10, {"threads": 2, **COLLISION_OPTIONS}, "run.csv", 2),
]


@pytest.mark.parametrize("make, steps, options, trajectory, every", REPLAY_CASES)
def test_a_run_gives_the_bytes_of_orbelin_replay(tmp_path, replay_tool, make, steps, options,
                                                 trajectory, every):
    make().save(tmp_path / "in.orbl")
    tool = subprocess.run(
        [replay_tool, tmp_path / "in.orbl", tmp_path / "tool.orbl", "--steps", str(steps),
         "--trajectory", tmp_path / ("tool-" + trajectory), "--every", str(every), "--quiet"]
        + replay_arguments(**options), capture_output=True, text=True, timeout=300)

    sim = orbelin.Simulation(orbelin.load(tmp_path / "in.orbl"), **options)
    try:
        done = sim.run(steps, trajectory=tmp_path / trajectory, every=every)
        assert tool.returncode == 0, tool.stderr
        assert done == steps
    except orbelin.FloatingPointFault as fault:
        assert tool.returncode == 1
        assert tool.stderr == f"orbelin-replay: {fault} after {fault.step} steps\n"
    sim.structure.save(tmp_path / "python.orbl")
    assert (tmp_path / "python.orbl").read_bytes() == (tmp_path / "tool.orbl").read_bytes()
    assert (tmp_path / trajectory).read_bytes() == (tmp_path / ("tool-" + trajectory)).read_bytes()


@pytest.mark.parametrize("engine", ["fast", "reference"])
def test_a_fault_is_an_exception_and_the_last_completed_step_stays(engine):
    sim = orbelin.Simulation(collision(), engine=engine, **COLLISION_OPTIONS)
    with pytest.raises(orbelin.FloatingPointFault) as fault:
        sim.run(10)
    assert isinstance(fault.value, ArithmeticError)
    assert str(fault.value) == "Floating point division by zero"
    assert fault.value.step == 3 and sim.step == 3
    state = sim.structure
    assert list(state.positions[:2, 0]) == [3, 3]
    assert list(state.velocities[:2, 0]) == [1, 0]
    # Still usable: the same state fails the same way.
    with pytest.raises(orbelin.FloatingPointFault, match="^Floating point division by zero$"):
        sim.forces()
    with pytest.raises(orbelin.FloatingPointFault):
        sim.run(1)
    assert sim.step == 3 and sim.structure == state


def test_forces_are_those_of_the_model():
    s = orbelin.Structure()
    # Two PES1 particles one unit apart: the force is RangeTerm(1, 1.2).
    s.constants.update(A2=1, B2="0.3", C2="0.671", D2="1.2", B1=1, B3=1, C3=1, D3=1)
    p = np.zeros((60, 3))
    p[21, 0] = 1
    s.positions = p
    present = np.zeros(60, bool)
    present[[20, 21]] = True
    s.present = present
    forces = orbelin.Simulation(s).forces()
    assert forces.dtype == np.longdouble and forces.shape == (60, 3)
    assert abs(forces[20, 0] - np.longdouble(-0.426)) < 1e-3
    assert forces[21, 0] == -forces[20, 0]
    assert not forces[:20].any() and not forces[22:].any() and not forces[20:22, 1:].any()


@pytest.mark.parametrize("arguments, error, message", [
    ({"kind": "neutron"}, ValueError, "kind is 'gravon' or 'taon', not 'neutron'"),
    ({"kind": None}, TypeError, "kind is 'gravon' or 'taon', not None"),
    ({"engine": "slow"}, ValueError, "engine is 'fast' or 'reference', not 'slow'"),
    ({"off": ("pe", "pes3")}, ValueError, "off takes 'pe', 'pes1' and 'pes2', not 'pes3'"),
    ({"off": 3}, TypeError, "off is a text like 'pe,pes1' or a list"),
    ({"threads": 0}, ValueError, "threads is from 1 to"),
    ({"threads": 65}, ValueError, "threads is from 1 to"),
    ({"threads": "2"}, TypeError, "threads is a whole number or None"),
    ({"threads": True}, TypeError, "threads is a whole number or None"),
    ({"power_pe": 1}, TypeError, "power_pe is True or False, not 1"),
    ({"blockade": "no"}, TypeError, "blockade is True or False, not 'no'"),
    ({"structure": None}, TypeError, "structure is an orbelin.Structure .*, not NoneType"),
    ({"structure": "square.orbl"}, TypeError, "structure is an orbelin.Structure .*, not str"),
])
def test_bad_options_are_refused_in_words(arguments, error, message):
    arguments = {"structure": orbelin.Structure(), **arguments}
    with pytest.raises(error, match=message) as refused:
        orbelin.Simulation(**arguments)
    assert "incompatible" not in str(refused.value)


def test_bad_run_arguments_are_refused(tmp_path):
    sim = orbelin.Simulation(crowd(10))
    for arguments in ({"steps": -1}, {"steps": 1, "every": 0},
                      {"steps": 1, "trajectory": tmp_path / "run.txt"}):
        with pytest.raises(ValueError):
            sim.run(**arguments)
    for steps in (2.0, "3", True, None):
        with pytest.raises(TypeError, match=f"^steps is a whole number, not {steps!r}$"):
            sim.run(steps)
    with pytest.raises(TypeError, match="^every is a whole number, not 1.5$"):
        sim.run(1, every=1.5)
    with pytest.raises(FileNotFoundError):
        sim.run(1, trajectory=tmp_path / "none" / "run.xyz")
    assert sim.step == 0 and not (tmp_path / "run.txt").exists()


def file_with_value_replaced(tmp_path, structure, marker, value):
    """The structure's file with the 80-bit `marker` replaced by `value`, as
    a file may hold any bytes the Python API refuses."""
    image = lambda v: np.longdouble(v).tobytes()[:10]
    structure.save(tmp_path / "marked.orbl")
    record = (tmp_path / "marked.orbl").read_bytes()
    assert record.count(image(marker)) == 1
    (tmp_path / "bad.orbl").write_bytes(record.replace(image(marker), image(value)))
    return tmp_path / "bad.orbl"


def test_a_start_state_with_nan_or_an_infinity_loads_but_does_not_run(tmp_path):
    s = crowd(10)
    slot = int(np.flatnonzero(s.present)[2])
    velocities = s.velocities
    velocities[slot, 2] = np.longdouble("0.125")
    s.velocities = velocities
    loaded = orbelin.load(file_with_value_replaced(tmp_path, s, "0.125", np.inf))
    assert np.isinf(loaded.velocities[slot, 2])  # it still loads
    with pytest.raises(ValueError, match=f"^the structure's uz of slot {slot + 1} "
                                         f"\\(row {slot}\\) is inf: a run needs finite numbers$"):
        orbelin.Simulation(loaded)
    present = loaded.present
    present[slot] = False
    loaded.present = present
    orbelin.Simulation(loaded).run(1)  # an absent slot's values do not count

    s.dt = "0.0078125"
    with pytest.raises(ValueError, match="^the structure's dt is nan"):
        orbelin.Simulation(orbelin.load(file_with_value_replaced(tmp_path, s, "0.0078125",
                                                                 np.nan)))


UNRUNNABLE_STARTS = [
    # where the marked value stands, what a file puts there instead, and how
    # Python and orbelin-replay name it
    ("C2", np.nan, "constant C2 is nan", "constant C2 is NaN"),
    ("A1", -np.inf, "constant A1 is -inf", "constant A1 is -inf"),
    ("dt", np.inf, "dt is inf", "dt is +inf"),
    ("uy", np.nan, "uy of slot 7 (row 6) is nan", "slot 7: u(y) is NaN"),
]


@pytest.mark.parametrize("place, value, python_says, replay_says", UNRUNNABLE_STARTS)
def test_python_and_orbelin_replay_refuse_the_same_start_states(tmp_path, replay_tool, place, value,
                                                               python_says, replay_says):
    s = crowd(10)
    marker = "0.6875"
    if place == "dt":
        s.dt = marker
    elif place == "uy":
        velocities = s.velocities
        velocities[6, 1] = np.longdouble(marker)  # slot 7, present
        s.velocities = velocities
    else:
        s.constants[place] = marker
    bad = file_with_value_replaced(tmp_path, s, marker, value)
    with pytest.raises(ValueError, match=f"^the structure's {re.escape(python_says)}: "
                                         "a run needs finite numbers$"):
        orbelin.Simulation(orbelin.load(bad))
    tool = subprocess.run([replay_tool, bad, tmp_path / "out.orbl", "--steps", "3", "--quiet"],
                          capture_output=True, text=True, timeout=60)
    assert (tool.returncode, tool.stderr) == (
        1, f"orbelin-replay: {bad}: cannot run from this state: {replay_says}\n")
    assert not (tmp_path / "out.orbl").exists()


@pytest.mark.parametrize("name", ["B2", "C2", "D2", "B3", "C3", "D3"])
def test_a_range_constant_of_zero_is_named_by_the_fault(name):
    s = collision()  # two particles of group 1: the range constants still count
    s.constants[name] = 0
    with pytest.raises(orbelin.FloatingPointFault) as fault:
        orbelin.Simulation(s).run(1)
    assert str(fault.value) == (
        f"Floating point division by zero ({name} is 0: range constants B2 to D3 must be "
        f"positive, even for a group with no particle present)")
    assert fault.value.step == 0


def test_other_threads_run_during_a_run(tmp_path):
    """Another thread sees the run's trajectory in part, between its first
    and its last frame: it ran while the run did, so the run gave up the GIL.
    The runs grow until the trajectory outgrows the writer's block."""
    sim = orbelin.Simulation(moving_crowd(), threads=1)
    steps = 500
    while True:
        path = tmp_path / f"run{steps}.xyz"
        completed = []
        runner = threading.Thread(
            target=lambda: completed.append(sim.run(steps, trajectory=path)))
        seen = set()
        runner.start()
        while runner.is_alive():
            if path.exists():
                seen.add(path.stat().st_size)
        runner.join()
        assert completed == [steps]
        final = path.stat().st_size
        if any(0 < size < final for size in seen):
            return
        assert steps < 8000, (steps, sorted(seen), final)
        steps *= 4


CHILD = textwrap.dedent("""
    import sys
    import orbelin
    sim = orbelin.Simulation(orbelin.load(sys.argv[1]), threads=1)
    print("running", flush=True)
    try:
        sim.run(10**9, trajectory=sys.argv[3], every=1000)
    except KeyboardInterrupt:
        sim.structure.save(sys.argv[2])
        print(sim.step, flush=True)
""")


def test_ctrl_c_stops_a_run_between_two_steps(tmp_path):
    crowd(20).save(tmp_path / "in.orbl")
    child = subprocess.Popen(
        [sys.executable, "-c", CHILD, tmp_path / "in.orbl", tmp_path / "stopped.orbl",
         tmp_path / "run.csv"], stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "running\n"
        time.sleep(1)
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=60)
    finally:
        child.kill()
    assert child.returncode == 0
    steps = int(out)
    assert steps > 0
    again = orbelin.Simulation(orbelin.load(tmp_path / "in.orbl"), threads=1)
    again.run(steps)
    assert orbelin.load(tmp_path / "stopped.orbl") == again.structure
    # The trajectory was closed with the state the run stopped at.
    last = (tmp_path / "run.csv").read_text().splitlines()[-1]
    assert last.startswith(f"{steps},")


def test_a_run_in_another_thread_ends_when_asked_and_keeps_its_last_step(tmp_path):
    """Ctrl+C reaches only the main thread: a sweep stops the runs of its
    threads with an event."""
    stop = threading.Event()
    sim = orbelin.Simulation(crowd(20), threads=1)
    done = []
    runner = threading.Thread(
        target=lambda: done.append(sim.run(10**9, trajectory=tmp_path / "run.csv", every=1000,
                                           stop=stop)))
    runner.start()
    time.sleep(0.5)
    stop.set()
    runner.join(timeout=10)
    assert not runner.is_alive()
    assert 0 < done[0] == sim.step < 10**9
    again = orbelin.Simulation(crowd(20), threads=1)
    again.run(done[0])
    assert sim.structure == again.structure
    last = (tmp_path / "run.csv").read_text().splitlines()[-1]
    assert last.startswith(f"{done[0]},")
    with pytest.raises(TypeError, match="stop is a threading.Event or None, not 1"):
        sim.run(1, stop=1)
