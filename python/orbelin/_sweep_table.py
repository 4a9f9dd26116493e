"""The rows of a sweep folder's table (FOLDER/sweep.csv) as orbelin.sweep
returns them: the run number "n", the grid's values as the runs took them
(texts), "steps",
"fault" (None or the message), the indicators when measured and "file".
A row whose own digest does not match its cells in the sweep that
sweep.json describes is left out, as is a damaged line."""

import json
import re
from pathlib import Path

import numpy as np

from ._sweep import INDICATOR_COLUMNS
from ._sweep_folder import (DESCRIPTION, DIGEST_COLUMN, ROW_DIGEST_COLUMN, TABLE, row_digest,
                            sweep_key, table_rows, whole_lines)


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
    reader = iter(table_rows(whole_lines(table)))
    header = next(reader, None)
    if not header or header[0] != "n" or "steps" not in header:
        raise ValueError(f"{table} is not a sweep's table")
    key = _key_beside(table) if header[-1] == ROW_DIGEST_COLUMN else None
    rows = []
    for cells in reader:
        if len(cells) != len(header) or not re.fullmatch(r"[0-9]+", cells[0]):
            continue
        if key is not None and cells[-1] != row_digest(key, cells[:-1]):
            continue
        try:
            row = {"n": int(cells[0])}
            row.update((name, _cell(name, text)) for name, text in zip(header, cells)
                       if name not in ("n", DIGEST_COLUMN, ROW_DIGEST_COLUMN))
            row["steps"] = int(row["steps"])
        except ValueError:
            continue  # a damaged number
        row["fault"] = row["fault"] or None
        row["file"] = table.parent / f"{cells[0]}.orbl"
        rows.append(row)
    return rows


def _key_beside(table):
    """The key of the sweep that sweep.json beside `table` describes; None
    when there is none to read (the rows are then taken as they are)."""
    try:
        description = json.loads((table.parent / DESCRIPTION).read_bytes())
    except (OSError, ValueError):
        return None
    return sweep_key(description) if isinstance(description, dict) else None
