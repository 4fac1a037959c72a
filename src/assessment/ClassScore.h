// The class score of an action list: the mean of the confidences of class k
// that reach the class threshold, over the n entries; and the "reaches" test
// four floats at a time, which the class scores and the person-action
// legality check share. A header so the tests can hold both against the
// plain branch-by-branch loops.
#ifndef KYVORA_ASSESSMENT_CLASSSCORE_H
#define KYVORA_ASSESSMENT_CLASSSCORE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "support/Tolerance.h"

namespace kyvora {

// Entry k of a host confidence list; the host's buffer need not be aligned.
inline float HostConf(const float* list, int32_t k) {
    float v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(list) + static_cast<size_t>(k) * sizeof(float),
                sizeof(float));
    return v;
}

// Sums in list order, in float32; 0 when no confidence reaches thr, the
// number that do in *reached. A confidence below the threshold adds +0
// instead of a branch: the sum starts at +0 and is -0 only when both terms
// are, so it is never -0, and adding +0 leaves it as it is (a NaN too).
inline float ClassScore(const float* const* lists, int32_t n, int32_t k, float thr, int32_t* reached) {
    float sum = 0.0f;
    int32_t cnt = 0;
    for (int32_t e = 0; e < n; ++e) {
        const float conf = HostConf(lists[e], k);
        const bool take = cmp::Reaches(conf, thr);
        sum += take ? conf : 0.0f;
        cnt += take ? 1 : 0;
    }
    *reached = cnt;
    return cnt > 0 ? sum / static_cast<float>(cnt) : 0.0f;
}

// Four lanes in the compiler's generic vectors: SSE2 on x86-64, Advanced SIMD
// on AArch64, element by element where the target has neither. Every lane
// takes the IEEE operation the scalar code takes.
namespace lanes {

typedef float F4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));

// The largest float32 whose double value is below the tolerance 1e-6: a
// float32 magnitude m has double(m) < 1e-6 exactly when m <= kNearMax.
constexpr float kNearMax = 0x1.0c6f7ap-20f;
static_assert(static_cast<double>(kNearMax) < cmp::kTolerance, "below the tolerance");
static_assert(static_cast<double>(0x1.0c6f7cp-20f) > cmp::kTolerance, "the next float32 is above it");

inline F4 Load4(const void* p) {
    F4 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
inline F4 Splat4(float v) { return F4{v, v, v, v}; }

// cmp::Reaches lane by lane: all ones where v > t or |v - t| (in float32) is
// within the tolerance, 0 elsewhere (NaN never reaches).
inline I4 Reaches4(F4 v, F4 t) {
    const F4 d = v - t;
    const F4 mag = reinterpret_cast<F4>(reinterpret_cast<I4>(d) & I4{0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff});
    return (v > t) | (mag <= Splat4(kNearMax));
}

// Bit j set where lane j of a Reaches4 answer is all ones (one instruction
// on x86; lane by lane elsewhere).
inline uint32_t Bits4(I4 m) {
#if defined(__SSE2__)
    return static_cast<uint32_t>(_mm_movemask_ps(reinterpret_cast<__m128>(m)));
#else
    return static_cast<uint32_t>((m[0] & 1) | (m[1] & 2) | (m[2] & 4) | (m[3] & 8));
#endif
}

}  // namespace lanes

// The classes c in 1..lastCls whose kept confidence row[c] reaches thr[c]
// (cmp::Reaches), as bit c of the answer; 0 when lastCls < 1. row and thr
// hold at least nine values, lastCls is at most 8.
inline uint32_t ReachedClasses(const float* row, const float* thr, int32_t lastCls) {
    if (lastCls < 1) return 0u;
    const uint32_t lo = lanes::Bits4(lanes::Reaches4(lanes::Load4(row + 1), lanes::Load4(thr + 1)));
    const uint32_t hi = lanes::Bits4(lanes::Reaches4(lanes::Load4(row + 5), lanes::Load4(thr + 5)));
    return ((lo | (hi << 4)) << 1) & ((2u << lastCls) - 2u);
}

// The class scores and reached counts of classes 0..clsNum-1, each what
// ClassScore answers: four classes side by side, each lane summing its
// class's confidences in entry order; the classes past the last group of
// four one by one. thr holds at least clsNum thresholds, every list at
// least clsNum confidences.
inline void ClassScores(const float* const* lists, int32_t n, int32_t clsNum, const float* thr, float* score,
                        int32_t* reached) {
    int32_t k = 0;
    for (; k + 4 <= clsNum; k += 4) {
        const lanes::F4 t = lanes::Load4(thr + k);
        lanes::F4 sum = lanes::Splat4(0.0f);
        lanes::I4 cnt = {0, 0, 0, 0};
        for (int32_t e = 0; e < n; ++e) {
            const lanes::F4 conf =
                lanes::Load4(reinterpret_cast<const unsigned char*>(lists[e]) + static_cast<size_t>(k) * sizeof(float));
            const lanes::I4 take = lanes::Reaches4(conf, t);
            sum += reinterpret_cast<lanes::F4>(reinterpret_cast<lanes::I4>(conf) & take);
            cnt -= take;
        }
        for (int32_t j = 0; j < 4; ++j) {
            reached[k + j] = cnt[j];
            score[k + j] = cnt[j] > 0 ? sum[j] / static_cast<float>(cnt[j]) : 0.0f;
        }
    }
    for (; k < clsNum; ++k) score[k] = ClassScore(lists, n, k, thr[k], &reached[k]);
}

}  // namespace kyvora

#endif
