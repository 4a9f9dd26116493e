"""A sweep whose Dask workers are SLURM jobs, on a real SLURM cluster of one
host made for the test: munged, slurmctld and slurmd with their own key,
ports, spool and state in a temporary folder. The workers come from the
shipped batch script (examples/slurm/dask-workers.sbatch); jobs are
cancelled mid-sweep as a time limit or an operator would, and the sweep's
table must be the very bytes of the same sweep run on this machine."""

import json
import os
import shlex
import shutil
import socket
import subprocess
import threading
import time
from pathlib import Path

import pytest
from distributed import Client

import orbelin
from conftest import crowd
from test_readme import snippet

ROOT = Path(__file__).resolve().parents[2]
BATCH_SCRIPT = ROOT / "examples" / "slurm" / "dask-workers.sbatch"
INSTALLED_SCRIPT = "/usr/share/orbelin/examples/slurm/dask-workers.sbatch"
PROGRAMS = ("munged", "slurmctld", "slurmd", "sbatch", "scancel", "squeue", "sinfo", "dask")
SEARCH_PATH = os.pathsep.join([os.environ.get("PATH", ""), "/usr/sbin", "/sbin"])
START_TIMEOUT = 60  # seconds for a daemon, a job or a worker to come up


def wait_for(condition, what, timeout=START_TIMEOUT, logs=()):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            shown = "".join(f"\n--- {log}:\n{Path(log).read_text(errors='replace')[-3000:]}"
                            for log in logs if Path(log).exists())
            pytest.fail(f"{what} did not happen within {timeout} s{shown}")
        time.sleep(0.2)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Cluster:
    """A one-host SLURM cluster in `folder`; every process it starts is
    ended by stop()."""

    def __init__(self, folder):
        self.folder = folder
        self.processes = []
        self.logs = [folder / "slurmctld.log", folder / "slurmd.log", folder / "munged.log"]
        host = socket.gethostname().split(".")[0]
        for sub in ("munge", "state", "spool"):
            (folder / sub).mkdir()
        os.chmod(folder, 0o755)  # munged wants its socket's folder reachable
        key = folder / "munge" / "munge.key"
        key.write_bytes(os.urandom(1024))
        key.chmod(0o400)
        self.socket = folder / "munge" / "socket"
        user = os.environ.get("USER") or subprocess.run(
            ["id", "-un"], capture_output=True, text=True).stdout.strip()
        conf = folder / "slurm.conf"
        conf.write_text(f"""\
ClusterName=orbelintest
SlurmctldHost={host}(127.0.0.1)
SlurmctldPort={free_port()}
SlurmdPort={free_port()}
AuthType=auth/munge
AuthInfo=socket={self.socket}
CredType=cred/munge
SlurmUser={user}
SlurmdUser={user}
StateSaveLocation={folder / "state"}
SlurmdSpoolDir={folder / "spool"}
SlurmctldPidFile={folder / "slurmctld.pid"}
SlurmdPidFile={folder / "slurmd.pid"}
SlurmctldLogFile={self.logs[0]}
SlurmdLogFile={self.logs[1]}
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
ReturnToService=2
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
NodeName={host} NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN
PartitionName=test Nodes={host} Default=YES MaxTime=INFINITE State=UP
""")
        self.env = dict(os.environ, SLURM_CONF=str(conf), PATH=SEARCH_PATH)

    def start(self, program, *arguments, log):
        self.processes.append(subprocess.Popen(
            [shutil.which(program, path=SEARCH_PATH), *arguments], env=self.env,
            stdout=log.open("w"), stderr=subprocess.STDOUT, start_new_session=True))

    def up(self):
        f = self.folder
        self.start("munged", "--foreground", "--force", f"--socket={self.socket}",
                   f"--key-file={f / 'munge' / 'munge.key'}", f"--pid-file={f / 'munge' / 'pid'}",
                   f"--seed-file={f / 'munge' / 'seed'}", f"--log-file={self.logs[2]}",
                   log=f / "munged.out")
        wait_for(self.socket.exists, "munged's start", logs=[f / "munged.out"])
        self.start("slurmctld", "-D", "-i", log=f / "slurmctld.out")
        self.start("slurmd", "-D", log=f / "slurmd.out")
        wait_for(lambda: self.slurm("sinfo", "--noheader", "--format=%T").strip() == "idle",
                 "the node's start", logs=self.logs)

    def slurm(self, *command):
        done = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=60)
        return done.stdout if done.returncode == 0 else ""

    def jobs(self):
        return self.slurm("squeue", "--noheader", "--format=%i %T").split()

    def cancel_jobs(self):
        ids = self.slurm("squeue", "--noheader", "--format=%i").split()
        if ids:
            subprocess.run(["scancel", *ids], env=self.env, timeout=60)
            wait_for(lambda: not self.jobs(), "the jobs' end", timeout=30)

    def stop(self):
        self.cancel_jobs()
        for p in reversed(self.processes):
            p.terminate()
        for p in self.processes:
            try:
                p.wait(timeout=30)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


