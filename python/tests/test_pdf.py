"""Printer.pdf: PDF documents through the library's ZqPrintPdf, the same
bytes as the export itself, and refusals that raise with the reason and
send nothing."""

from __future__ import annotations

import ctypes
from pathlib import Path

import pytest

import pelcor
from pelcor import _pdf
from pelcor._library import lib, LinkHandle


def pdf_document(pages: list[tuple[float, float, str]]) -> bytes:
    """A PDF with one page per (width, height, content stream); Helvetica is /F1."""
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", "",
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for width, height, content in pages:
        objects.append(f"<< /Length {len(content)} >>\nstream\n{content}\nendstream")
        stream = len(objects)
        objects.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {width} {height}] "
                       f"/Resources << /Font << /F1 3 0 R >> >> /Contents {stream} 0 R >>")
        kids.append(f"{len(objects)} 0 R")
    objects[1] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {len(kids)} >>"
    out = "%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n{body}\nendobj\n"
    table = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n"
    out += "".join(f"{offset:010d} 00000 n \n" for offset in offsets)
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{table}\n%%EOF\n"
    return out.encode()


def text(words: str, size: int = 24) -> str:
    return f"0 g BT /F1 {size} Tf 10 20 Td ({words}) Tj ET"


@pytest.fixture
def three_pages(tmp_path: Path) -> Path:
    path = tmp_path / "three.pdf"
    path.write_bytes(pdf_document([(298, 120, text("FIRST PAGE")), (298, 80, text("SECOND", 40)),
                                   (400, 60, text("THIRD, WIDE"))]))
    return path


def library_bytes(tmp_path: Path, pdf: Path, pages: bytes, profile: str = "generic-80mm", plain: int = 0) -> bytes:
    """What ZqPrintPdf itself writes to a capture file."""
    capture = tmp_path / "reference.bin"
    link = LinkHandle()
    assert lib.ZqOpenLink(f"file:{capture}?profile={profile}".encode(), ctypes.byref(link)) == 0
    options = _pdf.PdfOptions(pages=pages, dots=pelcor._picture.PictureOptions(0, 0, 0, 0), plain=plain)
    assert lib.ZqPrintPdf(link, str(pdf).encode(), ctypes.byref(options), None, 0) == 0
    assert lib.ZqCloseLink(link) == 0
    return capture.read_bytes()


@pytest.mark.parametrize("pages, as_list", [(None, b""), ("3,1", b"3,1"), (2, b"2"), ([2, 3], b"2,3")])
def test_the_bytes_of_the_export(tmp_path: Path, capture, three_pages: Path, pages, as_list: bytes) -> None:
    with pelcor.Printer(capture.address) as printer:
        printer.pdf(three_pages, pages=pages)
    sent = capture.bytes()
    assert sent == library_bytes(tmp_path, three_pages, as_list)
    plain = library_bytes(tmp_path, three_pages, as_list, plain=1)
    assert len(sent) < len(plain)  # compact: the white around the words is not sent
    with pelcor.Printer(capture.address) as printer:
        printer.pdf(three_pages, pages=pages, plain=True)
    assert capture.bytes() == plain  # the capture file starts again when opened


def test_width_and_profile(tmp_path: Path, three_pages: Path) -> None:
    narrow = tmp_path / "narrow.bin"
    with pelcor.Printer(f"file:{narrow}", profile="generic-58mm") as printer:
        printer.pdf(three_pages, pages=1, plain=True)
    # Plain rows are the paper's width: GS v 0 m xL xH, 384 dots are 48 bytes a row.
    assert narrow.read_bytes()[4:6] == bytes([48, 0])
    wide = tmp_path / "wide.bin"
    with pelcor.Printer(f"file:{wide}", profile="generic-58mm") as printer:
        printer.pdf(three_pages, pages=1, width=576, plain=True)
    assert wide.read_bytes()[4:6] == bytes([72, 0])


@pytest.mark.parametrize("content, pages, error, says", [
    (pdf_document([(298, 420, text("x"))])[:300], None, pelcor.NotDone, "truncated"),
    (b"plain text, not a document", None, pelcor.NotDone, "not a PDF"),
    (pdf_document([(298, 420, text("x")), (595, 283465, text("far"))]), None, pelcor.NotDone, "page 2 would be"),
    (pdf_document([(298, 420, text("x"))]), "2", pelcor.InvalidArgument, "page 2 was asked for"),
    (pdf_document([(298, 420, text("x"))]), "one", pelcor.InvalidArgument, "page list"),
])
def test_refused_with_the_reason_and_nothing_sent(tmp_path: Path, capture, content: bytes, pages, error,
                                                  says: str) -> None:
    path = tmp_path / "document.pdf"
    path.write_bytes(content)
    with pelcor.Printer(capture.address) as printer:
        with pytest.raises(error, match=says):
            printer.pdf(path, pages=pages)
    assert capture.bytes() == b""


def test_arguments_checked_before_the_library(capture, three_pages: Path) -> None:
    with pelcor.Printer(capture.address) as printer:
        for bad in ([], [0], ["1"], 1.5):
            with pytest.raises(pelcor.InvalidArgument):
                printer.pdf(three_pages, pages=bad)
        with pytest.raises(pelcor.InvalidArgument):
            printer.pdf(three_pages, dither="sparkle")
        with pytest.raises(pelcor.InvalidArgument):
            printer.pdf(object())
    assert capture.bytes() == b""
