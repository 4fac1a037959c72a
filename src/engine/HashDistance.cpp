#include "engine/HashDistance.h"

#include <cstdlib>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "Pack reads entry pairs as little-endian words");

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

// Inlined always, so the bit count takes the instruction set of the caller.
#define KY_ALWAYS_INLINE inline __attribute__((always_inline))

// Mismatches of three words against y under the masks m.
template <int32_t (*Pop)(uint64_t)>
KY_ALWAYS_INLINE int32_t Count3(uint64_t x0, uint64_t x1, uint64_t x2, const HashDistance::Packed& y,
                                const uint64_t* m) {
    return Pop((x0 ^ y.w[0]) & m[0]) + Pop((x1 ^ y.w[1]) & m[1]) + Pop((x2 ^ y.w[2]) & m[2]);
}

// Mismatch counts of every shift: s1[k] between (a moved down by k places)
// and b, s2[k] between (b moved down by k places) and a, each over the first
// 144 - k places. The shift ranges are separate loops, so no step branches.
template <int32_t (*Pop)(uint64_t)>
KY_ALWAYS_INLINE void MismatchCounts(const HashDistance::Packed& a, const HashDistance::Packed& b,
                                     const ShiftTable& t, int32_t* s1, int32_t* s2) {
    // Word 0 always lies wholly inside the compared places (144 - k >= 73);
    // word 2 only takes part while 144 - k > 128, that is k < 16.
    s1[0] = Count3<Pop>(a.w[0], a.w[1], a.w[2], b, t.mask[0]);
    s2[0] = s1[0];
    for (int32_t k = 1; k < 16; ++k) {
        const uint64_t* m = t.mask[k];
        s1[k] = Count3<Pop>((a.w[0] >> k) | (a.w[1] << (64 - k)), (a.w[1] >> k) | (a.w[2] << (64 - k)), a.w[2] >> k, b, m);
        s2[k] = Count3<Pop>((b.w[0] >> k) | (b.w[1] << (64 - k)), (b.w[1] >> k) | (b.w[2] << (64 - k)), b.w[2] >> k, a, m);
    }
    for (int32_t k = 16; k < 64; ++k) {
        const uint64_t m1 = t.mask[k][1];
        s1[k] = Pop(((a.w[0] >> k) | (a.w[1] << (64 - k))) ^ b.w[0]) +
                Pop((((a.w[1] >> k) | (a.w[2] << (64 - k))) ^ b.w[1]) & m1);
        s2[k] = Pop(((b.w[0] >> k) | (b.w[1] << (64 - k))) ^ a.w[0]) +
                Pop((((b.w[1] >> k) | (b.w[2] << (64 - k))) ^ a.w[1]) & m1);
    }
    {
        const uint64_t m1 = t.mask[64][1];
        s1[64] = Pop(a.w[1] ^ b.w[0]) + Pop((a.w[2] ^ b.w[1]) & m1);
        s2[64] = Pop(b.w[1] ^ a.w[0]) + Pop((b.w[2] ^ a.w[1]) & m1);
    }
    for (int32_t k = 65; k < HashDistance::kShifts; ++k) {
        const int32_t r = k - 64;
        const uint64_t m1 = t.mask[k][1];
        s1[k] = Pop(((a.w[1] >> r) | (a.w[2] << (64 - r))) ^ b.w[0]) + Pop(((a.w[2] >> r) ^ b.w[1]) & m1);
        s2[k] = Pop(((b.w[1] >> r) | (b.w[2] << (64 - r))) ^ a.w[0]) + Pop(((b.w[2] >> r) ^ a.w[1]) & m1);
    }
}

