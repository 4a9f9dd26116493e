"""Maps of a sweep: a picture of the size asked, its colour bar and axes
named, and the runs that faulted, escaped or have no value drawn as marks
at their own cells, not as colours of the scale; from the rows of a sweep,
from its folder and from the command line."""

import base64
import json
import re
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest
from matplotlib.colors import to_rgb
from matplotlib.image import imread

import orbelin

DT = ["0", "0.01", "0.1"]
B2 = ["0", "0.3", "0.4"]
A2 = [1, 2]
STEPS = 100


def parting_pair():
    """Slots 21 and 22 one unit apart, moving apart at speed 1. Over 100
    steps: with B2 = 0 the first step faults (a range constant of 0); with
    dt = 0 no time passes, so MEGNO has no value; with dt = 0.1 the pair
    passes 10 times its start distance from the centroid (escapes); with
    dt = 0.01 it stays, spreading to three times its start size (expanding:
    its MEGNO says nothing of chaos)."""
    s = orbelin.Structure()
    for name in s.constants:
        s.constants[name] = 1
    s.constants.update(B2="0.3", C2="0.671", D2="1.2", B3="0.3", C3="0.671", D3="1.2")
    p = np.zeros((60, 3))
    p[20, 0], p[21, 0] = -0.5, 0.5
    s.positions = p
    u = np.zeros((60, 3))
    u[20, 0], u[21, 0] = -1, 1
    s.velocities = u
    present = np.zeros(60, bool)
    present[20:22] = True
    s.present = present
    return s


# The mark of each cell (column of dt, line of B2); the others have values.
MARKED = {(0, 0): "fault", (1, 0): "fault", (2, 0): "fault",
          (0, 1): "no value", (0, 2): "no value", (2, 1): "escape", (2, 2): "escape"}
VALUED = [(1, 1), (1, 2)]
# Marked in maps of the chaos indicators, which describe bound motion.
EXPANDING = {(1, 1): "expanding", (1, 2): "expanding"}
# Maps of a value every run has: only faults and escapes are marked.
MARKED_WITH_VALUES = {cell: mark for cell, mark in MARKED.items() if mark != "no value"}


@pytest.fixture(scope="module")
def swept(tmp_path_factory):
    """The rows of a sweep of dt, B2 and A2 and the folder that holds it."""
    folder = tmp_path_factory.mktemp("map") / "sweep"
    rows = orbelin.sweep(parting_pair(), {"A2": A2, "B2": B2, "dt": DT}, STEPS, out=folder,
                         indicators=True)
    faulted = {(r["dt"], r["B2"]) for r in rows if r["fault"]}
    escaped = {(r["dt"], r["B2"]) for r in rows if r["escape_step"] is not None and not r["fault"]}
    # The fixture is what its docstring says.
    assert faulted == {(dt, "0") for dt in DT}
    assert escaped == {("0.1", "0.3"), ("0.1", "0.4")}
    return rows, folder


def png_size(path):
    header = path.read_bytes()[:24]
    assert header[:8] == b"\x89PNG\r\n\x1a\n"
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


def cell_pixels(figure, picture, i, j):
    """The pixels of the middle half of cell (i, j) in the written picture."""
    axes = figure.axes[0]
    (left, bottom), (right, top) = axes.transData.transform([(i - 0.25, j - 0.25),
                                                             (i + 0.25, j + 0.25)])
    height = picture.shape[0]
    return picture[int(height - top) + 1:int(height - bottom), int(left) + 1:int(right), :3]


def share(pixels, colour):
    """The share of `pixels` within a small distance of `colour`."""
    return np.mean(np.abs(pixels - np.array(to_rgb(colour))).max(axis=-1) < 0.03)


def marked_cells(figure):
    """gid -> the cells of that mark's collection."""
    found = {}
    for collection in figure.axes[0].collections:
        if collection.get_gid():
            for path in collection.get_paths():
                x, y = path.vertices.min(axis=0) + 0.5
                found[(round(x), round(y))] = collection.get_gid()
    return found


@pytest.mark.parametrize("value, marked", [("megno", {**MARKED, **EXPANDING}),
                                           ("d_min", MARKED_WITH_VALUES)])
