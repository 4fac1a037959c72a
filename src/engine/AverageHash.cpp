#include "engine/AverageHash.h"

#include "engine/CellQuotient.h"
#include "support/CpuFeatures.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#if defined(__x86_64__)
#define KY_HASH_X86 1
#include <immintrin.h>
#endif
#if defined(__aarch64__)
#define KY_HASH_NEON 1
#include <arm_neon.h>
#endif

namespace kyvora {

namespace {

using Geometry = AverageHash::Geometry;
using Kernel = AverageHash::Kernel;
constexpr size_t kGrid = static_cast<size_t>(AverageHash::kGrid);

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

// The portable kernel: the 144 exact cell sums, cell row by cell row.
void PortableSums(const uint8_t* src, size_t width, const Geometry& g, uint64_t* sums) {
    const size_t ch = static_cast<size_t>(g.ch);
    for (size_t i = 0; i < kGrid; ++i) {
        CellRowSums(src, width, static_cast<size_t>(g.x0), static_cast<size_t>(g.y0) + i * ch,
                    static_cast<size_t>(g.cw), ch, sums + i * kGrid);
    }
}

// ---- the vector kernels ----------------------------------------------------
//
// A vector kernel loads a region row in pieces of kVec bytes and sums each
// piece per cell down the ch rows of a cell row. A piece that straddles a
// cell border is loaded twice, once masked to each side; the last piece is
// moved back to end at the region's right edge, masked to the bytes not
// summed yet. So no load leaves the region and every pixel counts once.

// One masked load: the bytes [lo, hi) of the piece at offset (from the
// region's left edge) belong to cell `cell` of the cell row.
struct Segment {
    size_t offset;
    uint32_t lo;
    uint32_t hi;
    uint32_t cell;
};

// Segments summed side by side down the rows.
constexpr size_t kGroup = 4;
// Segments planned at a time (on the stack): a multiple of kGroup, with room
// for the up to 12 segments of one piece.
constexpr size_t kBatch = 128;

// The segments of a region row of 12 cells of cw bytes, in order of offset,
// for pieces of vec bytes. The region row is at least vec bytes wide.
class SegmentPlan {
public:
    SegmentPlan(size_t cw, size_t vec) : mCw(cw), mVec(vec), mWidth(cw * kGrid) {}

