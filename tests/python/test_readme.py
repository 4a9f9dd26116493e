"""The README's Python section as a user tries it: every Python snippet
pasted into a script of its own (no main guard) and run with python3, and
the sweep command run in a shell, from a folder that looks like the clone.
The cluster snippet runs against a scheduler and a worker started here, its
address in place of tcp://head:8786."""

import json
import os
import re
import shutil
import socket
import subprocess
import time
from pathlib import Path

import pytest

import orbelin
from sweep_checks import serial_run

ROOT = Path(__file__).resolve().parents[2]
PYTHON = "/usr/bin/python3"


def python_section():
    text = (ROOT / "README.md").read_text()
    start = text.index("## From Python")
    return text[start:text.index("\n## ", start + 1)]


def python_snippets():
    return re.findall(r"```python\n(.*?)```", python_section(), re.S)


def snippet(kind):
    """The first steps, the run file, the sweep, the cluster, the SLURM, the indicators,
    the map or the open sweep snippet."""
    return python_snippets()[["first", "run file", "sweep", "cluster", "slurm", "indicators",
                              "map", "open"].index(kind)]


def shell_sweep_command():
    """The indented `python3 -m orbelin.sweep` command, its lines joined."""
    match = re.search(r"\n    (python3 -m orbelin\.sweep .*?[^\\])\n", python_section(), re.S)
    return re.sub(r"\\\n\s*", "", match.group(1))


def shell_map_command():
    """The indented sweep command that draws a map, its lines joined."""
    commands = re.findall(r"\n    (python3 -m orbelin\.sweep .*?[^\\])\n", python_section(), re.S)
    return next(re.sub(r"\\\n\s*", "", c) for c in commands if "--map" in c)


def show_command():
    return re.search(r"\n    (python3 -m orbelin\.sweep \S+ --show \d+)\n", python_section()).group(1)


@pytest.fixture
def user_folder(tmp_path):
    (tmp_path / "examples").symlink_to(ROOT / "examples")
    return tmp_path


def environment():
    return dict(os.environ, PATH="/usr/bin:" + os.environ.get("PATH", ""),
                PYTHONPATH=str(Path(orbelin.__file__).resolve().parents[1]))


def run_script(folder, name, code):
    (folder / name).write_text(code)
    done = subprocess.run([PYTHON, name], cwd=folder, env=environment(), capture_output=True,
                          text=True, timeout=600)
    assert done.returncode == 0, f"{name}:\n{code}\n{done.stderr}"
    return done


def test_the_readme_has_the_snippets_this_test_runs():
    snippets = python_snippets()
    assert len(snippets) == 8
    assert "orbelin.RunFile(" in snippet("run file")
    assert "orbelin.sweep(" in snippet("sweep") and "__main__" not in snippet("sweep")
    assert 'Client("tcp://head:8786")' in snippet("cluster")
    assert "scheduler.json" in snippet("slurm")  # run by test_slurm.py
    assert "indicators=True" in snippet("indicators")
    assert shell_sweep_command().startswith("python3 -m orbelin.sweep examples/square.orbl")
    assert "orbelin.plot_map(" in snippet("map")
    assert shell_map_command().startswith("python3 -m orbelin.sweep examples/ring.orbl")
    assert "](docs/ring-map.png)" in python_section()
    assert 'orbelin.Sweep("ring-map")' in snippet("open")
    assert show_command() == "python3 -m orbelin.sweep ring-map --show 0"


def test_the_first_steps_run_as_written(user_folder):
    shown = run_script(user_folder, "first.py", snippet("first")).stdout
    assert "100000 steps, time 99.99999999999999999\n" in shown  # 100000 times dt in 80 bits
    assert orbelin.load(user_folder / "after.orbl").present.sum() == 4
    assert (user_folder / "run.xyz").exists()


def test_the_run_file_snippet_continues_exactly(user_folder):
    run_script(user_folder, "runfile.py", snippet("run file"))
    # Continued from frame 40 over the same steps: the file of one run of
    # 10,000 steps, frame for frame.
    run = orbelin.RunFile(user_folder / "run.orbr")
    assert len(run) == 101 and run[-1].step == 10_000
    whole = orbelin.Simulation(orbelin.load(orbelin.example("square")), kind="taon")
    whole.run(10_000, record=user_folder / "whole.orbr", every=100)
    assert (user_folder / "run.orbr").read_bytes() == (user_folder / "whole.orbr").read_bytes()
    assert orbelin.load(user_folder / "at-4000.orbl") == run[40].structure


def test_the_sweep_runs_as_a_plain_script_and_gives_the_rows_of_serial_runs(user_folder):
    # Dask's usual dashboard port taken, as by another cluster: no noise.
    with socket.socket() as taken:
        taken.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            taken.bind(("127.0.0.1", 8787))
            taken.listen()
        except OSError:
            pass  # taken already
        done = run_script(user_folder, "sweep.py", snippet("sweep"))
    assert done.stderr == ""
    shown = done.stdout.splitlines()
    base = orbelin.load(orbelin.example("square"))
    grid = [(a2, dt) for a2 in ("0.5", 1, 2) for dt in ("0.001", "0.002")]
    assert [line.split()[:4] for line in shown] == \
        [[str(a2), dt, "100000", "None"] for a2, dt in grid]
    for n, (a2, dt) in enumerate(grid):
        done, fault, expected = serial_run(base, {"A2": a2, "dt": dt}, 100_000, threads=1)
        assert orbelin.load(user_folder / "sweep-a2" / f"{n}.orbl") == expected

    # The shell command of the same sweep finds every row done.
    table = (user_folder / "sweep-a2" / "sweep.csv").read_bytes()
    shell = subprocess.run(shell_sweep_command(), shell=True, cwd=user_folder,
                           env=environment(), capture_output=True, text=True, timeout=600)
    assert shell.returncode == 0, shell.stderr
    assert "5: A2=2 dt=0.002 steps=100000" in shell.stdout
    assert (user_folder / "sweep-a2" / "sweep.csv").read_bytes() == table


