// The cell values of the average hash without a division: floor(s / a) of
// a cell sum s below 2^24 by the cell area a, as one multiply and one shift.
//
// For such sums this is also the hash's own value (int)((float)s / (float)a):
// s is exact in float32, and a is too while a <= 2^24. The quotient s / a
// either is an integer or lies r / a below the next integer k, r >= 1, and
// rounding would reach k only if r / a were at most half the float spacing
// below k, which is less than k * 2^-24, i.e. only if r * (2^24 - 1) < s.
// With s < 2^24 that cannot happen, so the truncated float quotient is the
// floor. An area of 2^24 or more is at least every such sum (float(a) too),
// so each value is 0.
#ifndef KYVORA_ENGINE_CELLQUOTIENT_H
#define KYVORA_ENGINE_CELLQUOTIENT_H

#include <cstdint>

namespace kyvora {

struct CellQuotient {
    uint32_t multiplier;  // 0 for an area of 2^24 or more
    uint32_t shift;       // 24 + ceil(log2(area))
};

// Sums are below 2^kCellQuotientBits.
constexpr uint32_t kCellQuotientBits = 24;

// The multiplier m = floor(2^(24 + l) / a) + 1, l = ceil(log2(a)), which
// gives floor(s / a) = (s * m) >> (24 + l) for every s < 2^24 (then
// 2^(24 + l) < m * a <= 2^(24 + l) + 2^l); m stays below 2^26. area >= 1.
inline CellQuotient CellQuotientFor(int64_t area) {
    if (area >= (int64_t{1} << kCellQuotientBits)) return CellQuotient{0u, 0u};
    const uint64_t a = static_cast<uint64_t>(area < 1 ? 1 : area);
    // l = ceil(log2(a)): the bit length of a - 1.
    uint32_t l = 0;
#if defined(__GNUC__)
    if (a > 1) l = 64u - static_cast<uint32_t>(__builtin_clzll(a - 1));
#else
    while ((uint64_t{1} << l) < a) ++l;
#endif
    const uint32_t shift = kCellQuotientBits + l;
    const uint64_t m = ((uint64_t{1} << shift) / a) + 1u;
    return CellQuotient{static_cast<uint32_t>(m), shift};
}

// floor(s / area) for s < 2^24.
inline uint32_t CellQuotientOf(const CellQuotient& q, uint32_t s) {
    return static_cast<uint32_t>((static_cast<uint64_t>(s) * q.multiplier) >> q.shift);
}

}  // namespace kyvora

#endif  // KYVORA_ENGINE_CELLQUOTIENT_H