@pytest.fixture(scope="module")
def slurm_cluster(tmp_path_factory):
    missing = [p for p in PROGRAMS if not shutil.which(p, path=SEARCH_PATH)]
    if missing:
        pytest.skip("SLURM cannot start here: " + ", ".join(missing) + " not installed "
                    "(Debian packages slurmctld, slurmd, slurm-client, munge)")
    cluster = Cluster(tmp_path_factory.mktemp("slurm"))
    try:
        try:
            cluster.up()
        except pytest.fail.Exception as e:
            # slurmd starts jobs as root; a user's own test run may not have it.
            if os.geteuid() != 0:
                pytest.skip(f"SLURM cannot start here without root: {e}")
            raise
        yield cluster
    finally:
        cluster.stop()


@pytest.fixture
def slurm(slurm_cluster):
    """The cluster, started once for the module, with no job left by a test."""
    yield slurm_cluster
    slurm_cluster.cancel_jobs()


@pytest.fixture
def scheduler(tmp_path):
    scheduler_file = tmp_path / "scheduler.json"
    process = subprocess.Popen(
        ["dask", "scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
         "--scheduler-file", scheduler_file], cwd=tmp_path, stderr=subprocess.DEVNULL)
    try:
        wait_for(lambda: scheduler_file.exists() and scheduler_file.stat().st_size > 0,
                 "the scheduler's start")
        yield scheduler_file, json.loads(scheduler_file.read_text())["address"]
    finally:
        process.terminate()
        process.wait(timeout=30)


def submit_workers(slurm, scheduler_file, folder, count):
    """Job ids of `count` worker jobs of the shipped batch script."""
    env = dict(slurm.env, PYTHONPATH=os.path.dirname(os.path.dirname(orbelin.__file__)))
    done = subprocess.run(
        ["sbatch", "--parsable", f"--array=1-{count}", "--time=10",
         f"--output={folder}/worker-%A_%a.out", BATCH_SCRIPT, scheduler_file],
        env=env, capture_output=True, text=True, timeout=60, cwd=folder)
    assert done.returncode == 0, done.stderr
    array = done.stdout.strip().split(";")[0]
    return [f"{array}_{k}" for k in range(1, count + 1)]


def rows_written(folder):
    table = folder / "sweep.csv"
    return table.read_bytes().count(b"\n") - 1 if table.exists() else 0


