"""A sweep's out folder: FOLDER/<n>.orbl for every end state, the table
FOLDER/sweep.csv, the sweep's description FOLDER/sweep.json with its base
structure FOLDER/base.orbl, and the lock FOLDER/sweep.lock.

One file per end state: it is what the program, orbelin-replay and
orbelin.load open as they are, a row is run again by writing one file, and
a damaged file costs one row. 100,000 files of 3784 bytes are nothing to a
Linux file system.

Rows are appended as runs finish, in whole lines, and written out at least
every few seconds; an end state is written whole (or not at all) and is on
disk before its row. When every row is there the table is replaced once by
the same rows in order of n, so a sweep stopped and resumed leaves the same
bytes as one never stopped. The sweep holds the table locked (flock, as orbelin-replay
locks its outputs) from before it writes it until it ends.

A sweep run again takes a row as done only when the row is what this sweep
computes: its own digest (of the sweep's description and the row's cells,
the end state's digest among them) matches, its grid values are the
combination's, its steps are the sweep's unless it ended in a fault, and
its end state's digest matches the file. Any other row, and any line that
is damaged or cut short, runs again."""

import csv
import ctypes
import fcntl
import hashlib
import io
import json
import os
import re
import stat
import time
from pathlib import Path

from ._orbelin import Structure

TABLE = "sweep.csv"
DESCRIPTION = "sweep.json"
BASE = "base.orbl"
LOCK = "sweep.lock"

FLUSH_SECONDS = 2.0

# The last columns: a digest of the end state's file, so that a damaged file
# is found and its row runs again, and one of the row itself within its
# sweep, so that an edited or damaged row is not taken for done.
DIGEST_COLUMN = "digest"
ROW_DIGEST_COLUMN = "row_digest"

# The name a file of the folder has while it is written.
PARTIAL = ".part"


class SweepFolderError(Exception):
    """An out folder that cannot take this sweep: another sweep's folder, or
    one in use by another process."""


def whole_lines(table):
    """The text of the table `table` up to its last line end: a line cut
    short by a stop mid-write is no row, and neither is a line that is not
    text (a damaged byte)."""
    with open(table, "rb") as f:
        data = f.read()
    lines = []
    for line in data[:data.rfind(b"\n") + 1].splitlines(keepends=True):
        try:
            lines.append(line.decode())
        except UnicodeDecodeError:
            pass
    return "".join(lines)


def table_rows(text):
    """The rows of whole lines of a table, as lists of texts; a line that is
    no row of one line (a damaged quote, a NUL) is left out."""
    rows = []
    for line in text.splitlines():
        try:
            rows.extend(csv.reader([line], strict=True))
        except csv.Error:
            pass
    return rows


def sweep_key(description):
    """What a row's digest binds it to: the whole description of its sweep."""
    text = json.dumps(description, sort_keys=True, separators=(",", ":"))
    return hashlib.blake2b(text.encode(), digest_size=32).digest()


def row_digest(key, cells):
    """The digest of a row's cells (n to the end state's digest) in the
    sweep of `key`."""
    line = io.StringIO()
    csv.writer(line, lineterminator="\n").writerow(cells)
    return hashlib.blake2b(line.getvalue().encode(), digest_size=16, key=key).hexdigest()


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


class SweepWriteError(OSError):
    """A file of the sweep folder could not be written (a full disk, a
    folder taken away): its message names the file and the folder."""


def _write_error(path, e):
    return SweepWriteError(e.errno, f"cannot write {path.name} in the sweep folder "
                                    f"{path.parent}: {e.strerror}")


def _write_all(fd, data):
    while data:
        data = data[os.write(fd, data):]


