"""A sweep's out folder opened again: its rows by run number, any run done
again ending in the very bits the sweep kept (and a run that does not is
named), shown in the program through a real command, and the rows as a
pandas frame to the last bit."""

import csv
import io
import json
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import orbelin
from orbelin._sweep_folder import row_digest, sweep_key
from conftest import COLLISION_OPTIONS, collision

GRID = {"A2": ["2", 6, np.float64(10.5)], "C2": ["0.62", "0.64", 0.66]}
STEPS = 40


@pytest.fixture(scope="module")
def swept(tmp_path_factory):
    """The ring swept over A2 and C2 with indicators: its rows and folder."""
    folder = tmp_path_factory.mktemp("open") / "ring"
    rows = orbelin.sweep(orbelin.example("ring"), GRID, STEPS, out=folder, kind="taon",
                         indicators=True)
    return rows, folder


@pytest.fixture(scope="module")
def faulted(tmp_path_factory):
    """A sweep whose first runs end by a fault, without indicators."""
    folder = tmp_path_factory.mktemp("open") / "collision"
    rows = orbelin.sweep(collision(), {"dt": [1, "0.5", 0.25]}, 10, out=folder,
                         **COLLISION_OPTIONS)
    assert [r["fault"] is not None for r in rows] == [True, True, False]
    return rows, folder


def plain(row):
    return {k: v for k, v in row.items() if k not in ("structure", "file")}


def bits(values):
    """The 80 bits of each np.longdouble, without the padding that fills
    its 16 bytes."""
    values = np.ascontiguousarray(values, dtype=np.longdouble)
    return values.view(np.uint8).reshape(-1, 16)[:, :10].tobytes()


def same(a, b):
    """Equal to the bit, NaN included."""
    if isinstance(a, np.longdouble) or isinstance(b, np.longdouble):
        return bits(a) == bits(b)
    return a == b


def test_an_opened_sweep_has_the_grid_options_steps_and_rows_of_the_sweep(swept):
    rows, folder = swept
    assert [row["n"] for row in rows] == list(range(9))
    opened = orbelin.Sweep(folder)
    assert (len(opened), opened.size, opened.steps, opened.indicators) == (9, 9, STEPS, True)
    assert opened.grid == {"A2": ["2.0", "6.0", "10.5"], "C2": ["0.62", "0.64",
                                                          str(np.longdouble(0.66))]}
    assert opened.options == {"kind": "taon", "off": [], "power_pe": False, "blockade": True}
    assert opened.base == orbelin.load(orbelin.example("ring"))
    assert [row["n"] for row in opened] == list(range(9))
    for row, again in zip(rows, opened):
        assert again["file"] == row["file"]
        for name in plain(row):
            if name in GRID:  # the values as the runs took them
                assert np.longdouble(again[name]) == np.longdouble(row[name])
            else:
                assert same(again[name], row[name]), name
    assert opened[4]["n"] == 4 and opened[-1]["n"] == 8
    assert opened.settings(5) == {"A2": "6.0", "C2": str(np.longdouble(0.66))}
    assert orbelin.open_sweep(folder).find(A2=6, C2=0.66) == [5]
    assert opened.find(A2="6") == [3, 4, 5] and opened.find(A2="7") == []
    with pytest.raises(IndexError, match="runs 0 to 8, not 9"):
        opened[9]


def test_a_run_done_again_ends_in_the_bits_the_sweep_kept(swept, tmp_path):
    rows, folder = swept
    opened = orbelin.Sweep(folder)
    for n in np.random.default_rng(35).choice(9, size=3, replace=False):
        n = int(n)
        record = tmp_path / f"{n}.orbr"
        again = opened.rerun(n, record=record, every=5)
        assert again.structure == orbelin.load(folder / f"{n}.orbl")
        assert {k: same(v, rows[n][k]) for k, v in again.indicators.items()} == \
            {k: True for k in again.indicators}
        run = orbelin.RunFile(record)
        assert list(run.steps) == list(range(0, STEPS + 1, 5))
        assert run[-1].structure == again.structure
        assert run[0].structure.constants["A2"] == np.longdouble(opened.settings(n)["A2"])


