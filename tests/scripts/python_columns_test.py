"""dendsum.columns against numpy.loadtxt: the raw values of a quantity's
columns of a kind, bit for bit numpy's float32 of the same words, in tables
in the formats numpy.savetxt and simulators write, on one thread and eight,
plain and compressed; the words numpy cannot read as the C library's strtod
reads them; where the pass ends, the warning and the errors.

Run by CTest as `python3 -m pytest` with PYTHONPATH naming the build tree's
package folder.
"""
import ctypes
import pickle
import subprocess
import warnings

import numpy as np
import pytest

import dendsum

KINDS = ("dendrite", "submembrane", "cytosol")
COMPRESSORS = {".gz": ["gzip", "-c"], ".zst": ["zstd", "-q", "-c"], ".xz": ["xz", "-c"]}


def header_names(compartments):
    """A soma cytosol column before the dendrites (selected for the cytosol,
    not for the dendrite), then a submembrane and a cytosol column per
    compartment, of Ca and of CaB in turn."""
    names = ["time", "cell_soma_cytosol_Ca"]
    for c in range(compartments):
        for quantity in ("Ca", "CaB"):
            names += [f"cell_dendrite_{c}_submembrane_{quantity}", f"cell_dendrite_{c}_cytosol_{quantity}"]
    return names


def values_of(rng, records, columns, spread):
    values = rng.uniform(-2, 5, size=(records, columns)) * 10.0 ** rng.integers(-spread, spread + 1,
                                                                               size=(records, columns))
    values[rng.random(size=values.shape) < 0.01] = np.nan
    values[rng.random(size=values.shape) < 0.005] = np.inf
    values[rng.random(size=values.shape) < 0.005] = -np.inf
    return values


def savetxt_table(path, compartments, records, fmt, seed):
    rng = np.random.default_rng(seed)
    names = header_names(compartments)
    values = values_of(rng, records, len(names) - 1, 0 if fmt == "%d" else 30)
    if fmt == "%d":
        values = np.nan_to_num(values, nan=0, posinf=7, neginf=-7).round()
    table = np.column_stack([np.arange(records) * 0.025, values])
    np.savetxt(path, table, fmt=fmt, header=" ".join(names), comments="")
    return names


def expected(path, names, quantity, kind):
    """numpy's float32 of the kind's columns, by the same rule."""
    chosen = [j for j, name in enumerate(names)
              if name.endswith(quantity) and f"_{quantity}" in name and f"_{kind}" in name]
    table = np.loadtxt(path, skiprows=1, dtype=np.float32, ndmin=2)
    return [names[j] for j in chosen], np.ascontiguousarray(table[:, chosen])


def check(path, names, quantity, kind, threads):
    found = dendsum.columns(path, quantity, kind, threads=threads)
    expected_names, expected_values = expected(path, names, quantity, kind)
    assert found.names == expected_names
    assert found.values.dtype == np.float32 and found.values.flags["C_CONTIGUOUS"]
    assert found.values.shape == expected_values.shape
    assert found.values.tobytes() == expected_values.tobytes()
    assert found.time.tobytes() == dendsum.summarise(path, quantity).time.tobytes()
    assert found.ending == "table_end" and found.ending_record is None
    return found


@pytest.mark.parametrize("fmt", ["%.18e", "%.17g", "%.6f", "%g", "%.8e", "%d"])
@pytest.mark.parametrize("compartments,records", [(300, 300), (4, 20000)])
def test_the_values_are_numpys_float32_bit_for_bit(tmp_path, fmt, compartments, records):
    path = tmp_path / "table.txt"
    names = savetxt_table(path, compartments, records, fmt, seed=compartments + len(fmt))
    for quantity in ("Ca", "CaB"):
        for kind in KINDS:
            results = [check(path, names, quantity, kind, threads) for threads in (1, 8)]
            assert results[0] == results[1]


@pytest.mark.parametrize("suffix", sorted(COMPRESSORS))
def test_compressed_tables(tmp_path, suffix):
    path = tmp_path / "table.txt"
    names = savetxt_table(path, 20, 3000, "%.17g", seed=3)
    packed = tmp_path / ("table.txt" + suffix)
    with open(packed, "wb") as out:
        subprocess.run(COMPRESSORS[suffix] + [str(path)], stdout=out, check=True)
    plain = dendsum.columns(path, "Ca", "cytosol")
    compressed = dendsum.columns(packed, "Ca", "cytosol")
    assert compressed.values.tobytes() == plain.values.tobytes() == expected(path, names, "Ca", "cytosol")[1].tobytes()
    assert compressed.names == plain.names


def strtod_float(word):
    """The C library's strtod of the word, as a float32: what the summary
    pass reads for a word numpy cannot."""
    libc = ctypes.CDLL(None)
    libc.strtod.restype = ctypes.c_double
    libc.strtod.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_char_p)]
    return np.float32(libc.strtod(word.encode(), None))


