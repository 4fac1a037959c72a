#define KY_LOG_TAG "FrameCompositionAlgo"
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

#include "composition/FaceTileKernel.h"
#include "composition/FrameComposition.h"
#include "composition/TileRowDistances.h"
#include "support/Log.h"
#include "support/SecureMem.h"
#include "support/Tolerance.h"

namespace kyvora {

namespace {

float PointDistance(float ax, float ay, float bx, float by) {
    const double dx = static_cast<double>(ax) - static_cast<double>(bx);
    const double dy = static_cast<double>(ay) - static_cast<double>(by);
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

// Fills the complete graph over n <= kGraphMaxVertex points. The distance
// is symmetric bit for bit (the differences only change sign), so each pair
// is measured once. pointOf(i) gives the point of vertex i as a const
// float[2]. With SSE2 four distances are taken at a time: the same double
// operations, each rounded alike, so the same bits as PointDistance (a NaN
// distance comes from PointDistance itself).
//
// The square root: when every squared distance of the four is a float
// value (as for points on whole or half pixels), the float square root of
// that value gives the same bits as the double square root rounded to
// float, since rounding the square root of a float first to 53 and then to
// 24 bits equals rounding it once to 24 bits (53 >= 2 * 24 + 2). Four float
// square roots cost less than two double ones; any other block takes the
// double ones.
template <typename PointOf>
void FillGraph(GraphMatrix& graph, int32_t n, PointOf pointOf) {
    graph.vertexNum = n;
    graph.edgeNum = n * (n - 1);
#if defined(__SSE2__)
    alignas(16) double px[kGraphMaxVertex + 4];
    alignas(16) double py[kGraphMaxVertex + 4];
    for (int32_t i = 0; i < n; ++i) {
        const float* a = pointOf(i);
        px[i] = static_cast<double>(a[0]);
        py[i] = static_cast<double>(a[1]);
    }
    for (int32_t i = n; i < n + 3; ++i) {
        px[i] = 0.0;  // partner lanes of a short last block, never stored
        py[i] = 0.0;
    }
    for (int32_t i = 0; i < n; ++i) {
        graph.vertex[i] = i;
        graph.edge[i][i] = 0.0f;
        const __m128d ax = _mm_set1_pd(px[i]);
        const __m128d ay = _mm_set1_pd(py[i]);
        for (int32_t k = i + 1; k < n; k += 4) {
            const int32_t lanes = (n - k < 4) ? n - k : 4;
            const __m128d dxa = _mm_sub_pd(ax, _mm_loadu_pd(px + k));
            const __m128d dya = _mm_sub_pd(ay, _mm_loadu_pd(py + k));
            const __m128d dxb = _mm_sub_pd(ax, _mm_loadu_pd(px + k + 2));
            const __m128d dyb = _mm_sub_pd(ay, _mm_loadu_pd(py + k + 2));
            const __m128d d2a = _mm_add_pd(_mm_mul_pd(dxa, dxa), _mm_mul_pd(dya, dya));
            const __m128d d2b = _mm_add_pd(_mm_mul_pd(dxb, dxb), _mm_mul_pd(dyb, dyb));
            const __m128 fa = _mm_cvtpd_ps(d2a);
            const __m128 fb = _mm_cvtpd_ps(d2b);
            // Lanes whose squared distance the float holds exactly (a NaN
            // never compares equal); the lanes past n count as exact.
            const int exact = _mm_movemask_pd(_mm_cmpeq_pd(_mm_cvtps_pd(fa), d2a)) |
                              (_mm_movemask_pd(_mm_cmpeq_pd(_mm_cvtps_pd(fb), d2b)) << 2) | (0xF << lanes);
            const __m128 dv = ((exact & 0xF) == 0xF)
                                  ? _mm_sqrt_ps(_mm_movelh_ps(fa, fb))
                                  : _mm_movelh_ps(_mm_cvtpd_ps(_mm_sqrt_pd(d2a)), _mm_cvtpd_ps(_mm_sqrt_pd(d2b)));
            alignas(16) float d[4];
            _mm_store_ps(d, dv);
            const int nan = _mm_movemask_ps(_mm_cmpunord_ps(dv, dv)) & ~(0xF << lanes);
            if (nan != 0) {
                // The sign of a NaN may depend on the operand order the
                // compiler gives the sum, so a NaN distance is measured
                // again alone.
                for (int32_t l = 0; l < lanes; ++l) {
                    if ((nan >> l) & 1) {
                        d[l] = PointDistance(pointOf(i)[0], pointOf(i)[1], pointOf(k + l)[0], pointOf(k + l)[1]);
                    }
                }
            }
            if (lanes == 4) {
                _mm_storeu_ps(&graph.edge[i][k], _mm_load_ps(d));
                graph.edge[k][i] = d[0];
                graph.edge[k + 1][i] = d[1];
                graph.edge[k + 2][i] = d[2];
                graph.edge[k + 3][i] = d[3];
            } else {
                for (int32_t l = 0; l < lanes; ++l) {
                    graph.edge[i][k + l] = d[l];
                    graph.edge[k + l][i] = d[l];
                }
            }
        }
    }
#else
    for (int32_t i = 0; i < n; ++i) {
        graph.vertex[i] = i;
        graph.edge[i][i] = 0.0f;
        const float* a = pointOf(i);
        for (int32_t k = i + 1; k < n; ++k) {
            const float* b = pointOf(k);
            const float d = PointDistance(a[0], a[1], b[0], b[1]);
            graph.edge[i][k] = d;
            graph.edge[k][i] = d;
        }
    }
#endif
}

#if defined(__SSE2__)
// Four distances of the face graph, from vertex a (ax, ay) to the vertices
// of px/py[0..3], as FillGraph takes them (same bits, NaN aside); the
// lanes outside keep give +0.
inline __m128 FaceDistances(__m128d ax, __m128d ay, const double* px, const double* py, __m128 keep) {
    const __m128d dxa = _mm_sub_pd(ax, _mm_load_pd(px));
    const __m128d dya = _mm_sub_pd(ay, _mm_load_pd(py));
    const __m128d dxb = _mm_sub_pd(ax, _mm_load_pd(px + 2));
    const __m128d dyb = _mm_sub_pd(ay, _mm_load_pd(py + 2));
    const __m128d d2a = _mm_add_pd(_mm_mul_pd(dxa, dxa), _mm_mul_pd(dya, dya));
    const __m128d d2b = _mm_add_pd(_mm_mul_pd(dxb, dxb), _mm_mul_pd(dyb, dyb));
    const __m128 fa = _mm_cvtpd_ps(d2a);
    const __m128 fb = _mm_cvtpd_ps(d2b);
    // Lanes whose squared distance the float holds exactly (a NaN never
    // compares equal); the lanes not kept count as exact.
    const int exact = _mm_movemask_pd(_mm_cmpeq_pd(_mm_cvtps_pd(fa), d2a)) |
                      (_mm_movemask_pd(_mm_cmpeq_pd(_mm_cvtps_pd(fb), d2b)) << 2) | (~_mm_movemask_ps(keep) & 0xF);
    const __m128 dv = (exact == 0xF)
                          ? _mm_sqrt_ps(_mm_movelh_ps(fa, fb))
                          : _mm_movelh_ps(_mm_cvtpd_ps(_mm_sqrt_pd(d2a)), _mm_cvtpd_ps(_mm_sqrt_pd(d2b)));
    return _mm_and_ps(dv, keep);
}

// Stores the 4 x 4 tile t (rows i0.., columns k0..) and its transpose (rows
// k0.., columns i0..); a tile on the diagonal is its own transpose's other
// half, so it is stored once with the two halves together (the rest of it
// is +0).
inline void StoreTile(GraphMatrix& graph, int32_t i0, int32_t k0, bool diagonal, const __m128 t[4]) {
    __m128 m0 = t[0], m1 = t[1], m2 = t[2], m3 = t[3];
    _MM_TRANSPOSE4_PS(m0, m1, m2, m3);
    if (diagonal) {
        _mm_storeu_ps(graph.edge[i0] + k0, _mm_or_ps(t[0], m0));
        _mm_storeu_ps(graph.edge[i0 + 1] + k0, _mm_or_ps(t[1], m1));
        _mm_storeu_ps(graph.edge[i0 + 2] + k0, _mm_or_ps(t[2], m2));
        _mm_storeu_ps(graph.edge[i0 + 3] + k0, _mm_or_ps(t[3], m3));
        return;
    }
    _mm_storeu_ps(graph.edge[i0] + k0, t[0]);
    _mm_storeu_ps(graph.edge[i0 + 1] + k0, t[1]);
    _mm_storeu_ps(graph.edge[i0 + 2] + k0, t[2]);
    _mm_storeu_ps(graph.edge[i0 + 3] + k0, t[3]);
    _mm_storeu_ps(graph.edge[k0] + i0, m0);
    _mm_storeu_ps(graph.edge[k0 + 1] + i0, m1);
    _mm_storeu_ps(graph.edge[k0 + 2] + i0, m2);
    _mm_storeu_ps(graph.edge[k0 + 3] + i0, m3);
}

// The largest of four lanes.
inline float LargestOf(__m128 top) {
    top = _mm_max_ps(top, _mm_shuffle_ps(top, top, _MM_SHUFFLE(1, 0, 3, 2)));
    top = _mm_max_ps(top, _mm_shuffle_ps(top, top, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(top);
}

// The lanes of row r of a tile on the diagonal that hold a pair (the column
// above the row).
alignas(16) const int32_t kAboveRow[4][4] = {{0, -1, -1, -1}, {0, 0, -1, -1}, {0, 0, 0, -1}, {0, 0, 0, 0}};

// Keeps the lanes of a tile's rows that hold pairs i < k < n, +0 elsewhere.
// Off the diagonal every column is above every row, so only the columns
// from n on go (below: the columns under n), and a tile wholly under n keeps
// all; on the diagonal, the columns above the row and under n.
inline void KeepPairs(__m128 t[4], bool diagonal, __m128i below) {
    const bool partial = _mm_movemask_epi8(below) != 0xFFFF;
    if (!diagonal && !partial) return;
    for (int32_t r = 0; r < 4; ++r) {
        __m128i keep = below;
        if (diagonal) keep = _mm_and_si128(keep, _mm_load_si128(reinterpret_cast<const __m128i*>(kAboveRow[r])));
        t[r] = _mm_and_ps(t[r], _mm_castsi128_ps(keep));
    }
}

// The tiles of the whole-pixel face graph from the points' coordinates
// (px, py: kGraphMaxVertex each, the lanes past n repeating the last
// point): each row of a tile is four float distances, +0 outside the pairs
// i < k < n. Answers the largest distance of the graph, +0 for none: every
// lane measures a pair of the points, or a point to itself (0), and no
// distance is NaN, so the maximum of all lanes is that of the pairs.
float WholeTilesSse2(GraphMatrix& graph, const float* px, const float* py, int32_t tiles, __m128i count) {
    // A block of four rows at a time, its x and y spread once, against the
    // column blocks from the diagonal on.
    __m128 top = _mm_setzero_ps();
    for (int32_t ti = 0; ti < tiles; ++ti) {
        const int32_t i0 = 4 * ti;
        const __m128 ax = _mm_load_ps(px + i0);
        const __m128 ay = _mm_load_ps(py + i0);
        const __m128 rx[4] = {_mm_shuffle_ps(ax, ax, 0x00), _mm_shuffle_ps(ax, ax, 0x55), _mm_shuffle_ps(ax, ax, 0xAA),
                              _mm_shuffle_ps(ax, ax, 0xFF)};
        const __m128 ry[4] = {_mm_shuffle_ps(ay, ay, 0x00), _mm_shuffle_ps(ay, ay, 0x55), _mm_shuffle_ps(ay, ay, 0xAA),
                              _mm_shuffle_ps(ay, ay, 0xFF)};
        for (int32_t tk = ti; tk < tiles; ++tk) {
            const int32_t k0 = 4 * tk;
            const __m128i column = _mm_add_epi32(_mm_set1_epi32(k0), _mm_setr_epi32(0, 1, 2, 3));
            const __m128 bx = _mm_load_ps(px + k0);
            const __m128 by = _mm_load_ps(py + k0);
            __m128 t[4];
#if defined(__GNUC__)
#pragma GCC unroll 4
#endif
            for (int32_t r = 0; r < 4; ++r) {
                const __m128 dx = _mm_sub_ps(rx[r], bx);
                const __m128 dy = _mm_sub_ps(ry[r], by);
                t[r] = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)));
                top = _mm_max_ps(top, t[r]);
            }
            KeepPairs(t, ti == tk, _mm_cmplt_epi32(column, count));
            StoreTile(graph, i0, k0, ti == tk, t);
        }
    }
    return LargestOf(top);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KY_FACE_AVX __attribute__((target("avx")))

// The six pairs a < b of a tile on the diagonal, in one 8-lane square root:
// lanes (0,1) (0,2) (0,3) (1,2) | (1,3) (2,3), and two lanes of point 0 to
// itself (+0). lo and hi are the low and high halves of those lanes.
KY_FACE_AVX inline void DiagonalPairs(__m128 ax, __m128 ay, __m128& lo, __m128& hi) {
    const __m256 xa = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_shuffle_ps(ax, ax, _MM_SHUFFLE(1, 0, 0, 0))),
                                           _mm_shuffle_ps(ax, ax, _MM_SHUFFLE(0, 0, 2, 1)), 1);
    const __m256 xb = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_shuffle_ps(ax, ax, _MM_SHUFFLE(2, 3, 2, 1))),
                                           _mm_shuffle_ps(ax, ax, _MM_SHUFFLE(0, 0, 3, 3)), 1);
    const __m256 ya = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_shuffle_ps(ay, ay, _MM_SHUFFLE(1, 0, 0, 0))),
                                           _mm_shuffle_ps(ay, ay, _MM_SHUFFLE(0, 0, 2, 1)), 1);
    const __m256 yb = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_shuffle_ps(ay, ay, _MM_SHUFFLE(2, 3, 2, 1))),
                                           _mm_shuffle_ps(ay, ay, _MM_SHUFFLE(0, 0, 3, 3)), 1);
    const __m256 dx = _mm256_sub_ps(xa, xb);
    const __m256 dy = _mm256_sub_ps(ya, yb);
    const __m256 d = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)));
    lo = _mm256_castps256_ps128(d);
    hi = _mm256_extractf128_ps(d, 1);
}

