"""The Python module's results as Python objects: a Summary is a read-only
Mapping that pickles and compares field by field, made from arrays of one's
own too; quantities() lists a header's quantities with the command line's
counts; a quantity that selects nothing warns with the command line's hint;
the Summary's pandas and xarray forms.

Run by CTest as `python3 -m pytest` with PYTHONPATH naming the build tree's
package folder and the environment naming the programs (DENDSUM_BINARY,
DENDSUM_RANDOM_TABLE, DENDSUM_EXAMPLES).
"""
import collections.abc
import copy
import os
import pathlib
import pickle
import shutil
import subprocess
import sys
import warnings

import numpy as np
import pytest

import dendsum

BINARY = os.environ["DENDSUM_BINARY"]
RANDOM_TABLE = os.environ["DENDSUM_RANDOM_TABLE"]
EXAMPLES = pathlib.Path(os.environ["DENDSUM_EXAMPLES"])
STATISTICS = ["M_cytosol", "S_cytosol", "S_cytosol1", "M_submembrane", "S_submembrane", "S_submembrane1"]


@pytest.fixture
def example(tmp_path):
    table = tmp_path / "run3.txt"
    shutil.copy(EXAMPLES / "run3.txt", table)
    return table


def report(table, quantity):
    """The command line's run: its counts and the hint it gives on a terminal's
    standard error (a pipe gets it too)."""
    run = subprocess.run([BINARY, str(table), quantity], capture_output=True, text=True, check=True,
                         cwd=pathlib.Path(table).parent)
    counts = {}
    for line in run.stdout.splitlines():
        name, _, value = line.partition(": ")
        if name in ("ncomps", "ncompsSUBM", "ncompsCYTO"):
            counts[name] = int(value)
    hints = [line.removeprefix("dendsum: ") for line in run.stderr.splitlines()]
    return counts, hints


def test_a_summary_is_a_read_only_mapping(example):
    summary = dendsum.summarise(example, "Ca")
    assert isinstance(summary, collections.abc.Mapping)
    assert list(summary) == summary.names == list(summary.keys())
    assert len(summary) == 7 and summary.records == 12
    for short, long in zip(STATISTICS, summary.names[1:]):
        assert short in summary and long in summary
        assert summary[short] is summary[long] is getattr(summary, short)
    for absent in ("M_cytosolCaB", "Ca", "", 3, None):
        assert absent not in summary
        assert summary.get(absent) is None
    with pytest.raises(KeyError):
        summary["M_cytosolCaB"]
    assert [name for name, _ in summary.items()] == summary.names
    assert dict(summary)["time"] is summary.time
    with pytest.raises(TypeError):
        summary["time"] = summary.time
    with pytest.raises(AttributeError):
        summary.quantity = "CaB"
    table = np.asarray(summary)
    assert table.shape == (12, 7) and table.dtype == np.float64
    assert np.array_equal(table[:, 0], summary.time)
    assert np.array_equal(table[:, 1:], np.column_stack(list(summary.values())[1:]))
    assert np.asarray(summary, dtype=np.float32).dtype == np.float32


def summaries_of_every_kind(folder):
    """A summary that ended at the table's end, one at an incomplete record,
    one with NaN statistics, one read back from a summary file and one made
    of arrays, each once."""
    header, *records = (EXAMPLES / "run3.txt").read_text().splitlines(keepends=True)
    cut = folder / "cut.txt"
    cut.write_text(header + "".join(records[:5]) + " ".join(records[5].split()[:4]) + "\n")
    subprocess.run([BINARY, str(folder / "run3.txt"), "Ca"], capture_output=True, check=True)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", dendsum.NoColumnsWarning)
        nothing = dendsum.summarise(folder / "run3.txt", "Xyz")
    made = dendsum.Summary("K", [0.5, 1.0], [1, 2], [0, 0], [0, 0], [3, 4], [-0.0, 0.0], [np.nan, 1],
                           path="made.txt", ending="incomplete_line", ending_record=3)
    return [dendsum.summarise(folder / "run3.txt", "Ca"), dendsum.summarise(cut, "Ca"), nothing,
            dendsum.read_summary(folder / "run3Ca.txt"), made]


