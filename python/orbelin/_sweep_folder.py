"""A sweep's out folder: FOLDER/<n>.orbl for every end state, the table
FOLDER/sweep.csv, the sweep's description FOLDER/sweep.json with its base
structure FOLDER/base.orbl, and the lock FOLDER/sweep.lock.

One file per end state: it is what the program, orbelin-replay and
orbelin.load open as they are, a row is run again by writing one file, and
a damaged file costs one row. 100,000 files of 3784 bytes are nothing to a
Linux file system.

Rows are appended as runs finish, in whole lines, and written out at least
every few seconds; an end state is written before its row. When every row
is there the table is replaced once by the same rows in order of n, so a
sweep stopped and resumed leaves the same bytes as one never stopped."""

import csv
import ctypes
import errno
import fcntl
import hashlib
import io
import json
import os
import re
import time
from pathlib import Path

from ._orbelin import Structure

TABLE = "sweep.csv"
DESCRIPTION = "sweep.json"
BASE = "base.orbl"
LOCK = "sweep.lock"

FLUSH_SECONDS = 2.0

# The last column: a digest of the end state's file, so that a damaged file
# is found and its row runs again.
DIGEST_COLUMN = "digest"


class SweepFolderError(Exception):
    """An out folder that cannot take this sweep: another sweep's folder, or
    one in use by another process."""


def whole_lines(table):
    """The text of the table `table` up to its last line end: a line cut
    short by a stop mid-write is no row."""
    with open(table, newline="") as f:
        text = f.read()
    return text[:text.rfind("\n") + 1]


def record_of(structure):
    """The structure's 3784-byte file image."""
    return structure.__getstate__()


def structure_of(record):
    structure = Structure.__new__(Structure)
    structure.__setstate__(record)
    return structure


def digest(record):
    return hashlib.blake2b(record, digest_size=16).hexdigest()


def _sync_file_system(fd):
    """Everything written to the folder's file system, on disk."""
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        if libc.syncfs(fd) == 0:
            return
    except (OSError, AttributeError):
        pass
    os.sync()