// WholeTilesSse2 with two rows of a tile to one 8-lane square root, and a
// tile on the diagonal (whose rows hold each of its six pairs twice) to one:
// the same float operations lane by lane, so the same bits. The tiles on the
// diagonal come first, one after another: their square roots wait on the
// points alone, so they overlap; then the tiles above them, row by row (the
// largest distance is the same in any order: no lane is NaN).
KY_FACE_AVX float WholeTilesAvx(GraphMatrix& graph, const float* px, const float* py, int32_t tiles, __m128i count) {
    __m256 top = _mm256_setzero_ps();
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    const int32_t n = _mm_cvtsi128_si32(count);
    for (int32_t ti = 0; ti < tiles; ++ti) {
        const int32_t i0 = 4 * ti;
        // lo = d01 d02 d03 d12, hi = d13 d23 0 0; the rows of the tile
        // from them, +0 on the diagonal.
        __m128 lo, hi;
        DiagonalPairs(_mm_load_ps(px + i0), _mm_load_ps(py + i0), lo, hi);
        top = _mm256_max_ps(top, _mm256_castps128_ps256(_mm_max_ps(lo, hi)));
        const __m128 c = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(1, 0, 2, 3));    // d12 d03 d13 d23
        __m128 t0 = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(lo), 4));  // 0 d01 d02 d03
        __m128 t1 = _mm_shuffle_ps(t0, c, _MM_SHUFFLE(2, 0, 0, 1));              // d01 0 d12 d13
        __m128 t2 = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(1, 2, 3, 1));             // d02 d12 0 d23
        __m128 t3 = _mm_shuffle_ps(c, hi, _MM_SHUFFLE(2, 1, 2, 1));              // d03 d13 d23 0
        if (i0 + 4 > n) {
            // The last tile, partly past n: only the pairs with both
            // vertices under n.
            const __m128i below = _mm_cmplt_epi32(_mm_add_epi32(_mm_set1_epi32(i0), lanes), count);
            t0 = _mm_and_ps(t0, _mm_castsi128_ps(_mm_and_si128(below, _mm_shuffle_epi32(below, 0x00))));
            t1 = _mm_and_ps(t1, _mm_castsi128_ps(_mm_and_si128(below, _mm_shuffle_epi32(below, 0x55))));
            t2 = _mm_and_ps(t2, _mm_castsi128_ps(_mm_and_si128(below, _mm_shuffle_epi32(below, 0xAA))));
            t3 = _mm_and_ps(t3, _mm_castsi128_ps(_mm_and_si128(below, _mm_shuffle_epi32(below, 0xFF))));
        }
        _mm_storeu_ps(graph.edge[i0] + i0, t0);
        _mm_storeu_ps(graph.edge[i0 + 1] + i0, t1);
        _mm_storeu_ps(graph.edge[i0 + 2] + i0, t2);
        _mm_storeu_ps(graph.edge[i0 + 3] + i0, t3);
    }
    for (int32_t ti = 0; ti + 1 < tiles; ++ti) {
        const int32_t i0 = 4 * ti;
        const TileRows rows = TileRowsAt(px, py, i0);
        for (int32_t tk = ti + 1; tk < tiles; ++tk) {
            const int32_t k0 = 4 * tk;
            __m256 r01;
            __m256 r23;
            TileRowDistances(rows, px, py, k0, r01, r23);
            top = _mm256_max_ps(top, _mm256_max_ps(r01, r23));
            __m128 t0 = _mm256_castps256_ps128(r01);
            __m128 t1 = _mm256_extractf128_ps(r01, 1);
            __m128 t2 = _mm256_castps256_ps128(r23);
            __m128 t3 = _mm256_extractf128_ps(r23, 1);
            if (k0 + 4 > n) {
                // Columns from n on: +0.
                const __m128 keep =
                    _mm_castsi128_ps(_mm_cmplt_epi32(_mm_add_epi32(_mm_set1_epi32(k0), lanes), count));
                t0 = _mm_and_ps(t0, keep);
                t1 = _mm_and_ps(t1, keep);
                t2 = _mm_and_ps(t2, keep);
                t3 = _mm_and_ps(t3, keep);
            }
            _mm_storeu_ps(graph.edge[i0] + k0, t0);
            _mm_storeu_ps(graph.edge[i0 + 1] + k0, t1);
            _mm_storeu_ps(graph.edge[i0 + 2] + k0, t2);
            _mm_storeu_ps(graph.edge[i0 + 3] + k0, t3);
            _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
            _mm_storeu_ps(graph.edge[k0] + i0, t0);
            _mm_storeu_ps(graph.edge[k0 + 1] + i0, t1);
            _mm_storeu_ps(graph.edge[k0 + 2] + i0, t2);
            _mm_storeu_ps(graph.edge[k0 + 3] + i0, t3);
        }
    }
    return LargestOf(_mm_max_ps(_mm256_castps256_ps128(top), _mm256_extractf128_ps(top, 1)));
}

