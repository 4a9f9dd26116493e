"""python3 -m orbelin.sweep: a sweep from the shell."""

import sys
from pathlib import Path

from ._orbelin import load
from ._sweep import sweep
from ._sweep_folder import TABLE, SweepFolderError
from ._sweep_grid import OPTION_NAMES, Grid, value_text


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


def _parser():
    import argparse

    parser = argparse.ArgumentParser(
        prog="python3 -m orbelin.sweep",
        description="Runs every combination of the --set values from BASE.orbl and writes "
                    "FOLDER/<n>.orbl and FOLDER/sweep.csv. Run again, it does only the "
                    "combinations not done yet.")
    parser.add_argument("base", metavar="BASE.orbl")
    parser.add_argument("--set", action="append", default=[], metavar="NAME=V1,V2,...",
                        help="values of dt, A1 ... D3, kind, power_pe, blockade, engine or "
                             "threads (repeatable); every combination is run")
    parser.add_argument("--steps", type=int, required=True, metavar="N")
    parser.add_argument("--out", required=True, metavar="FOLDER")
    parser.add_argument("--kind", choices=("gravon", "taon"),
                        help="the particle kind of every run (default gravon)")
    parser.add_argument("--off", metavar="pe,pes1,pes2",
                        help="the interactions switched off in every run")
    parser.add_argument("--indicators", action="store_true",
                        help="measure every run's indicators (r_max, d_min, escape_step, "
                             "kinetic energy, megno, lyapunov) into the table")
    parser.add_argument("--overwrite", action="store_true",
                        help="start afresh in a FOLDER that holds another sweep")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a Dask scheduler, e.g. tcp://host:8786 (default: this machine)")
    return parser


def main(argv=None):
    parser = _parser()
    args = parser.parse_args(argv)
    if args.steps < 0:
        parser.error(f"--steps must be 0 or more, not {args.steps}")
    fixed = {}
    if args.kind:
        fixed["kind"] = args.kind
    if args.off is not None:
        fixed["off"] = args.off
    grid = {}
    try:
        for item in args.set:
            name, sep, values = item.partition("=")
            if not sep:
                raise ValueError(f"--set takes NAME=V1,V2,..., not {item!r}")
            if name in grid:
                raise ValueError(f"{name!r} is set twice")
            if name == "off":
                raise ValueError("off is a fixed option: --off pes1,pes2")
            texts = values.split(",") if values else []
            grid[name] = [_option_value(name, t) if name in OPTION_NAMES else t for t in texts]
        base = load(args.base)
        Grid(base, grid, fixed)  # before connecting to anything
        client = None
        if args.scheduler:
            from distributed import Client

            client = Client(args.scheduler)
        try:
            rows = sweep(base, grid, args.steps, client=client, out=args.out,
                         overwrite=args.overwrite, indicators=args.indicators, **fixed)
        finally:
            if client is not None:
                client.close()
    except (ValueError, TypeError) as e:
        parser.error(str(e))
    except (SweepFolderError, OSError) as e:
        print(f"orbelin.sweep: {e}", file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        # The rows done are in the folder; the same command goes on from there.
        print("orbelin.sweep: stopped; the same command goes on where this one stopped",
              file=sys.stderr)
        return 130

    for n, row in enumerate(rows):
        values = " ".join(f"{k}={value_text(row[k])}" for k in grid)
        print(f"{n}: {values} steps={row['steps']}" + (f" {row['fault']}" if row["fault"] else ""))
    print(f"wrote {Path(args.out) / TABLE}")
    return 0
