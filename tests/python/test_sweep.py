"""Sweeps on a LocalCluster: the same bits as serial runs, the out folder and
resuming, bad grids refused before anything runs, the command line."""

import os
import pty
import subprocess
import sys

import numpy as np
import pytest
from distributed import Client, LocalCluster

import orbelin
from conftest import COLLISION_OPTIONS, collision, crowd
from sweep_checks import assert_rows_equal_serial_runs, serial_run


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as c:
        yield c


def test_a_sweep_on_two_workers_equals_serial_runs(client):
    base = crowd(20)
    grid = {"A2": ["0.5", 1, np.longdouble(2) / 3], "dt": [0.001, "0.002"],
            "kind": ["gravon", "taon"]}
    rows = orbelin.sweep(base, grid, 60, client=client, threads=1)
    assert len(rows) == 12
    expected = [{"A2": a, "dt": d, "kind": k}
                for a in grid["A2"] for d in grid["dt"] for k in grid["kind"]]
    assert_rows_equal_serial_runs(rows, base, expected, 60, threads=1)
    assert rows[0]["A2"] is grid["A2"][0]  # values come back as given


def test_faults_are_rows_of_a_sweep(client, tmp_path):
    collision().save(tmp_path / "base.orbl")
    rows = orbelin.sweep(tmp_path / "base.orbl", {"dt": [1, "0.5", 0.25]}, 10, client=client,
                         **COLLISION_OPTIONS)
    assert [(r["steps"], r["fault"]) for r in rows] == [
        (3, "Floating point division by zero"), (6, "Floating point division by zero"),
        (10, None)]
    assert_rows_equal_serial_runs(rows, collision(), [{"dt": 1}, {"dt": "0.5"}, {"dt": 0.25}],
                                  10, **COLLISION_OPTIONS)


def test_the_out_folder_holds_every_end_state_and_resumes(client, tmp_path):
    base = collision()
    grid = {"dt": [1, "0.5", 0.25], "power_pe": [False, True]}
    out = tmp_path / "out"
    rows = orbelin.sweep(base, grid, 10, client=client, out=out, **COLLISION_OPTIONS)
    assert (out / "sweep.csv").read_text().splitlines() == [
        "n,dt,power_pe,steps,fault",
        "0,1,False,3,Floating point division by zero",
        "1,1,True,3,Floating point division by zero",
        "2,0.5,False,6,Floating point division by zero",
        "3,0.5,True,6,Floating point division by zero",
        "4,0.25,False,10,",
        "5,0.25,True,10,"]
    for n, row in enumerate(rows):
        assert orbelin.load(out / f"{n}.orbl") == row["structure"]

    # Run again after losing one end state: only that one runs again.
    os.remove(out / "4.orbl")
    inodes = {n: os.stat(out / f"{n}.orbl").st_ino for n in (0, 1, 2, 3, 5)}
    again = orbelin.sweep(base, grid, 10, client=client, out=out, **COLLISION_OPTIONS)
    assert {n: os.stat(out / f"{n}.orbl").st_ino for n in inodes} == inodes
    assert [(r["steps"], r["fault"], r["structure"]) for r in again] == \
        [(r["steps"], r["fault"], r["structure"]) for r in rows]

    # More steps: the runs that faulted early stand, the others run on.
    longer = orbelin.sweep(base, grid, 14, client=client, out=out, **COLLISION_OPTIONS)
    assert {n: os.stat(out / f"{n}.orbl").st_ino for n in (0, 1, 2, 3)} == \
        {n: inodes[n] for n in (0, 1, 2, 3)}
    assert [r["steps"] for r in longer] == [3, 3, 6, 6, 12, 12]


class UnusableClient:
    def __getattr__(self, name):
        raise AssertionError("the sweep reached the cluster")


