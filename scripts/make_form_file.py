#!/usr/bin/env python3
"""Writes the main window's form file: the saved settings of its alpha-image control, whose image is
the logo. The layout is the one documented in docs/form-file.md. Only the control's image differs
from its defaults, so its property bag holds the one entry "Image".

    python3 scripts/make_form_file.py [LOGO_PNG] [OUT]    (defaults: assets/logo.png, assets/frm_main.vlmform)
"""
import os
import struct
import sys
import zlib

MAGIC = b"VLMFORM\x1a"
VERSION = 1
KIND_BYTES = 1

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def text(s):
    b = s.encode("utf-8")
    assert len(b) <= 0xFFFF
    return struct.pack("<H", len(b)) + b


def entry(key, kind, value):
    return text(key) + struct.pack("<BI", kind, len(value)) + value


def form_file(logo):
    # The main window: its caption and client size in twips, and aicAlphaImage1 at its place.
    body = text("FrmMain") + text("Quorvane - Velmora") + struct.pack("<ii", 5670, 2040)
    body += struct.pack("<I", 1)
    body += text("aicAlphaImage") + text("aicAlphaImage1") + struct.pack("<iiii", 120, 90, 1920, 1920)
    body += struct.pack("<I", 1) + entry("Image", KIND_BYTES, logo)
    head = MAGIC + struct.pack("<HHI", VERSION, 0, len(body))
    data = head + body
    return data + struct.pack("<I", zlib.crc32(data) & 0xFFFFFFFF)


def main():
    logo_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "assets", "logo.png")
    out_path = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "assets", "frm_main.vlmform")
    with open(logo_path, "rb") as f:
        logo = f.read()
    with open(out_path, "wb") as f:
        f.write(form_file(logo))


if __name__ == "__main__":
    main()
