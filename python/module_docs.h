// The Python module's docstrings, which help(dendsum) shows: what each
// function and the Summary type take, give and raise.
#ifndef DENDSUM_PYTHON_MODULE_DOCS_H
#define DENDSUM_PYTHON_MODULE_DOCS_H

// The module's docstring.
inline constexpr const char* module_doc =
    R"doc(Summaries of dendrite compartments, as the dendsum command line makes them.

summarise(table, quantity) reads a simulation table (plain, gzip, zstd or xz)
and returns a Summary: the time of every record and, as numpy arrays, the
mean and two standard deviations of the quantity's cytosol and submembrane
compartments, the same numbers, bit for bit, that `dendsum TABLE.txt
QUANTITY` writes. summarise(table, quantities=[...]) summarises several
quantities in one read of the table. read_summary(path) reads a summary file
back into a Summary.)doc";

// The Summary type's.
inline constexpr const char* summary_doc = R"doc(One quantity's summary of a table, or a summary file read back.

Arrays, one element per summarised record, named as the summary file's
header names them without the quantity:
  time            float64, the record's first column
  M_cytosol       float32, the mean over the cytosol compartments
  S_cytosol       float32, the standard deviation from the deviations
  S_cytosol1      float32, the standard deviation from the mean of squares
  M_submembrane, S_submembrane, S_submembrane1: the same for the submembrane
summary["M_cytosolCa"] (the header's name), summary["M_cytosol"] and
summary["time"] give the same arrays; names lists the header's names.

The counts of the command line's report: nmembers (the header's names),
ncomps, ncompsSUBM, ncompsCYTO (None for a summary file read back).

Why the pass ended: ending is "table_end", "empty_line" or
"incomplete_line" ("read_error" for the partial summary of an OSError);
ending_record is the number of the record (1 for the line after the header)
that was empty or incomplete, None otherwise.)doc";

// summarise()'s.
inline constexpr const char* summarise_doc = R"doc(summarise(table, quantity=None, *, quantities=None, threads=None)

Summarises a table as `dendsum TABLE QUANTITY` does, without writing a file.

table: a path (str, bytes or os.PathLike) of a plain, gzip, zstd or xz table.
quantity: the quantity, as the header names end ("Ca"); returns a Summary.
quantities: instead of quantity, a list of quantities, all summarised in one
  read of the table; returns a dict {quantity: Summary} in the list's order.
threads: the threads that read a plain table in a regular file, 1 to 256;
  None takes DENDSUM_THREADS or the processors (at most 8), as the command
  line does. The numbers are the same for any number of threads.

The GIL is released while the table is read; Ctrl-C (KeyboardInterrupt)
stops the read within a block of the table.
Raises FileNotFoundError, PermissionError or another OSError naming the
table when it cannot be opened, and OSError when it cannot be read on (a
damaged compressed table), with what was read before as the exception's
partial attribute; MemoryError, without partial, when memory runs out;
TypeError and ValueError for a bad argument (a path holding a NUL
included).)doc";

// read_summary()'s.
inline constexpr const char* read_summary_doc = R"doc(read_summary(path)

Reads a summary file, plain or compressed with gzip, zstd or xz, that
dendsum wrote: the "%07.03f" fields or full-precision ones ("1.2345e-05",
"nan", "-nan", "inf"). Returns a Summary whose counts are None. Raises
OSError and MemoryError as summarise() does, and ValueError for a file that
is not a summary.)doc";

#endif