#else
float WholeTilesAvx(GraphMatrix& graph, const float* px, const float* py, int32_t tiles, __m128i count) {
    return WholeTilesSse2(graph, px, py, tiles, count);
}
#endif

// The kernel the face graph takes: -1 until first chosen.
std::atomic<int> gFaceTileKernel{-1};

FaceTileKernel ActiveFaceTileKernel() {
    const int k = gFaceTileKernel.load(std::memory_order_relaxed);
    if (k >= 0) return static_cast<FaceTileKernel>(k);
    // The processor check the graph kernels make (an AVX face kernel this
    // build lacks falls back to SSE2 itself).
    const FaceTileKernel chosen =
        graph::KernelAvailable(graph::Kernel::kAvx) ? FaceTileKernel::kAvx : FaceTileKernel::kSse2;
    gFaceTileKernel.store(static_cast<int>(chosen), std::memory_order_relaxed);
    return chosen;
}

// The tiles of FillFaceGraphTiles, when every coordinate is a whole number
// and (largest x - smallest x)^2 + (largest y - smallest y)^2 <= 2^24 (face
// centres on whole pixels are): each difference, square and sum of squares
// is then a whole number of at most 2^24, exact in float as in double, so
// the float square root of the float sum gives FillGraph's bits, in any
// order of the sum, and no distance is NaN. Answers false, writing nothing,
// when the coordinates are not so. The faces' widths are gathered with
// their centres (the width and the centre are one 16-byte read of the
// record) and summed in widths, whatever the answer.
struct FaceWidths {
    int32_t sum;  // the widths' sum, when small
    bool small;   // every width within 2^19 in magnitude
};
static_assert(offsetof(FaceInfo, faceCenter) == offsetof(FaceInfo, faceWidth) + 4 &&
                  offsetof(FaceInfo, faceWidth) + 16 <= sizeof(FaceInfo),
              "a face's width and centre in one 16-byte read");

