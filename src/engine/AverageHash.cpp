#include "engine/AverageHash.h"

#include <cstddef>
#include <cstring>

namespace kyvora {

namespace {

// Largest integer up to which every float32 addition of integers is exact.
constexpr uint64_t kExactFloatSum = uint64_t{1} << 24;
// Rows added into 16-bit column sums before they are flushed (257 * 255 = 65535).
constexpr size_t kStripRows = 257;
// Columns summed at a time; the column sums live on the stack.
constexpr size_t kColChunk = 4096;
constexpr size_t kLanes = 16;

// col[x] += row[x]. The fixed 16-lane blocks are the shape the compiler
// turns into vector adds at the default optimisation level.
inline void AddRow(uint16_t* __restrict col, const uint8_t* __restrict row, size_t len) {
    size_t x = 0;
    for (; x + kLanes <= len; x += kLanes) {
        for (size_t t = 0; t < kLanes; ++t) col[x + t] = static_cast<uint16_t>(col[x + t] + row[x + t]);
    }
    for (; x < len; ++x) col[x] = static_cast<uint16_t>(col[x] + row[x]);
}

// col[x] += a[x] + b[x] + c[x] + d[x]: four rows per pass over the column sums.
inline void AddRows4(uint16_t* __restrict col, const uint8_t* __restrict a, const uint8_t* __restrict b,
                     const uint8_t* __restrict c, const uint8_t* __restrict d, size_t len) {
    size_t x = 0;
    for (; x + kLanes <= len; x += kLanes) {
        for (size_t t = 0; t < kLanes; ++t) {
            const uint16_t ab = static_cast<uint16_t>(a[x + t] + b[x + t]);
            const uint16_t cd = static_cast<uint16_t>(c[x + t] + d[x + t]);
            col[x + t] = static_cast<uint16_t>(col[x + t] + static_cast<uint16_t>(ab + cd));
        }
    }
    for (; x < len; ++x) col[x] = static_cast<uint16_t>(col[x] + a[x] + b[x] + c[x] + d[x]);
}

// Exact integer sums of the 12 cells of one cell row: column sums over
// strips of rows, then each column added into the cell it belongs to.
void CellRowSums(const uint8_t* src, size_t width, size_t x0, size_t top, size_t cw, size_t ch, uint64_t* sums) {
    const size_t regionWidth = cw * AverageHash::kGrid;
    uint16_t col[kColChunk];
    for (size_t c0 = 0; c0 < regionWidth; c0 += kColChunk) {
        const size_t len = (regionWidth - c0 < kColChunk) ? (regionWidth - c0) : kColChunk;
        for (size_t r0 = 0; r0 < ch; r0 += kStripRows) {
            const size_t rows = (ch - r0 < kStripRows) ? (ch - r0) : kStripRows;
            std::memset(col, 0, len * sizeof(uint16_t));
            const uint8_t* first = src + (top + r0) * width + x0 + c0;
            size_t r = 0;
            for (; r + 4 <= rows; r += 4) {
                const uint8_t* p = first + r * width;
                AddRows4(col, p, p + width, p + 2 * width, p + 3 * width, len);
            }
            for (; r < rows; ++r) AddRow(col, first + r * width, len);
            // Column c0 + x lies in cell (c0 + x) / cw.
            size_t cell = c0 / cw;
            size_t left = cw - c0 % cw;
            for (size_t x = 0; x < len;) {
                const size_t seg = (left < len - x) ? left : (len - x);
                uint32_t part = 0;  // at most 4096 columns of at most 65535
                for (size_t e = x + seg; x < e; ++x) part += col[x];
                sums[cell] += part;
                left -= seg;
                if (left == 0) {
                    ++cell;
                    left = cw;
                }
            }
        }
    }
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
        CellRowSums(src, w, x0, top, cw, ch, sums);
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
