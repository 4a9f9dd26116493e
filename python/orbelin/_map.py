"""Maps of a sweep: one indicator over two of the sweep's parameters, a cell
per run, drawn with matplotlib (Agg, no display needed)."""

import math
import os
from pathlib import Path

import numpy as np

from ._sweep_grid import PARAMETER_NAMES, value_text
from ._sweep_table import read_rows

# The indicators a map can show.
VALUES = ("megno", "lyapunov", "r_max", "d_min", "kinetic_energy_start", "kinetic_energy_end")

# Colour ranges; None: from the values drawn. MEGNO as the field draws it,
# clipped around 2 (regular), so that a few wild runs do not flatten the
# rest; Lyapunov from 0, since negative estimates are only noise.
RANGES = {"megno": (0.0, 4.0), "lyapunov": (0.0, None)}
# A diverging map for MEGNO puts 2 (regular) at its pale middle, below it
# (towards an equilibrium) blue, above it (chaos) red.
COLOUR_MAPS = {"megno": "RdYlBu_r", "lyapunov": "magma"}
LABELS = {"megno": r"megno $\langle Y\rangle$", "lyapunov": "lyapunov (per unit of time)"}

# Cells that are no value of the colour scale: (kind, legend text, face colour,
# hatch, hatch colour), in order of precedence. A run that escaped and then
# faulted is a fault: it did not finish.
MARKS = (("fault", "fault", "#303030", "xx", "#ffffff"),
         ("escape", "escaped", "#ffffff", "///", "#303030"),
         ("no value", "no value", "#a0a0a0", "", "#a0a0a0"))

# At most about this many value labels along an axis.
TICKS = 10


class _Value:
    """One value of a parameter: equal for every spelling of one number
    ("0.5", np.longdouble("0.5"), "0.50"), ordered by number."""

    def __init__(self, value):
        self.given = value
        self.number = None
        if not isinstance(value, (bool, np.bool_, list, tuple, bytes)):
            try:
                self.number = np.longdouble(value)
            except (TypeError, ValueError):
                pass
        if self.number is not None and not np.isfinite(self.number):
            self.number = None
        self.key = self.number.tobytes()[:10] if self.number is not None else value_text(value)

    def __eq__(self, other):
        return self.key == other.key

    def __hash__(self):
        return hash(self.key)

    def text(self):
        """The value as the runs took it, the same from a sweep's rows and
        from its table: "0.4" and np.longdouble("0.4") are 0.4, 2 and "2.0"
        are 2."""
        if self.number is None:
            return value_text(self.given)
        text = str(self.number)
        return text[:-2] if text.endswith(".0") else text


def _axis(values):
    """The distinct values in axis order: by number when all are numbers,
    otherwise in the order met."""
    distinct = list(dict.fromkeys(values))
    if all(v.number is not None for v in distinct):
        distinct.sort(key=lambda v: v.number)
    return distinct


def _select(rows, x, y, fixed):
    """The rows of the map: those matching `fixed`, with only x and y varying."""
    parameters = [name for name in PARAMETER_NAMES if name in rows[0]]
    for name, wanted in (("x", x), ("y", y)):
        if wanted not in parameters:
            raise ValueError(f"{name}={wanted!r} is no parameter of these rows; they have "
                             f"{', '.join(parameters) or 'none'}")
    if x == y:
        raise ValueError(f"x and y are both {x!r}: a map needs two parameters")
    for name, value in fixed.items():
        if name not in parameters:
            raise ValueError(f"fixed {name!r} is no parameter of these rows; they have "
                             f"{', '.join(parameters)}")
        if name in (x, y):
            raise ValueError(f"{name!r} is an axis of the map and cannot be fixed")
        wanted = _Value(value)
        taken = _axis(_Value(row[name]) for row in rows)
        rows = [row for row in rows if _Value(row[name]) == wanted]
        if not rows:
            raise ValueError(f"no run has {name}={value_text(value)}; its values are "
                             f"{', '.join(v.text() for v in taken)}")
    varying = {}
    for name in parameters:
        if name not in (x, y) and name not in fixed:
            taken = _axis(_Value(row[name]) for row in rows)
            if len(taken) > 1:
                varying[name] = taken
    if varying:
        said = "; ".join(f"{name} takes {', '.join(v.text() for v in taken)}"
                         for name, taken in varying.items())
        example = ", ".join(f"{name!r}: {taken[0].text()}" for name, taken in varying.items())
        raise ValueError(f"a map shows two parameters, and these rows vary more: {said}. "
                         f"Pick one value of each, e.g. fixed={{{example}}}")
    others = [f"{name}={_Value(rows[0][name]).text()}"
              for name in parameters if name not in (x, y)]
    return rows, others


