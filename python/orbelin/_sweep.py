"""Sweeps: every combination of a grid of constants and options, run in
batches on this machine's cores or on a dask.distributed cluster."""

import contextlib
import hashlib
import warnings

import numpy as np

from ._orbelin import Structure, __version__, _real_text, load
from ._progress import Progress
from ._sweep_batches import BatchRunner, DaskRuns
from ._sweep_folder import (DIGEST_COLUMN, ROW_DIGEST_COLUMN, SweepFolder, record_of,
                             structure_of)
from ._sweep_grid import Grid
from ._sweep_local import LocalRuns

# Above this many runs without `out`, the end states held in memory are
# worth a warning: a row with its Structure took 19.6 kB as measured.
IN_MEMORY_WARNING_RUNS = 10_000
IN_MEMORY_ROW_BYTES = 20_000

RESULT_COLUMNS = ("steps", "fault")
# Measured by runs with indicators=True (see Simulation.run).
INDICATOR_COLUMNS = ("r_max", "d_min", "escape_step", "escape_radius", "kinetic_energy_start",
                     "kinetic_energy_end", "megno", "lyapunov")


def _description(grid, steps, base_record, columns, indicators):
    return {
        "indicators": indicators,
        "orbelin": __version__,
        "base": hashlib.sha256(base_record).hexdigest(),
        "steps": steps,
        "options": grid.fixed_options(),
        "grid": [[name, exact] for name, exact in zip(grid.names, grid.exact)],
        "size": grid.size,
        "columns": columns,
    }


def _steps_argument(steps):
    if hasattr(steps, "__index__") and not isinstance(steps, bool):
        steps = steps.__index__()
        if steps >= 0:
            return steps
    raise ValueError(f"steps must be a whole number of 0 or more, not {steps!r}")


def sweep(base, grid, steps, client=None, out=None, overwrite=False, indicators=False,
          **simulation_options):
    """Runs every combination of `grid`, on this machine or on a Dask cluster.

    base: a structure file name or a Structure. grid: parameter name ("dt",
    "A1" to "D3", or a Simulation option: kind, off, power_pe, blockade,
    engine, threads) -> list of values. steps: steps per run.
    simulation_options: fixed Simulation options for every run (threads=1
    unless given: the sweep fills the cores with runs).

    Returns one dict per combination, in the grid's order (the last name
    varies fastest): its run number "n" (0 for the first; the row of
    sweep.csv and the end state <n>.orbl with `out`), the combination's
    values as given, "steps" (completed),
    "fault" (None or the message) and, without `out`, "structure" (the end
    state); with `out`, "file" (the end state's file) instead, so that a
    sweep of any size keeps no structure in memory.

    client: a distributed.Client, used as it is (for a cluster:
    Client("tcp://host:8786")). Without one the sweep runs on this machine,
    on an in-process Dask cluster of a thread per core: it starts no other
    process, so a script without `if __name__ == "__main__":` works, and
    Ctrl+C stops the runs in progress at once.

    out: a folder that receives <n>.orbl for every end state and the table
    sweep.csv, row by row as runs finish, with the sweep's description
    (sweep.json, base.orbl). A sweep run again into the folder does only the
    rows not done yet, and those whose row or end state is missing, damaged
    or edited (a row's steps short of `steps` without a fault among them); a
    different sweep (another base, options, steps or grid) is refused with
    what differs, unless overwrite=True, which removes the old sweep's files
    first. A folder in use by another sweep, or whose sweep.csv another
    program writes, is refused at once; the sweep keeps sweep.csv locked
    while it runs. An end state is written whole or not at all; a write that
    fails (a full disk) raises OSError naming the file and the folder.
    orbelin.Sweep(out) opens the folder again: its rows, and any run done
    again, checked bit for bit.
    """
    structure = base if isinstance(base, Structure) else load(base)
    steps = _steps_argument(steps)
    if "threads" not in simulation_options and "threads" not in dict(grid):
        # The sweep fills the cores with runs already; the bits are the same
        # on any thread count.
        simulation_options["threads"] = 1
    grid = Grid(structure, grid, simulation_options)
    base_record = record_of(structure)
    indicators = bool(indicators)
    measured = list(INDICATOR_COLUMNS) if indicators else []
    columns = ["n"] + grid.names + list(RESULT_COLUMNS) + measured + [DIGEST_COLUMN,
                                                                        ROW_DIGEST_COLUMN]

    if out is None and grid.size > IN_MEMORY_WARNING_RUNS:
        # A UserWarning: Python shows it by default, unlike a ResourceWarning.
        warnings.warn(f"a sweep of {grid.size} runs without out= holds every end state in "
                      f"memory (about {grid.size * IN_MEMORY_ROW_BYTES // 1_000_000} MB); give "
                      f"out= a folder to keep them on disk", stacklevel=2)

    folder = None
    if out is not None:
        folder = SweepFolder(out, _description(grid, steps, base_record, columns, indicators),
                             base_record,
                             overwrite)
    try:
        done = folder.done(grid.texts) if folder else {}
        results = _run(client, folder, grid, base_record, steps, simulation_options, done,
                       indicators)
        if folder:
            folder.finish(complete=True)
    except BaseException:
        if folder:
            folder.finish(complete=False)
        raise
    finally:
        if folder:
            folder.close()
    if folder:
        return [_row_from_table(grid, n, done[n], folder.state_file(n)) if n in done
                else {"n": n, **grid.settings(n), **results[n], "file": folder.state_file(n)}
                for n in range(grid.size)]
    return [{"n": n, **grid.settings(n), **results[n]} for n in range(grid.size)]


def _row_from_table(grid, n, row, file):
    first = 1 + len(grid.names)
    steps, fault = row[first], row[first + 1]
    measured = row[first + 2:-2]  # the indicators' cells, when measured
    return {"n": n, **grid.settings(n), "steps": int(steps), "fault": fault or None,
            **_indicators_from_texts(measured), "file": file}


def _indicator_texts(values):
    """The indicators' cells of a row of sweep.csv."""
    if values is None:
        return []
    return ["" if values[name] is None else
            str(values[name]) if name == "escape_step" else _real_text(values[name])
            for name in INDICATOR_COLUMNS]


def _indicators_from_texts(texts):
    if not texts:
        return {}
    return {name: (int(text) if text else None) if name == "escape_step" else np.longdouble(text)
            for name, text in zip(INDICATOR_COLUMNS, texts)}


def _run(client, folder, grid, base_record, steps, options, done, indicators):
    """Runs the combinations not `done`; returns n -> result for them."""
    pending = [n for n in range(grid.size) if n not in done]
    results = {}
    if not pending:
        return results
    progress = Progress(grid.size, len(done))
    if client is not None:
        progress.watch_workers(lambda: len(client.nthreads()))
    try:
        with contextlib.ExitStack() as stack:
            runs = stack.enter_context(LocalRuns()) if client is None else DaskRuns(client)
            runner = BatchRunner(runs, base_record, grid, steps, options, indicators)
            for batch in runner.run(pending):
                for n, completed, fault, record, measured in batch:
                    results[n] = {"steps": completed, "fault": fault, **(measured or {})}
                    if folder:
                        folder.add(n, [str(n)] + grid.texts(n) + [str(completed), fault or ""]
                                   + _indicator_texts(measured), record)
                    else:
                        results[n]["structure"] = structure_of(record)
                progress.advance(len(batch))
    finally:
        progress.close()
    return results
