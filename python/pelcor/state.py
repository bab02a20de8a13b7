"""The printer's state as named flags."""

from __future__ import annotations

from dataclasses import dataclass

from ._library import PrinterStateStruct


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
        """Online, paper in, cover shut and no error of any kind."""
        return (
            self.online
            and not self.cover_open
            and not self.paper_end
            and not self.paper_end_stop
            and not self.error
            and not self.cutter_error
            and not self.unrecoverable_error
            and not self.auto_recoverable_error
        )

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
