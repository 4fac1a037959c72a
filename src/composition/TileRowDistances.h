// One step of the float distance tiles that the object graph and the face
// graph share: the distances from the vertices of two tile rows to four
// others, one 8-lane float square root for both rows.
#ifndef KYVORA_COMPOSITION_TILEROWDISTANCES_H
#define KYVORA_COMPOSITION_TILEROWDISTANCES_H

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>

#include <cstdint>

namespace kyvora {

// The four vertices i0 .. i0 + 3 of a tile row as TileRowDistances takes
// them: x01, y01 the coordinates of i0 and i0 + 1, each in four lanes, x23,
// y23 those of i0 + 2 and i0 + 3.
struct TileRows {
    __m256 x01, y01, x23, y23;
};

__attribute__((target("avx"))) inline TileRows TileRowsAt(const float* px, const float* py, int32_t i0) {
    const __m256i spread01 = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    const __m256i spread23 = _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3);
    const __m256 ax = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(px + i0));
    const __m256 ay = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(py + i0));
    return TileRows{_mm256_permutevar_ps(ax, spread01), _mm256_permutevar_ps(ay, spread01),
                    _mm256_permutevar_ps(ax, spread23), _mm256_permutevar_ps(ay, spread23)};
}

// The distances from rows' four vertices to the four others at px, py + k0:
// r01 and r23 get sqrt(dx * dx + dy * dy) in float, lane by lane (rows i0,
// i0 + 1 in r01, rows i0 + 2, i0 + 3 in r23).
__attribute__((target("avx"))) inline void TileRowDistances(const TileRows& rows, const float* px, const float* py,
                                                            int32_t k0, __m256& r01, __m256& r23) {
    const __m256 bx = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(px + k0));
    const __m256 by = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(py + k0));
    const __m256 dx01 = _mm256_sub_ps(rows.x01, bx);
    const __m256 dy01 = _mm256_sub_ps(rows.y01, by);
    const __m256 dx23 = _mm256_sub_ps(rows.x23, bx);
    const __m256 dy23 = _mm256_sub_ps(rows.y23, by);
    r01 = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx01, dx01), _mm256_mul_ps(dy01, dy01)));
    r23 = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx23, dx23), _mm256_mul_ps(dy23, dy23)));
}

}  // namespace kyvora

#endif
#endif  // KYVORA_COMPOSITION_TILEROWDISTANCES_H
