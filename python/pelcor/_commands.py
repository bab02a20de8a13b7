"""The bytes of the printer commands that a Printer sends on its own link.

Each builder checks its arguments with the same ranges as the library's
process-link exports (ZqSetAlign, ZqFeedpaper, ...) and returns exactly the
bytes those exports send, so that a script moved from the C interface to
Python prints the same. A value out of range raises InvalidArgument before
anything is built.
"""

from __future__ import annotations

import ctypes
from typing import Optional

from ._library import lib
from .errors import InvalidArgument

ESC = 0x1B
GS = 0x1D
FS = 0x1C


def _in_range(name: str, value: int, lowest: int, highest: int) -> int:
    # bool is an int in Python; a flag where a count belongs is a mistake.
    if isinstance(value, bool) or not isinstance(value, int):
        raise InvalidArgument(f"{name} must be an integer, not {type(value).__name__}")
    if not lowest <= value <= highest:
        raise InvalidArgument(f"{name} must be {lowest} to {highest}, not {value}")
    return value


def _flag(name: str, on: object) -> int:
    if not isinstance(on, (bool, int)):
        raise InvalidArgument(f"{name} must be true or false, not {type(on).__name__}")
    return 1 if on else 0


# The library's ZQ_COMMAND_... numbers: whole commands it composes for
# every front end alike.
_COMMAND_INITIALIZE = 1
_COMMAND_CUT = 2
_COMMAND_DRAWER_PULSE = 3


def _library_command(command: int, a: int = 0, b: int = 0, c: int = 0) -> bytes:
    out = (ctypes.c_uint8 * 8)()
    size = lib.ZqCommandBytes(command, a, b, c, out, len(out))
    if size < 0:
        raise InvalidArgument(f"the library refused command {command} with {a}, {b}, {c}")
    return bytes(out[:size])


def initialize() -> bytes:
    """ESC @: the printer's default modes."""
    return _library_command(_COMMAND_INITIALIZE)


ALIGNMENTS = {"left": 0, "center": 1, "centre": 1, "right": 2}


def align(where: "str | int") -> bytes:
    """ESC a n: 'left', 'center' or 'right' (or 0, 1, 2)."""
    if isinstance(where, str):
        if where not in ALIGNMENTS:
            raise InvalidArgument(f"alignment must be left, center or right, not {where!r}")
        n = ALIGNMENTS[where]
    else:
        n = _in_range("alignment", where, 0, 2)
    return bytes((ESC, 0x61, n))


def underline(on: bool) -> bytes:
    """ESC - n and FS - n: one-byte and two-byte characters alike."""
    n = _flag("underline", on)
    return bytes((ESC, 0x2D, n, FS, 0x2D, n))


def bold(on: bool) -> bytes:
    """ESC E n: emphasised."""
    return bytes((ESC, 0x45, _flag("bold", on)))


def double_strike(on: bool) -> bytes:
    """ESC G n."""
    return bytes((ESC, 0x47, _flag("double_strike", on)))


def size(width: int, height: int) -> bytes:
    """GS ! n from magnifications of 1 to 8 in each direction."""
    w = _in_range("width", width, 1, 8) - 1
    h = _in_range("height", height, 1, 8) - 1
    return bytes((GS, 0x21, (w << 4) | h))


def line_spacing(units: int) -> bytes:
    """ESC 3 n."""
    return bytes((ESC, 0x33, _in_range("line spacing", units, 0, 255)))


def position(units: int) -> bytes:
    """ESC $ nL nH: absolute print position."""
    n = _in_range("position", units, 0, 65280)
    return bytes((ESC, 0x24, n & 0xFF, n >> 8))


def left_margin(units: int) -> bytes:
    """GS L nL nH."""
    n = _in_range("left margin", units, 0, 65280)
    return bytes((GS, 0x4C, n & 0xFF, n >> 8))


def print_width(units: int) -> bytes:
    """GS W nL nH."""
    n = _in_range("print width", units, 0, 65535)
    return bytes((GS, 0x57, n & 0xFF, n >> 8))


def feed(units: int) -> bytes:
    """ESC J n: print what is buffered and feed n motion units."""
    return bytes((ESC, 0x4A, _in_range("feed", units, 0, 255)))


def feed_lines(lines: int) -> bytes:
    """ESC d n: print what is buffered and feed n lines."""
    return bytes((ESC, 0x64, _in_range("feed lines", lines, 0, 255)))


def cut() -> bytes:
    """GS V 66 0: feed to the cutter and cut partially."""
    return _library_command(_COMMAND_CUT)


def next_page() -> bytes:
    """GS FF: label or black-mark paper to the next print start."""
    return bytes((GS, 0x0C))


DRAWER_PINS = (2, 5)


def drawer(pin: int, on_ms: Optional[int], off_ms: Optional[int]) -> bytes:
    """ESC p m t1 t2: a pulse on drawer kick-out connector pin 2 or 5.

    A time of None is the library's default pulse's (50 ms on, 500 ms off).
    The printer counts the pulse in 2 ms steps; the library rounds a time up
    to the next step so that a pulse asked for is never shorter.
    """
    if pin not in DRAWER_PINS or isinstance(pin, bool):
        raise InvalidArgument(f"drawer pin must be 2 or 5, not {pin!r}")
    on = -1 if on_ms is None else _in_range("drawer on time", on_ms, 0, 510)
    off = -1 if off_ms is None else _in_range("drawer off time", off_ms, 0, 510)
    return _library_command(_COMMAND_DRAWER_PULSE, pin, on, off)