bool WholeWithinFloatRange(GraphMatrix& graph, const FaceInfo* faces, int32_t n, int32_t tiles, __m128i count,
                           float& largest, FaceWidths& widths) {
    alignas(16) float px[kGraphMaxVertex];
    alignas(16) float py[kGraphMaxVertex];
    // Four points a block, gathered two to a register and split into their
    // x and y; the lanes past n repeat the last point, which neither moves
    // a bound nor is ever kept. A coordinate is whole with |v| < 2^24 when
    // it is below 2^24 in magnitude (NaN and the infinities are not) and
    // comes back unchanged through a 32-bit integer.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 limit = _mm_set1_ps(16777216.0f);
    __m128 whole = _mm_castsi128_ps(_mm_set1_epi32(-1));
    // The widths: every one small when none is above 2^19 or below -2^19
    // (each lane's sum then stays within 2^24).
    const __m128i wideUp = _mm_set1_epi32(1 << 19);
    const __m128i wideDown = _mm_set1_epi32(-(1 << 19));
    __m128i wide = _mm_setzero_si128();
    __m128i widthSum = _mm_setzero_si128();
    // A block of four faces: their x and y, the whole test folded into
    // whole; their widths (those of keep) into the sum.
    const auto block = [&](const FaceInfo& f0, const FaceInfo& f1, const FaceInfo& f2, const FaceInfo& f3,
                           __m128i keep, __m128& x, __m128& y) {
        // width, x, y, and the box's first field of each face
        const __m128 r0 = _mm_loadu_ps(reinterpret_cast<const float*>(&f0.faceWidth));
        const __m128 r1 = _mm_loadu_ps(reinterpret_cast<const float*>(&f1.faceWidth));
        const __m128 r2 = _mm_loadu_ps(reinterpret_cast<const float*>(&f2.faceWidth));
        const __m128 r3 = _mm_loadu_ps(reinterpret_cast<const float*>(&f3.faceWidth));
        const __m128 v01 = _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(2, 1, 2, 1));
        const __m128 v23 = _mm_shuffle_ps(r2, r3, _MM_SHUFFLE(2, 1, 2, 1));
        const __m128i w = _mm_and_si128(
            _mm_castps_si128(_mm_movelh_ps(_mm_unpacklo_ps(r0, r1), _mm_unpacklo_ps(r2, r3))), keep);
        wide = _mm_or_si128(wide, _mm_or_si128(_mm_cmpgt_epi32(w, wideUp), _mm_cmpgt_epi32(wideDown, w)));
        widthSum = _mm_add_epi32(widthSum, w);
        const __m128 w01 = _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(v01, magnitude), limit),
                                      _mm_cmpeq_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(v01)), v01));
        const __m128 w23 = _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(v23, magnitude), limit),
                                      _mm_cmpeq_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(v23)), v23));
        whole = _mm_and_ps(whole, _mm_and_ps(w01, w23));
        x = _mm_shuffle_ps(v01, v23, _MM_SHUFFLE(2, 0, 2, 0));
        y = _mm_shuffle_ps(v01, v23, _MM_SHUFFLE(3, 1, 3, 1));
    };
    // The last block first (its lanes past n repeat the last point), then
    // the whole blocks before it, with no index to clamp.
    const int32_t last = n - 1;
    const int32_t l0 = 4 * (tiles - 1);
    __m128 loX, loY;
    const __m128i lastKeep = _mm_cmplt_epi32(_mm_add_epi32(_mm_set1_epi32(l0), _mm_setr_epi32(0, 1, 2, 3)), count);
    block(faces[l0], faces[l0 + 1 < n ? l0 + 1 : last], faces[l0 + 2 < n ? l0 + 2 : last],
          faces[l0 + 3 < n ? l0 + 3 : last], lastKeep, loX, loY);
    _mm_store_ps(px + l0, loX);
    _mm_store_ps(py + l0, loY);
    __m128 hiX = loX, hiY = loY;
    for (int32_t i0 = 0; i0 < l0; i0 += 4) {
        __m128 x, y;
        block(faces[i0], faces[i0 + 1], faces[i0 + 2], faces[i0 + 3], _mm_set1_epi32(-1), x, y);
        _mm_store_ps(px + i0, x);
        _mm_store_ps(py + i0, y);
        loX = _mm_min_ps(loX, x);
        hiX = _mm_max_ps(hiX, x);
        loY = _mm_min_ps(loY, y);
        hiY = _mm_max_ps(hiY, y);
    }
    widthSum = _mm_add_epi32(widthSum, _mm_shuffle_epi32(widthSum, _MM_SHUFFLE(1, 0, 3, 2)));
    widthSum = _mm_add_epi32(widthSum, _mm_shuffle_epi32(widthSum, _MM_SHUFFLE(2, 3, 0, 1)));
    widths.sum = _mm_cvtsi128_si32(widthSum);
    widths.small = _mm_movemask_epi8(wide) == 0;
    if (_mm_movemask_ps(whole) != 0xF) return false;
    // The bounds over the lanes (whole numbers, so the order does not
    // matter; a zero's sign does not change a span's square), then the
    // spans: whole numbers below 2^25, exact in double, and so are their
    // squares and sum.
    loX = _mm_min_ps(loX, _mm_shuffle_ps(loX, loX, _MM_SHUFFLE(1, 0, 3, 2)));
    loX = _mm_min_ps(loX, _mm_shuffle_ps(loX, loX, _MM_SHUFFLE(2, 3, 0, 1)));
    hiX = _mm_max_ps(hiX, _mm_shuffle_ps(hiX, hiX, _MM_SHUFFLE(1, 0, 3, 2)));
    hiX = _mm_max_ps(hiX, _mm_shuffle_ps(hiX, hiX, _MM_SHUFFLE(2, 3, 0, 1)));
    loY = _mm_min_ps(loY, _mm_shuffle_ps(loY, loY, _MM_SHUFFLE(1, 0, 3, 2)));
    loY = _mm_min_ps(loY, _mm_shuffle_ps(loY, loY, _MM_SHUFFLE(2, 3, 0, 1)));
    hiY = _mm_max_ps(hiY, _mm_shuffle_ps(hiY, hiY, _MM_SHUFFLE(1, 0, 3, 2)));
    hiY = _mm_max_ps(hiY, _mm_shuffle_ps(hiY, hiY, _MM_SHUFFLE(2, 3, 0, 1)));
    const double spanX = static_cast<double>(_mm_cvtss_f32(hiX)) - static_cast<double>(_mm_cvtss_f32(loX));
    const double spanY = static_cast<double>(_mm_cvtss_f32(hiY)) - static_cast<double>(_mm_cvtss_f32(loY));
    if (!(spanX * spanX + spanY * spanY <= 16777216.0)) return false;
    largest = (ActiveFaceTileKernel() == FaceTileKernel::kAvx) ? WholeTilesAvx(graph, px, py, tiles, count)
                                                               : WholeTilesSse2(graph, px, py, tiles, count);
    return true;
}

