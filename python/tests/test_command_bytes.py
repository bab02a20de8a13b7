"""A Printer on a file: link writes exactly what the library's exports
write for the same calls on the process link."""

from __future__ import annotations

from typing import Callable

import pytest

import pelcor
from pelcor._library import lib

# (what the Printer does, what the C caller does): each pair must produce
# the same bytes, including the ends of every range.
SAME_BYTES: list[tuple[str, Callable[[pelcor.Printer], None], Callable[[], int]]] = [
    ("initialize", lambda p: p.initialize(), lambda: lib.ZqInitprint()),
    ("align left", lambda p: p.align("left"), lambda: lib.ZqSetAlign(0)),
    ("align center", lambda p: p.align("center"), lambda: lib.ZqSetAlign(1)),
    ("align right", lambda p: p.align(2), lambda: lib.ZqSetAlign(2)),
    ("underline on", lambda p: p.underline(), lambda: lib.ZqEnableUnderline(True)),
    ("underline off", lambda p: p.underline(False), lambda: lib.ZqEnableUnderline(False)),
    ("bold on", lambda p: p.bold(True), lambda: lib.ZqEnableEmphasized(True)),
    ("bold off", lambda p: p.bold(False), lambda: lib.ZqEnableEmphasized(False)),
    ("double strike", lambda p: p.double_strike(), lambda: lib.ZqEnableDoublestrike(True)),
    ("size 1x1", lambda p: p.size(1, 1), lambda: lib.ZqSetCharsize(0, 0)),
    ("size 8x3", lambda p: p.size(8, 3), lambda: lib.ZqSetCharsize(7, 2)),
    ("size 2x8", lambda p: p.size(width=2, height=8), lambda: lib.ZqSetCharsize(1, 7)),
    ("line spacing 255", lambda p: p.line_spacing(255), lambda: lib.ZqSetLinespacing(255)),
    ("position 65280", lambda p: p.position(65280), lambda: lib.ZqSetAbsposition(65280)),
    ("position 300", lambda p: p.position(300), lambda: lib.ZqSetAbsposition(300)),
    ("left margin 513", lambda p: p.left_margin(513), lambda: lib.ZqSetLeftmargin(513)),
    ("print width 65535", lambda p: p.print_width(65535), lambda: lib.ZqSetPrintwidth(65535)),
    ("feed 0", lambda p: p.feed(0), lambda: lib.ZqFeedpaper(0)),
    ("feed 255", lambda p: p.feed(255), lambda: lib.ZqFeedpaper(255)),
    ("cut", lambda p: p.cut(), lambda: lib.ZqCutpaper()),
    ("next page", lambda p: p.next_page(), lambda: lib.ZqNextPage()),
    ("raw write", lambda p: p.write(b"\x00\x10\x04\xff\r\n"), lambda: _write_c(b"\x00\x10\x04\xff\r\n")),
]


def _write_c(data: bytes) -> int:
    return 0 if lib.ZqWritedata(data, len(data)) == len(data) else -6


@pytest.mark.parametrize("python_call, c_call", [c[1:] for c in SAME_BYTES],
                         ids=[c[0] for c in SAME_BYTES])
def test_each_call_writes_the_bytes_of_the_c_export(capture, c_reference, python_call, c_call):
    with pelcor.Printer(capture.address) as printer:
        python_call(printer)
    expected = c_reference(c_call)
    assert expected, "the reference wrote nothing"
    assert capture.bytes() == expected


def test_a_receipt_is_the_concatenation_of_its_calls(capture, c_reference):
    # Order and nothing in between: the Printer adds no framing of its own.
    with pelcor.Printer(capture.address) as printer:
        printer.initialize()
        printer.align("center")
        printer.bold()
        printer.write(b"TOTAL 12.50\n")
        printer.bold(False)
        printer.feed(48)
        printer.cut()

    def same_in_c() -> int:
        for status in (lib.ZqInitprint(), lib.ZqSetAlign(1), lib.ZqEnableEmphasized(True),
                       lib.ZqPrintstr(b"TOTAL 12.50\n"), lib.ZqEnableEmphasized(False),
                       lib.ZqFeedpaper(48), lib.ZqCutpaper()):
            if status != 0:
                return status
        return 0

    assert capture.bytes() == c_reference(same_in_c)


def test_drawer_pulse_is_counted_in_two_millisecond_steps(capture):
    with pelcor.Printer(capture.address) as printer:
        printer.drawer()                            # pin 2, 50 ms on, 500 ms off
        printer.drawer(pin=5, on_ms=3, off_ms=510)  # 3 ms rounds up to 2 steps
    assert capture.bytes() == b"\x1bp\x00\x19\xfa" + b"\x1bp\x01\x02\xff"