    // The next segments into out (at most kBatch), padded with empty ones to
    // a multiple of kGroup; 0 when the row is planned.
    size_t Next(Segment* out) {
        size_t n = 0;
        while (mStart < mWidth && n + kGrid <= kBatch) {
            const size_t end = (mWidth - mStart > mVec) ? mStart + mVec : mWidth;
            const size_t load = end - mVec;
            for (size_t x = mStart; x < end;) {
                const size_t cell = x / mCw;
                const size_t cellEnd = ((cell + 1) * mCw < end) ? (cell + 1) * mCw : end;
                out[n++] = Segment{load, static_cast<uint32_t>(x - load), static_cast<uint32_t>(cellEnd - load),
                                   static_cast<uint32_t>(cell)};
                x = cellEnd;
            }
            mStart = end;
        }
        while (n % kGroup != 0) out[n++] = Segment{0, 0, 0, 0};
        return n;
    }

private:
    size_t mCw;
    size_t mVec;
    size_t mWidth;
    size_t mStart = 0;
};

// 32 zero bytes, 32 one bytes, 32 zero bytes: byte masks for [lo, hi) of a
// piece of up to 32 bytes are two unaligned loads from here.
alignas(64) constexpr uint8_t kMaskTable[96] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0};
// Byte i of these is 0xff when i >= lo, and when i < hi.
inline const uint8_t* FromLo(uint32_t lo) { return kMaskTable + 32 - lo; }
inline const uint8_t* BelowHi(uint32_t hi) { return kMaskTable + 64 - hi; }

inline bool WholePieces(const Segment* s, uint32_t vec) {
    for (size_t k = 0; k < kGroup; ++k) {
        if (s[k].lo != 0 || s[k].hi != vec) return false;
    }
    return true;
}


#if defined(KY_HASH_X86)

inline uint64_t Lanes(__m128i v) {
    return static_cast<uint64_t>(_mm_cvtsi128_si64(v)) + static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
}

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Four segments of 16-byte pieces down ch rows; psadbw against zero sums
// each half of a piece into a 64-bit lane.
void Sse2Group(const uint8_t* base, size_t width, size_t ch, const Segment* s, uint64_t* row) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
    const size_t o0 = s[0].offset, o1 = s[1].offset, o2 = s[2].offset, o3 = s[3].offset;
    const uint8_t* p = base;
    if (WholePieces(s, 16)) {
        for (size_t r = 0; r < ch; ++r, p += width) {
            a0 = _mm_add_epi64(a0, _mm_sad_epu8(Load16(p + o0), zero));
            a1 = _mm_add_epi64(a1, _mm_sad_epu8(Load16(p + o1), zero));
            a2 = _mm_add_epi64(a2, _mm_sad_epu8(Load16(p + o2), zero));
            a3 = _mm_add_epi64(a3, _mm_sad_epu8(Load16(p + o3), zero));
        }
    } else {
        const __m128i m0 = _mm_and_si128(Load16(FromLo(s[0].lo)), Load16(BelowHi(s[0].hi)));
        const __m128i m1 = _mm_and_si128(Load16(FromLo(s[1].lo)), Load16(BelowHi(s[1].hi)));
        const __m128i m2 = _mm_and_si128(Load16(FromLo(s[2].lo)), Load16(BelowHi(s[2].hi)));
        const __m128i m3 = _mm_and_si128(Load16(FromLo(s[3].lo)), Load16(BelowHi(s[3].hi)));
        for (size_t r = 0; r < ch; ++r, p += width) {
            a0 = _mm_add_epi64(a0, _mm_sad_epu8(_mm_and_si128(Load16(p + o0), m0), zero));
            a1 = _mm_add_epi64(a1, _mm_sad_epu8(_mm_and_si128(Load16(p + o1), m1), zero));
            a2 = _mm_add_epi64(a2, _mm_sad_epu8(_mm_and_si128(Load16(p + o2), m2), zero));
            a3 = _mm_add_epi64(a3, _mm_sad_epu8(_mm_and_si128(Load16(p + o3), m3), zero));
        }
    }
    row[s[0].cell] += Lanes(a0);
    row[s[1].cell] += Lanes(a1);
    row[s[2].cell] += Lanes(a2);
    row[s[3].cell] += Lanes(a3);
}

void Sse2Sums(const uint8_t* src, size_t width, const Geometry& g, uint64_t* sums) {
    const size_t cw = static_cast<size_t>(g.cw);
    const size_t ch = static_cast<size_t>(g.ch);
    if (cw * kGrid < 16) {
        PortableSums(src, width, g, sums);
        return;
    }
    const uint8_t* region = src + static_cast<size_t>(g.y0) * width + static_cast<size_t>(g.x0);
    SegmentPlan plan(cw, 16);
    Segment seg[kBatch];
    for (size_t n = plan.Next(seg); n != 0; n = plan.Next(seg)) {
        for (size_t i = 0; i < kGrid; ++i) {
            const uint8_t* base = region + i * ch * width;
            for (size_t k = 0; k < n; k += kGroup) Sse2Group(base, width, ch, seg + k, sums + i * kGrid);
        }
    }
}

#define KY_AVX2 __attribute__((target("avx2")))

