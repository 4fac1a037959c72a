#include "engine/HashDistance.h"

#include "support/CompilerHints.h"
#include "support/CpuFeatures.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#if defined(__x86_64__)
#define KY_DIST_X86 1
#include <immintrin.h>
#endif

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "Pack reads entry pairs as little-endian words");

namespace kyvora {

namespace {

struct ShiftTable {
    // Keeps the low 144 - k bits of a packed sequence.
    uint64_t mask[HashDistance::kShifts][3];
    // 144.0f / (144 - k), the scale of shift k.
    float scale[HashDistance::kShifts];
    // The same scales in the lane order of the AVX2 kernel: row p holds
    // shifts 8p..8p+7 as k, k+4, k+1, k+5, k+2, k+6, k+3, k+7 (k = 8p).
    alignas(32) float laneScale[HashDistance::kShifts / 8][8];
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
    for (int32_t p = 0; p < HashDistance::kShifts / 8; ++p) {
        for (int32_t i = 0; i < 4; ++i) {
            t.laneScale[p][2 * i] = t.scale[8 * p + i];
            t.laneScale[p][2 * i + 1] = t.scale[8 * p + 4 + i];
        }
    }
    return t;
}

const ShiftTable& Table() {
    static const ShiftTable table = MakeShiftTable();
    return table;
}

// KY_ALWAYS_INLINE: the bit count takes the instruction set of the caller.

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
    // A float32 product with a positive scale and its truncation never fall
    // as the count grows, so the smaller count of a shift gives the smaller
    // of its two scaled values: one product per shift is enough.
    int32_t d = HashDistance::kBits;
    for (int32_t k = 0; k < HashDistance::kShifts; ++k) {
        const int32_t s = s1[k] < s2[k] ? s1[k] : s2[k];
        const int32_t m = static_cast<int32_t>(t.scale[k] * static_cast<float>(s));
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

int32_t DistancePortable(const HashDistance::Packed& a, const HashDistance::Packed& b) {
    return DistanceWith<PopCountPortable>(a, b);
}

#if defined(KY_DIST_X86)
// Baseline x86-64 has no count instruction; most processors do, so the
// distance is also built for it and chosen once by a processor check.
__attribute__((target("popcnt"))) int32_t DistanceCount(const HashDistance::Packed& a,
                                                       const HashDistance::Packed& b) {
    return DistanceWith<PopCountBuiltin>(a, b);
}

#define KY_DIST_AVX2 __attribute__((target("avx2")))

// Set bits of each byte: two nibble look-ups.
KY_DIST_AVX2 KY_ALWAYS_INLINE __m256i ByteCounts(__m256i v) {
    const __m256i lut = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1, 2,
                                         2, 3, 2, 3, 3, 4);
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    const __m256i lo = _mm256_and_si256(v, nibble);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
    return _mm256_add_epi8(_mm256_shuffle_epi8(lut, lo), _mm256_shuffle_epi8(lut, hi));
}

// The words of one packed hash, each in all four 64-bit lanes.
struct Lanes3 {
    __m256i w0, w1, w2;
};

KY_DIST_AVX2 KY_ALWAYS_INLINE Lanes3 Broadcast(const HashDistance::Packed& p) {
    return Lanes3{_mm256_set1_epi64x(static_cast<long long>(p.w[0])), _mm256_set1_epi64x(static_cast<long long>(p.w[1])),
                  _mm256_set1_epi64x(static_cast<long long>(p.w[2]))};
}

// Mismatch counts of x moved down by the four shifts in k (one per 64-bit
// lane) against y, over the first 144 - k places. Variable shifts by 64 or
// more give 0, which is the word a shift by 0 or 64 must add. Ranges as in
// MismatchCounts: shifts below 16 compare three words, the others two, and
// from 64 on the moved words start at x's word 1.
enum class Range { kLow, kMid, kHigh };

template <Range R>
KY_DIST_AVX2 KY_ALWAYS_INLINE __m256i Counts4(const Lanes3& x, const Lanes3& y, __m256i k) {
    const __m256i ones = _mm256_set1_epi64x(-1);
    const __m256i c64 = _mm256_set1_epi64x(64);
    __m256i v0;
    __m256i v1;
    __m256i c;
    if (R == Range::kHigh) {
        const __m256i r = _mm256_sub_epi64(k, c64);
        const __m256i l = _mm256_sub_epi64(c64, r);
        v0 = _mm256_xor_si256(_mm256_or_si256(_mm256_srlv_epi64(x.w1, r), _mm256_sllv_epi64(x.w2, l)), y.w0);
        v1 = _mm256_xor_si256(_mm256_srlv_epi64(x.w2, r), y.w1);
    } else {
        const __m256i l = _mm256_sub_epi64(c64, k);
        v0 = _mm256_xor_si256(_mm256_or_si256(_mm256_srlv_epi64(x.w0, k), _mm256_sllv_epi64(x.w1, l)), y.w0);
        v1 = _mm256_xor_si256(_mm256_or_si256(_mm256_srlv_epi64(x.w1, k), _mm256_sllv_epi64(x.w2, l)), y.w1);
    }
    if (R == Range::kLow) {
        // Word 1 is wholly compared; word 2 keeps its low 16 - k places.
        const __m256i m2 = _mm256_srlv_epi64(ones, _mm256_add_epi64(k, _mm256_set1_epi64x(48)));
        const __m256i v2 = _mm256_and_si256(_mm256_xor_si256(_mm256_srlv_epi64(x.w2, k), y.w2), m2);
        c = _mm256_add_epi8(_mm256_add_epi8(ByteCounts(v0), ByteCounts(v1)), ByteCounts(v2));
    } else {
        // Word 1 keeps its low 80 - k places.
        const __m256i m1 = _mm256_srlv_epi64(ones, _mm256_sub_epi64(k, _mm256_set1_epi64x(16)));
        c = _mm256_add_epi8(ByteCounts(v0), ByteCounts(_mm256_and_si256(v1, m1)));
    }
    // Each lane's bytes summed: the four counts, one per lane.
    return _mm256_sad_epu8(c, _mm256_setzero_si256());
}

// The smaller count of the two directions for the shifts k..k+3 (k = 4g).
template <Range R>
KY_DIST_AVX2 KY_ALWAYS_INLINE __m256i MinCounts4(const Lanes3& a, const Lanes3& b, int32_t g) {
    const __m256i k = _mm256_add_epi64(_mm256_set1_epi64x(4 * g), _mm256_setr_epi64x(0, 1, 2, 3));
    return _mm256_min_epi32(Counts4<R>(a, b, k), Counts4<R>(b, a, k));
}

// Eight shifts 8p..8p+7 scaled and truncated; the lower of them and d.
KY_DIST_AVX2 KY_ALWAYS_INLINE __m256i ScaledMin8(__m256i lo4, __m256i hi4, const float* laneScale, __m256i d) {
    // Counts fit in the low 32 bits of each lane: the second four go into the high halves.
    const __m256i counts = _mm256_or_si256(lo4, _mm256_slli_epi64(hi4, 32));
    const __m256 p = _mm256_mul_ps(_mm256_load_ps(laneScale), _mm256_cvtepi32_ps(counts));
    return _mm256_min_epi32(d, _mm256_cvttps_epi32(p));
}

template <Range R>
KY_DIST_AVX2 KY_ALWAYS_INLINE __m256i Pair(const Lanes3& a, const Lanes3& b, const ShiftTable& t, int32_t p, __m256i d) {
    return ScaledMin8(MinCounts4<R>(a, b, 2 * p), MinCounts4<R>(a, b, 2 * p + 1), t.laneScale[p], d);
}

KY_DIST_AVX2 int32_t DistanceAvx2(const HashDistance::Packed& pa, const HashDistance::Packed& pb) {
    const ShiftTable& t = Table();
    const Lanes3 a = Broadcast(pa);
    const Lanes3 b = Broadcast(pb);
    __m256i d = _mm256_set1_epi32(HashDistance::kBits);
    d = Pair<Range::kLow>(a, b, t, 0, d);
    d = Pair<Range::kLow>(a, b, t, 1, d);
    for (int32_t p = 2; p < 8; ++p) d = Pair<Range::kMid>(a, b, t, p, d);
    d = Pair<Range::kHigh>(a, b, t, 8, d);
    __m128i m = _mm_min_epi32(_mm256_castsi256_si128(d), _mm256_extracti128_si256(d, 1));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, 0x4e));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, 0xb1));
    return _mm_cvtsi128_si32(m);
}

