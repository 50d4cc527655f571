"""Type stubs of the extension beneath the dendsum package (python/dendsum_module.cpp)."""
import os
from typing import Any, Dict, List, Optional, Sequence, Tuple, Union

_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
# The keyword arguments of dendsum.Summary, and "hint": the command line's
# hint for a quantity that selects no column of some kind, or None.
_Fields = Dict[str, Any]

__version__: str
statistic_names: Tuple[str, str, str, str, str, str]

def summarise(
    table: _Path,
    quantity: Optional[str] = None,
    *,
    quantities: Optional[Sequence[str]] = None,
    threads: Optional[int] = None,
) -> Union[_Fields, Dict[str, _Fields]]: ...
def read_summary(path: _Path) -> _Fields: ...
def quantities(table: _Path) -> List[Tuple[str, int, int, int]]: ...
def columns(
    table: _Path, quantity: str, kind: str, *, threads: Optional[int] = None
) -> _Fields: ...
def write_summary(path: _Path, quantity: str, time: Any, stats: Tuple[Any, ...], precision: str) -> None: ...
