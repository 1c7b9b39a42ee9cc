#!/usr/bin/env python3
"""Decodes an 8-bit RGB PNG without filters (what Quillon writes), checking
the signature, the IHDR fields, the chunk order and every chunk's CRC, and
writes the pixels as raw RGB bytes. Prints "ok WIDTH HEIGHT".

usage: png_to_rgb.py IN.png OUT.rgb
"""
import struct
import sys
import zlib


def main():
    data = open(sys.argv[1], 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'signature'
    pos, idat, w, h, types = 8, b'', 0, 0, []
    while pos < len(data):
        n, t = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        crc, = struct.unpack('>I', data[pos + 8 + n:pos + 12 + n])
        assert zlib.crc32(t + body) == crc, 'crc of ' + t.decode()
        types.append(t)
        if t == b'IHDR':
            w, h, depth, colour, comp, filt, inter = struct.unpack('>IIBBBBB', body)
            assert (depth, colour, comp, filt, inter) == (8, 2, 0, 0, 0), 'IHDR fields'
        if t == b'IDAT':
            idat += body
        pos += 12 + n
    assert types[0] == b'IHDR' and types[-1] == b'IEND', 'chunk order'
    raw = zlib.decompress(idat)
    stride = w * 3 + 1
    assert len(raw) == stride * h, 'size'
    rgb = bytearray()
    for y in range(h):
        assert raw[y * stride] == 0, 'filter'
        rgb += raw[y * stride + 1:(y + 1) * stride]
    open(sys.argv[2], 'wb').write(rgb)
    print('ok', w, h)


if __name__ == '__main__':
    main()
