#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_pdf_document: small PDF documents with
text, shapes, several pages, a rotated page, a compressed stream, a small
image, and a locked one. Run from this folder: python3 make_seeds.py"""

import zlib
from pathlib import Path


def document(pages, extra_objects=(), trailer_extra=""):
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", "",
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    objects += list(extra_objects)
    kids = []
    for box, content, more in pages:
        stream = content if isinstance(content, bytes) else content.encode()
        head = f"<< /Length {len(stream)} {more} >>\nstream\n".encode()
        objects.append(head + stream + b"\nendstream")
        objects.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [{box}] /Resources << /Font << /F1 3 0 R >> "
                       f"/XObject << /Im1 4 0 R >> >> /Contents {len(objects)} 0 R >>")
        kids.append(f"{len(objects)} 0 R")
    objects[1] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {len(kids)} >>"
    out = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        body = body if isinstance(body, bytes) else body.encode()
        out += f"{number} 0 obj\n".encode() + body + b"\nendobj\n"
    table = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    out += "".join(f"{offset:010d} 00000 n \n" for offset in offsets).encode()
    out += (f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R{trailer_extra} >>\n"
            f"startxref\n{table}\n%%EOF\n").encode()
    return out


# A 4 x 4 grey image as object 4 on every page that names it.
image = b"<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray " \
        b"/BitsPerComponent 8 /Length 16 >>\nstream\n" + bytes(range(0, 256, 16)) + b"\nendstream"
text = "0 g BT /F1 12 Tf 10 20 Td (Total 12.50) Tj ET"
shapes = "0.5 w 5 5 m 90 40 l S 0.5 g 10 10 30 20 re f"
seeds = {
    "text.pdf": document([("0 0 100 50", text, "")], [image]),
    "pages.pdf": document([("0 0 100 50", text, ""), ("0 0 60 200", shapes, ""),
                           ("0 0 300 20", text, "")], [image]),
    "rotated.pdf": document([("0 0 100 50", text + " " + shapes, "")], [image]).replace(
        b"/Type /Page /Parent", b"/Type /Page /Rotate 90 /Parent"),
    "flate.pdf": document([("0 0 100 80", zlib.compress((text + "\n" + shapes).encode()), "/Filter /FlateDecode")],
                          [image]),
    "image.pdf": document([("0 0 50 50", "q 40 0 0 40 5 5 cm /Im1 Do Q", "")], [image]),
    "locked.pdf": document([("0 0 100 50", text, "")], [image, "<< /Filter /Standard /V 1 /R 2 /P -44 /O <" +
                                                        "A" * 64 + "> /U <" + "A" * 64 + "> >>"],
                           " /Encrypt 5 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]"),
}
corpus = Path(__file__).resolve().parent / "corpus"
corpus.mkdir(exist_ok=True)
for name, content in seeds.items():
    (corpus / name).write_bytes(content)
