"""Summaries of dendrite compartments, as the dendsum command line makes them.

summarise(table, quantity) reads a simulation table (plain, gzip, zstd or xz)
and returns a Summary: the time of every record and, as numpy arrays, the
mean and two standard deviations of the quantity's cytosol and submembrane
compartments, the same numbers, bit for bit, that `dendsum TABLE.txt
QUANTITY` writes. summarise(table, quantities=[...]) summarises several
quantities in one read of the table. read_summary(path) reads a summary file
back into a Summary, and Summary.write(path) writes one as the command line
does. quantities(table) lists the quantities a table's header has, and
columns(table, quantity, kind) gives the raw values of one kind of a
quantity's columns.

Summaries pickle and the functions pickle by name, so they work with
multiprocessing, concurrent.futures, joblib and Dask.
"""
from __future__ import annotations

import warnings
from typing import Any, Dict, List, NamedTuple, Optional, Sequence, Tuple, Union, overload

from dendsum import _core
from dendsum._columns import KINDS, Columns
from dendsum._summary import PathLike, Summary

__version__: str = _core.__version__

__all__ = ["Columns", "Kinds", "NoColumnsWarning", "Summary", "columns", "quantities", "read_summary", "summarise"]


class NoColumnsWarning(UserWarning):
    """A quantity selects no column of some kind (dendrite, submembrane or
    cytosol) in a table's header: its statistics of that kind are NaN or 0.
    The text is the command line's hint, naming the table and the quantities
    that have such columns."""


class Kinds(NamedTuple):
    """How many columns a quantity has of each kind."""

    dendrite: int
    submembrane: int
    cytosol: int


def _results(raw: Any, several: bool) -> Tuple[Union[Summary, Dict[str, Summary]], List[str]]:
    """The Summary (or the dict of them) of a pass's fields, and the hints of
    the quantities that select no column of some kind."""
    by_quantity = raw if several else {None: raw}
    hints = [hint for hint in (fields.pop("hint", None) for fields in by_quantity.values()) if hint is not None]
    summaries = {quantity: Summary(**fields) for quantity, fields in by_quantity.items()}
    return (summaries if several else summaries[None]), hints


def _warn(hints: List[str]) -> None:
    for hint in hints:
        warnings.warn(NoColumnsWarning(hint), stacklevel=3)


@overload
def summarise(table: PathLike, quantity: str, *, threads: Optional[int] = None) -> Summary: ...


@overload
def summarise(table: PathLike, quantity: None = None, *, quantities: Sequence[str],
              threads: Optional[int] = None) -> Dict[str, Summary]: ...


def summarise(table: PathLike, quantity: Optional[str] = None, *, quantities: Optional[Sequence[str]] = None,
              threads: Optional[int] = None) -> Union[Summary, Dict[str, Summary]]:
    """Summarises a table as `dendsum TABLE QUANTITY` does, without writing a file.

    table: a path (str, bytes or os.PathLike) of a plain, gzip, zstd or xz table.
    quantity: the quantity, as the header names end ("Ca"); returns a Summary.
    quantities: instead of quantity, a list of quantities, all summarised in one
      read of the table; returns a dict {quantity: Summary} in the list's order.
    threads: the threads that read a plain table in a regular file, 1 to 256;
      None takes DENDSUM_THREADS or the processors (at most 8), as the command
      line does. The numbers are the same for any number of threads.

    A quantity that selects no column of some kind warns NoColumnsWarning with
    the command line's hint. The GIL is released while the table is read;
    Ctrl-C (KeyboardInterrupt) stops the read within a block of the table.
    Raises FileNotFoundError, PermissionError or another OSError naming the
    table when it cannot be opened, and OSError when it cannot be read on (a
    damaged compressed table), with what was read before as the exception's
    partial attribute; MemoryError, without partial, when memory runs out;
    TypeError and ValueError for a bad argument (a path holding a NUL
    included).
    """
    try:
        raw = _core.summarise(table, quantity, quantities=quantities, threads=threads)
    except OSError as error:
        partial = getattr(error, "partial", None)
        if partial is not None:
            error.partial, hints = _results(partial, quantities is not None)  # type: ignore[attr-defined]
            _warn(hints)
        raise
    result, hints = _results(raw, quantities is not None)
    _warn(hints)
    return result


def read_summary(path: PathLike) -> Summary:
    """Reads a summary file, plain or compressed with gzip, zstd or xz, that
    dendsum wrote: the "%07.03f" fields or full-precision ones ("1.2345e-05",
    "nan", "-nan", "inf"). Returns a Summary whose counts are None. Raises
    OSError and MemoryError as summarise() does, and ValueError for a file
    that is not a summary.
    """
    try:
        return Summary(**_core.read_summary(path))
    except OSError as error:
        partial = getattr(error, "partial", None)
        if partial is not None:
            error.partial = Summary(**partial)  # type: ignore[attr-defined]
        raise


def quantities(table: PathLike) -> Dict[str, Kinds]:
    """The quantities that have dendrite, submembrane or cytosol columns in the
    table's header, in the order of their first such column, each with its
    column counts by the command line's rule: {"Ca": Kinds(dendrite=8,
    submembrane=4, cytosol=4), ...}. Reads the header line alone. Raises
    OSError and MemoryError as summarise() does.
    """
    return {name: Kinds(dendrite, submembrane, cytosol)
            for name, dendrite, submembrane, cytosol in _core.quantities(table)}


def columns(table: PathLike, quantity: str, kind: str = "dendrite", *, threads: Optional[int] = None) -> Columns:
    """The raw values of the columns that the command line's rule selects for
    the quantity and the kind ("dendrite", "submembrane" or "cytosol"), in
    the header's order, as a Columns: a records x columns float32 array,
    the columns' names and the times, for the records the summary pass
    takes, each value exactly as that pass reads it. Read in one pass by
    the same reader, on threads as summarise() reads; its memory is that of
    the result. A kind the quantity selects no column of gives records x 0
    values and warns NoColumnsWarning. Raises what summarise() raises, the
    partial Columns in an OSError's partial attribute, and ValueError for
    another kind.
    """
    if kind not in KINDS:
        raise ValueError(f"kind must be one of {', '.join(KINDS)}, not {kind!r}")
    try:
        raw = _core.columns(table, quantity, kind, threads=threads)
    except OSError as error:
        partial = getattr(error, "partial", None)
        if partial is not None:
            hint = partial.pop("hint", None)
            error.partial = Columns(**partial)  # type: ignore[attr-defined]
            _warn([hint] if hint is not None else [])
        raise
    hint = raw.pop("hint", None)
    _warn([hint] if hint is not None else [])
    return Columns(**raw)
