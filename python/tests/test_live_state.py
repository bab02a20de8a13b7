"""Confirmation and watching against the virtual printer (`pelcor emulate`),
its condition changed through the commands it reads on standard input."""

from __future__ import annotations

import asyncio
import queue
import re
import subprocess
import threading
import time
from pathlib import Path
from typing import Callable, Iterator, List

import pytest

import pelcor
from pelcor_program import PROGRAM, offers

pytestmark = pytest.mark.skipif(not offers("emulate"),
                                reason="no pelcor program with emulate in PELCOR_COMMAND")

# A receipt line and 50 lines of feed: about 19 cm of paper, almost 4 s at
# 50 mm/s.
JOB = b"\x1b@receipt\n\x1bd\x32\x1dVB\x00"


class ControlledEmulator:
    """`pelcor emulate` on a pseudo-terminal or a loopback TCP port, told
    what happens to it through its standard input."""

    def __init__(self, pages: Path, options: List[str], tcp: bool) -> None:
        assert PROGRAM is not None
        line = ["--listen", "0"] if tcp else ["--pty"]
        self.process = subprocess.Popen(
            [PROGRAM, "emulate", *line, "--pages", str(pages), *options],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self._lines: "queue.Queue[str]" = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        first = self._next_line().split()
        if first[:1] not in (["pty"], ["listen"]):
            self.process.kill()
            raise AssertionError(f"the emulator did not start: {first}")
        self.address = f"socket://{first[1]}" if tcp else f"serial:{first[1]}"

    def _read(self) -> None:
        assert self.process.stdout is not None
        for line in self.process.stdout:
            self._lines.put(line.rstrip("\n"))
        self._lines.put("")

    def _next_line(self) -> str:
        return self._lines.get(timeout=10)

    def control(self, command: str) -> str:
        """Carries out one command; its answer, the page lines skipped."""
        assert self.process.stdin is not None
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        while True:
            line = self._next_line()
            if not line or line.startswith(("ok", "error")):
                return line

    def waiting_mm(self) -> float:
        """Millimetres of paper received and not yet printed."""
        found = re.search(r" waiting=([0-9.]+)mm", self.control("state"))
        assert found, "the state line names what is waiting"
        return float(found.group(1))

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


@pytest.fixture
def start_emulator(tmp_path: Path) -> Iterator[Callable[..., ControlledEmulator]]:
    started: List[ControlledEmulator] = []

    def start(*options: str, tcp: bool = False) -> ControlledEmulator:
        started.append(ControlledEmulator(tmp_path / f"pages-{len(started)}", list(options), tcp))
        return started[-1]

    yield start
    for emulator in started:
        emulator.stop()


def eventually(holds: Callable[[], bool], seconds: float = 2.0) -> bool:
    """Whether ``holds`` comes true within ``seconds`` (what another
    process sent may still be on its way)."""
    end = time.monotonic() + seconds
    while not holds():
        if time.monotonic() > end:
            return False
        time.sleep(0.02)
    return True


# ---- confirm ------------------------------------------------------------------

CONFIRM_CASES = [
    # emulator options, commands before the job, margin, what confirm raises and its outcome
    (["--speed", "100"], [], None, None, 0),
    (["--speed", "100"], ["paper-out-after 20"], None, pelcor.PaperOut, 1),
    (["--speed", "100"], ["cover-open"], 5, pelcor.CoverOpen, 2),
    (["--speed", "100"], ["offline"], 5, pelcor.PrinterOffline, 3),
    (["--no-paper-reply"], [], 0.5, pelcor.NoAnswer, 5),
]


@pytest.mark.parametrize("options, before, margin, raised, outcome", CONFIRM_CASES,
                         ids=["printed", "paper out mid-job", "cover open", "offline", "ignores GS r"])
def test_confirm_returns_when_printed_and_raises_the_reason_otherwise(start_emulator, options, before, margin,
                                                                      raised, outcome):
    emulator = start_emulator(*options)
    for command in before:
        assert emulator.control(command) == "ok"
    with pelcor.Printer(emulator.address) as printer:
        printer.write(JOB)
        start = time.monotonic()
        if raised is None:
            printer.confirm(margin)
            # Printed means printed: nothing of the job is still on its way.
            assert emulator.waiting_mm() == 0.0
            return
        with pytest.raises(raised) as caught:
            printer.confirm(margin)
    # A stop ends the wait at once, silence at the bound (the paper time at
    # 50 mm/s plus the margin).
    assert time.monotonic() - start < 10
    assert isinstance(caught.value, pelcor.NotPrinted)
    assert caught.value.status == -6
    assert caught.value.outcome == outcome


def test_a_printer_switched_off_while_confirming_is_a_lost_link_and_the_next_job_reconnects(start_emulator):
    emulator = start_emulator("--speed", "20", tcp=True)
    with pelcor.Printer(emulator.address) as printer:
        printer.write(JOB)
        outcome: "queue.Queue[BaseException | None]" = queue.Queue()

        def confirm() -> None:
            try:
                printer.confirm()
                outcome.put(None)
            except BaseException as error:  # handed to the test's thread
                outcome.put(error)

        waiter = threading.Thread(target=confirm)
        waiter.start()
        # The job is at the printer and printing (10 s of it): off it goes.
        assert eventually(lambda: emulator.waiting_mm() > 0, 10)
        assert emulator.control("power-cycle 1000") == "ok"
        waiter.join(15)
        error = outcome.get_nowait()
        assert isinstance(error, pelcor.LinkLost) and isinstance(error, pelcor.LinkError)
        assert error.status == -1 and error.outcome == 4
        assert error.counters is not None
        assert not error.counters.up
        assert error.counters.bytes_sent >= len(JOB)

        # The printer is back: the whole job again, on a link connected anew.
        assert eventually(lambda: " power=on" in emulator.control("state"), 5)
        assert printer.send_job(JOB) == len(JOB)
        printer.confirm()
        counters = printer.counters()
        assert counters.up and counters.reconnects == 1


def test_send_job_says_how_much_went_out_when_the_link_fails(start_emulator):
    emulator = start_emulator(tcp=True)
    with pelcor.Printer(emulator.address) as printer:
        assert printer.send_job(JOB) == len(JOB)
        assert printer.counters().bytes_sent == len(JOB)
        assert printer.counters().failed_call_sent is None
        assert emulator.control("power-cycle 5000") == "ok"
        # Off: the connection is gone and a new one refused.
        with pytest.raises(pelcor.LinkError, match=rf"the link failed after \d+ of {len(JOB)} bytes"):
            printer.send_job(JOB)
        assert printer.counters().failed_call_sent is not None


# ---- watch --------------------------------------------------------------------

STEPS = [
    ("cover-open", "cover_open", True),
    ("cover-close", "cover_open", False),
    ("offline", "online", False),
    ("online", "online", True),
    ("paper-out", "paper_end", True),
    ("paper-in", "paper_end", False),
]

SOURCES = [
    ([], None, pelcor.StateSource.AUTOMATIC_STATUS),
    (["--no-automatic-status"], 0.05, pelcor.StateSource.POLLING),
]


def settle(take: Callable[[], pelcor.StateChange], source: pelcor.StateSource) -> pelcor.StateChange:
    """The state as found, then the changes until the source is the one
    this printer settles on (a watch may begin by asking): the last."""
    change = take()
    assert change.sequence == 1 and change.link_up
    while change.source != source:
        following = take()
        assert following.sequence == change.sequence + 1
        change = following
    return change


def check_step(before: pelcor.StateChange, change: pelcor.StateChange, step: tuple,
               source: pelcor.StateSource) -> None:
    _, flag, value = step
    assert change.sequence == before.sequence + 1, "none missed, none twice"
    assert change.source == source and change.link_up
    assert getattr(change.state, flag) is value


@pytest.mark.parametrize("options, interval, source", SOURCES, ids=["automatic status", "polling"])
def test_watch_gives_every_change_in_order(start_emulator, options, interval, source):
    emulator = start_emulator(*options, tcp=True)
    with pelcor.Printer(emulator.address) as printer:
        with printer.watch(interval) as changes:
            change = settle(lambda: next(changes), source)
            for step in STEPS:
                assert emulator.control(step[0]) == "ok"
                following = next(changes)
                check_step(change, following, step, source)
                change = following
            assert changes.get(timeout=0.6) is None, "nothing changed since"
        assert changes.closed
        assert list(changes) == []
    assert eventually(lambda: "automatic-status=off" in emulator.control("state"))


@pytest.mark.parametrize("options, interval, source", SOURCES, ids=["automatic status", "polling"])
def test_async_watch_gives_the_same_changes_without_holding_up_the_loop(start_emulator, options, interval, source):
    emulator = start_emulator(*options, tcp=True)

    async def watch() -> None:
        ticks = 0

        async def tick() -> None:
            nonlocal ticks
            while True:
                await asyncio.sleep(0.01)
                ticks += 1

        ticker = asyncio.create_task(tick())
        with pelcor.Printer(emulator.address) as printer:
            async with printer.watch(interval) as changes:
                # Collected first, then checked as the thread's are.
                pending = [await asyncio.wait_for(changes.__anext__(), 5)]
                while pending[-1].source != source:
                    pending.append(await asyncio.wait_for(changes.__anext__(), 5))
                change = settle(iter(pending).__next__, source)
                # A wait given up (its task cancelled) loses no change.
                with pytest.raises(asyncio.TimeoutError):
                    await asyncio.wait_for(changes.__anext__(), 0.05)
                for step in STEPS:
                    assert emulator.control(step[0]) == "ok"
                    following = await asyncio.wait_for(changes.__anext__(), 5)
                    check_step(change, following, step, source)
                    change = following
                # While nothing changes the loop goes on.
                ticks_before = ticks
                with pytest.raises(asyncio.TimeoutError):
                    await asyncio.wait_for(changes.__anext__(), 0.5)
                assert ticks - ticks_before >= 10
            assert changes.closed
            assert [c async for c in changes] == []
        ticker.cancel()

    asyncio.run(watch())


def test_closing_the_printer_ends_its_watch_and_one_watch_at_a_time(start_emulator):
    emulator = start_emulator(tcp=True)
    printer = pelcor.Printer(emulator.address).open()
    changes = printer.watch()
    assert next(changes).sequence == 1
    with pytest.raises(RuntimeError, match="watched already"):
        printer.watch()
    printer.close()
    assert changes.closed
    assert list(changes) == []
    changes.close()  # nothing left to stop: no error


@pytest.mark.parametrize("call", [
    lambda p: p.confirm(0),
    lambda p: p.confirm(-1),
    lambda p: p.watch(0),
    lambda p: p.watch(0.001),   # under the library's 20 ms
    lambda p: p.watch(61),      # over its 60 s
    lambda p: p.send_job(b""),
    lambda p: p.send_job("text"),
], ids=["margin 0", "margin negative", "interval 0", "interval too short", "interval too long", "empty job",
        "str job"])
def test_arguments_out_of_range_are_refused(start_emulator, call):
    emulator = start_emulator(tcp=True)
    with pelcor.Printer(emulator.address) as printer:
        with pytest.raises(pelcor.InvalidArgument):
            call(printer)
        assert printer.counters().bytes_sent == 0, "nothing was sent"
