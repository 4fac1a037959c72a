// Four float32 or int32 lanes in the compiler's generic vectors: SSE2 on
// x86-64, Advanced SIMD on AArch64, element by element where the target has
// neither. Every lane takes the IEEE operation the scalar code takes, so a
// lane gives the bits the scalar form gives.
#ifndef KYVORA_ASSESSMENT_LANES_H
#define KYVORA_ASSESSMENT_LANES_H

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "support/Tolerance.h"

namespace kyvora {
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

// cmp::Reaches (v > t, or |v - t| in float32 within the tolerance) as the
// one test t - v <= kNearMax. Rounded to nearest, t - v is -(v - t) to the
// bit: where v > t it is below 0 (an exact difference of two floats is not
// 0), where v <= t it is |v - t|; a NaN operand, inf - inf included, fails
// the test as it fails both halves of Reaches.
inline bool Reaches1(float v, float t) { return t - v <= kNearMax; }

// Reaches1 lane by lane: all ones where v reaches t, 0 elsewhere.
inline I4 Reaches4(F4 v, F4 t) { return t - v <= Splat4(kNearMax); }

// Bit j set where lane j of a mask (all ones or 0 in each lane, as the
// comparisons answer) is all ones: one instruction on x86, lane by lane elsewhere.
inline uint32_t Bits4(I4 m) {
#if defined(__SSE2__)
    return static_cast<uint32_t>(_mm_movemask_ps(reinterpret_cast<__m128>(m)));
#else
    return static_cast<uint32_t>((m[0] & 1) | (m[1] & 2) | (m[2] & 4) | (m[3] & 8));
#endif
}

}  // namespace lanes
}  // namespace kyvora

#endif
