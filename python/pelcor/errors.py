"""Exceptions raised for the library's negative status codes."""

from __future__ import annotations

from typing import List, Optional

from . import _library


class PelcorError(Exception):
    """Base of every pelcor error; ``status`` is the library's status code."""

    status: int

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
    kind = _BY_STATUS.get(status, PelcorError)
    meaning = _MEANING.get(status, "unknown status")
    return _raise(kind, f"{what}: {meaning}", status)


def _raise(kind: type, message: str, status: int) -> int:
    raise kind(message, status)
