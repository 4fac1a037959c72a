// Conversions whose plain C++ forms are undefined for some inputs.
#ifndef KYVORA_SUPPORT_SAFEMATH_H
#define KYVORA_SUPPORT_SAFEMATH_H

#include <cstdint>

namespace kyvora {

// Float to int32 truncated toward zero; out-of-range values saturate, NaN gives 0.
inline int32_t TruncToInt32(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace kyvora

#endif
