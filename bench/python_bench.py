#!/usr/bin/python3
"""The Python module against the command line: times dendsum.summarise(TABLE,
"Ca") (the arrays' creation included) against `dendsum TABLE.txt Ca` on the
tables of bench/run.sh (make_table.cpp: every number format, wide and
narrow), and several quantities in one call against single calls; reports
the peak memory of the Python process over the result's arrays, from
resource.getrusage.

Each summarise run is a fresh interpreter (python3 -c, in this script's
Python), so that its peak is its own: the peak resident set size after the
call (getrusage's ru_maxrss), less the resident set size after importing
numpy and dendsum (/proc/self/statm), less the arrays' bytes, is the memory
the call took beyond its result, or more when the imports peaked higher.

For several quantities, quantities=["Ca", "CaB"] is timed on each table,
and then on a copy whose header names three quantities of a third of the
columns each (Ca, CaB and Na, one block after the other), one call with
quantities=["Ca", "CaB", "Na"] against the single calls of Ca and CaB: a
ratio 3in1/2 below 1 means one call for three is faster than two calls for
one each.

    /usr/bin/python3 bench/python_bench.py

Environment (all optional), as bench/run.sh has them:
  RUNS=5 TABLES="wide narrow" FORMATS="fixed signed g e8 stripped int" (e18
  and g17 are made too when named; they are not in this default)
  TABLE_MB=300 WIDE_COMPARTMENTS=1000 NARROW_COMPARTMENTS=20
  DENDSUM_THREADS=N   the threads of both (unset: the processors, at most 8)
  BUILD=dir           a build with dendsum and the module; without it the
                      Release build in build/bench is configured and built
  BENCH_TMP=dir       where the tables go (default: build/)
  COMPRESSIONS="gzip" the three-quantity copy of each fixed table is also
                      timed compressed with these (gzip, zstd, xz); empty
                      for none
"""
import json
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile

REPO = pathlib.Path(__file__).resolve().parent.parent
RUNS = int(os.environ.get("RUNS", "5"))
TABLES = os.environ.get("TABLES", "wide narrow").split()
FORMATS = os.environ.get("FORMATS", "fixed signed g e8 stripped int").split()
TABLE_MB = int(os.environ.get("TABLE_MB", "300"))
COMPARTMENTS = {"wide": int(os.environ.get("WIDE_COMPARTMENTS", "1000")),
                "narrow": int(os.environ.get("NARROW_COMPARTMENTS", "20"))}
COMPRESSIONS = {name: {"gzip": (".gz", ["gzip", "-c"]), "zstd": (".zst", ["zstd", "-q", "-c"]),
                       "xz": (".xz", ["xz", "-c", "-T4"])}[name]
                for name in os.environ.get("COMPRESSIONS", "gzip").split()}
VALUE_BYTES = {"fixed": 9, "signed": 9, "g": 11, "e8": 15, "stripped": 6, "int": 6, "e18": 25, "g17": 20}

# The child: one summarise call, its time and its memory.
CHILD = r"""
import json, resource, sys, time
import numpy, dendsum
table, quantities, threads = sys.argv[1], sys.argv[2].split(","), sys.argv[3]
threads = int(threads) if threads else None
# The resident set now (its peak so far may be higher, from the imports).
before = int(open("/proc/self/statm").read().split()[1]) * resource.getpagesize()
started = time.perf_counter()
if len(quantities) == 1:
    results = {quantities[0]: dendsum.summarise(table, quantities[0], threads=threads)}
else:
    results = dendsum.summarise(table, quantities=quantities, threads=threads)
seconds = time.perf_counter() - started
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
arrays = sum(r.time.nbytes + sum(getattr(r, n).nbytes for n in
             ("M_cytosol", "S_cytosol", "S_cytosol1", "M_submembrane", "S_submembrane", "S_submembrane1"))
             for r in results.values())
print(json.dumps({"seconds": seconds, "before": before, "peak": peak, "arrays": arrays,
                  "records": len(next(iter(results.values())))}))
"""


def run(command, **options):
    return subprocess.run(command, check=True, **options)


