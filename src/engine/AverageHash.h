// The 12x12 average hash of an 8-bit luma plane: the middle 60 % of the
// image in each direction is cut into 12 x 12 cells, each cell is averaged,
// and a cell's bit is 1 when its average lies strictly above the mean of the
// 144 averages.
//
// Cell sums are taken in integers wherever that equals the float32 sum of
// the pixels in row order (every partial sum stays at or below 2^24, so no
// float addition rounds); a cell whose sum passes 2^24 is summed again in
// float32, row by row and left to right, so the result never depends on the
// shortcut.
//
// The integer sums come from one of several kernels: vector kernels (SSE2,
// AVX2 where the processor has it, NEON) and a portable one. All give the
// same exact sums; the best one the processor runs is chosen once.
#ifndef KYVORA_ENGINE_AVERAGEHASH_H
#define KYVORA_ENGINE_AVERAGEHASH_H

#include <cstdint>

namespace kyvora {

class AverageHash {
public:
    static constexpr int32_t kGrid = 12;
    static constexpr int32_t kCells = kGrid * kGrid;
    // Below this size a cell would hold no pixel in that direction.
    static constexpr int32_t kMinSide = 20;

    struct Geometry {
        int32_t x0;  // left column of the region
        int32_t y0;  // top row of the region
        int32_t cw;  // cell width
        int32_t ch;  // cell height
    };

    // The cell-sum kernels. A kernel is available when it is built for this
    // architecture and the processor runs it.
    enum class Kernel : int32_t { kPortable = 0, kSse2 = 1, kAvx2 = 2, kNeon = 3 };
    static constexpr int32_t kKernelCount = 4;
    static bool KernelAvailable(Kernel kernel);
    // The kernel CellValues uses: the fastest available one, chosen on the
    // first call.
    static Kernel BestKernel();
    static const char* KernelName(Kernel kernel);

    // x0 = int(w * 0.2), y0 = int(h * 0.2), cw = int(w * 0.6 / 12),
    // ch = int(h * 0.6 / 12), all products in float32.
    static Geometry GetGeometry(int32_t width, int32_t height);

    // True when both sides are at least kMinSide, every cell holds a pixel
    // and the 12 x 12 cells lie inside the plane.
    static bool IsUsable(int32_t width, int32_t height);

    // The 144 cell averages int(sum / (cw * ch)), row-major. src holds
    // width x height bytes with a row length of width; g comes from
    // GetGeometry of a usable size.
    static void CellValues(const uint8_t* src, int32_t width, const Geometry& g, int32_t* cells);
    // The same with the given kernel, which must be available.
    static void CellValuesWith(Kernel kernel, const uint8_t* src, int32_t width, const Geometry& g, int32_t* cells);

    // bits[i] = 1 when cells[i] is strictly above the mean of the 144
    // values (summed in float32 in index order, divided by 144.0), else 0.
    static void Bits(const int32_t* cells, int32_t* bits);

    // The whole hash into hash[0..143]. False, with hash untouched, when src
    // is null or the size is not usable.
    static bool Compute(const uint8_t* src, int32_t width, int32_t height, int32_t* hash);
    // The same with the given kernel's sums (the portable one when the
    // kernel is not available).
    static bool ComputeWith(Kernel kernel, const uint8_t* src, int32_t width, int32_t height, int32_t* hash);
};

}  // namespace kyvora

#endif
