"""Runs the user guide's snippets that load a summary with numpy, pandas and
gnuplot, as they stand in docs/user-guide.md, and checks that the values they read
are the file's and that each name sits over its own column, on summaries of the
default format and of full precision.

Usage: loading_test.py USER_GUIDE.md EXAMPLES_DIR DENDSUM_BINARY
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

SECTION = "## Loading a summary elsewhere"
SUMMARY = "run3Ca.txt"

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def snippets(guide_path):
    """The fenced blocks of the user guide's section on loading, by language."""
    with open(guide_path, encoding="utf-8") as f:
        text = f.read()
    start = text.index(SECTION)
    end = text.find("\n## ", start + len(SECTION))
    section = text[start:end if end >= 0 else len(text)]
    blocks = {}
    for language, body in re.findall(r"^```(\w+)\n(.*?)^```$", section, re.S | re.M):
        blocks.setdefault(language, []).append(body)
    return blocks


def reference(path):
    """The names and the rows of a summary, read word by word."""
    with open(path) as f:
        lines = f.read().splitlines()
    words = lines[0].split()
    assert words[0] == "#", "the header line does not start with #"
    return words[1:], [[float(word) for word in line.split()] for line in lines[1:]]


def same_number(got, expected, tolerance=0.0):
    if math.isnan(expected):
        return math.isnan(got)
    if math.isinf(expected):
        return got == expected
    return abs(got - expected) <= tolerance * max(1.0, abs(expected))


def check_column(what, got, expected, tolerance=0.0):
    got = [float(value) for value in got]
    if len(got) != len(expected):
        fail(f"{what}: {len(got)} values, the file has {len(expected)}")
        return
    for row, (g, e) in enumerate(zip(got, expected)):
        if not same_number(g, e, tolerance):
            fail(f"{what}: record {row + 1} reads {g}, the file has {e}")
            return


def run_python(name, code, directory):
    """Runs a snippet in directory and returns its variables."""
    variables = {}
    here = os.getcwd()
    os.chdir(directory)
    try:
        exec(compile(code, f"user guide {name} snippet", "exec"), variables)
    finally:
        os.chdir(here)
    return variables


def check_numpy(code, directory, names, rows):
    variables = run_python("numpy", code, directory)
    summary, snippet_names = variables["summary"], variables["names"]
    if snippet_names != names:
        fail(f"numpy: names {snippet_names}, the header has {names}")
    if summary.shape != (len(rows), len(names)):
        fail(f"numpy: shape {summary.shape}, the file has {len(rows)} records of {len(names)} columns")
        return
    for column, name in enumerate(names):
        check_column(f"numpy column {name}", summary[:, column], [row[column] for row in rows])
    check_column("numpy cytosol_mean", variables["cytosol_mean"], [row[names.index("M_cytosolCa")] for row in rows])


def check_pandas(code, directory, names, rows):
    variables = run_python("pandas", code, directory)
    summary = variables["summary"]
    if list(summary.columns) != names:
        fail(f"pandas: columns {list(summary.columns)}, the header has {names}")
        return
    if len(summary) != len(rows):
        fail(f"pandas: {len(summary)} rows, the file has {len(rows)} records")
    for column, name in enumerate(names):
        check_column(f"pandas column {name}", summary[name], [row[column] for row in rows])
    check_column("pandas cytosol_mean", variables["cytosol_mean"], [row[names.index("M_cytosolCa")] for row in rows])


def gnuplot_curves(table_path):
    """The curves of a gnuplot table: a title and rows of numbers each."""
    curves = []
    with open(table_path) as f:
        for line in f:
            title = re.match(r'# Curve title: "(.*)"', line)
            if title:
                curves.append((title.group(1), []))
            elif line.strip() and not line.startswith("#") and curves:
                curves[-1][1].append([float(word) for word in line.split()[:-1]])
    return curves


