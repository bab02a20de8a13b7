"""A failed call's exception carries the library's reason: the system's
error number and the sentence ZqLastError gives."""

from __future__ import annotations

import errno
import os
import socket
from pathlib import Path

import pytest

import pelcor


def _refusing_address(stack: list) -> tuple:
    refusing = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    refusing.bind(("127.0.0.1", 0))  # bound, not listening: connections are refused
    stack.append(refusing)
    where = f"127.0.0.1:{refusing.getsockname()[1]}"
    return f"socket://{where}", where


@pytest.mark.parametrize("kind", ["missing file", "missing line", "refused"])
def test_opening_that_fails_says_why(tmp_path: Path, kind: str) -> None:
    keep: list = []
    if kind == "missing file":
        where = str(tmp_path / "missing" / "job.prn")
        address, number, words = f"file:{where}", errno.ENOENT, f"open {where} failed: No such file or directory"
    elif kind == "missing line":
        where = str(tmp_path / "no-such-line")
        address, number, words = f"serial:{where}", errno.ENOENT, f"open {where} failed: No such file or directory"
    else:
        address, where = _refusing_address(keep)
        number, words = errno.ECONNREFUSED, f"connect to {where} failed: Connection refused"
    try:
        with pytest.raises(pelcor.LinkError) as raised:
            pelcor.Printer(address).open()
    finally:
        for held in keep:
            held.close()
    assert raised.value.status == -1
    assert raised.value.errno == number
    assert raised.value.reason == words
    assert f"{words} (errno {number})" in str(raised.value)


def test_a_write_on_a_hung_up_line_says_input_output_error() -> None:
    master, slave = os.openpty()
    path = os.ttyname(slave)
    try:
        with pelcor.Printer(f"serial:{path}") as printer:
            os.close(master)  # the printer hangs up
            master = -1
            with pytest.raises(pelcor.LinkError) as raised:
                printer.write(b"\x1b@hi\n")
    finally:
        if master >= 0:
            os.close(master)
        os.close(slave)
    assert raised.value.errno == errno.EIO
    assert raised.value.reason == f"write to {path} failed: Input/output error"


def test_an_error_found_before_any_call_carries_no_reason(tmp_path: Path) -> None:
    with pytest.raises(pelcor.LinkError):
        pelcor.Printer(f"file:{tmp_path / 'missing' / 'x.prn'}").open()
    with pytest.raises(pelcor.InvalidArgument) as raised:
        pelcor.Printer(f"file:{tmp_path / 'x.prn'}", profile="no-such-profile")
    assert (raised.value.errno, raised.value.reason) == (0, "")