def test_a_sweep_on_slurm_workers_survives_cancelled_jobs(slurm, scheduler, tmp_path, capsys):
    scheduler_file, address = scheduler
    base = crowd(30)
    grid = {"A3": [1, 2, 3, 4, 5, 6], "B1": [2, 3, 4, 5, 6], "dt": ["0.001", "0.0005", "0.00025"],
            "power_pe": [False, True]}  # 180 runs
    steps = 150
    out = tmp_path / "on-slurm"
    first = submit_workers(slurm, scheduler_file, tmp_path, 2)

    with Client(address, timeout=START_TIMEOUT) as client:
        wait_for(lambda: len(client.nthreads()) == 2, "two workers from the SLURM jobs",
                 logs=list(tmp_path.glob("worker-*.out")) + slurm.logs)
        outcome = {}

        def run():
            try:
                outcome["rows"] = orbelin.sweep(base, grid, steps, client=client, out=out)
            except BaseException as e:  # noqa: B036 - handed to the test's thread
                outcome["error"] = e

        sweeper = threading.Thread(target=run)
        sweeper.start()
        total = 6 * 5 * 3 * 2
        # One job ends as a time limit or scancel ends it: its batch runs again.
        wait_for(lambda: rows_written(out) >= total // 5 or not sweeper.is_alive(),
                 "a fifth of the runs", timeout=300)
        assert sweeper.is_alive(), "the sweep ended before a job could be cancelled"
        subprocess.run(["scancel", first[0]], env=slurm.env, check=True, timeout=60)
        wait_for(lambda: len(client.nthreads()) == 1, "the cancelled job's worker to leave")
        # Then the other: the sweep waits, saying it has no workers...
        wait_for(lambda: rows_written(out) >= total // 3 or not sweeper.is_alive(),
                 "a third of the runs", timeout=300)
        assert sweeper.is_alive(), "the sweep ended before every job could be cancelled"
        subprocess.run(["scancel", first[1]], env=slurm.env, check=True, timeout=60)
        said = []
        wait_for(lambda: said.append(capsys.readouterr().err) or "0 workers" in "".join(said),
                 "the progress to say that no worker is left")
        time.sleep(2)
        assert sweeper.is_alive()
        # ...and goes on when a new job starts.
        submit_workers(slurm, scheduler_file, tmp_path, 1)
        sweeper.join(timeout=600)
        assert not sweeper.is_alive()
        assert "error" not in outcome, outcome.get("error")

    rows = outcome["rows"]
    assert len(rows) == total
    assert all(r["steps"] == steps and r["fault"] is None for r in rows)
    here = tmp_path / "here"
    orbelin.sweep(base, grid, steps, out=here)
    assert (out / "sweep.csv").read_bytes() == (here / "sweep.csv").read_bytes()
    for n in range(total):
        assert (out / f"{n}.orbl").read_bytes() == (here / f"{n}.orbl").read_bytes()


def readme_commands(home):
    """The README's SLURM commands (scheduler, sbatch, scancel) as argument
    lists, `~` being `home` and the script the one of this source tree."""
    text = (ROOT / "README.md").read_text()
    section = text[text.index("#### On a SLURM cluster"):text.index("### Stability")]
    commands = [shlex.split(line) for line in section.splitlines()
                if line.startswith("    ") and line.split()[0] in ("dask", "sbatch", "scancel")]
    return [[str(home) + a[1:] if a.startswith("~/") else
             str(BATCH_SCRIPT) if a == INSTALLED_SCRIPT else a for a in c] for c in commands]


def test_the_readmes_slurm_steps_run_as_written(slurm, tmp_path):
    home = tmp_path / "home"
    (home / "sweep").mkdir(parents=True)
    scheduler, submit, cancel = readme_commands(home)
    assert scheduler[:2] == ["dask", "scheduler"] and submit[0] == "sbatch"
    assert cancel == ["scancel", "--name=orbelin-workers"]
    env = dict(slurm.env, HOME=str(home),
               PYTHONPATH=os.path.dirname(os.path.dirname(orbelin.__file__)))
    # Its own ports: other tests' clusters may hold Dask's usual ones.
    process = subprocess.Popen(scheduler + ["--port", "0", "--no-dashboard"], cwd=home, env=env,
                               stderr=subprocess.DEVNULL)
    try:
        address_file = home / "sweep" / "scheduler.json"
        wait_for(lambda: address_file.exists() and address_file.stat().st_size > 0,
                 "the scheduler's start")
        subprocess.run(submit, cwd=home, env=env, check=True, timeout=60)
        address = json.loads(address_file.read_text())["address"]
        with Client(address, timeout=START_TIMEOUT) as client:
            wait_for(lambda: len(client.nthreads()) == 2, "two workers from the SLURM jobs",
                     logs=list(home.glob("orbelin-workers-*.out")) + slurm.logs)
        (home / "slurm.py").write_text(snippet("slurm"))
        done = subprocess.run(["/usr/bin/python3", "slurm.py"], cwd=home, env=env,
                              capture_output=True, text=True, timeout=600)
        assert done.returncode == 0, done.stderr
        subprocess.run(cancel, cwd=home, env=env, check=True, timeout=60)
        wait_for(lambda: not slurm.jobs(), "the worker jobs' end")
    finally:
        process.terminate()
        process.wait(timeout=30)
    lines = (home / "sweep-slurm" / "sweep.csv").read_text().splitlines()
    assert len(lines) == 4 and all(line.split(",")[2] == "100000" for line in lines[1:])
    assert all((home / "sweep-slurm" / f"{n}.orbl").exists() for n in range(3))
