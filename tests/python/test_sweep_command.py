"""python3 -m orbelin.sweep: a sweep from the shell with its fixed options,
a progress bar on a terminal only, bad grids and folders refused in words."""

import os
import pty
import subprocess
import sys

import pytest

import orbelin
from conftest import crowd
from sweep_checks import serial_run


def run_cli(*arguments):
    return subprocess.run([sys.executable, "-m", "orbelin.sweep", *map(str, arguments)],
                          capture_output=True, text=True, timeout=300)


def run_cli_on_terminal(*arguments):
    """The command line with its output and errors on a terminal, as a user
    sees it; returns what the terminal showed."""
    leader, follower = pty.openpty()
    child = subprocess.Popen([sys.executable, "-m", "orbelin.sweep", *map(str, arguments)],
                             stdin=subprocess.DEVNULL, stdout=follower, stderr=follower)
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
    assert child.wait(timeout=300) == 0, shown.decode()
    return shown.decode()


def test_the_command_line_runs_a_sweep_with_fixed_options(tmp_path):
    base = crowd(10)
    base.save(tmp_path / "base.orbl")
    shown = run_cli_on_terminal(
        tmp_path / "base.orbl", "--set", "A2=0.5,1", "--set", "dt=0.001,0.002",
        "--kind", "taon", "--off", "pes1,pes2", "--steps", 30, "--out", tmp_path / "out")
    assert "4 of 4 runs" in shown  # the progress bar
    assert "3: A2=1 dt=0.002 steps=30\r\n" in shown
    assert [line.rsplit(",", 2)[0] for line in
            (tmp_path / "out" / "sweep.csv").read_text().splitlines()] == [
        "n,A2,dt,steps,fault", "0,0.5,0.001,30,", "1,0.5,0.002,30,", "2,1.0,0.001,30,",
        "3,1.0,0.002,30,"]
    for n, (a2, dt) in enumerate([("0.5", "0.001"), ("0.5", "0.002"), ("1", "0.001"),
                                  ("1", "0.002")]):
        _, _, expected = serial_run(base, {"A2": a2, "dt": dt}, 30, kind="taon",
                                    off=("pes1", "pes2"))
        assert orbelin.load(tmp_path / "out" / f"{n}.orbl") == expected

    # Into a pipe: no progress bar. Another kind into the same folder is
    # refused, then started afresh with --overwrite.
    again = run_cli(tmp_path / "base.orbl", "--set", "A2=0.5,1", "--set", "dt=0.001,0.002",
                    "--steps", 30, "--out", tmp_path / "out", "--off", "pes1,pes2")
    assert again.returncode == 2
    assert "holds another sweep: its kind is 'taon', not 'gravon'" in again.stderr
    assert "--overwrite" in again.stderr and "Traceback" not in again.stderr
    again = run_cli(tmp_path / "base.orbl", "--set", "A2=0.5,1", "--set", "dt=0.001,0.002",
                    "--steps", 30, "--out", tmp_path / "out", "--off", "pes1,pes2",
                    "--overwrite")
    assert again.returncode == 0, again.stderr
    assert " of 4 runs" not in again.stdout + again.stderr
    _, _, expected = serial_run(base, {"A2": "1", "dt": "0.002"}, 30, off=("pes1", "pes2"))
    assert orbelin.load(tmp_path / "out" / "3.orbl") == expected


@pytest.mark.parametrize("arguments, message", [
    (["--set", "A2=0.5,x"], "'x' is not a valid floating point value"),
    (["--set", "E5=1", "--scheduler", "tcp://127.0.0.1:9"], "unknown parameter 'E5'"),
    (["--set", "A2="], "empty list"),
    (["--set", "blockade=maybe"], "blockade is true or false"),
    (["--off", "pes3"], "off takes 'pe', 'pes1' and 'pes2', not 'pes3'"),
    (["--set", "off=pe,pes1"], "off is a fixed option: --off pes1,pes2"),
    (["--kind", "quark"], "invalid choice: 'quark'"),
    (["--steps", "-1"], "--steps must be 0 or more"),
    (["--set", "A2=0.5:2:x"], "A2=0.5:2:x: a range is FIRST:LAST:COUNT"),
    (["--set", "A2=0.5:2:1"], "a range is FIRST:LAST:COUNT"),
    (["--set", "A2=1,2", "--set", "dt=0.001", "--map", "A2,dt"],
     "--map draws the indicators: give --indicators too"),
    (["--indicators", "--set", "A2=1,2", "--map", "A2,B2"],
     "--map A2,B2: B2 is not a --set parameter (they are A2)"),
    (["--indicators", "--set", "A2=1,2", "--map", "A2"], "--map takes two different"),
    (["--indicators", "--set", "A2=1,2", "--set", "dt=0.001,0.002", "--set", "B2=0.3,0.4",
      "--map", "A2,dt"], "the sweep varies B2 too"),
    (["--indicators", "--set", "A2=1,2", "--set", "dt=0.001", "--map", "A2,dt", "--value",
      "energy"], "invalid choice: 'energy'"),
])
def test_the_command_line_refuses_bad_grids(tmp_path, arguments, message):
    crowd(5).save(tmp_path / "base.orbl")
    cli = run_cli(tmp_path / "base.orbl", "--steps", 10, *arguments, "--out", tmp_path / "out")
    assert cli.returncode == 2
    assert message in cli.stderr
    assert not (tmp_path / "out").exists()
