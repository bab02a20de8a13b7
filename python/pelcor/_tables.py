"""Table rows and rules for Printer.row, table and rule.

The library lays the row out on the paper of the link's profile
(ZqEncodeTableRow, ZqEncodeRule): columns, wrapping, alignment, the cells of
wide characters. Here the Python values become the C options, and a whole
table is made into bytes before any of it is sent.
"""

from __future__ import annotations

import ctypes
from typing import Optional, Sequence, Tuple, Union

from . import _text
from ._library import lib
from .errors import InvalidArgument, check

ALIGN = {"l": 0, "left": 0, "c": 1, "centre": 1, "center": 1, "r": 2, "right": 2}

Aligns = Union[str, Sequence[str], None]
Size = Union[int, Tuple[int, int]]


class Column(ctypes.Structure):
    """ZqColumn, field for field."""

    _fields_ = [("width", ctypes.c_int32), ("align", ctypes.c_int32)]


class RowOptions(ctypes.Structure):
    """ZqRowOptions, field for field."""

    _fields_ = [("width", ctypes.c_int32), ("height", ctypes.c_int32), ("emphasis", ctypes.c_int32),
                ("paperCells", ctypes.c_int32), ("text", _text.TextOptions)]


class RuleOptions(ctypes.Structure):
    """ZqRuleOptions, field for field."""

    _fields_ = [("paperCells", ctypes.c_int32), ("drawing", ctypes.c_uint32), ("text", _text.TextOptions)]


def _whole(value: object, name: str) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise InvalidArgument(f"{name} must be an int, not {type(value).__name__}")
    if not -(2**31) <= value < 2**31:
        raise InvalidArgument(f"{name} is out of range: {value}")
    return value


def _aligns(align: Aligns, count: int) -> list[int]:
    if align is None:
        return [ALIGN["l"]] * count
    names = align.split(",") if isinstance(align, str) else list(align)
    if len(names) != count:
        raise InvalidArgument(f"align gives {len(names)} alignments for {count} cells")
    try:
        return [ALIGN[name.strip().lower()] for name in names]
    except (KeyError, AttributeError):
        raise InvalidArgument(f"align takes l, c or r (left, centre, right) for each column, not {align!r}") from None


def _columns(widths: Optional[Sequence[int]], align: Aligns, count: int) -> ctypes.Array:
    if widths is None:
        widths = [0] * count
    widths = list(widths)
    if len(widths) != count:
        raise InvalidArgument(f"columns gives {len(widths)} widths for {count} cells")
    aligns = _aligns(align, count)
    array = (Column * count)()
    for i, (width, where) in enumerate(zip(widths, aligns)):
        array[i] = Column(_whole(width, "a column width"), where)
    return array


def _size(size: Size) -> Tuple[int, int]:
    if isinstance(size, tuple) and len(size) == 2:
        return _whole(size[0], "size width"), _whole(size[1], "size height")
    value = _whole(size, "size")
    return value, value


def _cells(cells: Sequence[str]) -> Tuple[ctypes.Array, list[bytes]]:
    if isinstance(cells, str) or not isinstance(cells, Sequence):
        raise InvalidArgument("cells must be a sequence of str, one a column")
    if not cells:
        raise InvalidArgument("a row needs at least one cell")
    data = []
    for cell in cells:
        if not isinstance(cell, str):
            raise InvalidArgument(f"a cell must be a str, not {type(cell).__name__}")
        raw = cell.encode("utf-8", "surrogatepass")
        if b"\0" in raw:
            raise InvalidArgument("a NUL character in a cell")
        data.append(raw)
    array = (ctypes.c_char_p * len(data))(*data)
    return array, data  # the bytes are kept alive with the array


def _encoded(encode, state: _text.TextState, what: str) -> bytes:
    """The bytes of an encode-only export: their size asked from the same
    state (the table in force decides the switches), then made."""
    sizing = _text.TextState(state.table, state.twoByte)
    size = check(encode(ctypes.byref(sizing), None, 0), what)
    out = ctypes.create_string_buffer(max(size, 1))
    check(encode(ctypes.byref(state), out, size), what)
    return out.raw[:size]


def row_bytes(link: int, cells: Sequence[str], columns: Optional[Sequence[int]], align: Aligns, size: Size,
              bold: bool, encoding: Optional[str], replace: bool, draw: bool, state: _text.TextState) -> bytes:
    """The bytes of one row on the printer of ``link``, going on from ``state``."""
    array, keep = _cells(cells)
    column_array = _columns(columns, align, len(keep))
    width, height = _size(size)
    options = RowOptions(width, height, 1 if bold else 0, 0, _text._options(encoding, replace, draw))

    def encode(state_pointer, out, capacity):
        return lib.ZqEncodeTableRow(link, array, len(keep), column_array, ctypes.byref(options), state_pointer, out,
                                    capacity)

    return _encoded(encode, state, f"row {list(cells)!r} (the columns must fit the paper, each character its "
                                   "column and a table of the printer)")


def rule_bytes(link: int, drawing: Optional[str], encoding: Optional[str], state: _text.TextState) -> bytes:
    """The bytes of a line across the paper of the printer of ``link``."""
    if drawing is not None and (not isinstance(drawing, str) or len(drawing) != 1):
        raise InvalidArgument(f"drawing must be one character, not {drawing!r}")
    options = RuleOptions(0, 0 if drawing is None else ord(drawing), _text._options(encoding, False, False))

    def encode(state_pointer, out, capacity):
        return lib.ZqEncodeRule(link, ctypes.byref(options), state_pointer, out, capacity)

    return _encoded(encode, state, f"rule drawn with {drawing!r} (a table of the printer must hold it)")


def paper_cells(link: int) -> int:
    """The cells of the paper's line at normal size on the printer of ``link``."""
    return check(lib.ZqGetLinkPaperCells(link), "paper width")