// The face graph (FillGraph) in tiles of 4 x 4 vertices: the tiles on
// and above the diagonal measure their pairs i < k < n (four to a row of the
// tile), and each tile is stored as its four rows and, transposed, as the
// four rows of its mirror, so every store is a full block of four. A tile on
// the diagonal holds both halves: its pairs and their transpose, disjoint
// and +0 elsewhere. The lanes of no pair (the diagonal, those past n) store
// +0, the cleared value; tiles past n are left as cleared. A NaN distance is
// measured again alone, as FillGraph does. The loop counts depend on n only.
// Clears the edges the tiles of an n-vertex face graph leave: the columns
// from four times the tile count on in the rows below it, and the rows from
// there on.
inline void ClearPastTiles(GraphMatrix& graph, int32_t n) {
    const int32_t covered = 4 * ((n + 3) / 4);
    if (covered >= kGraphMaxVertex) return;
    for (int32_t i = 0; i < covered; ++i) {
        std::memset(graph.edge[i] + covered, 0, sizeof(float) * static_cast<size_t>(kGraphMaxVertex - covered));
    }
    std::memset(graph.edge[covered], 0, sizeof(graph.edge[0]) * static_cast<size_t>(kGraphMaxVertex - covered));
}

// Answers true with the largest distance in largest when the tiles took
// the whole-pixel kernels, else false (largest untouched); the widths in
// widths either way.
bool FillFaceGraphTiles(GraphMatrix& graph, const FaceInfo* faces, int32_t n, float& largest, FaceWidths& widths) {
    const auto pointOf = [faces](int32_t i) { return faces[i].faceCenter; };
    static_assert(kGraphMaxVertex % 4 == 0, "whole tiles");
    graph.vertexNum = n;
    graph.edgeNum = n * (n - 1);
    const __m128i count = _mm_set1_epi32(n);
    // Every vertex slot: i below n, 0 from n on (the cleared value).
    for (int32_t i = 0; i < kGraphMaxVertex; i += 4) {
        const __m128i index = _mm_add_epi32(_mm_set1_epi32(i), _mm_setr_epi32(0, 1, 2, 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(graph.vertex + i),
                         _mm_and_si128(index, _mm_cmplt_epi32(index, count)));
    }
    const int32_t tiles = (n + 3) / 4;
    if (WholeWithinFloatRange(graph, faces, n, tiles, count, largest, widths)) return true;
    alignas(16) double px[kGraphMaxVertex];
    alignas(16) double py[kGraphMaxVertex];
    for (int32_t i = 0; i < n; ++i) {
        const float* a = pointOf(i);
        px[i] = static_cast<double>(a[0]);
        py[i] = static_cast<double>(a[1]);
    }
    for (int32_t i = n; i < kGraphMaxVertex; ++i) {
        px[i] = 0.0;  // lanes past n, never kept
        py[i] = 0.0;
    }
    for (int32_t tk = 0; tk < tiles; ++tk) {
        const int32_t k0 = 4 * tk;
        const __m128i column = _mm_add_epi32(_mm_set1_epi32(k0), _mm_setr_epi32(0, 1, 2, 3));
        const __m128i below = _mm_cmplt_epi32(column, count);
        for (int32_t ti = 0; ti <= tk; ++ti) {
            const int32_t i0 = 4 * ti;
            __m128 t[4];
            int nan = 0;
#if defined(__GNUC__)
#pragma GCC unroll 4
#endif
            for (int32_t r = 0; r < 4; ++r) {
                const int32_t i = i0 + r;
                const __m128 keep =
                    _mm_castsi128_ps(_mm_and_si128(below, _mm_cmpgt_epi32(column, _mm_set1_epi32(i))));
                t[r] = FaceDistances(_mm_set1_pd(px[i]), _mm_set1_pd(py[i]), px + k0, py + k0, keep);
                nan |= (_mm_movemask_ps(_mm_cmpunord_ps(t[r], t[r])) & _mm_movemask_ps(keep)) << (4 * r);
            }
            if (nan != 0) {
                // The sign of a NaN may depend on the operand order the
                // compiler gives the sum, so a NaN distance is measured
                // again alone (i < k).
                alignas(16) float d[4][4];
                for (int32_t r = 0; r < 4; ++r) _mm_store_ps(d[r], t[r]);
                for (int32_t r = 0; r < 4; ++r) {
                    for (int32_t l = 0; l < 4; ++l) {
                        if ((nan >> (4 * r + l)) & 1) {
                            const float* lo = pointOf(i0 + r);
                            const float* hi = pointOf(k0 + l);
                            d[r][l] = PointDistance(lo[0], lo[1], hi[0], hi[1]);
                        }
                    }
                }
                for (int32_t r = 0; r < 4; ++r) t[r] = _mm_load_ps(d[r]);
            }
            StoreTile(graph, i0, k0, ti == tk, t);
        }
    }
    return false;
}
#endif

// The object graph over the subjects' mass points: one fill for both of its
// callers.
void FillObjectGraph(GraphMatrix& graph, const ObjectInfo* objects, int32_t n) {
    graph::FillPointGraph(graph::BestKernel(), graph, objects[0].massPoint, sizeof(ObjectInfo), n);
}

}  // namespace

