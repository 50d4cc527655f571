"""Summaries as xarray Datasets: the Dataset of a summary holds its time as
the coordinate, its statistics bit for bit under the summary file's names
and its counts and ending as attributes; the runs of a campaign stacked
along a `run` dimension; both written to netCDF with each engine installed
and read back identical; and a clear ImportError where xarray is missing.

Run by CTest as `python3 -m pytest` with PYTHONPATH naming the build tree's
package folder and the environment naming:
  DENDSUM_RANDOM_TABLE  the built tests/random_table
  DENDSUM_EXAMPLES      the examples folder
"""
import importlib
import os
import pathlib
import shutil
import subprocess
import sys
import warnings

import numpy as np
import pytest

import dendsum

xr = pytest.importorskip("xarray", reason="needs xarray (apt-get install python3-xarray)")
pd = pytest.importorskip("pandas", reason="xarray needs pandas (apt-get install python3-pandas)")

RANDOM_TABLE = os.environ["DENDSUM_RANDOM_TABLE"]
EXAMPLES = pathlib.Path(os.environ["DENDSUM_EXAMPLES"])
RUNS = ["run1", "run2", "run3"]
COUNTS = ["nmembers", "ncomps", "ncompsSUBM", "ncompsCYTO"]


def importable(module):
    try:
        importlib.import_module(module)
    except ImportError:
        return False
    return True


ENGINES = [pytest.param(engine, marks=pytest.mark.skipif(not importable(module),
                                                         reason=f"needs {module} (apt-get install {package})"))
           for engine, module, package in (("h5netcdf", "h5netcdf", "python3-h5netcdf"),
                                           ("netcdf4", "netCDF4", "python3-netcdf4"))]


def example(folder, run="run3"):
    return str(shutil.copy(EXAMPLES / f"{run}.txt", folder))


def summarise_quietly(table, quantity):
    """A summary, without the warning of a quantity that selects no column of a kind."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return dendsum.summarise(table, quantity)


def whole_example(folder):
    return summarise_quietly(example(folder), "Ca")


def example_cut_in_its_last_record(folder):
    table = folder / "cut.txt"
    table.write_bytes((EXAMPLES / "run3.txt").read_bytes()[:-40])
    summary = summarise_quietly(table, "Ca")
    assert summary.ending == "incomplete_line" and summary.ending_record is not None
    return summary


def random_table(folder):
    """A random table: values beyond float32's range, NaN and many columns."""
    table = folder / "random.txt"
    quantity = subprocess.run([RANDOM_TABLE, "11", "700", str(table)], capture_output=True, text=True,
                              check=True).stdout.strip()
    return summarise_quietly(table, quantity)


def quantity_without_columns(folder):
    summary = summarise_quietly(example(folder), "nothing")
    assert np.isnan(summary.M_cytosol).all()
    return summary


def summary_file(folder):
    return dendsum.read_summary(shutil.copy(EXAMPLES / "run3Ca.txt", folder))


SUMMARIES = [whole_example, example_cut_in_its_last_record, random_table, quantity_without_columns, summary_file]


def expected_attributes(summary):
    """The path, quantity, counts and ending; a count or ending record the summary lacks is left out."""
    attributes = {"path": summary.path, "quantity": summary.quantity}
    attributes.update({name: getattr(summary, name) for name in COUNTS if getattr(summary, name) is not None})
    attributes["ending"] = summary.ending
    if summary.ending_record is not None:
        attributes["ending_record"] = summary.ending_record
    return attributes


def assert_same_bits(got, want):
    assert got.dtype == want.dtype and got.shape == want.shape and got.tobytes() == want.tobytes()


@pytest.mark.parametrize("make", SUMMARIES, ids=[make.__name__ for make in SUMMARIES])
def test_dataset_holds_the_summary(make, tmp_path):
    summary = make(tmp_path)
    dataset = summary.to_xarray()
    assert isinstance(dataset, xr.Dataset)
    assert dict(dataset.sizes) == {"time": summary.records}
    assert list(dataset.coords) == ["time"]
    assert_same_bits(dataset["time"].values, summary.time)
    assert list(dataset.data_vars) == summary.names[1:]
    for name in summary.names[1:]:
        assert dataset[name].dims == ("time",)
        assert_same_bits(dataset[name].values, summary[name])
    assert dataset.attrs == expected_attributes(summary)


