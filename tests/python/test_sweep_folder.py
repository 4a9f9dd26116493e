"""A sweep's out folder: every end state and row on disk, resumed only by
the same sweep, rows with a missing or damaged end state run again, one
sweep at a time, and a sweep killed with SIGKILL and resumed leaving the
same bytes as one never stopped."""

import os
import re
import signal
import subprocess
import sys
import time

import numpy as np
import pytest

import orbelin
from conftest import COLLISION_OPTIONS, collision, crowd
from sweep_checks import serial_run

GRID = {"dt": [1, "0.5", 0.25], "power_pe": [False, True]}


def folder_bytes(folder):
    """Every file of the folder but the lock, by name."""
    return {p.name: p.read_bytes() for p in sorted(folder.iterdir()) if p.name != "sweep.lock"}


def test_the_out_folder_holds_every_end_state_and_its_row(tmp_path):
    out = tmp_path / "out"
    rows = orbelin.sweep(collision(), GRID, 10, out=out, **COLLISION_OPTIONS)
    table = (out / "sweep.csv").read_text().splitlines()
    assert [line.rsplit(",", 2)[0] for line in table] == [
        "n,dt,power_pe,steps,fault",
        "0,1.0,False,3,Floating point division by zero",
        "1,1.0,True,3,Floating point division by zero",
        "2,0.5,False,6,Floating point division by zero",
        "3,0.5,True,6,Floating point division by zero",
        "4,0.25,False,10,",
        "5,0.25,True,10,"]
    assert table[0].endswith(",digest,row_digest")
    assert orbelin.load(out / "base.orbl") == collision()
    for n, row in enumerate(rows):
        settings = {"dt": GRID["dt"][n // 2], "power_pe": GRID["power_pe"][n % 2]}
        assert row == {"n": n, **settings, "steps": [3, 6, 10][n // 2], "fault": row["fault"],
                       "file": out / f"{n}.orbl"}
        _, _, expected = serial_run(collision(), settings, 10, **COLLISION_OPTIONS)
        assert orbelin.load(row["file"]) == expected


def test_a_sweep_run_again_redoes_only_rows_whose_end_state_is_missing_or_damaged(tmp_path):
    out = tmp_path / "out"
    first = orbelin.sweep(collision(), GRID, 10, out=out, **COLLISION_OPTIONS)
    before = folder_bytes(out)
    os.remove(out / "4.orbl")
    (out / "1.orbl").write_bytes(before["1.orbl"][:100])           # cut short
    damaged = bytearray(before["2.orbl"])
    damaged[200] ^= 1                                                  # one bit
    (out / "2.orbl").write_bytes(damaged)
    inodes = {n: os.stat(out / f"{n}.orbl").st_ino for n in range(6) if n != 4}
    mtimes = {n: os.stat(out / f"{n}.orbl").st_mtime_ns for n in (0, 3, 5)}
    time.sleep(0.01)

    again = orbelin.sweep(collision(), GRID, 10, out=out, **COLLISION_OPTIONS)
    assert again == first
    assert folder_bytes(out) == before
    assert {n: os.stat(out / f"{n}.orbl").st_mtime_ns for n in (0, 3, 5)} == mtimes
    # Only the damaged end states were written again, each as a new file.
    assert [n for n in inodes if os.stat(out / f"{n}.orbl").st_ino != inodes[n]] == [1, 2]


# Each changes one thing of the sweep made by the test below (None: the same
# sweep, as another grid spells it).
OTHER_SWEEPS = [
    ({"options": {"kind": "taon"}}, "its kind is 'gravon', not 'taon'"),
    ({"options": {"off": ("pe", "pes1")}},
     "its off is \\['pe', 'pes1', 'pes2'\\], not \\['pe', 'pes1'\\]"),
    ({"base": crowd(2)}, "its base structure is another one"),
    ({"grid": {"dt": [1, "0.5"], "power_pe": [False, True]}}, "its values of dt are"),
    ({"grid": {"dt": [1, "0.5", 0.25]}}, "its grid sweeps dt, power_pe, not dt"),
    ({"grid": {"dt": [1, "0.5", 0.26], "power_pe": [False, True]}}, "its values of dt are"),
    ({"steps": 12}, "it runs 10 steps, not 12"),
    ({"grid": {"dt": ["1.0", 0.5, "0.25"], "power_pe": [np.False_, np.True_]}}, None),
]


@pytest.mark.parametrize("change, difference", OTHER_SWEEPS)
def test_another_sweep_is_refused_with_what_differs_unless_overwritten(tmp_path, change,
                                                                       difference):
    out = tmp_path / "out"
    orbelin.sweep(collision(), GRID, 10, out=out, **COLLISION_OPTIONS)
    before = folder_bytes(out)
    base, grid, steps = change.get("base", collision()), change.get("grid", GRID), \
        change.get("steps", 10)
    options = {**COLLISION_OPTIONS, **change.get("options", {})}
    if difference is None:
        orbelin.sweep(base, grid, steps, out=out, **options)
        assert folder_bytes(out) == before
        return
    with pytest.raises(orbelin.SweepFolderError, match=f"holds another sweep: .*{difference}"):
        orbelin.sweep(base, grid, steps, out=out, **options)
    assert folder_bytes(out) == before

    rows = orbelin.sweep(base, grid, steps, out=out, overwrite=True, **options)
    fresh = tmp_path / "fresh"
    assert rows == [{**r, "file": out / r["file"].name}
                    for r in orbelin.sweep(base, grid, steps, out=fresh, **options)]
    assert folder_bytes(out) == folder_bytes(fresh)


def test_a_table_without_a_description_is_refused(tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    (out / "sweep.csv").write_text("n,dt,steps,fault\n0,1,3,\n")
    (out / "0.orbl").write_bytes(b"x" * 3784)
    (out / "notes.txt").write_text("mine")
    with pytest.raises(orbelin.SweepFolderError, match="holds a sweep.csv but no sweep.json"):
        orbelin.sweep(collision(), {"dt": [1]}, 10, out=out)
    orbelin.sweep(collision(), {"dt": [1]}, 10, out=out, overwrite=True)
    assert (out / "notes.txt").read_text() == "mine"
    assert orbelin.load(out / "0.orbl") == serial_run(collision(), {"dt": 1}, 10)[2]


def sweep_command(base, out, *more, steps=400):
    return [sys.executable, "-m", "orbelin.sweep", str(base), "--set", "A2=1,2,3,4,5,6,7,8",
            "--set", "dt=0.001,0.0009,0.0008,0.0007,0.0006", "--steps", str(steps), "--out",
            str(out), *more]


def wait_for_rows(table, count, process):
    deadline = time.monotonic() + 300
    while time.monotonic() < deadline and process.poll() is None:
        if table.exists() and len(table.read_text().splitlines()) > count:
            return
        time.sleep(0.02)
    pytest.fail(f"{table} did not reach {count} rows while the sweep ran")


@pytest.fixture(scope="module")
def base_file(tmp_path_factory):
    base = tmp_path_factory.mktemp("base") / "base.orbl"
    crowd(30).save(base)
    return base


class RunningSweep:
    """The sweep command started once into `out`: the tests that need a
    sweep in progress check it while it runs, and its finished folder is the
    sweep never stopped."""

    def __init__(self, base, out):
        self.out = out
        self.process = subprocess.Popen(sweep_command(base, out), stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self.stdout = None

    def finish(self):
        """What the sweep printed, once it ended well."""
        if self.stdout is None:
            stdout, stderr = self.process.communicate(timeout=600)
            assert self.process.returncode == 0, stderr
            self.stdout = stdout
        return self.stdout


@pytest.fixture(scope="module")
def running_sweep(tmp_path_factory, base_file):
    sweep = RunningSweep(base_file, tmp_path_factory.mktemp("running") / "out")
    try:
        yield sweep
    finally:
        sweep.process.kill()
        sweep.process.communicate()


def test_a_second_sweep_into_a_folder_in_use_is_refused_at_once(running_sweep, base_file):
    first, out = running_sweep.process, running_sweep.out
    wait_for_rows(out / "sweep.csv", 0, first)
    started = time.monotonic()
    with pytest.raises(orbelin.SweepFolderError, match=f"out is in use by process {first.pid}"):
        orbelin.sweep(base_file, {"A2": [1]}, 400, out=out)
    assert time.monotonic() - started < 5
    second = subprocess.run(sweep_command(base_file, out), capture_output=True, text=True,
                            timeout=300)
    assert second.returncode == 2
    assert f"in use by process {first.pid}" in second.stderr
    assert "Traceback" not in second.stderr
    assert first.poll() is None, "the sweep ended before every check was made"


def test_another_writer_is_refused_the_table_of_a_running_sweep(running_sweep, base_file,
                                                                 replay_tool, tmp_path):
    running, table = running_sweep.process, running_sweep.out / "sweep.csv"
    wait_for_rows(table, 0, running)
    end = tmp_path / "end.orbl"
    for outputs in ([table], [end, "--record", table], [end, "--trajectory", table]):
        replay = subprocess.run([replay_tool, base_file, *outputs, "--steps", "1"],
                                capture_output=True, text=True, timeout=60)
        assert replay.returncode == 2, replay.stderr
        assert f"'{table}' is being written by process {running.pid}" in replay.stderr
    assert running.poll() is None, "the sweep ended before every check was made"


def test_a_running_sweep_refused_others_and_ended_with_every_row(running_sweep):
    running_sweep.finish()
    lines = (running_sweep.out / "sweep.csv").read_text().splitlines()
    assert lines[0].startswith("n,A2,dt,steps,fault,")
    assert [line.split(",")[0] for line in lines[1:]] == [str(n) for n in range(40)]


def test_a_sweep_killed_and_resumed_leaves_the_bytes_of_one_never_stopped(tmp_path, base_file,
                                                                         running_sweep):
    killed = subprocess.Popen(sweep_command(base_file, tmp_path / "killed"),
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    # Rows reach the disk while the sweep runs.
    wait_for_rows(tmp_path / "killed" / "sweep.csv", 3, killed)
    killed.send_signal(signal.SIGKILL)
    assert killed.wait(timeout=60) == -signal.SIGKILL
    rows_at_kill = len((tmp_path / "killed" / "sweep.csv").read_text().splitlines()) - 1
    assert 3 <= rows_at_kill < 40

    resumed = subprocess.run(sweep_command(base_file, tmp_path / "killed"),
                             capture_output=True, text=True, timeout=600)
    assert resumed.returncode == 0, resumed.stderr
    # The sweep that ran through, the same command into another folder.
    whole = running_sweep.out
    assert resumed.stdout == running_sweep.finish().replace(str(whole), str(tmp_path / "killed"))
    assert folder_bytes(tmp_path / "killed") == folder_bytes(whole)
    assert len(folder_bytes(whole)) == 40 + 3


def test_ctrl_c_keeps_the_rows_done_and_the_same_command_goes_on(tmp_path):
    crowd(30).save(tmp_path / "base.orbl")
    stopped = subprocess.Popen(sweep_command(tmp_path / "base.orbl", tmp_path / "out"),
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wait_for_rows(tmp_path / "out" / "sweep.csv", 2, stopped)
    stopped.send_signal(signal.SIGINT)
    assert stopped.wait(timeout=120) == 130
    assert "the same command goes on where this one stopped" in stopped.stderr.read()
    text = (tmp_path / "out" / "sweep.csv").read_text()
    assert text.endswith("\n") and 2 <= len(text.splitlines()) - 1 < 40
    went_on = subprocess.run(sweep_command(tmp_path / "base.orbl", tmp_path / "out"),
                             capture_output=True, text=True, timeout=600)
    assert went_on.returncode == 0, went_on.stderr
    table = (tmp_path / "out" / "sweep.csv").read_text().splitlines()
    assert [line.split(",")[0] for line in table[1:]] == [str(n) for n in range(40)]


def test_ctrl_c_stops_long_runs_at_once(tmp_path):
    crowd(30).save(tmp_path / "base.orbl")
    stopped = subprocess.Popen(
        [sys.executable, "-m", "orbelin.sweep", str(tmp_path / "base.orbl"), "--set", "A2=1,2,3",
         "--steps", str(10**9), "--out", str(tmp_path / "out")],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wait_for_rows(tmp_path / "out" / "sweep.csv", 0, stopped)
    time.sleep(1)  # well into the runs
    asked = time.monotonic()
    stopped.send_signal(signal.SIGINT)
    try:
        status = stopped.wait(timeout=20)
    finally:
        stopped.kill()
    assert status == 130 and time.monotonic() - asked < 20
    assert stopped.stderr.read() == \
        "orbelin.sweep: stopped; the same command goes on where this one stopped\n"
    assert (tmp_path / "out" / "sweep.csv").read_text().count("\n") == 1  # no row


# The sweep command with Ctrl+C pressed while Dask starts the sweep's cluster
# on this machine: sent from the cluster's start itself, so it comes at that
# moment every time, and the start then takes a while, as on a busy machine.
CTRL_C_AT_CLUSTER_START = """
import asyncio, os, runpy, signal, sys
from distributed import LocalCluster
start_workers = LocalCluster._correct_state
async def interrupted_start(self):
    os.kill(os.getpid(), signal.SIGINT)
    await asyncio.sleep(1)
    return await start_workers(self)
LocalCluster._correct_state = interrupted_start
sys.argv = ["orbelin.sweep", *sys.argv[1:]]
runpy.run_module("orbelin.sweep", run_name="__main__")
"""


def test_ctrl_c_while_the_cluster_starts_stops_as_at_any_other_moment(tmp_path):
    crowd(2).save(tmp_path / "base.orbl")
    (tmp_path / "ctrl_c.py").write_text(CTRL_C_AT_CLUSTER_START)
    stopped = subprocess.run(
        [sys.executable, tmp_path / "ctrl_c.py", tmp_path / "base.orbl", "--set", "A2=1,2",
         "--steps", "10", "--out", tmp_path / "out"], capture_output=True, text=True, timeout=120)
    assert (stopped.returncode, stopped.stderr) == \
        (130, "orbelin.sweep: stopped; the same command goes on where this one stopped\n")
    assert (tmp_path / "out" / "sweep.csv").read_text().count("\n") == 1  # no row
    went_on = subprocess.run([sys.executable, "-m", "orbelin.sweep", tmp_path / "base.orbl",
                              "--set", "A2=1,2", "--steps", "10", "--out", tmp_path / "out"],
                             capture_output=True, text=True, timeout=120)
    assert went_on.returncode == 0, went_on.stderr
    assert (tmp_path / "out" / "sweep.csv").read_text().count("\n") == 3


def edit_cell(out, n, column, change):
    """Row n of the table with `change` applied to the text of `column`."""
    table = out / "sweep.csv"
    lines = table.read_text().splitlines(keepends=True)
    names = lines[0].rstrip("\n").split(",")
    cells = lines[1 + n].rstrip("\n").split(",")
    cells[names.index(column)] = change(cells[names.index(column)])
    lines[1 + n] = ",".join(cells) + "\n"
    table.write_text("".join(lines))


def damage_byte(out, n):
    """A byte 0xff in the middle of row n of the table."""
    data = bytearray((out / "sweep.csv").read_bytes())
    start = data.index(b"\n%d," % n) + 1
    data[(start + data.index(b"\n", start)) // 2] = 0xff
    (out / "sweep.csv").write_bytes(data)


def edit_bytes(path, change):
    path.write_bytes(change(path.read_bytes()))


def another_digit(text):
    digit = next(i for i, c in reversed(list(enumerate(text))) if c.isdigit())
    return text[:digit] + str((int(text[digit]) + 1) % 10) + text[digit + 1:]


def without_row_digests(out):
    """The folder as sweeps wrote it before rows had a digest of their own."""
    edit_bytes(out / "sweep.csv", lambda data: b"".join(
        line.rsplit(b",", 1)[0] + b"\n" for line in data.splitlines()))
    edit_bytes(out / "sweep.json", lambda data: data.replace(b',\n  "row_digest"', b""))


def bits_of(rows):
    """The rows with each 80-bit number as its ten bytes: NaN is NaN."""
    return [{name: value.tobytes()[:10] if isinstance(value, np.longdouble) else value
             for name, value in row.items()} for row in rows]


# Damage done to the folder of a sweep of 10 steps, the steps the sweep is then
# run again with, and the rows that must run again; the rest are kept.
DAMAGES = {
    "short steps: sweep.json says 12": (
        lambda out: edit_bytes(out / "sweep.json",
                               lambda data: data.replace(b'"steps": 10', b'"steps": 12')),
        12, range(6)),
    "an edited megno digit": (lambda out: edit_cell(out, 4, "megno", another_digit), 10, [4]),
    "edited steps": (lambda out: edit_cell(out, 5, "steps", lambda _: "9"), 10, [5]),
    "steps of a fault edited": (lambda out: edit_cell(out, 0, "steps", lambda _: "2"), 10, [0]),
    "an edited grid value": (lambda out: edit_cell(out, 3, "dt", lambda _: "0.4"), 10, [3]),
    "an edited fault": (lambda out: edit_cell(out, 2, "fault", lambda t: t + "!"), 10, [2]),
    "a byte 0xff in a row": (lambda out: damage_byte(out, 1), 10, [1]),
    "a byte 0xff in the header": (
        lambda out: edit_bytes(out / "sweep.csv", lambda data: data.replace(b"n,", b"\xff,", 1)),
        10, range(6)),
    "a line cut short in the middle": (
        lambda out: edit_bytes(out / "sweep.csv", lambda data: data.replace(
            data.splitlines(keepends=True)[4], data.splitlines(keepends=True)[4][:20] + b"\n")),
        10, [3]),
    "a folder from before rows had a digest": (without_row_digests, 10, range(6)),
}


@pytest.fixture(scope="module")
def fresh_sweeps(tmp_path_factory):
    """steps -> the folder of the undamaged sweep."""
    made = {}

    def fresh(steps):
        if steps not in made:
            made[steps] = tmp_path_factory.mktemp(f"fresh{steps}")
            orbelin.sweep(collision(), GRID, steps, out=made[steps], indicators=True,
                          **COLLISION_OPTIONS)
        return made[steps]
    return fresh


@pytest.mark.parametrize("damage, steps, again", DAMAGES.values(), ids=DAMAGES.keys())
def test_a_rerun_keeps_only_rows_this_sweep_computes(tmp_path, fresh_sweeps, damage, steps,
                                                    again):
    out = tmp_path / "out"
    orbelin.sweep(collision(), GRID, 10, out=out, indicators=True, **COLLISION_OPTIONS)
    damage(out)
    inodes = {n: os.stat(out / f"{n}.orbl").st_ino for n in range(6)}

    rows = orbelin.sweep(collision(), GRID, steps, out=out, indicators=True,
                         **COLLISION_OPTIONS)
    fresh = fresh_sweeps(steps)
    expected = orbelin.sweep(collision(), GRID, steps, out=fresh, indicators=True,
                             **COLLISION_OPTIONS)
    assert bits_of(rows) == bits_of([{**row, "file": out / row["file"].name}
                                     for row in expected])
    assert folder_bytes(out) == folder_bytes(fresh)
    assert [n for n in range(6) if os.stat(out / f"{n}.orbl").st_ino != inodes[n]] == \
        list(again)


def test_a_map_of_a_damaged_folder_leaves_out_the_rows_that_do_not_check(tmp_path):
    out = tmp_path / "out"
    rows = orbelin.sweep(collision(), GRID, 10, out=out, indicators=True, **COLLISION_OPTIONS)
    edit_cell(out, 4, "megno", another_digit)
    edit_cell(out, 1, "r_max", lambda _: "far")
    damage_byte(out, 2)
    kept = [row for n, row in enumerate(rows) if n not in (1, 2, 4)]
    orbelin.plot_map(kept, "dt", "power_pe", path=tmp_path / "kept.png")
    orbelin.plot_map(out, "dt", "power_pe", path=tmp_path / "folder.png")
    assert (tmp_path / "folder.png").read_bytes() == (tmp_path / "kept.png").read_bytes()


def test_a_sweep_is_refused_a_table_another_program_writes(tmp_path):
    import fcntl

    orbelin.sweep(collision(), GRID, 10, out=tmp_path / "out", **COLLISION_OPTIONS)
    before = folder_bytes(tmp_path / "out")
    with open(tmp_path / "out" / "sweep.csv", "rb+") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        with pytest.raises(orbelin.SweepFolderError,
                           match=f"sweep.csv is being written by process {os.getpid()}"):
            orbelin.sweep(collision(), GRID, 10, out=tmp_path / "out", overwrite=True,
                          **COLLISION_OPTIONS)
    assert folder_bytes(tmp_path / "out") == before


FULL_DISK = """
set -u
mount -t tmpfs -o size=64k,mode=0700 tmpfs "$DISK" || exit 77
"$@" --out "$DISK/out" >/dev/null 2>"$KEEP/error"
echo $? >"$KEEP/status"
cp -a "$DISK/out" "$KEEP/full"
mount -o remount,size=4m "$DISK"
"$@" --out "$DISK/out" >/dev/null 2>"$KEEP/error-again"
cp -a "$DISK/out" "$KEEP/again"
"""


def test_a_full_disk_names_the_file_and_leaves_no_partial_end_state(tmp_path):
    if os.geteuid() != 0:
        pytest.skip("mounting a small disk needs root")
    crowd(30).save(tmp_path / "base.orbl")
    (tmp_path / "disk").mkdir()
    # Short runs: the disk fills with end states whatever their steps.
    command = sweep_command(tmp_path / "base.orbl", "unused", steps=20)[:-2]
    # A small disk of its own, in a private mount namespace.
    shell = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                            FULL_DISK, "sh", *command], capture_output=True, text=True,
                           timeout=600, env={**os.environ, "DISK": str(tmp_path / "disk"),
                                             "KEEP": str(tmp_path)})
    if shell.returncode == 77 or not (tmp_path / "status").exists():
        pytest.skip(f"no small disk here: {shell.stderr}")
    error = (tmp_path / "error").read_text()
    assert (tmp_path / "status").read_text() == "2\n", error
    assert re.fullmatch(rf"orbelin.sweep: \[Errno 28\] cannot write (\d+\.orbl|sweep\.csv) in "
                        rf"the sweep folder {tmp_path}/disk/out: No space left on device\n",
                        error), error
    full = folder_bytes(tmp_path / "full")
    states = {name: data for name, data in full.items() if name.endswith(".orbl")}
    assert 0 < len(states) < 40 + 1
    assert {len(data) for data in states.values()} == {3784}
    assert set(full) <= {"sweep.csv", "sweep.json"} | {f"{n}.orbl" for n in range(40)} | \
        {"base.orbl"}

    assert (tmp_path / "error-again").read_text() == ""
    whole = subprocess.run(sweep_command(tmp_path / "base.orbl", tmp_path / "whole", steps=20),
                           capture_output=True, text=True, timeout=600)
    assert whole.returncode == 0, whole.stderr
    assert folder_bytes(tmp_path / "again") == folder_bytes(tmp_path / "whole")
