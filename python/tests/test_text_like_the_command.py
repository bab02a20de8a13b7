"""Printer.text writes what `pelcor print --text` writes for the same text
and encoding, and refuses the same character at the same place."""

from __future__ import annotations

import re
import subprocess
from pathlib import Path

import pytest

import pelcor
from pelcor_program import PROGRAM, offers

pytestmark = pytest.mark.skipif(not offers("print"),
                                reason="no pelcor program with print in PELCOR_COMMAND")


def command_print(tmp_path: Path, text: str, encoding: str, *options: str) -> tuple[int, bytes, str]:
    """Exit status, bytes written and messages of `pelcor print`."""
    out = tmp_path / "command.bin"
    assert PROGRAM is not None
    run = subprocess.run([PROGRAM, "print", "--quiet", "--to", f"file:{out}", "--encoding", encoding,
                          *options, "--text", text], capture_output=True, text=True, timeout=30)
    return run.returncode, out.read_bytes() if out.exists() else b"", run.stderr


def python_print(tmp_path: Path, text: str, encoding: str, replace: bool = False) -> bytes:
    out = tmp_path / "python.bin"
    with pelcor.Printer(f"file:{out}") as printer:
        printer.initialize()  # the command starts every job with it
        printer.text(text, encoding=encoding, replace=replace)
    return out.read_bytes()


def every_character_of(encoding: str) -> str:
    """The printable characters of a code page's upper half, and ASCII."""
    characters = []
    for byte in range(0x20, 0x100):
        if byte == 0x7F:
            continue
        try:
            characters.append(bytes((byte,)).decode(encoding))
        except UnicodeDecodeError:
            pass  # a hole in the table
    text = "".join(c for c in characters if c.isprintable())
    return "\n".join(text[i:i + 32] for i in range(0, len(text), 32)) + "\n"


@pytest.mark.parametrize("encoding", sorted(pelcor.CODE_PAGES))
def test_every_character_of_a_code_page_comes_out_as_the_command_sends_it(tmp_path, encoding):
    text = every_character_of(encoding)
    status, expected, messages = command_print(tmp_path, text, encoding)
    assert status == 0, messages
    assert python_print(tmp_path, text, encoding) == expected


CHINESE = [
    ("receipt", "收据 No.7\n合计：￥12.50\n谢谢惠顾！\n"),
    ("traditional and rare", "臺灣 龘 〇 ㈱\n"),
    ("four-byte forms", "\U00020000 \U0002a6d6 \u20ac \u00e9\n"),
    ("codes moved since 2000", "".join(map(chr, sorted(pelcor._text.GB18030_MOVED))) + "\n"),
    ("withdrawn codes replaced", "a\ue78d\ue864b\n"),
]


@pytest.mark.parametrize("text", [c[1] for c in CHINESE], ids=[c[0] for c in CHINESE])
def test_chinese_text_comes_out_as_the_command_sends_it(tmp_path, text):
    status, expected, messages = command_print(tmp_path, text, "gb18030", "--replace")
    assert status == 0, messages
    assert python_print(tmp_path, text, "gb18030", replace=True) == expected


REFUSED = [
    ("first character", "\u20ac 1\n", "cp437"),
    ("third line", "ok\nfine\nnot \u4e2d\n", "cp1252"),
    ("after accents", "\u00e9\u00e8\u00ea \u0416\n", "cp850"),
    ("withdrawn chinese code", "\u6536\u636e\n\u9fb4 \ue816\n", "gb18030"),
]


@pytest.mark.parametrize("text, encoding", [r[1:] for r in REFUSED], ids=[r[0] for r in REFUSED])
def test_the_same_character_is_refused_at_the_same_place(tmp_path, text, encoding):
    status, written, messages = command_print(tmp_path, text, encoding)
    place = re.search(r"line \d+, column \d+", messages)
    assert status == 2 and written == b"" and place, messages
    with pytest.raises(pelcor.InvalidArgument, match=place.group(0) + ":"):
        python_print(tmp_path, text, encoding)
    status, expected, messages = command_print(tmp_path, text, encoding, "--replace")
    assert status == 0, messages
    assert python_print(tmp_path, text, encoding, replace=True) == expected


COMBINED = [
    ("vietnamese", "Việt Nam: phở, Ự, ờ, Ǹ, ḿ\n", "cp1258"),
    ("vietnamese with a stranger", "ệ \u0416\n", "cp1258"),
    ("hebrew presentation forms", "\ufb2e\ufb31\ufb4b \ufb2c\n", "cp1255"),
]


@pytest.mark.parametrize("text, encoding", [c[1:] for c in COMBINED], ids=[c[0] for c in COMBINED])
def test_letters_made_of_a_letter_and_a_mark_come_out_as_the_command_sends_them(tmp_path, text,
                                                                                 encoding):
    status, expected, messages = command_print(tmp_path, text, encoding, "--replace")
    assert status == 0, messages
    assert python_print(tmp_path, text, encoding, replace=True) == expected
    status, expected, messages = command_print(tmp_path, text, encoding)
    if status == 0:
        assert python_print(tmp_path, text, encoding) == expected
    else:
        place = re.search(r"line \d+, column \d+", messages)
        assert place, messages
        with pytest.raises(pelcor.InvalidArgument, match=place.group(0) + ":"):
            python_print(tmp_path, text, encoding)
