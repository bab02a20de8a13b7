#!/usr/bin/env python3
"""Speed of Printer.picture against the library's export and a pure-Python route.

Prints a 576 x 2000 PNG to a capture file three ways, in one run:

  c export        ZqPrintPictureWith called through ctypes with no package code
  Printer.picture the package's method on the same file (and on a PIL image)
  pure Python     Pillow decodes, a Python loop packs the dots into GS v 0 rows

The first two are interleaved, so that the shared machine's noise falls on
both alike; the figures are medians and the ratios are what to read. All
three routes must write the same bytes, or the comparison is void.

    python3 bench/bench_python.py [--library build/pelcor/libpelcor.so.1] [--repeat 15]
"""

from __future__ import annotations

import argparse
import ctypes
import os
import random
import statistics
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
WIDTH, HEIGHT = 576, 2000
THRESHOLD = 200  # the library's default rule: dark where red, green or blue is below it


def parse_arguments() -> argparse.Namespace:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", default=str(REPO / "build/pelcor/libpelcor.so.1"),
                        help="libpelcor to measure (PELCOR_LIBRARY wins when set)")
    parser.add_argument("--repeat", type=int, default=15, help="runs of each fast route")
    parser.add_argument("--repeat-pure", type=int, default=3, help="runs of the pure-Python route")
    return parser.parse_args()


def make_receipt_png(path: Path) -> None:
    """A receipt-like page: text-sized blocks, rules, a grey photo band, a code."""
    from PIL import Image, ImageDraw

    rng = random.Random(576)
    image = Image.new("RGB", (WIDTH, HEIGHT), "white")
    draw = ImageDraw.Draw(image)
    y = 20
    while y < HEIGHT - 40:
        kind = rng.random()
        if kind < 0.6:  # a line of "characters"
            x = 10
            while x < WIDTH - 20:
                w = rng.randint(6, 12)
                draw.rectangle([x, y, x + w, y + 20], fill=(0, 0, 0) if rng.random() < 0.7 else (90, 90, 90))
                x += w + rng.randint(2, 8)
            y += 30
        elif kind < 0.8:  # a rule
            draw.line([0, y, WIDTH, y], fill="black", width=2)
            y += 10
        else:  # a photo band
            for row in range(80):
                for x in range(0, WIDTH, 4):
                    level = (x * 255 // WIDTH + row * 2 + rng.randint(0, 30)) % 256
                    draw.rectangle([x, y + row, x + 3, y + row], fill=(level, level, level))
            y += 90
    image.save(path)


def seconds(run) -> float:
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def pure_python_raster(path: Path) -> bytes:
    """The usual route without the library: decode with Pillow, then pack
    eight pixels a byte in Python, most significant bit leftmost."""
    from PIL import Image

    image = Image.open(path).convert("RGB")
    width, height = image.size
    pixels = image.tobytes()
    row_bytes = (width + 7) // 8
    out = bytearray(b"\x1dv0\x00")
    out += bytes((row_bytes & 0xFF, row_bytes >> 8, height & 0xFF, height >> 8))
    for y in range(height):
        base = y * width * 3
        for byte_index in range(row_bytes):
            value = 0
            for bit in range(8):
                x = byte_index * 8 + bit
                if x < width:
                    i = base + x * 3
                    if pixels[i] < THRESHOLD or pixels[i + 1] < THRESHOLD or pixels[i + 2] < THRESHOLD:
                        value |= 0x80 >> bit
            out.append(value)
    return bytes(out)


def main() -> int:
    arguments = parse_arguments()
    os.environ.setdefault("PELCOR_LIBRARY", arguments.library)
    sys.path.insert(0, str(REPO / "python"))
    import pelcor
    from pelcor._library import lib
    from PIL import Image

    with tempfile.TemporaryDirectory(prefix="bench-python-") as folder:
        work = Path(folder)
        png = work / "receipt.png"
        make_receipt_png(png)
        outputs = {name: work / f"{name}.bin" for name in ("c", "method", "pil", "pure")}

        handle = ctypes.c_void_p()
        assert lib.ZqOpenLink(f"file:{outputs['c']}".encode(), ctypes.byref(handle)) == 0
        printer = pelcor.Printer(f"file:{outputs['method']}").open()
        pil_printer = pelcor.Printer(f"file:{outputs['pil']}").open()
        pure_printer = pelcor.Printer(f"file:{outputs['pure']}").open()
        path_bytes = str(png).encode()

        def c_export() -> None:
            if lib.ZqPrintPictureWith(handle, path_bytes, None) != 0:
                raise RuntimeError("ZqPrintPictureWith failed")

        def method() -> None:
            printer.picture(png)

        def method_pil() -> None:
            with Image.open(png) as image:
                pil_printer.picture(image)

        def pure() -> None:
            pure_printer.write(pure_python_raster(png))

        # One of each first: warm caches, and the bytes to compare.
        for run in (c_export, method, method_pil, pure):
            run()
        lib.ZqCloseLink(handle)
        for p in (printer, pil_printer, pure_printer):
            p.close()
        reference = outputs["c"].read_bytes()
        for name in ("method", "pil", "pure"):
            if outputs[name].read_bytes() != reference:
                print(f"route {name} wrote other bytes than the C export", file=sys.stderr)
                return 1

        # Timed runs: fresh links, files emptied by the link's opening.
        assert lib.ZqOpenLink(f"file:{outputs['c']}".encode(), ctypes.byref(handle)) == 0
        printer.open()
        pil_printer.open()
        pure_printer.open()
        c_times, method_times, pil_times = [], [], []
        for _ in range(arguments.repeat):
            c_times.append(seconds(c_export))
            method_times.append(seconds(method))
            pil_times.append(seconds(method_pil))
        pure_time = statistics.median(seconds(pure) for _ in range(arguments.repeat_pure))
        lib.ZqCloseLink(handle)
        for p in (printer, pil_printer, pure_printer):
            p.close()

    c_time = statistics.median(c_times)
    method_time = statistics.median(method_times)
    pil_time = statistics.median(pil_times)
    print(f"library: {pelcor.library_path}")
    print(f"picture: {WIDTH} x {HEIGHT} PNG, {len(reference)} bytes of GS v 0 each route, same bytes")
    print(f"{'route':40} {'median ms':>10} {'ratio':>8}")
    print(f"{'C export (ZqPrintPictureWith, ctypes)':40} {c_time * 1e3:10.2f} {1.0:8.3f}")
    print(f"{'Printer.picture(path)':40} {method_time * 1e3:10.2f} {method_time / c_time:8.3f}")
    print(f"{'Printer.picture(PIL image, decoded here)':40} {pil_time * 1e3:10.2f} {pil_time / c_time:8.3f}")
    print(f"{'pure Python (Pillow + bit loop)':40} {pure_time * 1e3:10.2f} {pure_time / c_time:8.3f}")
    print(f"Printer.picture is {pure_time / method_time:.1f}x faster than the pure-Python route "
          f"(goal: more than 10x); {method_time / c_time:.3f}x the C export (goal: within 1.1x)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
