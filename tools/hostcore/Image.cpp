#include "Image.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "FileUtil.h"

namespace replay {
namespace {

bool ReadFile(const std::string& path, std::vector<uint8_t>& data, std::string& error) {
    std::string text;
    if (!ReadText(path, text, error)) return false;
    data.assign(text.begin(), text.end());
    return true;
}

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
// by white space and '#' comments, then exactly one white-space byte.
bool DecodePgm(const std::vector<uint8_t>& d, GrayImage& out, std::string& error) {
    size_t pos = 2;
    auto skipSpace = [&]() {
        while (pos < d.size()) {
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
            if (v > INT32_MAX) return false;
            ++pos;
        }
        return true;
    };
    int64_t w = 0, h = 0, maxval = 0;
    if (!number(w) || !number(h) || !number(maxval)) {
        error = "damaged PGM header";
        return false;
    }
    if (maxval < 1 || maxval > 65535) {
        error = "damaged PGM header (maxval " + std::to_string(maxval) + ")";
        return false;
    }
    if (maxval > 255) {
        error = "not an 8-bit image (PGM maxval " + std::to_string(maxval) + ")";
        return false;
    }
    if (!SizeOk(w, h, error)) return false;
    if (pos >= d.size()) {
        error = "truncated PGM file";
        return false;
    }
    ++pos;  // the single white-space byte before the raster
    const size_t n = static_cast<size_t>(w * h);
    if (d.size() - pos < n) {
        error = "truncated PGM file (" + std::to_string(d.size() - pos) + " of " + std::to_string(n) +
                " pixel bytes)";
        return false;
    }
    out.width = static_cast<int32_t>(w);
    out.height = static_cast<int32_t>(h);
    out.pixels.assign(d.begin() + static_cast<std::ptrdiff_t>(pos),
                      d.begin() + static_cast<std::ptrdiff_t>(pos + n));
    return true;
}

uint32_t Be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The IHDR chunk must come first in a PNG file; its bit depth and colour type
// decide whether the file is an 8-bit grayscale image before libpng decodes it.
bool DecodePng(const std::vector<uint8_t>& d, GrayImage& out, std::string& error) {
    if (d.size() < 33 || std::memcmp(d.data() + 12, "IHDR", 4) != 0) {
        error = "damaged PNG file";
        return false;
    }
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
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, d.data(), d.size())) {
        error = std::string("damaged PNG file (") + img.message + ")";
        png_image_free(&img);
        return false;
    }
    img.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(img));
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

bool LoadGrayImage(const std::string& path, GrayImage& out, std::string& error) {
    std::vector<uint8_t> data;
    if (!ReadFile(path, data, error)) return false;
    static const uint8_t kPngSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (data.size() >= 8 && std::memcmp(data.data(), kPngSig, 8) == 0) return DecodePng(data, out, error);
    if (data.size() >= 2 && data[0] == 'P' && data[1] == '5') return DecodePgm(data, out, error);
    if (data.size() >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '7') {
        error = std::string("unsupported image type P") + char(data[1]) + " (only binary PGM P5 or PNG)";
        return false;
    }
    error = "not a PGM (P5) or PNG image";
    return false;
}

}  // namespace replay
