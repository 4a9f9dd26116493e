"""A sweep's progress where the user looks: one line on a terminal, a line
of text that updates itself in a Jupyter notebook, nothing otherwise (a
pipe, a file, a batch job's log)."""

import sys
import time

SHOW_EVERY = 0.2  # seconds between updates


def _in_notebook():
    shell = getattr(sys.modules.get("IPython"), "get_ipython", lambda: None)()
    return type(shell).__name__ == "ZMQInteractiveShell"


def _time_text(seconds):
    seconds = int(seconds + 0.5)
    if seconds >= 3600:
        return f"{seconds // 3600}:{seconds // 60 % 60:02d}:{seconds % 60:02d}"
    return f"{seconds // 60}:{seconds % 60:02d}"


class _Terminal:
    def __init__(self, stream):
        self.stream = stream

    def show(self, text):
        self.stream.write("\r\033[K" + text)
        self.stream.flush()

    def close(self):
        self.stream.write("\n")
        self.stream.flush()


class _Notebook:
    # Raw text/plain output: the line as it is, not a str's repr with quotes.
    def __init__(self):
        from IPython.display import display

        self.handle = display({"text/plain": ""}, raw=True, display_id=True)

    def show(self, text):
        self.handle.update({"text/plain": text}, raw=True)

    def close(self):
        pass  # the last line stays in the cell's output


class Progress:
    """Runs done of `total`, the rate and the time left."""

    def __init__(self, total, already):
        self.total, self.done = total, already
        self.first = already
        self.start = time.monotonic()
        self.shown = 0.0
        if _in_notebook():
            self.view = _Notebook()
        elif sys.stderr is not None and sys.stderr.isatty():
            self.view = _Terminal(sys.stderr)
        else:
            self.view = None

    def text(self):
        elapsed = time.monotonic() - self.start
        ran = self.done - self.first
        width = 30
        filled = width * self.done // max(self.total, 1)
        line = f"[{'#' * filled}{' ' * (width - filled)}] {self.done} of {self.total} runs"
        if ran > 0 and elapsed > 0:
            rate = ran / elapsed
            line += f", {rate:.1f} runs/s, {_time_text((self.total - self.done) / rate)} left"
        return line

    def advance(self, runs):
        self.done += runs
        now = time.monotonic()
        if self.view and (now - self.shown >= SHOW_EVERY or self.done == self.total):
            self.shown = now
            self.view.show(self.text())

    def close(self):
        if self.view:
            self.view.show(self.text())
            self.view.close()
