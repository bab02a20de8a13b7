"""Text in the tables of the printer model (encoding=None), pictures for what
no table holds, and the tables the library names."""

from __future__ import annotations

import re
import subprocess
from pathlib import Path

import pytest

import pelcor
from pelcor_program import PROGRAM, offers


def printed_text(path: Path) -> str:
    """The characters the virtual printer prints from a capture file, from
    its explanation of the stream (line ends are not characters)."""
    assert PROGRAM is not None
    run = subprocess.run([PROGRAM, "render", "--explain", "--no-chinese", str(path)], capture_output=True,
                         text=True, timeout=30)
    assert run.returncode == 0, run.stderr
    return "".join(re.findall(r'^\S+\s+text\s+"(.*)"$', run.stdout, flags=re.MULTILINE))


@pytest.mark.skipif(not offers("render"), reason="no pelcor program with render in PELCOR_COMMAND")
@pytest.mark.parametrize("text", ["café ─ ½ 5°\n", "Σ = 12 ±1\nok\n"])
def test_the_printer_prints_the_characters_that_went_in(capture, text):
    with pelcor.Printer(capture.address) as printer:
        printer.text(text, encoding=None)
    assert capture.bytes()
    assert printed_text(capture.path) == text.replace("\n", "")


def test_bytes_that_are_not_utf8_are_refused_by_line_and_column(capture):
    with pelcor.Printer(capture.address) as printer:
        with pytest.raises(pelcor.InvalidArgument, match="line 2, column 3:"):
            printer.text("ab\ncd\ud800", encoding=None)
        with pytest.raises(pelcor.InvalidArgument):
            printer.text("a\0b", encoding=None)
    assert capture.bytes() == b""


def test_a_bad_argument_wins_over_a_closed_printer(capture):
    with pytest.raises(pelcor.InvalidArgument):
        pelcor.Printer(capture.address).text(b"abc", encoding=None)
    with pytest.raises(pelcor.NoLink):
        pelcor.Printer(capture.address).text("abc", encoding=None)


def test_draw_puts_a_picture_one_cell_wide_where_the_character_was(capture):
    with pelcor.Printer(capture.address) as printer:
        printer.text("a\u2713b", encoding="cp437", draw=True)
    sent = capture.bytes()
    columns = 12  # font A's cell
    assert sent[:11] == b"\x1c.\x1bt\x00a\x1b*\x21" + bytes((columns, 0))
    picture = sent[11:11 + columns * 3]
    assert any(picture), "the glyph has ink"
    assert sent[11 + columns * 3:] == b"b"


KATAKANA = [
    ("rule", "\u2500" * 4, b"\x95" * 4),
    ("half-width katakana", "\uff71\uff72\uff73", b"\xb1\xb2\xb3"),
]


@pytest.mark.parametrize("text, body", [k[1:] for k in KATAKANA], ids=[k[0] for k in KATAKANA])
def test_the_katakana_page_is_the_librarys_own_table(capture, text, body):
    with pelcor.Printer(capture.address) as printer:
        printer.text(text, encoding="katakana")
    assert capture.bytes() == b"\x1c.\x1bt\x01" + body


def test_code_pages_are_the_librarys_under_pythons_codec_names():
    assert pelcor.CODE_PAGES["cp858"] == 19
    assert pelcor.CODE_PAGES["cp1252"] == 16
    assert "katakana" not in pelcor.CODE_PAGES  # Python has no codec of that name
    for name in pelcor.CODE_PAGES:
        assert pelcor.encode_text("x", name).endswith(b"x")