def test_summaries_pickle_and_copy_to_equal_ones(example):
    for summary in summaries_of_every_kind(example.parent):
        for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
            back = pickle.loads(pickle.dumps(summary, protocol))
            assert back == summary and type(back) is dendsum.Summary
            assert repr(back) == repr(summary)
            for name in summary.names:
                assert back[name].dtype == summary[name].dtype
                assert back[name].tobytes() == summary[name].tobytes()
            for name in ("path", "quantity", "nmembers", "ncomps", "ncompsSUBM", "ncompsCYTO", "ending",
                         "ending_record"):
                assert getattr(back, name) == getattr(summary, name)
        assert copy.deepcopy(summary) == summary


def test_functions_pickle_by_name():
    for function in (dendsum.summarise, dendsum.read_summary, dendsum.quantities):
        assert pickle.loads(pickle.dumps(function)) is function
    assert pickle.loads(pickle.dumps(dendsum.Kinds(1, 2, 3))) == (1, 2, 3)


def test_equality_compares_every_field_bit_for_bit(example):
    summary = dendsum.summarise(example, "Ca")
    fields = dict(zip(["quantity", "time"] + STATISTICS, [summary.quantity] + list(summary.values())),
                  path=summary.path, nmembers=summary.nmembers, ncomps=summary.ncomps, ncompsSUBM=summary.ncompsSUBM,
                  ncompsCYTO=summary.ncompsCYTO)
    assert dendsum.Summary(**fields) == summary
    nan_time = summary.time.copy()
    nan_time[2] = np.nan
    negative_zero = summary.M_cytosol.copy()
    negative_zero[0] = 0.0
    other_zero = negative_zero.copy()
    other_zero[0] = -0.0
    changes = [{"quantity": "CaB"}, {"path": "other.txt"}, {"ncomps": 7}, {"ending": "empty_line"},
               {"ending_record": 4}, {"S_cytosol1": summary.S_cytosol1 * 2},
               {"time": summary.time[:-1], **{name: summary[name][:-1] for name in STATISTICS}}]
    for change in changes:
        assert dendsum.Summary(**dict(fields, **change)) != summary, change
    with_nan = dendsum.Summary(**dict(fields, time=nan_time))
    assert with_nan == dendsum.Summary(**dict(fields, time=nan_time.copy()))
    assert dendsum.Summary(**dict(fields, M_cytosol=negative_zero)) != dendsum.Summary(
        **dict(fields, M_cytosol=other_zero))
    assert summary != dict(summary)
    with pytest.raises(TypeError):
        hash(summary)


@pytest.mark.parametrize("change,error", [
    ({"time": [[0.0, 1.0]]}, ValueError),
    ({"M_cytosol": [1.0]}, ValueError),
    ({"quantity": b"Ca"}, TypeError),
    ({"ending": "finished"}, ValueError),
    ({"ncomps": -1}, TypeError),
    ({"ncomps": True}, TypeError),
    ({"path": pathlib.Path("x.txt")}, TypeError),
])
def test_a_summary_of_arrays_is_checked(change, error):
    fields = dict(quantity="Ca", time=[0.0, 1.0], **{name: [1.0, 2.0] for name in STATISTICS})
    fields.update(change)
    with pytest.raises(error):
        dendsum.Summary(**fields)


def test_a_summary_of_arrays_keeps_their_types():
    made = dendsum.Summary("Ca", np.arange(3, dtype=np.int64), *[np.arange(3.0) / 3 for _ in STATISTICS])
    assert made.time.dtype == np.float64 and made.M_cytosol.dtype == np.float32
    assert made.M_cytosol[1] == np.float32(1 / 3)
    assert made.path is None and made.ncomps is None and made.ending == "table_end"
    assert "no file" in repr(made)