def _write_new(path, data, keep=False, sync=True):
    """`path` holds `data`, whole, or is as it was: the data goes into a file
    of its own, on disk before it takes the name (without `sync`, the caller
    makes sure of that later). With `keep`, the file is locked before it has
    its name and its descriptor (open to append) is returned."""
    partial = path.with_name(path.name + PARTIAL)
    fd = os.open(partial, os.O_RDWR | os.O_CREAT | os.O_TRUNC | os.O_APPEND | os.O_CLOEXEC,
                 0o666)
    try:
        if keep:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        _write_all(fd, data)
        if sync:
            os.fsync(fd)
        os.replace(partial, path)
    except OSError as e:
        os.close(fd)
        try:
            os.remove(partial)
        except OSError:
            pass
        raise _write_error(path, e) from e
    except BaseException:
        os.close(fd)
        raise
    if keep:
        return fd
    os.close(fd)
    return None


def _write_replacing(path, data):
    """`path` holds `data`, whole, or is as it was."""
    _write_new(path, data)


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
    # A folder from before rows had their own digest is this sweep: its rows
    # run again.
    if not said and found.get("columns") not in (
            wanted["columns"], [c for c in wanted["columns"] if c != ROW_DIGEST_COLUMN]):
        said.append(f"its table has the columns {found.get('columns')}")
    return said


