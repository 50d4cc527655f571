"""The Columns type: the raw values of one kind of a quantity's columns, a
records x columns float32 array with the columns' names and the times."""
from __future__ import annotations

from typing import Any, Dict, List, Optional, Sequence

import numpy as np
import numpy.typing as npt

from dendsum._summary import ENDINGS, FieldRecord, column, optional_count, optional_package, shown_path

KINDS = ("dendrite", "submembrane", "cytosol")


class Columns(FieldRecord):
    """The values of the columns that the command line's rule selects for a
    quantity and a kind ("dendrite", "submembrane" or "cytosol"), in the
    header's order, for every record the summary pass takes.

      values   float32, records x columns: each value exactly as the summary
               pass reads it (a word that is not a number is 0; nan and inf
               are read as such)
      names    the columns' header names, one per column of values
      time     float64, the record's first column
    ending and ending_record say why the pass ended, as a Summary's do.
    np.asarray(columns) is values; to_pandas() and to_xarray() give them with
    the times and the names. Columns pickle and compare equal when every
    field is, the arrays bit for bit.
    """

    __slots__ = ("_path", "_quantity", "_kind", "_names", "_time", "_values", "_ending", "_ending_record")

    def __init__(self, quantity: str, kind: str, names: Sequence[str], time: npt.ArrayLike, values: npt.ArrayLike,
                 *, path: Optional[str] = None, ending: str = "table_end",
                 ending_record: Optional[int] = None) -> None:
        if not isinstance(quantity, str):
            raise TypeError(f"the quantity must be a str, not {type(quantity).__name__}")
        if kind not in KINDS:
            raise ValueError(f"kind must be one of {', '.join(KINDS)}, not {kind!r}")
        if ending not in ENDINGS:
            raise ValueError(f"ending must be one of {', '.join(ENDINGS)}, not {ending!r}")
        self._path = path
        self._quantity = quantity
        self._kind = kind
        self._names = [str(name) for name in names]
        self._time = column(time, np.float64, "time")
        array: npt.NDArray[np.float32] = np.asarray(values, dtype=np.float32)
        if array.ndim == 1 and array.size == 0:
            array = array.reshape(len(self._time), len(self._names))
        if array.shape != (len(self._time), len(self._names)):
            raise ValueError(f"values must have a row per time and a column per name: shape "
                             f"{(len(self._time), len(self._names))}, not {array.shape}")
        self._values = array
        self._ending = ending
        self._ending_record = optional_count(ending_record, "ending_record")

    @property
    def path(self) -> Optional[str]:
        """The table's path, as os.fsdecode gives it."""
        return self._path

    @property
    def quantity(self) -> str:
        """The quantity whose columns these are."""
        return self._quantity

    @property
    def kind(self) -> str:
        """The kind of the columns: "dendrite", "submembrane" or "cytosol"."""
        return self._kind

    @property
    def names(self) -> List[str]:
        """The columns' header names, in the header's order."""
        return list(self._names)

    @property
    def time(self) -> npt.NDArray[np.float64]:
        """The time of each record (float64)."""
        return self._time

    @property
    def values(self) -> npt.NDArray[np.float32]:
        """The values, records x columns (float32)."""
        return self._values

    @property
    def records(self) -> int:
        """The number of records read."""
        return len(self._time)

    @property
    def ending(self) -> str:
        """Why the pass ended: "table_end", "empty_line", "incomplete_line" or "read_error"."""
        return self._ending

    @property
    def ending_record(self) -> Optional[int]:
        """The number of the empty or incomplete record (1 for the line after the header), or None."""
        return self._ending_record

    def __array__(self, dtype: Any = None, copy: Optional[bool] = None) -> npt.NDArray[Any]:
        return self._values if dtype is None else self._values.astype(dtype, copy=False)

    def _fields(self) -> Dict[str, Any]:
        return {"quantity": self._quantity, "kind": self._kind, "names": list(self._names), "time": self._time,
                "values": self._values, "path": self._path, "ending": self._ending,
                "ending_record": self._ending_record}

    def __repr__(self) -> str:
        return (f"<dendsum.Columns of {self._quantity} {self._kind} in {shown_path(self._path)}: {self.records} "
                f"records x {len(self._names)} columns, {self._ending_text(self._ending, self._ending_record)}>")

    def to_pandas(self) -> Any:
        """A pandas DataFrame indexed by "time", with a column per name.
        Raises ImportError when pandas is not installed."""
        pandas = optional_package("pandas", "to_pandas")
        return pandas.DataFrame(self._values, index=pandas.Index(self._time, name="time"), columns=self._names)

    def to_xarray(self) -> Any:
        """An xarray DataArray of dimensions ("time", "column"), with the times
        and the names as coordinates and the path, the quantity, the kind and
        the ending as attributes. Raises ImportError when xarray is not
        installed."""
        xarray = optional_package("xarray", "to_xarray")
        attributes = {name: value for name, value in self._fields().items()
                      if name in ("path", "quantity", "kind", "ending", "ending_record") and value is not None}
        return xarray.DataArray(self._values, dims=("time", "column"),
                                coords={"time": self._time, "column": self._names}, attrs=attributes,
                                name=f"{self._kind}_{self._quantity}")

