"""Bar codes, QR codes and PDF417 for Printer.barcode, qr and pdf417.

The library checks the data and the options, and chooses the form: the
printer's own commands where the link's profile says it has them, else a
picture of the symbol. Here the Python values become the C options.
"""

from __future__ import annotations

import ctypes
from typing import Union

from .errors import InvalidArgument

Data = Union[str, bytes, bytearray]

TEXT_POSITIONS = {"none": 0, "above": 1, "below": 2, "both": 3}
QR_LEVELS = {"L": 0, "M": 1, "Q": 2, "H": 3}
AS_PROFILE_ALLOWS = 0
PICTURE = 1


class BarcodeOptions(ctypes.Structure):
    """ZqBarcodeOptions, field for field."""

    _fields_ = [
        ("height", ctypes.c_int32),
        ("moduleWidth", ctypes.c_int32),
        ("textPosition", ctypes.c_int32),
        ("textFont", ctypes.c_int32),
        ("form", ctypes.c_int32),
    ]


class QrOptions(ctypes.Structure):
    """ZqQrOptions, field for field."""

    _fields_ = [
        ("moduleSize", ctypes.c_int32),
        ("errorCorrection", ctypes.c_int32),
        ("form", ctypes.c_int32),
    ]


class Pdf417Options(ctypes.Structure):
    """ZqPdf417Options, field for field."""

    _fields_ = [
        ("columns", ctypes.c_int32),
        ("rows", ctypes.c_int32),
        ("moduleWidth", ctypes.c_int32),
        ("rowHeight", ctypes.c_int32),
        ("errorLevel", ctypes.c_int32),
        ("form", ctypes.c_int32),
    ]


def data_bytes(data: Data, what: str) -> bytes:
    """The data as the NUL-terminated bytes the library takes (str as UTF-8)."""
    if isinstance(data, str):
        raw = data.encode("utf-8")
    elif isinstance(data, (bytes, bytearray)):
        raw = bytes(data)
    else:
        raise InvalidArgument(f"{what} data must be str or bytes, not {type(data).__name__}")
    if b"\0" in raw:
        raise InvalidArgument(f"{what} data holds a NUL byte")
    return raw


def whole(value: object, name: str) -> int:
    """An int option within the C int32 range; its own range is the library's to check."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise InvalidArgument(f"{name} must be an int, not {type(value).__name__}")
    if not -(2**31) <= value < 2**31:
        raise InvalidArgument(f"{name} is out of range: {value}")
    return value


def choice(value: object, table: dict, name: str) -> int:
    key = value.upper() if isinstance(value, str) and name == "error_correction" else value
    if not isinstance(key, str) or key not in table:
        raise InvalidArgument(f"{name} must be one of {', '.join(table)}, not {value!r}")
    return table[key]


def form(as_picture: bool) -> int:
    return PICTURE if as_picture else AS_PROFILE_ALLOWS
