"""Run files from Python: the bytes orbelin-replay records, frames read by
index, and runs continued from any frame that end exactly as if never
stopped."""

import random
import shutil
import subprocess
import sys
import zlib

import numpy as np
import pytest

import orbelin
from conftest import COLLISION_OPTIONS, collision, crowd

STEPS, EVERY = 60, 7


def moving_crowd():
    s = crowd(40)
    s.velocities = np.random.default_rng(5).uniform(-0.5, 0.5, (60, 3))
    return s


@pytest.fixture
def recorded(tmp_path, replay_tool):
    """An uninterrupted run recorded by orbelin-replay: its start, its end
    (OUT) and its run file."""
    moving_crowd().save(tmp_path / "in.orbl")
    tool = subprocess.run(
        [replay_tool, tmp_path / "in.orbl", tmp_path / "tool.orbl", "--steps", str(STEPS),
         "--every", str(EVERY), "--record", tmp_path / "tool.orbr", "--kind", "taon", "--quiet"],
        capture_output=True, text=True, timeout=300)
    assert tool.returncode == 0, tool.stderr
    return tmp_path


def test_a_recorded_run_gives_the_run_file_of_orbelin_replay(recorded):
    sim = orbelin.Simulation(orbelin.load(recorded / "in.orbl"), kind="taon", threads=2)
    assert sim.run(STEPS, record=recorded / "python.orbr", every=EVERY) == STEPS
    assert (recorded / "python.orbr").read_bytes() == (recorded / "tool.orbr").read_bytes()


def test_frames_by_index_slice_and_iteration(recorded):
    run = orbelin.RunFile(recorded / "tool.orbr")
    steps = list(range(0, STEPS + 1, EVERY)) + [STEPS]
    assert len(run) == len(steps) and run.every == EVERY
    assert run.steps.dtype == np.int64 and list(run.steps) == steps
    assert [f.step for f in run] == steps
    assert [f.step for f in run[1:6:2]] == steps[1:6:2]
    assert [f.reason for f in (run[0], run[1], run[-1])] == ["start", "every", "end"]
    assert run[-1].step == run[len(run) - 1].step == STEPS
    with pytest.raises(IndexError):
        run[len(run)]
    with pytest.raises(IndexError):
        run[-len(run) - 1]
    last = run[-1]
    assert last.switches == {"kind": "taon", "off": (), "power_pe": False, "blockade": True}
    assert last.time == np.longdouble(STEPS) * last.structure.dt
    assert last.structure == orbelin.load(recorded / "tool.orbl")
    # Positions straight from the file, as the structures hold them.
    positions = run.positions()
    assert positions.dtype == np.longdouble and positions.shape == (len(run), 60, 3)
    for k, frame in enumerate(run):
        assert np.array_equal(positions[k], frame.structure.positions)
    some = run.positions(slots=[1, 21, 60])
    assert np.array_equal(some, positions[:, [0, 20, 59]])
    with pytest.raises(ValueError):
        run.positions(slots=[0])


def test_the_format_is_as_documented(recorded):
    data = (recorded / "tool.orbr").read_bytes()
    assert data[:8] == b"ORBELRUN"
    assert int.from_bytes(data[8:12], "little") == 1
    assert [int.from_bytes(data[k:k + 4], "little") for k in (12, 16, 20)] == [64, 3808, 3784]
    assert int.from_bytes(data[24:32], "little") == EVERY
    assert int.from_bytes(data[60:64], "little") == zlib.crc32(data[:60])
    assert (len(data) - 64) % 3808 == 0
    frame = data[64 + 3808:64 + 2 * 3808]
    assert int.from_bytes(frame[:8], "little") == EVERY and frame[8] == 1
    assert frame[9] == 1 | 32  # taons, Blockade
    assert int.from_bytes(frame[3804:], "little") == zlib.crc32(frame[:3804])
    # The last frame's record is OUT, byte for byte.
    assert data[-3808 + 16:-8] == (recorded / "tool.orbl").read_bytes()


