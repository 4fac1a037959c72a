#include "composition/GraphMatrix.h"
#include "composition/TileRowDistances.h"

#include "support/CompilerHints.h"
#include "support/CpuFeatures.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define KY_GRAPH_AVX_BUILT 1
#define KY_GRAPH_AVX __attribute__((target("avx")))
#endif

namespace kyvora {
namespace graph {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

float PointDistance(const float* a, const float* b) {
    const double dx = static_cast<double>(a[0]) - static_cast<double>(b[0]);
    const double dy = static_cast<double>(a[1]) - static_cast<double>(b[1]);
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

struct Points {
    const unsigned char* first;
    size_t stride;
    const float* At(int32_t i) const { return reinterpret_cast<const float*>(first + static_cast<size_t>(i) * stride); }
};

void Start(GraphMatrix& graph, int32_t n) {
    graph.vertexNum = n;
    graph.edgeNum = n * (n - 1);
    for (int32_t i = 0; i < n; ++i) {
        graph.vertex[i] = i;
        graph.edge[i][i] = 0.0f;
    }
}

// The distance is symmetric bit for bit (the differences only change sign),
// so each pair is measured once.
void FillPortable(GraphMatrix& graph, Points p, int32_t n) {
    Start(graph, n);
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t k = i + 1; k < n; ++k) {
            const float d = PointDistance(p.At(i), p.At(k));
            graph.edge[i][k] = d;
            graph.edge[k][i] = d;
        }
    }
}

#if defined(__SSE2__)
// The coordinates in double, with lanes past n at 0 (never stored).
void Coordinates(Points p, int32_t n, double* px, double* py) {
    for (int32_t i = 0; i < n; ++i) {
        px[i] = static_cast<double>(p.At(i)[0]);
        py[i] = static_cast<double>(p.At(i)[1]);
    }
    for (int32_t i = n; i < kGraphMaxVertex + 4; ++i) {
        px[i] = 0.0;
        py[i] = 0.0;
    }
}

// Stores the distances d[0..lanes) from vertex i to k, k + 1 ... on both
// sides; a NaN one is measured again by PointDistance, whose NaN sign may
// differ from the vector sum's.
inline void StoreRowPiece(GraphMatrix& graph, Points p, int32_t i, int32_t k, int32_t lanes, int nan, float* d) {
    if (nan != 0) {
        for (int32_t l = 0; l < lanes; ++l) {
            if ((nan >> l) & 1) d[l] = PointDistance(p.At(i), p.At(k + l));
        }
    }
    for (int32_t l = 0; l < lanes; ++l) {
        graph.edge[i][k + l] = d[l];
        graph.edge[k + l][i] = d[l];
    }
}

// Two pairs at a time: the same double operations, each rounded alike.
void FillSse2(GraphMatrix& graph, Points p, int32_t n) {
    Start(graph, n);
    alignas(16) double px[kGraphMaxVertex + 4];
    alignas(16) double py[kGraphMaxVertex + 4];
    Coordinates(p, n, px, py);
    for (int32_t i = 0; i < n; ++i) {
        const __m128d ax = _mm_set1_pd(px[i]);
        const __m128d ay = _mm_set1_pd(py[i]);
        for (int32_t k = i + 1; k < n; k += 2) {
            const int32_t lanes = (n - k < 2) ? n - k : 2;
            const __m128d dx = _mm_sub_pd(ax, _mm_loadu_pd(px + k));
            const __m128d dy = _mm_sub_pd(ay, _mm_loadu_pd(py + k));
            const __m128d d2 = _mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy));
            const __m128 f = _mm_cvtpd_ps(_mm_sqrt_pd(d2));
            alignas(16) float d[4];
            _mm_store_ps(d, f);
            const int nan = _mm_movemask_ps(_mm_cmpunord_ps(f, f)) & ((1 << lanes) - 1);
            StoreRowPiece(graph, p, i, k, lanes, nan, d);
        }
    }
}
#endif

#if defined(KY_GRAPH_AVX_BUILT)
constexpr int32_t kGridLanes = kGraphMaxVertex + 4;

