#!/usr/bin/env python3
"""Writes a C++ source that holds PNG icons as raw RGBA bytes, so that the
window needs no PNG reader: quillon::window::kIconWidth, kIconHeight and
kIconRgba (width * height * 4 bytes, row by row) for the first file, and
kIcons, kIconCount for all of them, the first included. With no input file
the icon is 0 x 0 (a window without one) and kIconCount is 0.

    icon_rgba.py OUTPUT [INPUT.png ...]

Reads 8-bit RGB and RGBA PNG files without interlace, with any of the five
line filters (what image tools write for icons); anything else is an error
that stops the build.
"""
import struct
import sys
import zlib


def fail(path, why):
    sys.exit(f"icon_rgba.py: {path}: {why}")


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(path, "not a PNG file")
    at, width, height, channels, compressed = 8, 0, 0, 0, b""
    while True:
        if len(data) - at < 12:
            fail(path, "the file ends early")
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            fail(path, f"the check sum of chunk {kind!r} is wrong")
        if kind == b"IHDR":
            width, height, depth, colour, method, filtering, interlace = struct.unpack(">IIBBBBB", body)
            channels = {2: 3, 6: 4}.get(colour, 0)
            if depth != 8 or channels == 0 or method or filtering or interlace:
                fail(path, "only 8-bit RGB and RGBA files without interlace are read")
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
        elif not kind[0] & 0x20:
            fail(path, f"critical chunk {kind!r} is not read here")
        at += 12 + length
    if channels == 0:
        fail(path, "no header")
    raw = zlib.decompress(compressed)
    stride = width * channels
    if len(raw) != (stride + 1) * height:
        fail(path, "the image data has the wrong size")
    rgba, up = bytearray(), bytearray(stride)
    for y in range(height):
        filt, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if filt > 4:
            fail(path, "unknown line filter")
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = up[i]
            c = up[i - channels] if i >= channels else 0
            add = (0, a, b, (a + b) // 2, paeth(a, b, c))[filt]
            line[i] = (line[i] + add) & 0xFF
        for x in range(width):
            px = line[x * channels:(x + 1) * channels]
            rgba += px[:3] + (px[3:4] if channels == 4 else b"\xff")
        up = line
    return width, height, bytes(rgba)


def array(name, rgba):
    rows = [", ".join(f"0x{b:02x}" for b in rgba[i:i + 16]) for i in range(0, len(rgba), 16)]
    return (f"const std::uint8_t {name}[] = {{\n" + "".join(f"    {r},\n" for r in rows) +
            "    0};\n")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    output, inputs = sys.argv[1], sys.argv[2:]
    icons = [decode(path) for path in inputs]
    names = [path.replace("\\", "/").rsplit("/", 1)[-1] for path in inputs]
    sizes = ", ".join(f"{w} x {h}" for w, h, _ in icons)
    made = f"{', '.join(names)} ({sizes})" if icons else "nothing (the build found no icon)"
    width, height, rgba = icons[0] if icons else (0, 0, b"")
    text = (f"// Made from {made} by the build; do not edit.\n"
            "#include \"frontends/window/icon.hpp\"\n\n"
            "namespace quillon::window {\n"
            f"const int kIconWidth = {width};\n"
            f"const int kIconHeight = {height};\n" + array("kIconRgba", rgba))
    for i, (_, _, pixels) in enumerate(icons[1:], 1):
        text += array(f"kIconRgba{i}", pixels)
    entries = "".join(f"    {{{w}, {h}, {'kIconRgba' + (str(i) if i else '')}}},\n"
                      for i, (w, h, _) in enumerate(icons))
    text += (f"const IconImage kIcons[] = {{\n{entries}    {{0, 0, nullptr}}}};\n"
             f"const int kIconCount = {len(icons)};\n"
             "}  // namespace quillon::window\n")
    try:
        with open(output, encoding="ascii") as f:
            if f.read() == text:
                return  # unchanged: nothing to rebuild
    except OSError:
        pass
    with open(output, "w", encoding="ascii") as f:
        f.write(text)


if __name__ == "__main__":
    main()