HEADERS = [
    # The example's header.
    (None, {"Ca": (8, 4, 4), "CaB": (8, 4, 4)}),
    # A soma column of a kind, and a name whose last word is a kind, which by
    # the rule is the quantity "cytosol": listed by where their first column
    # stands.
    ("time cell_soma_cytosol_K x_dendrite_submembrane_Na cell_dendrite_1_cytosol_K Na_dendrite_cytosol\n",
     {"K": (1, 0, 2), "Na": (1, 1, 0), "cytosol": (1, 0, 1)}),
    # Carriage-return lines: the last name's quantity holds the return and is
    # not listed; its column is not counted for the quantity without it.
    ("time a_dendrite_cytosol_Ca a_dendrite_submembrane_Ca\r\n", {"Ca": (1, 0, 1)}),
    # No compartment column, and an empty table.
    ("time x y z\n", {}),
    ("", {}),
]


@pytest.mark.parametrize("header,expected", HEADERS)
def test_quantities_of_a_header(example, header, expected):
    table = example
    if header is not None:
        table = example.parent / "header.txt"
        table.write_text(header + ("1 2 3 4 5\n" if header else ""))
    found = dendsum.quantities(table)
    assert found == {name: dendsum.Kinds(*counts) for name, counts in expected.items()}
    assert list(found) == list(expected)
    for quantity, kinds in found.items():
        counts, _ = report(table, quantity)
        assert counts == {"ncomps": kinds.dendrite, "ncompsSUBM": kinds.submembrane, "ncompsCYTO": kinds.cytosol}


@pytest.mark.parametrize("seed", [3, 17, 41])
def test_quantities_of_random_tables_are_the_command_lines(tmp_path, seed):
    table = tmp_path / f"random{seed}.txt"
    subprocess.run([RANDOM_TABLE, str(seed), "5", str(table)], capture_output=True, check=True)
    found = dendsum.quantities(table)
    assert found
    for quantity, kinds in found.items():
        counts, hints = report(table, quantity)
        assert counts == {"ncomps": kinds.dendrite, "ncompsSUBM": kinds.submembrane, "ncompsCYTO": kinds.cytosol}
        # The hint names no quantity that the list lacks.
        for hint in hints:
            if "such columns for " in hint and " more" not in hint:
                named = hint.split("such columns for ")[1].replace(" and ", ", ").split(", ")
                assert set(named) <= set(found), hint


def test_quantities_of_a_compressed_table_and_errors(example):
    compressed = example.parent / "run3.txt.gz"
    with open(compressed, "wb") as out:
        subprocess.run(["gzip", "-c", str(example)], stdout=out, check=True)
    assert dendsum.quantities(compressed) == dendsum.quantities(example)
    with pytest.raises(FileNotFoundError) as raised:
        dendsum.quantities(example.parent / "absent.txt")
    assert raised.value.filename.endswith("absent.txt")
    damaged = example.parent / "damaged.txt.gz"
    damaged.write_bytes(compressed.read_bytes()[:12])
    with pytest.raises(OSError, match="damaged.txt.gz"):
        dendsum.quantities(damaged)
    with pytest.raises(TypeError):
        dendsum.quantities(3)


@pytest.mark.parametrize("quantity,missing", [("Xyz", "dendrite, submembrane or cytosol"), ("Ca", None)])
def test_a_quantity_that_selects_nothing_warns_with_the_hint(example, quantity, missing):
    _, hints = report(example, quantity)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        dendsum.summarise(example, quantity)
        dendsum.summarise(example, quantities=[quantity, "CaB"])
    texts = [str(warning.message) for warning in caught]
    if missing is None:
        assert texts == [] and hints == []
        return
    assert all(warning.category is dendsum.NoColumnsWarning for warning in caught)
    assert issubclass(dendsum.NoColumnsWarning, UserWarning)
    assert texts == hints * 2 and f"selects no {missing} column" in texts[0]
    # The warning points at the caller's line.
    assert all(warning.filename == __file__ for warning in caught)


