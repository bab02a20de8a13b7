"""Printer.receipt: a receipt in ReceiptLine markup is the library's
receipt for the printer's profile, reads back (codes with zbarimg), and
markup with problems raises InvalidArgument naming each by line, with
nothing sent."""

from __future__ import annotations

import shutil
import subprocess
from pathlib import Path

import pytest

import pelcor
from pelcor._library import lib

from pelcor_program import PROGRAM, offers

FIXTURES = Path(__file__).resolve().parents[2] / "tests" / "receipt" / "fixtures"


def test_receipt_is_the_librarys_and_reads_back(capture, c_reference, tmp_path):
    markup = (FIXTURES / "cafe.receipt").read_text(encoding="utf-8")
    with pelcor.Printer(capture.address) as printer:
        printer.receipt(markup)
    assert capture.bytes() == c_reference(lambda: lib.ZqPrintReceipt(None, markup.encode(), None, None, 0))
    assert capture.bytes().startswith(b"\x1b@")
    if not offers("render") or shutil.which("zbarimg") is None:
        pytest.skip("needs the pelcor program (PELCOR_COMMAND) and zbarimg")
    pages = tmp_path / "pages"
    pages.mkdir()
    subprocess.run([PROGRAM, "render", "--border", "40", str(capture.path), "-o", f"{pages}/"], check=True,
                   timeout=60)
    found = sorted(path.name for path in pages.iterdir())
    assert found == ["page-0001.png", "page-0002.png"]  # the markup's two cuts
    scans = [subprocess.run(["zbarimg", "--quiet", str(pages / name)], capture_output=True, text=True,
                            timeout=60).stdout.splitlines() for name in found]
    assert sorted(scans[0]) == ["CODE-128:CAFE-0042", "EAN-13:4901234567894"]
    assert scans[1] == ["QR-Code:https://example.com/r/42"]


def test_chinese_receipt_on_a_printer_with_chinese_mode(capture, tmp_path):
    markup = (FIXTURES / "noodles.receipt").read_text(encoding="utf-8")
    with pelcor.Printer(capture.address, profile="pelcor-reference") as printer:
        printer.receipt(markup)
    assert "牛肉面".encode("gbk") in capture.bytes()
    with pelcor.Printer(f"file:{tmp_path / 'generic.bin'}") as printer:
        with pytest.raises(pelcor.InvalidArgument) as refused:
            printer.receipt(markup)
    assert refused.value.problems[0].startswith("line 1: no character table of the printer has '面'")
    assert (tmp_path / "generic.bin").read_bytes() == b""
    with pelcor.Printer(f"file:{tmp_path / 'replaced.bin'}") as printer:
        printer.receipt(markup, replace=True)
    assert b"??? Beef noodles" in (tmp_path / "replaced.bin").read_bytes()


@pytest.mark.parametrize(
    "markup, problems",
    [
        ("Tea | 1.00\n{code: 12AB; option: ean}\n", ["line 2: the bar code: "]),
        ("{image: QUJD}\n---\n{foo: 1}\n", ["line 1: the image is not a PNG", "line 3: unknown property 'foo'"]),
    ],
)
def test_problems_raise_with_nothing_sent(capture, markup, problems):
    with pelcor.Printer(capture.address) as printer:
        with pytest.raises(pelcor.InvalidArgument) as refused:
            printer.receipt(markup)
    assert len(refused.value.problems) == len(problems)
    for line, start in zip(refused.value.problems, problems):
        assert line.startswith(start)
    assert refused.value.status == -3
    assert capture.bytes() == b""


def test_markup_must_be_text(capture):
    with pelcor.Printer(capture.address) as printer:
        for bad in (b"Tea | 1.00", "Tea\0"):
            with pytest.raises(pelcor.InvalidArgument):
                printer.receipt(bad)  # type: ignore[arg-type]
    assert capture.bytes() == b""