// The lowest and the highest of the eight lanes of lo and hi, in every lane
// of the low half: exact in any order for values that are not NaN (a zero's
// sign aside).
KY_GRAPH_AVX inline __m128 LaneBounds(__m256 lo, __m256 hi, __m128& high) {
    __m128 l = _mm_min_ps(_mm256_castps256_ps128(lo), _mm256_extractf128_ps(lo, 1));
    __m128 h = _mm_max_ps(_mm256_castps256_ps128(hi), _mm256_extractf128_ps(hi, 1));
    l = _mm_min_ps(l, _mm_permute_ps(l, _MM_SHUFFLE(1, 0, 3, 2)));
    h = _mm_max_ps(h, _mm_permute_ps(h, _MM_SHUFFLE(1, 0, 3, 2)));
    high = _mm_max_ps(h, _mm_permute_ps(h, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_min_ps(l, _mm_permute_ps(l, _MM_SHUFFLE(2, 3, 0, 1)));
}

// Points on the half-pixel grid (twice every coordinate a whole number)
// whose bounding box has a diagonal of at most 2^11: four times each squared
// distance is then a whole number of at most 2^24, and every difference,
// square and sum of squares is exact in float as in double, so float
// operations in any order give the double squared distance. The float
// square root of that float is the double one rounded to float (rounding a
// square root of a 24-bit value to 53 bits and then to 24 equals rounding it
// once, as 53 >= 2 * 24 + 2), and no distance is NaN. Writes the
// coordinates to px, py (the lanes from n on repeat the last point, which
// moves no bound) and answers whether the points are so.
KY_GRAPH_AVX bool HalfGridPoints(Points p, int32_t n, float* px, float* py) {
    // four points a block, two to a register, split into their x and y:
    // the whole blocks below n one record after another, then the rest one
    // by one, the lanes from n on taking the last point
    const size_t stride = p.stride;
    const auto store = [px, py](int32_t i0, __m128 v01, __m128 v23) {
        _mm_store_ps(px + i0, _mm_shuffle_ps(v01, v23, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_store_ps(py + i0, _mm_shuffle_ps(v01, v23, _MM_SHUFFLE(3, 1, 3, 1)));
    };
    const auto pair = [](const unsigned char* a, const unsigned char* b) {
        return _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(a)),
                            reinterpret_cast<const __m64*>(b));
    };
    int32_t i0 = 0;
    const unsigned char* at = p.first;
    for (; i0 + 4 <= n; i0 += 4, at += 4 * stride) {
        store(i0, pair(at, at + stride), pair(at + 2 * stride, at + 3 * stride));
    }
    const int32_t last = n - 1;
    for (int32_t i = i0; i < kGridLanes; ++i) {
        const float* q = p.At(i < n ? i : last);
        px[i] = q[0];
        py[i] = q[1];
    }
    // Twice a coordinate is whole and below 2^24 in magnitude (NaN and the
    // infinities are not) when it comes back unchanged through a 32-bit
    // integer; the bounds are then exact in any order.
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 limit = _mm256_set1_ps(16777216.0f);
    __m256 on = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    __m256 loX = _mm256_load_ps(px), hiX = loX;
    __m256 loY = _mm256_load_ps(py), hiY = loY;
    for (int32_t b = 0; b < kGridLanes; b += 8) {
        const __m256 x = _mm256_load_ps(px + b);
        const __m256 y = _mm256_load_ps(py + b);
        const __m256 x2 = _mm256_add_ps(x, x);
        const __m256 y2 = _mm256_add_ps(y, y);
        on = _mm256_and_ps(on, _mm256_cmp_ps(_mm256_and_ps(x2, magnitude), limit, _CMP_LT_OQ));
        on = _mm256_and_ps(on, _mm256_cmp_ps(_mm256_and_ps(y2, magnitude), limit, _CMP_LT_OQ));
        on = _mm256_and_ps(on, _mm256_cmp_ps(_mm256_cvtepi32_ps(_mm256_cvttps_epi32(x2)), x2, _CMP_EQ_OQ));
        on = _mm256_and_ps(on, _mm256_cmp_ps(_mm256_cvtepi32_ps(_mm256_cvttps_epi32(y2)), y2, _CMP_EQ_OQ));
        loX = _mm256_min_ps(loX, x);
        hiX = _mm256_max_ps(hiX, x);
        loY = _mm256_min_ps(loY, y);
        hiY = _mm256_max_ps(hiY, y);
    }
    if (_mm256_movemask_ps(on) != 0xFF) return false;
    __m128 maxX, maxY;
    const float minX = _mm_cvtss_f32(LaneBounds(loX, hiX, maxX));
    const float minY = _mm_cvtss_f32(LaneBounds(loY, hiY, maxY));
    // half-pixel spans below 2^25: exact in double, as their squares and sum
    const double spanX = static_cast<double>(_mm_cvtss_f32(maxX)) - static_cast<double>(minX);
    const double spanY = static_cast<double>(_mm_cvtss_f32(maxY)) - static_cast<double>(minY);
    return spanX * spanX + spanY * spanY <= 4194304.0;
}

// The half-grid graph in tiles of 4 x 4 vertices from the tiles on and
// above the diagonal, two rows of a tile to one 8-lane float square root.
// A tile on the diagonal holds every pair of its vertices both ways, the
// same bits each way (the differences only change sign), and +0 on the
// diagonal; another tile is stored as its rows and, transposed, as those of
// its mirror. The lanes of no pair below n store +0.
KY_GRAPH_AVX void FillHalfGridAvx(GraphMatrix& graph, const float* px, const float* py, int32_t n) {
    constexpr size_t kRow = kGraphMaxVertex;  // floats a row
    const int32_t tiles = (n + 3) / 4;
    const __m128i count = _mm_set1_epi32(n);
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    for (int32_t ti = 0; ti < tiles; ++ti) {
        const int32_t i0 = 4 * ti;
        const TileRows rows = TileRowsAt(px, py, i0);
        // the tile's first row at column k0, and its mirror's at column i0
        float* tile = graph.edge[i0] + i0;
        float* mirror = tile;
        for (int32_t k0 = i0; k0 < 4 * tiles; k0 += 4, tile += 4, mirror += 4 * kRow) {
            __m256 r01;
            __m256 r23;
            TileRowDistances(rows, px, py, k0, r01, r23);
            __m128 t[4] = {_mm256_castps256_ps128(r01), _mm256_extractf128_ps(r01, 1), _mm256_castps256_ps128(r23),
                           _mm256_extractf128_ps(r23, 1)};
            if (k0 + 4 > n) {
                // the last column block: the columns from n on are +0, and
                // on the diagonal the rows from n on as well
                const __m128i below = _mm_cmplt_epi32(_mm_add_epi32(_mm_set1_epi32(k0), lanes), count);
                const __m128i rows = (k0 == i0) ? below : _mm_set1_epi32(-1);
                t[0] = _mm_and_ps(t[0], _mm_castsi128_ps(_mm_and_si128(below, _mm_shuffle_epi32(rows, 0x00))));
                t[1] = _mm_and_ps(t[1], _mm_castsi128_ps(_mm_and_si128(below, _mm_shuffle_epi32(rows, 0x55))));
                t[2] = _mm_and_ps(t[2], _mm_castsi128_ps(_mm_and_si128(below, _mm_shuffle_epi32(rows, 0xAA))));
                t[3] = _mm_and_ps(t[3], _mm_castsi128_ps(_mm_and_si128(below, _mm_shuffle_epi32(rows, 0xFF))));
            }
#if defined(__GNUC__)
#pragma GCC unroll 4
#endif
            for (size_t r = 0; r < 4; ++r) _mm_storeu_ps(tile + r * kRow, t[r]);
            if (k0 == i0) continue;
            _MM_TRANSPOSE4_PS(t[0], t[1], t[2], t[3]);
#if defined(__GNUC__)
#pragma GCC unroll 4
#endif
            for (size_t r = 0; r < 4; ++r) _mm_storeu_ps(mirror + r * kRow, t[r]);
        }
    }
}

// The graph in tiles of 4 x 4 vertices, four distances a vsqrtpd (which
// costs what sqrtpd does on two). The tiles on and above the diagonal
// measure their pairs i < k < n, four to a row of the tile; each is stored
// as its four rows and, transposed, as the four rows of its mirror. A tile
// on the diagonal holds both halves, disjoint: its pairs and their
// transpose. The lanes of no pair (the diagonal, those past n) store +0.
KY_GRAPH_AVX void FillAvx(GraphMatrix& graph, Points p, int32_t n) {
    static_assert(kGraphMaxVertex % 4 == 0, "whole tiles");
    graph.vertexNum = n;
    graph.edgeNum = n * (n - 1);
    if (n < 1) return;
    // the vertex slots four at a time, 0 from n on
    const __m128i count = _mm_set1_epi32(n);
    for (int32_t i = 0; i < n; i += 4) {
        const __m128i index = _mm_add_epi32(_mm_set1_epi32(i), _mm_setr_epi32(0, 1, 2, 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(graph.vertex + i), _mm_and_si128(index, _mm_cmplt_epi32(index, count)));
    }
    {
        alignas(32) float fx[kGridLanes];
        alignas(32) float fy[kGridLanes];
        if (HalfGridPoints(p, n, fx, fy)) {
            FillHalfGridAvx(graph, fx, fy, n);
            return;
        }
    }
    alignas(32) double px[kGraphMaxVertex + 4];
    alignas(32) double py[kGraphMaxVertex + 4];
    Coordinates(p, n, px, py);
    const int32_t tiles = (n + 3) / 4;
    for (int32_t tk = 0; tk < tiles; ++tk) {
        const int32_t k0 = 4 * tk;
        const __m128i column = _mm_add_epi32(_mm_set1_epi32(k0), _mm_setr_epi32(0, 1, 2, 3));
        const __m128i below = _mm_cmplt_epi32(column, count);
        const __m256d bx = _mm256_load_pd(px + k0);
        const __m256d by = _mm256_load_pd(py + k0);
        for (int32_t ti = 0; ti <= tk; ++ti) {
            const int32_t i0 = 4 * ti;
            __m128 t[4];
            int nan = 0;
#if defined(__GNUC__)
#pragma GCC unroll 4
#endif
            for (int32_t r = 0; r < 4; ++r) {
                const int32_t i = i0 + r;
                if (r == 3 && ti == tk) {
                    t[r] = _mm_setzero_ps();  // the last row of a diagonal tile has no pair
                    break;
                }
                const __m128 keep = _mm_castsi128_ps(_mm_and_si128(below, _mm_cmpgt_epi32(column, _mm_set1_epi32(i))));
                const __m256d dx = _mm256_sub_pd(_mm256_set1_pd(px[i]), bx);
                const __m256d dy = _mm256_sub_pd(_mm256_set1_pd(py[i]), by);
                const __m256d d2 = _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy));
                t[r] = _mm_and_ps(_mm256_cvtpd_ps(_mm256_sqrt_pd(d2)), keep);
                nan |= _mm_movemask_ps(_mm_cmpunord_ps(t[r], t[r])) << (4 * r);
            }
            if (nan != 0) {
                // measured again alone, as the other forms do (i < k)
                alignas(16) float d[4][4];
                for (int32_t r = 0; r < 4; ++r) _mm_store_ps(d[r], t[r]);
                for (int32_t b = 0; b < 16; ++b) {
                    if ((nan >> b) & 1) d[b / 4][b % 4] = PointDistance(p.At(i0 + b / 4), p.At(k0 + b % 4));
                }
                for (int32_t r = 0; r < 4; ++r) t[r] = _mm_load_ps(d[r]);
            }
            __m128 m0 = t[0], m1 = t[1], m2 = t[2], m3 = t[3];
            _MM_TRANSPOSE4_PS(m0, m1, m2, m3);
            const __m128 mirror[4] = {m0, m1, m2, m3};
            if (ti == tk) {
#if defined(__GNUC__)
#pragma GCC unroll 4
#endif
                for (int32_t r = 0; r < 4; ++r) _mm_storeu_ps(graph.edge[i0 + r] + k0, _mm_or_ps(t[r], mirror[r]));
            } else {
#if defined(__GNUC__)
#pragma GCC unroll 4
#endif
                for (int32_t r = 0; r < 4; ++r) {
                    _mm_storeu_ps(graph.edge[i0 + r] + k0, t[r]);
                    _mm_storeu_ps(graph.edge[k0 + r] + i0, mirror[r]);
                }
            }
        }
    }
}
#endif

// ---- the spanning tree ------------------------------------------------------
// Prim's algorithm without data-dependent branches in the inner loops.
// cand[k] is the key of vertex k while it is outside the tree and NaN once it
// is inside. A NaN key is never below another key nor above an edge, so a
// vertex in the tree is neither chosen nor updated, exactly like an outside
// vertex whose key is NaN (which never joins). Membership thus does not
// depend on the key values: a vertex at distance 0 from the tree joins it
// with weight 0 like any other. Each step joins the first vertex with the
// smallest key below +inf and adds that key to the total in joining order,
// as the branch-by-branch form does. The total starts at +0 and a sum is
// -0 only when both terms are, so it is never -0: adding the smallest key
// found by the reduction gives the same bits as adding the chosen vertex's
// own key (they differ at most in the sign of a zero). A step that finds no
// vertex left changes nothing, and neither does any step after it.

float TreePortable(const GraphMatrix& graph, int32_t n) {
    float total = 0.0f;
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    float cand[kGraphMaxVertex];
    cand[0] = kNaN;
    for (int32_t k = 1; k < n; ++k) cand[k] = graph.edge[0][k];
    for (int32_t step = 1; step < n; ++step) {
        float minKey = kInf;
        for (int32_t k = 1; k < n; ++k) minKey = (cand[k] < minKey) ? cand[k] : minKey;
        if (!(minKey < kInf)) break;  // no vertex left to join
        uint32_t hits = 0;
        for (int32_t k = 1; k < n; ++k) hits |= static_cast<uint32_t>(cand[k] == minKey) << k;
        const int32_t j = __builtin_ctz(hits);  // the first vertex with that key
        total += minKey;
        const float* row = graph.edge[j];
        for (int32_t k = 1; k < n; ++k) cand[k] = (row[k] < cand[k]) ? row[k] : cand[k];
        cand[j] = kNaN;
    }
    return total / static_cast<float>(n - 1);
}

#if defined(__SSE2__)
// All bits set at position kGraphMaxVertex only: read from kGraphMaxVertex -
// j on, its first kGraphMaxVertex words mark vertex j.
alignas(16) const int32_t kVertexWindow[2 * kGraphMaxVertex] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                0, 0, 0, 0, 0, 0, -1};
// All bits set before position kGraphMaxVertex: read from kGraphMaxVertex -
// n on, its first kGraphMaxVertex words mark the vertices below n.
alignas(16) const int32_t kBelowWindow[2 * kGraphMaxVertex] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                               -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

