"""The Python module against the command line: the module's float32
statistics, formatted as the command line formats them
(summary_text.summary_bytes), are the bytes of the command line's summary of
the same table: the example table, random tables, every way a pass ends,
compressed tables and several thread counts. Then read_summary, the errors,
Ctrl-C and pandas.

Run by CTest as `python3 -m pytest` with PYTHONPATH naming the build folder
and the environment naming the programs:
  DENDSUM_BINARY        the built dendsum
  DENDSUM_RANDOM_TABLE  the built tests/random_table
  DENDSUM_EXAMPLES      the examples folder
  DENDSUM_SOURCE        the source folder, whose README.md and
                        docs/user-guide.md hold the snippets run here
"""
import gzip
import math
import re
import os
import pathlib
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import dendsum
import summary_text

BINARY = os.environ["DENDSUM_BINARY"]
RANDOM_TABLE = os.environ["DENDSUM_RANDOM_TABLE"]
EXAMPLES = pathlib.Path(os.environ["DENDSUM_EXAMPLES"])
SOURCE = pathlib.Path(os.environ["DENDSUM_SOURCE"])
COMPRESSORS = {".gz": ["gzip", "-c"], ".zst": ["zstd", "-q", "-c"], ".xz": ["xz", "-c"]}
STATISTICS = ["M_cytosol", "S_cytosol", "S_cytosol1", "M_submembrane", "S_submembrane", "S_submembrane1"]


def command_line(table, quantity, threads=None):
    """The command line's summary of the table (bytes) and its report's counts."""
    environment = dict(os.environ)
    if threads is not None:
        environment["DENDSUM_THREADS"] = str(threads)
    report = subprocess.run([BINARY, str(table), quantity], capture_output=True, text=True, env=environment,
                            check=False)
    assert report.returncode == 0, report.stdout + report.stderr
    counts = {}
    for line in report.stdout.splitlines():
        name, _, value = line.partition(": ")
        if name in ("nmembers", "ncomps", "ncompsSUBM", "ncompsCYTO"):
            counts[name] = int(value)
    name = str(table)
    dot = name.index(".txt")
    summary = pathlib.Path(name[:dot] + quantity + name[dot:])
    data = summary.read_bytes()
    summary.unlink()
    return data, counts, report.stdout


def compressed(table, suffix):
    """A copy of the table compressed with the suffix's tool."""
    target = pathlib.Path(str(table) + suffix)
    with open(target, "wb") as out:
        subprocess.run(COMPRESSORS[suffix] + [str(table)], stdout=out, check=True)
    return target


def random_table(folder, seed, records):
    table = folder / f"random{seed}.txt"
    quantity = subprocess.run([RANDOM_TABLE, str(seed), str(records), str(table)], capture_output=True, text=True,
                              check=True).stdout.strip()
    return table, quantity


def check_same(table, quantity, threads=None, expected=None):
    """The module's summary of the table is the command line's, byte for byte."""
    if expected is None:
        expected, counts, _ = command_line(table, quantity, threads)
    else:
        counts = None
    result = dendsum.summarise(table, quantity, threads=threads)
    assert summary_text.summary_bytes(result) == expected
    if counts is not None:
        assert {name: getattr(result, name) for name in counts} == counts
    assert result.time.dtype == np.float64
    for name in STATISTICS:
        assert getattr(result, name).dtype == np.float32
        assert len(getattr(result, name)) == result.records
    return result, expected


@pytest.fixture
def folder(tmp_path):
    return tmp_path


@pytest.fixture
def example(tmp_path):
    table = tmp_path / "run3.txt"
    shutil.copy(EXAMPLES / "run3.txt", table)
    return table


def test_example_table_matches_the_command_line(example):
    for quantity in ("Ca", "CaB"):
        result, expected = check_same(example, quantity)
        assert expected == (EXAMPLES / f"run3{quantity}.txt").read_bytes()
        assert result.quantity == quantity
        assert result.ending == "table_end" and result.ending_record is None
        assert result.records == 12 and len(result) == 7
        assert result.names == ["time"] + [name + quantity for name in STATISTICS]
        for name in STATISTICS:
            assert result[name] is getattr(result, name) or np.array_equal(result[name], getattr(result, name))
            assert np.array_equal(result[name + quantity], getattr(result, name), equal_nan=True)
        assert np.array_equal(result["time"], result.time)
        with pytest.raises(KeyError):
            result["M_cytosolCaB" if quantity == "Ca" else "M_cytosolCa"]


def test_each_record_line_of_the_example(example):
    result = dendsum.summarise(example, "Ca")
    lines = (EXAMPLES / "run3Ca.txt").read_bytes().splitlines(keepends=True)[1:]
    for row, line in enumerate(lines):
        values = [float(getattr(result, name)[row]) for name in STATISTICS]
        assert summary_text.record_line(float(result.time[row]), values) == line


