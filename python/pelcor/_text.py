"""Text from Python strings to printer bytes, converted by the library.

The tables and the conversion are libpelcor's (ZqEncodeText, ZqPrintText):
this module only names the encodings as Python does and turns a refused
character's place into a line and column.

With an encoding named, that one table is selected before the text: Chinese
mode (FS &) for GB 18030, or for a single-byte code page Chinese mode off
(FS .), which many printers of this kind start in, and ESC t n. Without one,
each character goes into a table the printer model has.
"""

from __future__ import annotations

import codecs
import ctypes
from typing import Callable, Optional

from ._library import STATUS_INVALID_ARGUMENT, lib
from .errors import InvalidArgument, check

CHINESE = "gb18030"
UNPRINTABLE_REFUSE, UNPRINTABLE_REPLACE, UNPRINTABLE_PICTURE = 0, 1, 2

# The characters GB 18030 gave codes of their own in 2005 (Python's codec
# still follows the table of 2000): text worth trying whenever Chinese
# conversions are compared.
GB18030_MOVED = frozenset([
    0x1E3F, 0xE7C7, *range(0x9FB4, 0x9FBC), *range(0xFE10, 0xFE1A),
    0x20087, 0x20089, 0x200CC, 0x215D7, 0x2298F, 0x241FE,
])


class TextOptions(ctypes.Structure):
    """ZqTextOptions, field for field."""

    _fields_ = [("encoding", ctypes.c_char_p), ("unprintable", ctypes.c_int32)]


class TextProblem(ctypes.Structure):
    """ZqTextProblem, field for field."""

    _fields_ = [("byteOffset", ctypes.c_int64), ("characterIndex", ctypes.c_int64),
                ("codePoint", ctypes.c_uint32)]


class TextState(ctypes.Structure):
    """ZqTextState, field for field."""

    _fields_ = [("table", ctypes.c_int32), ("twoByte", ctypes.c_int32)]


_i32 = ctypes.c_int32


def _library_encodings() -> dict[str, int]:
    """Every table name the library takes, with its common ESC t number."""
    names = {}
    number = _i32()
    index = 0
    while (name := lib.ZqTextEncodingName(index, ctypes.byref(number))) is not None:
        names[name.decode()] = number.value
        index += 1
    return names


_ENCODINGS = _library_encodings()


def _python_codec(name: str) -> Optional[str]:
    try:
        return codecs.lookup(name).name
    except LookupError:
        return None


# The single-byte pages by the names Python's codecs give them, with the ESC t
# page number of the common printer table.
CODE_PAGES = {name: number for name, number in _ENCODINGS.items()
              if number >= 0 and _python_codec(name) == name}


def _canonical(encoding: str) -> str:
    name = _python_codec(encoding)
    # GBK and GB 2312 are subsets: one Chinese mode serves them all.
    if name in ("gbk", "gb2312", "gb18030"):
        return CHINESE
    if name is None:
        name = encoding.lower()
        if name not in _ENCODINGS:
            raise InvalidArgument(f"unknown text encoding {encoding!r}")
    if name not in _ENCODINGS:
        known = ", ".join(_ENCODINGS)
        raise InvalidArgument(f"the printer has no table for {encoding!r}; use one of {known}")
    return name


def _options(encoding: Optional[str], replace: bool, draw: bool) -> TextOptions:
    unprintable = UNPRINTABLE_PICTURE if draw else UNPRINTABLE_REPLACE if replace else UNPRINTABLE_REFUSE
    name = None if encoding is None else _canonical(encoding).encode()
    return TextOptions(name, unprintable)


def _utf8(text: str) -> bytes:
    if not isinstance(text, str):
        raise InvalidArgument(f"text must be a str, not {type(text).__name__}")
    # A lone surrogate goes to the library as it is, to be refused there with its place.
    return text.encode("utf-8", "surrogatepass")


def _refusal(text: str, problem: TextProblem, name: str) -> InvalidArgument:
    index = problem.characterIndex
    line = text.count("\n", 0, index) + 1
    column = index - (text.rfind("\n", 0, index) + 1) + 1
    character = text[index]
    return InvalidArgument(
        f"line {line}, column {column}: {name} has no character "
        f"{character!r} (U+{ord(character):04X})", STATUS_INVALID_ARGUMENT)


def _checked(status: int, text: str, problem: TextProblem, name: str, what: str) -> int:
    if status == STATUS_INVALID_ARGUMENT and problem.byteOffset >= 0:
        raise _refusal(text, problem, name)
    return check(status, what)


def encode_text(text: str, encoding: Optional[str] = CHINESE, replace: bool = False, draw: bool = False,
                link: Optional[int] = None) -> bytes:
    """The bytes that print ``text``: the table's selection, then the text.

    ``encoding`` None converts with the tables of the printer of ``link`` (a
    ZqLink handle; None is the process's link). Raises InvalidArgument naming
    the line and column of the first character no table holds, unless
    ``replace`` (it prints as ``?``) or ``draw`` (it is drawn as a picture).
    """
    data = _utf8(text)
    options = _options(encoding, replace, draw)
    name = options.encoding.decode() if options.encoding else "the printer"
    problem = TextProblem()
    capacity = len(data) * 4 + 64
    while True:  # a second time only when the text needs more room (pictures)
        out = ctypes.create_string_buffer(capacity)
        size = _checked(lib.ZqEncodeText(link, data, len(data), ctypes.byref(options), None, out, capacity,
                                         ctypes.byref(problem)), text, problem, name, "text conversion")
        if size <= capacity:
            return out.raw[:size]
        capacity = size


def print_text(link: Callable[[], int], text: str, replace: bool, draw: bool, what: str) -> None:
    """Converts ``text`` with the tables of the printer of the link that
    ``link()`` gives, asked for only once the arguments are found good, and
    sends it."""
    data = _utf8(text)
    if b"\0" in data:
        raise InvalidArgument("a NUL character in the text", STATUS_INVALID_ARGUMENT)
    options = _options(None, replace, draw)
    problem = TextProblem()
    _checked(lib.ZqPrintText(link(), data, ctypes.byref(options), ctypes.byref(problem)), text, problem,
             "the printer", what)
