"""python3 -m orbelin.sweep: a sweep from the shell."""

import re
import sys
from decimal import Decimal, InvalidOperation
from pathlib import Path

from ._map import VALUES as MAP_VALUES, plot_map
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


def _decimal_text(number):
    text = format(number.normalize(), "f")
    return "0" if text == "-0" else text


def _range_values(name, text):
    """FIRST:LAST:COUNT, COUNT evenly spaced values from FIRST to LAST, as
    decimal texts (0.4:2:5 is 0.4,0.8,1.2,1.6,2), or None for a plain list."""
    match = re.fullmatch(r"([^:,]*):([^:,]*):([^:,]*)", text)
    if not match:
        return None
    try:
        first, last = Decimal(match.group(1)), Decimal(match.group(2))
        count = int(match.group(3))
        if not (first.is_finite() and last.is_finite()) or count < 1 or \
                (count == 1 and first != last):
            raise ValueError
    except (InvalidOperation, ValueError):
        raise ValueError(f"{name}={text}: a range is FIRST:LAST:COUNT, two numbers and a count "
                         f"of 2 or more, e.g. {name}=0.5:2:61") from None
    if count == 1:
        return [_decimal_text(first)]
    return [_decimal_text(first + (last - first) * k / (count - 1)) for k in range(count)]


def _parser():
    import argparse

    parser = argparse.ArgumentParser(
        prog="python3 -m orbelin.sweep",
        description="Runs every combination of the --set values from BASE.orbl and writes "
                    "FOLDER/<n>.orbl and FOLDER/sweep.csv. Run again, it does only the "
                    "combinations not done yet.",
        epilog="python3 -m orbelin.sweep FOLDER --show N runs run N of the sweep in FOLDER "
               "again and opens it in the program (see --show --help).")
    parser.add_argument("base", metavar="BASE.orbl")
    parser.add_argument("--set", action="append", default=[], metavar="NAME=V1,V2,...",
                        help="values of dt, A1 ... D3, kind, power_pe, blockade, engine or "
                             "threads (repeatable); every combination is run. For dt and the "
                             "constants, NAME=FIRST:LAST:COUNT gives COUNT evenly spaced values")
    parser.add_argument("--steps", type=int, required=True, metavar="N")
    parser.add_argument("--out", required=True, metavar="FOLDER")
    parser.add_argument("--kind", choices=("gravon", "taon"),
                        help="the particle kind of every run (default gravon)")
    parser.add_argument("--off", metavar="pe,pes1,pes2",
                        help="the interactions switched off in every run")
    parser.add_argument("--indicators", action="store_true",
                        help="measure every run's indicators (r_max, d_min, escape_step, "
                             "kinetic energy, megno, lyapunov) into the table")
    parser.add_argument("--map", metavar="X,Y",
                        help="draws FOLDER/map-VALUE.png: the outcome of every run, or the "
                             "--value indicator, over the two --set parameters X and Y "
                             "(with --indicators)")
    parser.add_argument("--value", choices=MAP_VALUES, default="outcome",
                        help="what the map shows (default outcome: regular, chaotic, "
                             "expanding, escaped or fault)")
    parser.add_argument("--overwrite", action="store_true",
                        help="start afresh in a FOLDER that holds another sweep")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a Dask scheduler, e.g. tcp://host:8786 (default: this machine)")
    return parser


def _show_parser():
    import argparse

    parser = argparse.ArgumentParser(
        prog="python3 -m orbelin.sweep",
        usage="%(prog)s FOLDER --show N [--record FILE.orbr] [--every K]",
        description="Runs run N of the sweep in FOLDER again, checks that it ends as the "
                    "sweep's run did, bit for bit, and opens its record in the program "
                    "(orbelin RECORD), so that every step is in the timeline.")
    parser.add_argument("folder", metavar="FOLDER")
    parser.add_argument("--show", type=int, required=True, metavar="N",
                        help="the run's number n (the row of FOLDER/sweep.csv)")
    parser.add_argument("--record", metavar="FILE.orbr",
                        help="where the run file goes (default: a new file in the temporary "
                             "folder)")
    parser.add_argument("--every", type=int, metavar="K",
                        help="a frame every K steps (default 1, or more for a run of more "
                             "than 10,000 steps)")
    return parser


def show(argv):
    """FOLDER --show N: run N again, checked, and opened in the program."""
    from ._sweep_open import Sweep, SweepMismatchError

    parser = _show_parser()
    args = parser.parse_args(argv)
    if args.every is not None and args.every < 1:
        parser.error(f"--every must be 1 or more, not {args.every}")
    try:
        opened = Sweep(args.folder)
        record = opened.show(args.show, record=args.record, every=args.every)
    except (IndexError, KeyError) as e:
        parser.error(e.args[0] if e.args else str(e))
    except SweepMismatchError as e:
        print(f"orbelin.sweep: {e}", file=sys.stderr)
        return 1
    except (SweepFolderError, OSError, ValueError) as e:
        print(f"orbelin.sweep: {e}", file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        print("orbelin.sweep: stopped", file=sys.stderr)
        return 130
    print(f"{args.show}: {opened.describe(args.show)}: the same end state as the sweep's; "
          f"opening {record} in orbelin")
    return 0


def main(argv=None):
    if argv is None:
        argv = sys.argv[1:]
    if any(a == "--show" or a.startswith("--show=") for a in argv):
        return show(argv)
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
            if name in OPTION_NAMES:
                grid[name] = [_option_value(name, t) for t in values.split(",") if values]
            else:
                grid[name] = _range_values(name, values) or (values.split(",") if values else [])
        axes = _map_axes(args, grid)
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
        if axes:
            picture = Path(args.out) / f"map-{args.value}.png"
            plot_map(rows, *axes, value=args.value, path=picture)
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
    if axes:
        print(f"wrote {picture}")
    return 0


def _map_axes(args, grid):
    """The two parameters of --map, checked before anything runs; None
    without --map."""
    if args.map is None:
        return None
    axes = args.map.split(",")
    if len(axes) != 2 or axes[0] == axes[1]:
        raise ValueError(f"--map takes two different --set parameters X,Y, not {args.map!r}")
    if not args.indicators:
        raise ValueError("--map draws the indicators: give --indicators too")
    for name in axes:
        if name not in grid:
            raise ValueError(f"--map {args.map}: {name} is not a --set parameter "
                             f"(they are {', '.join(grid) or 'none'})")
    others = [name for name, values in grid.items() if name not in axes and len(values) > 1]
    if others:
        raise ValueError(f"--map {args.map}: the sweep varies {', '.join(others)} too; a map "
                         f"shows two parameters, so give the others one value each")
    return axes
