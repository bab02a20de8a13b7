"""Printer.picture: files through the library's decoders, PIL images from
memory, and the options, against the library's own picture exports."""

from __future__ import annotations

import ctypes
import struct
from pathlib import Path

import pytest

import pelcor
from pelcor._library import lib
from pelcor._picture import RasterOptions

Image = pytest.importorskip("PIL.Image")


def receipt_picture(width: int = 100, height: int = 37) -> "Image.Image":
    """Grey gradient with a black frame and a diagonal: every rule differs on it."""
    image = Image.new("RGB", (width, height), "white")
    pixels = image.load()
    for y in range(height):
        for x in range(width):
            grey = (x * 255) // (width - 1)
            pixels[x, y] = (grey, (grey + 40) % 256, 255 - grey)
    for x in range(width):
        pixels[x, 0] = pixels[x, height - 1] = (0, 0, 0)
        pixels[x, (x * height) // width] = (0, 0, 0)
    return image


@pytest.fixture
def picture_file(tmp_path: Path):
    def save(name: str, image=None) -> Path:
        path = tmp_path / name
        (image or receipt_picture()).save(path)
        return path
    return save


def raster_images(data: bytes) -> list[tuple[int, int, bytes]]:
    """Splits a stream of GS v 0 commands into (bytes a row, rows, dots)."""
    images = []
    while data:
        assert data[:4] == b"\x1dv0\x00", data[:8]
        x, y = struct.unpack("<HH", data[4:8])
        images.append((x, y, data[8:8 + x * y]))
        data = data[8 + x * y:]
    return images


@pytest.mark.parametrize("name", ["r.png", "r.bmp", "r.gif", "r.jpg"])
def test_a_file_with_default_options_prints_the_bytes_of_the_c_export(capture, c_reference,
                                                                       picture_file, name):
    path = picture_file(name)
    with pelcor.Printer(capture.address) as printer:
        printer.picture(path, plain=True)
    assert capture.bytes() == c_reference(lambda: lib.ZqprintRPicture(str(path).encode()))


def test_bands_print_the_bytes_of_the_banded_c_export(capture, c_reference, picture_file):
    path = picture_file("r.png")
    with pelcor.Printer(capture.address) as printer:
        printer.picture(str(path), band=10, plain=True)
    expected = c_reference(lambda: lib.ZqprintRPictureBand(str(path).encode(), 10))
    assert capture.bytes() == expected
    assert [(x, y) for x, y, _ in raster_images(expected)] == [(13, 10)] * 4


@pytest.mark.parametrize("mode", ["RGB", "RGBA", "L", "P", "1", "CMYK"])
@pytest.mark.parametrize("options", [
    {}, {"dither": "floyd-steinberg"}, {"dither": "atkinson", "fit": 64},
    {"threshold": 128, "band": 16}, {"fit": 300},
], ids=["defaults", "floyd-steinberg", "atkinson fit 64", "threshold 128 band 16", "fit 300"])
def test_a_pil_image_prints_as_its_file_does(tmp_path, picture_file, mode, options):
    image = receipt_picture().convert(mode)
    # What the library's decoder reads back from a lossless file of the
    # same pixels is the reference for the image handed over from memory.
    path = picture_file("same.png", image.convert("RGB"))
    from_file, from_memory = tmp_path / "file.bin", tmp_path / "memory.bin"
    with pelcor.Printer(f"file:{from_file}") as printer:
        printer.picture(path, **options)
    with pelcor.Printer(f"file:{from_memory}") as printer:
        printer.picture(image, **options)
    assert from_memory.read_bytes() == from_file.read_bytes()


def test_options_reach_the_library_each_in_its_own_field(capture, picture_file):
    path = picture_file("r.png")
    with pelcor.Printer(capture.address) as printer:
        printer.picture(path, fit=48, band=5, plain=True)  # 48 dots: 6 bytes a row, 18 rows
        printer.picture(path, threshold=0, plain=True)     # nothing is darker than 0
        printer.picture(path, threshold=256, plain=True)   # everything is
        printer.picture(path, dither="floyd-steinberg", plain=True)
        printer.picture(path, dither="atkinson", plain=True)
    images = raster_images(capture.bytes())
    fitted, rest = images[:4], images[4:]
    assert [(x, y) for x, y, _ in fitted] == [(6, 5)] * 4  # 18 rows: 4 bands, the last padded
    none, every, floyd, atkinson = rest
    assert set(none[2]) == {0}
    # 100 dots a row: the last byte holds 4 dots and 4 bits of padding.
    assert every[2] == (b"\xff" * 12 + b"\xf0") * 37
    assert floyd[2] != atkinson[2]
    assert 0.2 < sum(bin(b).count("1") for b in floyd[2]) / (100 * 37) < 0.8


def framed_receipt(width: int = 384, height: int = 120) -> "Image.Image":
    """Two short black lines on white, far from the edges: mostly white."""
    image = Image.new("RGB", (width, height), "white")
    pixels = image.load()
    for y in list(range(20, 44)) + list(range(80, 104)):
        for x in range(100, 180 if y < 50 else 260):
            if (x + y) % 3:
                pixels[x, y] = (0, 0, 0)
    return image


@pytest.mark.parametrize("source", ["file", "image"])
def test_pictures_print_compact_by_default(capture, c_reference, tmp_path, picture_file, source):
    image = framed_receipt()
    path = picture_file("framed.png", image)
    given = image if source == "image" else path
    with pelcor.Printer(capture.address) as printer:
        printer.picture(given)
    compact = capture.bytes()
    plain_capture = tmp_path / "plain.bin"
    with pelcor.Printer(f"file:{plain_capture}") as printer:
        printer.picture(given, plain=True)
    plain = plain_capture.read_bytes()
    # The library's compact export of the same file is what went out, and it
    # is far smaller than the full-width raster (a feed is ESC J).
    raster = RasterOptions(0, 1)
    expected = c_reference(lambda: lib.ZqPrintPictureRaster(None, str(path).encode(), None, ctypes.byref(raster)))
    assert compact == expected
    assert b"\x1bJ" in compact
    assert len(compact) * 3 < len(plain)
    assert raster_images(plain)[0][:2] == (48, 120)


def test_a_centred_picture_goes_out_plain_and_left_again_compact(capture, tmp_path, picture_file):
    path = picture_file("framed.png", framed_receipt())
    with pelcor.Printer(capture.address) as printer:
        printer.align("center")
        printer.picture(path)
    centred = capture.bytes()
    assert centred[3:] == plain_bytes(tmp_path, path)
    with pelcor.Printer(capture.address) as printer:
        printer.align("center")
        printer.align("left")
        printer.picture(path)
    assert b"\x1bJ" in capture.bytes()


def plain_bytes(tmp_path: Path, path: Path) -> bytes:
    out = tmp_path / "plain-reference.bin"
    with pelcor.Printer(f"file:{out}") as printer:
        printer.picture(path, plain=True)
    return out.read_bytes()


BAD_OPTIONS = [
    ("dither name", {"dither": "ordered"}),
    ("fit 0", {"fit": 0}),
    ("fit too wide", {"fit": 524281}),
    ("band negative", {"band": -1}),
    ("band too tall", {"band": 65536}),
    ("threshold 257", {"threshold": 257}),
    ("threshold float", {"threshold": 12.5}),
]


@pytest.mark.parametrize("options", [b[1] for b in BAD_OPTIONS], ids=[b[0] for b in BAD_OPTIONS])
def test_bad_options_are_refused_with_nothing_sent(capture, picture_file, options):
    path = picture_file("r.png")
    with pelcor.Printer(capture.address) as printer:
        with pytest.raises(pelcor.InvalidArgument):
            printer.picture(path, **options)
        with pytest.raises(pelcor.InvalidArgument):
            printer.picture(receipt_picture(), **options)
    assert capture.bytes() == b""


def test_bad_sources_are_refused_with_nothing_sent(capture, tmp_path):
    broken = tmp_path / "broken.png"
    broken.write_bytes(b"\x89PNG\r\n\x1a\n" + b"\x00" * 40)
    with pelcor.Printer(capture.address) as printer:
        with pytest.raises(pelcor.InvalidArgument, match="no picture file"):
            printer.picture(tmp_path / "missing.png")
        with pytest.raises(pelcor.InvalidArgument, match="no picture file"):
            printer.picture(tmp_path)  # a folder
        with pytest.raises(pelcor.InvalidArgument):
            printer.picture(42)  # type: ignore[arg-type]
        with pytest.raises(pelcor.NotDone) as raised:
            printer.picture(broken)
        assert raised.value.status == -6
    assert capture.bytes() == b""


def test_a_missing_file_is_named_before_a_closed_link(tmp_path):
    with pytest.raises(pelcor.InvalidArgument):
        pelcor.Printer(f"file:{tmp_path}/out.bin").picture(tmp_path / "missing.png")
    with pytest.raises(pelcor.NoLink):
        pelcor.Printer(f"file:{tmp_path}/out.bin").picture(receipt_picture())