def test_warning_filters_work_on_the_warning(example):
    with warnings.catch_warnings():
        warnings.simplefilter("error", dendsum.NoColumnsWarning)
        with pytest.raises(dendsum.NoColumnsWarning, match="Xyz"):
            dendsum.summarise(example, "Xyz")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        warnings.filterwarnings("ignore", category=dendsum.NoColumnsWarning)
        dendsum.summarise(example, "Xyz")
    assert caught == []


def test_a_table_that_lacks_only_some_kinds_warns_for_those(tmp_path):
    table = tmp_path / "soma.txt"
    table.write_text("time a_dendrite_submembrane_Ca b_dendrite_submembrane_Ca\n0 1 2\n")
    with pytest.warns(dendsum.NoColumnsWarning, match="selects no cytosol column"):
        summary = dendsum.summarise(table, "Ca")
    assert np.isnan(summary.M_cytosol[0]) and summary.M_submembrane[0] == 1.5


def test_to_pandas_and_to_xarray_hold_the_same_numbers(example):
    pytest.importorskip("pandas")
    xarray = pytest.importorskip("xarray")
    summary = dendsum.summarise(example, "Ca")
    frame = summary.to_pandas()
    dataset = summary.to_xarray()
    assert isinstance(dataset, xarray.Dataset)
    assert list(dataset.data_vars) == summary.names[1:] == list(frame.columns)
    assert np.array_equal(dataset["time"].values, summary.time)
    for name in summary.names[1:]:
        assert dataset[name].dims == ("time",)
        assert dataset[name].dtype == np.float32
        assert dataset[name].values.tobytes() == summary[name].tobytes() == frame[name].to_numpy().tobytes()
    assert dataset.attrs == {"path": summary.path, "quantity": "Ca", "nmembers": 19, "ncomps": 8, "ncompsSUBM": 4,
                             "ncompsCYTO": 4, "ending": "table_end"}
    read = dendsum.read_summary(EXAMPLES / "run3Ca.txt").to_xarray()
    assert "ncomps" not in read.attrs and read.attrs["quantity"] == "Ca"


@pytest.mark.parametrize("method,package", [("to_pandas", "pandas"), ("to_xarray", "xarray")])
def test_without_the_package_the_error_says_what_to_install(example, method, package):
    code = (f"import sys; sys.modules[{package!r}] = None\n"
            "import dendsum\n"
            f"summary = dendsum.summarise({str(example)!r}, 'Ca')\n"
            "try:\n"
            f"    summary.{method}()\n"
            "except ImportError as error:\n"
            "    print(error)\n")
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert f"{method}() needs {package}" in run.stdout and f"python3-{package}" in run.stdout


USE_OF_THE_PACKAGE = '''
import pickle
from typing import Dict

import numpy as np
import numpy.typing as npt

import dendsum

summary: dendsum.Summary = dendsum.summarise("run3.txt", "Ca", threads=2)
several: Dict[str, dendsum.Summary] = dendsum.summarise("run3.txt", quantities=["Ca", "CaB"])
mean: npt.NDArray[np.float32] = summary.M_cytosol
time: npt.NDArray[np.float64] = summary["time"]
records: int = summary.records
kinds: Dict[str, dendsum.Kinds] = dendsum.quantities("run3.txt")
back: dendsum.Summary = pickle.loads(pickle.dumps(summary))
read: dendsum.Summary = dendsum.read_summary("run3Ca.txt")
summary.write("out.txt", precision=6)
'''


@pytest.fixture(scope="module")
def mypy_cache(tmp_path_factory):
    """One cache for the module's mypy runs: numpy's types are read once."""
    return tmp_path_factory.mktemp("mypy_cache")