static_assert(kGraphMaxVertex == 20, "five blocks of four vertices");
constexpr int kBlocks = kGraphMaxVertex / 4;

// The keys of one tree, held in registers while the steps run.
struct PrimKeys {
    __m128 cand[kBlocks];
    float total;
    const GraphMatrix* graph;
};

// The keys start as row 0, NaN (all bits set) for vertex 0 and the vertices
// past n.
inline void StartPrim(PrimKeys& s, const GraphMatrix& graph, int32_t n) {
    const __m128i count = _mm_set1_epi32(n);
    const __m128 none = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (int b = 0; b < kBlocks; ++b) {
        const __m128i index = _mm_setr_epi32(4 * b, 4 * b + 1, 4 * b + 2, 4 * b + 3);
        const __m128 valid = _mm_castsi128_ps(
            _mm_and_si128(_mm_cmpgt_epi32(index, _mm_setzero_si128()), _mm_cmplt_epi32(index, count)));
        const __m128 e = _mm_loadu_ps(graph.edge[0] + 4 * b);
        s.cand[b] = _mm_or_ps(_mm_and_ps(valid, e), _mm_andnot_ps(valid, none));
    }
    s.total = 0.0f;
    s.graph = &graph;
}

// One step: joins the first vertex with the smallest key below +inf, or
// answers false (changing nothing) when there is none.
inline bool PrimStep(PrimKeys& s) {
    const __m128 inf = _mm_set1_ps(kInf);
    // minps keeps its second operand when the first is NaN, so min(c, inf)
    // turns the NaN keys into +inf; without NaN the minimum does not depend
    // on the order it is taken in (up to the sign of a zero).
    const __m128 c0 = _mm_min_ps(s.cand[0], inf);
    const __m128 c1 = _mm_min_ps(s.cand[1], inf);
    const __m128 c2 = _mm_min_ps(s.cand[2], inf);
    const __m128 c3 = _mm_min_ps(s.cand[3], inf);
    const __m128 c4 = _mm_min_ps(s.cand[4], inf);
    __m128 m = _mm_min_ps(_mm_min_ps(_mm_min_ps(c0, c1), _mm_min_ps(c2, c3)), c4);
    m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    const float minKey = _mm_cvtss_f32(m);
    if (!(minKey < kInf)) return false;  // no vertex left to join
    const __m128i e01 = _mm_packs_epi32(_mm_castps_si128(_mm_cmpeq_ps(s.cand[0], m)),
                                        _mm_castps_si128(_mm_cmpeq_ps(s.cand[1], m)));
    const __m128i e23 = _mm_packs_epi32(_mm_castps_si128(_mm_cmpeq_ps(s.cand[2], m)),
                                        _mm_castps_si128(_mm_cmpeq_ps(s.cand[3], m)));
    const uint32_t hits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(e01, e23))) |
                          (static_cast<uint32_t>(_mm_movemask_ps(_mm_cmpeq_ps(s.cand[4], m))) << 16);
    const int32_t j = __builtin_ctz(hits);  // the first vertex with that key
    s.total += minKey;
    const float* row = s.graph->edge[j];
    const int32_t* joined = kVertexWindow + kGraphMaxVertex - j;