KY_AVX2 inline __m256i Load32(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// Four segments of 32-byte pieces down ch rows.
KY_AVX2 void Avx2Group(const uint8_t* base, size_t width, size_t ch, const Segment* s, uint64_t* row) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
    const size_t o0 = s[0].offset, o1 = s[1].offset, o2 = s[2].offset, o3 = s[3].offset;
    const uint8_t* p = base;
    if (WholePieces(s, 32)) {
        for (size_t r = 0; r < ch; ++r, p += width) {
            a0 = _mm256_add_epi64(a0, _mm256_sad_epu8(Load32(p + o0), zero));
            a1 = _mm256_add_epi64(a1, _mm256_sad_epu8(Load32(p + o1), zero));
            a2 = _mm256_add_epi64(a2, _mm256_sad_epu8(Load32(p + o2), zero));
            a3 = _mm256_add_epi64(a3, _mm256_sad_epu8(Load32(p + o3), zero));
        }
    } else {
        const __m256i m0 = _mm256_and_si256(Load32(FromLo(s[0].lo)), Load32(BelowHi(s[0].hi)));
        const __m256i m1 = _mm256_and_si256(Load32(FromLo(s[1].lo)), Load32(BelowHi(s[1].hi)));
        const __m256i m2 = _mm256_and_si256(Load32(FromLo(s[2].lo)), Load32(BelowHi(s[2].hi)));
        const __m256i m3 = _mm256_and_si256(Load32(FromLo(s[3].lo)), Load32(BelowHi(s[3].hi)));
        for (size_t r = 0; r < ch; ++r, p += width) {
            a0 = _mm256_add_epi64(a0, _mm256_sad_epu8(_mm256_and_si256(Load32(p + o0), m0), zero));
            a1 = _mm256_add_epi64(a1, _mm256_sad_epu8(_mm256_and_si256(Load32(p + o1), m1), zero));
            a2 = _mm256_add_epi64(a2, _mm256_sad_epu8(_mm256_and_si256(Load32(p + o2), m2), zero));
            a3 = _mm256_add_epi64(a3, _mm256_sad_epu8(_mm256_and_si256(Load32(p + o3), m3), zero));
        }
    }
    // The four totals side by side: pairs of lanes, then the two halves.
    const __m256i t01 = _mm256_add_epi64(_mm256_unpacklo_epi64(a0, a1), _mm256_unpackhi_epi64(a0, a1));
    const __m256i t23 = _mm256_add_epi64(_mm256_unpacklo_epi64(a2, a3), _mm256_unpackhi_epi64(a2, a3));
    const __m256i t = _mm256_add_epi64(_mm256_permute2x128_si256(t01, t23, 0x20), _mm256_permute2x128_si256(t01, t23, 0x31));
    alignas(32) uint64_t total[kGroup];
    _mm256_store_si256(reinterpret_cast<__m256i*>(total), t);
    row[s[0].cell] += total[0];
    row[s[1].cell] += total[1];
    row[s[2].cell] += total[2];
    row[s[3].cell] += total[3];
}

KY_AVX2 void Avx2Sums(const uint8_t* src, size_t width, const Geometry& g, uint64_t* sums) {
    const size_t cw = static_cast<size_t>(g.cw);
    const size_t ch = static_cast<size_t>(g.ch);
    if (cw * kGrid < 32) {
        Sse2Sums(src, width, g, sums);
        return;
    }
    const uint8_t* region = src + static_cast<size_t>(g.y0) * width + static_cast<size_t>(g.x0);
    SegmentPlan plan(cw, 32);
    Segment seg[kBatch];
    for (size_t n = plan.Next(seg); n != 0; n = plan.Next(seg)) {
        for (size_t i = 0; i < kGrid; ++i) {
            const uint8_t* base = region + i * ch * width;
            for (size_t k = 0; k < n; k += kGroup) Avx2Group(base, width, ch, seg + k, sums + i * kGrid);
        }
    }
}

