"""Runs dendsum-plot on the example summary and on broken summaries.

Usage: PYTHON plot_test.py PLOT_TOOL EXAMPLES_DIR, PYTHON being the
interpreter named on the tool's first line, so that both see the same
matplotlib."""

import gzip
import importlib.machinery
import importlib.util
import lzma
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import matplotlib.image

TOOL = os.path.abspath(sys.argv[1])
EXAMPLES = os.path.abspath(sys.argv[2])

HEADER = "#  time \tM_cytosolCa \tS_cytosolCa \tS_cytosol1Ca \tM_submembraneCa \tS_submembraneCa \tS_submembrane1Ca\n"


def load_tool():
    # No bytecode cache beside the tool in the source tree.
    sys.dont_write_bytecode = True
    loader = importlib.machinery.SourceFileLoader("dendsum_plot", TOOL)
    module_spec = importlib.util.spec_from_loader("dendsum_plot", loader)
    module = importlib.util.module_from_spec(module_spec)
    loader.exec_module(module)
    return module


def read_example(name):
    with open(os.path.join(EXAMPLES, name)) as file:
        return file.read()


def record(*values):
    return " \t\t".join(values) + "\n"


class PlotTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="dendsum_plot_")
        self.addCleanup(shutil.rmtree, self.directory)

    def path(self, name):
        return os.path.join(self.directory, name)

    def write(self, name, text):
        with open(self.path(name), "w") as file:
            file.write(text)

    def run_tool(self, *arguments):
        return subprocess.run([TOOL, *arguments], cwd=self.directory, capture_output=True, text=True)

    def assert_drawn(self, png, width, height):
        image = matplotlib.image.imread(png)
        self.assertEqual(image.shape[:2], (height, width))
        # A blank or single-colour image has no variance.
        self.assertGreater(float(image[:, :, :3].var()), 0.01)

    def test_draws_the_example_summary_at_the_size_asked_for(self):
        shutil.copy(os.path.join(EXAMPLES, "run3Ca.txt"), self.directory)
        for width, height in ((800, 500), (333, 222)):
            with self.subTest(size=(width, height)):
                result = self.run_tool("run3Ca.txt", "out.png", "--size", f"{width}x{height}")
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assert_drawn(self.path("out.png"), width, height)

    def test_default_output_name_and_size(self):
        shutil.copy(os.path.join(EXAMPLES, "run3CaB.txt"), self.directory)
        result = self.run_tool("run3CaB.txt")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assert_drawn(self.path("run3CaB.png"), 800, 500)

    def test_a_group_without_columns_leaves_the_other_drawn(self):
        nan = "   -nan"
        self.write("t.txt", HEADER + record("000.000", nan, nan, nan, "001.000", "000.500", "000.500")
                   + record("000.100", nan, nan, nan, "002.000", "000.250", "000.250"))
        result = self.run_tool("t.txt")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assert_drawn(self.path("t.png"), 800, 500)

    def test_nan_and_infinite_rows_are_left_out(self):
        tool = load_tool()
        self.write("t.txt", HEADER
                   + record("000.000", "001.000", "000.100", "000.100", "   -nan", "   -nan", "   -nan")
                   + record("000.100", "    nan", "000.100", "000.100", "002.000", "000.200", "000.200")
                   + record("000.200", "003.000", "    inf", "000.300", "004.000", "000.400", "000.400"))
        quantity, records = tool.read_summary(self.path("t.txt"))
        self.assertEqual(quantity, "Ca")
        self.assertTrue(math.isnan(records[1]["M_cytosol"]))
        self.assertEqual(tool.group_series(records, "M_cytosol", "S_cytosol"), ([0.0], [1.0], [0.1]))
        self.assertEqual(tool.group_series(records, "M_submembrane", "S_submembrane"),
                         ([0.1, 0.2], [2.0, 4.0], [0.2, 0.4]))

    def test_a_full_precision_summary_reads_as_the_default_one(self):
        tool = load_tool()
        self.write("full.txt", HEADER
                   + record("0", "1e-04", "2.5e-05", "1.2500113e-06", "-nan", "-nan", "-nan")
                   + record("0.025", "nan", "inf", "-inf", "12345.678", "0.33333334", "3e+38"))
        quantity, records = tool.read_summary(self.path("full.txt"))
        self.assertEqual(quantity, "Ca")
        self.assertEqual(records[0]["M_cytosol"], 1e-04)
        self.assertEqual(records[1]["S_submembrane1"], 3e+38)
        self.assertEqual(tool.group_series(records, "M_cytosol", "S_cytosol"), ([0.0], [1e-04], [2.5e-05]))
        result = self.run_tool("full.txt")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assert_drawn(self.path("full.png"), 800, 500)

    def test_errors_name_the_file_and_write_nothing(self):
        ok = record("000.000", "001.000", "000.100", "000.100", "002.000", "000.200", "000.200")
        nan = record("000.000", *(["   -nan"] * 6))
        cases = {
            "missing.txt": None,
            "table.txt": read_example("run3.txt"),
            "empty.txt": "",
            "header_only.txt": HEADER,
            "other_quantity.txt": HEADER.replace("S_cytosolCa", "S_cytosolK"),
            "short_record.txt": HEADER + ok + "000.100 \t\t001.000\n",
            "not_numbers.txt": HEADER + ok.replace("002.000", "two"),
            "all_nan.txt": HEADER + nan,
            "binary.txt": HEADER + "\x00\xff\xfe\n",
        }
        for name, text in cases.items():
            with self.subTest(name):
                if text is not None:
                    self.write(name, text)
                result = self.run_tool(name)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                self.assertTrue(result.stderr.startswith(f"dendsum-plot: {name}: "), result.stderr)
                self.assertFalse(os.path.exists(self.path(name[:-len(".txt")] + ".png")))

    def test_compressed_summaries_are_drawn_and_damaged_ones_named(self):
        summary = read_example("run3Ca.txt").encode("ascii")
        compressors = {
            ".gz": lambda data: gzip.compress(data[:300]) + gzip.compress(data[300:]),
            ".xz": lzma.compress,
            ".zst": lambda data: subprocess.run(["zstd", "-q", "-c"], input=data, capture_output=True,
                                                check=True).stdout,
        }
        for ending, compress in compressors.items():
            packed = compress(summary)
            with self.subTest(ending):
                with open(self.path("run3Ca.txt" + ending), "wb") as file:
                    file.write(packed)
                result = self.run_tool("run3Ca.txt" + ending)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assert_drawn(self.path("run3Ca.png"), 800, 500)
                os.remove(self.path("run3Ca.png"))
            with self.subTest(ending + " cut short"):
                with open(self.path("cut.txt" + ending), "wb") as file:
                    file.write(packed[:len(packed) // 2])
                result = self.run_tool("cut.txt" + ending)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                self.assertTrue(result.stderr.startswith(f"dendsum-plot: cut.txt{ending}: the compressed summary "
                                                         "is cut short or damaged"), result.stderr)
                self.assertFalse(os.path.exists(self.path("cut.png")))

    def test_an_output_that_cannot_be_written_is_named(self):
        shutil.copy(os.path.join(EXAMPLES, "run3Ca.txt"), self.directory)
        result = self.run_tool("run3Ca.txt", "no/such/folder/out.png")
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.startswith("dendsum-plot: no/such/folder/out.png: "), result.stderr)

    def test_usage_errors(self):
        for arguments in ((), ("a.txt", "b.png", "c"), ("a.txt", "--size", "100"), ("a.txt", "--size", "10x10")):
            with self.subTest(arguments):
                result = self.run_tool(*arguments)
                self.assertEqual(result.returncode, 2)
                self.assertIn("usage: dendsum-plot", result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
