"""Pictures for Printer.picture: a file path, or a PIL image from memory.

A path goes to the library, which decodes the file itself. A PIL image is
handed over as RGBA rows (no temporary file). Either way the library turns
the colours into dots (threshold or error diffusion), scales to a width
when asked, and sends raster bit images, whole or in bands: compact raster
(white rows fed, each band only as wide as its ink) unless plain is asked.
"""

from __future__ import annotations

import ctypes
import os
from typing import TYPE_CHECKING, Any, Optional, Union

from ._library import lib
from .errors import InvalidArgument, check

if TYPE_CHECKING:  # Pillow is optional at run time
    from PIL.Image import Image

    PictureSource = Union[str, "os.PathLike[str]", Image]
else:
    PictureSource = Any

DITHERS = {"threshold": 0, "floyd-steinberg": 1, "atkinson": 2}
DEFAULT_THRESHOLD = 200  # the library's own rule for pictures

_LARGEST_BAND = 65535
_WIDEST_FIT = 524280
_LARGEST_SIDE = 2**31 - 1


class PictureOptions(ctypes.Structure):
    """ZqPictureOptions, field for field."""

    _fields_ = [
        ("bandHeight", ctypes.c_int32),
        ("fitWidth", ctypes.c_int32),
        ("dither", ctypes.c_int32),
        ("threshold", ctypes.c_int32),
    ]


class RasterOptions(ctypes.Structure):
    """ZqRasterOptions, field for field."""

    _fields_ = [
        ("bandHeight", ctypes.c_int32),  # not consulted by the picture exports
        ("compact", ctypes.c_int32),
    ]


def _whole_number(name: str, value: object, lowest: int, highest: int) -> int:
    if isinstance(value, bool) or not isinstance(value, int) or not lowest <= value <= highest:
        raise InvalidArgument(f"{name} must be a whole number from {lowest} to {highest}, "
                              f"not {value!r}")
    return value


def make_options(fit: Optional[int], dither: str, band: int, threshold: int) -> PictureOptions:
    """Checks the options and packs them for the library (InvalidArgument)."""
    if dither not in DITHERS:
        raise InvalidArgument(f"dither must be one of {', '.join(DITHERS)}, not {dither!r}")
    return PictureOptions(
        bandHeight=_whole_number("band", band, 0, _LARGEST_BAND),
        fitWidth=0 if fit is None else _whole_number("fit", fit, 1, _WIDEST_FIT),
        dither=DITHERS[dither],
        threshold=_whole_number("threshold", threshold, 0, 256),
    )


def _is_pil_image(source: object) -> bool:
    # Duck-typed so that a machine without Pillow never imports it.
    return all(hasattr(source, name) for name in ("mode", "size", "convert", "tobytes"))


def _path_bytes(source: object) -> bytes:
    try:
        path = os.fsencode(source)  # type: ignore[arg-type]
    except TypeError:
        raise InvalidArgument(
            f"picture must be a file path or a PIL image, not {type(source).__name__}") from None
    if b"\0" in path:
        raise InvalidArgument("picture path holds a NUL character")
    if not os.path.isfile(path):
        raise InvalidArgument(f"no picture file at {os.fsdecode(path)!r}")
    return path


def _rgba_rows(image: Any) -> tuple[bytes, int, int]:
    width, height = image.size
    if not (0 < width <= _LARGEST_SIDE // 4 and 0 < height <= _LARGEST_SIDE):
        raise InvalidArgument(f"a picture of {width} x {height} pixels cannot be printed")
    rgba = image if image.mode == "RGBA" else image.convert("RGBA")
    return rgba.tobytes(), width, height


class PreparedPicture:
    """A picture whose source has been checked, ready for any link."""

    def __init__(self, source: PictureSource) -> None:
        self.path: Optional[bytes] = None
        self.pixels: Optional[bytes] = None
        self.width = self.height = 0
        if _is_pil_image(source):
            self.pixels, self.width, self.height = _rgba_rows(source)
        else:
            self.path = _path_bytes(source)

    def print_on(self, link: int, address: str, options: PictureOptions, plain: bool = False) -> None:
        """Prints on ``link``, compact unless ``plain``; raises the library's errors."""
        raster = RasterOptions(bandHeight=0, compact=0 if plain else 1)
        if self.pixels is not None:
            status = lib.ZqPrintPixelsRaster(link, self.pixels, self.width, self.height, self.width * 4,
                                             ctypes.byref(options), ctypes.byref(raster))
            check(status, f"picture of {self.width} x {self.height} pixels on {address}")
            return
        assert self.path is not None
        check(lib.ZqPrintPictureRaster(link, self.path, ctypes.byref(options), ctypes.byref(raster)),
              f"picture {os.fsdecode(self.path)!r} on {address}")