// The whole hash with the AVX2 kernel when no cell sum reaches 2^24 (then
// every sum is its float32 value): the sums laid down with vector stores,
// the averages eight at a time with the same float32 conversion, division
// and truncation as CellsFromSums, and the bits as Bits' integer form
// computes them. False, with hash untouched, when a sum reaches 2^24 or an
// average lies outside 0..65535 (neither happens for bytes) and the general
// steps must run; sums then holds the kernel's sums.
KY_AVX2 bool Avx2Hash(const uint8_t* src, size_t width, const Geometry& g, uint64_t* sums, int32_t* hash) {
    constexpr size_t kCellVectors = kGrid * kGrid / 8;
    __m256i zero = _mm256_setzero_si256();
    // Hidden from the optimiser, which would otherwise make these stores
    // one string store, slow to start at this size.
    __asm__("" : "+x"(zero));
    for (size_t k = 0; k < 2 * kCellVectors; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums) + k, zero);
    Avx2Sums(src, width, g, sums);
    // Each value is the sum's quotient by the area as a multiply and a shift
    // (equal to the float quotient for the sums below 2^24 kept here).
    const CellQuotient q = CellQuotientFor(int64_t{g.cw} * g.ch);
    const __m256i multiplier = _mm256_set1_epi64x(q.multiplier);
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(q.shift));
    // The low 32 bits of four 64-bit sums into the low, and of four more into the high half.
    const __m256i lowHalves = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i highHalves = _mm256_setr_epi32(1, 3, 5, 7, 0, 2, 4, 6);
    __m256i high = zero;
    __m256i any = zero;
    __m256i total = zero;
    alignas(32) int32_t cells[kGrid * kGrid];
    for (size_t k = 0; k < kCellVectors; ++k) {
        const __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums) + 2 * k);
        const __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums) + 2 * k + 1);
        high = _mm256_or_si256(high, _mm256_or_si256(s0, s1));
        const __m256i q0 = _mm256_srl_epi64(_mm256_mul_epu32(s0, multiplier), shift);
        const __m256i q1 = _mm256_srl_epi64(_mm256_mul_epu32(s1, multiplier), shift);
        const __m256i c = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(q0, lowHalves),
                                             _mm256_permutevar8x32_epi32(q1, highHalves), 0xf0);
        any = _mm256_or_si256(any, c);
        total = _mm256_add_epi32(total, c);
        _mm256_store_si256(reinterpret_cast<__m256i*>(cells) + k, c);
    }
    // A sum of 2^24 or more, or an average other than 0..65535, sets a bit here.
    const __m256i stray = _mm256_or_si256(_mm256_and_si256(high, _mm256_set1_epi64x(~int64_t{0xffffff})),
                                          _mm256_andnot_si256(_mm256_set1_epi32(0xffff), any));
    if (!_mm256_testz_si256(stray, stray)) return false;
    __m128i t = _mm_add_epi32(_mm256_castsi256_si128(total), _mm256_extracti128_si256(total, 1));
    t = _mm_add_epi32(t, _mm_shuffle_epi32(t, 0x4e));
    t = _mm_add_epi32(t, _mm_shuffle_epi32(t, 0xb1));
    // 144 * cell > total exactly when total - 144 * cell is negative: its sign bit.
    const __m256i tv = _mm256_broadcastd_epi32(t);
    for (size_t k = 0; k < kCellVectors; ++k) {
        const __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i*>(cells) + k);
        const __m256i c144 = _mm256_add_epi32(_mm256_slli_epi32(c, 7), _mm256_slli_epi32(c, 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(hash) + k, _mm256_srli_epi32(_mm256_sub_epi32(tv, c144), 31));
    }
    return true;
}

#endif  // KY_HASH_X86

#if defined(KY_HASH_NEON)

// Rows of 16-bit pairwise sums before they are widened (128 * 2 * 255 <= 65535).
constexpr size_t kNeonFlushRows = 128;

