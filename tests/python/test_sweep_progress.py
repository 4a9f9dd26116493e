"""A sweep's progress: in a Jupyter notebook a line that updates itself,
on a terminal a line of its own, nothing into a pipe (the command-line
tests show the terminal and the pipe from outside)."""

import sys
import types

import pytest

import orbelin
from conftest import crowd


class NotebookDisplay:
    """What IPython.display gives a kernel: a display handle per call."""

    def __init__(self):
        self.shown = []

    def display(self, value, raw=False, display_id=False):
        assert raw is True and display_id is True
        self.shown.append(value["text/plain"])
        return types.SimpleNamespace(update=self.update)

    def update(self, value, raw=False):
        assert raw is True
        self.shown.append(value["text/plain"])


@pytest.fixture
def notebook(monkeypatch):
    shown = NotebookDisplay()
    ipython = types.ModuleType("IPython")
    ipython.get_ipython = lambda: type("ZMQInteractiveShell", (), {})()
    display = types.ModuleType("IPython.display")
    display.display = shown.display
    ipython.display = display
    monkeypatch.setitem(sys.modules, "IPython", ipython)
    monkeypatch.setitem(sys.modules, "IPython.display", display)
    return shown


def test_a_notebook_shows_one_line_that_counts_the_runs(notebook, capsys):
    orbelin.sweep(crowd(5), {"A2": [1, 2, 3], "dt": ["0.001", "0.002"]}, 20)
    assert notebook.shown[0] == ""  # one output area, made once
    assert notebook.shown[-1].startswith("[##############################] 6 of 6 runs, ")
    assert " runs/s, 0:00 left" in notebook.shown[-1]
    assert capsys.readouterr() == ("", "")


def test_outside_a_notebook_and_a_terminal_nothing_is_shown(monkeypatch, capsys):
    monkeypatch.delitem(sys.modules, "IPython", raising=False)
    orbelin.sweep(crowd(5), {"A2": [1, 2]}, 20)
    assert capsys.readouterr() == ("", "")
