#include "support/SecureMem.h"

#ifndef KYVORA_HAVE_SECUREC

#include <cstdint>
#include <cstring>

namespace {

// A volatile function pointer keeps the compiler from dropping fills of
// buffers that are never read again.
void* (*volatile g_memset)(void*, int, size_t) = std::memset;

}  // namespace

extern "C" errno_t memcpy_s(void* dest, size_t destMax, const void* src, size_t count) {
    if (kyvora::TryPlainCopy(dest, destMax, src, count)) return EOK;
    if (destMax == 0 || destMax > KY_SECUREC_MEM_MAX_LEN) return KY_ERANGE;
    if (dest == nullptr) return KY_EINVAL;
    if (src == nullptr) {
        g_memset(dest, 0, destMax);
        return KY_EINVAL_AND_RESET;
    }
    if (count > destMax) {
        g_memset(dest, 0, destMax);
        return KY_ERANGE_AND_RESET;
    }
    if (count == 0 || dest == src) return EOK;
    // What is left is an overlap.
    g_memset(dest, 0, destMax);
    return KY_EOVERLAP_AND_RESET;
}

extern "C" errno_t memset_s(void* dest, size_t destMax, int c, size_t count) {
    if (destMax == 0 || destMax > KY_SECUREC_MEM_MAX_LEN) return KY_ERANGE;
    if (dest == nullptr) return KY_EINVAL;
    if (count > destMax) {
        g_memset(dest, c, destMax);
        return KY_ERANGE_AND_RESET;
    }
    g_memset(dest, c, count);
    return EOK;
}

#endif  // KYVORA_HAVE_SECUREC