// Four segments of 16-byte pieces down ch rows: pairwise adds into 16-bit
// lanes, widened into 64-bit lanes every kNeonFlushRows rows.
template <bool Masked>
void NeonGroup(const uint8_t* base, size_t width, size_t ch, const Segment* s, uint64_t* row) {
    uint8x16_t m[kGroup];
    for (size_t k = 0; k < kGroup; ++k) m[k] = vandq_u8(vld1q_u8(FromLo(s[k].lo)), vld1q_u8(BelowHi(s[k].hi)));
    const size_t o0 = s[0].offset, o1 = s[1].offset, o2 = s[2].offset, o3 = s[3].offset;
    uint64x2_t q0 = vdupq_n_u64(0), q1 = q0, q2 = q0, q3 = q0;
    const uint8_t* p = base;
    for (size_t r0 = 0; r0 < ch; r0 += kNeonFlushRows) {
        const size_t rows = (ch - r0 < kNeonFlushRows) ? ch - r0 : kNeonFlushRows;
        uint16x8_t h0 = vdupq_n_u16(0), h1 = h0, h2 = h0, h3 = h0;
        for (size_t r = 0; r < rows; ++r, p += width) {
            if (Masked) {
                h0 = vpadalq_u8(h0, vandq_u8(vld1q_u8(p + o0), m[0]));
                h1 = vpadalq_u8(h1, vandq_u8(vld1q_u8(p + o1), m[1]));
                h2 = vpadalq_u8(h2, vandq_u8(vld1q_u8(p + o2), m[2]));
                h3 = vpadalq_u8(h3, vandq_u8(vld1q_u8(p + o3), m[3]));
            } else {
                h0 = vpadalq_u8(h0, vld1q_u8(p + o0));
                h1 = vpadalq_u8(h1, vld1q_u8(p + o1));
                h2 = vpadalq_u8(h2, vld1q_u8(p + o2));
                h3 = vpadalq_u8(h3, vld1q_u8(p + o3));
            }
        }
        q0 = vpadalq_u32(q0, vpaddlq_u16(h0));
        q1 = vpadalq_u32(q1, vpaddlq_u16(h1));
        q2 = vpadalq_u32(q2, vpaddlq_u16(h2));
        q3 = vpadalq_u32(q3, vpaddlq_u16(h3));
    }
    row[s[0].cell] += vaddvq_u64(q0);
    row[s[1].cell] += vaddvq_u64(q1);
    row[s[2].cell] += vaddvq_u64(q2);
    row[s[3].cell] += vaddvq_u64(q3);
}

void NeonSums(const uint8_t* src, size_t width, const Geometry& g, uint64_t* sums) {
    const size_t cw = static_cast<size_t>(g.cw);
    const size_t ch = static_cast<size_t>(g.ch);
    if (cw * kGrid < 16) {
        PortableSums(src, width, g, sums);
        return;
    }
    const uint8_t* region = src + static_cast<size_t>(g.y0) * width + static_cast<size_t>(g.x0);
    SegmentPlan plan(cw, 16);
    Segment seg[kBatch];
    for (size_t n = plan.Next(seg); n != 0; n = plan.Next(seg)) {
        for (size_t i = 0; i < kGrid; ++i) {
            const uint8_t* base = region + i * ch * width;
            for (size_t k = 0; k < n; k += kGroup) {
                if (WholePieces(seg + k, 16)) {
                    NeonGroup<false>(base, width, ch, seg + k, sums + i * kGrid);
                } else {
                    NeonGroup<true>(base, width, ch, seg + k, sums + i * kGrid);
                }
            }
        }
    }
}

#endif  // KY_HASH_NEON

using SumsFn = void (*)(const uint8_t* src, size_t width, const Geometry& g, uint64_t* sums);