#if defined(__GNUC__)
#pragma GCC unroll 5
#endif
    for (int b = 0; b < kBlocks; ++b) {
        // minps(r, c) is r < c ? r : c (c when either is NaN), the
        // update of the branch-by-branch form
        const __m128 c = _mm_min_ps(_mm_loadu_ps(row + 4 * b), s.cand[b]);
        // all bits set is a NaN: vertex j is now in the tree
        s.cand[b] = _mm_or_ps(c, _mm_loadu_ps(reinterpret_cast<const float*>(joined + 4 * b)));
    }
    return true;
}

float TreeSse2(const GraphMatrix& graph, int32_t n) {
    PrimKeys s;
    StartPrim(s, graph, n);
    for (int32_t step = 1; step < n && PrimStep(s); ++step) {
    }
    return s.total / static_cast<float>(n - 1);
}

void TwoTreesSse2(const GraphMatrix& graphA, int32_t nA, const GraphMatrix& graphB, int32_t nB, float& resultA,
                  float& resultB) {
    PrimKeys a;
    PrimKeys b;
    StartPrim(a, graphA, nA);
    StartPrim(b, graphB, nB);
    const int32_t both = (nA < nB) ? nA : nB;
    for (int32_t step = 1; step < both; ++step) {
        (void)PrimStep(a);
        (void)PrimStep(b);
    }
    for (int32_t step = both; step < nA && PrimStep(a); ++step) {
    }
    for (int32_t step = both; step < nB && PrimStep(b); ++step) {
    }
    resultA = a.total / static_cast<float>(nA - 1);
    resultB = b.total / static_cast<float>(nB - 1);
}
#endif

