"""The Python module when memory runs out: under an address-space limit a
little above what the interpreter holds, summarise() (on one thread and on
eight), columns() and read_summary() either give the result they give without the limit
or raise MemoryError; the interpreter never dies. Each case runs in a
subprocess of its own, a call repeated many times at each limit.

Run by CTest as `python3 -m pytest` with PYTHONPATH naming the build folder
and DENDSUM_EXAMPLES naming the examples folder.
"""
import hashlib
import json
import os
import pathlib
import random
import subprocess
import sys

import pytest

import dendsum
import summary_text

EXAMPLES = pathlib.Path(os.environ["DENDSUM_EXAMPLES"])
NAMES = ["time"] + [f"cell_dendrite_{c}_{kind}_Ca" for c in range(4) for kind in ("submembrane", "cytosol")]
REPEATS = 10
# The room above what the interpreter holds once the module and numpy are
# loaded: from too little for the result's columns to more than a read of the
# largest table needs on eight threads.
EXTRA_MEGABYTES = [1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256, 384, 512, 1024]

# The subprocess: loads the module and numpy and runs a first small pass,
# then limits its address space and calls the function again and again.
# Prints the counts of calls that gave the unlimited result, another one,
# MemoryError, and MemoryError with a partial attribute, and the files left
# open after them.
CHILD = """
import hashlib, json, os, resource, sys
import numpy
import dendsum

function, path, threads, expected, extra, repeats = sys.argv[1:7]
threads, extra, repeats = int(threads), int(extra), int(repeats)


def digest(result):
    check = hashlib.sha256(result.ending.encode())
    arrays = [result.time, result.values] if isinstance(result, dendsum.Columns) else result.values()
    for array in arrays:
        check.update(memoryview(array))
    return check.hexdigest()


def call():
    if function == "summarise":
        return dendsum.summarise(path, "Ca", threads=threads)
    if function == "columns":
        return dendsum.columns(path, "Ca", "dendrite", threads=threads)
    return dendsum.read_summary(path)


digest(dendsum.summarise(sys.argv[7], "Ca", threads=threads))
open_before = len(os.listdir("/proc/self/fd"))
with open("/proc/self/statm") as statm:
    held = int(statm.read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (held + extra, resource.RLIM_INFINITY))
counts = {"same": 0, "different": 0, "memory_error": 0, "with_partial": 0}
for _ in range(repeats):
    try:
        counts["same" if digest(call()) == expected else "different"] += 1
    except MemoryError as error:
        counts["with_partial" if hasattr(error, "partial") else "memory_error"] += 1
counts["left_open"] = len(os.listdir("/proc/self/fd")) - open_before
print(json.dumps(counts))
"""


def digest(result):
    check = hashlib.sha256(result.ending.encode())
    arrays = [result.time, result.values] if isinstance(result, dendsum.Columns) else result.values()
    for array in arrays:
        check.update(memoryview(array))
    return check.hexdigest()


def record_line(rng, record):
    return f"{record * 0.025:.3f} " + " ".join(f"{rng.uniform(0, 1):.6f}" for _ in range(8)) + "\n"


@pytest.fixture(scope="module")
def tables(tmp_path_factory):
    """100,000 records of 9 columns; a table whose eleventh record is one
    line of 64 MiB; and the summary of the first, to read back."""
    folder = tmp_path_factory.mktemp("memory")
    rng = random.Random(5)
    records = folder / "records.txt"
    with open(records, "w") as out:
        out.write(" ".join(NAMES) + "\n")
        out.writelines(record_line(rng, r) for r in range(100000))
    huge = folder / "huge.txt"
    with open(huge, "w") as out:
        out.write(" ".join(NAMES) + "\n")
        out.writelines(record_line(rng, r) for r in range(10))
        out.write("0.250 " + "0.5 " * (16 << 20) + "0.5\n")
        out.writelines(record_line(rng, r) for r in range(11, 20))
    summary = folder / "recordsCa.txt"
    summary.write_bytes(summary_text.summary_bytes(dendsum.summarise(records, "Ca")))
    return {"records": records, "huge": huge, "summary": summary}


@pytest.mark.parametrize("function,table,threads", [
    ("summarise", "records", 8),
    ("summarise", "huge", 8),
    ("summarise", "records", 1),
    ("summarise", "huge", 1),
    ("read_summary", "summary", 1),
    ("columns", "records", 8),
    ("columns", "huge", 1),
])
def test_memory_running_out(tables, function, table, threads):
    path = tables[table]
    unlimited = {"summarise": lambda: dendsum.summarise(path, "Ca", threads=threads),
                 "columns": lambda: dendsum.columns(path, "Ca", "dendrite", threads=threads),
                 "read_summary": lambda: dendsum.read_summary(path)}[function]()
    expected = digest(unlimited)
    outcomes = set()
    faults = []
    for extra in EXTRA_MEGABYTES:
        child = subprocess.run([sys.executable, "-c", CHILD, function, str(path), str(threads), expected,
                                str(extra << 20), str(REPEATS), str(EXAMPLES / "run3.txt")],
                               capture_output=True, text=True, check=False)
        if child.returncode != 0:
            print(f"{function} {table} threads={threads} +{extra} MiB: exit status {child.returncode}")
            faults.append(f"+{extra} MiB: exit status {child.returncode}: {child.stderr.strip()[-300:]}")
            continue
        counts = json.loads(child.stdout)
        print(f"{function} {table} threads={threads} +{extra} MiB: {counts}")
        if counts["different"] != 0 or counts["with_partial"] != 0 or counts["left_open"] != 0:
            faults.append(f"+{extra} MiB: {counts}")
        outcomes.update(name for name in ("same", "memory_error") if counts[name] > 0)
    assert not faults, "\n".join(faults)
    # The limits reach from too little memory to enough.
    assert outcomes == {"same", "memory_error"}