@pytest.mark.parametrize("grid, options, message", [
    ({"Q1": [1]}, {}, "unknown parameter 'Q1'"),
    ({"A1": []}, {}, "empty list"),
    ({"A1": [1, "1,5"]}, {}, "'1,5' is not a valid floating point value"),
    ({"dt": "0.1"}, {}, "needs a list of values"),
    ({"kind": ["gravon", "quark"]}, {}, "kind=.quark."),
    ({"threads": [1, 0]}, {}, "threads=0"),
    ({"off": [("pe",), ("pes4",)]}, {}, "pes4"),
    ({"kind": ["taon"]}, {"kind": "gravon"}, "both in the grid and a fixed option"),
])
def test_bad_grids_are_refused_before_anything_runs(tmp_path, grid, options, message):
    with pytest.raises(ValueError, match=message):
        orbelin.sweep(crowd(5), grid, 10, client=UnusableClient(), out=tmp_path / "out", **options)
    assert not (tmp_path / "out").exists()


def test_bad_arguments_are_refused_before_anything_runs(tmp_path):
    with pytest.raises(TypeError, match="unknown simulation option 'speed'"):
        orbelin.sweep(crowd(5), {}, 10, client=UnusableClient(), speed=2)
    with pytest.raises(ValueError, match="steps"):
        orbelin.sweep(crowd(5), {}, -1, client=UnusableClient())
    with pytest.raises(FileNotFoundError):
        orbelin.sweep(tmp_path / "missing.orbl", {}, 10, client=UnusableClient())


def run_cli(*arguments):
    return subprocess.run([sys.executable, "-m", "orbelin.sweep", *map(str, arguments)],
                          capture_output=True, text=True, timeout=300)


def run_cli_on_terminal(tmp_path, *arguments):
    """The command line with its output on a terminal, as a user sees it."""
    leader, follower = pty.openpty()
    with open(tmp_path / "stderr", "w") as errors:
        child = subprocess.Popen([sys.executable, "-m", "orbelin.sweep", *map(str, arguments)],
                                 stdin=subprocess.DEVNULL, stdout=follower, stderr=errors)
    os.close(follower)
    shown = b""
    while True:
        try:
            chunk = os.read(leader, 4096)
        except OSError:  # the child closed the terminal
            break
        if not chunk:
            break
        shown += chunk
    os.close(leader)
    assert child.wait(timeout=300) == 0, (tmp_path / "stderr").read_text()
    return shown.decode()


def test_the_command_line_runs_a_sweep_on_this_machine(tmp_path):
    base = crowd(10)
    base.save(tmp_path / "base.orbl")
    shown = run_cli_on_terminal(
        tmp_path, tmp_path / "base.orbl", "--set", "A2=0.5,1", "--set", "dt=0.001,0.002",
        "--set", "kind=taon", "--steps", 30, "--out", tmp_path / "out")
    assert "| 100% Completed |" in shown  # Dask's progress bar
    assert "3: A2=1 dt=0.002 kind=taon steps=30\r\n" in shown
    assert (tmp_path / "out" / "sweep.csv").read_text().splitlines() == [
        "n,A2,dt,kind,steps,fault", "0,0.5,0.001,taon,30,", "1,0.5,0.002,taon,30,",
        "2,1,0.001,taon,30,", "3,1,0.002,taon,30,"]
    for n, (a2, dt) in enumerate([("0.5", "0.001"), ("0.5", "0.002"), ("1", "0.001"),
                                  ("1", "0.002")]):
        _, _, expected = serial_run(base, {"A2": a2, "dt": dt}, 30, kind="taon")
        assert orbelin.load(tmp_path / "out" / f"{n}.orbl") == expected


@pytest.mark.parametrize("arguments, message", [
    (["--set", "A2=0.5,x"], "'x' is not a valid floating point value"),
    (["--set", "E5=1", "--scheduler", "tcp://127.0.0.1:9"], "unknown parameter 'E5'"),
    (["--set", "A2="], "empty list"),
    (["--set", "blockade=maybe"], "blockade is true or false"),
])
def test_the_command_line_refuses_bad_grids(tmp_path, arguments, message):
    crowd(5).save(tmp_path / "base.orbl")
    cli = run_cli(tmp_path / "base.orbl", *arguments, "--steps", 10, "--out", tmp_path / "out")
    assert cli.returncode == 2
    assert message in cli.stderr
    assert not (tmp_path / "out").exists()
