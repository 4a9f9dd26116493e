"""A sweep's out folder opened again: its grid, options, steps and rows, and
any of its runs done once more, checked bit for bit against the end state
the sweep kept, and shown in the program's timeline."""

import csv
import hashlib
import json
import math
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

from ._orbelin import FloatingPointFault, load
from ._sweep_folder import BASE, DESCRIPTION, TABLE, SweepFolderError, digest, record_of, whole_lines
from ._sweep_grid import OPTION_NAMES, PARAMETER_NAMES, case_simulation
from ._sweep_table import read_rows

# A run shown in the program keeps every step, up to this many frames; a
# longer run keeps every k-th step (a frame is 3808 bytes).
SHOW_FRAMES = 10_000


class SweepMismatchError(Exception):
    """A run done again did not end as the sweep's run did."""


def _fail(folder, why):
    raise SweepFolderError(f"{folder} is no sweep's out folder that can be opened: {why}")


def _description(folder):
    try:
        text = (folder / DESCRIPTION).read_text()
    except FileNotFoundError:
        _fail(folder, f"it has no {DESCRIPTION}")
    except UnicodeDecodeError:
        _fail(folder, f"{DESCRIPTION} is not text")
    try:
        found = json.loads(text)
    except ValueError as e:
        _fail(folder, f"{DESCRIPTION} is not JSON ({e})")
    ok = (isinstance(found, dict) and isinstance(found.get("steps"), int)
          and isinstance(found.get("size"), int) and isinstance(found.get("grid"), list)
          and isinstance(found.get("options"), dict) and isinstance(found.get("columns"), list))
    grid = found.get("grid") if ok else None
    ok = ok and all(isinstance(item, list) and len(item) == 2 and item[0] in PARAMETER_NAMES
                    and isinstance(item[1], list) and item[1] for item in grid)
    ok = ok and len({name for name, _ in grid}) == len(grid)
    ok = ok and set(found["options"]) <= set(OPTION_NAMES)
    ok = ok and found["steps"] >= 0 and found["size"] == math.prod(len(v) for _, v in grid)
    if not ok:
        _fail(folder, f"{DESCRIPTION} does not describe a sweep")
    return found