def test_several_quantities_in_one_read(example):
    results = dendsum.summarise(example, quantities=["CaB", "Ca", "nothing"])
    assert list(results) == ["CaB", "Ca", "nothing"]
    for quantity in ("Ca", "CaB"):
        assert summary_text.summary_bytes(results[quantity]) == (EXAMPLES / f"run3{quantity}.txt").read_bytes()
    expected, counts, _ = command_line(example, "nothing")
    assert summary_text.summary_bytes(results["nothing"]) == expected
    assert results["nothing"].ncomps == counts["ncomps"] == 0
    # Each result has its own time array.
    results["Ca"].time[0] = 99.0
    assert results["CaB"].time[0] == 0.0


@pytest.mark.parametrize("threads", [1, 2, 3, 8])
def test_random_tables(folder, threads):
    for seed in range(1, 31):
        table, quantity = random_table(folder, seed, 1 + seed * 37)
        check_same(table, quantity, threads)
        table.unlink()


def test_a_long_random_table_in_chunks(folder):
    table, quantity = random_table(folder, 7, 40000)
    expected = None
    for threads in (1, 2, 5, 16):
        _, expected = check_same(table, quantity, threads, expected)
    several = dendsum.summarise(table, quantities=[quantity, "Ca" if quantity != "Ca" else "CaB"], threads=4)
    assert summary_text.summary_bytes(several[quantity]) == expected


