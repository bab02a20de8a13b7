#!/usr/bin/env python3
"""Writes tiny picture files whose headers promise far more than they hold.

Each file is a few bytes to a few hundred kilobytes, put together byte by
byte, and would make a careless decoder spend minutes or gigabytes:

  png-interlaced-16384.png   interlaced, 16384 x 16384, almost no pixel data
  gif-interlaced-16384.gif   interlaced, 16384 x 16384, one empty code stream
  gif-uncovered-16384.gif    a 16384 x 16384 screen around an image of no pixels
  bmp-rle8-16384.bmp         run-length, 16384 x 16384, ends at once
  bmp-rle4-wide.bmp          run-length, 67108874 x 3: rows wider than any command
  jpeg-lying-16384.jpg       baseline, 16384 x 16384, data for one block, then
                             a proper end-of-image marker
  jpeg-scans-8192.jpg        progressive, 8192 x 8192, SCANS scans (default 5000)
  jpeg-scans-<n>-8x8.jpg     progressive 8 x 8 with exactly n scans in a valid
                             order, for each n given with --exact

usage: make-hostile-pictures.py OUTDIR [--scans N] [--exact N ...]
"""
import argparse
import os
import struct
import zlib


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def interlaced_png(size):
    header = struct.pack(">IIBBBBB", size, size, 8, 0, 0, 0, 1)  # 8-bit gray, interlaced
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
            png_chunk(b"IDAT", zlib.compress(b"")) + png_chunk(b"IEND", b""))


def interlaced_gif(size):
    screen = struct.pack("<HHBBB", size, size, 0, 0, 0)  # no colour map
    image = b"\x2c" + struct.pack("<HHHHB", 0, 0, size, size, 0x40)  # interlaced
    # LZW with 2-bit codes: clear (4) then end (5), packed in 3-bit codes.
    codes = b"\x02\x01\x2c\x00"
    return b"GIF89a" + screen + image + codes + b"\x3b"


def uncovered_gif(size):
    screen = struct.pack("<HHBBB", size, size, 0, 0, 0)
    image = b"\x2c" + struct.pack("<HHHHB", 1, 0, 0, 0, 0)  # an image of no pixels
    return b"GIF89a" + screen + image + b"\x02\x01\x2c\x00" + b"\x3b"


def rle_bmp(width, height, bits):
    colours = 1 << bits
    palette = b"".join(struct.pack("<BBBB", i, i, i, 0) for i in range(colours))  # index 0 black
    stream = b"\x04\x12\x00\x00\x00\x01"  # a run of 4 pixels, end of line, end of bitmap
    offset = 14 + 40 + len(palette)
    compression = 1 if bits == 8 else 2
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(stream), 2835, 2835,
                       colours, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(stream), 0, 0, offset) + info + palette + stream


def jpeg_segment(marker, data):
    return bytes([0xFF, marker]) + struct.pack(">H", len(data) + 2) + data


def jpeg_tables():
    """Quantisation of 1 everywhere; a DC and an AC table of one 1-bit code
    each, standing for "difference 0" and "end of block"."""
    dqt = jpeg_segment(0xDB, b"\x00" + b"\x01" * 64)
    one_code = b"\x01" + b"\x00" * 15 + b"\x00"
    dht = jpeg_segment(0xC4, b"\x00" + one_code + b"\x10" + one_code)
    return dqt + dht


def gray_frame(marker, width, height):
    return jpeg_segment(marker, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")


def scan(ss, se, ah, al):
    header = jpeg_segment(0xDA, bytes([1, 1, 0x00, ss, se, (ah << 4) | al]))
    return header + b"\x3f"  # the 1-bit codes "0", padded with ones


def lying_baseline(size):
    return (b"\xff\xd8" + jpeg_tables() + gray_frame(0xC0, size, size) +
            scan(0, 63, 0, 0) + b"\xff\xd9")


def valid_progression():
    """Scans of one gray component in an order a decoder accepts: the DC
    coefficient, then every AC coefficient on its own, each from bit 13 down
    to bit 0 (896 scans in all)."""
    for k in range(0, 64):
        yield (k, k, 0, 13)
        for bit in range(13, 0, -1):
            yield (k, k, bit, bit - 1)


def progressive(width, height, scans):
    order = list(valid_progression())
    chosen = [order[i % len(order)] for i in range(scans)]
    return (b"\xff\xd8" + jpeg_tables() + gray_frame(0xC2, width, height) +
            b"".join(scan(*s) for s in chosen) + b"\xff\xd9")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("outdir")
    parser.add_argument("--scans", type=int, default=5000)
    parser.add_argument("--exact", type=int, action="append", default=[])
    args = parser.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    files = {
        "png-interlaced-16384.png": interlaced_png(16384),
        "gif-interlaced-16384.gif": interlaced_gif(16384),
        "gif-uncovered-16384.gif": uncovered_gif(16384),
        "bmp-rle8-16384.bmp": rle_bmp(16384, 16384, 8),
        "bmp-rle4-wide.bmp": rle_bmp(67108874, 3, 4),
        "jpeg-lying-16384.jpg": lying_baseline(16384),
        "jpeg-scans-8192.jpg": progressive(8192, 8192, args.scans),
    }
    for n in args.exact:
        files["jpeg-scans-%d-8x8.jpg" % n] = progressive(8, 8, n)
    for name, data in files.items():
        with open(os.path.join(args.outdir, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
