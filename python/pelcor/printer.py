"""Printer: one open link to one printer, by address."""

from __future__ import annotations

import ctypes
import os
import weakref
from types import TracebackType
from typing import List, Optional, Sequence, Type, Union

from . import _codes, _commands, _library, _pdf, _picture, _tables, _text
from ._library import lib
from ._watch import StateWatch
from .errors import InvalidArgument, LinkError, NoLink, NotDone, check, last_error, not_printed, reason_words, with_reason
from .state import LinkCounters, PrinterState

Buffer = Union[bytes, bytearray, memoryview]

_LARGEST_TRANSFER = 2**31 - 1
_LONGEST_WAIT_MS = 2**31 - 1
_LONGEST_PROFILE_NAME = 64
_RECEIPT_PROBLEMS_LENGTH = 64 * 1024


class _ReceiptOptions(ctypes.Structure):
    """ZqReceiptOptions, field for field."""

    _fields_ = [("paperCells", ctypes.c_int32), ("unprintable", ctypes.c_int32), ("codeForm", ctypes.c_int32)]


def profile_names() -> List[str]:
    """The names of the printer profiles the library has, sorted."""
    size = 4096
    while True:
        buffer = ctypes.create_string_buffer(size)
        length = lib.ZqGetProfileNames(buffer, size)
        if length >= 0:
            return buffer.raw[:length].decode().splitlines()
        if length != _library.STATUS_INVALID_ARGUMENT or size >= 2**24:
            check(length, "profile names")
        size *= 16


