"""8-bit grayscale images for the analysis plane: PGM (P5) and PNG, with the
checks and messages of kyvora-replay's reader."""

import math
import os
import stat
import struct
import zlib

import numpy as np

MAX_IMAGE_PIXELS = 64 * 1024 * 1024
# Largest image file read: the largest plane, PNG's worst case and headers.
MAX_FILE_BYTES = 2 * MAX_IMAGE_PIXELS + (1 << 20)
_PNG_SIG = b"\x89PNG\r\n\x1a\n"


class ImageError(ValueError):
    pass


def _size_ok(w, h):
    if w <= 0 or h <= 0:
        raise ImageError("image has no pixels")
    if w > 0x7FFFFFFF or h > 0x7FFFFFFF or w * h > MAX_IMAGE_PIXELS:
        raise ImageError("image is too large (%d x %d)" % (w, h))


def _decode_pgm(d):
    pos = 2
    n = len(d)

    def skip():
        nonlocal pos
        while pos < n:
            c = d[pos]
            if c == 0x23:  # '#'
                while pos < n and d[pos] != 0x0A:
                    pos += 1
            elif c in b" \t\n\r\v\f":
                pos += 1
            else:
                break

    def number():
        nonlocal pos
        skip()
        if pos >= n or not 0x30 <= d[pos] <= 0x39:
            return None
        v = 0
        while pos < n and 0x30 <= d[pos] <= 0x39:
            v = v * 10 + d[pos] - 0x30
            if v > 0x7FFFFFFF:
                return None
            pos += 1
        return v

    w = number()
    h = number() if w is not None else None
    maxval = number() if h is not None else None
    if maxval is None:
        raise ImageError("damaged PGM header")
    if maxval < 1 or maxval > 65535:
        raise ImageError("damaged PGM header (maxval %d)" % maxval)
    if maxval > 255:
        raise ImageError("not an 8-bit image (PGM maxval %d)" % maxval)
    _size_ok(w, h)
    if pos >= n:
        raise ImageError("truncated PGM file")
    pos += 1
    need = w * h
    if n - pos < need:
        raise ImageError("truncated PGM file (%d of %d pixel bytes)" % (n - pos, need))
    return np.frombuffer(d, np.uint8, need, pos).reshape(h, w).copy()


def _unfilter(raw, w, h):
    """Reverses the PNG row filters of an 8-bit one-channel image."""
    out = np.zeros((h, w), np.uint8)
    stride = w + 1
    if len(raw) < stride * h:
        raise ImageError("damaged PNG file (image data too short)")
    prev = np.zeros(w, np.int32)
    for y in range(h):
        ft = raw[y * stride]
        row = np.frombuffer(raw, np.uint8, w, y * stride + 1).astype(np.int32)
        if ft == 0:
            cur = row
        elif ft == 1:
            cur = np.cumsum(row) & 0xFF  # Sub: running sum modulo 256
        elif ft == 2:
            cur = (row + prev) & 0xFF
        elif ft in (3, 4):
            left = 0
            upleft = 0
            r = row.tolist()
            up = prev.tolist()
            c = [0] * w
            for x in range(w):
                b = up[x]
                if ft == 3:
                    p = (left + b) >> 1
                else:
                    pa, pb, pc = abs(b - upleft), abs(left - upleft), abs(left + b - 2 * upleft)
                    p = left if pa <= pb and pa <= pc else (b if pb <= pc else upleft)
                left = (r[x] + p) & 0xFF
                c[x] = left
                upleft = b
            cur = np.array(c, np.int32)
        else:
            raise ImageError("damaged PNG file (filter type %d)" % ft)
        out[y] = cur
        prev = cur
    return out


_ADAM7 = ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2))


