"""The Summary type: one quantity's summary of a table, or a summary file read
back, as a read-only mapping of the summary header's names to numpy arrays."""
from __future__ import annotations

import collections.abc
import importlib
import os
from typing import Any, Dict, Iterator, List, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

from dendsum import _core

STATISTICS: Tuple[str, ...] = tuple(_core.statistic_names)
ENDINGS = ("table_end", "empty_line", "incomplete_line", "read_error")

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
Precision = Union[str, int]


def shown_path(path: Optional[str]) -> str:
    """A path as text for a message: a byte that is not UTF-8 shown as \\xff."""
    if path is None:
        return "no file"
    return os.fsencode(path).decode("utf-8", "backslashreplace")


def same_array(a: npt.NDArray[Any], b: npt.NDArray[Any]) -> bool:
    """Equal bit for bit: a NaN equals the same NaN, 0.0 is not -0.0."""
    return a.dtype == b.dtype and a.shape == b.shape and a.tobytes() == b.tobytes()


def same_fields(mine: Dict[str, Any], theirs: Dict[str, Any]) -> bool:
    """Every field equal, the arrays bit for bit."""
    return all(same_array(value, theirs[name]) if isinstance(value, np.ndarray) else value == theirs[name]
               for name, value in mine.items())


class FieldRecord:
    """What Summary and Columns share: each is equal to another when every
    field is, the arrays bit for bit; each pickles as its fields; and its
    repr ends with how the pass ended."""

    __slots__ = ()

    def _fields(self) -> Dict[str, Any]:
        """The keyword arguments that make the object again."""
        raise NotImplementedError

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, type(self)):
            return NotImplemented
        return same_fields(self._fields(), other._fields())

    __hash__ = None  # type: ignore[assignment]

    def __reduce__(self) -> Tuple[Any, ...]:
        return (of_fields, (type(self), self._fields()))

    def _ending_text(self, ending: str, ending_record: Optional[int]) -> str:
        return ending if ending_record is None else f"{ending} at record {ending_record}"


def of_fields(kind: Any, fields: Dict[str, Any]) -> Any:
    """The object of a kind made of its fields, as unpickling makes it."""
    return kind(**fields)


def column(values: Any, dtype: type, name: str) -> npt.NDArray[Any]:
    array: npt.NDArray[Any] = np.asarray(values, dtype=dtype)
    if array.ndim != 1:
        raise ValueError(f"{name} must be one-dimensional, not of shape {array.shape}")
    return array


def optional_count(value: Optional[int], name: str) -> Optional[int]:
    if value is None:
        return None
    if not isinstance(value, int) or isinstance(value, bool) or value < 0:
        raise TypeError(f"{name} must be a count (an int from 0) or None, not {value!r}")
    return int(value)


def optional_package(name: str, method: str) -> Any:
    """The package a method needs, or an ImportError that says what to install."""
    try:
        return importlib.import_module(name)
    except ImportError as error:
        raise ImportError(f"{method}() needs {name}, which is not installed "
                          f"(apt-get install python3-{name})") from error


def precision_text(precision: Precision) -> str:
    """The command line's --precision value: "fixed", "full" or a count of
    significant digits from 1 to 17."""
    if isinstance(precision, bool) or not isinstance(precision, (int, str)):
        raise TypeError(f"precision must be \"fixed\", \"full\" or an int from 1 to 17, not {precision!r}")
    if isinstance(precision, int):
        if not 1 <= precision <= 17:
            raise ValueError(f"precision must be \"fixed\", \"full\" or an int from 1 to 17, not {precision}")
        return str(precision)
    if precision not in ("fixed", "full"):
        raise ValueError(f"precision must be \"fixed\", \"full\" or an int from 1 to 17, not {precision!r}")
    return precision


