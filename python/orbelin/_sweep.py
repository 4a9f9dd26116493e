"""Sweeps: every combination of a grid of constants and options, run as
independent tasks on dask.distributed, here or on a cluster."""

import copy
import csv
import itertools
import os
import sys
import threading
import uuid
from pathlib import Path

from ._constants import NAMES as CONSTANT_NAMES
from ._orbelin import FloatingPointFault, Simulation, Structure, load

OPTION_NAMES = ("kind", "off", "power_pe", "blockade", "engine", "threads")
PARAMETER_NAMES = ("dt",) + CONSTANT_NAMES + OPTION_NAMES

# A task whose worker died is moved to another worker by the scheduler
# anyway; these retries cover a task that failed on its worker.
TASK_RETRIES = 3

TABLE_NAME = "sweep.csv"


def run_case(base, settings, steps, options):
    """One combination: `settings` (name -> value) applied to a copy of
    `base`, run for `steps` steps. Returns the completed steps, the fault's
    message or None, and the end state."""
    structure = copy.copy(base)
    options = dict(options)
    for name, value in settings.items():
        if name == "dt":
            structure.dt = value
        elif name in CONSTANT_NAMES:
            structure.constants[name] = value
        else:
            options[name] = value
    simulation = Simulation(structure, **options)
    fault = None
    try:
        simulation.run(steps)
    except FloatingPointFault as e:
        fault = str(e)
    return {"steps": simulation.step, "fault": fault, "structure": simulation.structure}


def _check_grid(base, grid, options):
    """The grid's names and value lists, each value tried on a scratch copy,
    so that a bad grid fails before anything runs."""
    unknown = set(options) - set(OPTION_NAMES)
    if unknown:
        raise TypeError(f"unknown simulation option {sorted(unknown)[0]!r}; "
                        f"the options are {', '.join(OPTION_NAMES)}")
    Simulation(base, **options)
    names, lists = [], []
    for name, values in dict(grid).items():
        if name not in PARAMETER_NAMES:
            raise ValueError(f"unknown parameter {name!r} in the grid; "
                             f"the parameters are {', '.join(PARAMETER_NAMES)}")
        if name in options:
            raise ValueError(f"{name!r} is both in the grid and a fixed option")
        if isinstance(values, (str, bytes)) or not hasattr(values, "__iter__"):
            raise ValueError(f"{name!r} needs a list of values, not {values!r}")
        values = list(values)
        if not values:
            raise ValueError(f"{name!r} has an empty list of values")
        for value in values:
            try:
                run_case(base, {name: value}, 0, options)
            except (ValueError, TypeError) as e:
                raise ValueError(f"{name}={value!r}: {e}") from None
        names.append(name)
        lists.append(values)
    return names, [dict(zip(names, c)) for c in itertools.product(*lists)]


def _text(value):
    """A grid value as the table shows it."""
    if isinstance(value, (list, tuple)):
        return ",".join(str(v) for v in value)
    return str(value)


class _Table:
    """FOLDER/<n>.orbl and FOLDER/sweep.csv: the rows done so far, so that a
    sweep run again with the same grid skips them."""

    def __init__(self, folder, names, steps):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.header = ["n"] + names + ["steps", "fault"]
        self.steps = steps
        self.rows = {}

    def state_file(self, n):
        return self.folder / f"{n}.orbl"

    def resume(self, combinations):
        """The rows already done for these combinations, as results."""
        done = {}
        try:
            with open(self.folder / TABLE_NAME, newline="") as f:
                reader = csv.reader(f)
                if next(reader, None) != self.header:
                    return done
                saved = {row[0]: row for row in reader if len(row) == len(self.header)}
        except FileNotFoundError:
            return done
        for n, settings in enumerate(combinations):
            row = saved.get(str(n))
            if row is None or row[1:-2] != [_text(v) for v in settings.values()]:
                continue
            steps, fault = int(row[-2]), row[-1] or None
            # A run that ended early on a fault ended the same way for a
            # longer sweep; anything else must have done the steps asked for.
            if (steps != self.steps if fault is None else steps > self.steps):
                continue
            try:
                structure = load(self.state_file(n))
            except (OSError, ValueError):
                continue
            self.rows[n] = row
            done[n] = {"steps": steps, "fault": fault, "structure": structure}
        return done

    def add(self, n, settings, result):
        result["structure"].save(self.state_file(n))
        self.rows[n] = [str(n)] + [_text(v) for v in settings.values()] + [
            str(result["steps"]), result["fault"] or ""]
        # The end state is on disk before its row, and the table is replaced
        # whole: a sweep stopped at any point resumes cleanly.
        partial = self.folder / (TABLE_NAME + ".part")
        with open(partial, "w", newline="") as f:
            writer = csv.writer(f)
            writer.writerow(self.header)
            for k in sorted(self.rows):
                writer.writerow(self.rows[k])
        os.replace(partial, self.folder / TABLE_NAME)


def _show_progress(futures):
    """Dask's progress bar, on a terminal only; it follows the scheduler on
    its own connection while the results are collected."""
    if not sys.stdout.isatty():
        return None
    from distributed import progress

    bar = threading.Thread(target=progress, args=(futures,), kwargs={"notebook": False},
                           daemon=True)
    bar.start()
    return bar