def build():
    if os.environ.get("BUILD"):
        return pathlib.Path(os.environ["BUILD"]).resolve()
    folder = REPO / "build" / "bench"
    print("building the Release binary and module in build/bench ...", file=sys.stderr)
    run(["cmake", "-S", str(REPO), "--preset", "release", "-B", str(folder), "-DDENDSUM_TESTS=OFF"],
        stdout=subprocess.DEVNULL)
    run(["cmake", "--build", str(folder), "--target", "dendsum", "dendsum_python", "-j", "8"],
        stdout=subprocess.DEVNULL)
    return folder


def records_of(table, number_format):
    values = 2 * (1 + 2 * COMPARTMENTS[table])
    return TABLE_MB * 1000000 // (13 + values * VALUE_BYTES[number_format])


def time_command_line(timed, dendsum, table, result):
    run([timed, result, dendsum, table, "Ca"], stdout=subprocess.DEVNULL)
    seconds, peak_kb, status, _ = open(result).read().split()
    assert status == "0"
    return float(seconds), int(peak_kb) * 1024


def time_module(build_dir, table, quantities):
    environment = dict(os.environ, PYTHONPATH=str(build_dir / "python"))
    output = run([sys.executable, "-c", CHILD, table, ",".join(quantities), os.environ.get("DENDSUM_THREADS", "")],
                 env=environment, capture_output=True, text=True).stdout
    return json.loads(output)


