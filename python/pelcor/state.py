"""The printer's state as named flags, its changes, and what a link moved."""

from __future__ import annotations

import ctypes
import enum
import os
from dataclasses import dataclass
from typing import Optional

from . import _library
from ._library import LinkCountersStruct, PrinterStateStruct, StateChangeStruct, lib


@dataclass(frozen=True)
class PrinterState:
    """What the printer reported to the four real-time status requests.

    Every flag is true when the printer reports that condition; ``raw``
    holds the four status bytes as received (requests 1 to 4).
    """

    online: bool
    drawer_pin_high: bool
    cover_open: bool
    feed_button_pressed: bool
    paper_end_stop: bool
    error: bool
    cutter_error: bool
    unrecoverable_error: bool
    auto_recoverable_error: bool
    paper_near_end: bool
    paper_end: bool
    raw: bytes

    @property
    def ready(self) -> bool:
        """Online, paper in, cover shut and no error of any kind (the
        library's rule, ``ZqPrinterStateReady``)."""
        return lib.ZqPrinterStateReady(ctypes.byref(self._to_struct())) == 1

    def _to_struct(self) -> PrinterStateStruct:
        s = PrinterStateStruct(
            online=self.online, drawerPinHigh=self.drawer_pin_high, coverOpen=self.cover_open,
            feedButtonPressed=self.feed_button_pressed, paperEndStop=self.paper_end_stop,
            error=self.error, cutterError=self.cutter_error,
            unrecoverableError=self.unrecoverable_error,
            autoRecoverableError=self.auto_recoverable_error,
            paperNearEnd=self.paper_near_end, paperEnd=self.paper_end)
        for i, byte in enumerate(self.raw[:4]):
            s.raw[i] = byte
        return s

    @classmethod
    def _from_struct(cls, s: PrinterStateStruct) -> "PrinterState":
        return cls(
            online=bool(s.online),
            drawer_pin_high=bool(s.drawerPinHigh),
            cover_open=bool(s.coverOpen),
            feed_button_pressed=bool(s.feedButtonPressed),
            paper_end_stop=bool(s.paperEndStop),
            error=bool(s.error),
            cutter_error=bool(s.cutterError),
            unrecoverable_error=bool(s.unrecoverableError),
            auto_recoverable_error=bool(s.autoRecoverableError),
            paper_near_end=bool(s.paperNearEnd),
            paper_end=bool(s.paperEnd),
            raw=bytes(s.raw),
        )


class StateSource(enum.IntEnum):
    """Where a change of state came from."""

    AUTOMATIC_STATUS = _library.STATE_FROM_AUTOMATIC_STATUS
    """The printer reported it by itself (automatic status, GS a)."""
    POLLING = _library.STATE_FROM_POLLING
    """The library asked (real-time status requests, DLE EOT 1 to 4)."""
    LINK = _library.STATE_FROM_LINK
    """The link failed, or connected again."""


@dataclass(frozen=True)
class StateChange:
    """One change of a watched printer's state (``Printer.watch``).

    ``sequence`` counts the link's changes from 1; a gap means changes came
    faster than they were taken and the oldest were dropped. ``link_up`` is
    false from a failure of the link until it connects again; ``state``
    then says nothing new.
    """

    state: PrinterState
    sequence: int
    source: StateSource
    link_up: bool

    @classmethod
    def _from_struct(cls, s: StateChangeStruct) -> "StateChange":
        return cls(state=PrinterState._from_struct(s.state), sequence=int(s.sequence),
                   source=StateSource(s.source), link_up=bool(s.linkUp))


@dataclass(frozen=True)
class LinkCounters:
    """What a link has moved and suffered since it was opened (``Printer.counters``)."""

    bytes_sent: int
    """Bytes handed to the line, partial writes included."""
    failed_call_sent: Optional[int]
    """Of the last call that failed on the line, how many of its bytes went
    out before it failed; None when none has failed."""
    reconnects: int
    """Times the link connected again after a failure."""
    last_error: int
    """The system's error number of the last failure (``errno``), 0 if none."""
    up: bool
    """False from a failure until the link connects again."""

    @property
    def last_error_text(self) -> str:
        """The last failure in words ("Connection reset by peer"), or ''."""
        return os.strerror(self.last_error) if self.last_error else ""

    @classmethod
    def _from_struct(cls, s: LinkCountersStruct) -> "LinkCounters":
        return cls(bytes_sent=int(s.bytesSent),
                   failed_call_sent=None if s.failedCallSent < 0 else int(s.failedCallSent),
                   reconnects=int(s.reconnects), last_error=int(s.lastError), up=bool(s.up))