#if defined(__SSE2__)
bool FaceTileKernelRuns(FaceTileKernel kernel) { return kernel == FaceTileKernel::kSse2 || graph::KernelAvailable(graph::Kernel::kAvx); }

bool UseFaceTileKernel(FaceTileKernel kernel) {
    if (!FaceTileKernelRuns(kernel)) return false;
    gFaceTileKernel.store(static_cast<int>(kernel), std::memory_order_relaxed);
    return true;
}
#else
bool FaceTileKernelRuns(FaceTileKernel) { return false; }
bool UseFaceTileKernel(FaceTileKernel) { return false; }
#endif

float FrameComposition::FrameFaceClarity(const FaceInfo* faces, int32_t faceNum) {
    if (faces == nullptr || faceNum < 1) {
        KY_LOGD(30, "No Face In Frame, Face Clarity is 0.");
        return 0.0f;
    }
    float sum = 0.0f;
    float weightSum = 0.0f;
    const float A = faces[0].faceArea;
    if (A > 0.0f) {
        float w = 0.0f;
        float weighted = 0.0f;
        for (int32_t i = 0; i < faceNum; ++i) {
            if (!cmp::Within(faces[i].faceClarity, cmp::kTolerance)) {
                w = faces[i].faceArea / A;
                weighted = faces[i].faceClarity * w;
                sum += weighted;
                weightSum += w;
            }
            KY_LOGD(45, "FrameFaceClarity faceID: %d weightFace: %f faceClarity %f.", faces[i].faceID, w, weighted);
        }
    }
    const float result = (weightSum > 0.0f) ? sum / weightSum : 0.0f;
    KY_LOGD(49, "faceNum: %d faceClarity %f.", faceNum, result);
    return result;
}

