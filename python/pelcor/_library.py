"""Finding and loading libpelcor, and the C prototypes of its exports.

The shared library is looked up, in this order:

1. the file named by the environment variable ``PELCOR_LIBRARY`` (the build
   tree's tests use this);
2. the library next to an installed copy of this package, at the place that
   ``cmake --install`` wrote into ``_installed_location.py``;
3. ``libpelcor.so.1`` through the system's dynamic loader path.
"""

from __future__ import annotations

import ctypes
import os
from pathlib import Path
from typing import Optional

SONAME = "libpelcor.so.1"

# Status codes of pelcor.h.
STATUS_OK = 0
STATUS_LINK_FAILED = -1
STATUS_INVALID_ARGUMENT = -3
STATUS_NO_LINK = -4
STATUS_NOT_DONE = -6


class PrinterStateStruct(ctypes.Structure):
    """ZqPrinterState, field for field."""

    _fields_ = [
        ("online", ctypes.c_bool),
        ("drawerPinHigh", ctypes.c_bool),
        ("coverOpen", ctypes.c_bool),
        ("feedButtonPressed", ctypes.c_bool),
        ("paperEndStop", ctypes.c_bool),
        ("error", ctypes.c_bool),
        ("cutterError", ctypes.c_bool),
        ("unrecoverableError", ctypes.c_bool),
        ("autoRecoverableError", ctypes.c_bool),
        ("paperNearEnd", ctypes.c_bool),
        ("paperEnd", ctypes.c_bool),
        ("raw", ctypes.c_uint8 * 4),
    ]


# What ZqStateChange.source says (ZQ_STATE_FROM_...).
STATE_FROM_AUTOMATIC_STATUS = 1
STATE_FROM_POLLING = 2
STATE_FROM_LINK = 3

# What ZqConfirmPrinted found (ZQ_CONFIRM_...).
CONFIRM_PRINTED = 0
CONFIRM_PAPER_OUT = 1
CONFIRM_COVER_OPEN = 2
CONFIRM_OFFLINE = 3
CONFIRM_LINK_FAILED = 4
CONFIRM_NO_ANSWER = 5


class StateChangeStruct(ctypes.Structure):
    """ZqStateChange, field for field."""

    _fields_ = [
        ("state", PrinterStateStruct),
        ("sequence", ctypes.c_uint64),
        ("source", ctypes.c_int32),
        ("linkUp", ctypes.c_bool),
    ]


class LinkCountersStruct(ctypes.Structure):
    """ZqLinkCounters, field for field."""

    _fields_ = [
        ("bytesSent", ctypes.c_uint64),
        ("failedCallSent", ctypes.c_int64),
        ("reconnects", ctypes.c_uint32),
        ("lastError", ctypes.c_int32),
        ("up", ctypes.c_bool),
    ]


LinkHandle = ctypes.c_void_p
_i32 = ctypes.c_int32

