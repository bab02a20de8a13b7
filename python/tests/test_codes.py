"""Printer.barcode, qr and pdf417: the library's bytes for the same call,
the printed page read back with zbarimg, and refused data raising
InvalidArgument with nothing sent."""

from __future__ import annotations

import shutil
import subprocess
from pathlib import Path

import pytest

import pelcor
from pelcor._library import lib

from pelcor_program import PROGRAM, offers


def scan(job: Path, tmp_path: Path) -> list[str]:
    """What zbarimg reads on the page `pelcor render` prints from the job."""
    if not offers("render") or shutil.which("zbarimg") is None:
        pytest.skip("needs the pelcor program (PELCOR_COMMAND) and zbarimg")
    page = tmp_path / "page.png"
    subprocess.run([PROGRAM, "render", "--border", "40", str(job), "-o", str(page)], check=True, timeout=60)
    run = subprocess.run(["zbarimg", "--quiet", str(page)], capture_output=True, text=True, timeout=60)
    return run.stdout.splitlines()


@pytest.mark.parametrize(
    "call, reference, scanned",
    [
        (lambda p: p.barcode("EAN13", "690123456789"),
         lambda: lib.ZqPrintBarcode(None, b"EAN13", b"690123456789", None), "EAN-13:6901234567892"),
        (lambda p: p.barcode("code-128", b"Py 2024", height=50, text="none", as_picture=True),
         None, "CODE-128:Py 2024"),
        (lambda p: p.qr("https://example.com/py", module_size=5, error_correction="q"),
         None, "QR-Code:https://example.com/py"),
        (lambda p: p.qr("default qr"), lambda: lib.ZqPrintQrCode(None, b"default qr", None), "QR-Code:default qr"),
    ],
)
def test_codes_read_back(capture, c_reference, tmp_path, call, reference, scanned):
    with pelcor.Printer(capture.address) as printer:
        call(printer)
    if reference is not None:
        assert capture.bytes() == c_reference(reference)
    assert scan(capture.path, tmp_path) == [scanned]


def test_pdf417_is_the_librarys(capture, c_reference):
    with pelcor.Printer(capture.address) as printer:
        printer.pdf417("ticket 0042")
    assert capture.bytes() == c_reference(lambda: lib.ZqPrintPdf417(None, b"ticket 0042", None))
    assert capture.bytes().startswith(b"\x1dv0")  # the default printer gets a picture


@pytest.mark.parametrize(
    "call",
    [
        lambda p: p.barcode("EAN13", "69012345678A"),
        lambda p: p.barcode("EAN13", "6901234567893"),
        lambda p: p.barcode("ITF", "123"),
        lambda p: p.barcode("CODE11", "123"),
        lambda p: p.barcode("CODE128", "x", height=0),
        lambda p: p.barcode("CODE128", "x", text="left"),
        lambda p: p.barcode("CODE128", 42),
        lambda p: p.qr("x" * 3000),
        lambda p: p.qr("x", error_correction="Z"),
        lambda p: p.qr("x", module_size=17),
        lambda p: p.qr("a\0b"),
        lambda p: p.pdf417("x", error_level=9),
        lambda p: p.pdf417("x", rows=2),
    ],
)
def test_refused_data_sends_nothing(capture, call):
    with pelcor.Printer(capture.address) as printer:
        with pytest.raises(pelcor.InvalidArgument):
            call(printer)
    assert capture.bytes() == b""
