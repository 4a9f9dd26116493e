"""A sweep on a real Dask cluster on this machine: `dask scheduler` and two
`dask worker` processes on 127.0.0.1, one of them killed mid-sweep."""

import json
import os
import signal
import subprocess
import sys
import threading
import time

import pytest
from distributed import Client

import orbelin
from conftest import crowd
from sweep_checks import assert_rows_equal_serial_runs

START_TIMEOUT = 60  # seconds for the scheduler and the workers to come up


def wait_for(condition, what):
    deadline = time.monotonic() + START_TIMEOUT
    while not condition():
        if time.monotonic() > deadline:
            pytest.fail(f"{what} did not happen within {START_TIMEOUT} s")
        time.sleep(0.1)


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    """The scheduler's address and the worker processes by name."""
    folder = tmp_path_factory.mktemp("cluster")
    address_file = folder / "scheduler.json"
    processes = [subprocess.Popen(
        ["dask", "scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
         "--scheduler-file", address_file], cwd=folder, stderr=subprocess.DEVNULL)]
    workers = {}
    # The workers import orbelin from wherever this test found it.
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(orbelin.__file__)))
    try:
        wait_for(lambda: address_file.exists() and address_file.stat().st_size > 0,
                 "the scheduler's start")
        address = json.loads(address_file.read_text())["address"]
        for name in ("w1", "w2"):
            # Without a nanny a killed worker stays dead, as a lost machine does.
            workers[name] = subprocess.Popen(
                ["dask", "worker", address, "--name", name, "--nthreads", "1", "--no-nanny",
                 "--host", "127.0.0.1", "--no-dashboard", "--local-directory", folder],
                cwd=folder, env=env, stderr=subprocess.DEVNULL)
            processes.append(workers[name])
        with Client(address, timeout=START_TIMEOUT) as c:
            c.wait_for_workers(2, timeout=START_TIMEOUT)
        yield address, workers
    finally:
        for p in reversed(processes):
            p.terminate()
        for p in processes:
            try:
                p.wait(timeout=30)
            except subprocess.TimeoutExpired:
                p.kill()


def test_the_command_line_sweeps_on_the_cluster(cluster, tmp_path):
    address, _ = cluster
    crowd(10).save(tmp_path / "base.orbl")
    cli = subprocess.run(
        [sys.executable, "-m", "orbelin.sweep", tmp_path / "base.orbl", "--set", "B1=2,3",
         "--set", "power_pe=false,true", "--steps", "25", "--out", tmp_path / "out",
         "--scheduler", address], capture_output=True, text=True, timeout=300)
    assert cli.returncode == 0, cli.stderr
    assert "Completed" not in cli.stdout  # no progress bar into a pipe
    rows = [{"steps": int(line.split(",")[3]), "fault": line.split(",")[4] or None,
             "structure": orbelin.load(tmp_path / "out" / f"{n}.orbl"),
             "B1": line.split(",")[1], "power_pe": line.split(",")[2] == "True"}
            for n, line in enumerate((tmp_path / "out" / "sweep.csv").read_text().splitlines()[1:])]
    # The table gives each value as the run took it.
    assert_rows_equal_serial_runs(rows, crowd(10), [
        {"B1": "2.0", "power_pe": False}, {"B1": "2.0", "power_pe": True},
        {"B1": "3.0", "power_pe": False}, {"B1": "3.0", "power_pe": True}], 25)


def test_a_worker_lost_mid_sweep_costs_only_its_batch(cluster):
    address, workers = cluster
    base = crowd(60)
    grid = {"A3": [1, 2, 3], "dt": ["0.001", "0.0005"]}
    steps = 300
    killed = {}

    with Client(address, timeout=START_TIMEOUT) as client:
        def kill_w1_while_it_runs_a_task():
            deadline = time.monotonic() + 300
            while time.monotonic() < deadline:
                names = {a: w["name"] for a, w in client.scheduler_info()["workers"].items()}
                for worker, keys in client.processing().items():
                    if names.get(worker) == "w1" and keys:
                        time.sleep(0.3)  # well into the task
                        os.kill(workers["w1"].pid, signal.SIGKILL)
                        killed["keys"] = keys
                        return
                time.sleep(0.05)

        killer = threading.Thread(target=kill_w1_while_it_runs_a_task)
        killer.start()
        rows = orbelin.sweep(base, grid, steps, client=client, threads=1)
        killer.join()
        assert workers["w1"].wait(timeout=30) == -signal.SIGKILL
        assert killed["keys"]
        assert len(client.scheduler_info()["workers"]) == 1

    expected = [{"A3": a, "dt": d} for a in grid["A3"] for d in grid["dt"]]
    assert_rows_equal_serial_runs(rows, base, expected, steps, threads=1)
    assert all(r["steps"] == steps and r["fault"] is None for r in rows)