class Printer:
    """One printer link, opened by address.

    Addresses: ``socket://HOST[:PORT]``, ``serial:DEVICE[?baud=N]``,
    ``parallel:DEVICE``, ``usb://VVVV:PPPP[?index=N]``, ``usb:DEVICE`` and
    ``file:PATH`` (the bytes are appended to a file instead of printed).
    ``profile`` names the printer's model (``pelcor.profile_names()``
    lists them); an address may name it too, with ``?profile=NAME``.

    Use it as a context manager; the link opens on entry and closes on exit,
    also when the block raises::

        with pelcor.Printer("usb:/dev/usb/lp0") as printer:
            printer.text("Hello\\n")
            printer.cut()

    Each Printer holds a link of its own: two may be used from two threads
    at once. Transfers let go of the GIL while they wait for the printer.
    """

    def __init__(self, address: str, profile: Optional[str] = None) -> None:
        if not isinstance(address, str):
            raise InvalidArgument(f"address must be a str, not {type(address).__name__}")
        if profile is not None and profile not in profile_names():
            raise InvalidArgument(f"no printer profile named {profile!r}")
        self._address = address
        self._profile = profile
        self._handle: Optional[int] = None
        self._watch: Optional["weakref.ReferenceType[StateWatch]"] = None
        # Compact raster places its bands by a left margin, which only a
        # left-justified printer honours as plain raster would; a picture
        # after align("center") or align("right") goes out plain.
        self._left_justified = True

    # ---- opening and closing ---------------------------------------------

    @property
    def address(self) -> str:
        """The address the printer was made with."""
        return self._address

    @property
    def is_open(self) -> bool:
        """True between a successful open() and close()."""
        return self._handle is not None

    def open(self) -> "Printer":
        """Opens the link; opening an open Printer does nothing.

        Raises InvalidArgument for a malformed address or an option that
        cannot be honoured, LinkError when the printer cannot be reached.
        """
        if self._handle is not None:
            return self
        if "\0" in self._address:
            raise InvalidArgument("address holds a NUL character")
        handle = _library.LinkHandle()
        check(lib.ZqOpenLink(self._address.encode(), ctypes.byref(handle)), f"open {self._address}")
        if not handle.value:
            raise NotDone(f"open {self._address}: the library gave no link", _library.STATUS_NOT_DONE)
        self._handle = handle.value
        if self._profile is not None:
            try:
                check(lib.ZqSetLinkProfile(self._handle, self._profile.encode()),
                      f"profile {self._profile} for {self._address}")
            except BaseException:
                self.close()
                raise
        return self

    @property
    def profile(self) -> str:
        """The name of the profile the open link uses: the one given, the
        address's ``?profile=``, or the default ``generic-80mm``."""
        buffer = ctypes.create_string_buffer(_LONGEST_PROFILE_NAME + 1)
        length = check(lib.ZqGetLinkProfileName(self._link(), buffer, len(buffer)),
                       f"profile of {self._address}")
        return buffer.raw[:length].decode()

    def close(self) -> None:
        """Closes the link; closing a closed Printer does nothing."""
        watch = self._watch() if self._watch is not None else None
        if watch is not None:
            watch._forget()  # closing the link ends the watch too
        self._watch = None
        handle, self._handle = self._handle, None
        if handle is not None:
            check(lib.ZqCloseLink(handle), f"close {self._address}")

    def __enter__(self) -> "Printer":
        return self.open()

    def __exit__(
        self,
        kind: Optional[Type[BaseException]],
        value: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> None:
        self.close()

    def __del__(self) -> None:
        # A forgotten Printer must not keep a device locked for the rest of
        # the process; errors are of no use to anyone at this point.
        try:
            self.close()
        except Exception:
            pass

    def __repr__(self) -> str:
        return f"Printer({self._address!r}, {'open' if self.is_open else 'closed'})"

    def _link(self) -> int:
        # Never hand the library a null link: it would mean the process's
        # link, which this Printer does not own.
        if self._handle is None:
            raise NoLink(f"{self._address} is not open")
        return self._handle

    # ---- raw transfers ---------------------------------------------------

    def write(self, data: Buffer) -> int:
        """Sends the bytes unchanged; returns how many went out (all of them).

        Raises NotDone when fewer than all went out, LinkError when the link
        failed.
        """
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise InvalidArgument(f"data must be bytes-like, not {type(data).__name__}")
        payload = bytes(data)
        if len(payload) > _LARGEST_TRANSFER:
            raise InvalidArgument(f"{len(payload)} bytes is more than one write carries")
        link = self._link()
        if not payload:
            return 0  # the library refuses empty writes; there is nothing to send
        written = check(lib.ZqWriteLink(link, payload, len(payload)), f"write to {self._address}")
        if written != len(payload):
            raise NotDone(f"write to {self._address}: {written} of {len(payload)} bytes went out",
                          _library.STATUS_NOT_DONE)
        return written

    def read(self, n: int, timeout: float = 1.0) -> bytes:
        """Reads up to n bytes, waiting at most ``timeout`` seconds.

        Returns what came, which may be fewer than n bytes or none.
        """
        if isinstance(n, bool) or not isinstance(n, int) or not 0 < n <= _LARGEST_TRANSFER:
            raise InvalidArgument(f"read size must be 1 to {_LARGEST_TRANSFER}, not {n!r}")
        wait_ms = _milliseconds(timeout)
        link = self._link()
        buffer = ctypes.create_string_buffer(n)
        got = check(lib.ZqReadLink(link, buffer, n, wait_ms), f"read from {self._address}")
        return buffer.raw[:got]

    # ---- text and its styles ---------------------------------------------

    def text(self, text: str, encoding: Optional[str] = "", replace: bool = False,
             draw: bool = False) -> None:
        """Prints ``text`` in the given encoding.

        Without one, the text goes into the model's own tables when the
        printer was opened with a ``profile`` (as ``encoding=None``), and
        into GB 18030 (Chinese mode) otherwise.

        The encoding is selected first (Chinese mode, or a code page by
        ``pelcor.CODE_PAGES``), on every call, so that raw writes in between
        cannot leave the printer in another one. ``encoding=None`` puts each
        character in a table the printer model has instead, switching tables
        within a line where one cannot hold them all. No line end is added.
        Characters the encoding lacks are refused with their line and
        column (InvalidArgument, nothing sent) unless ``replace`` is true,
        which prints ``?`` for each, or ``draw`` is, which draws each with a
        system font as a picture in its place.
        """
        if encoding == "":
            encoding = None if self._profile is not None else _text.CHINESE
        if encoding is None:
            _text.print_text(self._link, text, replace, draw, f"text to {self._address}")
            return
        self._send(_text.encode_text(text, encoding, replace, draw, self._handle))

    def initialize(self) -> None:
        """Resets the printer's modes to its defaults."""
        self._send(_commands.initialize())
        self._left_justified = True

    def align(self, where: Union[str, int]) -> None:
        """'left', 'center' or 'right' for the lines that follow."""
        command = _commands.align(where)
        self._send(command)
        self._left_justified = command[-1] == 0

    def underline(self, on: bool = True) -> None:
        """Underlines the text that follows (both character widths)."""
        self._send(_commands.underline(on))

    def bold(self, on: bool = True) -> None:
        """Emphasised text."""
        self._send(_commands.bold(on))

    def double_strike(self, on: bool = True) -> None:
        """Double-struck text."""
        self._send(_commands.double_strike(on))

    def size(self, width: int = 1, height: int = 1) -> None:
        """Character magnification, 1 to 8 in each direction."""
        self._send(_commands.size(width, height))

    def line_spacing(self, units: int) -> None:
        """Line spacing in motion units, 0 to 255."""
        self._send(_commands.line_spacing(units))

    def position(self, units: int) -> None:
        """Absolute print position on the line, 0 to 65280 motion units."""
        self._send(_commands.position(units))

    def left_margin(self, units: int) -> None:
        """Left margin, 0 to 65280 motion units."""
        self._send(_commands.left_margin(units))

    def print_width(self, units: int) -> None:
        """Width of the print area, 0 to 65535 motion units."""
        self._send(_commands.print_width(units))

    # ---- paper and drawer ------------------------------------------------

    def feed(self, units: int) -> None:
        """Prints what is buffered and feeds 0 to 255 motion units."""
        self._send(_commands.feed(units))

    def feed_lines(self, lines: int) -> None:
        """Prints what is buffered and feeds 0 to 255 lines."""
        self._send(_commands.feed_lines(lines))

    def cut(self) -> None:
        """Feeds to the cutter and cuts partially."""
        self._send(_commands.cut())

    def next_page(self) -> None:
        """Feeds label or black-mark paper to the next print start."""
        self._send(_commands.next_page())

    def drawer(self, pin: int = 2, on_ms: Optional[int] = None, off_ms: Optional[int] = None) -> None:
        """Opens the cash drawer: a pulse on kick-out connector pin 2 or 5.

        The times are 0 to 510 ms (the printer counts them in 2 ms steps);
        unless given, 50 ms on and 500 ms off, the library's default pulse.
        """
        self._send(_commands.drawer(pin, on_ms, off_ms))

    # ---- pictures and state ----------------------------------------------

    def picture(
        self,
        source: "_picture.PictureSource",
        fit: Optional[int] = None,
        dither: str = "threshold",
        band: int = 0,
        threshold: int = _picture.DEFAULT_THRESHOLD,
        plain: bool = False,
    ) -> None:
        """Prints a picture as raster bit images.

        ``source`` is a file path (BMP, JPEG, PNG or GIF) or a PIL image;
        an image goes to the library from memory, without a temporary file.

        ``fit`` scales the picture to that many dots wide, keeping its
        aspect (None prints it as it is). ``dither`` is ``"threshold"`` (a
        dot is dark where red, green or blue is below ``threshold``),
        ``"floyd-steinberg"`` or ``"atkinson"``. ``band`` 0 sends one image,
        otherwise images of that many rows each, which printers with little
        memory need for long pictures.

        The raster is compact: runs of white rows become paper feeds and
        each band is sent only as wide as its ink, at a left margin set back
        to 0 afterwards (far fewer bytes for receipts, the same dots on
        paper; after ``align("center")`` or ``align("right")`` the picture
        goes out plain, placed as the justification says). ``plain=True``
        sends full-width bands instead: then, with
        the other defaults, a file prints with exactly the bytes of the
        library's ZqprintRPicture. InvalidArgument: a missing file, options
        out of range, or a picture too large for the command; NotDone: a
        file that cannot be decoded (nothing is sent) or a link that failed
        part-way.
        """
        options = _picture.make_options(fit, dither, band, threshold)
        prepared = _picture.PreparedPicture(source)
        plain = bool(plain) or not self._left_justified
        prepared.print_on(self._link(), self._address, options, plain=plain)

    def pdf(
        self,
        path: "Union[str, os.PathLike[str]]",
        pages: "_pdf.PageChoice" = None,
        dither: Optional[str] = None,
        threshold: Optional[int] = None,
        width: Optional[int] = None,
        band: int = 0,
        plain: bool = False,
    ) -> None:
        """Prints a PDF document: each page drawn at the printable width of
        the printer's profile (or ``width`` dots), keeping its aspect,
        trimmed of white at top and bottom, and sent as raster bit images.

        ``pages``: None for every page, a page number, numbers (from 1) or
        a list such as ``"1-3,5"``, printed in the order given. ``dither``
        and ``threshold`` as for ``picture``; left out, the library's rule
        for documents (a threshold that keeps text sharp). ``plain`` sends
        full-width rows instead of compact ones.

        Every chosen page is drawn and checked before anything is sent.
        NotDone with the reason: a file that is not a PDF, cut short,
        damaged, locked by a password, more than 500 pages, or a page longer
        than 10 m of paper (nothing is sent), or a link that failed
        part-way. InvalidArgument: options out of range, a page list that
        cannot be read or names a page the document lacks.
        """
        _pdf.print_pdf(self._link(), self._address, path, pages, dither, threshold, width, band, plain)

    # ---- bar codes, QR codes and PDF417 ----------------------------------

    def barcode(
        self,
        system: str,
        data: "_codes.Data",
        height: int = 80,
        module_width: int = 2,
        text: str = "below",
        text_font: int = 0,
        as_picture: bool = False,
    ) -> None:
        """Prints a bar code: ``system`` is UPC-A, UPC-E, EAN13, EAN8, CODE39,
        ITF, CODABAR, CODE93 or CODE128 (case, '-' and '_' do not matter).

        ``height`` is 1 to 255 dots, ``module_width`` 2 to 6 dots, ``text``
        where the human-readable text goes ("none", "above", "below",
        "both"), ``text_font`` 0 (A) or 1 (B). The printer's own commands
        are used where the printer's profile has the system, unless
        ``as_picture``. InvalidArgument, with nothing sent, for data the
        system cannot carry (a letter in EAN-13, a wrong length or check
        digit, ...) or an option out of range.
        """
        if not isinstance(system, str) or "\0" in system:
            raise InvalidArgument(f"system must be a bar code system's name, not {system!r}")
        raw = _codes.data_bytes(data, "bar code")
        options = _codes.BarcodeOptions(
            _codes.whole(height, "height"),
            _codes.whole(module_width, "module_width"),
            _codes.choice(text, _codes.TEXT_POSITIONS, "text"),
            _codes.whole(text_font, "text_font"),
            _codes.form(as_picture),
        )
        status = lib.ZqPrintBarcode(self._link(), system.encode(), raw, ctypes.byref(options))
        check(status, f"{system} bar code {raw!r} on {self._address}")

    def qr(
        self,
        data: "_codes.Data",
        module_size: int = 4,
        error_correction: str = "M",
        as_picture: bool = False,
    ) -> None:
        """Prints a QR code (model 2) of the smallest version that holds the data.

        ``module_size`` is 1 to 16 dots, ``error_correction`` "L", "M", "Q"
        or "H". InvalidArgument, with nothing sent, for more data than the
        largest QR code holds, a symbol wider than the paper, or an option
        out of range.
        """
        raw = _codes.data_bytes(data, "QR")
        options = _codes.QrOptions(
            _codes.whole(module_size, "module_size"),
            _codes.choice(error_correction, _codes.QR_LEVELS, "error_correction"),
            _codes.form(as_picture),
        )
        check(lib.ZqPrintQrCode(self._link(), raw, ctypes.byref(options)), f"QR code on {self._address}")

    def pdf417(
        self,
        data: "_codes.Data",
        columns: int = 0,
        rows: int = 0,
        module_width: int = 3,
        row_height: int = 3,
        error_level: int = 1,
        as_picture: bool = False,
    ) -> None:
        """Prints a PDF417 symbol.

        ``columns`` 0 (automatic) or 1 to 30, ``rows`` 0 (automatic) or 3
        to 90, ``module_width`` 2 to 8 dots, ``row_height`` 2 to 8 times the
        module width, ``error_level`` 0 to 8. InvalidArgument, with nothing
        sent, for data that does not fit or an option out of range.
        """
        raw = _codes.data_bytes(data, "PDF417")
        options = _codes.Pdf417Options(
            _codes.whole(columns, "columns"),
            _codes.whole(rows, "rows"),
            _codes.whole(module_width, "module_width"),
            _codes.whole(row_height, "row_height"),
            _codes.whole(error_level, "error_level"),
            _codes.form(as_picture),
        )
        check(lib.ZqPrintPdf417(self._link(), raw, ctypes.byref(options)), f"PDF417 on {self._address}")

    # ---- tables ------------------------------------------------------------

    def row(
        self,
        cells: Sequence[str],
        columns: Optional[Sequence[int]] = None,
        align: "_tables.Aligns" = None,
        size: "_tables.Size" = 1,
        bold: bool = False,
        encoding: Optional[str] = None,
        replace: bool = False,
        draw: bool = False,
    ) -> None:
        """Prints one row of a table, a line end after it.

        ``cells`` holds one str a column. ``columns`` gives each column's
        width in cells of the paper (0 shares what the others leave; None:
        every column an even share); ``align`` each column's "l", "c" or
        "r" (as a list or "l,r,r"; None: all left). A cell too long for
        its column wraps onto more lines, the columns staying in place; a
        Chinese character takes two cells. ``size`` is the text's width and
        height multiple 1..8 (an int for both, or a pair): a character at 2
        takes two cells. The paper is as wide as the printer's profile says
        (``paper_cells``). ``encoding`` None puts each character in a table
        the printer model has; else as in ``text``. InvalidArgument, with
        nothing sent, for widths beyond the paper, a character wider than
        its column or in no table (unless ``replace`` or ``draw``).
        """
        state = _text.TextState(-1, 0)
        self.write(_tables.row_bytes(self._link(), cells, columns, align, size, bold, encoding, replace, draw,
                                     state))

    def table(
        self,
        rows: Sequence[Sequence[str]],
        columns: Optional[Sequence[int]] = None,
        align: "_tables.Aligns" = None,
        size: "_tables.Size" = 1,
        bold: bool = False,
        encoding: Optional[str] = None,
        replace: bool = False,
        draw: bool = False,
    ) -> None:
        """Prints rows as ``row`` does, all with the same columns. Every row
        is made before any is sent: a refused one sends nothing."""
        link = self._link()
        state = _text.TextState(-1, 0)
        job = b"".join(_tables.row_bytes(link, cells, columns, align, size, bold, encoding, replace, draw, state)
                       for cells in rows)
        if job:
            self.write(job)

    def rule(self, drawing: Optional[str] = None, encoding: Optional[str] = None) -> None:
        """Prints a line across the paper, drawn with ``drawing`` (one
        character), or by default a box-drawing line where the printer's
        tables hold one, else dashes."""
        self.write(_tables.rule_bytes(self._link(), drawing, encoding, _text.TextState(-1, 0)))

    @property
    def paper_cells(self) -> int:
        """The characters a line of the paper holds at normal size."""
        return _tables.paper_cells(self._link())

    # ---- receipts in ReceiptLine markup -----------------------------------

    def receipt(self, markup: str, replace: bool = False, as_picture: bool = False) -> None:
        """Prints a receipt written in ReceiptLine markup, laid out for the
        paper of the printer's profile, in one write.

        ``replace`` prints '?' for a character no table of the printer
        holds; ``as_picture`` draws the codes as pictures. When the markup
        has problems nothing is sent and InvalidArgument is raised, its
        ``problems`` the lines ``"line N: why"`` (N counted from 1).
        """
        if not isinstance(markup, str):
            raise InvalidArgument(f"markup must be a str, not {type(markup).__name__}")
        if "\0" in markup:
            raise InvalidArgument("markup holds a NUL character")
        options = _ReceiptOptions(0, _text.UNPRINTABLE_REPLACE if replace else _text.UNPRINTABLE_REFUSE,
                                  _codes.form(as_picture))
        problems = ctypes.create_string_buffer(_RECEIPT_PROBLEMS_LENGTH)
        status = lib.ZqPrintReceipt(self._link(), markup.encode(), ctypes.byref(options), problems,
                                    _RECEIPT_PROBLEMS_LENGTH)
        if status == _library.STATUS_INVALID_ARGUMENT and problems.value:
            lines = problems.value.decode(errors="replace").splitlines()
            raise InvalidArgument(f"receipt on {self._address}: " + "; ".join(lines), problems=lines)
        check(status, f"receipt on {self._address}")

    def state(self) -> PrinterState:
        """Asks the printer for its state (four status requests).

        Raises NotDone when the printer does not answer all four in time.
        """
        link = self._link()
        raw = _library.PrinterStateStruct()
        check(lib.ZqQueryPrinterState(link, ctypes.byref(raw)), f"state of {self._address}")
        return PrinterState._from_struct(raw)

    # ---- live state and confirmation ----------------------------------------

    def watch(self, interval: Optional[float] = None) -> StateWatch:
        """Watches the printer's state: a ``StateWatch`` that gives each
        change (a ``pelcor.StateChange``) in order, by ``for`` or ``async for``.

        The printer reports changes by itself where it can (automatic
        status); where it does not, the library asks it every ``interval``
        seconds (0.02 to 60; None: 0.2). The first change is the state as
        it is. One watch at a time on a printer; close it (or leave its
        ``with`` block) to stop. NotDone when the printer answers neither
        way: there is nothing to watch.
        """
        current = self._watch() if self._watch is not None else None
        if current is not None and not current.closed:
            raise RuntimeError(f"{self._address} is watched already: close that watch first")
        interval_ms = 0
        if interval is not None:
            interval_ms = _milliseconds(interval)
            if interval_ms == 0:
                raise InvalidArgument(f"interval must be 0.02 to 60 seconds, not {interval}")
        watch = StateWatch(self, self._link(), self._address, interval_ms)
        self._watch = weakref.ref(watch)
        return watch

    def confirm(self, margin: Optional[float] = None) -> None:
        """Waits until the printer says it has printed everything sent so far.

        The printer answers the request (GS r 1, placed behind the job) only
        once it has processed all before it. The wait lasts the paper time of
        what was sent since the last confirmation that said printed, at the
        printer's speed, plus ``margin`` seconds (None: 2). Returns when
        printed; otherwise raises a ``pelcor.NotPrinted``: PaperOut,
        CoverOpen or PrinterOffline (offline or an error) as soon as the
        printer reports it, NoAnswer when the time is up (at once when the
        printer's profile says it does not answer the request), LinkLost (a
        LinkError too) when the link failed.
        """
        margin_ms = 0  # the library's margin
        if margin is not None:
            margin_ms = _milliseconds(margin)
            if margin <= 0:
                raise InvalidArgument(f"margin must be more than 0 seconds, not {margin}")
            margin_ms = max(1, margin_ms)  # under a millisecond is still a margin of its own
        link = self._link()
        outcome = check(lib.ZqConfirmPrinted(link, margin_ms), f"confirm on {self._address}")
        if outcome == _library.CONFIRM_PRINTED:
            return
        counters = self.counters() if outcome == _library.CONFIRM_LINK_FAILED else None
        raise not_printed(outcome, self._address, counters)

    def counters(self) -> LinkCounters:
        """What the link has sent and suffered since it was opened."""
        raw = _library.LinkCountersStruct()
        check(lib.ZqGetLinkCounters(self._link(), ctypes.byref(raw)), f"counters of {self._address}")
        return LinkCounters._from_struct(raw)

    def send_job(self, data: Buffer, resend_once: bool = False) -> int:
        """Sends a whole job unchanged; returns its length.

        When the link fails part-way, a network, USB or serial link connects
        again on the next call. With ``resend_once`` this call does that
        itself and sends the job once more from its start (the printer may
        then print its beginning twice: it cannot say how much came out).
        LinkError says how much went out when the job did not.
        """
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise InvalidArgument(f"data must be bytes-like, not {type(data).__name__}")
        payload = bytes(data)
        if not 0 < len(payload) <= _LARGEST_TRANSFER:
            raise InvalidArgument(f"a job is 1 to {_LARGEST_TRANSFER} bytes, not {len(payload)}")
        link = self._link()
        sent = lib.ZqSendJob(link, payload, len(payload), bool(resend_once))
        if sent == _library.STATUS_LINK_FAILED:
            number, why = last_error()  # before the counters: asking for them empties it
            counters = self.counters()
            went = "none" if counters.failed_call_sent is None else str(counters.failed_call_sent)
            if why:
                reason = reason_words(number, why)
            else:
                reason = f" ({counters.last_error_text})" if counters.last_error else ""
            raise with_reason(
                LinkError(f"job to {self._address}: the link failed after {went} of {len(payload)} bytes{reason}"),
                number, why)
        return check(sent, f"job to {self._address}")

    def _send(self, command: bytes) -> None:
        # Built and checked before the link is looked at: a bad argument is
        # refused with nothing sent, whether the printer is open or not.
        self.write(command)


def _milliseconds(timeout: float) -> int:
    if isinstance(timeout, bool) or not isinstance(timeout, (int, float)):
        raise InvalidArgument(f"timeout must be a number of seconds, not {type(timeout).__name__}")
    if not 0 <= timeout <= _LONGEST_WAIT_MS / 1000 or timeout != timeout:
        raise InvalidArgument(f"timeout must be 0 to {_LONGEST_WAIT_MS // 1000} seconds, not {timeout}")
    return int(round(timeout * 1000))