class Summary(FieldRecord, collections.abc.Mapping):  # type: ignore[type-arg]
    """One quantity's summary of a table, or a summary file read back.

    A read-only mapping of the summary header's names ("time",
    "M_cytosolCa", "S_cytosolCa", ...) to numpy arrays with one element per
    summarised record; lookup and `in` also take the names without the
    quantity ("M_cytosol"):
      time            float64, the record's first column
      M_cytosol       float32, the mean over the cytosol compartments
      S_cytosol       float32, the standard deviation from the deviations
      S_cytosol1      float32, the standard deviation from the mean of squares
      M_submembrane, S_submembrane, S_submembrane1: the same for the submembrane
    Each array is also an attribute (summary.M_cytosol); records is their
    length, names the header's names. len(summary) counts the names, as for
    any mapping.

    The counts of the command line's report: nmembers (the header's names),
    ncomps, ncompsSUBM, ncompsCYTO (None for a summary file read back).
    Why the pass ended: ending is "table_end", "empty_line" or
    "incomplete_line" ("read_error" for the partial summary of an OSError);
    ending_record is the number of the record (1 for the line after the
    header) that was empty or incomplete, None otherwise.

    Summaries pickle (so they come back from process pools and clusters)
    and compare equal when every field is, the arrays bit for bit.
    Summary(quantity, time, M_cytosol, ...) makes one of arrays of your own,
    for example a part of another, to write() or plot.
    """

    __slots__ = ("_path", "_quantity", "_time", "_stats", "_nmembers", "_ncomps", "_ncompsSUBM", "_ncompsCYTO",
                 "_ending", "_ending_record")

    def __init__(self, quantity: str, time: npt.ArrayLike, M_cytosol: npt.ArrayLike, S_cytosol: npt.ArrayLike,
                 S_cytosol1: npt.ArrayLike, M_submembrane: npt.ArrayLike, S_submembrane: npt.ArrayLike,
                 S_submembrane1: npt.ArrayLike, *, path: Optional[str] = None, nmembers: Optional[int] = None,
                 ncomps: Optional[int] = None, ncompsSUBM: Optional[int] = None, ncompsCYTO: Optional[int] = None,
                 ending: str = "table_end", ending_record: Optional[int] = None) -> None:
        if not isinstance(quantity, str):
            raise TypeError(f"the quantity must be a str, not {type(quantity).__name__}")
        if path is not None and not isinstance(path, str):
            raise TypeError(f"path must be a str or None, not {type(path).__name__}")
        if ending not in ENDINGS:
            raise ValueError(f"ending must be one of {', '.join(ENDINGS)}, not {ending!r}")
        self._path = path
        self._quantity = quantity
        self._time = column(time, np.float64, "time")
        given = (M_cytosol, S_cytosol, S_cytosol1, M_submembrane, S_submembrane, S_submembrane1)
        self._stats = tuple(column(values, np.float32, name) for name, values in zip(STATISTICS, given))
        for name, values in zip(STATISTICS, self._stats):
            if len(values) != len(self._time):
                raise ValueError(f"{name} has {len(values)} values for {len(self._time)} times")
        self._nmembers = optional_count(nmembers, "nmembers")
        self._ncomps = optional_count(ncomps, "ncomps")
        self._ncompsSUBM = optional_count(ncompsSUBM, "ncompsSUBM")
        self._ncompsCYTO = optional_count(ncompsCYTO, "ncompsCYTO")
        self._ending = ending
        self._ending_record = optional_count(ending_record, "ending_record")

    @property
    def path(self) -> Optional[str]:
        """The table's (or summary file's) path, as os.fsdecode gives it."""
        return self._path

    @property
    def quantity(self) -> str:
        """The quantity summarised."""
        return self._quantity

    @property
    def time(self) -> npt.NDArray[np.float64]:
        """The time of each record (float64)."""
        return self._time

    @property
    def M_cytosol(self) -> npt.NDArray[np.float32]:
        """The cytosol mean (float32)."""
        return self._stats[0]

    @property
    def S_cytosol(self) -> npt.NDArray[np.float32]:
        """The cytosol standard deviation from the deviations about the mean (float32)."""
        return self._stats[1]

    @property
    def S_cytosol1(self) -> npt.NDArray[np.float32]:
        """The cytosol standard deviation from the mean of squares (float32)."""
        return self._stats[2]

    @property
    def M_submembrane(self) -> npt.NDArray[np.float32]:
        """The submembrane mean (float32)."""
        return self._stats[3]

    @property
    def S_submembrane(self) -> npt.NDArray[np.float32]:
        """The submembrane standard deviation from the deviations about the mean (float32)."""
        return self._stats[4]

    @property
    def S_submembrane1(self) -> npt.NDArray[np.float32]:
        """The submembrane standard deviation from the mean of squares (float32)."""
        return self._stats[5]

    @property
    def nmembers(self) -> Optional[int]:
        """The header's number of names, or None."""
        return self._nmembers

    @property
    def ncomps(self) -> Optional[int]:
        """The quantity's dendrite columns, or None."""
        return self._ncomps

    @property
    def ncompsSUBM(self) -> Optional[int]:
        """Its submembrane columns, or None."""
        return self._ncompsSUBM

    @property
    def ncompsCYTO(self) -> Optional[int]:
        """Its cytosol columns, or None."""
        return self._ncompsCYTO

    @property
    def ending(self) -> str:
        """Why the pass ended: "table_end", "empty_line", "incomplete_line" or "read_error"."""
        return self._ending

    @property
    def ending_record(self) -> Optional[int]:
        """The number of the empty or incomplete record (1 for the line after the header), or None."""
        return self._ending_record

    @property
    def records(self) -> int:
        """The number of records summarised: the length of every array."""
        return len(self._time)

    @property
    def names(self) -> List[str]:
        """The summary header's names: "time", then each statistic's with the quantity."""
        return ["time"] + [name + self._quantity for name in STATISTICS]

    def __getitem__(self, name: str) -> npt.NDArray[Any]:
        if name == "time":
            return self._time
        if isinstance(name, str):
            for statistic, values in zip(STATISTICS, self._stats):
                if name == statistic or name == statistic + self._quantity:
                    return values
        raise KeyError(name)

    def __iter__(self) -> Iterator[str]:
        return iter(self.names)

    def __len__(self) -> int:
        return 1 + len(STATISTICS)

    def __contains__(self, name: object) -> bool:
        try:
            self[name]  # type: ignore[index]
        except KeyError:
            return False
        return True

    def __array__(self, dtype: Any = None, copy: Optional[bool] = None) -> npt.NDArray[Any]:
        """records x 7: the time, then the six statistics, as float64 (or dtype)."""
        table = np.column_stack([self._time, *self._stats]) if self.records else np.empty((0, 7))
        return table if dtype is None else table.astype(dtype, copy=False)

    def _fields(self) -> Dict[str, Any]:
        fields: Dict[str, Any] = {"quantity": self._quantity, "time": self._time}
        fields.update(zip(STATISTICS, self._stats))
        fields.update(path=self._path, nmembers=self._nmembers, ncomps=self._ncomps, ncompsSUBM=self._ncompsSUBM,
                      ncompsCYTO=self._ncompsCYTO, ending=self._ending, ending_record=self._ending_record)
        return fields

    def __repr__(self) -> str:
        return (f"<dendsum.Summary of {self._quantity} in {shown_path(self._path)}: {self.records} records, "
                f"{self._ending_text(self._ending, self._ending_record)}>")

    def to_pandas(self) -> Any:
        """A pandas DataFrame indexed by "time", with a column per statistic
        named as the summary's header names it ("M_cytosolCa", ...).
        Raises ImportError when pandas is not installed."""
        pandas = optional_package("pandas", "to_pandas")
        columns = {name: values for name, values in zip(self.names[1:], self._stats)}
        return pandas.DataFrame(columns, index=pandas.Index(self._time, name="time"))

    def to_xarray(self) -> Any:
        """An xarray Dataset with the coordinate "time", a variable per
        statistic named as the summary's header names it ("M_cytosolCa", ...)
        and the path, the quantity, the counts and the ending as attributes
        (those that are None left out), ready for xarray.concat along a run
        dimension and to_netcdf. Raises ImportError when xarray is not
        installed."""
        xarray = optional_package("xarray", "to_xarray")
        variables = {name: ("time", values) for name, values in zip(self.names[1:], self._stats)}
        attributes = {name: value for name, value in self._fields().items()
                      if name in ("path", "quantity", "nmembers", "ncomps", "ncompsSUBM", "ncompsCYTO", "ending",
                                  "ending_record") and value is not None}
        return xarray.Dataset(variables, coords={"time": self._time}, attrs=attributes)

    def write(self, path: PathLike, precision: Precision = "fixed") -> None:
        """Writes the summary file the command line writes for the same
        records: its header line, then a line per record, with the fields as
        --precision writes them ("fixed", the default: "%07.03f"; "full";
        or an int from 1 to 17, the significant digits). A name ending in
        .gz, .zst or .xz is compressed in that format, as the command line
        does; any other is plain text. An existing file is replaced.
        Raises OSError naming the file when it cannot be written."""
        _core.write_summary(path, self._quantity, np.ascontiguousarray(self._time),
                            tuple(np.ascontiguousarray(values) for values in self._stats), precision_text(precision))

