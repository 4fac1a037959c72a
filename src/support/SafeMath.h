// Integer and float helpers whose plain C++ forms are undefined (or trap)
// for some inputs.
#ifndef KYVORA_SUPPORT_SAFEMATH_H
#define KYVORA_SUPPORT_SAFEMATH_H

#include <cstdint>

#include <kyvora/kyvora.h>

namespace kyvora {

// Float to int32 truncated toward zero; out-of-range values saturate, NaN gives 0.
inline int32_t TruncToInt32(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// 32-bit two's-complement difference and product, without overflow traps.
inline int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Integer box area (x2 - x1) * (y2 - y1) in 32-bit two's-complement arithmetic.
inline int32_t BoxArea(const KyBox& b) { return WrapMul(WrapSub(b.x2, b.x1), WrapSub(b.y2, b.y1)); }

// |x - y| of two 64-bit values (frame times, for example), exact for every pair.
inline uint64_t AbsDiff(int64_t x, int64_t y) {
    return (x >= y) ? static_cast<uint64_t>(x) - static_cast<uint64_t>(y)
                    : static_cast<uint64_t>(y) - static_cast<uint64_t>(x);
}

}  // namespace kyvora

#endif
