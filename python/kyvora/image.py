"""8-bit grayscale images for the analysis plane: PGM (P5) and PNG, with the
checks and messages of kyvora-replay's reader."""

import errno
import math
import os
import stat
import struct
import zlib

import numpy as np

MAX_IMAGE_PIXELS = 64 * 1024 * 1024
_PNG_SIG = b"\x89PNG\r\n\x1a\n"


class ImageError(ValueError):
    pass


def _size_ok(w, h):
    if w <= 0 or h <= 0:
        raise ImageError("image has no pixels")
    if w > 0x7FFFFFFF or h > 0x7FFFFFFF or w * h > MAX_IMAGE_PIXELS:
        raise ImageError("image is too large (%d x %d)" % (w, h))


def _pgm_header(d):
    """Width, height and the raster's offset of a P5 file: "P5", then width,
    height and maxval as decimal numbers separated by white space and '#'
    comments, then exactly one white-space byte."""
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
    return w, h, pos + 1


def _decode_pgm(d):
    w, h, pos = _pgm_header(d)
    need = w * h
    if len(d) - pos < need:
        raise ImageError("truncated PGM file (%d of %d pixel bytes)" % (len(d) - pos, need))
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


_HEAD = 64 * 1024  # room for a PGM header with comments


def _read_up_to(fd, want):
    chunks, got = [], 0
    while got < want:
        b = os.read(fd, min(want - got, 1 << 20))
        if not b:
            break
        chunks.append(b)
        got += len(b)
    return b"".join(chunks)


def load_gray_image(path):
    """The image as a (height, width) uint8 array; ImageError with a short
    reason when it is not an 8-bit grayscale PGM (P5) or PNG. Only a regular
    file is read (a device or FIFO could give bytes without end, or none
    ever), and no more of it than its header's size allows: a PGM exactly
    its header and raster, a PNG no more than an image of that size can take
    even stored uncompressed (plus room for ancillary chunks)."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_CLOEXEC | os.O_NONBLOCK)
    except OSError as e:
        raise ImageError("cannot open '%s': %s" % (path, e.strerror or e)) from None
    try:
        try:
            st = os.fstat(fd)
            if stat.S_ISDIR(st.st_mode):
                raise ImageError("cannot read '%s': %s" % (path, os.strerror(errno.EISDIR)))
            if not stat.S_ISREG(st.st_mode):
                raise ImageError("not a regular file (a device, FIFO or socket): '%s'" % path)
            os.set_blocking(fd, True)
            size = st.st_size
            d = _read_up_to(fd, min(size, _HEAD))
            if d[:8] == _PNG_SIG:
                if len(d) < 33 or d[12:16] != b"IHDR":
                    raise ImageError("damaged PNG file")
                w, h = struct.unpack(">II", d[16:24])
                _size_ok(w, h)
                cap = 2 * h * (w + 1) + (1 << 20)
                if size > cap:
                    raise ImageError("PNG file larger than a %d x %d image can be (%d bytes)" % (w, h, size))
                expected, png = size, True
            elif d[:2] == b"P5":
                w, h, pos = _pgm_header(d)
                expected, png = pos + w * h, False
                if size < expected:
                    raise ImageError("truncated PGM file (%d of %d pixel bytes)" % (size - pos, w * h))
                if size > expected:
                    raise ImageError("PGM file has %d bytes after its %d x %d raster" % (size - expected, w, h))
            elif len(d) >= 2 and d[0:1] == b"P" and 0x31 <= d[1] <= 0x37:
                raise ImageError("unsupported image type P%s (only binary PGM P5 or PNG)" % chr(d[1]))
            else:
                raise ImageError("not a PGM (P5) or PNG image")
            # The rest, and one byte more to see a file that grew meanwhile.
            if expected > len(d):
                d += _read_up_to(fd, expected - len(d))
            if len(d) != expected or _read_up_to(fd, 1):
                raise ImageError("'%s' changed while it was read" % path)
        except OSError as e:
            raise ImageError("cannot read '%s': %s" % (path, e.strerror or e)) from None
    finally:
        os.close(fd)
    return _decode_png(d) if png else _decode_pgm(d)