def test_a_torn_last_frame_is_not_counted(recorded):
    whole = len(orbelin.RunFile(recorded / "tool.orbr"))
    with open(recorded / "tool.orbr", "ab") as f:
        f.write(b"\0" * 2000)
    assert len(orbelin.RunFile(recorded / "tool.orbr")) == whole


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_continued_from_any_frame_the_run_ends_as_never_stopped(recorded, seed):
    reference = orbelin.RunFile(recorded / "tool.orbr")
    for k in random.Random(seed).sample(range(len(reference)), 3):
        copy = recorded / f"continued-{k}.orbr"
        shutil.copyfile(recorded / "tool.orbr", copy)
        sim = orbelin.RunFile(copy).continue_from(k)
        assert sim.step == reference[k].step and sim.kind == "taon"
        # Run in two parts: a recorded run continues the file each time.
        rest = STEPS - sim.step
        sim.run(rest // 2, record=copy, every=EVERY)
        sim.run(rest - rest // 2, record=copy, every=EVERY)
        assert copy.read_bytes() == (recorded / "tool.orbr").read_bytes(), f"from frame {k}"
        sim.structure.save(recorded / "continued.orbl")
        assert (recorded / "continued.orbl").read_bytes() == (recorded / "tool.orbl").read_bytes()


def test_continuing_with_another_interval_is_refused_and_changes_nothing(recorded):
    before = (recorded / "tool.orbr").read_bytes()
    sim = orbelin.RunFile(recorded / "tool.orbr").continue_from(2)
    with pytest.raises(ValueError, match="every=7"):
        sim.run(5, record=recorded / "tool.orbr", every=5)
    assert (recorded / "tool.orbr").read_bytes() == before and sim.step == 2 * EVERY


def test_a_fault_closes_the_run_file(tmp_path):
    sim = orbelin.Simulation(collision(), **COLLISION_OPTIONS)
    with pytest.raises(orbelin.FloatingPointFault):
        sim.run(10, record=tmp_path / "run.orbr", every=2)
    run = orbelin.RunFile(tmp_path / "run.orbr")
    assert [(f.step, f.reason) for f in run] == [(0, "start"), (2, "every"), (3, "fault")]


def test_files_that_are_no_run_files(tmp_path):
    with pytest.raises(FileNotFoundError):
        orbelin.RunFile(tmp_path / "none.orbr")
    (tmp_path / "text.orbr").write_text("hello")
    with pytest.raises(ValueError, match="is not a run file"):
        orbelin.RunFile(tmp_path / "text.orbr")
    with pytest.raises(OSError, match="is a folder"):
        orbelin.RunFile(tmp_path)
    sim = orbelin.Simulation(crowd(10))
    with pytest.raises(OSError, match="is a folder"):
        sim.run(1, record=tmp_path)


FRAME = 3808


def frame_at(k):
    return 64 + k * FRAME


def test_steps_that_go_back_are_refused(recorded):
    """Frames reordered, each whole (checksums and all): read in order, the
    first whose step is before the one of the frame before it is refused, as
    orbelin-replay and the window refuse it."""
    path = recorded / "tool.orbr"
    data = bytearray(path.read_bytes())
    a, b = slice(frame_at(2), frame_at(3)), slice(frame_at(6), frame_at(7))
    data[a], data[b] = data[b], data[a]  # steps 0, 7, 42, 21, ...
    path.write_bytes(bytes(data))
    run = orbelin.RunFile(path)
    assert run[2].step == 6 * EVERY
    for read in (lambda: run[3], lambda: run.steps, lambda: list(run), lambda: run.positions(), lambda: run[1:5]):
        with pytest.raises(ValueError, match=f"goes back to step {3 * EVERY} at frame 3"):
            read()


def long_damaged_run(recorded, frames):
    """`frames` whole frames of the recorded run's start at steps 0, 1, 2,
    ..., then damage longer than a killed run leaves and 100 GB of holes."""
    first = bytearray((recorded / "tool.orbr").read_bytes()[frame_at(0):frame_at(1)])
    path = recorded / "long.orbr"
    with open(path, "wb") as f:
        f.write((recorded / "tool.orbr").read_bytes()[:64])
        for k in range(frames):
            first[0:8] = k.to_bytes(8, "little")
            first[8] = 0 if k == 0 else 1
            first[-4:] = zlib.crc32(first[:-4]).to_bytes(4, "little")
            f.write(first)
        f.write(b"\x5a" * (300 * FRAME))
        f.truncate(100 << 30)
    return path


OPEN = """
import os, signal, sys, threading, time
import orbelin
if sys.argv[2] == "ctrl-c":
    threading.Timer(0.02, os.kill, (os.getpid(), signal.SIGINT)).start()
start = time.perf_counter()
try:
    run = orbelin.RunFile(sys.argv[1])
except KeyboardInterrupt:
    print(f"interrupted after {time.perf_counter() - start:.3f} s")
else:
    print(f"{len(run)} frames in {time.perf_counter() - start:.3f} s")
"""


def open_in_child(path, how):
    child = subprocess.run([sys.executable, "-c", OPEN, str(path), how], capture_output=True, text=True,
                           timeout=60)
    assert child.returncode == 0, child.stderr
    print(path.name, how, child.stdout)
    return child.stdout


def test_a_sparse_damaged_run_file_opens_at_once(recorded):
    """A run file cut to its first frame, then made 100 GB of holes."""
    path = recorded / "tool.orbr"
    with open(path, "r+b") as f:
        f.truncate(frame_at(1))
        f.truncate(100 << 30)
    assert open_in_child(path, "open").startswith("1 frames in")


def test_ctrl_c_ends_a_long_opening(recorded):
    """Opening reads every frame a long damaged file holds whole, without
    the GIL: another thread's SIGINT comes through as KeyboardInterrupt."""
    path = long_damaged_run(recorded, 60000)
    try:
        assert open_in_child(path, "ctrl-c").startswith("interrupted after")
    finally:
        path.unlink()