// The kernel's function, or null where it is not built.
SumsFn KernelFunction(Kernel kernel) {
    switch (kernel) {
        case Kernel::kPortable:
            return PortableSums;
#if defined(KY_HASH_X86)
        case Kernel::kSse2:
            return Sse2Sums;
        case Kernel::kAvx2:
            return Avx2Sums;
#endif
#if defined(KY_HASH_NEON)
        case Kernel::kNeon:
            return NeonSums;
#endif
        default:
            return nullptr;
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

namespace {

// IsUsable, with the geometry it takes left in g.
bool UsableGeometry(int32_t width, int32_t height, Geometry& g) {
    if (width < AverageHash::kMinSide || height < AverageHash::kMinSide) return false;
    g = AverageHash::GetGeometry(width, height);
    if (g.cw < 1 || g.ch < 1 || g.x0 < 0 || g.y0 < 0) return false;
    return static_cast<int64_t>(g.x0) + int64_t{kGrid} * g.cw <= width &&
           static_cast<int64_t>(g.y0) + int64_t{kGrid} * g.ch <= height;
}

}  // namespace

bool AverageHash::IsUsable(int32_t width, int32_t height) {
    Geometry g;
    return UsableGeometry(width, height, g);
}

bool AverageHash::KernelAvailable(Kernel kernel) {
    switch (kernel) {
        case Kernel::kPortable:
            return true;
#if defined(KY_HASH_X86)
        case Kernel::kSse2:
            return true;
        case Kernel::kAvx2:
            return cpu::HasAvx2();
#endif
#if defined(KY_HASH_NEON)
        case Kernel::kNeon:
            return true;
#endif
        default:
            return false;
    }
}

AverageHash::Kernel AverageHash::BestKernel() {
    // Chosen once; the initialisation of a local static is thread-safe.
    static const Kernel best = [] {
        for (Kernel k : {Kernel::kAvx2, Kernel::kSse2, Kernel::kNeon}) {
            if (KernelAvailable(k)) return k;
        }
        return Kernel::kPortable;
    }();
    return best;
}

const char* AverageHash::KernelName(Kernel kernel) {
    switch (kernel) {
        case Kernel::kPortable:
            return "portable";
        case Kernel::kSse2:
            return "sse2";
        case Kernel::kAvx2:
            return "avx2";
        case Kernel::kNeon:
            return "neon";
    }
    return "unknown";
}

void AverageHash::CellValues(const uint8_t* src, int32_t width, const Geometry& g, int32_t* cells) {
    CellValuesWith(BestKernel(), src, width, g, cells);
}

namespace {

// The cell values from the kernel's exact sums: a sum at or below 2^24 is
// its float32 value; a larger one is summed again in float32 order.
void CellsFromSums(const uint64_t* sums, const uint8_t* src, size_t w, const Geometry& g, float area, int32_t* cells) {
    uint64_t high = 0;  // non-zero when a sum reaches 2^24 (the general pass below is exact there too)
    for (size_t k = 0; k < kGrid * kGrid; ++k) high |= sums[k] >> 24;
    if (high == 0) {
        // The usual case, in one vectorisable pass: every sum is its float32 value.
        for (size_t k = 0; k < kGrid * kGrid; ++k) {
            cells[k] = static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(sums[k])) / area);
        }
        return;
    }
    const size_t cw = static_cast<size_t>(g.cw);
    const size_t ch = static_cast<size_t>(g.ch);
    const size_t x0 = static_cast<size_t>(g.x0);
    const size_t y0 = static_cast<size_t>(g.y0);
    for (size_t i = 0; i < kGrid; ++i) {
        const size_t top = y0 + i * ch;
        for (size_t j = 0; j < kGrid; ++j) {
            const uint64_t whole = sums[i * kGrid + j];
            const float sum =
                (whole <= kExactFloatSum) ? static_cast<float>(whole) : FloatOrderCellSum(src, w, x0 + j * cw, top, cw, ch);
            cells[i * kGrid + j] = static_cast<int32_t>(sum / area);
        }
    }
}

// cw * ch as the formula's divisor, converted to float32 once.
float CellArea(const Geometry& g) { return static_cast<float>(static_cast<int64_t>(g.cw) * g.ch); }

SumsFn UsableKernel(Kernel kernel) {
    const SumsFn sumsOf = AverageHash::KernelAvailable(kernel) ? KernelFunction(kernel) : nullptr;
    return sumsOf != nullptr ? sumsOf : PortableSums;
}

}  // namespace

