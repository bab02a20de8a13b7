"""PDF documents for Printer.pdf: ZqPrintPdf's options and the call."""

from __future__ import annotations

import ctypes
import os
from typing import Iterable, Optional, Union

from . import _picture
from ._library import lib
from .errors import InvalidArgument, check

PageChoice = Union[None, int, str, Iterable[int]]

_REASON_LENGTH = 512


class PdfOptions(ctypes.Structure):
    """ZqPdfOptions, field for field."""

    _fields_ = [
        ("pages", ctypes.c_char_p),
        ("dots", _picture.PictureOptions),
        ("plain", ctypes.c_int32),
    ]


def page_list(pages: PageChoice) -> bytes:
    """The library's page list: "" for every page, "1-3,5" as it is, a page
    number or numbers (from 1) joined by commas."""
    if pages is None:
        return b""
    if isinstance(pages, str):
        if "\0" in pages:
            raise InvalidArgument("pages holds a NUL character")
        return pages.encode()
    if isinstance(pages, int) and not isinstance(pages, bool):
        pages = [pages]
    try:
        numbers = list(pages)  # type: ignore[arg-type]
    except TypeError:
        raise InvalidArgument(f"pages must be a page number, numbers or a list such as '1-3,5', "
                              f"not {type(pages).__name__}") from None
    for number in numbers:
        if isinstance(number, bool) or not isinstance(number, int) or number < 1:
            raise InvalidArgument(f"pages are numbers from 1, not {number!r}")
    if not numbers:
        raise InvalidArgument("pages is empty")
    return ",".join(str(number) for number in numbers).encode()


def print_pdf(link: int, address: str, path: "Union[str, os.PathLike[str]]", pages: PageChoice,
              dither: Optional[str], threshold: Optional[int], width: Optional[int], band: int,
              plain: bool) -> None:
    try:
        file = os.fsencode(path)
    except TypeError:
        raise InvalidArgument(f"path must be a file path, not {type(path).__name__}") from None
    if b"\0" in file:
        raise InvalidArgument("path holds a NUL character")
    # Threshold 0 with the threshold rule asks the library for its rule for
    # documents; a threshold given is used as it is.
    rule = "threshold" if dither is None else dither
    level = 0 if threshold is None and rule == "threshold" else (
        _picture.DEFAULT_THRESHOLD if threshold is None else threshold)
    dots = _picture.make_options(width, rule, band, level)
    list_bytes = page_list(pages)
    options = PdfOptions(pages=list_bytes, dots=dots, plain=1 if plain else 0)
    reason = ctypes.create_string_buffer(_REASON_LENGTH)
    status = lib.ZqPrintPdf(link, file, ctypes.byref(options), reason, _REASON_LENGTH)
    said = reason.value.decode(errors="replace")
    check(status, f"pdf {os.fsdecode(file)!r} on {address}" + (f": {said}" if said else ""))
