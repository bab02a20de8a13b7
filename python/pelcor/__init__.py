"""pelcor: ESC/POS thermal receipt and label printers from Python.

A thin layer over the pelcor shared library through ctypes::

    import pelcor

    with pelcor.Printer("socket://192.0.2.7") as printer:
        printer.text("Hello\\n")
        printer.cut()

Errors are exceptions carrying the library's status code: LinkError (-1),
InvalidArgument (-3), NoLink (-4, a LinkError) and NotDone (-6), all
PelcorError.
"""

from __future__ import annotations

from ._library import library_path
from ._text import CODE_PAGES, encode_text
from .errors import InvalidArgument, LinkError, NoLink, NotDone, PelcorError
from .printer import Printer, profile_names
from .state import PrinterState

__all__ = [
    "CODE_PAGES",
    "InvalidArgument",
    "LinkError",
    "NoLink",
    "NotDone",
    "PelcorError",
    "Printer",
    "PrinterState",
    "encode_text",
    "library_path",
    "profile_names",
]
