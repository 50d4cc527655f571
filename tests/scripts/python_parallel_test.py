"""The module in process pools: summaries made in worker processes, under the
fork and the spawn start methods, by multiprocessing.Pool, a
ProcessPoolExecutor and joblib, come back equal, every array bit for bit, to
the summaries of direct calls; summaries and columns survive pickle at every
protocol; and the OSError of a damaged table comes back through a pool naming
the table and carrying the summary of the records read before the damage.

Run by CTest as `python3 -m pytest` with PYTHONPATH naming the build tree's
package folder (the pools' processes inherit it) and the environment naming:
  DENDSUM_RANDOM_TABLE  the built tests/random_table
  DENDSUM_EXAMPLES      the examples folder
  DENDSUM_SOURCE        the source folder, whose user guide's process-pool
                        recipe runs here as a script
"""
import concurrent.futures
import contextlib
import gzip
import itertools
import multiprocessing
import os
import pathlib
import pickle
import shutil
import subprocess
import sys

import pytest

import dendsum
from guide_snippets import guide_snippets
from module_tables import COLUMNS_FIELDS, SUMMARY_FIELDS, assert_same, cut_gzip_table, random_table

EXAMPLES = pathlib.Path(os.environ["DENDSUM_EXAMPLES"])
PROCESSES = 2


def summarise_calcium(table):
    """What a user hands a pool: a module-level function, which pickles by name."""
    return dendsum.summarise(table, "Ca")


def pool_map(method, tables):
    with multiprocessing.get_context(method).Pool(PROCESSES) as pool:
        return pool.map(summarise_calcium, tables)


def pool_starmap(method, tables):
    with multiprocessing.get_context(method).Pool(PROCESSES) as pool:
        return pool.starmap(dendsum.summarise, [(table, "Ca") for table in tables])


def executor_map(method, tables):
    context = multiprocessing.get_context(method)
    with concurrent.futures.ProcessPoolExecutor(PROCESSES, mp_context=context) as executor:
        return list(executor.map(dendsum.summarise, tables, itertools.repeat("Ca")))


@contextlib.contextmanager
def default_start_method(method):
    """joblib's multiprocessing backend takes the default context, so the test sets it for the call."""
    previous = multiprocessing.get_start_method()
    multiprocessing.set_start_method(method, force=True)
    try:
        yield
    finally:
        multiprocessing.set_start_method(previous, force=True)


def joblib_parallel(method, tables):
    joblib = pytest.importorskip("joblib", reason="needs joblib (apt-get install python3-joblib)")
    if method == "loky":
        # joblib's own default: loky's processes, each a fresh interpreter.
        return joblib.Parallel(n_jobs=PROCESSES, backend="loky")(
            joblib.delayed(dendsum.summarise)(table, "Ca") for table in tables)
    with default_start_method(method):
        return joblib.Parallel(n_jobs=PROCESSES, backend="multiprocessing")(
            joblib.delayed(dendsum.summarise)(table, "Ca") for table in tables)


WAYS = [pytest.param(way, method, id=f"{way.__name__}-{method}")
        for way in (pool_map, pool_starmap, executor_map, joblib_parallel) for method in ("fork", "spawn")]
WAYS.append(pytest.param(joblib_parallel, "loky", id="joblib_parallel-loky"))


@pytest.fixture(scope="module")
def tables(tmp_path_factory):
    """Seven tables: the example, random ones of several lengths, one ending at an incomplete record, one gzip."""
    folder = tmp_path_factory.mktemp("tables")
    made = [str(shutil.copy(EXAMPLES / "run3.txt", folder))]
    made += [random_table(folder, seed, records) for seed, records in ((1, 1), (2, 40), (3, 900), (4, 5000))]
    cut = folder / "cut.txt"
    cut.write_bytes(pathlib.Path(made[0]).read_bytes()[:-40])
    made.append(str(cut))
    packed = folder / "packed.txt.gz"
    packed.write_bytes(gzip.compress(pathlib.Path(made[3]).read_bytes()))
    made.append(str(packed))
    return made


@pytest.fixture(scope="module")
def damaged(tmp_path_factory):
    """A gzip table cut in the middle of its compressed stream."""
    return cut_gzip_table(tmp_path_factory.mktemp("damaged"), 7, 3000)