float FrameComposition::FrameFaceIntimacy(const FaceInfo* faces, int32_t count) {
    if (faces == nullptr || count < 2) {
        KY_LOGD(55, "faceNum %d, No calculation needed!", count);
        return 85.0f;
    }
    float sumW = 0.0f;
    float maxD = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        sumW += static_cast<float>(faces[i].faceWidth);
        // The distance is symmetric, so each pair is measured once.
        for (int32_t k = i + 1; k < count; ++k) {
            const float d = PointDistance(faces[i].faceCenter[0], faces[i].faceCenter[1], faces[k].faceCenter[0],
                                          faces[k].faceCenter[1]);
            if (d > maxD) maxD = d;
        }
    }
    float r = (maxD > 0.0f) ? sumW / maxD : 0.0f;
    if (r >= 0.8f && !cmp::Near(r, 0.8f)) r = (r - 0.8f) / 6.0f + 0.8f;
    const float result = r * 100.0f;
    KY_LOGD(72, "faceNum: %d frameFaceIntimacy %f.", count, result);
    return result;
}

float FrameComposition::FrameFaceCloseness(const FaceInfo* faces, int32_t count) {
    if (faces == nullptr || count <= 1) {
        KY_LOGD(78, "FrameFaceCloseness faceNum %d, No calculation needed!", count);
        return 0.0f;
    }
    // The graph has room for every face the driver can pass; never index past it.
    const int32_t n = (count > kGraphMaxVertex) ? kGraphMaxVertex : count;
    if (memset_s(&mFaceGraphMatrix, sizeof(mFaceGraphMatrix), 0, sizeof(mFaceGraphMatrix)) != EOK) {
        KY_LOGE(84, "memset_s mFaceGraphMatrix failed");
        return 99999.0f;
    }
    FillGraph(mFaceGraphMatrix, n, [faces](int32_t i) { return faces[i].faceCenter; });
    const float result = AvgMinSpanningTreeEdge(mFaceGraphMatrix, n);
    KY_LOGD(99, "FaceNum: %d AvgFrameFaceCloseness %f.", n, result);
    return result;
}

void FrameComposition::FrameFaceIntimacyAndCloseness(const FaceInfo* faces, int32_t count, float& intimacy,
                                                     float& closeness) {
    float unused = 0.0f;
    FrameFaceIntimacyAndCloseness(faces, count, intimacy, closeness, 0, unused);
}

void FrameComposition::FrameFaceIntimacyAndCloseness(const FaceInfo* faces, int32_t count, float& intimacy,
                                                     float& closeness, int32_t objectNum, float& objectCloseness) {
    // The object graph's tree left by FillObjectPositionGraph, when objectNum
    // > 0, is taken first where the face graph has none to run beside it.
    if (faces == nullptr || count < 2 || count > kGraphMaxVertex) {
        if (objectNum > 0) objectCloseness = AvgMinSpanningTreeEdge(mObjectGraphMatrix, objectNum);
        intimacy = FrameFaceIntimacy(faces, count);
        closeness = FrameFaceCloseness(faces, count);
        return;
    }
    // Both measures over the same face centres: the graph is filled once and
    // the intimacy's largest distance read from it, pair by pair in the
    // order FrameFaceIntimacy measures them. The lines are those of the two
    // functions, in their order.
    float maxD = 0.0f;
#if defined(__SSE2__)
    // The tiles write every vertex slot and every edge of the rows and
    // columns below four times their count, so only the rest of the graph
    // is cleared (the whole clear of this fixed-size member cannot fail).
    ClearPastTiles(mFaceGraphMatrix, count);
    FaceWidths widths{0, false};
    const bool largestKnown = FillFaceGraphTiles(mFaceGraphMatrix, faces, count, maxD, widths);
#else
    if (memset_s(&mFaceGraphMatrix, sizeof(mFaceGraphMatrix), 0, sizeof(mFaceGraphMatrix)) != EOK) {
        if (objectNum > 0) objectCloseness = AvgMinSpanningTreeEdge(mObjectGraphMatrix, objectNum);
        intimacy = FrameFaceIntimacy(faces, count);
        KY_LOG_FN(ANDROID_LOG_ERROR, "FrameFaceCloseness", 84, "memset_s mFaceGraphMatrix failed");
        closeness = 99999.0f;
        return;
    }
    FillGraph(mFaceGraphMatrix, count, [faces](int32_t i) { return faces[i].faceCenter; });
#endif
    // The widths' sum: when every width is within 2^19 in magnitude, every
    // float partial sum of at most kGraphMaxVertex of them is a whole number
    // below 2^24, so exact, and the sum in any order is the integer one.
#if defined(__SSE2__)
    // Summed where the tiles gathered the centres.
    const bool small = widths.small;
    float sumW = static_cast<float>(widths.sum);
#else
    int64_t wholeW = 0;
    bool small = true;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t w = faces[i].faceWidth;
        small = small && w >= -(1 << 19) && w <= (1 << 19);
        wholeW += w;
    }
    float sumW = static_cast<float>(wholeW);
