"""Fixtures: capture files, the library's own exports as the reference, and
a printer played by the test on the far side of a pseudo-terminal."""

from __future__ import annotations

import os
import select
import threading
import tty
from pathlib import Path
from typing import Callable, Iterator

import pytest

import pelcor
from pelcor._library import lib


@pytest.fixture
def capture(tmp_path: Path) -> "Capture":
    return Capture(tmp_path / "printed.bin")


class Capture:
    """A capture file and its file: address."""

    def __init__(self, path: Path) -> None:
        self.path = path
        self.address = f"file:{path}"

    def bytes(self) -> bytes:
        return self.path.read_bytes() if self.path.exists() else b""


@pytest.fixture
def c_reference(tmp_path: Path) -> Callable[[Callable[[], int]], bytes]:
    """Runs calls of the library's process-link exports against a capture
    file and returns the bytes they wrote."""
    counter = iter(range(1_000_000))

    def run(calls: Callable[[], int]) -> bytes:
        path = tmp_path / f"reference-{next(counter)}.bin"
        assert lib.ZqOpenDeviceAt(f"file:{path}".encode()) == 0
        try:
            assert calls() == 0
        finally:
            assert lib.ZqCloseDevice() == 0
        return path.read_bytes()

    return run


class PtyPrinter:
    """The printer's side of a pseudo-terminal.

    Answers each real-time status request DLE EOT n (n 1 to 4) with
    ``status[n]`` unless ``silent``; keeps every other byte in ``received``.
    """

    def __init__(self) -> None:
        self.master, self._slave = os.openpty()
        tty.setraw(self._slave)
        self.device = os.ttyname(self._slave)
        self.status = {1: 0x12, 2: 0x12, 3: 0x12, 4: 0x12}
        self.silent = False
        self.received = bytearray()
        self.status_requested = threading.Event()
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    @property
    def address(self) -> str:
        return f"serial:{self.device}?baud=115200"

    def send(self, data: bytes) -> None:
        os.write(self.master, data)

    def _serve(self) -> None:
        pending = bytearray()
        while not self._stop.is_set():
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if not ready:
                continue
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                return
            pending += chunk
            self._answer(pending)

    def _answer(self, pending: bytearray) -> None:
        while pending:
            if pending[0] == 0x10 and len(pending) < 3:
                return  # the rest of a status request is still on its way
            if pending[:2] == b"\x10\x04" and pending[2] in self.status:
                n = pending[2]
                del pending[:3]
                self.status_requested.set()
                if not self.silent:
                    os.write(self.master, bytes((self.status[n],)))
                continue
            with self._lock:
                self.received.append(pending.pop(0))

    def close(self) -> None:
        self._stop.set()
        self._thread.join()
        os.close(self.master)
        os.close(self._slave)


@pytest.fixture
def pty_printer() -> Iterator[PtyPrinter]:
    printer = PtyPrinter()
    yield printer
    printer.close()


@pytest.fixture(scope="session")
def expected_prefix() -> str | None:
    return os.environ.get("PELCOR_EXPECT_PREFIX")


def pytest_report_header() -> str:
    return f"pelcor package {pelcor.__file__}, library {pelcor.library_path}"