def _grid(rows, x, y, value):
    """The map's values (y by x, NaN where marked or not run), the mark of
    each marked cell and the two axes."""
    xs = _axis(_Value(row[x]) for row in rows)
    ys = _axis(_Value(row[y]) for row in rows)
    column = {v: i for i, v in enumerate(xs)}
    line = {v: j for j, v in enumerate(ys)}
    cells = np.full((len(ys), len(xs)), np.nan)
    marks = {}
    seen = set()
    for row in rows:
        i, j = column[_Value(row[x])], line[_Value(row[y])]
        if (i, j) in seen:
            raise ValueError(f"more than one run at {x}={xs[i].text()}, {y}={ys[j].text()}")
        seen.add((i, j))
        with np.errstate(over="ignore", invalid="ignore"):
            number = float(row[value]) if row[value] is not None else math.nan
        if row.get("fault"):
            marks[(i, j)] = "fault"
        elif row.get("escape_step") is not None:
            marks[(i, j)] = "escape"
        elif not math.isfinite(number):
            marks[(i, j)] = "no value"
        else:
            cells[j, i] = number
    return cells, marks, xs, ys


def _colour_range(value, cells, vmin, vmax):
    low, high = RANGES.get(value, (None, None))
    low = vmin if vmin is not None else low
    high = vmax if vmax is not None else high
    drawn = cells[np.isfinite(cells)]
    if low is None:
        low = float(drawn.min()) if drawn.size else 0.0
    if high is None:
        high = float(drawn.max()) if drawn.size else low + 1.0
    if high <= low:
        # One value everywhere: a range around it.
        spread = abs(low) * 0.05 or 0.5
        low, high = low - spread, low + spread
    below = drawn.size and drawn.min() < low
    above = drawn.size and drawn.max() > high
    extend = {(False, False): "neither", (True, False): "min", (False, True): "max",
              (True, True): "both"}[(bool(below), bool(above))]
    return low, high, extend


def _ticks(axis_values):
    step = max(1, math.ceil(len(axis_values) / TICKS))
    places = list(range(0, len(axis_values), step))
    return places, [axis_values[k].text() for k in places]


def _save(figure, path, dpi):
    """The picture in `path`, whole, or the file as it was."""
    path = Path(path)
    form = path.suffix[1:].lower() or "png"
    partial = path.with_name(path.name + ".part")
    try:
        figure.savefig(partial, format=form, dpi=dpi)
        os.replace(partial, path)
    finally:
        if partial.exists():
            partial.unlink()


