"""The orbelin Python package measured in one run:

- a sweep of 8 runs of the dense 60-particle structure on a LocalCluster of
  2 single-threaded workers against the same 8 runs one after the other in
  this process (goal: ratio >= 1.7 on 2 cores), beside what two
  orbelin-replay processes at once give on this machine, the most a sweep
  can reach here;
- a run from Python against orbelin-replay for the same steps (goal: at most
  3 % more time).

Usage: PYTHONPATH=<build>/python /usr/bin/python3 bench/python_bench.py <build>/orbelin-replay
"""

import copy
import os
import resource
import subprocess
import sys
import tempfile
import time

import numpy as np
from distributed import Client, LocalCluster

import orbelin

SWEEP_STEPS = 500      # per run of the sweep
REPLAY_STEPS = 2000
REPETITIONS = 3        # the best of these counts, the run least disturbed by other load


def dense60():
    s = orbelin.Structure()
    s.positions = np.random.default_rng(2024).uniform(-1.5, 1.5, (60, 3))
    s.present = True
    s.constants.update(A1=1, B1="2.718", A2=1, B2="0.3", C2="0.671", D2="1.2",
                       A3=1, B3="0.3", C3="0.671", D3="1.2")
    s.dt = "0.001"
    return s


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def own_cpu():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def sweep_against_serial(base, ceiling):
    grid = {"A2": [1, "1.1", "1.2", "1.3"], "dt": ["0.001", "0.0009"]}  # 8 runs
    start = time.perf_counter()
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        orbelin.sweep(base, {"A2": [1, 2]}, 0, client=client)  # workers have orbelin loaded
        started = time.perf_counter() - start
        best_sweep = best_serial = float("inf")
        for _ in range(REPETITIONS):
            start = time.perf_counter()
            rows = orbelin.sweep(base, grid, SWEEP_STEPS, client=client, threads=1)
            best_sweep = min(best_sweep, time.perf_counter() - start)

            start = time.perf_counter()
            serial = []
            for a2 in grid["A2"]:
                for dt in grid["dt"]:
                    s = copy.copy(base)
                    s.constants["A2"] = a2
                    s.dt = dt
                    sim = orbelin.Simulation(s, threads=1)
                    sim.run(SWEEP_STEPS)
                    serial.append(sim.structure)
            best_serial = min(best_serial, time.perf_counter() - start)
            assert [r["structure"] for r in rows] == serial
    print(f"Sweep of 8 runs x {SWEEP_STEPS} steps of dense60, one thread per run "
          f"(best of {REPETITIONS}; the cluster took {started:.1f} s to start):")
    print(f"  serially in one process {best_serial:.2f} s, on 2 workers {best_sweep:.2f} s, "
          f"ratio {best_serial / best_sweep:.2f} (goal >= 1.7)")
    print(f"  two orbelin-replay processes at once against one after the other, the same "
          f"steps: ratio {ceiling:.2f}, what this machine's two cores give at most")


def two_cores_at_most(base, replay):
    """What two cores give at best here: the 8 runs' steps as two
    orbelin-replay processes at once against one after the other."""
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "dense60.orbl")
        base.save(source)
        command = [replay, source, os.path.join(folder, "out.orbl"), "--steps",
                   str(4 * SWEEP_STEPS), "--threads", "1", "--quiet"]
        best_serial = best_parallel = float("inf")
        for _ in range(REPETITIONS):
            start = time.perf_counter()
            for _ in range(2):
                subprocess.run(command, check=True)
            best_serial = min(best_serial, time.perf_counter() - start)
            start = time.perf_counter()
            both = [subprocess.Popen(command) for _ in range(2)]
            for p in both:
                p.wait()
            best_parallel = min(best_parallel, time.perf_counter() - start)
    return best_serial / best_parallel


def python_against_replay(base, replay):
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "dense60.orbl")
        base.save(source)
        best = {"tool": [float("inf")] * 2, "python": [float("inf")] * 2}
        for _ in range(REPETITIONS):
            cpu, start = children_cpu(), time.perf_counter()
            subprocess.run([replay, source, os.path.join(folder, "tool.orbl"), "--steps",
                            str(REPLAY_STEPS), "--quiet"], check=True)
            times = (time.perf_counter() - start, children_cpu() - cpu)
            best["tool"] = [min(a, b) for a, b in zip(best["tool"], times)]

            cpu, start = own_cpu(), time.perf_counter()
            sim = orbelin.Simulation(orbelin.load(source))
            sim.run(REPLAY_STEPS)
            sim.structure.save(os.path.join(folder, "python.orbl"))
            times = (time.perf_counter() - start, own_cpu() - cpu)
            best["python"] = [min(a, b) for a, b in zip(best["python"], times)]
        with open(os.path.join(folder, "tool.orbl"), "rb") as a, \
                open(os.path.join(folder, "python.orbl"), "rb") as b:
            assert a.read() == b.read()
    (tool_real, tool_cpu), (py_real, py_cpu) = best["tool"], best["python"]
    print(f"{REPLAY_STEPS} steps of dense60, default threads (best of {REPETITIONS}):")
    print(f"  real time: orbelin-replay {tool_real:.2f} s, Python {py_real:.2f} s, "
          f"{100 * (py_real / tool_real - 1):+.1f} % (goal <= +3 %)")
    print(f"  CPU time:  orbelin-replay {tool_cpu:.2f} s, Python {py_cpu:.2f} s, "
          f"{100 * (py_cpu / tool_cpu - 1):+.1f} %")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    base = dense60()
    # Other load on the machine shows in every figure below.
    print("load average at the start: %.2f %.2f %.2f" % os.getloadavg())
    python_against_replay(base, sys.argv[1])
    sweep_against_serial(base, two_cores_at_most(base, sys.argv[1]))


if __name__ == "__main__":
    main()
