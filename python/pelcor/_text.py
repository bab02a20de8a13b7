"""Text from Python strings to the bytes a printer prints.

Chinese text goes out as GB 18030 with the printer in Chinese character
mode (FS &). For a single-byte code page the printer leaves Chinese mode
(FS .), which many printers of this kind start in, and selects the page
with ESC t n.
A character that the chosen encoding lacks is refused with its line and
column, unless the caller asks for a replacement character instead.
"""

from __future__ import annotations

import codecs

from .errors import InvalidArgument

ESC = 0x1B
FS = 0x1C

# Python codec name -> the ESC t page number of the common printer tables.
CODE_PAGES = {
    "cp437": 0,
    "cp850": 2,
    "cp860": 3,
    "cp863": 4,
    "cp865": 5,
    "cp1252": 16,
    "cp866": 17,
    "cp852": 18,
    "cp858": 19,
}

CHINESE = "gb18030"
REPLACEMENT = "?"


def _canonical(encoding: str) -> str:
    try:
        name = codecs.lookup(encoding).name
    except LookupError:
        raise InvalidArgument(f"unknown text encoding {encoding!r}") from None
    # GBK and GB 2312 are subsets: one Chinese mode serves them all.
    if name in ("gbk", "gb2312", "gb18030"):
        return CHINESE
    if name not in CODE_PAGES:
        known = ", ".join([CHINESE, *CODE_PAGES])
        raise InvalidArgument(f"the printer has no table for {encoding!r}; use one of {known}")
    return name


def _where(text: str, index: int) -> tuple[int, int]:
    """1-based line and column (in characters) of text[index]."""
    line = text.count("\n", 0, index) + 1
    column = index - (text.rfind("\n", 0, index) + 1) + 1
    return line, column


def _encode(text: str, name: str, replace: bool) -> bytes:
    try:
        return text.encode(name, errors="replace" if replace else "strict")
    except UnicodeEncodeError as error:
        line, column = _where(text, error.start)
        character = text[error.start]
        raise InvalidArgument(
            f"line {line}, column {column}: {name} has no character "
            f"{character!r} (U+{ord(character):04X})"
        ) from None


def encode_text(text: str, encoding: str = CHINESE, replace: bool = False) -> bytes:
    """The bytes that print ``text``: the mode command, then the text.

    Raises InvalidArgument naming the line and column of the first character
    the encoding lacks, unless ``replace`` is true (then it prints as ``?``).
    """
    if not isinstance(text, str):
        raise InvalidArgument(f"text must be a str, not {type(text).__name__}")
    name = _canonical(encoding)
    body = _encode(text, name, replace)
    if name == CHINESE:
        return bytes((FS, 0x26)) + body
    return bytes((FS, 0x2E, ESC, 0x74, CODE_PAGES[name])) + body