def check_gnuplot(code, directory, names, rows):
    run = subprocess.run(["gnuplot"], input=code, text=True, cwd=directory, capture_output=True)
    if run.returncode != 0 or run.stderr:
        fail(f"gnuplot: exit status {run.returncode}: {run.stderr}")
        return
    output = re.search(r'set output "(.*)"', code).group(1)
    with open(os.path.join(directory, output), "rb") as f:
        if f.read(8) != b"\x89PNG\r\n\x1a\n":
            fail(f"gnuplot: {output} is not a PNG")

    # Once more with the plotted points written to a table instead.
    table = os.path.join(directory, "points.txt")
    tabled = re.sub(r"^plot ", f'set table "{table}"\nplot ', code, count=1, flags=re.M)
    run = subprocess.run(["gnuplot"], input=tabled, text=True, cwd=directory, capture_output=True)
    if run.returncode != 0:
        fail(f"gnuplot with a table: exit status {run.returncode}: {run.stderr}")
        return
    curves = gnuplot_curves(table)
    if len(curves) != 2:
        fail(f"gnuplot: {len(curves)} curves, expected the band and the mean")
        return
    time = [row[names.index("time")] for row in rows]
    mean = [row[names.index("M_cytosolCa")] for row in rows]
    deviation = [row[names.index("S_cytosolCa")] for row in rows]
    # The table holds six significant digits.
    close = 1e-5
    (band_title, band), (line_title, line) = curves
    if band_title != "M_cytosolCa ± S_cytosolCa" or line_title != "M_cytosolCa":
        fail(f"gnuplot: the curves are titled '{band_title}' and '{line_title}'")
    check_column("gnuplot band time", [p[0] for p in band], time, close)
    check_column("gnuplot band low", [p[1] for p in band], [m - s for m, s in zip(mean, deviation)], close)
    check_column("gnuplot band high", [p[2] for p in band], [m + s for m, s in zip(mean, deviation)], close)
    check_column("gnuplot line time", [p[0] for p in line], time, close)
    check_column("gnuplot line mean", [p[1] for p in line], mean, close)


def summary_of(directory, dendsum, table, *options):
    """The summary of a table, as run3Ca.txt in directory."""
    with open(os.path.join(directory, "run3.txt"), "w") as f:
        f.write(table)
    subprocess.run([dendsum, *options, "run3.txt", "Ca"], cwd=directory, check=True, stdout=subprocess.DEVNULL)


def nan_summary(directory, dendsum):
    """A summary of one record whose cytosol group has no columns: -nan."""
    summary_of(directory, dendsum, "time soma_Ca d0_dendrite_submembrane_Ca d1_dendrite_submembrane_Ca\n0.5 1 2 4\n")
    with open(os.path.join(directory, SUMMARY)) as f:
        assert "-nan" in f.read(), "the summary of a table without cytosol columns holds no -nan"


# Values of every size and kind, for the full-precision summary.
EXTREME_TABLE = (
    "time soma_Ca d0_dendrite_submembrane_Ca d0_dendrite_cytosol_Ca d1_dendrite_submembrane_Ca d1_dendrite_cytosol_Ca\n"
    "0 0 1e-30 2.5e-05 3e-30 -7.25e-05\n"
    "0.025 0 3e38 -1e30 1e37 1.5e30\n"
    "0.05 0 nan 1 inf 2\n"
    "1e-07 0 -inf 0.000123 -inf 0.000456\n"
)


def main():
    guide, examples, dendsum = (os.path.abspath(argument) for argument in sys.argv[1:4])
    blocks = snippets(guide)
    python = blocks.get("python", [])
    numpy_code = [code for code in python if "np.loadtxt" in code]
    pandas_code = [code for code in python if "pd.read_csv" in code]
    gnuplot_code = blocks.get("gnuplot", [])
    if len(numpy_code) != 1 or len(pandas_code) != 1 or len(gnuplot_code) != 1:
        fail(f"the section '{SECTION}' of {guide} should have one numpy, one pandas and one gnuplot snippet")
        return 1

    with tempfile.TemporaryDirectory() as work:
        def check_snippets(name, make_summary, gnuplot=True):
            """Runs the snippets on the summary that make_summary writes in a folder of its own."""
            directory = os.path.join(work, name)
            os.mkdir(directory)
            make_summary(directory)
            names, rows = reference(os.path.join(directory, SUMMARY))
            check_numpy(numpy_code[0], directory, names, rows)
            check_pandas(pandas_code[0], directory, names, rows)
            if gnuplot:
                check_gnuplot(gnuplot_code[0], directory, names, rows)
            return rows

        check_snippets("example", lambda directory: shutil.copy(os.path.join(examples, SUMMARY), directory))
        # The Python snippets on a summary of one record with -nan in it.
        check_snippets("nan", lambda directory: nan_summary(directory, dendsum), gnuplot=False)
        # All three on the example's full-precision summary, and the Python
        # ones on a summary of tiny, huge, not-a-number and infinite values.
        with open(os.path.join(examples, "run3.txt")) as f:
            example_table = f.read()
        check_snippets("full", lambda directory: summary_of(directory, dendsum, example_table, "--precision=full"))
        rows = check_snippets("extreme",
                              lambda directory: summary_of(directory, dendsum, EXTREME_TABLE, "--precision=full"),
                              gnuplot=False)
        if not any(math.isinf(value) for row in rows for value in row) or rows[0][1] >= 1e-4:
            fail("the full-precision summary of the extreme table holds no infinity or no small mean")

    if failures:
        return 1
    print("loading test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
