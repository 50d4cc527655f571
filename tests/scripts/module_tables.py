"""What the tests of the module in other processes share: random tables of
the quantity Ca, a gzip table cut short, and a field-by-field comparison of
results that says which field differs."""
import gzip
import os
import pathlib
import subprocess

SUMMARY_FIELDS = ["path", "quantity", "time", "M_cytosol", "S_cytosol", "S_cytosol1", "M_submembrane",
                  "S_submembrane", "S_submembrane1", "nmembers", "ncomps", "ncompsSUBM", "ncompsCYTO", "ending",
                  "ending_record", "names", "records"]
COLUMNS_FIELDS = ["path", "quantity", "kind", "names", "time", "values", "ending", "ending_record", "records"]


def random_table(folder, seed, records):
    """A random table of the built table maker (DENDSUM_RANDOM_TABLE) whose
    quantity is Ca: the first such seed from `seed` on, in steps of 1000."""
    while True:
        table = pathlib.Path(folder) / f"random{seed}.txt"
        quantity = subprocess.run([os.environ["DENDSUM_RANDOM_TABLE"], str(seed), str(records), str(table)],
                                  capture_output=True, text=True, check=True).stdout.strip()
        if quantity == "Ca":
            return str(table)
        table.unlink()
        seed += 1000


def cut_gzip_table(folder, seed, records):
    """A random table's gzip stream cut in its middle."""
    data = gzip.compress(pathlib.Path(random_table(folder, seed, records)).read_bytes())
    damaged = pathlib.Path(folder) / "damaged.txt.gz"
    damaged.write_bytes(data[:len(data) // 2])
    return str(damaged)


def assert_same(result, expected, fields):
    """Every field equal, an array's dtype, shape and bytes, and == too."""
    assert type(result) is type(expected)
    for field in fields:
        got, want = getattr(result, field), getattr(expected, field)
        if hasattr(want, "tobytes"):
            assert got.dtype == want.dtype and got.shape == want.shape and got.tobytes() == want.tobytes(), field
        else:
            assert type(got) is type(want) and got == want, field
    assert result == expected
