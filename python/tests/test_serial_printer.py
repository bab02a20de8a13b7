"""A Printer on a serial line, with the test playing the printer on the
other side of a pseudo-terminal: state flags, replies, closing."""

from __future__ import annotations

import threading

import pytest

import pelcor

# Status bytes the printer answers to DLE EOT 1..4, and the flags they mean.
# 0x12 is the fixed pattern of bits 1 and 4 that every answer carries.
# The last column: whether the printer counts as ready to print.
STATES = [
    ("all well", (0x12, 0x12, 0x12, 0x12), {"online"}, True),
    ("offline", (0x1A, 0x12, 0x12, 0x12), set(), False),
    ("drawer pin high", (0x16, 0x12, 0x12, 0x12), {"online", "drawer_pin_high"}, True),
    ("cover open", (0x12, 0x16, 0x12, 0x12), {"online", "cover_open"}, False),
    ("feed button", (0x12, 0x1A, 0x12, 0x12), {"online", "feed_button_pressed"}, True),
    ("paper end stop and error", (0x12, 0x72, 0x12, 0x12), {"online", "paper_end_stop", "error"},
     False),
    ("cutter error", (0x12, 0x12, 0x1A, 0x12), {"online", "cutter_error"}, False),
    ("unrecoverable", (0x12, 0x12, 0x32, 0x12), {"online", "unrecoverable_error"}, False),
    ("auto-recoverable", (0x12, 0x12, 0x52, 0x12), {"online", "auto_recoverable_error"}, False),
    ("near end, both bits", (0x12, 0x12, 0x12, 0x1E), {"online", "paper_near_end"}, True),
    ("near end, one bit", (0x12, 0x12, 0x12, 0x16), {"online", "paper_near_end"}, True),
    ("paper end", (0x12, 0x12, 0x12, 0x72), {"online", "paper_end"}, False),
]

FLAGS = ["online", "drawer_pin_high", "cover_open", "feed_button_pressed", "paper_end_stop",
         "error", "cutter_error", "unrecoverable_error", "auto_recoverable_error",
         "paper_near_end", "paper_end"]


@pytest.mark.parametrize("raw, expected, ready", [s[1:] for s in STATES], ids=[s[0] for s in STATES])
def test_state_names_the_flags_the_printer_reports(pty_printer, raw, expected, ready):
    pty_printer.status = dict(zip((1, 2, 3, 4), raw))
    with pelcor.Printer(pty_printer.address) as printer:
        state = printer.state()
    assert {flag for flag in FLAGS if getattr(state, flag)} == expected
    assert state.raw == bytes(raw)
    assert state.ready == ready


def test_state_of_a_silent_printer_is_not_done(pty_printer):
    pty_printer.silent = True
    with pelcor.Printer(pty_printer.address) as printer:
        with pytest.raises(pelcor.NotDone) as raised:
            printer.state()
    assert raised.value.status == -6


def test_a_reply_is_read_back_and_a_quiet_line_reads_nothing(pty_printer):
    with pelcor.Printer(pty_printer.address) as printer:
        assert printer.read(16, timeout=0) == b""
        printer.write(b"\x1dI\x01")  # a request the printer answers with its model
        pty_printer.send(b"\x20")
        assert printer.read(1, timeout=2.0) == b"\x20"
        pty_printer.send(b"TM-42\x00")
        got = b""
        while len(got) < 6:
            chunk = printer.read(6 - len(got), timeout=2.0)
            assert chunk, "the reply stopped half-way"
            got += chunk
        assert got == b"TM-42\x00"


def test_bytes_written_arrive_unchanged_on_the_line(pty_printer):
    payload = bytes(range(256)) * 4
    with pelcor.Printer(pty_printer.address) as printer:
        printer.write(payload)
        printer.text("Tea 3.00\n", encoding="cp437")
        printer.state()  # the round trip proves everything before it went out
    assert bytes(pty_printer.received) == payload + b"\x1c.\x1bt\x00Tea 3.00\n"


def test_context_manager_closes_the_line_even_after_an_exception(pty_printer):
    printer = pelcor.Printer(pty_printer.address)
    with pytest.raises(RuntimeError, match="in the block"):
        with printer:
            # While open, the line is held: a second opening is refused.
            with pytest.raises(pelcor.LinkError):
                pelcor.Printer(pty_printer.address).open()
            raise RuntimeError("in the block")
    assert not printer.is_open
    with pelcor.Printer(pty_printer.address) as again:
        assert again.is_open


def test_a_wait_on_one_printer_does_not_hold_up_another_thread(pty_printer, capture):
    # The state request waits for answers that never come while this thread
    # prints on another link. Were the GIL held during the wait, this thread
    # could go on only after the request had given up.
    pty_printer.silent = True
    outcome: list[BaseException] = []
    with pelcor.Printer(pty_printer.address) as silent:
        def ask_for_state() -> None:
            try:
                silent.state()
            except pelcor.NotDone as error:
                outcome.append(error)

        asking = threading.Thread(target=ask_for_state)
        asking.start()
        assert pty_printer.status_requested.wait(timeout=5.0)
        with pelcor.Printer(capture.address) as other:
            for _ in range(50):
                other.text("line\n", encoding="cp437")
        printed_while_waiting = asking.is_alive()
        asking.join()
    assert printed_while_waiting
    assert len(outcome) == 1
    assert capture.bytes() == (b"\x1c.\x1bt\x00line\n") * 50