def test_words_that_are_not_plain_numbers(tmp_path):
    words = ["abc", "1.5e3x", "0x1p-3", "-0", "+.5", "1e400", "-1e-400", "NaN", "-inf", "infinity", "1,5", "",
             "٣"]
    words = [word for word in words if word]
    names = ["time"] + [f"c_dendrite_{j}_cytosol_Ca" for j in range(len(words))]
    path = tmp_path / "odd.txt"
    path.write_text(" ".join(names) + "\n" + "0.5 " + " ".join(words) + "\n", encoding="utf-8")
    found = dendsum.columns(path, "Ca", "cytosol")
    reference = np.array([[strtod_float(word) for word in words]], dtype=np.float32)
    assert found.values.tobytes() == reference.tobytes(), list(zip(words, found.values[0], reference[0]))


@pytest.mark.parametrize("threads", [1, 8])
@pytest.mark.parametrize("ending,line", [("empty_line", "\n"), ("incomplete_line", "9.0 1 2\n")])
def test_the_pass_ends_where_the_summary_pass_ends(tmp_path, threads, ending, line):
    path = tmp_path / "table.txt"
    names = savetxt_table(path, 6, 30000, "%.6f", seed=11)
    lines = path.read_text().splitlines(keepends=True)
    cut = tmp_path / "cut.txt"
    cut.write_text("".join(lines[:20001]) + line + "".join(lines[20001:]))
    found = dendsum.columns(cut, "CaB", "submembrane", threads=threads)
    summary = dendsum.summarise(cut, "CaB", threads=threads)
    assert (found.ending, found.ending_record) == (summary.ending, summary.ending_record) == (ending, 20001)
    assert found.records == summary.records == 20000
    assert found.values.tobytes() == expected(path, names, "CaB", "submembrane")[1][:20000].tobytes()


def test_a_kind_without_columns_warns_and_gives_no_columns(tmp_path):
    path = tmp_path / "subm.txt"
    path.write_text("time a_dendrite_submembrane_Ca b_dendrite_submembrane_Ca\n0 1 2\n0.5 3 4\n")
    with warnings.catch_warnings():
        warnings.simplefilter("error", dendsum.NoColumnsWarning)
        present = dendsum.columns(path, "Ca", "submembrane")
    assert present.values.tolist() == [[1, 2], [3, 4]]
    with pytest.warns(dendsum.NoColumnsWarning, match="selects no cytosol column") as caught:
        absent = dendsum.columns(path, "Ca", "cytosol")
    assert caught[0].filename == __file__
    assert absent.values.shape == (2, 0) and absent.names == [] and absent.time.tolist() == [0, 0.5]


def test_pickling_and_the_other_forms(tmp_path):
    pandas = pytest.importorskip("pandas")
    path = tmp_path / "table.txt"
    savetxt_table(path, 5, 40, "%.6f", seed=2)
    found = dendsum.columns(path, "Ca", "dendrite")
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        assert pickle.loads(pickle.dumps(found, protocol)) == found
    assert pickle.loads(pickle.dumps(dendsum.columns)) is dendsum.columns
    assert np.asarray(found) is found.values
    frame = found.to_pandas()
    assert isinstance(frame, pandas.DataFrame) and list(frame.columns) == found.names
    assert frame.index.name == "time" and frame.to_numpy().tobytes() == found.values.tobytes()
    xarray = pytest.importorskip("xarray")
    array = found.to_xarray()
    assert isinstance(array, xarray.DataArray) and array.dims == ("time", "column")
    assert list(array["column"].values) == found.names and array.attrs["kind"] == "dendrite"
    assert np.percentile(found.values, 90, axis=1).shape == (40,)


def test_errors(tmp_path):
    path = tmp_path / "table.txt"
    savetxt_table(path, 3, 5000, "%.6f", seed=4)
    with pytest.raises(ValueError, match="kind"):
        dendsum.columns(path, "Ca", "soma")
    with pytest.raises(FileNotFoundError):
        dendsum.columns(tmp_path / "absent.txt", "Ca")
    with pytest.raises(TypeError):
        dendsum.columns(path, 3)
    with pytest.raises(ValueError):
        dendsum.columns(path, "Ca", threads=0)
    packed = tmp_path / "table.txt.gz"
    with open(packed, "wb") as out:
        subprocess.run(["gzip", "-c", str(path)], stdout=out, check=True)
    damaged = tmp_path / "damaged.txt.gz"
    data = packed.read_bytes()
    damaged.write_bytes(data[:len(data) // 2])
    with pytest.raises(OSError, match="damaged.txt.gz") as raised:
        dendsum.columns(damaged, "Ca")
    partial = raised.value.partial
    assert isinstance(partial, dendsum.Columns) and partial.ending == "read_error"
    whole = dendsum.columns(path, "Ca")
    assert 0 < partial.records < whole.records
    assert partial.values.tobytes() == whole.values[:partial.records].tobytes()