def plot_map(rows, x, y, value="megno", path=None, fixed=None, vmin=None, vmax=None, cmap=None,
             size=(800, 640), title=None):
    """Draws one indicator of a sweep over two of its parameters: a cell per
    run, a colour bar named after the indicator, the axes named after the
    parameters and labelled with their values.

    rows: what orbelin.sweep(..., indicators=True) returns, or a sweep
    folder (or its sweep.csv) written with out=. x, y: the parameters along
    the axes, e.g. "A2" and "dt". value: "megno", "lyapunov", "r_max",
    "d_min", "kinetic_energy_start" or "kinetic_energy_end".

    fixed: when the rows vary more parameters than x and y, the value of
    each other one (e.g. fixed={"B2": "0.3"}); without it such rows are
    refused, naming the parameters that vary.

    Runs that ended by a fault are drawn dark and cross-hatched, runs that
    escaped (escape_step not None) white and hatched, runs without a value
    (NaN) grey; the legend counts each. None of them is a colour of the
    scale. Cells of runs not in the rows stay empty.

    Colour range: megno 0 to 4 (2 is regular), lyapunov from 0, the others
    from the values drawn; vmin and vmax override, and the colour bar's ends
    point out when values lie beyond them. cmap: a matplotlib colour map.

    size: the picture in pixels (width, height). path: where to write it
    (PNG, or the format its extension names).

    Returns the matplotlib Figure: figure.axes[0] is the map,
    figure.axes[1] its colour bar. Each mark's cells are the collection of
    the map with that mark's name as gid ("fault", "escape", "no value").
    """
    try:
        from matplotlib.collections import PatchCollection
        from matplotlib.figure import Figure
        from matplotlib.patches import Patch, Rectangle
    except ImportError as e:
        raise ImportError("orbelin.plot_map draws with matplotlib: install it (Debian: "
                          "apt-get install python3-matplotlib)") from e

    if value not in VALUES:
        raise ValueError(f"value={value!r}: a map shows one of {', '.join(VALUES)}")
    if isinstance(rows, (str, os.PathLike)):
        rows = read_rows(rows)
    rows = list(rows)
    if not rows:
        raise ValueError("no rows to draw")
    if value not in rows[0]:
        raise ValueError(f"these rows have no {value}: run the sweep with indicators=True "
                         f"(--indicators)")
    rows, others = _select(rows, x, y, dict(fixed or {}))
    cells, marks, xs, ys = _grid(rows, x, y, value)
    low, high, extend = _colour_range(value, cells, vmin, vmax)

    dpi = 100
    width, height = size
    figure = Figure(figsize=(width / dpi, height / dpi), dpi=dpi, layout="constrained")
    axes = figure.add_subplot()
    edges_x = np.arange(len(xs) + 1) - 0.5
    edges_y = np.arange(len(ys) + 1) - 0.5
    mesh = axes.pcolormesh(edges_x, edges_y, np.ma.masked_invalid(cells),
                           cmap=cmap or COLOUR_MAPS.get(value, "viridis"), vmin=low, vmax=high)
    bar = figure.colorbar(mesh, ax=axes, extend=extend)
    bar.set_label(LABELS.get(value, value))

    handles = []
    for kind, text, face, hatch, hatch_colour in MARKS:
        places = [cell for cell, mark in marks.items() if mark == kind]
        if not places:
            continue
        # The hatch takes the edge colour; the cell's own edge stays unpainted.
        collection = PatchCollection(
            [Rectangle((i - 0.5, j - 0.5), 1, 1) for i, j in sorted(places)],
            facecolor=face, edgecolor=hatch_colour, hatch=hatch, linewidth=0)
        collection.set_gid(kind)
        axes.add_collection(collection)
        handles.append(Patch(facecolor=face, edgecolor=hatch_colour, hatch=hatch,
                             label=f"{text} ({len(places)})"))
    if handles:
        axes.legend(handles=handles, loc="lower left", bbox_to_anchor=(0, 1.0), ncols=3,
                    frameon=False, fontsize="small")

    axes.set_xlim(edges_x[0], edges_x[-1])
    axes.set_ylim(edges_y[0], edges_y[-1])
    axes.set_xlabel(x)
    axes.set_ylabel(y)
    places, texts = _ticks(xs)
    axes.set_xticks(places, texts, rotation=45 if len(xs) > 5 else 0,
                    ha="right" if len(xs) > 5 else "center")
    places, texts = _ticks(ys)
    axes.set_yticks(places, texts)
    axes.set_facecolor("white")
    if title is None:
        title = f"{value} over {x} and {y}" + (f" ({', '.join(others)})" if others else "")
    figure.suptitle(title)

    if path is not None:
        _save(figure, path, dpi)
    return figure
