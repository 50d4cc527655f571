"""The module on a real Dask cluster: a scheduler and two worker processes
started here on 127.0.0.1, a distributed.Client that maps dendsum.summarise
over twenty tables (one of them damaged) as a notebook user would, and every
result checked against a direct call. Each process the test starts is
stopped by its pid, also when the test fails.

Run by CTest as `python3 -m pytest` with PYTHONPATH naming the build tree's
package folder (the workers inherit it) and the environment naming:
  DENDSUM_RANDOM_TABLE  the built tests/random_table
  DENDSUM_SOURCE        the source folder, whose user guide's recipe runs here
"""
import json
import os
import pathlib
import shutil
import subprocess
import time

import psutil
import pytest

import dendsum
from guide_snippets import guide_snippets
from module_tables import SUMMARY_FIELDS, assert_same, cut_gzip_table, random_table

distributed = pytest.importorskip("distributed", reason="needs Dask (apt-get install python3-distributed)")

START_TIMEOUT = 60
STOP_TIMEOUT = 20

def dask_command(role):
    """`dask scheduler` where the dask command has the subcommand, else `dask-scheduler`."""
    if shutil.which("dask") and subprocess.run(["dask", role, "--help"], capture_output=True).returncode == 0:
        return ["dask", role]
    if shutil.which(f"dask-{role}"):
        return [f"dask-{role}"]
    pytest.skip(f"neither `dask {role}` nor `dask-{role}` is installed (apt-get install python3-distributed)")


def stop(process):
    """Terminates the process by its pid, and kills it if it has not ended in STOP_TIMEOUT seconds."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def log_tail(path):
    return path.read_text(errors="replace")[-4000:] if path.exists() else "(no log)"


def scheduler_address(scheduler_file):
    """The address in the scheduler file, once the scheduler has written it whole."""
    try:
        return json.loads(scheduler_file.read_text())["address"]
    except (FileNotFoundError, ValueError, KeyError):
        return None


def listening_addresses(pid):
    """The addresses on which the process listens for TCP connections."""
    return {connection.laddr.ip for connection in psutil.Process(pid).connections(kind="inet")
            if connection.status == psutil.CONN_LISTEN}


def wait_for(condition, what, processes, logs):
    deadline = time.monotonic() + START_TIMEOUT
    while not condition():
        for process, log in zip(processes, logs):
            assert process.poll() is None, f"{what}: {process.args} ended with {process.returncode}:\n{log_tail(log)}"
        assert time.monotonic() < deadline, f"{what}: not within {START_TIMEOUT} s"
        time.sleep(0.1)


@pytest.fixture
def cluster(tmp_path):
    """Starts a scheduler and two single-threaded workers; yields the scheduler file and the workers' pids."""
    folder = tmp_path / "cluster"
    folder.mkdir()
    environment = dict(os.environ, DASK_TEMPORARY_DIRECTORY=str(folder), DASK_CONFIG=str(folder / "config"))
    scheduler_file = folder / "scheduler.json"
    processes, logs = [], []

    def start(name, command):
        log = folder / f"{name}.log"
        with open(log, "wb") as out:
            processes.append(subprocess.Popen(command, cwd=folder, env=environment, stdout=out,
                                              stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL))
        logs.append(log)

    try:
        # Port 0: the scheduler takes a free port and writes its address into the scheduler file.
        # Without the dashboard each process still serves its health and metrics pages over HTTP, by
        # default on port 8787 of every interface: a free port of 127.0.0.1 instead.
        # The idle timeout ends a scheduler that a killed test leaves behind.
        start("scheduler", dask_command("scheduler") + [
            "--host", "127.0.0.1", "--port", "0", "--no-dashboard", "--dashboard-address", "127.0.0.1:0",
            "--scheduler-file", str(scheduler_file), "--idle-timeout", "300"])
        wait_for(lambda: scheduler_address(scheduler_file), "the scheduler", processes, logs)
        for number in (1, 2):
            # No nanny: the process started here is the worker itself, so its pid is the one to stop.
            start(f"worker{number}", dask_command("worker") + [
                "--scheduler-file", str(scheduler_file), "--host", "127.0.0.1", "--nthreads", "1", "--no-nanny",
                "--no-dashboard", "--dashboard-address", "127.0.0.1:0", "--name", f"worker{number}",
                "--local-directory", str(folder / f"worker{number}"), "--death-timeout", "60"])
        with distributed.Client(scheduler_file=str(scheduler_file), timeout=START_TIMEOUT) as client:
            wait_for(lambda: len(client.scheduler_info()["workers"]) == 2, "two workers registering", processes, logs)
        for process in processes:
            assert listening_addresses(process.pid) <= {"127.0.0.1"}, process.args
        yield str(scheduler_file), {process.pid for process in processes[1:]}
    finally:
        for process in reversed(processes):
            stop(process)
    for process, log in zip(processes, logs):
        assert process.poll() is not None, f"{process.args} still runs:\n{log_tail(log)}"


def test_client_maps_summarise_over_twenty_tables(cluster, tmp_path, monkeypatch):
    scheduler_file, worker_pids = cluster
    tables = [random_table(tmp_path, seed, 50 + 23 * seed) for seed in range(1, 20)]
    bad_table = cut_gzip_table(tmp_path, 1000, 400)
    tables.insert(7, bad_table)

    # The user guide's recipe as it stands, in a folder with the scheduler's
    # file, the tables given.
    (recipe,) = guide_snippets("### A notebook on a Dask cluster")
    monkeypatch.chdir(pathlib.Path(scheduler_file).parent)
    variables = {"tables": tables}
    try:
        exec(compile(recipe, "the user guide's Dask recipe", "exec"), variables)
        client = variables["client"]
        # The tasks ran in the two workers started here, not in this process.
        assert set(client.run(os.getpid).values()) == worker_pids
        assert os.getpid() not in worker_pids
    finally:
        if "client" in variables:
            variables["client"].close()
    errors, summaries = variables["errors"], variables["summaries"]

    assert list(errors) == [bad_table]
    error = errors[bad_table]
    assert isinstance(error, OSError)
    assert bad_table in str(error) and error.filename == bad_table
    with pytest.raises(OSError) as direct:
        dendsum.summarise(bad_table, "Ca")
    assert str(error) == str(direct.value)
    assert error.partial.ending == "read_error" and error.partial.records > 0
    assert_same(error.partial, direct.value.partial, SUMMARY_FIELDS)

    assert list(summaries) == [table for table in tables if table != bad_table]
    for table in summaries:
        assert_same(summaries[table], dendsum.summarise(table, "Ca"), SUMMARY_FIELDS)