#elif defined(__aarch64__) || defined(__ARM_NEON) || defined(__POPCNT__)
#define KY_DIST_COUNT 1
int32_t DistanceCount(const HashDistance::Packed& a, const HashDistance::Packed& b) {
    return DistanceWith<PopCountBuiltin>(a, b);
}
#endif  // KY_DIST_X86

using DistanceFn = int32_t (*)(const HashDistance::Packed&, const HashDistance::Packed&);

// The kernel's function, or null where it is not built.
DistanceFn KernelFunction(HashDistance::Kernel kernel) {
    switch (kernel) {
        case HashDistance::Kernel::kPortable:
            return DistancePortable;
#if defined(KY_DIST_X86)
        case HashDistance::Kernel::kCountInstruction:
            return DistanceCount;
        case HashDistance::Kernel::kAvx2:
            return DistanceAvx2;
#elif defined(KY_DIST_COUNT)
        case HashDistance::Kernel::kCountInstruction:
            return DistanceCount;
#endif
        default:
            return nullptr;
    }
}

}  // namespace

bool HashDistance::Pack(const int32_t* hash, Packed* out) { return PackBytes(hash, out); }

bool HashDistance::PackBytesPortable(const void* hash, Packed* out) {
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

bool HashDistance::PackBytes(const void* hash, Packed* out) {
#if defined(KY_DIST_X86)
    const unsigned char* bytes = static_cast<const unsigned char*>(hash);
    // Sixteen entries at a time: narrowed to bytes (an entry other than 0 or
    // 1 may saturate, but then the hash is refused anyway), bit 0 of each
    // byte moved to its top, and the tops gathered into 16 bits.
    Packed p{{0, 0, 0}};
    __m128i any = _mm_setzero_si128();
    for (int32_t g = 0; g < kBits / 16; ++g) {
        const __m128i* q = reinterpret_cast<const __m128i*>(bytes + g * 16 * sizeof(int32_t));
        const __m128i q0 = _mm_loadu_si128(q);
        const __m128i q1 = _mm_loadu_si128(q + 1);
        const __m128i q2 = _mm_loadu_si128(q + 2);
        const __m128i q3 = _mm_loadu_si128(q + 3);
        any = _mm_or_si128(any, _mm_or_si128(_mm_or_si128(q0, q1), _mm_or_si128(q2, q3)));
        const __m128i narrow = _mm_packs_epi16(_mm_packs_epi32(q0, q1), _mm_packs_epi32(q2, q3));
        const uint32_t m = static_cast<uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(narrow, 7)));
        p.w[g >> 2] |= static_cast<uint64_t>(m) << ((g & 3) * 16);
    }
    // Every entry 0 or 1: no bit but bit 0 of any lane is set.
    const __m128i stray = _mm_andnot_si128(_mm_set1_epi32(1), any);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(stray, _mm_setzero_si128())) != 0xffff) return false;
    *out = p;
    return true;