@pytest.mark.parametrize("way, method", WAYS)
def test_summaries_from_a_pool_equal_direct_calls(way, method, tables):
    results = way(method, tables)
    expected = [dendsum.summarise(table, "Ca") for table in tables]
    assert len(results) == len(expected)
    for result, direct in zip(results, expected):
        assert_same(result, direct, SUMMARY_FIELDS)
    assert {result.ending for result in results} == {"table_end", "incomplete_line"}


@pytest.mark.parametrize("way, method", WAYS)
def test_the_error_of_a_damaged_table_comes_back_through_a_pool(way, method, damaged, tables):
    with pytest.raises(OSError) as direct:
        dendsum.summarise(damaged, "Ca")
    with pytest.raises(OSError) as through_pool:
        way(method, [tables[0], damaged])
    error = through_pool.value
    assert type(error) is type(direct.value)
    assert error.filename == damaged and damaged in str(error)
    assert (error.errno, str(error)) == (direct.value.errno, str(direct.value))
    assert error.partial.ending == "read_error" and error.partial.records > 0
    assert_same(error.partial, direct.value.partial, SUMMARY_FIELDS)


def summaries_to_pickle(tables, damaged, folder):
    """Summaries of every kind of ending and source: a whole table, one cut short, a summary file, a damaged table."""
    whole = dendsum.summarise(tables[0], "Ca")
    with pytest.raises(OSError) as error:
        dendsum.summarise(damaged, "Ca")
    summary_file = folder / "run3Ca.txt"
    shutil.copy(EXAMPLES / "run3Ca.txt", summary_file)
    return [whole, dendsum.summarise(tables[5], "Ca"), dendsum.summarise(tables[3], "Ca"),
            dendsum.read_summary(summary_file), error.value.partial]


PROTOCOLS = range(pickle.HIGHEST_PROTOCOL + 1)


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_summaries_survive_pickle(protocol, tables, damaged, tmp_path):
    for summary in summaries_to_pickle(tables, damaged, tmp_path):
        assert_same(pickle.loads(pickle.dumps(summary, protocol)), summary, SUMMARY_FIELDS)


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_columns_survive_pickle(protocol, tables):
    for table, kind in itertools.product((tables[0], tables[5], tables[3]), ("dendrite", "submembrane", "cytosol")):
        columns = dendsum.columns(table, "Ca", kind)
        assert_same(pickle.loads(pickle.dumps(columns, protocol)), columns, COLUMNS_FIELDS)


READS = [pytest.param(lambda table: dendsum.summarise(table, "Ca"), SUMMARY_FIELDS, id="summarise"),
         pytest.param(lambda table: dendsum.columns(table, "Ca", "cytosol"), COLUMNS_FIELDS, id="columns")]


@pytest.mark.parametrize("read, fields", READS)
@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_the_error_of_a_damaged_table_survives_pickle(protocol, read, fields, damaged):
    with pytest.raises(OSError) as error:
        read(damaged)
    copy = pickle.loads(pickle.dumps(error.value, protocol))
    assert (type(copy), copy.errno, copy.filename, str(copy)) == (OSError, error.value.errno, damaged,
                                                                  str(error.value))
    assert copy.partial.ending == "read_error" and copy.partial.records > 0
    assert_same(copy.partial, error.value.partial, fields)


@pytest.mark.parametrize("method", ["fork", "spawn"])
def test_the_guides_process_pool_recipe(tmp_path, monkeypatch, method):
    """The user guide's recipe, as a script of its own in a folder of the three
    example runs, under each start method: its summaries are direct calls'."""
    (recipe,) = guide_snippets("### Process pools")
    for run in ("run1", "run2", "run3"):
        shutil.copy(EXAMPLES / f"{run}.txt", tmp_path)
    script = tmp_path / "recipe.py"
    script.write_text(recipe.replace('if __name__ == "__main__":',
                                     f'if __name__ == "__main__":\n    multiprocessing.set_start_method("{method}")')
                      + "\n    import pickle, sys\n    sys.stdout.buffer.write(pickle.dumps(summaries))\n")
    run = subprocess.run([sys.executable, str(script)], cwd=tmp_path, capture_output=True, check=False)
    assert run.returncode == 0, run.stderr.decode()
    monkeypatch.chdir(tmp_path)
    assert pickle.loads(run.stdout) == [dendsum.summarise(f"{name}.txt", "Ca") for name in ("run1", "run2", "run3")]
