/*
 * Reads a grayscale image from disk into a GrayImage, with the header deciding how many bytes may
 * be read. LoadGrayImage opens the file, checks its type and reads a first block; from the
 * signature and header in that block it works out the expected length, reads the rest and hands
 * the whole buffer to the PGM or PNG decoder. The decoders check the buffer again themselves and
 * fill the output as their last step, so a failed load leaves the caller's image as it was.
 */
#include "Image.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>


namespace replay {
namespace {

// Each side is held to INT32_MAX before the product counts, so w * h cannot overflow int64_t and
// both sides fit GrayImage's int32_t fields. 8192 x 8192 gives 67108864, exactly kMaxImagePixels,
// and passes; 8192 x 8193 is refused.
bool SizeOk(int64_t w, int64_t h, std::string& error) {
    if (w <= 0 || h <= 0) {
        error = "image has no pixels";
        return false;
    }
    if (w > INT32_MAX || h > INT32_MAX || w * h > kMaxImagePixels) {
        error = "image is too large (" + std::to_string(w) + " x " + std::to_string(h) + ")";
        return false;
    }
    return true;
}

// PGM header: "P5", then width, height and maxval as decimal numbers separated
// by white space and '#' comments, then exactly one white-space byte. pos
// becomes the offset of the raster.
bool PgmHeader(const std::vector<uint8_t>& d, int64_t& w, int64_t& h, size_t& pos, std::string& error) {
    // Steps over the two signature bytes, which LoadGrayImage has already matched. For "P5\n4
    // 3\n255\n" the last number ends at offset 10 and pos finishes at 11; with 12 pixel bytes the
    // file must then be 23 bytes long.
    pos = 2;
    auto skipSpace = [&]() {
        while (pos < d.size()) {
            // The inner loop stops on the newline, not after it; the next turn takes that newline
            // as white space, so several comment lines in a row are skipped.
            if (d[pos] == '#') {
                while (pos < d.size() && d[pos] != '\n') ++pos;
            } else if (d[pos] == ' ' || d[pos] == '\t' || d[pos] == '\n' || d[pos] == '\r' ||
                       d[pos] == '\v' || d[pos] == '\f') {
                ++pos;
            } else {
                break;
            }
        }
    };
    auto number = [&](int64_t& v) {
        skipSpace();
        if (pos >= d.size() || d[pos] < '0' || d[pos] > '9') return false;
        v = 0;
        while (pos < d.size() && d[pos] >= '0' && d[pos] <= '9') {
            v = v * 10 + (d[pos] - '0');
            // Tested after each digit, so v is below 2^31 before the next multiplication and a
            // long run of digits cannot overflow int64_t.
            if (v > INT32_MAX) return false;
            ++pos;
        }
        return true;
    };
    int64_t maxval = 0;
    if (!number(w) || !number(h) || !number(maxval)) {
        error = "damaged PGM header";
        return false;
    }
    if (maxval < 1 || maxval > 65535) {
        error = "damaged PGM header (maxval " + std::to_string(maxval) + ")";
        return false;
    }
    // A larger maxval is legal PGM but stores two bytes a sample, so the raster would no longer be
    // the w * h bytes the callers count on.
    if (maxval > 255) {
        error = "not an 8-bit image (PGM maxval " + std::to_string(maxval) + ")";
        return false;
    }
    if (!SizeOk(w, h, error)) return false;
    // Keeps pos at most d.size() after the step below; the callers subtract pos from a size in
    // unsigned arithmetic, which would wrap otherwise.
    if (pos >= d.size()) {
        error = "truncated PGM file";
        return false;
    }
    ++pos;  // the single white-space byte before the raster
    return true;
}

bool DecodePgm(const std::vector<uint8_t>& d, GrayImage& out, std::string& error) {
    int64_t w = 0, h = 0;
    size_t pos = 0;
    if (!PgmHeader(d, w, h, pos, error)) return false;
    const size_t n = static_cast<size_t>(w * h);
    if (d.size() - pos < n) {
        error = "truncated PGM file (" + std::to_string(d.size() - pos) + " of " + std::to_string(n) +
                " pixel bytes)";
        return false;
    }
    out.width = static_cast<int32_t>(w);
    out.height = static_cast<int32_t>(h);
    // Samples are copied as stored and not scaled by maxval: a file with maxval 100 keeps values
    // from 0 to 100.
    out.pixels.assign(d.begin() + static_cast<std::ptrdiff_t>(pos),
                      d.begin() + static_cast<std::ptrdiff_t>(pos + n));
    return true;
}

// Each byte is widened before its shift, because a plain uint8_t would become a signed int and
// 0x80 << 24 does not fit one.
uint32_t Be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The IHDR chunk must come first in a PNG file; its bit depth and colour type
// decide whether the file is an 8-bit grayscale image before libpng decodes it.
bool DecodePng(const std::vector<uint8_t>& d, GrayImage& out, std::string& error) {
    // 33 bytes are the signature (8), the chunk's length and type (8), the IHDR data (13) and its
    // CRC (4), so the fixed offsets read below are within the buffer.
    if (d.size() < 33 || std::memcmp(d.data() + 12, "IHDR", 4) != 0) {
        error = "damaged PNG file";
        return false;
    }
    // Held in int64_t so that a side of 2^31 or more stays positive and is refused by SizeOk as
    // too large.
    const int64_t w = Be32(d.data() + 16);
    const int64_t h = Be32(d.data() + 20);
    const int depth = d[24];
    const int colour = d[25];
    if (colour != 0) {
        error = "not a grayscale image (PNG colour type " + std::to_string(colour) + ")";
        return false;
    }
    if (depth != 8) {
        error = "not an 8-bit image (PNG bit depth " + std::to_string(depth) + ")";
        return false;
    }
    if (!SizeOk(w, h, error)) return false;

    png_image img;
    // libpng's simplified API wants the struct zeroed and its version set before the first call.
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, d.data(), d.size())) {
        error = std::string("damaged PNG file (") + img.message + ")";
        png_image_free(&img);
        return false;
    }
    // The format must be set before PNG_IMAGE_SIZE, which computes the buffer size from it; this
    // one takes one byte a pixel.
    img.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(img));
    // The size tests come first, so libpng writes into the buffer only once it is known to hold w
    // * h bytes. A row stride of 0 means rows without padding.
    if (img.width != w || img.height != h || pixels.size() != static_cast<size_t>(w * h) ||
        !png_image_finish_read(&img, nullptr, pixels.data(), 0, nullptr)) {
        error = std::string("damaged PNG file (") + img.message + ")";
        png_image_free(&img);
        return false;
    }
    png_image_free(&img);
    out.width = static_cast<int32_t>(w);
    out.height = static_cast<int32_t>(h);
    out.pixels = std::move(pixels);
    return true;
}

}  // namespace

