"""The rows of a sweep folder's table (FOLDER/sweep.csv) as orbelin.sweep
returns them: the run number "n", the grid's values as the runs took them (texts), "steps",
"fault" (None or the message), the indicators when measured and "file"."""

import csv
import re
from pathlib import Path

import numpy as np

from ._sweep import INDICATOR_COLUMNS
from ._sweep_folder import TABLE, whole_lines


def _cell(name, text):
    if name == "escape_step":
        return int(text) if text else None
    if name in INDICATOR_COLUMNS:
        return np.longdouble(text)
    return text


def read_rows(path):
    """The rows of `path`: a sweep folder or its sweep.csv. A sweep stopped
    part-way gives the rows it finished."""
    path = Path(path)
    table = path / TABLE if path.is_dir() else path
    reader = csv.reader(whole_lines(table).splitlines())
    header = next(reader, None)
    if not header or header[0] != "n" or "steps" not in header:
        raise ValueError(f"{table} is not a sweep's table")
    rows = []
    for cells in reader:
        if len(cells) != len(header) or not re.fullmatch(r"[0-9]+", cells[0]):
            continue
        row = {"n": int(cells[0])}
        row.update((name, _cell(name, text)) for name, text in zip(header, cells)
                   if name not in ("n", "digest"))
        row["steps"] = int(row["steps"])
        row["fault"] = row["fault"] or None
        row["file"] = table.parent / f"{cells[0]}.orbl"
        rows.append(row)
    return rows
