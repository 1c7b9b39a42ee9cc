#!/usr/bin/env python3
"""Builds the machine's code page 437 fonts (8 x 8 and 8 x 16) from the PSF
console fonts of Debian's console-setup-linux package, looking each code page
437 character up by its Unicode code point in the fonts' Unicode tables.

usage: make_fonts.py FONTDIR OUTPUT.cpp
"""
import gzip
import os
import sys

# Codes 0..31 and 127 as a PC shows them.
LOW = [0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
       0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
       0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC]


def cp437_unicode(code):
    if code < 32:
        return LOW[code]
    if code == 127:
        return 0x2302
    return ord(bytes([code]).decode("cp437"))


# Glyphs also acceptable for a code point the fonts lack.
ALTERNATIVES = {0x2302: [0x0394], 0x00B5: [0x03BC], 0x03B2: [0x00DF], 0x2219: [0x00B7, 0x2022],
                0x220E: [0x25A0], 0x25A0: [0x220E, 0x25AE], 0x2205: [0x03C6], 0x03C6: [0x0278]}


def read_psf(path):
    data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    glyphs, table = [], {}
    if data[:2] == b"\x36\x04":  # PSF1
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        pos = 4
        for _ in range(count):
            glyphs.append(data[pos:pos + height])
            pos += height
        if mode & 2:
            for g in range(count):
                while True:
                    u = data[pos] | data[pos + 1] << 8
                    pos += 2
                    if u == 0xFFFF:
                        break
                    if u == 0xFFFE:
                        continue
                    table.setdefault(u, g)
        return 8, height, glyphs, table
    if data[:4] == b"\x72\xb5\x4a\x86":  # PSF2
        hdr = [int.from_bytes(data[i:i + 4], "little") for i in range(4, 32, 4)]
        _, hsize, flags, count, size, height, width = hdr
        pos = hsize
        for _ in range(count):
            glyphs.append(data[pos:pos + size])
            pos += size
        if flags & 1:
            g = 0
            while pos < len(data) and g < count:
                b = data[pos]
                if b == 0xFF:
                    g += 1
                    pos += 1
                    continue
                if b == 0xFE:
                    pos += 1
                    continue
                n = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
                ch = data[pos:pos + n].decode("utf-8", "replace")
                pos += n
                table.setdefault(ord(ch[0]), g)
        return width, height, glyphs, table
    raise SystemExit(f"{path}: not a PSF font")


def build(fontdir, height, names):
    fonts = []
    for n in names:
        p = os.path.join(fontdir, n)
        if os.path.exists(p):
            w, h, glyphs, table = read_psf(p)
            if w == 8 and h == height:
                fonts.append((n, glyphs, table))
    if not fonts:
        raise SystemExit(f"no {height}-line PSF font found in {fontdir}")
    out, missing = [], []
    for code in range(256):
        u = cp437_unicode(code)
        glyph = None
        if code in (0, 32, 255):
            glyph = bytes(height)
        # The Uni and Lat VGA fonts draw the double box lines single; the
        # full Greek set has them double, as a PC shows them.
        order = fonts
        if 0x2550 <= u <= 0x256C:
            order = sorted(fonts, key=lambda f: not f[0].startswith("FullGreek"))
        for cand in [u] + ALTERNATIVES.get(u, []):
            for _, glyphs, table in order:
                if glyph is None and cand in table:
                    glyph = glyphs[table[cand]]
        if glyph is None:
            missing.append(code)
            glyph = bytes(height)
        out.append(glyph)
    return out, missing


def block(code, height):
    """The block and shade characters, drawn as a PC draws them."""
    rows = []
    for y in range(height):
        if code == 176:
            rows.append(0x22 if y % 4 == 0 else 0x88 if y % 4 == 2 else 0x00)
        elif code == 177:
            rows.append(0x55 if y % 2 == 0 else 0xAA)
        elif code == 178:
            rows.append(0xDD if y % 2 == 0 else 0x77)
        elif code == 219:
            rows.append(0xFF)
        elif code == 220:
            rows.append(0xFF if y >= height // 2 else 0x00)
        elif code == 221:
            rows.append(0xF0)
        elif code == 222:
            rows.append(0x0F)
        elif code == 223:
            rows.append(0xFF if y < height // 2 else 0x00)
    return bytes(rows)


def fill_missing(glyphs, missing, height, other, other_missing):
    """Block characters are drawn; other gaps are taken from the other size,
    rows doubled (8 to 16) or pairs of rows merged (16 to 8)."""
    left = []
    for code in missing:
        if code in (176, 177, 178, 219, 220, 221, 222, 223):
            glyphs[code] = block(code, height)
        elif code not in other_missing:
            g = other[code]
            if height == 16:
                glyphs[code] = bytes(g[y // 2] for y in range(16))
            else:
                glyphs[code] = bytes(g[2 * y] | g[2 * y + 1] for y in range(8))
        else:
            left.append(code)
    return left


def main():
    fontdir, output = sys.argv[1], sys.argv[2]
    f8, m8 = build(fontdir, 8, ["Uni2-VGA8.psf.gz", "FullGreek-VGA8.psf.gz", "Lat15-VGA8.psf.gz", "Uni1-VGA8.psf.gz",
                                "Greek-VGA8.psf.gz", "Lat2-VGA8.psf.gz", "Lat7-VGA8.psf.gz"])
    f16, m16 = build(fontdir, 16, ["Uni2-VGA16.psf.gz", "FullGreek-VGA16.psf.gz", "Lat15-VGA16.psf.gz", "Uni1-VGA16.psf.gz",
                                   "Uni3-Fixed16.psf.gz", "Greek-VGA16.psf.gz", "Lat2-VGA16.psf.gz",
                                   "Lat7-VGA16.psf.gz"])
    # The two pointers of codes 16 and 17, drawn for the project where the
    # fonts have none.
    drawn = {16: bytes([0x80, 0xE0, 0xF8, 0xFE, 0xF8, 0xE0, 0x80, 0x00]),
             17: bytes([0x02, 0x0E, 0x3E, 0xFE, 0x3E, 0x0E, 0x02, 0x00])}
    for code, g in drawn.items():
        if code in m8:
            f8[code] = g
            m8.remove(code)
    m8b, m16b = list(m8), list(m16)
    m8 = fill_missing(f8, m8b, 8, f16, m16b)
    m16 = fill_missing(f16, m16b, 16, f8, m8b)
    for name, missing in (("8x8", m8), ("8x16", m16)):
        if missing:
            print(f"make_fonts: {name} lacks codes {missing}", file=sys.stderr)

    def arr(glyphs):
        return ",\n".join("  " + ", ".join(f"0x{b:02X}" for b in g) for g in glyphs)

    with open(output, "w") as f:
        f.write("// Generated by tools/make_fonts.py from console-setup-linux's PSF fonts.\n")
        f.write('#include "pc/font.hpp"\n\nnamespace quillon::pc {\n\n')
        f.write("const std::array<std::uint8_t, 256 * 8>& Font8x8() {\n")
        f.write("  static const std::array<std::uint8_t, 256 * 8> kFont = {\n" + arr(f8) + "};\n")
        f.write("  return kFont;\n}\n\n")
        f.write("const std::array<std::uint8_t, 256 * 16>& Font8x16() {\n")
        f.write("  static const std::array<std::uint8_t, 256 * 16> kFont = {\n" + arr(f16) + "};\n")
        f.write("  return kFont;\n}\n\n}  // namespace quillon::pc\n")


if __name__ == "__main__":
    main()
