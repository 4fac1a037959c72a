// A copy of a large block between two distinct buffers at unrelated
// alignments (the packed host records put the action entries at odd
// offsets). With AVX the 32-byte stores are aligned to the destination,
// since a store that straddles two cache lines costs about twice one that
// does not; elsewhere, and for blocks below 32 bytes, the C library copies.
#ifndef KYVORA_ASSESSMENT_BLOCKCOPY_H
#define KYVORA_ASSESSMENT_BLOCKCOPY_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/CompilerHints.h"
#include "support/CpuFeatures.h"
#include "support/SecureMem.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KY_BLOCKCOPY_AVX_BUILT 1
#define KY_BLOCKCOPY_AVX __attribute__((target("avx")))
#endif

namespace kyvora {
namespace blockcopy {

// True when [dst, dst + size) and [src, src + size) are both real and do not
// overlap: then memcpy_s of size into a buffer of size copies and answers EOK.
inline bool Distinct(const void* dst, const void* src, size_t size) {
    return dst != nullptr && src != nullptr && Apart(dst, size, src, size);
}

// The forms of the copy; a form this machine lacks takes the library's.
enum class Form : int32_t { kLibrary = 0, kAvx = 1 };

#if defined(KY_BLOCKCOPY_AVX_BUILT)
// size >= 32: the first and the last 32 bytes unaligned, everything between
// with stores aligned to 32 bytes of the destination (some bytes of the
// first and last stores are written twice, with the same values).
inline KY_BLOCKCOPY_AVX void CopyAvx(unsigned char* dst, const unsigned char* src, size_t size) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)));
    size_t i = 32 - (reinterpret_cast<uintptr_t>(dst) & 31u);
    for (; i + 128 <= size; i += 128) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 32));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 64));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 96));
        _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i), a);
        _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i + 32), b);
        _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i + 64), c);
        _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i + 96), d);
    }
    for (; i + 32 <= size; i += 32) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + size - 32),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + size - 32)));
}
#endif

// The fastest form this machine runs.
inline Form BestForm() {
    static const Form best = cpu::HasAvx() ? Form::kAvx : Form::kLibrary;
    return best;
}

// Copies size bytes from src to dst, two distinct blocks (Distinct holds).
inline void Copy(Form form, void* dst, const void* src, size_t size) {
#if defined(KY_BLOCKCOPY_AVX_BUILT)
    if (KY_LIKELY(form == Form::kAvx && size >= 32 && BestForm() == Form::kAvx)) {
        CopyAvx(static_cast<unsigned char*>(dst), static_cast<const unsigned char*>(src), size);
        return;
    }
#else
    (void)form;
#endif
    std::memcpy(dst, src, size);
}

}  // namespace blockcopy
}  // namespace kyvora

#endif