void AverageHash::CellValuesWith(Kernel kernel, const uint8_t* src, int32_t width, const Geometry& g, int32_t* cells) {
    const SumsFn sumsOf = UsableKernel(kernel);
    uint64_t sums[kCells] = {};
    sumsOf(src, static_cast<size_t>(width), g, sums);
    CellsFromSums(sums, src, static_cast<size_t>(width), g, CellArea(g), cells);
}

void AverageHash::Bits(const int32_t* cells, int32_t* bits) {
    // With every value in 0..65535 (averages of bytes always are) the
    // float32 total in index order never rounds (it stays below 2^24) and
    // equals the integer total, and mean = total / 144.0 is either that
    // integer quotient exactly or at least 1/144 away from every integer, so
    // "cell > mean" is "144 * cell > total". Other values take the float way.
    uint32_t any = 0;  // above 65535 (or negative as unsigned) when one value is
    for (int32_t k = 0; k < kCells; ++k) any |= static_cast<uint32_t>(cells[k]);
    if (any <= 65535u) {
        int32_t total = 0;
        for (int32_t k = 0; k < kCells; ++k) total += cells[k];
        // 144 * cell > total exactly when total - 144 * cell is negative (both
        // stay below 2^24); its sign bit is the hash bit.
        int32_t k = 0;
#if defined(KY_HASH_X86)
        const __m128i t = _mm_set1_epi32(total);
        for (; k + 4 <= kCells; k += 4) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + k));
            const __m128i c144 = _mm_add_epi32(_mm_slli_epi32(c, 7), _mm_slli_epi32(c, 4));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bits + k), _mm_srli_epi32(_mm_sub_epi32(t, c144), 31));
        }
#elif defined(KY_HASH_NEON)
        const uint32x4_t t = vdupq_n_u32(static_cast<uint32_t>(total));
        for (; k + 4 <= kCells; k += 4) {
            const uint32x4_t c = vreinterpretq_u32_s32(vld1q_s32(cells + k));
            vst1q_s32(bits + k, vreinterpretq_s32_u32(vshrq_n_u32(vsubq_u32(t, vmulq_n_u32(c, 144)), 31)));
        }
#endif
        for (; k < kCells; ++k) {
            const uint32_t c = static_cast<uint32_t>(cells[k]);
            bits[k] = static_cast<int32_t>((static_cast<uint32_t>(total) - ((c << 7) + (c << 4))) >> 31);
        }
        return;
    }
    float sum = 0.0f;
    for (int32_t k = 0; k < kCells; ++k) sum += static_cast<float>(cells[k]);
    const double mean = sum / 144.0;
    for (int32_t k = 0; k < kCells; ++k) bits[k] = (static_cast<float>(cells[k]) > mean) ? 1 : 0;
}

bool AverageHash::Compute(const uint8_t* src, int32_t width, int32_t height, int32_t* hash) {
    return ComputeWith(BestKernel(), src, width, height, hash);
}

bool AverageHash::ComputeWith(Kernel kernel, const uint8_t* src, int32_t width, int32_t height, int32_t* hash) {
    Geometry g;
    if (src == nullptr || hash == nullptr || !UsableGeometry(width, height, g)) return false;
    const size_t w = static_cast<size_t>(width);
    const float area = CellArea(g);
    uint64_t sums[kCells];
#if defined(KY_HASH_X86)
    if (kernel == Kernel::kAvx2 && KernelAvailable(kernel)) {
        if (Avx2Hash(src, w, g, sums, hash)) return true;
    } else
#endif
    {
        std::memset(sums, 0, sizeof(sums));
        UsableKernel(kernel)(src, w, g, sums);
    }
    int32_t cells[kCells];
    CellsFromSums(sums, src, w, g, area, cells);
    Bits(cells, hash);
    return true;
}

}  // namespace kyvora