#else
    return PackBytesPortable(hash, out);
#endif
}

bool HashDistance::KernelAvailable(Kernel kernel) {
    switch (kernel) {
        case Kernel::kPortable:
            return true;
#if defined(KY_DIST_X86)
        case Kernel::kCountInstruction:
            return cpu::HasPopcnt();
        case Kernel::kAvx2:
            return cpu::HasAvx2();
#elif defined(KY_DIST_COUNT)
        case Kernel::kCountInstruction:
            return true;
#endif
        default:
            return false;
    }
}

HashDistance::Kernel HashDistance::BestKernel() {
    // Chosen once; the initialisation of a local static is thread-safe.
    static const Kernel best = [] {
        for (Kernel k : {Kernel::kAvx2, Kernel::kCountInstruction}) {
            if (KernelAvailable(k)) return k;
        }
        return Kernel::kPortable;
    }();
    return best;
}

const char* HashDistance::KernelName(Kernel kernel) {
    switch (kernel) {
        case Kernel::kPortable:
            return "portable";
        case Kernel::kCountInstruction:
            return "count-instruction";
        case Kernel::kAvx2:
            return "avx2";
    }
    return "unknown";
}

int32_t HashDistance::PackedDistance(const Packed& a, const Packed& b) {
    static const DistanceFn fn = KernelFunction(BestKernel());
    return fn(a, b);
}

int32_t HashDistance::PackedDistanceWith(Kernel kernel, const Packed& a, const Packed& b) {
    DistanceFn fn = KernelAvailable(kernel) ? KernelFunction(kernel) : nullptr;
    if (fn == nullptr) fn = DistancePortable;
    return fn(a, b);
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
