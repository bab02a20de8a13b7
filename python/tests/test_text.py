"""Text from str to printer bytes: Chinese mode or a code page, and the
refusal of characters the chosen encoding lacks."""

from __future__ import annotations

import pytest

import pelcor

ENCODED = [
    ("chinese", "收据 No.7\n", "gb18030", b"\x1c&" + "收据 No.7\n".encode("gbk")),
    ("gbk is chinese mode", "合计", "gbk", b"\x1c&\xba\xcf\xbc\xc6"),
    ("beyond gbk", "\u20ac\U00020000", "gb18030", b"\x1c&\xa2\xe3\x95\x32\x82\x36"),
    ("cp437", "caf\u00e9 \u00b1", "cp437", b"\x1c.\x1bt\x00caf\x82 \xf1"),
    ("cp858 euro", "5 \u20ac", "cp858", b"\x1c.\x1bt\x135 \xd5"),
    ("cp1252 euro", "5 \u20ac", "cp1252", b"\x1c.\x1bt\x105 \x80"),
    ("cp866", "\u0427\u0430\u0439", "cp866", b"\x1c.\x1bt\x11\x97\xa0\xa9"),
    ("codec alias", "x", "IBM437", b"\x1c.\x1bt\x00x"),
]


@pytest.mark.parametrize("text, encoding, expected", [e[1:] for e in ENCODED],
                         ids=[e[0] for e in ENCODED])
def test_text_goes_out_in_the_encoding_with_its_mode_command(capture, text, encoding, expected):
    with pelcor.Printer(capture.address) as printer:
        printer.text(text, encoding=encoding)
    assert capture.bytes() == expected


REFUSED = [
    ("first line", "\u20ac", "cp437", 1, 1),
    ("third line", "a\nbb\ncc\u4e2d", "cp437", 3, 3),
    ("after a tab", "\tx\u0416", "cp1252", 1, 3),
    ("lone surrogate", "ok\n\ud800", "gb18030", 2, 1),
]


@pytest.mark.parametrize("text, encoding, line, column", [r[1:] for r in REFUSED],
                         ids=[r[0] for r in REFUSED])
def test_a_character_the_encoding_lacks_is_named_by_line_and_column(capture, text, encoding, line,
                                                                    column):
    with pelcor.Printer(capture.address) as printer:
        with pytest.raises(pelcor.InvalidArgument, match=f"line {line}, column {column}:"):
            printer.text(text, encoding=encoding)
    assert capture.bytes() == b""


def test_replace_prints_a_question_mark_for_what_the_encoding_lacks(capture):
    with pelcor.Printer(capture.address) as printer:
        printer.text("1 \u20ac = 1 \u20ac\n", encoding="cp437", replace=True)
    assert capture.bytes() == b"\x1c.\x1bt\x001 ? = 1 ?\n"
