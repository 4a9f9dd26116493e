"""A sweep's batches on this machine: Dask with one worker of a thread per
core, in this process.

The engine gives up the GIL while it runs, so the threads fill the cores,
and no process is started: none imports the user's script again (a script
without `if __name__ == "__main__":` would run again in every spawned
worker). The worker's statistical profiler stays off: it samples every
thread's stack a hundred times a second while holding the GIL, which cost
short runs a tenth of their CPU. A stop (Ctrl+C, an error) reaches the runs
in progress within some milliseconds through an event their batches find by
the sweep's name, so the cluster closes at once instead of waiting for runs
that may last hours."""

import asyncio
import contextlib
import logging
import os
import signal
import threading
import uuid

from ._sweep_batches import TASK_RETRIES, DaskRuns, run_batch

# A local sweep's name -> its stop event, for its batches in this process.
_STOPS = {}

# The in-process cluster's settings: no profiler, and the monitors that
# share the cores with the runs looking less often.
_QUIET_WORKER = {
    "distributed.worker.profile.enabled": False,
    "distributed.admin.system-monitor.interval": "2s",
}


def run_local_batch(sweep_name, *batch):
    return run_batch(*batch, stop=_STOPS.get(sweep_name))


class _ShutdownTimeoutFilter(logging.Filter):
    """Drops the one message an in-process cluster leaves when it closes:
    a timeout of tornado's (message "Timeout") that Dask's closed connections
    no longer wait for, reported by asyncio as never retrieved."""

    def filter(self, record):
        error = record.exc_info[1] if record.exc_info else None
        return not (record.getMessage().startswith("Future exception was never retrieved")
                    and isinstance(error, asyncio.TimeoutError) and str(error) == "Timeout")


def _quiet_shutdown():
    log = logging.getLogger("asyncio")
    if not any(isinstance(f, _ShutdownTimeoutFilter) for f in log.filters):
        log.addFilter(_ShutdownTimeoutFilter())


@contextlib.contextmanager
def _ctrl_c_held():
    """Holds a Ctrl+C back while the block runs; yields a function that
    tells whether one came. Dask starts a cluster in a thread of its own: a
    KeyboardInterrupt in the middle leaves it half started, and Dask's own
    exit hook then fails to close it with a traceback. Only the main thread
    with Python's usual handler is touched (a caller's own handler stays)."""
    if threading.current_thread() is not threading.main_thread() or \
            signal.getsignal(signal.SIGINT) is not signal.default_int_handler:
        yield lambda: False
        return
    asked = []
    signal.signal(signal.SIGINT, lambda *_: asked.append(True))
    try:
        yield lambda: bool(asked)
    finally:
        signal.signal(signal.SIGINT, signal.default_int_handler)


class LocalRuns(DaskRuns):
    """Batches on an in-process Dask cluster of `threads` threads (one per
    core by default)."""

    def __init__(self, threads=None):
        # Dask is imported when a sweep runs, not with the package: a command
        # that only reads a folder or refuses its arguments starts sooner.
        import dask
        from distributed import Client, LocalCluster

        _quiet_shutdown()
        self.name = uuid.uuid4().hex
        self.stop = threading.Event()
        _STOPS[self.name] = self.stop
        with dask.config.set(_QUIET_WORKER), _ctrl_c_held() as ctrl_c:
            # The scheduler's web server always starts: on a free port of this
            # machine it never meets another cluster's.
            self.cluster = LocalCluster(n_workers=1, threads_per_worker=threads or os.cpu_count() or 1,
                                        processes=False, dashboard_address="127.0.0.1:0",
                                        silence_logs=logging.ERROR)
            super().__init__(Client(self.cluster))
        if ctrl_c():
            # Taken now, on a cluster that is whole and closes as usual.
            self.close()
            raise KeyboardInterrupt

    def submit(self, key, *batch):
        return self.client.submit(run_local_batch, self.name, *batch, key=key,
                                  retries=TASK_RETRIES, pure=False)

    def cancel(self, futures):
        self.stop.set()
        super().cancel(futures)

    def close(self):
        """Stops what still runs, then closes the cluster."""
        self.stop.set()
        try:
            self.client.close()
            self.cluster.close()
        finally:
            _STOPS.pop(self.name, None)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
