"""Sweeps: the same bits as serial runs whatever the batches, the default
execution in this process, a given client used as it is, bad grids refused
before anything runs, the warning about results held in memory."""

import os
import re
import subprocess
import sys
import warnings
from pathlib import Path

import numpy as np
import pytest
from distributed import Client, LocalCluster

import orbelin
from orbelin import _sweep_batches
from conftest import COLLISION_OPTIONS, collision, crowd
from sweep_checks import assert_rows_equal_serial_runs


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=False,
                      dashboard_address=None) as cluster, Client(cluster) as c:
        yield c


GRID = {"A2": ["0.5", 1, np.longdouble(2) / 3, 2, 3], "dt": [np.float64(0.001), "0.002"],
        "kind": ["gravon", "taon"], "power_pe": [False, True]}
EXPECTED = [{"A2": a, "dt": d, "kind": k, "power_pe": p} for a in GRID["A2"]
            for d in GRID["dt"] for k in GRID["kind"] for p in GRID["power_pe"]]


@pytest.mark.parametrize("batch_limit", [1, 3, 1000])
def test_a_sweep_equals_serial_runs_whatever_the_batches(monkeypatch, batch_limit):
    monkeypatch.setattr(_sweep_batches, "MAX_BATCH_RUNS", batch_limit)
    monkeypatch.setattr(_sweep_batches, "TASK_SECONDS", 1000.0)  # batches as large as allowed
    batches = []
    submit = _sweep_batches.BatchRunner._submit
    monkeypatch.setattr(_sweep_batches.BatchRunner, "_submit",
                        lambda self, numbers: batches.append(len(numbers)) or submit(self, numbers))
    base = crowd(8)
    rows = orbelin.sweep(base, GRID, 30)  # no client: the default execution
    assert max(batches) <= batch_limit
    assert max(batches) > 1 or batch_limit == 1
    assert sum(batches) == len(EXPECTED) == 40
    assert_rows_equal_serial_runs(rows, base, EXPECTED, 30, threads=1)
    assert rows[0]["A2"] is GRID["A2"][0]  # values come back as given


def test_the_default_execution_starts_no_process():
    import multiprocessing

    before = set(multiprocessing.active_children())
    rows = orbelin.sweep(crowd(5), {"A2": [1, 2]}, 10)
    assert set(multiprocessing.active_children()) == before
    assert [r["steps"] for r in rows] == [10, 10]


def test_a_given_client_is_used_as_it_is(client):
    base = crowd(10)
    rows = orbelin.sweep(base, {"B1": [2, 3]}, 20, client=client)
    assert client.status == "running"
    assert client.submit(sum, [1, 2]).result() == 3  # not closed
    assert_rows_equal_serial_runs(rows, base, [{"B1": 2}, {"B1": 3}], 20, threads=1)


def test_faults_are_rows_of_a_sweep(client, tmp_path):
    collision().save(tmp_path / "base.orbl")
    rows = orbelin.sweep(tmp_path / "base.orbl", {"dt": [1, "0.5", 0.25]}, 10, client=client,
                         **COLLISION_OPTIONS)
    assert [(r["steps"], r["fault"]) for r in rows] == [
        (3, "Floating point division by zero"), (6, "Floating point division by zero"),
        (10, None)]
    assert_rows_equal_serial_runs(rows, collision(), [{"dt": 1}, {"dt": "0.5"}, {"dt": 0.25}],
                                  10, **COLLISION_OPTIONS)


def test_a_large_sweep_without_out_warns_that_it_holds_results_in_memory(client, tmp_path):
    grid = {"A1": list(range(101)), "B1": list(range(1, 101))}  # 10,100 runs
    with pytest.warns(UserWarning, match="10100 runs without out= holds every end state in "
                                         r"memory \(about 202 MB\)"):
        rows = orbelin.sweep(crowd(2), grid, 0, client=client)
    assert len(rows) == 10100
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        orbelin.sweep(crowd(2), {"A1": list(range(100))}, 0, client=client)
        orbelin.sweep(crowd(2), grid, 0, client=client, out=tmp_path / "out")


def test_the_memory_warning_shows_in_a_plain_script_with_the_memory_it_takes(tmp_path):
    # Python's own warning filters, not pytest's: the warning reaches stderr,
    # and its figure is that of the memory the rows take.
    script = tmp_path / "large.py"
    script.write_text(
        "import gc, os\n"
        "import orbelin\n"
        "def resident():\n"
        "    gc.collect()\n"
        "    return int(open('/proc/self/statm').read().split()[1]) * os.sysconf('SC_PAGE_SIZE')\n"
        "s = orbelin.load(orbelin.example('square'))\n"
        "orbelin.sweep(s, {'A1': [1, 2]}, 0)\n"
        "before = resident()\n"
        "rows = orbelin.sweep(s, {'A1': list(range(101)), 'B1': list(range(1, 101))}, 0)\n"
        "print((resident() - before) // 1_000_000)\n")
    package = str(Path(orbelin.__file__).resolve().parents[1])
    done = subprocess.run([sys.executable, script], capture_output=True, text=True, timeout=600,
                          cwd=tmp_path, env=dict(os.environ, PYTHONPATH=package))
    assert done.returncode == 0, done.stderr
    said = re.search(r"UserWarning: a sweep of 10100 runs without out= holds every end state in "
                     r"memory \(about (\d+) MB\)", done.stderr)
    assert said, done.stderr
    grown = int(done.stdout)
    assert grown / 2 < int(said.group(1)) < grown * 2, (grown, said.group(1))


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
    for steps in (-1, 2.5, True, "10"):
        with pytest.raises(ValueError, match="steps"):
            orbelin.sweep(crowd(5), {}, steps, client=UnusableClient())
    with pytest.raises(FileNotFoundError):
        orbelin.sweep(tmp_path / "missing.orbl", {}, 10, client=UnusableClient())
