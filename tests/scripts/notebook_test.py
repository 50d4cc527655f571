"""The example notebook run in a real Jupyter kernel: examples/notebook.ipynb,
copied with its tables into a scratch folder, executed cell by cell by
nbclient in an IPython kernel of this interpreter (its kernel.json written
into the scratch folder), without an error; the numbers it prints are the
command line's full-precision summaries of the same tables, and its
percentiles those of the table's own columns. The kernel is stopped by the
test, and its process is gone afterwards.

Run by CTest as `python3 -m pytest` with PYTHONPATH naming the build tree's
package folder and the environment naming:
  DENDSUM_BINARY    the built dendsum
  DENDSUM_EXAMPLES  the examples folder
"""
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys

import numpy as np
import pytest

for module, package in (("nbformat", "python3-nbformat"), ("nbclient", "python3-nbclient"),
                        ("ipykernel", "python3-ipykernel"), ("matplotlib", "python3-matplotlib"),
                        ("pandas", "python3-pandas"), ("xarray", "python3-xarray")):
    pytest.importorskip(module, reason=f"the notebook needs {module} (apt-get install {package})")

import jupyter_client
import nbclient
import nbformat

BINARY = os.environ["DENDSUM_BINARY"]
EXAMPLES = pathlib.Path(os.environ["DENDSUM_EXAMPLES"])
RUNS = ["run1", "run2", "run3"]
NUMBER = r"(\S+)"


def full_summary(table, quantity):
    """The command line's --precision=full summary of the table: its header names and its rows of fields."""
    folder = table.parent / "command_line"
    folder.mkdir(exist_ok=True)
    copy = folder / table.name
    shutil.copy(table, copy)
    report = subprocess.run([BINARY, "--precision=full", str(copy), quantity], capture_output=True, text=True,
                            check=False)
    assert report.returncode == 0, report.stdout + report.stderr
    counts = dict(line.split(": ", 1) for line in report.stdout.splitlines() if line.startswith("ncomps"))
    lines = (folder / f"{table.stem}{quantity}.txt").read_text().splitlines()
    names = lines[0].lstrip("#").split()
    return names, [line.split() for line in lines[1:]], counts


def as_read(field, name):
    """A field of a summary as the module holds it: the time in float64, a statistic in float32."""
    return np.float64(field) if name == "time" else np.float32(field)


def python3_kernel(folder):
    """Jupyter's kernel `python3` as this interpreter, with the build tree's package on its path."""
    kernel = folder / "jupyter" / "kernels" / "python3"
    kernel.mkdir(parents=True)
    kernel.joinpath("kernel.json").write_text(json.dumps({
        "argv": [sys.executable, "-m", "ipykernel_launcher", "-f", "{connection_file}"],
        "display_name": "Python 3 (dendsum build)",
        "language": "python",
        # The second quiets the debugger's warning about frozen modules on the kernel's stderr.
        "env": {"PYTHONPATH": os.environ["PYTHONPATH"], "PYDEVD_DISABLE_FILE_VALIDATION": "1"},
    }))
    return kernel


@pytest.fixture
def scratch(tmp_path, monkeypatch):
    """A folder holding the notebook and its tables, with Jupyter's and IPython's own files kept in tmp_path."""
    work = tmp_path / "work"
    work.mkdir()
    shutil.copy(EXAMPLES / "notebook.ipynb", work)
    for run in RUNS:
        shutil.copy(EXAMPLES / f"{run}.txt", work)
    for variable, name in (("JUPYTER_RUNTIME_DIR", "runtime"), ("JUPYTER_DATA_DIR", "data"),
                           ("JUPYTER_CONFIG_DIR", "config"), ("IPYTHONDIR", "ipython"), ("MPLCONFIGDIR", "mpl")):
        (tmp_path / name).mkdir()
        monkeypatch.setenv(variable, str(tmp_path / name))
    monkeypatch.setenv("JUPYTER_PATH", str(tmp_path / "jupyter"))
    python3_kernel(tmp_path)
    return work