# name: (result type, argument types). Buffers are declared as c_void_p so
# that bytes objects and ctypes arrays both pass without a copy.
_PROTOTYPES = {
    "ZqLastError": (_i32, [ctypes.c_char_p, _i32]),
    "ZqOpenLink": (_i32, [ctypes.c_char_p, ctypes.POINTER(LinkHandle)]),
    "ZqCloseLink": (_i32, [LinkHandle]),
    "ZqWriteLink": (_i32, [LinkHandle, ctypes.c_void_p, _i32]),
    "ZqReadLink": (_i32, [LinkHandle, ctypes.c_void_p, _i32, _i32]),
    "ZqQueryPrinterState": (_i32, [LinkHandle, ctypes.POINTER(PrinterStateStruct)]),
    "ZqPrinterStateReady": (_i32, [ctypes.POINTER(PrinterStateStruct)]),
    # The options structure is declared with the picture code; a pointer to
    # it passes as a plain pointer.
    "ZqPrintPictureWith": (_i32, [LinkHandle, ctypes.c_char_p, ctypes.c_void_p]),
    "ZqPrintPixels": (_i32, [LinkHandle, ctypes.c_void_p, _i32, _i32, _i32, ctypes.c_void_p]),
    "ZqPrintPictureRaster": (_i32, [LinkHandle, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_void_p]),
    "ZqPrintPixelsRaster": (_i32, [LinkHandle, ctypes.c_void_p, _i32, _i32, _i32, ctypes.c_void_p,
                                   ctypes.c_void_p]),
    "ZqCommandBytes": (_i32, [_i32, _i32, _i32, _i32, ctypes.c_void_p, ctypes.c_size_t]),
    "ZqEncodeRaster": (_i32, [ctypes.c_void_p, _i32, _i32, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t]),
    "ZqSetLinkProfile": (_i32, [LinkHandle, ctypes.c_char_p]),
    "ZqGetLinkProfileName": (_i32, [LinkHandle, ctypes.c_void_p, _i32]),
    "ZqGetProfileNames": (_i32, [ctypes.c_void_p, _i32]),
    # Device discovery: an opaque list, passed back as a plain pointer.
    "ZqListDevicesUnder": (ctypes.c_void_p, [ctypes.c_char_p, ctypes.c_char_p]),
    "ZqDeviceCount": (_i32, [ctypes.c_void_p]),
    "ZqDeviceText": (ctypes.c_char_p, [ctypes.c_void_p, _i32, _i32]),
    "ZqDeviceNumber": (_i32, [ctypes.c_void_p, _i32, _i32]),
    "ZqFreeDeviceList": (None, [ctypes.c_void_p]),
    # Bar codes, QR codes and PDF417; the options structures are in _codes.
    "ZqPrintBarcode": (_i32, [LinkHandle, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_void_p]),
    "ZqPrintQrCode": (_i32, [LinkHandle, ctypes.c_char_p, ctypes.c_void_p]),
    "ZqPrintPdf417": (_i32, [LinkHandle, ctypes.c_char_p, ctypes.c_void_p]),
    # The text structures are declared with the text code.
    "ZqTextEncodingName": (ctypes.c_char_p, [_i32, ctypes.POINTER(_i32)]),
    "ZqEncodeText": (_i32, [LinkHandle, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_void_p,
                            ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p]),
    "ZqPrintText": (_i32, [LinkHandle, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_void_p]),
    # Table rows and rules; their structures are declared in _tables.
    "ZqGetLinkPaperCells": (_i32, [LinkHandle]),
    "ZqEncodeTableRow": (_i32, [LinkHandle, ctypes.c_void_p, _i32, ctypes.c_void_p, ctypes.c_void_p,
                                ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t]),
    "ZqEncodeRule": (_i32, [LinkHandle, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t]),
    # Receipts in ReceiptLine markup; the options structure is in printer.py.
    "ZqPrintReceipt": (_i32, [LinkHandle, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_void_p, _i32]),
    # PDF documents; the options structure is in _pdf.
    "ZqPrintPdf": (_i32, [LinkHandle, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t]),
    # Live state and confirmation. The package never hands the library a
    # callback (it waits for changes instead), so that argument and its
    # context are plain pointers, always null.
    "ZqWatchPrinterState": (_i32, [LinkHandle, _i32, ctypes.c_void_p, ctypes.c_void_p]),
    "ZqStopWatchingPrinterState": (_i32, [LinkHandle]),
    "ZqWaitPrinterState": (_i32, [LinkHandle, ctypes.POINTER(StateChangeStruct), _i32]),
    "ZqConfirmPrinted": (_i32, [LinkHandle, _i32]),
    "ZqGetLinkCounters": (_i32, [LinkHandle, ctypes.POINTER(LinkCountersStruct)]),
    "ZqSendJob": (_i32, [LinkHandle, ctypes.c_void_p, _i32, ctypes.c_bool]),
}