def _write_replacing(path, data):
    """`path` holds `data`, whole, or is as it was."""
    partial = path.with_name(path.name + ".part")
    with open(partial, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    os.replace(partial, path)


def _differences(wanted, found):
    """What differs between two sweep descriptions, in words."""
    said = []
    if found.get("orbelin") != wanted["orbelin"]:
        said.append(f"it was made by orbelin {found.get('orbelin')}, this is "
                    f"{wanted['orbelin']}")
    if found.get("base") != wanted["base"]:
        said.append("its base structure is another one")
    if found.get("steps") != wanted["steps"]:
        said.append(f"it runs {found.get('steps')} steps, not {wanted['steps']}")
    if found.get("indicators", False) != wanted.get("indicators", False):
        said.append("it measures indicators" if found.get("indicators") else
                    "it measures no indicators")
    theirs = found.get("options", {})
    for name, value in wanted["options"].items():
        if theirs.get(name) != value:
            said.append(f"its {name} is {theirs.get(name)!r}, not {value!r}")
    grid, their_grid = dict(wanted["grid"]), dict(found.get("grid", []))
    if list(grid) != list(their_grid):
        said.append(f"its grid sweeps {', '.join(their_grid) or 'nothing'}, "
                    f"not {', '.join(grid) or 'nothing'}")
    else:
        for name, values in grid.items():
            if their_grid[name] != values:
                said.append(f"its values of {name} are {their_grid[name]}, not {values}")
    if not said and found.get("columns") != wanted["columns"]:
        said.append(f"its table has the columns {found.get('columns')}")
    return said


class SweepFolder:
    """The out folder of one sweep, locked while the sweep runs."""

    def __init__(self, folder, description, base_record, overwrite):
        self.folder = Path(folder)
        self.columns = description["columns"]
        self.size = description["size"]
        self.folder.mkdir(parents=True, exist_ok=True)
        self._lock = self._take_lock()
        try:
            self._take_over(description, base_record, overwrite)
            self._table = None
            self._pending = []
            self._last_flush = time.monotonic()
        except BaseException:
            self.close()
            raise

    def _take_lock(self):
        fd = os.open(self.folder / LOCK, os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o666)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            owner = self._lock_owner(fd)
            os.close(fd)
            raise SweepFolderError(
                f"{self.folder} is in use by {owner}: one sweep at a time "
                f"writes into a folder") from None
        except BaseException:
            os.close(fd)
            raise
        os.ftruncate(fd, 0)
        os.pwrite(fd, f"{os.getpid()}\n".encode(), 0)
        return fd

    @staticmethod
    def _lock_owner(fd):
        # The owner writes its number just after taking the lock.
        for _ in range(50):
            text = os.pread(fd, 32, 0).decode(errors="replace").strip()
            if text.isdigit():
                return f"process {text}"
            time.sleep(0.01)
        return "another process"

    def close(self):
        if self._lock is not None:
            os.close(self._lock)  # releases the lock
            self._lock = None

    def _take_over(self, description, base_record, overwrite):
        path = self.folder / DESCRIPTION
        found = None
        if path.exists():
            try:
                found = json.loads(path.read_text())
            except (ValueError, UnicodeDecodeError):
                found = {}
            said = _differences(description, found)
        elif (self.folder / TABLE).exists():
            said = [f"it holds a {TABLE} but no {DESCRIPTION}"]
        else:
            said = []
        if said and not overwrite:
            raise SweepFolderError(
                f"{self.folder} holds another sweep: " + "; ".join(said) +
                ". Give overwrite=True (--overwrite on the command line) to start afresh")
        if said or overwrite:
            self._remove_old_sweep(found)
        if said or overwrite or found is None:
            _write_replacing(self.folder / BASE, base_record)
            text = json.dumps(description, indent=1) + "\n"
            _write_replacing(path, text.encode())

    def _remove_old_sweep(self, found):
        """Only the files a sweep writes: the end states it listed."""
        numbers = set()
        if isinstance(found, dict) and isinstance(found.get("size"), int):
            numbers.update(range(found["size"]))
        numbers.update(self._read_table())
        for n in numbers:
            try:
                os.remove(self.state_file(n))
            except FileNotFoundError:
                pass
        for name in (TABLE, DESCRIPTION, BASE):
            try:
                os.remove(self.folder / name)
            except FileNotFoundError:
                pass

    def state_file(self, n):
        return self.folder / f"{n}.orbl"

    def _read_table(self):
        """n -> the last whole row of n in the table, as texts."""
        try:
            text = whole_lines(self.folder / TABLE)
        except FileNotFoundError:
            return {}
        rows = {}
        reader = csv.reader(io.StringIO(text))
        if next(reader, None) != self.columns:
            return rows
        for row in reader:
            if len(row) == len(self.columns) and re.fullmatch(r"\d+", row[0]):
                rows[int(row[0])] = row
        return rows

    def done(self):
        """n -> row for every row already done whose end state is intact."""
        done = {}
        for n, row in self._read_table().items():
            if n >= self.size:
                continue
            try:
                with open(self.state_file(n), "rb") as f:
                    record = f.read()
            except OSError:
                continue
            if digest(record) == row[-1]:
                done[n] = row
        self._start_table(done)
        return done

    def _start_table(self, done):
        """The table holds the header and only whole rows, ready to grow."""
        path = self.folder / TABLE
        if not done:
            _write_replacing(path, self._lines([self.columns]))
        else:
            with open(path, "rb+") as f:
                data = f.read()
                f.truncate(data.rfind(b"\n") + 1)
        self._table = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CLOEXEC)

    @staticmethod
    def _lines(rows):
        text = io.StringIO()
        csv.writer(text, lineterminator="\n").writerows(rows)
        return text.getvalue().encode()

    def add(self, n, row, record):
        """Row n (its texts before the digest) with its end state."""
        path = self.state_file(n)
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_CLOEXEC, 0o666)
        try:
            written = os.write(fd, record)
        finally:
            os.close(fd)
        if written != len(record):
            raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC), str(path))
        self._pending.append(row + [digest(record)])
        if time.monotonic() - self._last_flush >= FLUSH_SECONDS:
            self.flush()

    def flush(self):
        if self._pending:
            data = self._lines(self._pending)
            # One write a flush: the rows are appended whole.
            while data:
                data = data[os.write(self._table, data):]
            self._pending = []
        self._last_flush = time.monotonic()

    def finish(self, complete):
        """Everything written; when the sweep is complete, the table in order
        of n, and all of it on disk."""
        if self._table is None:
            return
        self.flush()
        if complete:
            rows = self._read_table()
            ordered = self._lines([self.columns] + [rows[n] for n in sorted(rows)])
            if (self.folder / TABLE).read_bytes() != ordered:
                _write_replacing(self.folder / TABLE, ordered)
            _sync_file_system(self._table)
        else:
            os.fsync(self._table)
        os.close(self._table)
        self._table = None