def three_runs(folder):
    return [summarise_quietly(example(folder, run), "Ca") for run in RUNS]


def shared(attributes, context=None):
    """The attributes that every run has, with the same value."""
    first, *others = attributes
    return {name: value for name, value in first.items()
            if all(name in other and other[name] == value for other in others)}


def stacked(summaries, runs):
    """The user guide's way: the runs along a new dimension, with the attributes they share, and how each
    ended as a coordinate (an attribute that one run alone has, such as its ending record, would otherwise
    pass for all of them)."""
    dataset = xr.concat([summary.to_xarray() for summary in summaries], dim=pd.Index(runs, name="run"),
                        combine_attrs=shared)
    return dataset.assign_coords(ending=("run", [summary.ending for summary in summaries]))


def test_runs_stacked_along_a_run_dimension(tmp_path):
    summaries = three_runs(tmp_path)
    dataset = stacked(summaries, RUNS)
    assert dict(dataset.sizes) == {"run": 3, "time": 12}
    assert list(dataset["run"].values) == RUNS
    for run, summary in zip(RUNS, summaries):
        assert_same_bits(dataset["time"].values, summary.time)
        for name in summary.names[1:]:
            assert_same_bits(dataset[name].sel(run=run).values, summary[name])
    # The paths differ; the rest is the same in the three runs.
    attributes = expected_attributes(summaries[0])
    del attributes["path"]
    assert dataset.attrs == attributes
    assert list(dataset["ending"].values) == ["table_end"] * 3


def test_a_run_cut_short_is_filled_with_nan(tmp_path):
    whole, cut = whole_example(tmp_path), example_cut_in_its_last_record(tmp_path)
    dataset = stacked([whole, cut], ["whole", "cut"])
    assert dict(dataset.sizes) == {"run": 2, "time": whole.records}
    assert cut.records < whole.records
    for name in whole.names[1:]:
        assert_same_bits(dataset[name].sel(run="whole").values, whole[name])
        values = dataset[name].sel(run="cut").values
        assert_same_bits(values[:cut.records], cut[name])
        assert np.isnan(values[cut.records:]).all()
    assert list(dataset["ending"].values) == ["table_end", "incomplete_line"]
    assert dataset.attrs == {name: getattr(whole, name) for name in ["quantity"] + COUNTS}


def round_trip(dataset, path, engine):
    dataset.to_netcdf(path, engine=engine)
    with xr.open_dataset(path, engine=engine) as read:
        return read.load()


@pytest.mark.parametrize("engine", ENGINES)
@pytest.mark.parametrize("make", SUMMARIES, ids=[make.__name__ for make in SUMMARIES])
def test_netcdf_round_trip_of_a_summary(engine, make, tmp_path):
    dataset = make(tmp_path).to_xarray()
    read = round_trip(dataset, tmp_path / "summary.nc", engine)
    xr.testing.assert_identical(read, dataset)
    for name in dataset.variables:
        assert_same_bits(read[name].values, dataset[name].values)


@pytest.mark.parametrize("engine", ENGINES)
def test_netcdf_round_trip_of_stacked_runs(engine, tmp_path):
    dataset = stacked(three_runs(tmp_path), RUNS)
    read = round_trip(dataset, tmp_path / "runs.nc", engine)
    xr.testing.assert_identical(read, dataset)
    for name in dataset.data_vars:
        assert_same_bits(read[name].values, dataset[name].values)


def test_without_xarray_the_error_names_the_package(tmp_path):
    script = (
        "import sys\n"
        "sys.modules['xarray'] = None  # as if python3-xarray were not installed\n"
        "import dendsum\n"
        "summary = dendsum.summarise(sys.argv[1], 'Ca')\n"
        "try:\n"
        "    summary.to_xarray()\n"
        "except ImportError as error:\n"
        "    print(error)\n"
        "else:\n"
        "    sys.exit('to_xarray() without xarray raised nothing')\n"
    )
    run = subprocess.run([sys.executable, "-c", script, example(tmp_path)], capture_output=True, text=True,
                         check=False)
    assert run.returncode == 0, run.stdout + run.stderr
    assert "python3-xarray" in run.stdout