def test_a_faulted_run_done_again_faults_at_the_same_step(faulted):
    rows, folder = faulted
    opened = orbelin.Sweep(folder)
    for n in range(3):
        again = opened.rerun(n)
        assert again.step == rows[n]["steps"]
        assert again.structure == orbelin.load(folder / f"{n}.orbl")
        assert again.indicators is None  # the sweep measured none


def rewrite(path, old, new):
    text = path.read_text()
    assert old in text
    path.write_text(text.replace(old, new, 1))


def resign(folder):
    """Signs every row again for the sweep.json beside it: the folder then
    holds a sweep whole in itself, as one made elsewhere would be, whose
    runs did not end as the engine here ends them."""
    key = sweep_key(json.loads((folder / "sweep.json").read_text()))
    rows = list(csv.reader((folder / "sweep.csv").read_text().splitlines()))
    table = io.StringIO()
    writer = csv.writer(table, lineterminator="\n")
    writer.writerow(rows[0])
    for cells in rows[1:]:
        writer.writerow(cells[:-1] + [row_digest(key, cells[:-1])])
    (folder / "sweep.csv").write_text(table.getvalue())


def plant_other_digest(folder):
    # Run 3 holds run 2's end state digest.
    rows = list(csv.reader((folder / "sweep.csv").read_text().splitlines()))
    digest = rows[0].index("digest")
    rows[4][digest] = rows[3][digest]
    table = io.StringIO()
    csv.writer(table, lineterminator="\n").writerows(rows)
    (folder / "sweep.csv").write_text(table.getvalue())
    resign(folder)


def plant_other_value(folder):
    # C2's third value nudged in its last digit: run 5 starts elsewhere.
    description = json.loads((folder / "sweep.json").read_text())
    values = description["grid"][1][1]
    values[2] = str(np.nextafter(np.longdouble(values[2]), np.longdouble(1)))
    (folder / "sweep.json").write_text(json.dumps(description))
    resign(folder)


def plant_other_steps(folder):
    rewrite(folder / "sweep.json", f'"steps": {STEPS}', f'"steps": {STEPS - 1}')
    resign(folder)


@pytest.mark.parametrize("plant, n, said, intact", [
    (plant_other_digest, 3, "run 3 of .* \\(A2=6, C2=0.62\\) did not end as the sweep's did: "
                            "its end state's digest is [0-9a-f]{32}, the sweep's [0-9a-f]{32}$", 4),
    (plant_other_value, 5, "run 5 of .* \\(A2=6, C2=0.66000000000000003.*\\) did not end", 4),
    (plant_other_steps, 0, "run 0 .* it ran 39 steps, the sweep's run 40", None),
])
def test_a_run_that_ends_otherwise_is_named(swept, tmp_path, plant, n, said, intact):
    _, folder = swept
    copy = tmp_path / "copy"
    shutil.copytree(folder, copy)
    plant(copy)
    opened = orbelin.Sweep(copy)
    with pytest.raises(orbelin.SweepMismatchError, match=said):
        opened.rerun(n)
    if intact is not None:
        opened.rerun(intact)  # the others still end as they did


def test_a_sweep_still_being_written_gives_the_rows_done(swept, tmp_path):
    _, folder = swept
    copy = tmp_path / "copy"
    shutil.copytree(folder, copy)
    lines = (copy / "sweep.csv").read_text().splitlines(keepends=True)
    # Two rows done, out of order, and a third cut short mid-write.
    (copy / "sweep.csv").write_text(lines[0] + lines[7] + lines[2] + lines[3][:20])
    opened = orbelin.Sweep(copy)
    assert len(opened) == 2 and [row["n"] for row in opened] == [1, 6]
    with pytest.raises(KeyError, match="run 2 is not done"):
        opened[2]
    with pytest.raises(KeyError, match="run 3 is not done"):
        opened.rerun(3)
    assert opened.rerun(6).structure == orbelin.load(copy / "6.orbl")


