// Byte sums of the hash region at memory speed: the floor the average hash
// and a whole frame are measured against. A plain loop, SSE2 (psadbw), AVX2
// (vpsadbw, where the processor has it) and NEON (vpadal); Best() is the
// fastest this machine runs, so ratios are taken against the strictest floor.
#ifndef KYVORA_BENCH_BENCHFLOORS_H
#define KYVORA_BENCH_BENCHFLOORS_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace kybench {

// A luma plane starting on a 64-byte boundary, as camera buffers do. A plane
// taken from the heap starts at whatever 16-byte offset the allocator's
// state gives it, which decides how many of the vector loads of the hash and
// of the floor straddle two cache lines; that moved both by 15 to 30 %
// between builds and between benchmarks of one run.
class Plane {
public:
    explicit Plane(size_t size)
        : size_(size), data_(static_cast<uint8_t*>(std::aligned_alloc(64, (size + 63) / 64 * 64))) {
        if (data_ == nullptr) throw std::bad_alloc();
        std::memset(data_.get(), 0, size);
    }
    uint8_t* data() { return data_.get(); }
    const uint8_t* data() const { return data_.get(); }
    size_t size() const { return size_; }
    uint8_t* begin() { return data_.get(); }
    uint8_t* end() { return data_.get() + size_; }

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    size_t size_;
    std::unique_ptr<uint8_t, Free> data_;
};

// The hash region of a w x h plane: the middle 60 % in each direction,
// rounded down to 12 whole cells.
struct Region {
    size_t x0, y0, width, height;
};

inline Region HashRegion(int32_t w, int32_t h) {
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    const size_t cw = static_cast<size_t>(fw * 0.6f / 12.0f);
    const size_t ch = static_cast<size_t>(fh * 0.6f / 12.0f);
    return Region{static_cast<size_t>(fw * 0.2f), static_cast<size_t>(fh * 0.2f), 12 * cw, 12 * ch};
}

using RegionSumFn = uint64_t (*)(const uint8_t* src, size_t stride, const Region& r);

inline uint64_t PlainSum(const uint8_t* src, size_t stride, const Region& r) {
    uint64_t sum = 0;
    for (size_t y = r.y0; y < r.y0 + r.height; ++y) {
        const uint8_t* row = src + y * stride + r.x0;
        uint32_t s = 0;
        for (size_t x = 0; x < r.width; ++x) s += row[x];
        sum += s;
    }
    return sum;
}

#if defined(__x86_64__)

inline uint64_t Sse2Sum(const uint8_t* src, size_t stride, const Region& r) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
    uint64_t tail = 0;
    for (size_t y = r.y0; y < r.y0 + r.height; ++y) {
        const uint8_t* p = src + y * stride + r.x0;
        size_t x = 0;
        for (; x + 64 <= r.width; x += 64) {
            a0 = _mm_add_epi64(a0, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x)), zero));
            a1 = _mm_add_epi64(a1, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x + 16)), zero));
            a2 = _mm_add_epi64(a2, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x + 32)), zero));
            a3 = _mm_add_epi64(a3, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x + 48)), zero));
        }
        for (; x + 16 <= r.width; x += 16) {
            a0 = _mm_add_epi64(a0, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x)), zero));
        }
        for (; x < r.width; ++x) tail += p[x];
    }
    const __m128i s = _mm_add_epi64(_mm_add_epi64(a0, a1), _mm_add_epi64(a2, a3));
    return tail + static_cast<uint64_t>(_mm_cvtsi128_si64(s)) +
           static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(s, s)));
}

__attribute__((target("avx2"))) inline uint64_t Avx2Sum(const uint8_t* src, size_t stride, const Region& r) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
    uint64_t tail = 0;
    for (size_t y = r.y0; y < r.y0 + r.height; ++y) {
        const uint8_t* p = src + y * stride + r.x0;
        size_t x = 0;
        for (; x + 128 <= r.width; x += 128) {
            a0 = _mm256_add_epi64(a0, _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x)), zero));
            a1 = _mm256_add_epi64(a1,
                                  _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x + 32)), zero));
            a2 = _mm256_add_epi64(a2,
                                  _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x + 64)), zero));
            a3 = _mm256_add_epi64(a3,
                                  _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x + 96)), zero));
        }
        for (; x + 32 <= r.width; x += 32) {
            a0 = _mm256_add_epi64(a0, _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x)), zero));
        }
        for (; x < r.width; ++x) tail += p[x];
    }
    const __m256i s4 = _mm256_add_epi64(_mm256_add_epi64(a0, a1), _mm256_add_epi64(a2, a3));
    const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(s4), _mm256_extracti128_si256(s4, 1));
    return tail + static_cast<uint64_t>(_mm_cvtsi128_si64(s)) +
           static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(s, s)));
}

#endif

#if defined(__aarch64__)

inline uint64_t NeonSum(const uint8_t* src, size_t stride, const Region& r) {
    uint64x2_t total = vdupq_n_u64(0);
    uint64_t tail = 0;
    for (size_t y = r.y0; y < r.y0 + r.height; ++y) {
        const uint8_t* p = src + y * stride + r.x0;
        size_t x = 0;
        // 16-bit pairwise sums of up to 64 loads per lane (64 * 510 <= 65535), then widened.
        while (x + 16 <= r.width) {
            uint16x8_t h0 = vdupq_n_u16(0), h1 = h0;
            for (int k = 0; k < 64 && x + 32 <= r.width; ++k, x += 32) {
                h0 = vpadalq_u8(h0, vld1q_u8(p + x));
                h1 = vpadalq_u8(h1, vld1q_u8(p + x + 16));
            }
            if (x + 16 <= r.width && x + 32 > r.width) {
                h0 = vpadalq_u8(h0, vld1q_u8(p + x));
                x += 16;
            }
            total = vpadalq_u32(total, vpaddlq_u16(h0));
            total = vpadalq_u32(total, vpaddlq_u16(h1));
        }
        for (; x < r.width; ++x) tail += p[x];
    }
    return tail + vaddvq_u64(total);
}

#endif

inline bool HasAvx2() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

// The fastest region sum this machine runs, and its name.
inline RegionSumFn Best(const char** name = nullptr) {
#if defined(__x86_64__)
    if (HasAvx2()) {
        if (name) *name = "avx2";
        return Avx2Sum;
    }
    if (name) *name = "sse2";
    return Sse2Sum;
#elif defined(__aarch64__)
    if (name) *name = "neon";
    return NeonSum;
#else
    if (name) *name = "plain";
    return PlainSum;
#endif
}

}  // namespace kybench

#endif