def _decode_png(d):
    if len(d) < 33 or d[12:16] != b"IHDR":
        raise ImageError("damaged PNG file")
    w, h = struct.unpack(">II", d[16:24])
    depth, colour, compression, filtering, interlace = d[24], d[25], d[26], d[27], d[28]
    if colour != 0:
        raise ImageError("not a grayscale image (PNG colour type %d)" % colour)
    if depth != 8:
        raise ImageError("not an 8-bit image (PNG bit depth %d)" % depth)
    _size_ok(w, h)
    if compression != 0 or filtering != 0 or interlace > 1:
        raise ImageError("damaged PNG file (unknown compression, filter or interlace method)")
    pos = 8
    idat = []
    gamma = None  # the file's gAMA value; None without one, or with sRGB
    srgb = False
    while pos + 8 <= len(d):
        length, kind = struct.unpack(">I4s", d[pos:pos + 8])
        body = d[pos + 8:pos + 8 + length]
        if len(body) != length or pos + 12 + length > len(d):
            raise ImageError("damaged PNG file (truncated chunk)")
        if zlib.crc32(kind + body) != struct.unpack(">I", d[pos + 8 + length:pos + 12 + length])[0]:
            raise ImageError("damaged PNG file (CRC error in %s)" % kind.decode("latin-1"))
        if kind == b"IDAT":
            idat.append(body)
        elif kind == b"gAMA" and not idat and len(body) == 4 and gamma is None:
            gamma = struct.unpack(">I", body)[0]
        elif kind == b"sRGB" and not idat:
            srgb = True
        elif kind == b"IEND":
            break
        pos += 12 + length
    try:
        raw = zlib.decompress(b"".join(idat))
    except zlib.error as e:
        raise ImageError("damaged PNG file (%s)" % e)
    if interlace == 0:
        return _to_srgb(_unfilter(raw, w, h), None if srgb else gamma)
    out = np.zeros((h, w), np.uint8)
    off = 0
    for x0, y0, dx, dy in _ADAM7:
        pw = (w - x0 + dx - 1) // dx
        ph = (h - y0 + dy - 1) // dy
        if pw <= 0 or ph <= 0:
            continue
        n = (pw + 1) * ph
        out[y0::dy, x0::dx] = _unfilter(raw[off:off + n], pw, ph)
        off += n
    return _to_srgb(out, None if srgb else gamma)


def _to_srgb(img, gamma):
    """The plane in the sRGB gamma the reference reader (libpng's simplified
    API, 8-bit gray) hands out: a file gamma far enough from sRGB's is
    corrected with libpng's fixed-point exponent and 8-bit table; a gAMA
    value out of libpng's range is ignored."""
    if gamma is None or not 16 <= gamma <= 625000000:
        return img
    exponent = math.floor(1e15 / (gamma * 220000.0) + 0.5)  # 1e5 fixed point
    if abs(exponent - 100000) <= 5000:
        return img
    table = np.floor(255.0 * np.power(np.arange(256) / 255.0, exponent * 1e-5) + 0.5).astype(np.uint8)
    return table[img]


def load_gray_image(path):
    """The image as a (height, width) uint8 array; ImageError with a short
    reason when it is not an 8-bit grayscale PGM (P5) or PNG."""
    try:
        st = os.stat(path)
    except OSError as e:
        raise ImageError("cannot open '%s': %s" % (path, e.strerror or e))
    # A device or pipe would be read without end.
    if not stat.S_ISREG(st.st_mode):
        raise ImageError("'%s' is not a regular file" % path)
    if st.st_size > MAX_FILE_BYTES:
        raise ImageError("image file is too large (%d bytes)" % st.st_size)
    try:
        with open(path, "rb") as f:
            d = f.read(MAX_FILE_BYTES + 1)
    except OSError as e:
        raise ImageError("cannot open '%s': %s" % (path, e.strerror or e))
    if d[:8] == _PNG_SIG:
        return _decode_png(d)
    if d[:2] == b"P5":
        return _decode_pgm(d)
    if len(d) >= 2 and d[0:1] == b"P" and 0x31 <= d[1] <= 0x37:
        raise ImageError("unsupported image type P%s (only binary PGM P5 or PNG)" % chr(d[1]))
    raise ImageError("not a PGM (P5) or PNG image")