# Process-link exports: not used by the package itself, declared so that
# tests and benchmarks compare the package's bytes with the library's.
_REFERENCE_PROTOTYPES = {
    "ZqOpenDeviceAt": (_i32, [ctypes.c_char_p]),
    "ZqCloseDevice": (_i32, []),
    "ZqWritedata": (_i32, [ctypes.c_char_p, _i32]),
    "ZqInitprint": (_i32, []),
    "ZqSetAlign": (_i32, [_i32]),
    "ZqEnableUnderline": (_i32, [ctypes.c_bool]),
    "ZqEnableEmphasized": (_i32, [ctypes.c_bool]),
    "ZqEnableDoublestrike": (_i32, [ctypes.c_bool]),
    "ZqSetCharsize": (_i32, [_i32, _i32]),
    "ZqSetLinespacing": (_i32, [_i32]),
    "ZqSetAbsposition": (_i32, [_i32]),
    "ZqSetLeftmargin": (_i32, [_i32]),
    "ZqSetPrintwidth": (_i32, [_i32]),
    "ZqFeedpaper": (_i32, [_i32]),
    "ZqCutpaper": (_i32, []),
    "ZqNextPage": (_i32, []),
    "ZqPrintstr": (_i32, [ctypes.c_char_p]),
    "ZqprintRPicture": (_i32, [ctypes.c_char_p]),
    "ZqprintRPictureBand": (_i32, [ctypes.c_char_p, _i32]),
    "ZqPrintTableRow": (_i32, [LinkHandle, ctypes.c_void_p, _i32, ctypes.c_void_p, ctypes.c_void_p]),
    "ZqPrintRule": (_i32, [LinkHandle, ctypes.c_void_p]),
}


def _installed_library() -> Optional[Path]:
    """The library that ``cmake --install`` placed beside this package."""
    try:
        from . import _installed_location  # written by the install rule
    except ImportError:
        return None
    return (Path(__file__).resolve().parent / _installed_location.LIBRARY).resolve()


def _candidates() -> list[str]:
    named = os.environ.get("PELCOR_LIBRARY")
    if named:
        # Named on purpose: no silent fall-back to another copy.
        return [named]
    found = []
    installed = _installed_library()
    if installed is not None and installed.exists():
        found.append(str(installed))
    found.append(SONAME)
    return found


def _load() -> ctypes.CDLL:
    failures = []
    for candidate in _candidates():
        try:
            # CDLL (not PyDLL): every foreign call lets go of the GIL, so a
            # transfer on one printer does not hold up other threads.
            return ctypes.CDLL(candidate)
        except OSError as error:
            failures.append(f"{candidate}: {error}")
    raise ImportError("pelcor: cannot load the pelcor library (" + "; ".join(failures) + ")")


def _declare(library: ctypes.CDLL) -> None:
    missing = []
    for name, (result, arguments) in {**_PROTOTYPES, **_REFERENCE_PROTOTYPES}.items():
        try:
            function = getattr(library, name)
        except AttributeError:
            missing.append(name)
            continue
        function.restype = result
        function.argtypes = arguments
    if missing:
        raise ImportError(
            f"pelcor: the library at {library._name} lacks {', '.join(missing)}; "
            "it is older than this package"
        )


def _loaded_file(library: ctypes.CDLL) -> str:
    """The file the loader mapped for ``library`` (a name alone says too little)."""
    handle = ctypes.cast(library.ZqOpenLink, ctypes.c_void_p).value or 0
    try:
        with open("/proc/self/maps", encoding="utf-8", errors="replace") as maps:
            for line in maps:
                fields = line.split(maxsplit=5)
                start, end = (int(x, 16) for x in fields[0].split("-"))
                if start <= handle < end and len(fields) == 6:
                    return fields[5].strip()
    except OSError:
        pass
    return library._name


lib = _load()
_declare(lib)
library_path: str = _loaded_file(lib)
"""The file the package's library was loaded from."""