def three_quantities(table, target):
    """A copy of the table whose header names three quantities of as many
    compartments each, in three blocks one after the other: Ca, CaB and Na,
    each a soma column and a submembrane and a cytosol column per
    compartment, and a few unselected columns at the end for the rest."""
    with open(table, "rb") as source, open(target, "wb") as out:
        names = source.readline().split()
        columns = len(names) - 1
        compartments = (columns // 3 - 1) // 2
        header = ["time"]
        for quantity in ("Ca", "CaB", "Na"):
            header.append(f"cell_soma_{quantity}")
            for i in range(compartments):
                header += [f"cell_dendrite_{i}_submembrane_{quantity}", f"cell_dendrite_{i}_cytosol_{quantity}"]
        header += [f"extra_{i}" for i in range(columns + 1 - len(header))]
        out.write((" ".join(header) + "\n").encode())
        shutil.copyfileobj(source, out, 1 << 24)
    return compartments


def time_three(folder, table, shape, number_format, two):
    """Single calls of Ca, CaB and Na against one call for all three."""
    single_ca, single_cab, single_na, three, three_over = [], [], [], [], []
    for attempt in range(RUNS):
        single_ca.append(time_module(folder, table, ["Ca"])["seconds"])
        single_cab.append(time_module(folder, table, ["CaB"])["seconds"])
        single_na.append(time_module(folder, table, ["Na"])["seconds"])
        measured = time_module(folder, table, ["Ca", "CaB", "Na"])
        three.append(measured["seconds"])
        three_over.append(measured["peak"] - measured["before"] - measured["arrays"])
    two_singles = median(single_ca) + median(single_cab)
    three_singles = two_singles + median(single_na)
    return (shape, number_format, median(single_ca), median(single_cab), median(single_na),
            two if two is not None else float("nan"), median(three), median(three) / two_singles,
            median(three) / three_singles, max(three_over) / 2**20)


def median(values):
    return statistics.median(values)


def main():
    folder = build()
    dendsum = str(folder / "dendsum")
    parent = pathlib.Path(os.environ.get("BENCH_TMP", REPO / "build"))
    parent.mkdir(parents=True, exist_ok=True)
    tmp = pathlib.Path(tempfile.mkdtemp(prefix="dendsum-pybench.", dir=parent))
    try:
        for tool in ("make_table", "timed"):
            run(["c++", "-O2", "-std=c++17", "-o", str(tmp / tool), str(REPO / "bench" / f"{tool}.cpp")])
        rows = []
        several = []
        for table in TABLES:
            for number_format in FORMATS:
                name = f"{table}-{number_format}"
                path = str(tmp / f"{name}.txt")
                records = records_of(table, number_format)
                print(f"{name}: generating {COMPARTMENTS[table]} compartments x {records} records ...",
                      file=sys.stderr)
                run([str(tmp / "make_table"), number_format, str(COMPARTMENTS[table]), str(records), path])
                run(["cat", path], stdout=subprocess.DEVNULL)
                cli, module, over, peak, arrays = [], [], [], [], 0
                for attempt in range(RUNS):
                    print(f"{name}: run {attempt + 1} of {RUNS} ...", file=sys.stderr)
                    seconds, _ = time_command_line(str(tmp / "timed"), dendsum, path, str(tmp / "result"))
                    cli.append(seconds)
                    measured = time_module(folder, path, ["Ca"])
                    module.append(measured["seconds"])
                    over.append(measured["peak"] - measured["before"] - measured["arrays"])
                    peak.append(measured["peak"])
                    arrays = measured["arrays"]
                    assert measured["records"] == records
                rows.append((table, number_format, os.path.getsize(path) / 1e6, records, median(cli), median(module),
                             median(module) / median(cli), arrays / 2**20, max(over) / 2**20, max(peak) / 2**20))
                # Several quantities in one read: two on the table as it is,
                # three of as many compartments each on a copy.
                two = []
                for attempt in range(RUNS):
                    two.append(time_module(folder, path, ["Ca", "CaB"])["seconds"])
                tripled = str(tmp / f"{name}-three.txt")
                three_quantities(path, tripled)
                os.unlink(path)
                run(["cat", tripled], stdout=subprocess.DEVNULL)
                several.append(time_three(folder, tripled, table, number_format, median(two)))
                if number_format == "fixed":
                    for compression in COMPRESSIONS:
                        print(f"{name}: {compression} ...", file=sys.stderr)
                        packed = tripled + COMPRESSIONS[compression][0]
                        with open(packed, "wb") as out:
                            run(COMPRESSIONS[compression][1] + [tripled], stdout=out)
                        run(["cat", packed], stdout=subprocess.DEVNULL)
                        several.append(time_three(folder, packed, table, f"{number_format}.{compression}", None))
                        os.unlink(packed)
                path = tripled
                os.unlink(path)
                for leftover in tmp.glob(f"{name}Ca*.txt"):
                    leftover.unlink()
        threads = os.environ.get("DENDSUM_THREADS", "as many as the processors, at most 8")
        print(f"dendsum.summarise(TABLE, 'Ca') against `dendsum TABLE.txt Ca`; {RUNS} runs each, alternating, "
              f"medians; threads: {threads}")
        print("module_s includes the arrays' creation; over_MB is the Python process's peak RSS over its RSS "
              "after the imports, less the arrays (largest of the runs)")
        print()
        print(f"{'table':<7} {'format':<9} {'MB':>7} {'records':>8} {'cli_s':>7} {'module_s':>8} {'ratio':>6} "
              f"{'arrays_MB':>9} {'over_MB':>8} {'peak_MB':>8}")
        for row in rows:
            print("{:<7} {:<9} {:7.1f} {:8d} {:7.3f} {:8.3f} {:6.2f} {:9.1f} {:8.1f} {:8.1f}".format(*row))
        print()
        print("several quantities: 2in1 is quantities=[Ca, CaB] on the table (module_s above is Ca alone); "
              "on a copy whose header names three quantities of a third of the columns each, Ca_s, CaB_s and "
              "Na_s are single calls and 3in1 quantities=[Ca, CaB, Na]; 3in1/2 is 3in1 over the Ca and CaB "
              "single calls, 3in1/3 over all three; FORMAT.gzip and the like: that copy compressed")
        print()
        print(f"{'table':<7} {'format':<12} {'Ca_s':>7} {'CaB_s':>7} {'Na_s':>7} {'2in1_s':>7} {'3in1_s':>7} "
              f"{'3in1/2':>7} {'3in1/3':>7} {'3in1_over_MB':>12}")
        for row in several:
            print("{:<7} {:<12} {:7.3f} {:7.3f} {:7.3f} {:7.3f} {:7.3f} {:7.2f} {:7.2f} {:12.1f}".format(*row))
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
