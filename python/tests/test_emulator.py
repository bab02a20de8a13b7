"""Against the virtual printer (`pelcor emulate --pty`): the state flags it
is started with, a reply read back, and a receipt that comes out as a page."""

from __future__ import annotations

import signal
import subprocess
from pathlib import Path
from typing import Iterator

import pytest

import pelcor
from pelcor_program import PROGRAM, offers

pytestmark = pytest.mark.skipif(not offers("emulate"),
                                reason="no pelcor program with emulate in PELCOR_COMMAND")


class Emulator:
    def __init__(self, pages: Path, *options: str) -> None:
        assert PROGRAM is not None
        self.process = subprocess.Popen(
            [PROGRAM, "emulate", "--pty", "--pages", str(pages), *options],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        assert self.process.stdout is not None
        first = self.process.stdout.readline().split()
        if first[:1] != ["pty"]:
            self.process.kill()
            raise AssertionError(f"the emulator did not start: {first} {self.process.stderr.read()}")
        self.address = f"serial:{first[1]}"

    def stop(self) -> list[str]:
        """Stops the emulator; returns the lines it printed after its address."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            out, _ = self.process.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            out, _ = self.process.communicate()
        return out.splitlines()


@pytest.fixture
def start_emulator(tmp_path: Path) -> Iterator:
    started: list[Emulator] = []

    def start(*options: str) -> Emulator:
        started.append(Emulator(tmp_path / "pages", *options))
        return started[-1]

    yield start
    for emulator in started:
        emulator.stop()


CONDITIONS = [
    ([], {"online"}),
    (["--cover-open"], {"cover_open"}),
    (["--paper-near-end"], {"online", "paper_near_end"}),
    (["--paper-end"], {"paper_end", "paper_end_stop"}),
    (["--drawer-open"], {"online", "drawer_pin_high"}),
]


@pytest.mark.parametrize("options, flags", CONDITIONS, ids=["well", "cover", "near end", "end", "drawer"])
def test_state_reports_the_condition_the_emulator_was_started_with(start_emulator, options, flags):
    emulator = start_emulator(*options)
    with pelcor.Printer(emulator.address) as printer:
        state = printer.state()
    reported = {name for name in ("online", "cover_open", "paper_near_end", "paper_end",
                                  "paper_end_stop", "drawer_pin_high", "error")
                if getattr(state, name)}
    assert reported == flags
    assert state.ready == (options in ([], ["--paper-near-end"], ["--drawer-open"]))


def test_the_name_reply_is_read_back(start_emulator):
    emulator = start_emulator("--name", "Counter 3")
    with pelcor.Printer(emulator.address) as printer:
        printer.write(b"\x1dI\x43")
        reply = b""
        while not reply.endswith(b"\0"):
            chunk = printer.read(32, timeout=2.0)
            assert chunk, f"reply stopped after {reply!r}"
            reply += chunk
    assert reply == b"_Counter 3\0"


def test_a_receipt_with_a_picture_comes_out_as_one_page(start_emulator, tmp_path):
    Image = pytest.importorskip("PIL.Image")
    emulator = start_emulator()
    logo = Image.new("L", (200, 60), 255)
    logo.paste(0, (20, 10, 180, 50))
    with pelcor.Printer(emulator.address) as printer:
        printer.initialize()
        printer.align("center")
        printer.text("RECEIPT\n合计 7.50\n")
        printer.picture(logo)
        printer.feed(40)
        printer.cut()
        printer.state()  # answered only once everything before it was read
    pages = [line.split(maxsplit=1)[1] for line in emulator.stop() if line.startswith("page ")]
    assert len(pages) == 1
    with Image.open(pages[0]) as page:
        grey = page.convert("L")
        dark = sum(1 for level in grey.getdata() if level < 128)
    # The black box alone is 160 x 40 dots; the text adds some more.
    assert dark > 160 * 40
