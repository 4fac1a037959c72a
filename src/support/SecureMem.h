// Bounds-checked copy and fill. Uses the platform's secure-C library when the
// build found one (KYVORA_HAVE_SECUREC), else our implementation with the
// same contract and error codes.
#ifndef KYVORA_SUPPORT_SECUREMEM_H
#define KYVORA_SUPPORT_SECUREMEM_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef KYVORA_HAVE_SECUREC
#include <securec.h>
#else

#ifndef EOK
#define EOK 0
#endif
#define KY_ERANGE 34
#define KY_EINVAL 22
#define KY_EINVAL_AND_RESET 150
#define KY_ERANGE_AND_RESET 162
#define KY_EOVERLAP_AND_RESET 182
#define KY_SECUREC_MEM_MAX_LEN 0x7fffffffUL

typedef int errno_t;

extern "C" {
// Copies count bytes. Checks in order: destMax 0 or above 0x7fffffff ->
// ERANGE, dest untouched; dest null -> EINVAL; src null -> EINVAL_AND_RESET
// (dest cleared); count > destMax -> ERANGE_AND_RESET (cleared); overlap ->
// EOVERLAP_AND_RESET (cleared); count 0 or dest == src -> EOK, nothing copied.
errno_t memcpy_s(void* dest, size_t destMax, const void* src, size_t count);
// Fills count bytes with c. destMax 0 or too large -> ERANGE; dest null ->
// EINVAL; count > destMax -> ERANGE_AND_RESET after filling destMax bytes.
// The fill is never optimised away.
errno_t memset_s(void* dest, size_t destMax, int c, size_t count);
}

#endif  // KYVORA_HAVE_SECUREC

namespace kyvora {

// True when the bytes [a, a + aSize) and [b, b + bSize) share none.
inline bool Apart(const void* a, size_t aSize, const void* b, size_t bSize) {
    const uintptr_t x = reinterpret_cast<uintptr_t>(a);
    const uintptr_t y = reinterpret_cast<uintptr_t>(b);
    return (x < y) ? (y - x >= aSize) : (x - y >= bSize);
}

// The common case of memcpy_s, inline so that small fixed-size copies become
// a few moves: copies and answers true exactly when memcpy_s would copy
// count bytes and answer EOK; answers false, touching nothing, otherwise
// (the caller then asks memcpy_s for its answer). With the platform's
// library every copy goes to it.
inline bool TryPlainCopy(void* dest, size_t destMax, const void* src, size_t count) {
#ifdef KYVORA_HAVE_SECUREC
    (void)dest;
    (void)destMax;
    (void)src;
    (void)count;
    return false;
#else
    if (destMax == 0 || destMax > KY_SECUREC_MEM_MAX_LEN || dest == nullptr || src == nullptr || count == 0 ||
        count > destMax || dest == src) {
        return false;
    }
    if (!Apart(dest, count, src, count)) return false;
    std::memcpy(dest, src, count);
    return true;
#endif
}

}  // namespace kyvora

#endif