def test_a_map_names_its_axes_and_colour_bar_and_marks_faulted_escaped_and_empty_runs(
        swept, tmp_path, value, marked):
    rows, _ = swept
    path = tmp_path / "map.png"
    figure = orbelin.plot_map(rows, x="dt", y="B2", value=value, path=path, fixed={"A2": 1},
                              size=(640, 480))
    assert png_size(path) == (640, 480)
    axes, bar = figure.axes
    assert (axes.get_xlabel(), axes.get_ylabel()) == ("dt", "B2")
    assert [t.get_text() for t in axes.get_xticklabels()] == DT
    assert [t.get_text() for t in axes.get_yticklabels()] == B2
    assert value in bar.get_ylabel()
    mesh = axes.collections[0]
    if value == "megno":
        assert mesh.get_clim() == (0, 4)  # MEGNO's range around 2
    assert any("A2=1" in text.get_text() for text in figure.texts)  # the title
    assert sorted(t.get_text().split(" (")[0] for t in axes.get_legend().get_texts()) == \
        sorted({"fault": "fault", "escape": "escaped", "no value": "no value",
                "expanding": "expanding"}[mark] for mark in set(marked.values()))

    assert marked_cells(figure) == marked
    picture = imread(path)
    drawn = {(DT.index(r["dt"]), B2.index(r["B2"])): float(r[value])
             for r in rows if r["A2"] == 1}
    for cell in VALUED:
        if cell not in marked:
            assert share(cell_pixels(figure, picture, *cell),
                         mesh.cmap(mesh.norm(drawn[cell]))) > 0.95
    for cell, mark in marked.items():
        pixels = cell_pixels(figure, picture, *cell)
        # The hatch's thin lines: a few pixels of exactly their colour.
        if mark == "fault":  # dark, hatched in white
            assert share(pixels, "#303030") > 0.4 and share(pixels, "white") > 0.02
        elif mark == "escape":  # white, hatched in dark
            assert share(pixels, "white") > 0.4 and share(pixels, "#303030") > 0.02
        elif mark == "expanding":  # purple, hatched in dark purple
            assert share(pixels, "#c2a5cf") > 0.4 and share(pixels, "#40004b") > 0.02
        else:
            assert share(pixels, "#a0a0a0") > 0.95


def test_a_map_of_a_sweep_folder_is_the_map_of_its_rows(swept, tmp_path):
    rows, folder = swept
    from_rows = orbelin.plot_map(rows, "dt", "B2", "r_max", path=tmp_path / "rows.png",
                                 fixed={"A2": "2"})
    from_folder = orbelin.plot_map(folder, "dt", "B2", "r_max", path=tmp_path / "folder.png",
                                   fixed={"A2": 2})
    assert (tmp_path / "rows.png").read_bytes() == (tmp_path / "folder.png").read_bytes()
    assert marked_cells(from_folder) == MARKED_WITH_VALUES
    low, high = from_rows.axes[0].collections[0].get_clim()
    valued = [float(r["r_max"]) for r in rows
              if r["A2"] == 2 and not r["fault"] and r["escape_step"] is None]
    assert (low, high) == (min(valued), max(valued))


@pytest.mark.parametrize("arguments, message", [
    (dict(x="dt", y="B2"), "these rows vary more: A2 takes 1, 2. Pick one value of each, "
                           "e.g. fixed={'A2': 1}"),
    (dict(x="dt", y="B2", fixed={"A2": 3}), "no run has A2=3; its values are 1, 2"),
    (dict(x="dt", y="D2", fixed={"A2": 1}), "y='D2' is no parameter of these rows; they have "
                                            "dt, A2, B2"),
    (dict(x="dt", y="dt", fixed={"A2": 1}), "x and y are both 'dt'"),
    (dict(x="dt", y="B2", fixed={"A2": 1}, value="escape"), "a map shows one of outcome, megno"),
])
def test_a_map_refuses_what_it_cannot_draw_in_words(swept, tmp_path, arguments, message):
    rows, _ = swept
    with pytest.raises(ValueError, match=re.escape(message)):
        orbelin.plot_map(rows, path=tmp_path / "map.png", **arguments)
    assert not (tmp_path / "map.png").exists()


def test_a_map_needs_the_indicators(tmp_path):
    rows = orbelin.sweep(parting_pair(), {"A2": A2, "dt": DT[1:]}, 10)
    with pytest.raises(ValueError, match="no megno: run the sweep with indicators=True"):
        orbelin.plot_map(rows, "A2", "dt")