def process_exists(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


def execute(notebook, folder):
    """Runs the notebook in a kernel started and stopped here; returns the kernel's pid."""
    # The connection file in the scratch folder too: the manager would make one in the system's temporary folder.
    connection_file = pathlib.Path(os.environ["JUPYTER_RUNTIME_DIR"]) / "kernel.json"
    manager = jupyter_client.KernelManager(kernel_name="python3", connection_file=str(connection_file))
    assert manager.kernel_spec.argv[0] == sys.executable
    manager.start_kernel(cwd=str(folder))
    pid = manager.provisioner.pid
    try:
        nbclient.NotebookClient(notebook, km=manager, timeout=120, allow_errors=False).execute()
    finally:
        manager.shutdown_kernel(now=False)
    return pid


def printed(notebook):
    lines = []
    for cell in notebook.cells:
        for output in cell.get("outputs", []):
            assert output.output_type != "error", output
            if output.output_type == "stream" and output.name == "stdout":
                lines += output.text.splitlines()
    return lines


def matches(lines, pattern):
    return [match.groups() for match in map(re.compile(pattern).fullmatch, lines) if match]


def test_notebook_runs_in_a_kernel_and_prints_the_command_lines_numbers(scratch):
    notebook = nbformat.read(scratch / "notebook.ipynb", as_version=4)
    pid = execute(notebook, scratch)
    assert not process_exists(pid), f"the kernel {pid} still runs"
    lines = printed(notebook)

    peaks = matches(lines, rf"(run\d): (\d+) records, (\d+) cytosol compartments, peak M_cytosolCa {NUMBER} at time "
                           rf"{NUMBER}")
    assert [peak[0] for peak in peaks] == RUNS
    [header] = [line.split()[1:] for line in lines if line.startswith("run time ")]
    last_records = {fields[0]: fields[1:] for fields in map(str.split, lines) if re.fullmatch(r"run\d", fields[0])}
    assert list(last_records) == RUNS
    for (run, records, cytosol_columns, peak, peak_time) in peaks:
        names, rows, counts = full_summary(scratch / f"{run}.txt", "Ca")
        assert int(records) == len(rows)
        assert cytosol_columns == counts["ncompsCYTO"]
        column = names.index("M_cytosolCa")
        means = [np.float32(row[column]) for row in rows]
        top = int(np.argmax(means))
        assert np.float32(peak) == means[top]
        assert float(peak_time) == float(rows[top][0])
        assert header == names
        assert len(last_records[run]) == len(names)
        for name, value, field in zip(names, last_records[run], rows[-1]):
            assert as_read(value, name) == as_read(field, name), (run, name)

    assert scratch.joinpath("cytosol.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    dataset_outputs = [output for cell in notebook.cells for output in cell.get("outputs", [])
                       if output.output_type == "execute_result" and "xarray.Dataset" in output.data["text/plain"]]
    assert len(dataset_outputs) == 1
    [dimensions] = re.findall(r"Dimensions:\s+\((.*)\)", dataset_outputs[0].data["text/plain"])
    assert sorted(dimensions.split(", ")) == ["run: 3", "time: 12"]

    # The percentiles against the run's cytosol columns read from the table here.
    header = (scratch / "run3.txt").read_text().splitlines()[0].split()
    [names] = matches(lines, r"columns: (.*)")
    names = names[0].split()
    assert names == [name for name in header if re.fullmatch(r"cell_dendrite_\d+_cytosol_Ca", name)]
    table = np.loadtxt(scratch / "run3.txt", skiprows=1, ndmin=2)
    values = table[:, [header.index(name) for name in names]].astype(np.float32)
    expected = np.percentile(values, [10, 50, 90], axis=1)
    percentiles = matches(lines, rf"{NUMBER}: {NUMBER} {NUMBER} {NUMBER}")
    assert [float(row[0]) for row in percentiles] == list(table[:, 0])
    for row, printed_row in enumerate(percentiles):
        for column, value in enumerate(printed_row[1:]):
            assert expected.dtype.type(value) == expected[column, row], (row, column)