namespace {

const uint8_t kPngSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Appends up to want bytes from fd to data; false on a read error.
bool ReadUpTo(int fd, size_t want, std::vector<uint8_t>& data) {
    // Grows the vector to the full request, then cuts it to what arrived. End of file is no error
    // here, so callers must compare the size themselves.
    const size_t start = data.size();
    data.resize(start + want);
    size_t got = 0;
    while (got < want) {
        const ssize_t n = read(fd, data.data() + start + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    data.resize(start + got);
    return true;
}

// Closes the descriptor on every return path of LoadGrayImage; a failed open leaves -1, which is
// skipped.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

// Only a regular file is read (a device or FIFO could give bytes without end
// or none ever), and no more of it than the size its header gives: a PGM
// exactly its header and raster, a PNG no more than an image of that size
// can take even stored uncompressed (plus room for ancillary chunks).
bool LoadGrayImage(const std::string& path, GrayImage& out, std::string& error) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang before its type could be
    // checked. The flag is cleared again once the file is known to be regular.
    FdCloser f{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (f.fd < 0) {
        error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Asks the open descriptor and not the path, so the file checked is the file read even if the
    // path is replaced in between.
    if (fstat(f.fd, &st) != 0) {
        error = "cannot read '" + path + "': " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "cannot read '" + path + "': " + std::strerror(EISDIR);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file (a device, FIFO or socket): '" + path + "'";
        return false;
    }
    const int flags = fcntl(f.fd, F_GETFL);
    if (flags >= 0) fcntl(f.fd, F_SETFL, flags & ~O_NONBLOCK);
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    std::vector<uint8_t> data;
    constexpr size_t kHead = 64 * 1024;  // room for a PGM header with comments
    auto readError = [&]() {
        error = "cannot read '" + path + "': " + std::strerror(errno);
        return false;
    };
    if (!ReadUpTo(f.fd, static_cast<size_t>(std::min<uint64_t>(size, kHead)), data)) return readError();

    uint64_t expected = 0;
    bool png = false;
    if (data.size() >= 8 && std::memcmp(data.data(), kPngSig, 8) == 0) {
        if (data.size() < 33 || std::memcmp(data.data() + 12, "IHDR", 4) != 0) {
            error = "damaged PNG file";
            return false;
        }
        const int64_t w = Be32(data.data() + 16), h = Be32(data.data() + 20);
        if (!SizeOk(w, h, error)) return false;
        // Each row counts as w samples plus one filter byte, doubled, with 1 MiB on top: 100 x 50
        // allows 2 * 50 * 101 + 1048576 = 1058676 bytes.
        const uint64_t cap = 2 * static_cast<uint64_t>(h) * static_cast<uint64_t>(w + 1) + (1u << 20);
        if (size > cap) {
            error = "PNG file larger than a " + std::to_string(w) + " x " + std::to_string(h) + " image can be (" +
                    std::to_string(size) + " bytes)";
            return false;
        }
        expected = size;
        png = true;
    } else if (data.size() >= 2 && data[0] == 'P' && data[1] == '5') {
        int64_t w = 0, h = 0;
        size_t pos = 0;
        if (!PgmHeader(data, w, h, pos, error)) return false;
        const uint64_t n = static_cast<uint64_t>(w * h);
        expected = pos + n;
        if (size < expected) {
            error = "truncated PGM file (" + std::to_string(size - pos) + " of " + std::to_string(n) +
                    " pixel bytes)";
            return false;
        }
        // An exact length is required, so a file holding several PGM images one after another is
        // refused too.
        if (size > expected) {
            error = "PGM file has " + std::to_string(size - expected) + " bytes after its " + std::to_string(w) +
                    " x " + std::to_string(h) + " raster";
            return false;
        }
    } else if (data.size() >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '7') {
        error = std::string("unsupported image type P") + char(data[1]) + " (only binary PGM P5 or PNG)";
        return false;
    } else {
        error = "not a PGM (P5) or PNG image";
        return false;
    }
    // The rest, and one byte more to see a file that grew meanwhile.
    if (expected > data.size() && !ReadUpTo(f.fd, static_cast<size_t>(expected - data.size()), data))
        return readError();
    // At the expected end this read finds nothing and extra stays empty; a byte in it means the
    // file grew, while data shorter than expected means it shrank.
    std::vector<uint8_t> extra;
    if (!ReadUpTo(f.fd, 1, extra)) return readError();
    if (data.size() != expected || !extra.empty()) {
        error = "'" + path + "' changed while it was read";
        return false;
    }
    return png ? DecodePng(data, out, error) : DecodePgm(data, out, error);
}

}  // namespace replay