def test_the_command_line_draws_the_map_beside_the_table(tmp_path):
    parting_pair().save(tmp_path / "base.orbl")
    out = tmp_path / "out"
    cli = subprocess.run([sys.executable, "-m", "orbelin.sweep", tmp_path / "base.orbl",
                          "--set", "B2=0:0.4:3", "--set", "dt=0,0.01,0.1", "--set", "A2=2",
                          "--steps", str(STEPS), "--out", out, "--indicators", "--map", "dt,B2",
                          "--value", "r_max"], capture_output=True, text=True, timeout=300)
    assert cli.returncode == 0, cli.stderr
    assert f"wrote {out / 'map-r_max.png'}" in cli.stdout
    assert png_size(out / "map-r_max.png") == (800, 640)
    # The range 0:0.4:3 is the values 0, 0.2, 0.4.
    grid = dict(json.loads((out / "sweep.json").read_text())["grid"])
    assert grid["B2"] == [str(np.longdouble(v)) for v in ("0", "0.2", "0.4")]


# --- maps a scientist reads right ---------------------------------------------

def small_sweep(grid, steps=2, **options):
    return orbelin.sweep(parting_pair(), grid, steps, indicators=True, **options)


def tick_texts(labels):
    return [t.get_text() for t in labels]


def test_tick_labels_are_short_and_label_every_cell_where_they_fit():
    # np.float64 values read in 80 bits print as 0.40000000000000000222.
    a2 = list(np.linspace(0.4, 0.62, 12))
    b2 = [np.float64(0.3), "0.40", np.longdouble(1) / 3]
    figure = orbelin.plot_map(small_sweep({"A2": a2, "B2": b2}), "A2", "B2")
    axes = figure.axes[0]
    assert tick_texts(axes.get_xticklabels()) == [f"{v:.4g}" for v in a2]
    assert all(t.get_rotation() == 0 for t in axes.get_xticklabels())
    assert tick_texts(axes.get_yticklabels()) == ["0.3", "0.3333", "0.40"]  # "0.40" as given
    # Sixty values do not fit in 800 pixels: every k-th, still short.
    many = list(np.linspace(0.4, 24, 60))
    figure = orbelin.plot_map(small_sweep({"A2": many, "B2": ["0.3"]}), "A2", "B2")
    texts = tick_texts(figure.axes[0].get_xticklabels())
    assert 6 <= len(texts) < 60 and all(len(t) <= 5 for t in texts)
    # Neighbours that would read the same get the digits that tell them apart.
    close = [np.float64(1.00001), np.float64(1.00002)]
    figure = orbelin.plot_map(small_sweep({"A2": close, "B2": ["0.3"]}), "A2", "B2")
    assert tick_texts(figure.axes[0].get_xticklabels()) == ["1.00001", "1.00002"]


def test_the_title_names_the_steps_and_the_time_they_span(swept, tmp_path):
    rows, folder = swept
    figure = orbelin.plot_map(folder, "dt", "B2", fixed={"A2": 1})
    assert figure._suptitle.get_text() == "outcome over dt and B2 after 100 steps, t = 0 to 10 (A2=1)"
    # dt not swept: the end state's dt (0.02 here) times the steps.
    base = parting_pair()
    base.dt = "0.02"
    for out in (None, tmp_path / "out"):
        rows = orbelin.sweep(base, {"A2": [1, 2], "B2": ["0.3", "0.4"]}, 300, out=out,
                             indicators=True)
        figure = orbelin.plot_map(rows, "A2", "B2", value="r_max")
        assert figure._suptitle.get_text() == "r_max over A2 and B2 after 300 steps, t = 6"