@pytest.mark.parametrize("damage, said", [
    (lambda f: (f / "sweep.json").unlink(), "has no sweep.json"),
    (lambda f: (f / "sweep.json").write_text("{not json"), "sweep.json is not JSON"),
    (lambda f: (f / "sweep.json").write_bytes(b"\xff\xfe"), "sweep.json is not text"),
    (lambda f: (f / "sweep.json").write_text('{"steps": 40, "size": 9, "grid": '
                                             '[["A2", ["1"]]], "options": {}, "columns": []}'),
     "sweep.json does not describe a sweep"),
    (lambda f: (f / "sweep.json").write_text('{"steps": -1, "size": 1, "grid": [], '
                                             '"options": {}, "columns": []}'),
     "sweep.json does not describe a sweep"),
    (lambda f: rewrite(f / "sweep.json", '"kind"', '"colour"'),
     "sweep.json does not describe a sweep"),
    (lambda f: (f / "base.orbl").unlink(), "has no base.orbl"),
    (lambda f: orbelin.load(orbelin.example("square")).save(f / "base.orbl"),
     "base.orbl is not the structure the sweep started from"),
    (lambda f: (f / "sweep.csv").write_text("a,b\n1,2\n"), "is not a sweep's table"),
])
def test_a_folder_that_is_no_sweep_is_refused_in_words(swept, tmp_path, damage, said):
    _, folder = swept
    copy = tmp_path / "copy"
    shutil.copytree(folder, copy)
    damage(copy)
    with pytest.raises(orbelin.SweepFolderError, match=said):
        orbelin.Sweep(copy)


# --- the run shown in the program -----------------------------------------

FAKE_PROGRAM = """#!/bin/sh
# Stands in for the program: says what it was started with, and where.
printf '%s\\n' "$0" "$@" > "{said}.part"
mv "{said}.part" "{said}"
"""


def package_copy(root):
    """The built package copied under `root`/python, as a build lays it out."""
    package = Path(orbelin.__file__).resolve().parent
    shutil.copytree(package, root / "python" / "orbelin",
                    ignore=shutil.ignore_patterns("__pycache__"))
    return root / "python"


def fake_program(path, said):
    path.write_text(FAKE_PROGRAM.format(said=said))
    path.chmod(0o755)


def wait_for(path):
    deadline = time.monotonic() + 60
    while not path.exists():
        assert time.monotonic() < deadline, f"{path} never came"
        time.sleep(0.05)
    return path.read_text().splitlines()


@pytest.mark.parametrize("where", ["beside the build", "on PATH"])
def test_show_runs_the_cell_again_and_opens_its_record_in_the_program(swept, tmp_path, where):
    _, folder = swept
    said = tmp_path / "said"
    bin_folder = tmp_path / "bin"
    bin_folder.mkdir()
    if where == "beside the build":
        python_path = package_copy(tmp_path / "build")
        program = tmp_path / "build" / "orbelin"
    else:
        python_path = package_copy(tmp_path / "site" / "lib")
        program = bin_folder / "orbelin"
    fake_program(program, said)
    environment = dict(os.environ, PYTHONPATH=str(python_path),
                       PATH=f"{bin_folder}:/usr/bin:/bin", TMPDIR=str(tmp_path))
    # A relative folder and a run number as a user types them.
    done = subprocess.run([sys.executable, "-m", "orbelin.sweep", os.path.relpath(folder),
                           "--show", "7"], capture_output=True, text=True, timeout=300,
                          env=environment)
    assert done.returncode == 0, done.stderr
    started = wait_for(said)
    assert started[0] == str(program) and len(started) == 2
    record = Path(started[1])
    assert record.is_absolute() and record.parent.parent == tmp_path
    assert f"opening {record} in orbelin" in done.stdout
    assert "7: A2=10.5, C2=0.64: the same end state as the sweep's" in done.stdout
    run = orbelin.RunFile(record)
    assert list(run.steps) == list(range(STEPS + 1))  # every step
    assert run[-1].structure == orbelin.load(folder / "7.orbl")


def test_show_from_python_writes_the_record_asked_for(swept, tmp_path, monkeypatch):
    _, folder = swept
    said = tmp_path / "said"
    fake_program(tmp_path / "orbelin", said)
    monkeypatch.setattr("orbelin._sweep_open.program_path", lambda: tmp_path / "orbelin")
    shown = orbelin.Sweep(folder).show(2, record=tmp_path / "cell.orbr", every=10)
    assert shown == tmp_path / "cell.orbr"
    assert wait_for(said)[1:] == [str(tmp_path / "cell.orbr")]
    assert list(orbelin.RunFile(shown).steps) == [0, 10, 20, 30, 40]


