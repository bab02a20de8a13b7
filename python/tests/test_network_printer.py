"""A Printer on socket://, with the test's own printer listening on
127.0.0.1 on a port the system picks."""

from __future__ import annotations

import socket
import threading
from typing import Iterator

import pytest

import pelcor


class NetworkPrinter:
    """Accepts one connection; answers status requests with 0x12 (all well)
    except ``cover_open`` on request 2; keeps every other byte."""

    def __init__(self) -> None:
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.listener.settimeout(10)
        self.port = self.listener.getsockname()[1]
        self.cover_open = False
        self.received = bytearray()
        self.finished = threading.Event()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self) -> None:
        try:
            connection, _ = self.listener.accept()
        except OSError:
            return
        with connection:
            pending = bytearray()
            while chunk := connection.recv(4096):
                pending += chunk
                while len(pending) >= 3 or (pending and pending[0] != 0x10):
                    if pending[:2] == b"\x10\x04":
                        n = pending[2]
                        del pending[:3]
                        connection.sendall(bytes((0x16 if n == 2 and self.cover_open else 0x12,)))
                    else:
                        self.received.append(pending.pop(0))
        self.finished.set()

    def close(self) -> None:
        self.listener.close()
        self.thread.join(timeout=10)


@pytest.fixture
def network_printer() -> Iterator[NetworkPrinter]:
    printer = NetworkPrinter()
    yield printer
    printer.close()


def test_a_receipt_arrives_whole_and_the_state_comes_back(network_printer):
    network_printer.cover_open = True
    with pelcor.Printer(f"socket://127.0.0.1:{network_printer.port}") as printer:
        printer.initialize()
        printer.text("Tea 3.00\n", encoding="cp858")
        printer.cut()
        state = printer.state()
    assert network_printer.finished.wait(timeout=10)
    assert bytes(network_printer.received) == b"\x1b@\x1c.\x1bt\x13Tea 3.00\n\x1dVB\x00"
    assert state.cover_open and state.online and not state.paper_end


def test_a_refused_connection_is_a_link_error():
    # A port that was free a moment ago and is listened on by no one.
    with socket.create_server(("127.0.0.1", 0)) as probe:
        port = probe.getsockname()[1]
    with pytest.raises(pelcor.LinkError) as raised:
        pelcor.Printer(f"socket://127.0.0.1:{port}").open()
    assert raised.value.status == -1