#endif
    if (!small) {
        sumW = 0.0f;
        for (int32_t i = 0; i < count; ++i) sumW += static_cast<float>(faces[i].faceWidth);
    }
#if defined(__SSE2__)
    // With the whole-pixel tiles, their largest distance; else:
    if (!largestKnown) {
        // The largest distance over whole rows of the graph: they hold each
        // pair twice, the diagonal's zeros and the cleared zeros past count,
        // none of which moves a maximum that starts at 0. The distances are +0
        // or more (never -0) or NaN, and maxps keeps its second operand when
        // the first is NaN, so the maximum is the one the pairs give in any
        // order, NaN left out as "d > maxD" leaves it out.
        static_assert(kGraphMaxVertex == 20, "five blocks a row");
        __m128 t0 = _mm_setzero_ps();
        __m128 t1 = t0, t2 = t0, t3 = t0, t4 = t0;
        for (int32_t i = 0; i < count; ++i) {
            const float* row = mFaceGraphMatrix.edge[i];
            t0 = _mm_max_ps(_mm_loadu_ps(row), t0);
            t1 = _mm_max_ps(_mm_loadu_ps(row + 4), t1);
            t2 = _mm_max_ps(_mm_loadu_ps(row + 8), t2);
            t3 = _mm_max_ps(_mm_loadu_ps(row + 12), t3);
            t4 = _mm_max_ps(_mm_loadu_ps(row + 16), t4);
        }
        __m128 top = _mm_max_ps(_mm_max_ps(_mm_max_ps(t0, t1), _mm_max_ps(t2, t3)), t4);
        top = _mm_max_ps(top, _mm_shuffle_ps(top, top, _MM_SHUFFLE(1, 0, 3, 2)));
        top = _mm_max_ps(top, _mm_shuffle_ps(top, top, _MM_SHUFFLE(2, 3, 0, 1)));
        maxD = _mm_cvtss_f32(top);
    }
#else
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t k = i + 1; k < count; ++k) {
            const float d = mFaceGraphMatrix.edge[i][k];
            if (d > maxD) maxD = d;
        }
    }
#endif
    float r = (maxD > 0.0f) ? sumW / maxD : 0.0f;
    if (r >= 0.8f && !cmp::Near(r, 0.8f)) r = (r - 0.8f) / 6.0f + 0.8f;
    intimacy = r * 100.0f;
    KY_LOGD_FN("FrameFaceIntimacy", 72, "faceNum: %d frameFaceIntimacy %f.", count, intimacy);
    if (objectNum > 0) {
        TwoAvgMinSpanningTreeEdges(mFaceGraphMatrix, count, mObjectGraphMatrix, objectNum, closeness, objectCloseness);
    } else {
        closeness = AvgMinSpanningTreeEdge(mFaceGraphMatrix, count);
    }
    KY_LOGD_FN("FrameFaceCloseness", 99, "FaceNum: %d AvgFrameFaceCloseness %f.", count, closeness);
}

float FrameComposition::FrameObjectPostionCloseness(const ObjectInfo* objects, int32_t count) {
    if (objects == nullptr || count <= 1) {
        KY_LOGD(105, "ObjectScene FrameObjectPostionCloseness objectNum %d, No calculation needed!\n", count);
        return 0.0f;
    }
    const int32_t n = (count > kGraphMaxVertex) ? kGraphMaxVertex : count;
    if (memset_s(&mObjectGraphMatrix, sizeof(mObjectGraphMatrix), 0, sizeof(mObjectGraphMatrix)) != EOK) {
        KY_LOGE(110, "memset_s mObjectGraphMatrix faied.");
        return 99999.0f;
    }
    FillObjectGraph(mObjectGraphMatrix, objects, n);
    const float result = AvgMinSpanningTreeEdge(mObjectGraphMatrix, n);
    KY_LOGD(125, "FrameObejctPostionCloseness objectNum: %d avgFrameObjectCloseness %f.", n, result);
    return result;
}

bool FrameComposition::FillObjectPositionGraph(const ObjectInfo* objects, int32_t count, float& closeness) {
    if (objects == nullptr || count <= 1 || count > kGraphMaxVertex) {
        closeness = FrameObjectPostionCloseness(objects, count);
        return false;
    }
    // The graph the clear and the fill leave, without the clear of the cells
    // the fill writes (the clear of this fixed-size member cannot fail).
    graph::RefillPointGraph(graph::BestKernel(), mObjectGraphMatrix, objects[0].massPoint, sizeof(ObjectInfo), count);
    return true;
}

float FrameComposition::AvgMinSpanningTreeEdge(const GraphMatrix& graph, int32_t n) {
    return graph::AvgMinSpanningTreeEdge(graph::BestKernel(), graph, n);
}

void FrameComposition::TwoAvgMinSpanningTreeEdges(const GraphMatrix& graphA, int32_t nA, const GraphMatrix& graphB,
                                                  int32_t nB, float& resultA, float& resultB) {
    graph::TwoAvgMinSpanningTreeEdges(graph::BestKernel(), graphA, nA, graphB, nB, resultA, resultB);
}

}  // namespace kyvora
