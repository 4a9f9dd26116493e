"""The orbelin Python package measured in one run:

- a run from Python against orbelin-replay for the same steps (goal: at most
  3 % more time);
- a sweep of 2,000 short runs (the easy square, 4 particles, 1000 steps,
  about 5 ms a run) on the default local execution against the same runs
  one after the other in this process (goal: ratio >= 0.85 x the cores);
- a sweep of 8 runs of the dense 60-particle structure, the same way (goal:
  ratio >= 1.7 on 2 cores);
- beside each, what two orbelin-replay processes at once give on this
  machine meanwhile, the most a sweep can reach here under the same load;
- a sweep of 100,000 runs of 10 steps with out= in a process of its own: its
  time and peak memory (goal: under 300 MB), and a sample of its end states
  against runs one after the other.

Every ratio comes from one run of this program. The machine's other load
shows in all of them: the load average is printed first.

Usage: PYTHONPATH=<build>/python /usr/bin/python3 bench/python_bench.py <build>/orbelin-replay
"""

import os
import resource
import subprocess
import sys
import tempfile
import time

import numpy as np

import orbelin

SWEEP_STEPS = 500      # per run of the sweep of dense60
SHORT_STEPS = 1000     # a run of the easy square of about 5 ms
REPLAY_STEPS = 2000
REPETITIONS = 3        # the best of these counts, the run least disturbed by other load


def dense60():
    return orbelin.load(orbelin.example("dense60"))


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def own_cpu():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def serial_runs(base, grid, steps):
    """The grid's runs one after the other in this process, as a user's loop."""
    ends = []
    for a2 in grid["A2"]:
        for dt in grid["dt"]:
            s = base.copy()
            s.constants["A2"] = a2
            s.dt = dt
            sim = orbelin.Simulation(s, threads=1)
            sim.run(steps)
            ends.append(sim.structure)
    return ends


def sweep_against_serial(title, base, grid, steps, goal, replay):
    """The best of REPETITIONS for each; the sweep's time includes starting
    its threads, as a user's sweep does. Each repetition also measures the
    ceiling (two_cores_at_most), so that it meets the same other load."""
    orbelin.sweep(base, {"A2": [1]}, 0)  # everything imported
    best_sweep = best_serial = float("inf")
    ceiling = 0.0
    for _ in range(REPETITIONS):
        start = time.perf_counter()
        rows = orbelin.sweep(base, grid, steps)
        best_sweep = min(best_sweep, time.perf_counter() - start)
        start = time.perf_counter()
        serial = serial_runs(base, grid, steps)
        best_serial = min(best_serial, time.perf_counter() - start)
        assert [r["structure"] for r in rows] == serial
        ceiling = max(ceiling, two_cores_at_most(dense60(), replay, 1))
    runs = len(serial)
    print(f"{title}: {runs} runs x {steps} steps, {1000 * best_serial / runs:.1f} ms a run "
          f"(best of {REPETITIONS}):")
    print(f"  one after the other {best_serial:.2f} s, sweep on {os.cpu_count()} cores "
          f"{best_sweep:.2f} s, ratio {best_serial / best_sweep:.2f} (goal >= {goal:.2f}; "
          f"two orbelin-replay processes at once reached {ceiling:.2f} meanwhile)")


BIG_SWEEP = """
import resource, sys, time
import orbelin
base = orbelin.load(orbelin.example("square"))
grid = {"A1": [str(1 + k / 1000) for k in range(1000)],
        "dt": [str((k + 1) / 10000) for k in range(100)]}
start = time.perf_counter()
rows = orbelin.sweep(base, grid, 10, out=sys.argv[1])
print(len(rows), time.perf_counter() - start,
      resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024)
"""


def big_sweep_with_out():
    with tempfile.TemporaryDirectory() as folder:
        done = subprocess.run([sys.executable, "-c", BIG_SWEEP, os.path.join(folder, "out")],
                              check=True, capture_output=True, text=True)
        runs, seconds, peak = done.stdout.split()
        base = orbelin.load(orbelin.example("square"))
        sample = np.random.default_rng(1).choice(int(runs), 50, replace=False)
        for n in sample:
            s = base.copy()
            s.constants["A1"] = str(1 + (n // 100) / 1000)
            s.dt = str((n % 100 + 1) / 10000)
            sim = orbelin.Simulation(s, threads=1)
            sim.run(10)
            assert orbelin.load(os.path.join(folder, "out", f"{n}.orbl")) == sim.structure, n
    print(f"Sweep of {runs} runs x 10 steps of the easy square with out=: "
          f"{float(seconds):.1f} s, {int(runs) / float(seconds):.0f} runs/s; peak memory of "
          f"the sweep's process {float(peak):.0f} MB (goal < 300 MB); 50 sampled end states "
          f"equal runs one after the other")


def two_cores_at_most(base, replay, repetitions=REPETITIONS):
    """What two cores give at best here: two runs of `base` as two
    orbelin-replay processes at once against one after the other."""
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "dense60.orbl")
        base.save(source)
        # An OUT each: a file being written by one process is refused to
        # the other, which would then end at once.
        commands = [[replay, source, os.path.join(folder, f"out{k}.orbl"), "--steps",
                     str(4 * SWEEP_STEPS), "--threads", "1", "--quiet"] for k in range(2)]
        best_serial = best_parallel = float("inf")
        for _ in range(repetitions):
            start = time.perf_counter()
            for command in commands:
                subprocess.run(command, check=True)
            best_serial = min(best_serial, time.perf_counter() - start)
            start = time.perf_counter()
            both = [subprocess.Popen(command) for command in commands]
            for p in both:
                if p.wait() != 0:
                    raise subprocess.CalledProcessError(p.returncode, p.args)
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
    print("load average at the start: %.2f %.2f %.2f" % os.getloadavg())
    python_against_replay(base, sys.argv[1])
    # What the cores give at most with the machine's other load, as two
    # orbelin-replay processes at once against one after the other.
    ceiling = two_cores_at_most(base, sys.argv[1])
    print(f"Two orbelin-replay processes at once against one after the other: ratio "
          f"{ceiling:.2f}, the most a sweep can reach here now")
    square = orbelin.load(orbelin.example("square"))
    sweep_against_serial("Short runs of the easy square", square,
                         {"A2": [str(1 + k / 100) for k in range(40)],
                          "dt": [str((10 + k) / 10000) for k in range(50)]}, SHORT_STEPS,
                         0.85 * (os.cpu_count() or 1), sys.argv[1])
    sweep_against_serial("Long runs of dense60", base,
                         {"A2": [1, "1.1", "1.2", "1.3"], "dt": ["0.001", "0.0009"]},
                         SWEEP_STEPS, 1.7, sys.argv[1])
    big_sweep_with_out()
    print("load average at the end: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    main()
