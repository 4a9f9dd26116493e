"""Maps of a sweep: the runs' outcomes, or one indicator, over two of the
sweep's parameters, a cell per run, drawn with matplotlib (Agg, no display
needed)."""

import io
import math
import os
from pathlib import Path

import numpy as np

from ._outcome import outcome
from ._sweep_grid import PARAMETER_NAMES, value_text
from ._sweep_table import read_rows

# What a map can show: the outcome of each run, or one indicator.
VALUES = ("outcome", "megno", "lyapunov", "r_max", "d_min", "kinetic_energy_start",
          "kinetic_energy_end")
# The chaos indicators describe bound motion: runs coming apart are marked.
BOUND_ONLY = ("megno", "lyapunov")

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
# faulted is a fault: it did not finish. Expanding runs are purple, a colour
# no scale of these maps has.
MARKS = (("fault", "fault", "#303030", "xx", "#ffffff"),
         ("escape", "escaped", "#ffffff", "///", "#303030"),
         ("expanding", "expanding", "#c2a5cf", "\\\\\\", "#40004b"),
         ("no value", "no value", "#a0a0a0", "", "#a0a0a0"))
# The outcome map: every run is one of these.
OUTCOME_MARKS = (("regular", "regular", "#4575b4", "", "#4575b4"),
                 ("chaotic", "chaotic", "#d73027", "", "#d73027")) + MARKS
OUTCOME_KIND = {"escaped": "escape"}

# Tick labels: at least this many significant digits; more only where
# neighbours would read the same.
LABEL_DIGITS = 4
# The user's own text labels a value when it is no longer than this.
LABEL_LENGTH = 8
# Tick label font in pixels (matplotlib's 10 points at 100 dots per inch), a
# character's width and the room kept between labels.
LABEL_PIXELS = 10 * 100 / 72
# Run numbers in the cells, when they fit: points and pixels.
NUMBER_POINTS = 7
NUMBER_PIXELS = NUMBER_POINTS * 100 / 72
CHARACTER_WIDTH = 0.62
LABEL_GAP = 6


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

    def decimal(self):
        """The number as the decimal text it was written as: a float 0.001 is
        the "0.001" a grid reads exactly in 80 bits."""
        if self.number is None:
            return None
        given = self.given
        if isinstance(given, (float, np.floating)) and not isinstance(given, np.longdouble):
            try:
                return np.longdouble(repr(float(given)))
            except (TypeError, ValueError):
                return self.number
        return self.number

    def double(self):
        return None if self.number is None else float(self.number)

    def short(self, digits=LABEL_DIGITS):
        """A short label: the user's own text when short, else the number
        in `digits` significant digits."""
        if self.number is None:
            return self.text()
        if isinstance(self.given, str) and len(self.given.strip()) <= LABEL_LENGTH:
            text = self.given.strip()
            return text[:-2] if text.endswith(".0") else text
        if self.number == int(self.number) and abs(self.number) < 10 ** digits:
            return str(int(self.number))
        return f"{float(self.number):.{digits}g}"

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


def _matches(taken, wanted):
    """The values of `taken` that `wanted` names: the same 80-bit number
    (or text), else the same decimal text as written (0.001 for "0.001"),
    else the same number in 64 bits; at each stage only a single match
    counts."""
    exact = [v for v in taken if v == wanted]
    if exact or wanted.number is None:
        return exact
    for key in (_Value.decimal, _Value.double):
        found = [v for v in taken if v.number is not None and key(v) == key(wanted)]
        if len(found) == 1:
            return found
    return []


def matching(rows, name, value):
    """The rows whose `name` is `value`, taken as `fixed` takes it; a
    ValueError naming the values there are when none is."""
    taken = _axis(_Value(row[name]) for row in rows)
    found = _matches(taken, _Value(value))
    if not found:
        raise ValueError(f"no run has {name}={value_text(value)}; its values are "
                         f"{', '.join(str(_suggestion(v, taken)) for v in taken)}")
    return [row for row in rows if _Value(row[name]) == found[0]]