class Sweep:
    """A sweep's out folder (what orbelin.sweep(..., out=FOLDER) and
    python3 -m orbelin.sweep ... --out FOLDER write), opened for reading.

    grid: parameter -> its values as the runs took them (texts for dt and
    the constants). options: the fixed options that decide the runs' bits.
    steps: steps per run. size: the grid's number of runs. base: the
    structure every run starts from. indicators: whether they were measured.

    len(sweep) is the number of rows done, sweep[n] the row of run n (as
    orbelin.sweep returns it, "n" included), iteration gives the rows in
    order of n. A folder still being written (or a sweep stopped part-way)
    gives the rows done when it was opened."""

    def __init__(self, folder):
        self.folder = Path(folder)
        if not self.folder.is_dir():
            _fail(self.folder, "no such folder")
        found = _description(self.folder)
        self.steps = found["steps"]
        self.size = found["size"]
        self.indicators = bool(found.get("indicators", False))
        self.options = dict(found["options"])
        self.grid = {name: list(values) for name, values in found["grid"]}
        self.version = found.get("orbelin")
        try:
            base_record = (self.folder / BASE).read_bytes()
        except FileNotFoundError:
            _fail(self.folder, f"it has no {BASE}")
        if hashlib.sha256(base_record).hexdigest() != found.get("base"):
            _fail(self.folder, f"{BASE} is not the structure the sweep started from")
        self.base = load(self.folder / BASE)
        self._rows, self._digests = {}, {}
        if (self.folder / TABLE).exists():
            try:
                self._read_table()
            except ValueError as e:
                _fail(self.folder, str(e))

    def _read_table(self):
        for row in read_rows(self.folder):
            if row["n"] < self.size:
                self._rows[row["n"]] = row  # the last row of a run is its row
        reader = csv.reader(whole_lines(self.folder / TABLE).splitlines())
        header = next(reader)
        if "digest" not in header:
            raise ValueError(f"{TABLE} has no digest column")
        at = header.index("digest")
        for cells in reader:
            if len(cells) == len(header) and cells[0].isascii() and cells[0].isdigit():
                self._digests[int(cells[0])] = cells[at]

    def __repr__(self):
        return (f"<orbelin.Sweep '{self.folder}': {len(self)} of {self.size} runs of "
                f"{self.steps} steps over {', '.join(self.grid) or 'nothing'}>")

    def __len__(self):
        return len(self._rows)

    def _number(self, n):
        if not hasattr(n, "__index__") or isinstance(n, bool):
            raise TypeError(f"a run is named by its number n, not {n!r}")
        n = n.__index__()
        if n < 0:
            n += self.size
        if not 0 <= n < self.size:
            raise IndexError(f"this sweep has runs 0 to {self.size - 1}, not {n}")
        return n

    def __getitem__(self, n):
        n = self._number(n)
        if n not in self._rows:
            raise KeyError(f"run {n} is not done: the sweep has no row for it yet")
        return self._rows[n]

    def __iter__(self):
        return iter([self._rows[n] for n in sorted(self._rows)])

    @property
    def rows(self):
        """The rows done, in order of n."""
        return list(self)

    def to_pandas(self):
        """The rows done as a pandas.DataFrame (see orbelin.to_pandas)."""
        from ._frames import rows_to_pandas

        return rows_to_pandas(self)

    def settings(self, n):
        """Run n's values: parameter -> value as the run took it."""
        n = self._number(n)
        chosen = {}
        for name in reversed(list(self.grid)):
            values = self.grid[name]
            n, k = divmod(n, len(values))
            chosen[name] = values[k]
        return {name: chosen[name] for name in self.grid}

    def find(self, **values):
        """The numbers of the runs done whose values are those given, e.g.
        sweep.find(A2="0.4", C2=0.56) (none: []); a value is taken as
        plot_map's `fixed` takes it."""
        from ._map import matching

        rows = list(self)
        for name, value in values.items():
            if name not in self.grid:
                raise ValueError(f"{name!r} is not swept; the sweep's parameters are "
                                 f"{', '.join(self.grid) or 'none'}")
            try:
                rows = matching(rows, name, value)
            except ValueError:
                return []
        return [row["n"] for row in rows]

    def describe(self, n):
        """Run n's values in words: "A2=0.4, C2=0.56"."""
        from ._map import _Value

        return ", ".join(f"{name}={_Value(value).text()}"
                         for name, value in self.settings(n).items())

    def rerun(self, n, record=None, every=1, indicators=None, trajectory=None):
        """Runs run n again: from the sweep's base structure with its values
        and the sweep's options and steps, and returns the Simulation at its
        end. Its end state must be the one the sweep kept (the row's digest),
        bit for bit, on any machine; otherwise SweepMismatchError, naming the
        run. record, every, trajectory: as Simulation.run takes them.
        indicators: measured when True (by default when the sweep measured
        them), and then compared with the row's too."""
        n = self._number(n)
        row = self[n]
        expected = self._digests.get(n)
        if indicators is None:
            indicators = self.indicators
        # Built as the sweep built it, so it ends in the same bits.
        simulation = case_simulation(self.base, self.settings(n), self.options)
        fault = None
        try:
            simulation.run(self.steps, trajectory=trajectory, every=every, record=record,
                           indicators=bool(indicators))
        except FloatingPointFault as e:
            fault = str(e)
        differences = []
        if simulation.step != row["steps"] or fault != row["fault"]:
            differences.append(f"it ran {simulation.step} steps" + (f" to a fault ({fault})"
                               if fault else "") + f", the sweep's run {row['steps']}"
                               + (f" to a fault ({row['fault']})" if row["fault"] else ""))
        found = digest(record_of(simulation.structure))
        if found != expected:
            differences.append(f"its end state's digest is {found}, the sweep's {expected}")
        if indicators and self.indicators and not differences:
            measured = simulation.indicators
            for name, value in measured.items():
                theirs = row.get(name)
                same = (value is None and theirs is None) or (
                    value is not None and theirs is not None and
                    (value == theirs or (value != value and theirs != theirs)))
                if not same:
                    differences.append(f"its {name} is {value}, the sweep's {theirs}")
        if differences:
            raise SweepMismatchError(f"run {n} of {self.folder} ({self.describe(n)}) did not end "
                                     f"as the sweep's did: " + "; ".join(differences))
        return simulation

    def show(self, n, record=None, every=None):
        """Runs run n again (checked as rerun checks it) with a record, and
        opens the record in the program (orbelin RECORD), so that every step
        of the run is in its timeline. record: the run file (by default a new
        one in the temporary folder); every: its step between frames (1 up to
        a run of SHOW_FRAMES steps). Returns the record's path."""
        n = self._number(n)
        program = program_path()
        if every is None:
            every = max(1, math.ceil(self.steps / SHOW_FRAMES))
        if record is None:
            record = Path(tempfile.mkdtemp(prefix="orbelin-sweep-")) / f"{n}.orbr"
        record = Path(record).absolute()
        self.rerun(n, record=record, every=every, indicators=False)
        start_program(program, record)
        return record


def program_path():
    """The program beside the package in a build folder (build/orbelin for
    build/python/orbelin), else the one on PATH."""
    beside = Path(__file__).resolve().parents[2] / "orbelin"
    if beside.is_file() and os.access(beside, os.X_OK):
        return beside
    found = shutil.which("orbelin")
    if found is None:
        raise FileNotFoundError("the program orbelin is neither beside this package nor on "
                                "PATH: install it, or open the run file with it yourself")
    return Path(found).absolute()


def start_program(program, record):
    """The program opening `record`, on its own: it stays open when Python
    ends, and Ctrl+C in this terminal does not reach it."""
    subprocess.Popen([str(program), str(record)], stdin=subprocess.DEVNULL,
                     stdout=subprocess.DEVNULL, start_new_session=True, close_fds=True)


def open_sweep(folder):
    """The sweep in `folder` (see orbelin.Sweep)."""
    return Sweep(folder)
