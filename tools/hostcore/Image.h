// 8-bit grayscale images for the analysis plane: PGM (P5) and PNG.
#ifndef KYVORA_HOSTCORE_IMAGE_H
#define KYVORA_HOSTCORE_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

namespace replay {

struct GrayImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // width x height, rows one after another
};

// Largest accepted image, in pixels; an analysis image is small, a header
// that claims more is treated as damaged.
constexpr int64_t kMaxImagePixels = 64LL * 1024 * 1024;

// Loads an 8-bit grayscale PGM (P5, maxval at most 255) or PNG (colour type
// gray, bit depth 8) chosen by the file's signature. On failure returns false
// and puts a short reason into error.
bool LoadGrayImage(const std::string& path, GrayImage& out, std::string& error);

}  // namespace replay

#endif