#if defined(KY_GRAPH_AVX_BUILT)
// The keys as vertices 0..7, 8..15 and 16..19 (the last block twice, in both
// halves of its register): fewer instructions a step than five blocks of
// four, the loads stay inside the rows, and the minimum reaches every lane
// without a broadcast of its own.
struct PrimKeysAvx {
    __m256 lo;
    __m256 mid;
    __m256 hi;
    float total;
    const unsigned char* rows;  // the graph's first row
};

KY_GRAPH_AVX inline __m256 Load8(const void* p) { return _mm256_loadu_ps(static_cast<const float*>(p)); }
KY_GRAPH_AVX inline __m256 Load4Twice(const void* p) {
    return _mm256_broadcast_ps(static_cast<const __m128*>(p));
}

KY_GRAPH_AVX inline void StartPrimAvx(PrimKeysAvx& s, const GraphMatrix& graph, int32_t n) {
    // NaN (all bits set) outside the vertices 1..n-1
    const int32_t* below = kBelowWindow + kGraphMaxVertex - n;
    const __m256 ones = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    const __m256 noneLo = _mm256_or_ps(_mm256_xor_ps(Load8(below), ones), Load8(kVertexWindow + kGraphMaxVertex));
    const __m256 noneMid = _mm256_xor_ps(Load8(below + 8), ones);
    const __m256 noneHi = _mm256_xor_ps(Load4Twice(below + 16), ones);
    s.lo = _mm256_or_ps(_mm256_andnot_ps(noneLo, Load8(graph.edge[0])), noneLo);
    s.mid = _mm256_or_ps(_mm256_andnot_ps(noneMid, Load8(graph.edge[0] + 8)), noneMid);
    s.hi = _mm256_or_ps(_mm256_andnot_ps(noneHi, Load4Twice(graph.edge[0] + 16)), noneHi);
    s.total = 0.0f;
    s.rows = reinterpret_cast<const unsigned char*>(graph.edge[0]);
}