def sweep(base, grid, steps, client=None, out=None, **simulation_options):
    """Runs every combination of `grid` on dask.distributed.

    base: a structure file name or a Structure. grid: parameter name ("dt",
    "A1" to "D3", or a Simulation option: kind, off, power_pe, blockade,
    engine, threads) -> list of values. steps: steps per run.
    simulation_options: fixed Simulation options for every run (threads=1
    unless given: the workers fill the cores).

    Returns one dict per combination, in the grid's order (the last name
    varies fastest): the combination's values as given, "steps" (completed),
    "fault" (None or the message) and "structure" (the end state).

    client: a distributed.Client (for a cluster: Client("tcp://host:8786"));
    without one, a LocalCluster with one single-threaded worker process per
    core runs the sweep. out: a folder that receives <n>.orbl for every end
    state and the table sweep.csv; combinations already there are skipped.
    """
    structure = base if isinstance(base, Structure) else load(base)
    if isinstance(steps, bool) or not isinstance(steps, int) or steps < 0:
        raise ValueError(f"steps must be a whole number of 0 or more, not {steps!r}")
    if "threads" not in simulation_options and "threads" not in dict(grid):
        # One worker per core fills the cores already; the bits are the same
        # on any thread count.
        simulation_options["threads"] = 1
    names, combinations = _check_grid(structure, grid, simulation_options)
    table = _Table(out, names, steps) if out is not None else None
    results = table.resume(combinations) if table else {}
    pending = [n for n in range(len(combinations)) if n not in results]

    if pending:
        from distributed import Client, LocalCluster, as_completed

        cluster = None
        if client is None:
            cluster = LocalCluster(n_workers=os.cpu_count() or 1, threads_per_worker=1,
                                   processes=True, dashboard_address=None)
            client = Client(cluster)
        try:
            sweep_id = uuid.uuid4().hex[:12]
            futures = {
                client.submit(run_case, structure, combinations[n], steps, simulation_options,
                              key=f"orbelin-sweep-{sweep_id}-{n}", retries=TASK_RETRIES,
                              pure=False): n
                for n in pending}
            bar = _show_progress(list(futures))
            try:
                for future in as_completed(futures):
                    n = futures[future]
                    # The futures stay held until the end: the progress bar
                    # may still be setting up, and counts only keys the
                    # scheduler has.
                    results[n] = future.result()
                    if table:
                        table.add(n, combinations[n], results[n])
            except BaseException:
                client.cancel(list(futures))
                raise
            if bar:
                bar.join(timeout=5)
        finally:
            if cluster is not None:
                client.close()
                cluster.close()

    return [{**settings, **results[n]} for n, settings in enumerate(combinations)]


def _option_value(name, text):
    """A simulation option's value from the command line."""
    if name in ("power_pe", "blockade"):
        words = {"true": True, "yes": True, "1": True, "false": False, "no": False, "0": False}
        if text.lower() not in words:
            raise ValueError(f"{name} is true or false, not {text!r}")
        return words[text.lower()]
    if name == "threads":
        try:
            return int(text)
        except ValueError:
            raise ValueError(f"threads is a whole number, not {text!r}") from None
    return text


def main(argv=None):
    import argparse

    parser = argparse.ArgumentParser(
        prog="python3 -m orbelin.sweep",
        description="Runs every combination of the --set values from BASE.orbl and writes "
                    "FOLDER/<n>.orbl and FOLDER/sweep.csv. Run again, it skips the "
                    "combinations already done.")
    parser.add_argument("base", metavar="BASE.orbl")
    parser.add_argument("--set", action="append", default=[], metavar="NAME=V1,V2,...",
                        help="values of dt, A1 ... D3, kind, power_pe, blockade, engine, "
                             "threads or off (repeatable)")
    parser.add_argument("--steps", type=int, required=True, metavar="N")
    parser.add_argument("--out", required=True, metavar="FOLDER")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a Dask scheduler, e.g. tcp://host:8786 (default: this machine)")
    args = parser.parse_args(argv)

    grid = {}
    try:
        for item in args.set:
            name, sep, values = item.partition("=")
            if not sep:
                raise ValueError(f"--set takes NAME=V1,V2,..., not {item!r}")
            if name in grid:
                raise ValueError(f"{name!r} is set twice")
            texts = values.split(",") if values else []
            grid[name] = [_option_value(name, t) if name in OPTION_NAMES else t for t in texts]
        base = load(args.base)
        _check_grid(base, grid, {})  # before connecting to anything
        client = None
        if args.scheduler:
            from distributed import Client

            client = Client(args.scheduler)
        try:
            rows = sweep(base, grid, args.steps, client=client, out=args.out)
        finally:
            if client is not None:
                client.close()
    except (ValueError, TypeError) as e:
        parser.error(str(e))
    except OSError as e:
        print(f"orbelin.sweep: {e}", file=sys.stderr)
        return 2

    for n, row in enumerate(rows):
        values = " ".join(f"{k}={_text(row[k])}" for k in grid)
        print(f"{n}: {values} steps={row['steps']}" + (f" {row['fault']}" if row["fault"] else ""))
    print(f"wrote {Path(args.out) / TABLE_NAME}")
    return 0
