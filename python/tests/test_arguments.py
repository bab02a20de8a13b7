"""Bad arguments raise the matching exception and send nothing."""

from __future__ import annotations

import pytest

import pelcor

BAD_CALLS = [
    ("align word", lambda p: p.align("middle")),
    ("align 3", lambda p: p.align(3)),
    ("align -1", lambda p: p.align(-1)),
    ("size 0", lambda p: p.size(0, 1)),
    ("size 9", lambda p: p.size(1, 9)),
    ("size float", lambda p: p.size(1.5, 1)),
    ("line spacing 256", lambda p: p.line_spacing(256)),
    ("position 65281", lambda p: p.position(65281)),
    ("left margin -1", lambda p: p.left_margin(-1)),
    ("print width 65536", lambda p: p.print_width(65536)),
    ("feed 256", lambda p: p.feed(256)),
    ("feed lines 256", lambda p: p.feed_lines(256)),
    ("feed bool", lambda p: p.feed(True)),
    ("feed str", lambda p: p.feed("10")),
    ("bold str", lambda p: p.bold("yes")),
    ("drawer pin 3", lambda p: p.drawer(pin=3)),
    ("drawer 511 ms", lambda p: p.drawer(on_ms=511)),
    ("drawer negative", lambda p: p.drawer(off_ms=-2)),
    ("write str", lambda p: p.write("text")),
    ("write list", lambda p: p.write([1, 2])),
    ("read 0", lambda p: p.read(0)),
    ("read negative timeout", lambda p: p.read(1, timeout=-0.5)),
    ("read nan timeout", lambda p: p.read(1, timeout=float("nan"))),
    ("text bytes", lambda p: p.text(b"abc")),
    ("text unknown encoding", lambda p: p.text("abc", encoding="no-such-codec")),
    ("text encoding without table", lambda p: p.text("abc", encoding="utf-8")),
    ("text character missing", lambda p: p.text("caf\u00e9 \u20ac", encoding="cp437")),
]


@pytest.mark.parametrize("call", [c[1] for c in BAD_CALLS], ids=[c[0] for c in BAD_CALLS])
def test_bad_argument_raises_invalid_argument_and_sends_nothing(capture, call):
    with pelcor.Printer(capture.address) as printer:
        printer.write(b"<")
        with pytest.raises(pelcor.InvalidArgument) as raised:
            call(printer)
        printer.write(b">")
    assert raised.value.status == -3
    assert capture.bytes() == b"<>"


@pytest.mark.parametrize("call", [c[1] for c in BAD_CALLS], ids=[c[0] for c in BAD_CALLS])
def test_bad_argument_wins_over_a_closed_printer(capture, call):
    # The argument is checked before the link: a script learns of its own
    # mistake even while the printer is away.
    with pytest.raises(pelcor.InvalidArgument):
        call(pelcor.Printer(capture.address))


@pytest.mark.parametrize("address", [
    "", "nothing", "file:", "socket://", "serial:relative/tty", "usb://0483", "file:a\0b",
    "serial:/dev/ttyS0?baud=fast",
])
def test_malformed_address_is_refused_without_opening(address):
    printer = pelcor.Printer(address)
    with pytest.raises(pelcor.InvalidArgument):
        printer.open()
    assert not printer.is_open


def test_a_printer_not_opened_raises_no_link_and_never_uses_the_process_link(capture, c_reference):
    # A null link would mean the process's link: here one is open, and the
    # closed Printer must not write into it.
    from pelcor._library import lib

    def unopened_printer_calls() -> int:
        printer = pelcor.Printer(capture.address)
        for call in (lambda: printer.write(b"x"), printer.cut, printer.state,
                     lambda: printer.read(1, timeout=0)):
            with pytest.raises(pelcor.NoLink) as raised:
                call()
            assert raised.value.status == -4
            assert isinstance(raised.value, pelcor.LinkError)
        return lib.ZqInitprint()

    assert c_reference(unopened_printer_calls) == b"\x1b@"
    assert capture.bytes() == b""


def test_a_printer_closed_after_use_raises_no_link(capture):
    printer = pelcor.Printer(capture.address)
    with printer:
        printer.write(b"a")
    with pytest.raises(pelcor.NoLink):
        printer.write(b"b")
    assert capture.bytes() == b"a"


def test_a_device_that_is_not_there_is_a_link_error(tmp_path):
    with pytest.raises(pelcor.LinkError) as raised:
        pelcor.Printer(f"serial:{tmp_path}/ttyNone").open()
    assert raised.value.status == -1
    assert "serial:" in str(raised.value)


def test_address_must_be_a_string():
    with pytest.raises(pelcor.InvalidArgument):
        pelcor.Printer(b"file:x")  # type: ignore[arg-type]


def test_empty_write_sends_nothing_and_counts_zero(capture):
    with pelcor.Printer(capture.address) as printer:
        assert printer.write(b"") == 0
        assert printer.write(bytearray(b"ab")) == 2
        assert printer.write(memoryview(b"cd")) == 2
    assert capture.bytes() == b"abcd"
