"""A sweep's batches on this machine: a thread per core in this process.

The engine gives up the GIL while it runs, so the threads fill the cores
and nothing is started but threads: no process imports the user's script
again, and there is no scheduler to start, feed or poll. A stop (Ctrl+C, an
error) reaches the runs in progress within some milliseconds; their
batches are dropped, and the threads are gone before the sweep returns."""

import os
import queue
import threading
from concurrent.futures import ThreadPoolExecutor

from ._sweep_batches import run_batch


class LocalRuns:
    """Batches on `threads` threads (one per core by default) of this process."""

    def __init__(self, threads=None):
        self.count = threads or os.cpu_count() or 1
        self.stop = threading.Event()
        self.pool = ThreadPoolExecutor(self.count, thread_name_prefix="orbelin-sweep")

    def threads(self):
        return self.count

    def submit(self, key, *batch):
        return self.pool.submit(run_batch, *batch, stop=self.stop)

    def finished(self):
        return _Finished()

    def done_with(self, future):
        pass

    def cancel(self, futures):
        self.stop.set()
        for future in futures:
            future.cancel()

    def close(self):
        """Stops what still runs and waits for the threads to end."""
        self.stop.set()
        self.pool.shutdown(wait=True, cancel_futures=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class _Finished:
    """The futures added, each handed out once it is done, in the order they
    finish (as distributed.as_completed does)."""

    def __init__(self):
        self.done = queue.SimpleQueue()
        self.waiting = 0

    def add(self, future):
        self.waiting += 1
        future.add_done_callback(self.done.put)

    def __iter__(self):
        return self

    def __next__(self):
        if not self.waiting:
            raise StopIteration
        future = self.done.get()
        self.waiting -= 1
        return future
