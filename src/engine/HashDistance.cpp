#include "engine/HashDistance.h"

#include <cstdlib>

namespace kyvora {

namespace {

struct ShiftTable {
    // Keeps the low 144 - k bits of a packed sequence.
    uint64_t mask[HashDistance::kShifts][3];
    // 144.0f / (144 - k), the scale of shift k.
    float scale[HashDistance::kShifts];
};

ShiftTable MakeShiftTable() {
    ShiftTable t{};
    for (int32_t k = 0; k < HashDistance::kShifts; ++k) {
        const int32_t n = HashDistance::kBits - k;
        for (int32_t w = 0; w < 3; ++w) {
            const int32_t bitsInWord = n - 64 * w;
            if (bitsInWord >= 64) {
                t.mask[k][w] = ~uint64_t{0};
            } else if (bitsInWord <= 0) {
                t.mask[k][w] = 0;
            } else {
                t.mask[k][w] = (uint64_t{1} << bitsInWord) - 1;
            }
        }
        t.scale[k] = 144.0f / static_cast<float>(n);
    }
    return t;
}

const ShiftTable& Table() {
    static const ShiftTable table = MakeShiftTable();
    return table;
}

inline int32_t PopCount(uint64_t v) { return __builtin_popcountll(v); }

// Mismatches between (x moved down by k places) and y over the first 144 - k places.
inline int32_t ShiftedMismatch(const HashDistance::Packed& x, const HashDistance::Packed& y, int32_t k,
                               const uint64_t* mask) {
    uint64_t s0, s1, s2;
    if (k == 0) {
        s0 = x.w[0];
        s1 = x.w[1];
        s2 = x.w[2];
    } else if (k < 64) {
        s0 = (x.w[0] >> k) | (x.w[1] << (64 - k));
        s1 = (x.w[1] >> k) | (x.w[2] << (64 - k));
        s2 = x.w[2] >> k;
    } else if (k == 64) {
        s0 = x.w[1];
        s1 = x.w[2];
        s2 = 0;
    } else {
        const int32_t r = k - 64;
        s0 = (x.w[1] >> r) | (x.w[2] << (64 - r));
        s1 = x.w[2] >> r;
        s2 = 0;
    }
    return PopCount((s0 ^ y.w[0]) & mask[0]) + PopCount((s1 ^ y.w[1]) & mask[1]) +
           PopCount((s2 ^ y.w[2]) & mask[2]);
}

}  // namespace

bool HashDistance::Pack(const int32_t* hash, Packed* out) {
    Packed p{{0, 0, 0}};
    uint32_t other = 0;
    for (int32_t i = 0; i < kBits; ++i) {
        const uint32_t v = static_cast<uint32_t>(hash[i]);
        other |= v & ~uint32_t{1};
        p.w[i >> 6] |= static_cast<uint64_t>(v & 1u) << (i & 63);
    }
    if (other != 0) return false;
    *out = p;
    return true;
}

int32_t HashDistance::PackedDistance(const Packed& a, const Packed& b) {
    const ShiftTable& t = Table();
    int32_t d = kBits;
    for (int32_t k = 0; k < kShifts; ++k) {
        const int32_t s1 = ShiftedMismatch(a, b, k, t.mask[k]);
        const int32_t s2 = ShiftedMismatch(b, a, k, t.mask[k]);
        const int32_t d1 = static_cast<int32_t>(t.scale[k] * static_cast<float>(s1));
        const int32_t d2 = static_cast<int32_t>(t.scale[k] * static_cast<float>(s2));
        if (d1 < d) d = d1;
        if (d2 < d) d = d2;
    }
    return d;
}

int32_t HashDistance::ElementwiseDistance(const int32_t* a, const int32_t* b) {
    int32_t d = kBits;
    for (int32_t k = 0; k < kShifts; ++k) {
        const int32_t n = kBits - k;
        int64_t s1 = 0;
        int64_t s2 = 0;
        for (int32_t i = 0; i < n; ++i) {
            s1 += std::llabs(static_cast<int64_t>(a[i + k]) - b[i]);
            s2 += std::llabs(static_cast<int64_t>(b[i + k]) - a[i]);
        }
        const float f = 144.0f / static_cast<float>(n);
        // A product at or above the current minimum cannot lower it; testing
        // first keeps the conversion to int32 in range.
        const float p1 = f * static_cast<float>(s1);
        const float p2 = f * static_cast<float>(s2);
        if (p1 < static_cast<float>(d)) {
            const int32_t d1 = static_cast<int32_t>(p1);
            if (d1 < d) d = d1;
        }
        if (p2 < static_cast<float>(d)) {
            const int32_t d2 = static_cast<int32_t>(p2);
            if (d2 < d) d = d2;
        }
    }
    return d;
}

int32_t HashDistance::Distance(const int32_t* a, const int32_t* b) {
    Packed pa;
    Packed pb;
    if (Pack(a, &pa) && Pack(b, &pb)) return PackedDistance(pa, pb);
    return ElementwiseDistance(a, b);
}

}  // namespace kyvora