def _suggestion(value, taken):
    """The shortest text that picks `value` out of `taken` (an int given as
    such stays one)."""
    given = value.given
    candidates = [value.short(), value.text()] if value.number is not None else []
    if isinstance(given, (str, int, np.integer)) and not isinstance(given, (bool, np.bool_)):
        candidates.insert(1 if isinstance(given, str) else 0,
                          given.strip() if isinstance(given, str) else int(given))
    for candidate in candidates:
        if _matches(taken, _Value(candidate)) == [value]:
            return candidate
    return value.text()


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
        rows = matching(rows, name, value)
    varying = {}
    for name in parameters:
        if name not in (x, y) and name not in fixed:
            taken = _axis(_Value(row[name]) for row in rows)
            if len(taken) > 1:
                varying[name] = taken
    if varying:
        said = "; ".join(f"{name} takes {', '.join(str(_suggestion(v, taken)) for v in taken)}"
                         for name, taken in varying.items())
        example = ", ".join(f"{name!r}: {_suggestion(taken[0], taken)!r}"
                            for name, taken in varying.items())
        raise ValueError(f"a map shows two parameters, and these rows vary more: {said}. "
                         f"Pick one value of each, e.g. fixed={{{example}}}")
    others = [f"{name}={_Value(rows[0][name]).short()}"
              for name in parameters if name not in (x, y)]
    return rows, others


def _grid(rows, x, y, value):
    """The map's values (y by x, NaN where marked or not run), the mark of
    each marked cell, the row of each cell and the two axes."""
    xs = _axis(_Value(row[x]) for row in rows)
    ys = _axis(_Value(row[y]) for row in rows)
    column = {v: i for i, v in enumerate(xs)}
    line = {v: j for j, v in enumerate(ys)}
    cells = np.full((len(ys), len(xs)), np.nan)
    marks = {}
    placed = {}
    for row in rows:
        i, j = column[_Value(row[x])], line[_Value(row[y])]
        if (i, j) in placed:
            raise ValueError(f"more than one run at {x}={xs[i].text()}, {y}={ys[j].text()}")
        placed[(i, j)] = row
        if value == "outcome":
            said = outcome(row)
            marks[(i, j)] = OUTCOME_KIND.get(said, said)
            continue
        with np.errstate(over="ignore", invalid="ignore"):
            number = float(row[value]) if row[value] is not None else math.nan
        if row.get("fault"):
            marks[(i, j)] = "fault"
        elif row.get("escape_step") is not None:
            marks[(i, j)] = "escape"
        elif value in BOUND_ONLY and outcome(row) == "expanding":
            marks[(i, j)] = "expanding"
        elif not math.isfinite(number):
            marks[(i, j)] = "no value"
        else:
            cells[j, i] = number
    return cells, marks, placed, xs, ys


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


def _labels(axis_values):
    """Short labels of an axis's values, with more digits only where
    neighbours would otherwise read the same."""
    texts = [v.short() for v in axis_values]
    for digits in range(LABEL_DIGITS + 1, 22):
        if len(set(texts)) == len(texts):
            break
        texts = [v.short(digits) if texts.count(t) > 1 else t for v, t in zip(axis_values, texts)]
    return texts


def _ticks(axis_values, pixels, across):
    """Every cell's label where they fit along `pixels`; else every k-th.
    across: the labels run across the axis (x), else along it (y)."""
    texts = _labels(axis_values)
    if across:
        room = max(len(t) for t in texts) * CHARACTER_WIDTH * LABEL_PIXELS + LABEL_GAP
    else:
        room = LABEL_PIXELS * 1.25
    cell = pixels / max(1, len(axis_values))
    step = max(1, math.ceil(room / cell))
    places = list(range(0, len(axis_values), step))
    return places, [texts[k] for k in places]


def _run_length(rows, steps):
    """The sweep's steps and the time they span: steps x dt, from the rows'
    dt or the end state's."""
    if steps is None:
        steps = max(row["steps"] for row in rows)
    dts = []
    if "dt" in rows[0]:
        dts = [v.number for v in _axis(_Value(row["dt"]) for row in rows)]
    else:
        state = rows[0].get("structure")
        if state is None and rows[0].get("file") is not None:
            from ._orbelin import load

            try:
                state = load(rows[0]["file"])
            except (OSError, ValueError):
                state = None
        if state is not None:
            dts = [state.dt]
    said = f"{steps:,} steps"
    if dts and all(d is not None for d in dts):
        spans = sorted({f"{float(np.longdouble(steps) * d):.4g}" for d in dts}, key=float)
        said += f", t = {spans[0]}" + (f" to {spans[-1]}" if len(spans) > 1 else "")
    return said


