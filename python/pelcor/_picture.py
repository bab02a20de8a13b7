"""Pictures for Printer.picture: from a file path, handed to the library."""

from __future__ import annotations

import os
from typing import Union

from ._library import lib
from .errors import InvalidArgument, check

PictureSource = Union[str, "os.PathLike[str]"]

_LARGEST_BAND = 65535


def _band_height(band: int) -> int:
    if isinstance(band, bool) or not isinstance(band, int) or not 0 <= band <= _LARGEST_BAND:
        raise InvalidArgument(f"band must be 0 (one image) to {_LARGEST_BAND} rows, not {band!r}")
    return band


def _path_bytes(source: PictureSource) -> bytes:
    try:
        path = os.fsencode(source)
    except TypeError:
        raise InvalidArgument(
            f"picture must be a file path, not {type(source).__name__}") from None
    if b"\0" in path:
        raise InvalidArgument("picture path holds a NUL character")
    if not os.path.isfile(path):
        raise InvalidArgument(f"no picture file at {os.fsdecode(path)!r}")
    return path


def print_picture(link: int, address: str, source: PictureSource, band: int) -> None:
    rows = _band_height(band)
    path = _path_bytes(source)
    check(lib.ZqPrintPicture(link, path, rows), f"picture {os.fsdecode(path)!r} on {address}")