def test_a_fixed_value_is_taken_as_the_grid_took_it_and_refusals_suggest_values_that_work(
        tmp_path):
    for given in (["0.001", "0.002"], [0.001, 0.002]):
        folder = tmp_path / f"sweep-{type(given[0]).__name__}"
        rows = small_sweep({"A2": [1, 2], "B2": ["0.3", "0.4"], "dt": given}, out=folder)
        for source in (rows, folder):
            for wanted in (0.001, "0.001", np.float64(0.001)):
                figure = orbelin.plot_map(source, "A2", "B2", fixed={"dt": wanted})
                assert figure._suptitle.get_text().endswith("t = 0.002 (dt=0.001)"), wanted
            with pytest.raises(ValueError, match="Pick one value of each") as refused:
                orbelin.plot_map(source, "A2", "B2")
            suggested = eval(re.search(r"fixed=(\{.*\})", str(refused.value)).group(1))
            assert suggested == {"dt": "0.001"}
            orbelin.plot_map(source, "A2", "B2", fixed=suggested)
            with pytest.raises(ValueError, match="no run has dt=0.003; its values are "
                                                 "0.001, 0.002$"):
                orbelin.plot_map(source, "A2", "B2", fixed={"dt": 0.003})


def test_an_expanding_ring_is_marked_as_such_not_painted_as_chaos(tmp_path):
    # The ring of taons at A2 = 0.4: at C2 = 0.56 it stays symmetric and
    # spreads out evenly (r_max 1.26 to 3.10: MEGNO 7.4 says nothing of
    # chaos), at 0.65 it holds and breathes, at 0.68 it holds chaotically.
    rows = orbelin.sweep(orbelin.example("ring"),
                         {"A2": ["0.4"], "C2": ["0.56", "0.65", "0.68"], "dt": ["0.006"]}, 600,
                         kind="taon", indicators=True)
    assert [orbelin.outcome(r) for r in rows] == ["expanding", "regular", "chaotic"]
    assert float(rows[0]["megno"]) > 4 and rows[0]["escape_step"] is None
    outcomes = orbelin.plot_map(rows, "C2", "A2", path=tmp_path / "outcome.png")
    assert len(outcomes.axes) == 1  # no colour scale: each outcome its own colour
    assert marked_cells(outcomes) == {(0, 0): "expanding", (1, 0): "regular", (2, 0): "chaotic"}
    assert sorted(t.get_text() for t in outcomes.axes[0].get_legend().get_texts()) == \
        ["chaotic (1)", "expanding (1)", "regular (1)"]
    megno = orbelin.plot_map(rows, "C2", "A2", value="megno")
    assert marked_cells(megno) == {(0, 0): "expanding"}
    cells = megno.axes[0].collections[0].get_array()
    assert np.ma.getmaskarray(cells).ravel().tolist() == [True, False, False]  # no colour under the mark


def test_the_map_shows_inline_in_a_notebook_run_by_a_kernel(swept, tmp_path, monkeypatch):
    import nbformat
    from nbclient import NotebookClient

    _, folder = swept
    # The kernel finds the package as this process does; no %matplotlib.
    monkeypatch.setenv("PYTHONPATH", str(Path(orbelin.__file__).resolve().parents[1]))
    notebook = nbformat.v4.new_notebook()
    notebook.cells = [nbformat.v4.new_code_cell(
        f"import orbelin\norbelin.plot_map({str(folder)!r}, 'dt', 'B2', fixed={{'A2': 1}})")]
    NotebookClient(notebook, timeout=300, kernel_name="python3",
                   resources={"metadata": {"path": str(tmp_path)}}).execute()
    outputs = notebook.cells[0].outputs
    assert [o["output_type"] for o in outputs] == ["execute_result"], outputs
    data = outputs[0]["data"]
    assert "image/png" in data
    assert base64.b64decode(data["image/png"])[:8] == b"\x89PNG\r\n\x1a\n"


def test_cells_with_room_for_it_show_their_run_number(swept):
    rows, folder = swept
    figure = orbelin.plot_map(folder, "dt", "B2", fixed={"A2": 2})
    numbers = {(round(t.get_position()[0]), round(t.get_position()[1])): t.get_text()
               for t in figure.axes[0].texts if t.get_gid() == "n"}
    assert numbers == {(DT.index(r["dt"]), B2.index(r["B2"])): str(r["n"])
                       for r in rows if r["A2"] == 2}
    # Sixty by sixty cells of 10 pixels: no room.
    many = small_sweep({"A2": list(range(60)), "B2": [f"0.{k:02}" for k in range(1, 61)]})
    figure = orbelin.plot_map(many, "A2", "B2")
    assert not [t for t in figure.axes[0].texts if t.get_gid() == "n"]
    figure = orbelin.plot_map(many, "A2", "B2", numbers=True)
    assert len([t for t in figure.axes[0].texts if t.get_gid() == "n"]) == 3600
