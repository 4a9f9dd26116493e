"""pandas and numpy views of a sweep's rows and of a run file, exact: the
80-bit values stay np.longdouble, never rounded through float64."""

import numpy as np

from ._constants import NAMES as CONSTANT_NAMES
from ._outcome import OUTCOMES, outcome
from ._sweep import INDICATOR_COLUMNS


def _pandas():
    try:
        import pandas
    except ImportError as e:
        raise ImportError("to_pandas needs pandas: install it (Debian: apt-get install "
                          "python3-pandas)") from e
    return pandas


def _exact_number(name, value):
    """dt or a constant as the run took it: a text read exactly in 80 bits,
    a float widened exactly."""
    from ._orbelin import Structure

    s = Structure()
    if name == "dt":
        s.dt = value
        return s.dt
    s.constants[name] = value
    return s.constants[name]


def _longdoubles(values):
    out = np.empty(len(values), dtype=np.longdouble)
    for k, v in enumerate(values):
        out[k] = np.nan if v is None else v  # element by element: no float64 on the way
    return out


def rows_to_pandas(rows):
    """A pandas.DataFrame of a sweep's rows (what orbelin.sweep returns, or
    an orbelin.Sweep): indexed by the run number n; dt and the constants as
    np.longdouble numbers, the other grid columns as their values (text,
    bool, whole numbers); "steps" int64; "fault" text or missing;
    "escape_step" a nullable whole number; the measured columns
    np.longdouble, the very bits of the rows; "outcome" (see
    orbelin.outcome) when measured; "file" (text) and "structure" when the
    rows have them."""
    pd = _pandas()
    rows = list(rows)
    if any("n" not in row for row in rows):
        raise ValueError("these rows have no run numbers n: they are not a sweep's rows")
    names = list(dict.fromkeys(name for row in rows for name in row if name != "n"))
    columns = {}
    index = pd.Index([row["n"] for row in rows], name="n", dtype="int64")
    for name in names:
        values = [row.get(name) for row in rows]
        if name == "dt" or name in CONSTANT_NAMES:
            columns[name] = _longdoubles([None if v is None else _exact_number(name, v)
                                          for v in values])
        elif name in INDICATOR_COLUMNS and name != "escape_step":
            columns[name] = _longdoubles(values)
        elif name in ("escape_step", "steps", "threads"):
            columns[name] = pd.array(values, dtype="Int64" if None in values else "int64")
        elif name in ("fault", "kind", "engine", "file"):
            columns[name] = pd.array([None if v is None else str(v) for v in values],
                                     dtype="string")
        elif name == "off":
            columns[name] = pd.array([",".join(v) if isinstance(v, (list, tuple)) else v
                                      for v in values], dtype="string")
        elif name in ("power_pe", "blockade"):
            columns[name] = pd.array(values, dtype="boolean")
        else:
            columns[name] = pd.array(values, dtype=object)
    frame = pd.DataFrame({name: pd.Series(column, index=index, name=name)
                          for name, column in columns.items()}, index=index)
    if rows and "megno" in rows[0]:
        frame["outcome"] = pd.Categorical([outcome(row) for row in rows], categories=OUTCOMES)
    return frame


def run_arrays(run):
    """A run file's frames as numpy arrays, without absent slots: "frame"
    (its place in the file), "step", "time" (np.longdouble), "slot" (the
    slots present in any frame, numbered 1 to 60), "positions" and
    "velocities" ((frames, slots, 3) np.longdouble; NaN where a slot is
    absent from a frame)."""
    frames = run[:]
    present = np.array([f.structure.present for f in frames]).reshape(len(frames), 60)
    slots = np.flatnonzero(present.any(axis=0))
    positions = np.full((len(frames), len(slots), 3), np.nan, dtype=np.longdouble)
    velocities = np.full_like(positions, np.nan)
    for k, f in enumerate(frames):
        structure = f.structure
        here = present[k, slots]
        positions[k, here] = structure.positions[slots[here]]
        velocities[k, here] = structure.velocities[slots[here]]
    return {
        "frame": np.array([f.index for f in frames], dtype=np.int64),
        "step": np.array([f.step for f in frames], dtype=np.int64),
        "time": _longdoubles([f.time for f in frames]),
        "slot": slots + 1,
        "positions": positions,
        "velocities": velocities,
    }


def run_to_pandas(run):
    """A run file as a tidy pandas.DataFrame: a row per frame and present
    slot, with the columns frame, step, time, slot, x, y, z, ux, uy, uz
    (the numbers np.longdouble, exact)."""
    pd = _pandas()
    arrays = run_arrays(run)
    count, slots = arrays["positions"].shape[:2]
    here = ~np.isnan(arrays["positions"][:, :, 0])
    data = {
        "frame": np.repeat(arrays["frame"], slots)[here.ravel()],
        "step": np.repeat(arrays["step"], slots)[here.ravel()],
        "time": np.repeat(arrays["time"], slots)[here.ravel()],
        "slot": np.tile(arrays["slot"], count)[here.ravel()],
    }
    for key, names in (("positions", "xyz"), ("velocities", ("ux", "uy", "uz"))):
        for c, name in enumerate(names):
            data[name] = arrays[key][:, :, c][here]
    return pd.DataFrame(data)
