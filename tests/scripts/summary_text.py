"""The bytes of the command line's summary file for a dendsum.Summary, for
the tests that compare the module with the command line: the header, then
per record the time (a double) and the six statistics (float32, widened
exactly) as "%07.03f" writes them. Python's % formatting and the C library's
printf both round the exact binary value, so the bytes are the same; a NaN
is written with its sign and an infinity padded with spaces, as printf
writes them."""
import math

STATISTICS = ("M_cytosol", "S_cytosol", "S_cytosol1", "M_submembrane", "S_submembrane", "S_submembrane1")


def field(value):
    """One field as "%07.03f" writes it."""
    if math.isnan(value):
        return ("-nan" if math.copysign(1.0, value) < 0 else "nan").rjust(7)
    if math.isinf(value):
        return ("-inf" if value < 0 else "inf").rjust(7)
    return "%07.03f" % value


def record_line(time, statistics):
    """The summary line of one record, newline included, as bytes."""
    return (" \t\t".join(field(value) for value in [time, *statistics]) + "\n").encode("ascii")


def header(quantity):
    """The summary's first line, newline included, as bytes."""
    return (" \t".join(["#  time"] + [name + quantity for name in STATISTICS]) + "\n").encode("utf-8")


def summary_bytes(summary):
    """The summary file the command line writes for the records of summary."""
    columns = [summary.time] + [getattr(summary, name) for name in STATISTICS]
    rows = zip(*(column.tolist() for column in columns))
    return header(summary.quantity) + b"".join(record_line(row[0], row[1:]) for row in rows)