class MapFigure:
    """Mixed into the Figure plot_map returns: a notebook shows it as the
    picture it is, with no %matplotlib needed."""

    def _repr_png_(self):
        data = io.BytesIO()
        self.savefig(data, format="png", dpi=self.dpi)
        return data.getvalue()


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


def plot_map(rows, x, y, value="outcome", path=None, fixed=None, vmin=None, vmax=None,
             cmap=None, size=(800, 640), title=None, numbers=None):
    """Draws what the runs of a sweep did over two of its parameters: a cell
    per run, the axes named after the parameters and labelled with their
    values, the title naming the steps and the time they span.

    rows: what orbelin.sweep(..., indicators=True) returns, an
    orbelin.Sweep, or a sweep folder (or its sweep.csv) written with out=.
    x, y: the parameters along the axes, e.g. "A2" and "dt". value:
    "outcome" (the default: each run regular, chaotic, expanding, escaped,
    fault or no value, see orbelin.outcome), or one indicator: "megno",
    "lyapunov", "r_max", "d_min", "kinetic_energy_start" or
    "kinetic_energy_end", with a colour bar named after it.

    fixed: when the rows vary more parameters than x and y, the value of
    each other one (e.g. fixed={"B2": "0.3"}, or 0.3: a value is found as
    the grid took it); without it such rows are refused, naming the
    parameters that vary and values to fix them at.

    In a map of an indicator, runs that ended by a fault are drawn dark and
    cross-hatched, runs that escaped (escape_step not None) white and
    hatched, runs without a value (NaN) grey, and in maps of megno and
    lyapunov, which describe bound motion, expanding runs purple and
    hatched; the legend counts each. None of them is a colour of the scale.
    Cells of runs not in the rows stay empty.

    Colour range: megno 0 to 4 (2 is regular), lyapunov from 0, the others
    from the values drawn; vmin and vmax override, and the colour bar's ends
    point out when values lie beyond them. cmap: a matplotlib colour map.

    size: the picture in pixels (width, height). path: where to write it
    (PNG, or the format its extension names). numbers: write each run's
    number n in its cell (None: where the cells have room for it), the way
    to the run behind a cell: orbelin.Sweep(folder).show(n).

    Returns the matplotlib Figure (shown as a picture in a notebook):
    figure.axes[0] is the map, figure.axes[1] its colour bar (an indicator's
    map only). Each kind of marked cell is a collection of the map with its
    name as gid ("fault", "escape", "expanding", "no value", and in the
    outcome map "regular" and "chaotic").
    """
    try:
        from matplotlib.collections import PatchCollection
        from matplotlib.figure import Figure
        from matplotlib.patches import Patch, Rectangle
    except ImportError as e:
        raise ImportError("orbelin.plot_map draws with matplotlib: install it (Debian: "
                          "apt-get install python3-matplotlib)") from e
    from ._sweep_open import Sweep

    if value not in VALUES:
        raise ValueError(f"value={value!r}: a map shows one of {', '.join(VALUES)}")
    steps = None
    if isinstance(rows, (str, os.PathLike)) and Path(rows).is_dir() and \
            not (Path(rows) / "sweep.json").exists():
        rows = read_rows(rows)
    elif isinstance(rows, (str, os.PathLike)) and Path(rows).is_dir():
        rows = Sweep(rows)
    elif isinstance(rows, (str, os.PathLike)):
        rows = read_rows(rows)
    if isinstance(rows, Sweep):
        steps = rows.steps
    rows = list(rows)
    if not rows:
        raise ValueError("no rows to draw")
    needed = "megno" if value == "outcome" else value
    if needed not in rows[0]:
        raise ValueError(f"these rows have no {needed}: run the sweep with indicators=True "
                         f"(--indicators)")
    rows, others = _select(rows, x, y, dict(fixed or {}))
    cells, marks, placed, xs, ys = _grid(rows, x, y, value)

    dpi = 100
    width, height = size
    figure_type = type("MapFigure", (MapFigure, Figure), {})
    figure = figure_type(figsize=(width / dpi, height / dpi), dpi=dpi, layout="constrained")
    axes = figure.add_subplot()
    edges_x = np.arange(len(xs) + 1) - 0.5
    edges_y = np.arange(len(ys) + 1) - 0.5
    if value != "outcome":
        low, high, extend = _colour_range(value, cells, vmin, vmax)
        mesh = axes.pcolormesh(edges_x, edges_y, np.ma.masked_invalid(cells),
                               cmap=cmap or COLOUR_MAPS.get(value, "viridis"), vmin=low,
                               vmax=high)
        bar = figure.colorbar(mesh, ax=axes, extend=extend)
        bar.set_label(LABELS.get(value, value))

    handles = []
    for kind, text, face, hatch, hatch_colour in (OUTCOME_MARKS if value == "outcome"
                                                  else MARKS):
        places = [cell for cell, mark in marks.items() if mark == kind]
        if not places:
            continue
        # The hatch takes the edge colour; the cell's own edge stays unpainted.
        collection = PatchCollection(
            [Rectangle((i - 0.5, j - 0.5), 1, 1) for i, j in sorted(places)],
            facecolor=face, edgecolor=hatch_colour, hatch=hatch or None, linewidth=0)
        collection.set_gid(kind)
        axes.add_collection(collection)
        handles.append(Patch(facecolor=face, edgecolor=hatch_colour, hatch=hatch or None,
                             label=f"{text} ({len(places)})"))
    if handles:
        axes.legend(handles=handles, loc="lower left", bbox_to_anchor=(0, 1.0), ncols=3,
                    frameon=False, fontsize="small")

    axes.set_xlim(edges_x[0], edges_x[-1])
    axes.set_ylim(edges_y[0], edges_y[-1])
    axes.set_xlabel(x)
    axes.set_ylabel(y)
    # The map takes about three quarters of the picture each way.
    places, texts = _ticks(xs, 0.75 * width, across=True)
    axes.set_xticks(places, texts)
    places, texts = _ticks(ys, 0.75 * height, across=False)
    axes.set_yticks(places, texts)
    axes.set_facecolor("white")
    axes.format_coord = _pointer_text(placed, xs, ys, x, y, value)
    if numbers is None:
        widest = max((len(str(row.get("n", ""))) for row in placed.values()), default=0)
        numbers = (0.75 * width / len(xs) >= widest * NUMBER_PIXELS * CHARACTER_WIDTH + LABEL_GAP
                   and 0.75 * height / len(ys) >= NUMBER_PIXELS * 1.6)
    if numbers:
        for (i, j), row in sorted(placed.items()):
            if "n" in row:
                axes.text(i, j, str(row["n"]), ha="center", va="center", fontsize=NUMBER_POINTS,
                          color="#202020", gid="n",
                          bbox={"boxstyle": "round,pad=0.15", "facecolor": "white",
                                "edgecolor": "none", "alpha": 0.75})
    if title is None:
        shown = "outcome" if value == "outcome" else value
        title = (f"{shown} over {x} and {y} after {_run_length(rows, steps)}"
                 + (f" ({', '.join(others)})" if others else ""))
    figure.suptitle(title)

    if path is not None:
        _save(figure, path, dpi)
    return figure


def _pointer_text(placed, xs, ys, x, y, value):
    """What an interactive window's status line says under the pointer:
    the run's number, its values and what it did."""
    def text(px, py):
        row = placed.get((int(round(px)), int(round(py))))
        if row is None:
            return ""
        said = [f"n={row['n']}"] if "n" in row else []
        said += [f"{x}={value_text(row[x])}", f"{y}={value_text(row[y])}",
                 f"outcome={outcome(row)}"]
        if value != "outcome":
            said.append(f"{value}={row[value]}")
        return " ".join(said)
    return text