class SweepFolder:
    """The out folder of one sweep, locked while the sweep runs."""

    def __init__(self, folder, description, base_record, overwrite):
        self.folder = Path(folder)
        self.columns = description["columns"]
        self.size = description["size"]
        self.steps = description["steps"]
        self.key = sweep_key(description)
        self.folder.mkdir(parents=True, exist_ok=True)
        self._lock = self._take_lock()
        self._table = None
        try:
            self._table = self._lock_table()
            self._take_over(description, base_record, overwrite)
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

    def _lock_table(self):
        """The table as it is, locked, open to append; None when there is no
        table yet (it is locked from before it has its name)."""
        path = self.folder / TABLE
        for _ in range(100):
            try:
                fd = os.open(path, os.O_RDWR | os.O_APPEND | os.O_NONBLOCK | os.O_CLOEXEC)
            except FileNotFoundError:
                return None
            try:
                opened = os.fstat(fd)
                if not stat.S_ISREG(opened.st_mode):
                    raise SweepFolderError(f"{path} is not a regular file")
                fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                # Another writer may have just put a new file in its place.
                named = os.stat(path)
                if (named.st_dev, named.st_ino) == (opened.st_dev, opened.st_ino):
                    os.set_blocking(fd, True)
                    return fd
            except BlockingIOError:
                os.close(fd)
                raise SweepFolderError(
                    f"{path} is being written by {_flock_holder(path)}: one program at a "
                    f"time writes into a sweep's table") from None
            except FileNotFoundError:
                pass
            except BaseException:
                os.close(fd)
                raise
            os.close(fd)
        raise SweepFolderError(f"{path} keeps being replaced by another program")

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
        if self._table is not None:
            os.close(self._table)
            self._table = None
        if self._lock is not None:
            os.close(self._lock)  # releases the lock
            self._lock = None

    def _take_over(self, description, base_record, overwrite):
        path = self.folder / DESCRIPTION
        found = None
        if path.exists():
            try:
                found = json.loads(path.read_bytes())
            except (ValueError, UnicodeDecodeError):
                found = {}
            if not isinstance(found, dict):
                found = {}
            try:
                said = _differences(description, found)
            except (TypeError, ValueError):
                said = [f"its {DESCRIPTION} is damaged"]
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
        if said or overwrite or found != description:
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
        rows = table_rows(text)
        if not rows or rows[0] != self.columns:
            return {}
        found = {}
        for row in rows[1:]:
            if len(row) == len(self.columns) and re.fullmatch(r"\d+", row[0]):
                found[int(row[0])] = row
        return found

    def _is_done(self, n, row, texts):
        """Whether row n is what this sweep computes, as far as the row and
        its end state show: `texts` are the combination's values."""
        *cells, own = row
        if n >= self.size or own != row_digest(self.key, cells):
            return False
        first = 1 + len(texts)
        if cells[1:first] != texts or not re.fullmatch(r"\d+", cells[first]):
            return False
        steps, fault = int(cells[first]), cells[first + 1]
        if steps > self.steps or (not fault and steps != self.steps):
            return False
        try:
            with open(self.state_file(n), "rb") as f:
                record = f.read()
        except OSError:
            return False
        return digest(record) == cells[-1]

    def done(self, texts):
        """n -> row for every row already done: its row and end state are
        what this sweep computes (`texts(n)`: combination n's values as the
        table shows them)."""
        self._remove_partial_files()
        done = {n: row for n, row in self._read_table().items() if self._is_done(n, row, texts(n))}
        self._start_table(done)
        return done

    def _remove_partial_files(self):
        """What a sweep stopped mid-write left: files that never got their
        name."""
        for name in os.listdir(self.folder):
            if name.endswith(PARTIAL) and (
                    re.fullmatch(r"\d+\.orbl", name[:-len(PARTIAL)])
                    or name[:-len(PARTIAL)] in (TABLE, DESCRIPTION, BASE)):
                try:
                    os.remove(self.folder / name)
                except FileNotFoundError:
                    pass

    def _start_table(self, done):
        """The table holds the header and only whole rows, ready to grow."""
        path = self.folder / TABLE
        if not done or self._table is None:
            self._replace_table(self._lines([self.columns] + [done[n] for n in sorted(done)]))
        else:
            with open(self._table, "rb", closefd=False) as f:
                data = f.read()
            try:
                os.ftruncate(self._table, data.rfind(b"\n") + 1)
            except OSError as e:
                raise _write_error(path, e) from e

    def _replace_table(self, data):
        """The table holds `data`; the new file is locked from before it
        has its name."""
        fd = _write_new(self.folder / TABLE, data, keep=True)
        if self._table is not None:
            os.close(self._table)
        self._table = fd

    @staticmethod
    def _lines(rows):
        text = io.StringIO()
        csv.writer(text, lineterminator="\n").writerows(rows)
        return text.getvalue().encode()

    def add(self, n, row, record):
        """Row n (its texts before the digests) with its end state."""
        # An fsync per end state would cost fast runs several times their
        # time: the end states reach the disk together before their rows.
        _write_new(self.state_file(n), record, sync=False)
        cells = row + [digest(record)]
        self._pending.append(cells + [row_digest(self.key, cells)])
        if time.monotonic() - self._last_flush >= FLUSH_SECONDS:
            self.flush()

    def flush(self):
        if self._pending:
            data = self._lines(self._pending)
            # One write a flush: the rows are appended whole, once their end
            # states are on disk.
            try:
                _sync_file_system(self._table)
                _write_all(self._table, data)
            except OSError as e:
                raise _write_error(self.folder / TABLE, e) from e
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
            ordered = self._lines([self.columns] + [rows[n] for n in sorted(rows)
                                                    if n < self.size])
            if (self.folder / TABLE).read_bytes() != ordered:
                self._replace_table(ordered)
            _sync_file_system(self._table)
        else:
            try:
                os.fsync(self._table)
            except OSError as e:
                raise _write_error(self.folder / TABLE, e) from e


def _flock_holder(path):
    """Who holds a flock on `path`, as /proc/locks tells."""
    try:
        info = os.stat(path)
        wanted = f"{os.major(info.st_dev):02x}:{os.minor(info.st_dev):02x}:{info.st_ino}"
        with open("/proc/locks") as locks:
            for line in locks:
                # "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a line
                # with "->" after the number is a process waiting.
                words = line.split()
                if len(words) >= 6 and words[1] == "FLOCK" and words[5] == wanted \
                        and words[4] != "-1":
                    try:
                        name = Path(f"/proc/{words[4]}/comm").read_text().strip()
                    except OSError:
                        name = ""
                    return f"process {words[4]}" + (f" ({name})" if name else "")
    except (OSError, ValueError):
        pass
    return "another process"
