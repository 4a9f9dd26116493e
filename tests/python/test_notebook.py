"""examples/orbelin.ipynb run from top to bottom by a real Jupyter kernel,
as a user runs it: no cell fails, every picture arrives as a PNG, the run
file's player as HTML, the movie as a video and a sweep's progress as one
final line."""

import re
import shutil
from pathlib import Path

import nbformat
from nbclient import NotebookClient

NOTEBOOK = Path(__file__).resolve().parents[2] / "examples" / "orbelin.ipynb"


def outputs_tagged(notebook, tag):
    cells = [cell for cell in notebook.cells if tag in cell.metadata.get("tags", [])]
    assert cells, tag
    return [cell.outputs for cell in cells]


def test_the_example_notebook_runs_and_shows_what_it_promises(tmp_path):
    shutil.copy(NOTEBOOK, tmp_path)
    notebook = nbformat.read(tmp_path / NOTEBOOK.name, as_version=4)
    # A failing cell raises here, naming it.
    NotebookClient(notebook, timeout=600, kernel_name="python3",
                   resources={"metadata": {"path": str(tmp_path)}}).execute()
    for cell in notebook.cells:
        if cell.cell_type == "code":
            assert not [o for o in cell.outputs if o.output_type == "error"], cell.source

    for outputs in outputs_tagged(notebook, "picture"):
        pngs = [o for o in outputs if "image/png" in o.get("data", {})]
        assert len(pngs) == 1, outputs
        assert pngs[0]["data"]["image/png"].startswith("iVBORw0KGgo")  # a PNG's first bytes

    (player,) = outputs_tagged(notebook, "player")
    (page,) = [o["data"]["text/html"] for o in player if "text/html" in o.get("data", {})]
    assert len(re.findall("data:image/png;base64,", page)) > 10 and 'type="range"' in page

    (movie,) = outputs_tagged(notebook, "movie")
    assert any("<video" in o.get("data", {}).get("text/html", "") for o in movie)
    assert (tmp_path / "ring.mp4").stat().st_size > 0

    (progress,) = outputs_tagged(notebook, "progress")
    lines = [o["data"]["text/plain"] for o in progress if "text/plain" in o.get("data", {})]
    assert len(lines) == 1 and "\n" not in lines[0] and "9 of 9 runs" in lines[0], progress
    assert not [o for o in progress if o.output_type == "stream" and o.name == "stderr"], progress
