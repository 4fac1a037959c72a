// One step of the float distance tiles that the object graph and the face
// graph share: the distances from the vertices of two tile rows to four
// others, one 8-lane float square root for both rows.
#ifndef KYVORA_COMPOSITION_TILEROWDISTANCES_H
#define KYVORA_COMPOSITION_TILEROWDISTANCES_H

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>

#include <cstdint>

namespace kyvora {

// x01, y01 hold rows i0 and i0 + 1 (each vertex's coordinate in four
// lanes), x23, y23 rows i0 + 2 and i0 + 3; px, py + k0 the four other
// vertices. r01 and r23 get sqrt(dx * dx + dy * dy) in float, lane by lane.
__attribute__((target("avx"))) inline void TileRowDistances(__m256 x01, __m256 y01, __m256 x23, __m256 y23,
                                                           const float* px, const float* py, int32_t k0, __m256& r01,
                                                           __m256& r23) {
    const __m256 bx = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(px + k0));
    const __m256 by = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(py + k0));
    const __m256 dx01 = _mm256_sub_ps(x01, bx);
    const __m256 dy01 = _mm256_sub_ps(y01, by);
    const __m256 dx23 = _mm256_sub_ps(x23, bx);
    const __m256 dy23 = _mm256_sub_ps(y23, by);
    r01 = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx01, dx01), _mm256_mul_ps(dy01, dy01)));
    r23 = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx23, dx23), _mm256_mul_ps(dy23, dy23)));
}

}  // namespace kyvora

#endif
#endif  // KYVORA_COMPOSITION_TILEROWDISTANCES_H