@pytest.mark.parametrize("arguments, code, said", [
    (["--show", "9"], 2, "runs 0 to 8, not 9"),
    (["--show", "x"], 2, "invalid int value"),
    (["--show", "1", "--every", "0"], 2, "--every must be 1 or more"),
])
def test_show_refuses_what_it_cannot_show(swept, arguments, code, said):
    _, folder = swept
    done = subprocess.run([sys.executable, "-m", "orbelin.sweep", folder] + arguments,
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == code and said in done.stderr, done.stderr


def test_show_without_the_program_says_so(swept, tmp_path):
    _, folder = swept
    python_path = package_copy(tmp_path / "site" / "lib")
    done = subprocess.run([sys.executable, "-m", "orbelin.sweep", folder, "--show", "1"],
                          capture_output=True, text=True, timeout=300,
                          env=dict(os.environ, PYTHONPATH=str(python_path), PATH="/usr/bin:/bin"))
    assert done.returncode == 2
    assert "the program orbelin is neither beside this package nor on PATH" in done.stderr


# --- pandas ------------------------------------------------------------------

def test_the_frame_of_the_rows_holds_their_values_to_the_last_bit(swept):
    rows, folder = swept
    frame = orbelin.to_pandas(rows)
    assert list(frame.index) == list(range(9)) and frame.index.name == "n"
    assert frame["A2"].dtype == np.longdouble and frame["C2"].dtype == np.longdouble
    assert frame["steps"].dtype == np.int64
    assert frame["escape_step"].dtype == pd.Int64Dtype()
    assert frame["fault"].isna().all()
    for row in rows:
        n = row["n"]
        for name in orbelin._sweep.INDICATOR_COLUMNS:
            if name == "escape_step":
                assert (row[name] is None) == pd.isna(frame.at[n, name])
            else:
                assert frame[name].dtype == np.longdouble
                assert same(frame[name].to_numpy()[n], row[name]), (n, name)
        structure = orbelin.load(row["file"])
        assert same(frame["A2"].to_numpy()[n], structure.constants["A2"])
        assert same(frame["C2"].to_numpy()[n], structure.constants["C2"])
        assert frame.at[n, "outcome"] == orbelin.outcome(row)
    # The folder's frame is the same, bit for bit.
    from_folder = orbelin.Sweep(folder).to_pandas()
    for name in frame.columns:
        if frame[name].dtype == np.longdouble:
            assert bits(frame[name].to_numpy()) == bits(from_folder[name].to_numpy())
        else:
            assert frame[name].equals(from_folder[name]), name


def test_the_frame_of_faulted_rows_has_their_faults_and_no_indicators(faulted):
    rows, _ = faulted
    frame = orbelin.to_pandas(rows)
    assert list(frame["fault"]) == [r["fault"] for r in rows[:2]] + [pd.NA]
    assert list(frame["steps"]) == [3, 6, 10]
    assert "megno" not in frame and "outcome" not in frame
    assert frame["dt"].dtype == np.longdouble
    assert list(frame["dt"].to_numpy()) == [1, np.longdouble("0.5"), 0.25]


def test_a_run_file_as_arrays_and_tidy_frame_without_absent_slots(tmp_path):
    s = orbelin.load(orbelin.example("ring"))
    present = s.present
    sim = orbelin.Simulation(s, kind="taon")
    sim.run(30, record=tmp_path / "run.orbr", every=10)
    run = orbelin.RunFile(tmp_path / "run.orbr")
    arrays = run.arrays()
    slots = np.flatnonzero(present) + 1
    assert list(arrays["slot"]) == list(slots) and len(slots) == 12
    assert list(arrays["step"]) == [0, 10, 20, 30] and list(arrays["frame"]) == [0, 1, 2, 3]
    for k, frame in enumerate(run):
        assert arrays["time"][k] == frame.time
        assert bits(arrays["positions"][k]) == bits(frame.structure.positions[slots - 1])
        assert bits(arrays["velocities"][k]) == bits(frame.structure.velocities[slots - 1])
    tidy = run.to_pandas()
    assert len(tidy) == 4 * 12
    assert list(tidy.columns) == ["frame", "step", "time", "slot", "x", "y", "z", "ux", "uy", "uz"]
    last = tidy[tidy["step"] == 30].set_index("slot")
    assert bits(last[["x", "y", "z"]].to_numpy()) == bits(sim.structure.positions[slots - 1])
    assert last["ux"].dtype == np.longdouble