def several_quantity_header(names, layout, rng):
    """A header of the given number of names (time first) that names the
    quantities Ca, CaB and Na: in blocks one after the other, interleaved
    compartment by compartment, or at random, with soma and other names."""
    quantities = ["Ca", "CaB", "Na"]
    header = ["time"]
    compartment = 0
    while len(header) < names:
        if layout == "blocks":
            quantity = quantities[min(2, (len(header) - 1) * 3 // max(1, names - 1))]
        elif layout == "interleaved":
            quantity = quantities[compartment % 3]
        else:
            quantity = rng.choice(quantities + ["K"])
        kind = rng.choice(["submembrane", "cytosol"]) if layout == "random" else \
            ("submembrane" if len(header) % 2 else "cytosol")
        if rng.random() < 0.05:
            header.append(f"cell_soma_{quantity}")
        elif rng.random() < 0.03:
            header.append(f"cell_soma_{kind}_{quantity}")
        else:
            header.append(f"cell_dendrite_{compartment}_{kind}_{quantity}")
        if kind == "cytosol":
            compartment += 1
    return " ".join(header[:names])


@pytest.mark.parametrize("layout", ["blocks", "interleaved", "random"])
def test_several_quantities_of_random_tables(folder, layout):
    """Random records under headers of three quantities: each quantity's
    summary from one call for all is the command line's for it alone."""
    import random

    rng = random.Random(layout)
    for seed in range(1, 25):
        table, _ = random_table(folder, seed, 50 + seed * 20)
        lines = table.read_text(errors="surrogateescape").split("\n")
        names = len(lines[0].split(" "))
        lines[0] = several_quantity_header(names, layout, rng)
        table.write_text("\n".join(lines), errors="surrogateescape")
        order = rng.sample(["Ca", "CaB", "Na"], 3)[:rng.choice([2, 3])]
        for threads in (1, 3):
            results = dendsum.summarise(table, quantities=order, threads=threads)
            for quantity in order:
                expected, counts, _ = command_line(table, quantity)
                assert summary_text.summary_bytes(results[quantity]) == expected, (seed, quantity, threads)
                assert results[quantity].ncomps == counts["ncomps"]
        table.unlink()


@pytest.mark.parametrize("spacing", ["single", "mixed"])
def test_several_quantities_of_fixed_and_free_formats(folder, spacing):
    """Tables written as simulators write them, where the spaced stretches
    of each range hold or break, under headers of three quantities."""
    import random

    rng = random.Random(spacing)
    for layout in ("blocks", "interleaved"):
        for width in (3, 40):
            names = 1 + 3 * (1 + 2 * width)
            header = several_quantity_header(names, layout, rng)
            rows = []
            for record in range(600):
                words = [f"{record * 0.025:.4f}"]
                style = record // 100
                for column in range(names - 1):
                    value = rng.uniform(0.05, 5)
                    if style == 0:
                        words.append(f"{value:.6f}")
                    elif style == 1:
                        words.append(f"{value:g}")
                    elif style == 2:
                        words.append(f"{-value if column % 7 == 0 else value:.4f}")
                    elif style == 3:
                        words.append(str(int(value * 1000)))
                    elif style == 4:
                        words.append(f"{value:.8e}")
                    else:
                        words.append(rng.choice([f"{value:.6f}", "nan", "-inf", "1e-300", "0"]))
                if spacing == "single":
                    line = " ".join(words)
                else:
                    line = ""
                    for i, word in enumerate(words):
                        line += word + (" " if i + 1 < len(words) else "")
                        if rng.random() < 0.02:
                            line += "\t"
                    line = line + (" \t" if rng.random() < 0.1 else "")
                rows.append(line)
            table = folder / f"formats-{layout}-{width}.txt"
            table.write_text(header + "\n" + "\n".join(rows) + "\n")
            for order in (["Ca", "CaB", "Na"], ["Na", "CaB", "Ca"], ["CaB", "Ca"]):
                results = dendsum.summarise(table, quantities=order, threads=2)
                for quantity in order:
                    expected, _, _ = command_line(table, quantity)
                    assert summary_text.summary_bytes(results[quantity]) == expected, (layout, width, order, quantity)


def example_records():
    lines = (EXAMPLES / "run3.txt").read_text().splitlines(keepends=True)
    return lines[0], lines[1:]


@pytest.mark.parametrize("threads", [1, 4])
@pytest.mark.parametrize("ending", ["empty_line", "incomplete_line", "no_newline", "table_end"])
def test_every_ending(folder, ending, threads):
    header, records = example_records()
    # Enough records that the chunked pass ends in a later chunk.
    body = records * 3000
    stop = 17000
    if ending == "empty_line":
        body.insert(stop, "\n")
    elif ending == "incomplete_line":
        body.insert(stop, "0.5 1 2\n")
    elif ending == "no_newline":
        body[-1] = body[-1].rstrip("\n")
    table = folder / "ending.txt"
    table.write_text(header + "".join(body))
    result, _ = check_same(table, "Ca", threads)
    if ending in ("empty_line", "incomplete_line"):
        assert result.ending == ending
        assert result.ending_record == stop + 1
        assert result.records == stop
    else:
        assert result.ending == "table_end"
        assert result.ending_record is None
        assert result.records == len(body)


def test_tables_without_records(folder):
    for text in ["", "time a b\n", "time cell_dendrite_0_submembrane_Ca\n\n1 2\n"]:
        table = folder / "small.txt"
        table.write_text(text)
        check_same(table, "Ca", 2)


@pytest.mark.parametrize("suffix", sorted(COMPRESSORS))
def test_compressed_tables(folder, suffix):
    table, quantity = random_table(folder, 11, 5000)
    expected, _, _ = command_line(table, quantity)
    packed = compressed(table, suffix)
    result, _ = check_same(packed, quantity, expected=expected)
    assert result.ending == "table_end"
    several = dendsum.summarise(packed, quantities=[quantity, "Ca" if quantity != "Ca" else "CaB"])
    assert summary_text.summary_bytes(several[quantity]) == expected


def test_read_summary_of_the_command_lines_files(example, folder):
    expected, _, _ = command_line(example, "Ca")
    summary = folder / "run3Ca.txt"
    summary.write_bytes(expected)
    for path in [summary] + [compressed(summary, suffix) for suffix in sorted(COMPRESSORS)]:
        read = dendsum.read_summary(path)
        assert read.quantity == "Ca"
        assert read.nmembers is None and read.ncomps is None and read.ncompsSUBM is None and read.ncompsCYTO is None
        assert read.records == 12
        assert summary_text.summary_bytes(read) == expected
    calculated = dendsum.summarise(example, "Ca")
    assert np.allclose(read.M_cytosol, calculated.M_cytosol, atol=0.0005)


def same_values(got, expected):
    """The same bits, a NaN matching any NaN of its sign (the text of a NaN
    carries no payload)."""
    if got.shape != expected.shape:
        return False
    nan = np.isnan(expected)
    return (np.array_equal(np.isnan(got), nan) and np.array_equal(np.signbit(got[nan]), np.signbit(expected[nan]))
            and got[~nan].tobytes() == expected[~nan].tobytes())


def test_read_summary_of_the_command_lines_full_precision(folder):
    """The command line's --precision=full summary reads back as the very
    floats that summarise gives."""
    for seed in (3, 4, 9):
        table, quantity = random_table(folder, seed, 3000)
        report = subprocess.run([BINARY, "--precision=full", str(table), quantity], capture_output=True, check=False)
        assert report.returncode == 0, report
        name = str(table)
        summary = pathlib.Path(name[:name.index(".txt")] + quantity + ".txt")
        for path in [summary, compressed(summary, ".gz")]:
            read = dendsum.read_summary(path)
            calculated = dendsum.summarise(table, quantity)
            for name in ["time"] + STATISTICS:
                assert same_values(read[name], calculated[name]), (seed, name)


def test_read_summary_of_full_precision(folder):
    values = [np.float32(v) for v in (1.2345e-05, 0.1, -3.5, 1e30, 7e-45, -0.0)]
    header = "#  time" + "".join(f" \t{name}Ca" for name in STATISTICS) + "\n"
    fields = [["0", *[repr(float(v)) for v in values]],
              ["0.025", "nan", "-nan", "inf", "-inf", "1.2345e-05", "-0"],
              ["1e300", "3.4028235e+38", "1.4e-45", "5", "6", "7", "8"]]
    path = folder / "fullCa.txt"
    path.write_text(header + "".join(" \t\t".join(row) + "\n" for row in fields))
    read = dendsum.read_summary(path)
    assert read.time.tolist() == [0.0, 0.025, 1e300]
    columns = [getattr(read, name) for name in STATISTICS]
    for s in range(6):
        got = columns[s][0]
        assert got.tobytes() == np.float32(float(fields[0][s + 1])).tobytes()
        assert np.float32(float(repr(float(values[s])))) == values[s] or math.isnan(values[s])
    second = [columns[s][1] for s in range(6)]
    assert math.isnan(second[0]) and not np.signbit(second[0])
    assert math.isnan(second[1]) and np.signbit(second[1])
    assert second[2] == np.inf and second[3] == -np.inf
    assert second[4] == np.float32(1.2345e-05)
    assert second[5] == 0 and np.signbit(second[5])
    assert columns[0][2] == np.float32(3.4028235e+38)
    assert columns[1][2] == np.float32(1.4e-45)


def test_read_summary_errors(folder):
    with pytest.raises(FileNotFoundError) as missing:
        dendsum.read_summary(folder / "none.txt")
    assert missing.value.filename == str(folder / "none.txt")
    bad = folder / "bad.txt"
    bad.write_text("time M_cytosolCa\n1 2\n")
    with pytest.raises(ValueError, match="not a dendsum summary"):
        dendsum.read_summary(bad)
    header = "#  time" + "".join(f" \t{name}Ca" for name in STATISTICS) + "\n"
    bad.write_text(header + "1 2 3 4 5 6 7\n1 2 3\n")
    with pytest.raises(ValueError, match="line 3"):
        dendsum.read_summary(bad)


@pytest.mark.parametrize("suffix", sorted(COMPRESSORS))
def test_read_summary_of_a_cut_compressed_summary(folder, suffix):
    """A cut compressed summary raises OSError whose partial summary holds
    the records before the cut and says read_error."""
    table, quantity = random_table(folder, 13, 20000)
    expected, _, _ = command_line(table, quantity)
    summary = folder / f"cut{quantity}.txt"
    summary.write_bytes(expected)
    packed = compressed(summary, suffix)
    data = packed.read_bytes()
    packed.write_bytes(data[:len(data) * 3 // 4])
    with pytest.raises(OSError) as error:
        dendsum.read_summary(packed)
    assert error.value.filename == str(packed)
    partial = error.value.partial
    assert isinstance(partial, dendsum.Summary)
    assert partial.ending == "read_error" and partial.ending_record is None
    assert 0 < partial.records < 20000
    assert expected.startswith(summary_text.summary_bytes(partial))


SUMMARY_HEADER = "#  time" + "".join(f" \t{name}Ca" for name in STATISTICS) + "\n"


# What read_summary makes of a file: the lines after the header, and the
# times and first statistics it reads, or the ValueError it raises.
@pytest.mark.parametrize("body,times,means", [
    ("0 1 2 3 4 5 6\n", [0.0], [1.0]),
    ("0 1 2 3 4 5 6 7\n", None, "line 2"),
    ("0 1 2 3 4 5\n", None, "line 2"),
    ("+0.15 +1.5 2 3 4 5 +6\n", [0.15], [1.5]),
    ("+-0.15 1 2 3 4 5 6\n", None, "line 2"),
    ("0 ++1 2 3 4 5 6\n", None, "line 2"),
    ("0 1e40 2 3 4 5 6\n-1e400 -1e40 2 3 4 5 6\n", [0.0, -math.inf], [math.inf, -math.inf]),
    ("0 1e-50 2 3 4 5 6\n", [0.0], [0.0]),
    ("0 1e40x 2 3 4 5 6\n", None, "line 2"),
    ("0 1,5 2 3 4 5 6\n", None, "line 2"),
    ("0 1 2 3 4 5 6\n\n0.5 7 2 3 4 5 6\n \t\n1 8 2 3 4 5 6\n", [0.0, 0.5, 1.0], [1.0, 7.0, 8.0]),
    ("0 1 2 3 4 5 6\r\n0.5 7 2 3 4 5 6\r\n", [0.0, 0.5], [1.0, 7.0]),
    ("0 1 2 3 4 5 6\n0.5 7 2 3 4 5 6\n1 2\n", None, "line 4"),
], ids=["plain", "eight-fields", "six-fields", "plus-signs", "plus-minus", "two-pluses", "beyond-range",
        "below-range", "text-after-a-large-number", "comma", "empty-lines-between", "crlf", "short-last-line"])
def test_read_summary_lines(folder, body, times, means):
    path = folder / "caseCa.txt"
    path.write_text(SUMMARY_HEADER + body, newline="")
    if times is None:
        with pytest.raises(ValueError, match=f"{re.escape(str(path))}: {means} is not a summary line"):
            dendsum.read_summary(path)
        return
    read = dendsum.read_summary(path)
    assert read.time.tolist() == times
    assert read.M_cytosol.tolist() == means
    assert read.S_submembrane1.tolist() == [6.0] * len(times)


@pytest.mark.parametrize("header", [
    "#  time" + "".join(f" {name}" for name in STATISTICS),
    "#  time" + "".join(f" {name}Ca" for name in STATISTICS[:5]) + " S_submembrane1Na",
    "#  time" + "".join(f" {name}Ca" for name in STATISTICS[:5]),
    "#  time" + "".join(f" {name}Ca" for name in STATISTICS) + " M_cytosolCa",
    "time" + "".join(f" {name}Ca" for name in STATISTICS),
    "",
], ids=["no-quantity", "two-quantities", "five-statistics", "eight-names", "no-hash", "empty-file"])
def test_read_summary_headers_that_are_not_a_summarys(folder, header):
    path = folder / "headerCa.txt"
    path.write_text(header + ("\n0 1 2 3 4 5 6\n" if header else ""))
    with pytest.raises(ValueError, match=f"{re.escape(str(path))}: not a dendsum summary"):
        dendsum.read_summary(path)


def test_a_missing_or_unreadable_table(folder):
    missing = folder / "missing.txt"
    with pytest.raises(FileNotFoundError) as error:
        dendsum.summarise(missing, "Ca")
    assert error.value.filename == str(missing)
    assert str(missing) in str(error.value)
    with pytest.raises(IsADirectoryError):
        dendsum.summarise(folder, "Ca")
    if os.geteuid() != 0:
        locked = folder / "locked.txt"
        locked.write_text("time\n")
        locked.chmod(0)
        with pytest.raises(PermissionError) as error:
            dendsum.summarise(locked, "Ca")
        assert error.value.filename == str(locked)


def test_bad_arguments(example):
    with pytest.raises(ValueError):
        dendsum.summarise(example, "")
    with pytest.raises(TypeError):
        dendsum.summarise(example, 5)
    with pytest.raises(TypeError):
        dendsum.summarise(example)
    with pytest.raises(TypeError):
        dendsum.summarise(example, "Ca", quantities=["Ca"])
    with pytest.raises(TypeError):
        dendsum.summarise(example, quantities="Ca")
    with pytest.raises(TypeError):
        dendsum.summarise(example, quantities=["Ca", 3])
    with pytest.raises(ValueError):
        dendsum.summarise(example, quantities=[])
    with pytest.raises(ValueError):
        dendsum.summarise(example, quantities=["Ca", "Ca"])
    with pytest.raises(ValueError):
        dendsum.summarise(example, quantities=["Ca", ""])
    for threads in (0, -1, 257):
        with pytest.raises(ValueError):
            dendsum.summarise(example, "Ca", threads=threads)
    for threads in ("2", 2.0, True):
        with pytest.raises(TypeError):
            dendsum.summarise(example, "Ca", threads=threads)
    with pytest.raises(TypeError):
        dendsum.summarise(5.5, "Ca")
    with pytest.raises(TypeError):
        dendsum.summarise(example, "Ca", 2)


def test_paths_of_every_kind(example):
    expected = (EXAMPLES / "run3Ca.txt").read_bytes()
    for path in (example, str(example), os.fsencode(example)):
        assert summary_text.summary_bytes(dendsum.summarise(path, "Ca")) == expected


def test_a_nul_in_a_path_is_refused(example):
    """A NUL would cut the name short at the file system: the file before it
    exists, and is not read."""
    summary = example.with_name("run3Ca.txt")
    shutil.copy(EXAMPLES / "run3Ca.txt", summary)
    for function, path in ((dendsum.summarise, example), (dendsum.read_summary, summary)):
        arguments = ("Ca",) if function is dendsum.summarise else ()
        for cut in (str(path) + "\0x", os.fsencode(path) + b"\0x", pathlib.PurePath(str(path) + "\0x")):
            with pytest.raises(ValueError, match="null byte"):
                function(cut, *arguments)


def test_a_name_that_is_not_utf8(folder):
    """A name with a byte that UTF-8 cannot decode opens as os.listdir gives
    it (a str with a surrogate), as bytes and as a pathlib.Path; path keeps
    the str, messages show the byte."""
    name = b"run\xff.txt"
    shutil.copy(EXAMPLES / "run3.txt", os.path.join(os.fsencode(folder), name))
    listed = [entry for entry in os.listdir(folder) if entry.startswith("run")]
    assert listed == ["run\udcff.txt"]
    expected = (EXAMPLES / "run3Ca.txt").read_bytes()
    for path in (os.path.join(str(folder), listed[0]), os.path.join(os.fsencode(folder), name),
                 folder / listed[0]):
        result = dendsum.summarise(path, "Ca")
        assert summary_text.summary_bytes(result) == expected
        assert result.path == os.fsdecode(path)
        assert "run\\xff.txt" in repr(result)
    summary = os.path.join(os.fsencode(folder), b"run\xffCa.txt")
    with open(summary, "wb") as out:
        out.write(expected)
    read = dendsum.read_summary(os.fsdecode(summary))
    assert summary_text.summary_bytes(read) == expected and read.path == os.fsdecode(summary)
    with pytest.raises(ValueError, match=r"run\\xff\.txt: not a dendsum summary"):
        dendsum.read_summary(os.fsdecode(os.path.join(os.fsencode(folder), name)))
    missing = os.fsdecode(os.path.join(os.fsencode(folder), b"gone\xff.txt"))
    with pytest.raises(FileNotFoundError) as error:
        dendsum.summarise(missing, "Ca")
    assert error.value.filename == missing


@pytest.mark.parametrize("arguments,error", [
    ((["\udcff"], {}), ValueError),
    ((["Ca\udcff"], {}), ValueError),
    (([], {"quantities": ["Ca", "\udcff"]}), ValueError),
    ((["Ca"], {"threads": 10**30}), ValueError),
    ((["Ca"], {"threads": -10**30}), ValueError),
    ((["Ca"], {"threads": 2**63}), ValueError),
    ((["Ca"], {"threads": 2**64 + 2}), ValueError),
    ((["Ca"], {"threads": 10**5000}), ValueError),
    ((["Ca"], {"threads": 1e400}), TypeError),
], ids=["surrogate", "surrogate-after-text", "surrogate-in-quantities", "threads-1e30", "threads--1e30",
        "threads-2**63", "threads-2**64+2", "threads-10**5000", "threads-inf"])
def test_arguments_the_core_cannot_take(example, arguments, error):
    """Arguments that do not fit the C++ core's types raise what the
    documentation promises, not pybind11's RuntimeError of a failed cast."""
    positional, keywords = arguments
    with pytest.raises(error) as raised:
        dendsum.summarise(example, *positional, **keywords)
    assert "cast" not in str(raised.value)


@pytest.mark.parametrize("damage", ["flipped", "cut"])
def test_a_damaged_compressed_table(folder, damage):
    table, quantity = random_table(folder, 5, 20000)
    expected, _, _ = command_line(table, quantity)
    packed = bytearray(gzip.compress(table.read_bytes()))
    if damage == "flipped":
        packed[len(packed) * 3 // 4] ^= 0x55
    else:
        del packed[len(packed) * 3 // 4:]
    path = folder / "damaged.txt.gz"
    path.write_bytes(bytes(packed))
    with pytest.raises(OSError) as error:
        dendsum.summarise(path, quantity)
    assert error.value.filename == str(path)
    partial = error.value.partial
    assert isinstance(partial, dendsum.Summary)
    assert partial.ending == "read_error" and partial.ending_record is None
    text = summary_text.summary_bytes(partial)
    assert expected.startswith(text)
    other = "Ca" if quantity != "Ca" else "CaB"
    with pytest.raises(OSError) as error:
        dendsum.summarise(path, quantities=[quantity, other])
    assert set(error.value.partial) == {quantity, other}
    assert summary_text.summary_bytes(error.value.partial[quantity]) == text


def xz_blocks(table):
    """The table compressed as xz blocks of 64 KiB, which are decoded on several threads."""
    return subprocess.run(["xz", "-T3", "--block-size=64KiB", "-1", "-c", str(table)], stdout=subprocess.PIPE,
                          check=True).stdout


def zstd_frames(table, count=6):
    """The table cut into count pieces at any byte, each compressed as a zstd
    frame of its own, concatenated: the frames are decoded on several threads."""
    text = table.read_bytes()
    cuts = [len(text) * i // count for i in range(count + 1)]
    return b"".join(subprocess.run(["zstd", "-q", "-c"], input=text[begin:end], stdout=subprocess.PIPE,
                                   check=True).stdout for begin, end in zip(cuts, cuts[1:]))


# The tables whose parts are decoded on several threads.
SEVERAL_PARTS = {"xz blocks": xz_blocks, "zstd frames": zstd_frames}


@pytest.mark.parametrize("threads", [1, 3, 8])
@pytest.mark.parametrize("parts", sorted(SEVERAL_PARTS))
def test_a_table_of_several_parts(folder, parts, threads):
    table, quantity = random_table(folder, 7, 20000)
    expected, _, _ = command_line(table, quantity)
    packed = folder / "parts.txt"
    packed.write_bytes(SEVERAL_PARTS[parts](table))
    assert expected == command_line(packed, quantity, threads)[0]
    result, _ = check_same(packed, quantity, threads, expected=expected)
    assert result.ending == "table_end"


@pytest.mark.parametrize("threads", [3, 8])
@pytest.mark.parametrize("damage", ["flipped", "cut"])
@pytest.mark.parametrize("parts", sorted(SEVERAL_PARTS))
def test_a_damaged_table_of_several_parts(folder, parts, damage, threads):
    """Each thread count gives the one thread's error and partial summary."""
    table, quantity = random_table(folder, 5, 20000)
    packed = bytearray(SEVERAL_PARTS[parts](table))
    if damage == "flipped":
        packed[len(packed) // 2] ^= 0x55
    else:
        del packed[len(packed) // 2:]
    path = folder / "damaged_parts.txt"
    path.write_bytes(bytes(packed))
    partials = []
    for count in (1, threads):
        with pytest.raises(OSError) as error:
            dendsum.summarise(path, quantity, threads=count)
        assert error.value.filename == str(path)
        partials.append(error.value.partial)
    assert partials[1].ending == partials[0].ending == "read_error"
    assert summary_text.summary_bytes(partials[1]) == summary_text.summary_bytes(partials[0])
    assert partials[0].records > 0


def test_keyboard_interrupt_stops_a_read_from_a_fifo(folder):
    """A writer thread feeds a FIFO slowly: it runs only because summarise
    released the GIL, and Ctrl-C stops summarise within a block."""
    fifo = folder / "live.txt"
    os.mkfifo(fifo)
    header, records = example_records()
    stop = threading.Event()

    def feed():
        with open(fifo, "w") as out:
            out.write(header)
            while not stop.is_set():
                out.write("".join(records))
                out.flush()
                time.sleep(0.02)

    writer = threading.Thread(target=feed)
    writer.start()
    killer = threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT))
    killer.start()
    started = time.monotonic()
    try:
        with pytest.raises(KeyboardInterrupt):
            dendsum.summarise(fifo, "Ca")
        assert time.monotonic() - started < 5
    finally:
        stop.set()
        killer.cancel()
        writer.join()


def test_keyboard_interrupt_stops_the_chunked_pass(folder):
    """Ctrl-C a tenth of the way through a read takes far less than the read."""
    header, records = example_records()
    table = folder / "long.txt"
    with open(table, "w") as out:
        out.write(header)
        block = "".join(records) * 2000
        for _ in range(60):
            out.write(block)
    whole = 0.0
    for _ in range(2):
        started = time.monotonic()
        dendsum.summarise(table, "Ca", threads=2)
        whole = max(whole, time.monotonic() - started)
    if whole < 0.05:
        pytest.skip(f"the whole read took {whole:.3f} s, too short to stop in its middle")
    killer = threading.Timer(whole / 10, os.kill, (os.getpid(), signal.SIGINT))
    started = time.monotonic()
    killer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            dendsum.summarise(table, "Ca", threads=2)
        stopped = time.monotonic() - started
    finally:
        killer.cancel()
        killer.join()
    assert stopped < whole / 2, f"stopped after {stopped:.3f} s of a read of {whole:.3f} s"


def test_to_pandas(example):
    pandas = pytest.importorskip("pandas")
    result = dendsum.summarise(example, "Ca")
    frame = result.to_pandas()
    assert isinstance(frame, pandas.DataFrame)
    assert list(frame.columns) == result.names[1:]
    assert frame["M_cytosolCa"].dtype == np.float32
    assert frame.index.name == "time"
    assert np.array_equal(frame.index.to_numpy(), result.time)
    assert np.array_equal(frame.loc[result.time[3], "S_cytosolCa"], result.S_cytosol[3])


def test_to_pandas_without_pandas(example, monkeypatch):
    result = dendsum.summarise(example, "Ca")
    monkeypatch.setitem(sys.modules, "pandas", None)
    with pytest.raises(ImportError, match="pandas"):
        result.to_pandas()


def test_documentation_and_typing():
    assert "summarise" in dendsum.__doc__
    for function in (dendsum.summarise, dendsum.read_summary, dendsum.quantities, dendsum.Summary,
                     dendsum.Summary.to_xarray, dendsum.Summary.write, dendsum.NoColumnsWarning):
        assert function.__doc__
    package = pathlib.Path(dendsum.__file__).parent
    assert (package / "py.typed").is_file()
    stubs = (package / "_core.pyi").read_text()
    for name in ["def summarise", "def read_summary", "def quantities", "def write_summary"]:
        assert name in stubs
    assert dendsum.__version__


def test_the_rows_of_one_record_are_floats(example):
    """The float32 arrays hold what the statistics are, not a rounding of the
    printed text."""
    result = dendsum.summarise(example, "Ca")
    text = (EXAMPLES / "run3Ca.txt").read_text().splitlines()[1]
    printed = float(text.split()[1])
    assert abs(float(result.M_cytosol[0]) - printed) < 0.0005
    assert struct.pack("f", result.M_cytosol[0]) == result.M_cytosol[:1].tobytes()


def python_snippets(document, section):
    """The python blocks of a section of a document."""
    text = (SOURCE / document).read_text(encoding="utf-8")
    start = text.index(section + "\n")
    end = text.find("\n## ", start + len(section))
    body = text[start:end if end >= 0 else len(text)]
    return re.findall(r"^```python\n(.*?)^```$", body, re.S | re.M)


def three_runs(folder):
    """run1.txt, run2.txt and run3.txt: the example table, and two more with
    its values scaled, and the example's summary run3Ca.txt."""
    header, records = example_records()
    for run, scale in (("run1", 0.8), ("run2", 1.2)):
        rows = []
        for record in records:
            words = record.split()
            rows.append(" ".join([words[0]] + [f"{float(word) * scale:.6f}" for word in words[1:]]) + "\n")
        (folder / f"{run}.txt").write_text(header + "".join(rows))
    shutil.copy(EXAMPLES / "run3.txt", folder / "run3.txt")
    shutil.copy(EXAMPLES / "run3Ca.txt", folder / "run3Ca.txt")


@pytest.mark.parametrize("document,section", [("README.md", "## From Python"),
                                              ("docs/user-guide.md", "## The Python module")])
def test_the_documents_snippets(folder, document, section, monkeypatch):
    """The README's and the user guide's snippets, as they stand, in a folder
    of three runs; the plot of the three cytosol means is drawn."""
    pytest.importorskip("matplotlib")
    monkeypatch.setenv("MPLBACKEND", "Agg")
    three_runs(folder)
    monkeypatch.chdir(folder)
    blocks = python_snippets(document, section)
    assert blocks, f"{document} has no python snippet in {section}"
    for number, code in enumerate(blocks):
        variables = {}
        exec(compile(code, f"{document} snippet {number + 1}", "exec"), variables)
        if "summary" in variables and "plt" in variables:
            assert (folder / "cytosol.png").stat().st_size > 1000
            lines = variables["plt"].gca().get_lines()
            assert [line.get_label() for line in lines] == ["run1", "run2", "run3"]
            assert np.array_equal(lines[2].get_ydata(), dendsum.summarise("run3.txt", "Ca").M_cytosol)
            variables["plt"].close("all")
        if "calcium" in variables:
            assert set(variables["summaries"]) == {"Ca", "CaB"}
            assert variables["stopped_early"] is False
        if "kinds" in variables:
            assert variables["calcium_compartments"] == 8
        if "dataset" in variables:
            assert variables["dataset"].sizes["run"] == 3
            assert np.array_equal(variables["peak"].values,
                                  [dendsum.summarise(f"{run}.txt", "Ca").M_cytosol.max() for run in ("run1", "run2",
                                                                                                   "run3")])
        if "part" in variables:
            written = dendsum.read_summary("run3Ca-late.txt.gz")
            assert written.records == variables["part"].records > 0
            assert written.M_cytosol.tobytes() == variables["part"].M_cytosol.tobytes()
        if "upper_decile" in variables:
            assert variables["upper_decile"].shape == (12,) and len(variables["profile"]) == 4
        if "frame" in variables:
            printed = [line.split()[1] for line in (folder / "run3Ca.txt").read_text().splitlines()[1:]]
            assert variables["cytosol_mean"].tolist() == [float(np.float32(word)) for word in printed]
