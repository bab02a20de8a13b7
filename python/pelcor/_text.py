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
import re
import unicodedata
from typing import Optional

from .errors import InvalidArgument

ESC = 0x1B
FS = 0x1C

# Python codec name -> the ESC t page number of the common printer table
# (the same pages as the pelcor command offers).
CODE_PAGES = {
    "cp437": 0,
    "cp850": 2,
    "cp860": 3,
    "cp863": 4,
    "cp865": 5,
    "cp857": 13,
    "cp737": 14,
    "iso8859-7": 15,
    "cp1252": 16,
    "cp866": 17,
    "cp852": 18,
    "cp858": 19,
    "cp775": 33,
    "cp855": 34,
    "cp861": 35,
    "cp862": 36,
    "cp864": 37,
    "cp869": 38,
    "iso8859-2": 39,
    "iso8859-15": 40,
    "cp1250": 45,
    "cp1251": 46,
    "cp1253": 47,
    "cp1254": 48,
    "cp1255": 49,
    "cp1256": 50,
    "cp1257": 51,
    "cp1258": 52,
}

CHINESE = "gb18030"
REPLACEMENT = "?"

# Python's gb18030 codec follows the table of 2000; the system's converter
# (and so the pelcor command) follows today's, which moved these characters
# to two-byte codes of their own...
GB18030_MOVED = {
    0x1E3F: b"\xa8\xbc", 0xE7C7: b"\x81\x35\xf4\x37",
    0x9FB4: b"\xfe\x59", 0x9FB5: b"\xfe\x61", 0x9FB6: b"\xfe\x66", 0x9FB7: b"\xfe\x67",
    0x9FB8: b"\xfe\x6d", 0x9FB9: b"\xfe\x7e", 0x9FBA: b"\xfe\x90", 0x9FBB: b"\xfe\xa0",
    0xFE10: b"\xa6\xd9", 0xFE11: b"\xa6\xdb", 0xFE12: b"\xa6\xda", 0xFE13: b"\xa6\xdc",
    0xFE14: b"\xa6\xdd", 0xFE15: b"\xa6\xde", 0xFE16: b"\xa6\xdf", 0xFE17: b"\xa6\xec",
    0xFE18: b"\xa6\xed", 0xFE19: b"\xa6\xf3",
    0x20087: b"\xfe\x51", 0x20089: b"\xfe\x52", 0x200CC: b"\xfe\x53", 0x215D7: b"\xfe\x6c",
    0x2298F: b"\xfe\x76", 0x241FE: b"\xfe\x91",
}
# ...and no longer gives a code to the private-use characters that stood in
# for them.
GB18030_WITHDRAWN = frozenset([
    *range(0xE78D, 0xE797), 0xE816, 0xE817, 0xE818, 0xE81E, 0xE826, 0xE82B, 0xE82C, 0xE831,
    0xE832, 0xE83B, 0xE843, 0xE854, 0xE855, 0xE864,
])
_GB18030_SPECIAL = re.compile(
    "[" + "".join(re.escape(chr(c)) for c in sorted({*GB18030_MOVED, *GB18030_WITHDRAWN})) + "]")

# Pages that carry accents and points as combining characters: a letter
# they lack precomposed goes out as a letter they have plus one combining
# mark (Vietnamese "ệ" as "ê" and a dot below), as the system's converter
# used by the pelcor command does.
COMBINING_PAGES = ("cp1255", "cp1258")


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


def _letter_and_mark(character: str, name: str) -> Optional[str]:
    """``character`` as a shorter letter and one combining mark that both
    exist in ``name``, or None. The last mark is tried first."""
    decomposed = unicodedata.normalize("NFD", character)
    for i in reversed(range(1, len(decomposed))):
        rest = unicodedata.normalize("NFC", decomposed[:i] + decomposed[i + 1:])
        candidate = rest + decomposed[i]
        try:
            candidate.encode(name)
        except UnicodeEncodeError:
            continue
        return candidate
    return None


def _combining_fallback(name: str, replace: bool):
    # The page is bound here: a table codec names itself "charmap" in errors.
    def handle(error: UnicodeError) -> tuple[str, int]:
        assert isinstance(error, UnicodeEncodeError)
        found = _letter_and_mark(error.object[error.start], name)
        if found is not None:
            return found, error.start + 1
        if replace:
            return REPLACEMENT, error.start + 1
        raise error
    return handle


for _page in COMBINING_PAGES:
    codecs.register_error(f"pelcor-{_page}-strict", _combining_fallback(_page, replace=False))
    codecs.register_error(f"pelcor-{_page}-replace", _combining_fallback(_page, replace=True))


def _error_handler(name: str, replace: bool) -> str:
    if name in COMBINING_PAGES:
        return f"pelcor-{name}-{'replace' if replace else 'strict'}"
    return "replace" if replace else "strict"


def _refusal(text: str, index: int, name: str) -> InvalidArgument:
    line, column = _where(text, index)
    character = text[index]
    return InvalidArgument(
        f"line {line}, column {column}: {name} has no character "
        f"{character!r} (U+{ord(character):04X})")


def _encode_span(text: str, begin: int, end: int, name: str, replace: bool) -> bytes:
    try:
        return text[begin:end].encode(name, errors=_error_handler(name, replace))
    except UnicodeEncodeError as error:
        raise _refusal(text, begin + error.start, name) from None


def _encode_gb18030(text: str, replace: bool) -> bytes:
    out = bytearray()
    done = 0
    for special in _GB18030_SPECIAL.finditer(text):
        out += _encode_span(text, done, special.start(), CHINESE, replace)
        code = ord(special.group())
        if code in GB18030_MOVED:
            out += GB18030_MOVED[code]
        elif replace:
            out += REPLACEMENT.encode()
        else:
            raise _refusal(text, special.start(), CHINESE)
        done = special.end()
    out += _encode_span(text, done, len(text), CHINESE, replace)
    return bytes(out)


def _encode(text: str, name: str, replace: bool) -> bytes:
    if name == CHINESE:
        return _encode_gb18030(text, replace)
    return _encode_span(text, 0, len(text), name, replace)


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
