"""StateWatch: the changes of a printer's state, for ``for`` and ``async for``."""

from __future__ import annotations

import asyncio
import ctypes
import threading
from types import TracebackType
from typing import Optional, Type, Union

from . import _library
from ._library import lib
from .errors import InvalidArgument, check
from .state import StateChange

# One wait for a change lasts at most this long, so that Ctrl-C, close()
# and a cancelled task are noticed within it.
_WAIT_SLICE_MS = 100


class _Ended:
    """What a wait gives once the watch has ended (an executor's future
    cannot carry StopIteration)."""


_ENDED = _Ended()


class StateWatch:
    """The changes of a printer's state, in order, none missed or twice.

    Made by ``Printer.watch()``; the first change is the state found when
    the watch began. Iterate it in a thread::

        with printer.watch() as changes:
            for change in changes:
                print(change.sequence, change.source.name, change.state.ready)

    or in a coroutine, where the waiting happens on a worker thread and the
    event loop goes on::

        async with printer.watch() as changes:
            async for change in changes:
                ...

    Leaving the ``with`` block, ``close()`` (or ``aclose()``) and closing
    the printer stop the watch, and iteration ends. A task cancelled while
    it waits loses nothing: the change its wait finds is the next one
    taken.
    """

    def __init__(self, printer: object, handle: int, address: str, interval_ms: int) -> None:
        check(lib.ZqWatchPrinterState(handle, interval_ms, None, None), f"watch {address}")
        # The printer lives as long as its watch: its link is the one watched.
        self._printer = printer
        self._handle: Optional[int] = handle
        self._address = address
        # Held by whoever is inside ZqWaitPrinterState: the watch is not
        # stopped, nor the link closed, under a waiting call.
        self._waiting = threading.Lock()
        self._pending: Optional[asyncio.Future] = None

    @property
    def closed(self) -> bool:
        """True once the watch was stopped (or its printer closed)."""
        return self._handle is None

    # ---- taking changes ---------------------------------------------------

    def _take(self, timeout_ms: int) -> Union[StateChange, None, _Ended]:
        """The next change, None when none came in time, _ENDED after close."""
        with self._waiting:
            if self._handle is None:
                return _ENDED
            raw = _library.StateChangeStruct()
            status = lib.ZqWaitPrinterState(self._handle, ctypes.byref(raw), timeout_ms)
        if status == _library.STATUS_NOT_DONE:
            return None
        check(status, f"state of {self._address}")
        return StateChange._from_struct(raw)

    def get(self, timeout: Optional[float] = None) -> Optional[StateChange]:
        """The next change, waiting at most ``timeout`` seconds (None: until
        one comes); None when none came in time or the watch is closed."""
        if timeout is not None and (isinstance(timeout, bool) or not isinstance(timeout, (int, float))
                                    or not 0 <= timeout < 2**31 / 1000):
            raise InvalidArgument(f"timeout must be 0 or more seconds, not {timeout!r}")
        remaining_ms = None if timeout is None else int(round(timeout * 1000))
        while True:
            slice_ms = _WAIT_SLICE_MS if remaining_ms is None else min(_WAIT_SLICE_MS, remaining_ms)
            change = self._take(slice_ms)
            if isinstance(change, StateChange):
                return change
            if change is _ENDED:
                return None
            if remaining_ms is not None:
                remaining_ms -= slice_ms
                if remaining_ms <= 0:
                    return None

    def __iter__(self) -> "StateWatch":
        return self

    def __next__(self) -> StateChange:
        change = self.get()
        if change is None:
            raise StopIteration
        return change

    def __aiter__(self) -> "StateWatch":
        return self

    async def __anext__(self) -> StateChange:
        loop = asyncio.get_running_loop()
        while True:
            if self._pending is None:
                if self._handle is None:
                    raise StopAsyncIteration
                self._pending = loop.run_in_executor(None, self._take, _WAIT_SLICE_MS)
            # Shielded: a cancelled caller leaves the wait running, and the
            # next call takes what it finds.
            waiting = self._pending
            try:
                change = await asyncio.shield(waiting)
            finally:
                if waiting.done():
                    self._pending = None
            if isinstance(change, StateChange):
                return change
            if change is _ENDED:
                raise StopAsyncIteration

    # ---- ending -----------------------------------------------------------

    def close(self) -> None:
        """Stops the watch (the printer stops reporting changes by itself);
        iteration ends. Closing a closed watch does nothing."""
        with self._waiting:
            handle, self._handle = self._handle, None
            if handle is not None:
                check(lib.ZqStopWatchingPrinterState(handle), f"stop watching {self._address}")

    async def aclose(self) -> None:
        """close() without holding up the event loop for a wait under way."""
        pending = self._pending
        if pending is not None:
            try:
                await asyncio.shield(pending)
            except Exception:
                pass
        self.close()

    def _forget(self) -> None:
        """The printer closes its link, which ends the watch too: no wait
        may be under way, and nothing is to be stopped any more."""
        with self._waiting:
            self._handle = None

    def __enter__(self) -> "StateWatch":
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        self.close()

    async def __aenter__(self) -> "StateWatch":
        return self

    async def __aexit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                        traceback: Optional[TracebackType]) -> None:
        await self.aclose()

    def __del__(self) -> None:
        # A watch dropped without close() (a ``for`` left with break) must not
        # keep the printer reporting; errors are of no use to anyone here.
        try:
            self.close()
        except Exception:
            pass

    def __repr__(self) -> str:
        return f"StateWatch({self._address!r}, {'closed' if self.closed else 'watching'})"
