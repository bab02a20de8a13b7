"""pelcor: ESC/POS thermal receipt and label printers from Python.

A thin layer over the pelcor shared library through ctypes::

    import pelcor

    with pelcor.Printer("socket://192.0.2.7") as printer:
        printer.text("Hello\\n")
        printer.cut()

Errors are exceptions carrying the library's status code: LinkError (-1),
InvalidArgument (-3), NoLink (-4, a LinkError) and NotDone (-6), all
PelcorError. ``Printer.confirm`` raises a NotPrinted for a job the printer
did not confirm: PaperOut, CoverOpen, PrinterOffline, NoAnswer, or LinkLost
(also a LinkError).
"""

from __future__ import annotations

from ._devices import Device, devices
from ._library import library_path
from ._text import CODE_PAGES, encode_text
from ._watch import StateWatch
from .errors import (CoverOpen, InvalidArgument, LinkError, LinkLost, NoAnswer, NoLink, NotDone, NotPrinted,
                     PaperOut, PelcorError, PrinterOffline)
from .printer import Printer, profile_names
from .state import LinkCounters, PrinterState, StateChange, StateSource

__all__ = [
    "CODE_PAGES",
    "CoverOpen",
    "Device",
    "InvalidArgument",
    "LinkCounters",
    "LinkError",
    "LinkLost",
    "NoAnswer",
    "NoLink",
    "NotDone",
    "NotPrinted",
    "PaperOut",
    "PelcorError",
    "Printer",
    "PrinterOffline",
    "PrinterState",
    "StateChange",
    "StateSource",
    "StateWatch",
    "devices",
    "encode_text",
    "library_path",
    "profile_names",
]
