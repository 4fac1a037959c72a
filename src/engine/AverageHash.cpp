#include "engine/AverageHash.h"

#include <cstddef>
#include <cstring>

namespace kyvora {

namespace {

// Largest integer up to which every float32 addition of integers is exact.
constexpr uint64_t kExactFloatSum = uint64_t{1} << 24;
// Bytes summed into one 32-bit accumulator before it is folded into 64 bits
// (255 * 2^20 stays below 2^32).
constexpr size_t kChunk = size_t{1} << 20;
constexpr int kLanes = 16;

// Sum of n bytes. The fixed 16-lane block is the shape the compiler turns
// into vector adds at the default optimisation level.
inline uint32_t ChunkSum(const uint8_t* p, size_t n) {
    uint32_t acc[kLanes] = {};
    size_t x = 0;
    for (; x + kLanes <= n; x += kLanes) {
        for (int t = 0; t < kLanes; ++t) acc[t] += p[x + t];
    }
    uint32_t s = 0;
    for (int t = 0; t < kLanes; ++t) s += acc[t];
    for (; x < n; ++x) s += p[x];
    return s;
}

inline uint64_t RowSum(const uint8_t* p, size_t n) {
    uint64_t s = 0;
    for (size_t off = 0; off < n; off += kChunk) {
        const size_t len = (n - off < kChunk) ? (n - off) : kChunk;
        s += ChunkSum(p + off, len);
    }
    return s;
}

// The cell sum in float32, rows top to bottom, each row left to right.
float FloatOrderCellSum(const uint8_t* src, size_t width, size_t x, size_t y, size_t cw, size_t ch) {
    float sum = 0.0f;
    for (size_t r = 0; r < ch; ++r) {
        const uint8_t* row = src + (y + r) * width + x;
        for (size_t c = 0; c < cw; ++c) sum += static_cast<float>(row[c]);
    }
    return sum;
}

}  // namespace

AverageHash::Geometry AverageHash::GetGeometry(int32_t width, int32_t height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    Geometry g;
    g.x0 = static_cast<int32_t>(w * 0.2f);
    g.y0 = static_cast<int32_t>(h * 0.2f);
    g.cw = static_cast<int32_t>(w * 0.6f / 12.0f);
    g.ch = static_cast<int32_t>(h * 0.6f / 12.0f);
    return g;
}

bool AverageHash::IsUsable(int32_t width, int32_t height) {
    if (width < kMinSide || height < kMinSide) return false;
    const Geometry g = GetGeometry(width, height);
    if (g.cw < 1 || g.ch < 1 || g.x0 < 0 || g.y0 < 0) return false;
    return static_cast<int64_t>(g.x0) + int64_t{kGrid} * g.cw <= width &&
           static_cast<int64_t>(g.y0) + int64_t{kGrid} * g.ch <= height;
}

void AverageHash::CellValues(const uint8_t* src, int32_t width, const Geometry& g, int32_t* cells) {
    const size_t w = static_cast<size_t>(width);
    const size_t cw = static_cast<size_t>(g.cw);
    const size_t ch = static_cast<size_t>(g.ch);
    const size_t x0 = static_cast<size_t>(g.x0);
    const size_t y0 = static_cast<size_t>(g.y0);
    // cw * ch as the formula's divisor, converted to float32 once.
    const float area = static_cast<float>(static_cast<int64_t>(g.cw) * g.ch);
    for (int32_t i = 0; i < kGrid; ++i) {
        uint64_t sums[kGrid] = {};
        const size_t top = y0 + static_cast<size_t>(i) * ch;
        for (size_t r = 0; r < ch; ++r) {
            const uint8_t* row = src + (top + r) * w + x0;
            for (int32_t j = 0; j < kGrid; ++j) sums[j] += RowSum(row + static_cast<size_t>(j) * cw, cw);
        }
        for (int32_t j = 0; j < kGrid; ++j) {
            const float sum = (sums[j] <= kExactFloatSum)
                                  ? static_cast<float>(sums[j])
                                  : FloatOrderCellSum(src, w, x0 + static_cast<size_t>(j) * cw, top, cw, ch);
            cells[i * kGrid + j] = static_cast<int32_t>(sum / area);
        }
    }
}

void AverageHash::Bits(const int32_t* cells, int32_t* bits) {
    float total = 0.0f;
    for (int32_t k = 0; k < kCells; ++k) total += static_cast<float>(cells[k]);
    const double mean = total / 144.0;
    for (int32_t k = 0; k < kCells; ++k) bits[k] = (static_cast<float>(cells[k]) > mean) ? 1 : 0;
}

bool AverageHash::Compute(const uint8_t* src, int32_t width, int32_t height, int32_t* hash) {
    if (src == nullptr || hash == nullptr || !IsUsable(width, height)) return false;
    int32_t cells[kCells];
    CellValues(src, width, GetGeometry(width, height), cells);
    int32_t bits[kCells];
    Bits(cells, bits);
    std::memcpy(hash, bits, sizeof(bits));
    return true;
}

}  // namespace kyvora
