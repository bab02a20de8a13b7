"""Exceptions raised for the library's negative status codes."""

from __future__ import annotations

import ctypes
from typing import List, Optional, Tuple

from . import _library


def last_error() -> Tuple[int, str]:
    """Why this thread's last library call failed (ZqLastError): the
    system's error number (0 when it named none) and a short sentence such
    as ``"write to /dev/usb/lp0 failed: No such device"``; ``(0, "")`` when
    the library recorded no reason. The next call on a link empties it."""
    buffer = ctypes.create_string_buffer(512)
    number = _library.lib.ZqLastError(buffer, len(buffer))
    return number, buffer.value.decode("utf-8", "replace")


class PelcorError(Exception):
    """Base of every pelcor error; ``status`` is the library's status code.

    ``errno`` and ``reason`` say why the library call failed, as the library
    recorded it at the failing system call (``errno`` 0 and ``reason`` ""
    when it recorded none, as for errors found before anything was called).
    """

    status: int
    errno: int = 0
    reason: str = ""

    def __init__(self, message: str, status: int) -> None:
        super().__init__(f"{message} (status {status})")
        self.status = status


class LinkError(PelcorError):
    """Opening, closing or a transfer failed on the link (status -1)."""

    def __init__(self, message: str, status: int = _library.STATUS_LINK_FAILED) -> None:
        super().__init__(message, status)


class NoLink(LinkError):
    """The printer is not open, or no longer (status -4)."""

    def __init__(self, message: str, status: int = _library.STATUS_NO_LINK) -> None:
        super().__init__(message, status)


class InvalidArgument(PelcorError, ValueError):
    """A value out of range, a bad address or a missing file (status -3).

    Raised before anything is sent. ``problems`` lists what was wrong
    where the library names it line by line (a receipt's markup:
    ``"line N: why"``); it is empty otherwise.
    """

    def __init__(self, message: str, status: int = _library.STATUS_INVALID_ARGUMENT,
                 problems: Optional[List[str]] = None) -> None:
        super().__init__(message, status)
        self.problems: List[str] = list(problems or [])


class NotDone(PelcorError):
    """A command did not go out whole, or the printer did not answer (status -6)."""

    def __init__(self, message: str, status: int = _library.STATUS_NOT_DONE) -> None:
        super().__init__(message, status)


class NotPrinted(PelcorError):
    """The printer did not confirm a job (``Printer.confirm``).

    ``outcome`` is what the library found (one of ``ZQ_CONFIRM_...`` in
    pelcor.h); each has a subclass of its own. ``status`` is -6 (not done),
    or -1 when the link failed.
    """

    outcome: int

    def __init__(self, message: str, outcome: int, status: int = _library.STATUS_NOT_DONE) -> None:
        super().__init__(message, status)
        self.outcome = outcome


class PaperOut(NotPrinted):
    """The printer stopped for want of paper before the end of the job."""


class CoverOpen(NotPrinted):
    """The printer stopped with its cover open before the end of the job."""


class PrinterOffline(NotPrinted):
    """The printer went offline or reported an error before the end of the job."""


class LinkLost(NotPrinted, LinkError):
    """The link failed before the printer confirmed the job.

    Also a LinkError. ``counters`` (a ``pelcor.LinkCounters``, or None when
    the link could not say) tells what went out and the system's error.
    """

    def __init__(self, message: str, outcome: int, counters: object = None) -> None:
        NotPrinted.__init__(self, message, outcome, _library.STATUS_LINK_FAILED)
        self.counters = counters


class NoAnswer(NotPrinted):
    """No confirmation came within the job's paper time plus the margin:
    the printer may be slower than its profile says, or may not answer the
    request at all (GS r)."""


_NOT_PRINTED = {
    _library.CONFIRM_PAPER_OUT: (PaperOut, "paper out"),
    _library.CONFIRM_COVER_OPEN: (CoverOpen, "cover open"),
    _library.CONFIRM_OFFLINE: (PrinterOffline, "offline or in error"),
    _library.CONFIRM_NO_ANSWER: (NoAnswer, "no answer in time"),
}


def not_printed(outcome: int, what: str, counters: object = None) -> NotPrinted:
    """The exception for a ZqConfirmPrinted outcome other than printed;
    ``what`` names the printer in the message."""
    if outcome == _library.CONFIRM_LINK_FAILED:
        return LinkLost(f"{what}: the link failed before the printer confirmed the job", outcome, counters)
    kind, words = _NOT_PRINTED.get(outcome, (NotPrinted, f"outcome {outcome}"))
    return kind(f"{what}: not printed: {words}", outcome)


_BY_STATUS = {
    _library.STATUS_LINK_FAILED: LinkError,
    _library.STATUS_INVALID_ARGUMENT: InvalidArgument,
    _library.STATUS_NO_LINK: NoLink,
    _library.STATUS_NOT_DONE: NotDone,
}

_MEANING = {
    _library.STATUS_LINK_FAILED: "the link failed",
    _library.STATUS_INVALID_ARGUMENT: "bad argument",
    _library.STATUS_NO_LINK: "no open link",
    _library.STATUS_NOT_DONE: "not done",
}


def check(status: int, what: str) -> int:
    """Returns a status of 0 or more; raises the matching error for the others.

    ``what`` names the operation in the message, e.g. ``"write to file:x"``.
    """
    if status >= 0:
        return status
    number, reason = last_error() if status in _SAYS_WHY else (0, "")
    kind = _BY_STATUS.get(status, PelcorError)
    meaning = _MEANING.get(status, "unknown status")
    raise with_reason(kind(f"{what}: {meaning}{reason_words(number, reason)}", status), number, reason)


# The statuses a system call's failure can give; the others (bad arguments)
# are found before anything is tried.
_SAYS_WHY = {_library.STATUS_LINK_FAILED, _library.STATUS_NO_LINK, _library.STATUS_NOT_DONE}


def reason_words(number: int, reason: str) -> str:
    """``": REASON (errno N)"`` to follow a message; "" without a reason."""
    if not reason:
        return ""
    return f": {reason}" + (f" (errno {number})" if number else "")


def with_reason(error: PelcorError, number: int, reason: str) -> PelcorError:
    """``error`` carrying the library's reason (see PelcorError)."""
    error.errno = number
    error.reason = reason
    return error