def test_the_cluster_snippet_runs_on_a_scheduler(user_folder):
    folder = user_folder / "cluster"
    folder.mkdir()
    processes = [subprocess.Popen(
        ["dask", "scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
         "--scheduler-file", "scheduler.json"], cwd=folder, env=environment(),
        stderr=subprocess.DEVNULL)]
    try:
        deadline = time.monotonic() + 60
        while not (folder / "scheduler.json").exists() or \
                not (folder / "scheduler.json").stat().st_size:
            assert time.monotonic() < deadline, "the scheduler did not start"
            time.sleep(0.1)
        address = json.loads((folder / "scheduler.json").read_text())["address"]
        processes.append(subprocess.Popen(
            ["dask", "worker", address, "--nthreads", "1", "--no-dashboard", "--host",
             "127.0.0.1", "--local-directory", folder], cwd=folder, env=environment(),
            stderr=subprocess.DEVNULL))
        code = snippet("cluster").replace("tcp://head:8786", address)
        run_script(user_folder, "cluster.py", code)
    finally:
        for p in reversed(processes):
            p.terminate()
            p.wait(timeout=60)
    base = orbelin.load(orbelin.example("square"))
    for n, a2 in enumerate((0.5, 1, 2)):
        assert orbelin.load(user_folder / "sweep-cluster" / f"{n}.orbl") == \
            serial_run(base, {"A2": a2}, 100_000)[2]


def test_the_indicators_snippet_prints_those_of_single_runs(user_folder):
    shown = run_script(user_folder, "indicators.py", snippet("indicators")).stdout.splitlines()
    expected = []
    for a1 in [0.5, 1, 2]:
        s = orbelin.load(orbelin.example("square"))
        s.constants["A1"] = a1
        sim = orbelin.Simulation(s, threads=1)
        sim.run(2000, indicators=True)
        i = sim.indicators
        expected.append(" ".join(str(v) for v in (a1, i["megno"], i["lyapunov"], i["escape_step"])))
    assert shown == expected
    assert len({line.split()[1] for line in shown}) == 3  # the constant reaches the square's group


def test_the_map_snippet_draws_the_maps(user_folder):
    run_script(user_folder, "map.py", snippet("map"))
    for name in ("ring-outcome.png", "ring-megno.png"):
        assert (user_folder / name).read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_the_map_command_draws_its_map_and_a_cell_leads_to_its_run(user_folder):
    # The README's command, with 3 values in place of each range's 60.
    command = shell_map_command()
    assert command.count(":60 ") == 2
    done = subprocess.run(command.replace(":60 ", ":3 "), shell=True, cwd=user_folder,
                          env=environment(), capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    picture = (user_folder / "ring-map" / "map-outcome.png").read_bytes()
    assert picture[:8] == b"\x89PNG\r\n\x1a\n"
    assert (user_folder / "ring-map" / "sweep.csv").read_text().count("\n") == 1 + 3 * 3

    # The steps from the cell A2 = 0.4, C2 = 0.56 to its run.
    shown = run_script(user_folder, "open.py", snippet("open")).stdout.splitlines()
    assert shown[0].split()[::2] == ["0", "expanding"]
    cell = orbelin.RunFile(user_folder / "cell.orbr")
    assert len(cell) == 601 and cell[-1].structure == orbelin.load(user_folder / "ring-map" /
                                                                   "0.orbl")
    assert any(line.startswith("expanding") for line in shown)

    # The shell's --show, with the program on PATH a stand-in that says what
    # it was asked to open.
    package = user_folder / "site" / "orbelin"
    shutil.copytree(Path(orbelin.__file__).resolve().parent, package,
                    ignore=shutil.ignore_patterns("__pycache__"))
    (user_folder / "bin").mkdir()
    program = user_folder / "bin" / "orbelin"
    program.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$@\" > {user_folder / 'opened'}\n")
    program.chmod(0o755)
    done = subprocess.run(show_command(), shell=True, cwd=user_folder, capture_output=True,
                          text=True, timeout=600,
                          env=dict(environment(), PYTHONPATH=str(package.parent),
                                   PATH=f"{user_folder / 'bin'}:/usr/bin:/bin"))
    assert done.returncode == 0, done.stderr
    deadline = time.monotonic() + 60
    while not (user_folder / "opened").exists():
        assert time.monotonic() < deadline
        time.sleep(0.05)
    time.sleep(0.2)
    record = Path((user_folder / "opened").read_text().strip())
    assert orbelin.RunFile(record)[-1].structure == cell[-1].structure

def test_the_pictures_snippet_makes_its_pictures_and_movies(user_folder):
    text = (ROOT / "README.md").read_text()
    start = text.index("## Pictures, movies and notebooks")
    (code,) = re.findall(r"```python\n(.*?)```", text[start:text.index("\n## ", start + 1)], re.S)
    run_script(user_folder, "pictures.py", code)
    for name in ("ring.png", "ring.mp4", "ring.gif"):
        assert (user_folder / name).read_bytes()[:3] in (b"\x89PN", b"GIF") or name.endswith(".mp4")
        assert (user_folder / name).stat().st_size > 1000