// The index of the lowest set bit of a nonzero mask, as a 64-bit value
// (the builtin's int result would be sign-extended on the way to an address).
KY_GRAPH_AVX inline uint64_t FirstBit(uint32_t mask) {
#if defined(__x86_64__)
    uint64_t bit;
    __asm__("tzcntq %1, %0" : "=r"(bit) : "r"(static_cast<uint64_t>(mask)) : "cc");
    return bit;
#else
    return static_cast<uint64_t>(static_cast<uint32_t>(__builtin_ctz(mask)));
#endif
}

// PrimStep on the three blocks: the same minimum (minps and vminps keep
// their second operand when either is NaN) and the same first vertex. The
// step is one chain from the keys to the next keys, so its order is chosen
// for latency: NaN becomes +inf by operand order alone, the low block
// taken against +inf, the middle and high ones each against the minimum
// before them, which is never NaN; the low and middle blocks are crossed
// halves first, beside the first minima, and need no crossed form of the
// high block (it repeats its four vertices in both halves); the hit masks
// are joined without clearing the high block's upper four bits (they repeat
// its lower four, which come first); the vertex comes from the bit scan
// as a 64-bit index, ready for the row address.
KY_GRAPH_AVX inline bool PrimStepAvx(PrimKeysAvx& s) {
    const __m256 inf = _mm256_set1_ps(kInf);
    // each block's key where it is not NaN, +inf where all three are
    const __m256 all = _mm256_min_ps(s.hi, _mm256_min_ps(s.mid, _mm256_min_ps(s.lo, inf)));
    // the low and middle blocks with their halves crossed, each taken where
    // it is not NaN
    __m256 m = _mm256_min_ps(_mm256_permute2f128_ps(s.lo, s.lo, 0x01), all);
    m = _mm256_min_ps(_mm256_permute2f128_ps(s.mid, s.mid, 0x01), m);
    m = _mm256_min_ps(m, _mm256_permute_ps(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm256_min_ps(m, _mm256_permute_ps(m, _MM_SHUFFLE(2, 3, 0, 1)));
    const float minKey = _mm256_cvtss_f32(m);
    if (!(minKey < kInf)) return false;  // no vertex left to join
    const __m256 hitLo = _mm256_cmp_ps(s.lo, m, _CMP_EQ_OQ);
    const __m256 hitMid = _mm256_cmp_ps(s.mid, m, _CMP_EQ_OQ);
    const __m256 hitHi = _mm256_cmp_ps(s.hi, m, _CMP_EQ_OQ);
    const uint32_t hits = static_cast<uint32_t>(_mm256_movemask_ps(hitLo)) |
                          (static_cast<uint32_t>(_mm256_movemask_ps(hitMid)) << 8) |
                          (static_cast<uint32_t>(_mm256_movemask_ps(hitHi)) << 16);
    const uint64_t j = FirstBit(hits);  // the first vertex with that key
    s.total += minKey;
    const unsigned char* row = s.rows + j * sizeof(GraphMatrix::edge[0]);
    // Bits 0 to 19 of hits less its lowest: another vertex with that key
    // (bits 20 to 23 repeat the high block's vertices).
    if (KY_UNLIKELY(((hits & (hits - 1)) & 0xFFFFFu) != 0)) {
        const int32_t* joined = kVertexWindow + kGraphMaxVertex - j;
        s.lo = _mm256_or_ps(_mm256_min_ps(Load8(row), s.lo), Load8(joined));
        s.mid = _mm256_or_ps(_mm256_min_ps(Load8(row + 32), s.mid), Load8(joined + 8));
        s.hi = _mm256_or_ps(_mm256_min_ps(Load4Twice(row + 64), s.hi), Load4Twice(joined + 16));
        return true;
    }
    // Vertex j alone has that key: its hit lanes are its window, set in
    // the keys before the row arrives (vminps keeps the NaN of its second
    // operand, as the branch-by-branch update keeps a joined key).
    s.lo = _mm256_min_ps(Load8(row), _mm256_or_ps(s.lo, hitLo));
    s.mid = _mm256_min_ps(Load8(row + 32), _mm256_or_ps(s.mid, hitMid));
    s.hi = _mm256_min_ps(Load4Twice(row + 64), _mm256_or_ps(s.hi, hitHi));
    return true;
}

KY_GRAPH_AVX float TreeAvx(const GraphMatrix& graph, int32_t n) {
    PrimKeysAvx s;
    StartPrimAvx(s, graph, n);
    for (int32_t step = 1; step < n && PrimStepAvx(s); ++step) {
    }
    return s.total / static_cast<float>(n - 1);
}

KY_GRAPH_AVX void TwoTreesAvx(const GraphMatrix& graphA, int32_t nA, const GraphMatrix& graphB, int32_t nB,
                              float& resultA, float& resultB) {
    PrimKeysAvx a;
    PrimKeysAvx b;
    StartPrimAvx(a, graphA, nA);
    StartPrimAvx(b, graphB, nB);
    const int32_t both = (nA < nB) ? nA : nB;
    for (int32_t step = 1; step < both; ++step) {
        (void)PrimStepAvx(a);
        (void)PrimStepAvx(b);
    }
    for (int32_t step = both; step < nA && PrimStepAvx(a); ++step) {
    }
    for (int32_t step = both; step < nB && PrimStepAvx(b); ++step) {
    }
    resultA = a.total / static_cast<float>(nA - 1);
    resultB = b.total / static_cast<float>(nB - 1);
}
#endif

Kernel Usable(Kernel kernel) { return KernelAvailable(kernel) ? kernel : Kernel::kPortable; }

int32_t Clamp(int32_t n) { return (n > kGraphMaxVertex) ? kGraphMaxVertex : n; }

}  // namespace

bool KernelAvailable(Kernel kernel) {
    switch (kernel) {
        case Kernel::kPortable:
            return true;
        case Kernel::kSse2:
#if defined(__SSE2__)
            return true;
#else
            return false;
#endif
        case Kernel::kAvx: {
#if defined(KY_GRAPH_AVX_BUILT)
            return cpu::HasAvx();
#else
            return false;
#endif
        }
    }
    return false;
}

Kernel BestKernel() {
    static const Kernel best = KernelAvailable(Kernel::kAvx)    ? Kernel::kAvx
                               : KernelAvailable(Kernel::kSse2) ? Kernel::kSse2
                                                                : Kernel::kPortable;
    return best;
}

void FillPointGraph(Kernel kernel, GraphMatrix& graph, const void* first, size_t stride, int32_t n) {
    const Points p{static_cast<const unsigned char*>(first), stride};
    n = Clamp(n);
    switch (Usable(kernel)) {
#if defined(KY_GRAPH_AVX_BUILT)
        case Kernel::kAvx:
            FillAvx(graph, p, n);
            return;
#endif
#if defined(__SSE2__)
        case Kernel::kSse2:
            FillSse2(graph, p, n);
            return;
#endif
        default:
            FillPortable(graph, p, n);
            return;
    }
}

void RefillPointGraph(Kernel kernel, GraphMatrix& graph, const void* first, size_t stride, int32_t n) {
#if defined(KY_GRAPH_AVX_BUILT)
    if (Usable(kernel) == Kernel::kAvx) {
        // The AVX form writes every cell of the rows and columns below n
        // rounded up to a multiple of 4; the rest is cleared here.
        const int32_t m = (n < 0) ? 0 : Clamp(n);
        const int32_t covered = 4 * ((m + 3) / 4);
        for (int32_t i = m; i < kGraphMaxVertex; ++i) graph.vertex[i] = 0;
        if (covered < kGraphMaxVertex) {
            for (int32_t i = 0; i < covered; ++i) {
                std::memset(graph.edge[i] + covered, 0, sizeof(float) * static_cast<size_t>(kGraphMaxVertex - covered));
            }
            std::memset(graph.edge[covered], 0, sizeof(graph.edge[0]) * static_cast<size_t>(kGraphMaxVertex - covered));
        }
        FillPointGraph(kernel, graph, first, stride, n);
        return;
    }
#endif
    std::memset(&graph, 0, sizeof(graph));
    FillPointGraph(kernel, graph, first, stride, n);
}

float AvgMinSpanningTreeEdge(Kernel kernel, const GraphMatrix& graph, int32_t n) {
    if (n < 2) return 0.0f;
    n = Clamp(n);
    switch (Usable(kernel)) {
#if defined(KY_GRAPH_AVX_BUILT)
        case Kernel::kAvx:
            return TreeAvx(graph, n);
#endif
#if defined(__SSE2__)
        case Kernel::kSse2:
            return TreeSse2(graph, n);
#endif
        default:
            return TreePortable(graph, n);
    }
}

void TwoAvgMinSpanningTreeEdges(Kernel kernel, const GraphMatrix& graphA, int32_t nA, const GraphMatrix& graphB,
                                int32_t nB, float& resultA, float& resultB) {
    kernel = Usable(kernel);
    if (nA < 2 || nB < 2 || kernel == Kernel::kPortable) {
        resultA = AvgMinSpanningTreeEdge(kernel, graphA, nA);
        resultB = AvgMinSpanningTreeEdge(kernel, graphB, nB);
        return;
    }
    nA = Clamp(nA);
    nB = Clamp(nB);
#if defined(KY_GRAPH_AVX_BUILT)
    if (kernel == Kernel::kAvx) {
        TwoTreesAvx(graphA, nA, graphB, nB, resultA, resultB);
        return;
    }
#endif
#if defined(__SSE2__)
    TwoTreesSse2(graphA, nA, graphB, nB, resultA, resultB);
#endif
}

}  // namespace graph
}  // namespace kyvora
