"""Runs of a sweep grouped into Dask tasks of several runs each.

A task should last about a second: Dask spends about a millisecond and some
kilobytes of scheduler memory on every task, which would swamp runs of a
few milliseconds. How long a run takes is learnt from the first tasks (one
run each) and kept up to date from every finished task. Only a few tasks
per worker thread are in flight at a time, so the client, the scheduler and
the workers hold a bounded amount whatever the grid's size.

Without a client the same batches run on an in-process Dask cluster of a
thread per core (_sweep_local.py)."""

import math
import time
import uuid

from ._sweep_grid import run_case

TASK_SECONDS = 1.0
# Each run sends back its end state (3784 bytes): this bounds a task's
# result to a few megabytes.
MAX_BATCH_RUNS = 1000
TASKS_PER_THREAD_LEFT = 4  # the last runs still spread over every thread
IN_FLIGHT_PER_THREAD = 2
THREADS_CHECK_SECONDS = 2.0

# A task whose worker died is moved to another worker by the scheduler
# anyway; these retries cover a task that failed on its worker.
TASK_RETRIES = 3


class BatchStopped(Exception):
    """The sweep stopped while this batch ran: its results are dropped."""


def run_batch(base_record, cases, steps, options, indicators=False, stop=None):
    """Runs `cases` [(n, settings)] from the base structure's file image.
    Returns [(n, completed steps, fault or None, end state's file image,
    the indicators' dict or None)] and the seconds the runs took. `stop`
    (a threading.Event), once set, ends the batch with BatchStopped."""
    from ._sweep_folder import record_of, structure_of

    base = structure_of(base_record)
    start = time.perf_counter()
    results = []
    for n, settings in cases:
        simulation, fault = run_case(base, settings, steps, options, indicators, stop)
        if stop is not None and stop.is_set():
            raise BatchStopped()
        results.append((n, simulation.step, fault, record_of(simulation.structure),
                        simulation.indicators))
    return results, time.perf_counter() - start


class DaskRuns:
    """Batches as Dask tasks on the workers of `client`."""

    def __init__(self, client):
        self.client = client

    def threads(self):
        return max(1, sum(self.client.nthreads().values()))

    def submit(self, key, *batch):
        return self.client.submit(run_batch, *batch, key=key, retries=TASK_RETRIES, pure=False)

    def finished(self):
        from distributed import as_completed

        return as_completed()

    def done_with(self, future):
        future.release()

    def cancel(self, futures):
        self.client.cancel(list(futures))


class BatchRunner:
    """Submits the runs `numbers` of `grid` in batches to `runs` (DaskRuns or
    LocalRuns) and yields each finished batch's results as they come."""

    def __init__(self, runs, base_record, grid, steps, options, indicators=False):
        self.runs = runs
        self.indicators = indicators
        self.base_record = base_record
        self.grid = grid
        self.steps = steps
        self.options = options
        self.sweep_id = uuid.uuid4().hex[:12]
        self.batches = 0
        self.run_seconds = 0.0
        self.runs_timed = 0
        self.threads = 1
        self.threads_checked = -math.inf

    def _thread_count(self):
        now = time.monotonic()
        if now - self.threads_checked >= THREADS_CHECK_SECONDS:
            self.threads = self.runs.threads()
            self.threads_checked = now
        return self.threads

    def _batch_size(self, left):
        if self.runs_timed == 0:
            return 1  # the first tasks time a run
        per_run = self.run_seconds / self.runs_timed
        size = math.ceil(TASK_SECONDS / per_run) if per_run > 0 else left
        spread = math.ceil(left / (TASKS_PER_THREAD_LEFT * self._thread_count()))
        return max(1, min(size, spread, left, MAX_BATCH_RUNS))

    def _submit(self, numbers):
        cases = [(n, self.grid.settings(n)) for n in numbers]
        self.batches += 1
        return self.runs.submit(f"orbelin-sweep-{self.sweep_id}-{self.batches}",
                                self.base_record, cases, self.steps, self.options,
                                self.indicators)

    def run(self, numbers):
        """`numbers`: a list of the runs to do."""
        left = len(numbers)
        numbers = iter(numbers)
        in_flight = set()
        finished = self.runs.finished()

        def fill():
            nonlocal left
            limit = IN_FLIGHT_PER_THREAD * self._thread_count()
            while left and len(in_flight) < limit:
                size = self._batch_size(left)
                future = self._submit([next(numbers) for _ in range(size)])
                left -= size
                in_flight.add(future)
                finished.add(future)

        try:
            fill()
            for future in finished:
                results, seconds = future.result()
                in_flight.discard(future)
                self.runs.done_with(future)
                self.run_seconds += seconds
                self.runs_timed += len(results)
                fill()
                yield results
        finally:
            if in_flight:
                self.runs.cancel(in_flight)