@pytest.mark.parametrize("misuse", [None, 'wrong: str = dendsum.summarise("run3.txt", "Ca").records',
                                    'dendsum.summarise("run3.txt", quantities="Ca", threads="2")'])
def test_mypy_accepts_the_package_and_its_use(tmp_path, mypy_cache, misuse):
    """mypy --strict reads the package's types and the extension's stubs: a
    use of them passes, a misuse does not."""
    if shutil.which("mypy") is None:
        pytest.skip("mypy is not installed (apt-get install mypy)")
    script = tmp_path / "use.py"
    text = USE_OF_THE_PACKAGE + (misuse or "") + "\n"
    script.write_text(text)
    package = pathlib.Path(dendsum.__file__).parent
    environment = dict(os.environ, MYPYPATH=str(package.parent))
    run = subprocess.run(["mypy", "--strict", "--cache-dir", str(mypy_cache), str(script), str(package)],
                         capture_output=True, text=True, env=environment, cwd=tmp_path)
    if misuse is None:
        assert run.returncode == 0, run.stdout + run.stderr
    else:
        last_line = text.count("\n")
        assert run.returncode == 1 and f"use.py:{last_line}: error" in run.stdout, run.stdout + run.stderr


COMPRESSORS = {".gz": ["gzip", "-c"], ".zst": ["zstd", "-q", "-c"], ".xz": ["xz", "-c"]}


@pytest.mark.parametrize("suffix", ["", ".gz", ".zst", ".xz"])
@pytest.mark.parametrize("precision", ["fixed", "full", 3, 17])
def test_write_gives_the_command_lines_bytes(tmp_path, suffix, precision):
    """A summary written from Python is the file the command line writes for
    the same table, quantity and precision, in the format of the name's
    suffix (a table named .txt.gz gets a summary named .txt.gz)."""
    plain = tmp_path / "random5.txt"
    quantity = subprocess.run([RANDOM_TABLE, "5", "3000", str(plain)], capture_output=True, text=True,
                              check=True).stdout.strip()
    table = plain
    if suffix:
        table = tmp_path / ("random5.txt" + suffix)
        with open(table, "wb") as out:
            subprocess.run(COMPRESSORS[suffix] + [str(plain)], stdout=out, check=True)
    subprocess.run([BINARY, f"--precision={precision}", str(table), quantity], capture_output=True, check=True)
    expected = (tmp_path / f"random5{quantity}.txt{suffix}").read_bytes()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", dendsum.NoColumnsWarning)
        summary = dendsum.summarise(table, quantity)
    written = tmp_path / f"written.txt{suffix}"
    written.write_bytes(b"an older file, longer than the summary " * 100000)
    summary.write(written, precision=precision)
    assert written.read_bytes() == expected


@pytest.mark.parametrize("precision,error", [(0, ValueError), (18, ValueError), ("6", ValueError), (True, TypeError),
                                             (6.0, TypeError), ("Full", ValueError)])
def test_write_refuses_a_precision_the_command_line_refuses(example, tmp_path, precision, error):
    with pytest.raises(error, match="precision"):
        dendsum.summarise(example, "Ca").write(tmp_path / "x.txt", precision=precision)
    assert not (tmp_path / "x.txt").exists()


def test_write_errors_name_the_file(example, tmp_path):
    summary = dendsum.summarise(example, "Ca")
    for path, error in [(tmp_path / "absent" / "x.txt", FileNotFoundError), (example / "x.txt", NotADirectoryError),
                        (tmp_path, IsADirectoryError)]:
        with pytest.raises(error) as raised:
            summary.write(path)
        assert raised.value.filename == str(path)
    made = dendsum.Summary("Ca", [0.0, 0.5], *[[1.0, 2.0]] * 6)
    made.write(tmp_path / "made.txt")
    assert (tmp_path / "made.txt").read_text().splitlines()[1].split() == ["000.000"] + ["001.000"] * 6