template <int32_t (*Pop)(uint64_t)>
KY_ALWAYS_INLINE int32_t DistanceWith(const HashDistance::Packed& a, const HashDistance::Packed& b) {
    const ShiftTable& t = Table();
    int32_t s1[HashDistance::kShifts];
    int32_t s2[HashDistance::kShifts];
    MismatchCounts<Pop>(a, b, t, s1, s2);
    // The scaled counts and their minimum, without data-dependent branches.
    int32_t d = HashDistance::kBits;
    for (int32_t k = 0; k < HashDistance::kShifts; ++k) {
        const int32_t d1 = static_cast<int32_t>(t.scale[k] * static_cast<float>(s1[k]));
        const int32_t d2 = static_cast<int32_t>(t.scale[k] * static_cast<float>(s2[k]));
        const int32_t m = d1 < d2 ? d1 : d2;
        d = m < d ? m : d;
    }
    return d;
}

// Bit count by halving sums, for targets without a count instruction.
KY_ALWAYS_INLINE int32_t PopCountPortable(uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555ULL);
    v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int32_t>((v * 0x0101010101010101ULL) >> 56);
}

KY_ALWAYS_INLINE int32_t PopCountBuiltin(uint64_t v) { return __builtin_popcountll(v); }

#if defined(__x86_64__) && !defined(__POPCNT__) && defined(__GNUC__)
// Baseline x86-64 has no count instruction; most processors do, so the
// distance is also built for it and chosen once by a processor check.
#define KY_HASH_POPCNT_DISPATCH 1
__attribute__((target("popcnt"))) int32_t DistancePopcnt(const HashDistance::Packed& a,
                                                        const HashDistance::Packed& b) {
    return DistanceWith<PopCountBuiltin>(a, b);
}
int32_t DistancePortable(const HashDistance::Packed& a, const HashDistance::Packed& b) {
    return DistanceWith<PopCountPortable>(a, b);
}
using DistanceFn = int32_t (*)(const HashDistance::Packed&, const HashDistance::Packed&);
DistanceFn PickDistance() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("popcnt") ? DistancePopcnt : DistancePortable;
}
#endif

}  // namespace

bool HashDistance::Pack(const int32_t* hash, Packed* out) { return PackBytes(hash, out); }

bool HashDistance::PackBytes(const void* hash, Packed* out) {
    const unsigned char* bytes = static_cast<const unsigned char*>(hash);
    // Eight entries make one byte of a word: read as four 64-bit pairs, the
    // entries of even index sit at bit 0 and the odd ones at bit 32 of each
    // pair (little-endian). Any other set bit means an entry other than 0 or 1.
    constexpr uint64_t kEntryBits = 0x0000000100000001ULL;
    Packed p{{0, 0, 0}};
    uint64_t any = 0;
    for (int32_t byte = 0; byte < kBits / 8; ++byte) {
        uint64_t q[4];
        std::memcpy(q, bytes + byte * 8 * sizeof(int32_t), sizeof(q));
        any |= q[0] | q[1] | q[2] | q[3];
        const uint64_t x = q[0] | (q[1] << 2) | (q[2] << 4) | (q[3] << 6);
        const uint64_t v = (x & 0x55u) | ((x >> 31) & 0xAAu);
        p.w[byte >> 3] |= v << ((byte & 7) * 8);
    }
    if ((any & ~kEntryBits) != 0) return false;
    *out = p;
    return true;
}

int32_t HashDistance::PackedDistance(const Packed& a, const Packed& b) {
#if defined(KY_HASH_POPCNT_DISPATCH)
    static const DistanceFn fn = PickDistance();
    return fn(a, b);
#elif defined(__POPCNT__) || defined(__aarch64__) || defined(__ARM_NEON)
    return DistanceWith<PopCountBuiltin>(a, b);
#else
    return DistanceWith<PopCountPortable>(a, b);
#endif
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

int32_t HashDistance::Distance(const int32_t* a, const int32_t* b) { return DistanceOfBytes(a, b); }

int32_t HashDistance::DistanceOfBytes(const void* a, const void* b) {
    Packed pa;
    Packed pb;
    if (PackBytes(a, &pa) && PackBytes(b, &pb)) return PackedDistance(pa, pb);
    int32_t ha[kBits];
    int32_t hb[kBits];
    std::memcpy(ha, a, sizeof(ha));
    std::memcpy(hb, b, sizeof(hb));
    return ElementwiseDistance(ha, hb);
}

}  // namespace kyvora
