"""A sweep's progress where the user looks: one line on a terminal, a line
of text that updates itself in a Jupyter notebook, nothing otherwise (a
pipe, a file, a batch job's log)."""

import sys
import threading
import time

SHOW_EVERY = 0.2  # seconds between updates
WORKERS_EVERY = 1.0  # seconds between looks at a cluster's workers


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
        self.workers = None  # on a cluster: its worker processes now
        self._lock = threading.Lock()
        self._watch_stop = None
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
        if self.workers is not None:
            line += f", {self.workers} worker{'' if self.workers == 1 else 's'}"
            if self.workers == 0:
                line += " (waiting for workers to join)"
        return line

    def watch_workers(self, count):
        """Shows the workers `count()` finds beside the runs, looked at every
        second, so a sweep whose workers are all gone (jobs ended, machines
        lost) says that it waits for new ones instead of looking stuck. Without
        a progress line (a pipe, a batch job's log) the moments the last
        worker goes and the first comes back are written to stderr."""
        self.workers = count()
        self._watch_stop = threading.Event()

        def look():
            while not self._watch_stop.wait(WORKERS_EVERY):
                try:
                    workers = count()
                except Exception:  # the client is closing; the sweep says why
                    continue
                with self._lock:
                    before, self.workers = self.workers, workers
                    if self.view:
                        self.view.show(self.text())
                    elif sys.stderr is not None and (workers == 0) != (before == 0):
                        sys.stderr.write(f"orbelin.sweep: {self.text()}\n")
                        sys.stderr.flush()

        threading.Thread(target=look, name="orbelin-sweep-workers", daemon=True).start()

    def advance(self, runs):
        with self._lock:
            self._advance(runs)

    def _advance(self, runs):
        self.done += runs
        now = time.monotonic()
        if self.view and (now - self.shown >= SHOW_EVERY or self.done == self.total):
            self.shown = now
            self.view.show(self.text())

    def close(self):
        if self._watch_stop:
            self._watch_stop.set()
        with self._lock:
            if self.view:
                self.view.show(self.text())
                self.view.close()
