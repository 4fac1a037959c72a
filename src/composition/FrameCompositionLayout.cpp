#define KY_LOG_TAG "FrameCompositionAlgo"
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define KY_LAYOUT_AVX_BUILT 1
#define KY_LAYOUT_AVX __attribute__((target("avx")))
#endif

#include "composition/FrameComposition.h"
#include "composition/LayoutKernels.h"
#include "support/CompilerHints.h"
#include "support/Log.h"
#include "support/SecureMem.h"
#include "support/Tolerance.h"

namespace kyvora {

using cmp::Reaches;

namespace {

// Key points that may contribute to a person's mass point, by portrait type 0..4.
constexpr int32_t kMassMask[5][KY_BODY_KPOINT_NUM] = {
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // head, neck
    {0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // neck, shoulders
    {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},  // head to elbows
    {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},  // head to elbows
    {0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0},  // neck to wrists, knees
};

MassPoint BoxCentreOfCoords(const KyBox& b) {
    return {(static_cast<float>(b.x1) + static_cast<float>(b.x2)) * 0.5f,
            (static_cast<float>(b.y1) + static_cast<float>(b.y2)) * 0.5f};
}

MassPoint BoxCentreOfSums(const KyBox& b) {
    return {static_cast<float>(static_cast<int64_t>(b.x1) + b.x2) * 0.5f,
            static_cast<float>(static_cast<int64_t>(b.y1) + b.y2) * 0.5f};
}

// The key points of each portrait type's mask, in order: the sums below
// visit only these, since a point outside the mask adds +0 (see
// GetMassFromKeyPoints), which leaves the sums as they are.
struct MassList {
    int32_t count;
    int32_t index[KY_BODY_KPOINT_NUM];
};

constexpr MassList MassListOf(int type) {
    MassList list{0, {}};
    for (int i = 0; i < KY_BODY_KPOINT_NUM; ++i) {
        if (kMassMask[type][i] != 0) list.index[list.count++] = i;
    }
    return list;
}

constexpr MassList kMassList[5] = {MassListOf(0), MassListOf(1), MassListOf(2), MassListOf(3), MassListOf(4)};

// GetMassFromKeyPoints over the listed points (no lines: the caller takes
// the logged form when the debug switch is on).
MassPoint MassOfListed(const ObjectInfo& person, const MassList& list, float kPConf) {
    int32_t count = 0;
    float sumX = 0.0f;
    float sumY = 0.0f;
    for (int32_t m = 0; m < list.count; ++m) {
        const KyKeyPoint kp = person.bodyKPoints[list.index[m]];
        const bool take = Reaches(kp.conf, kPConf);
        sumX += take ? kp.x : 0.0f;
        sumY += take ? kp.y : 0.0f;
        count += take ? 1 : 0;
    }
    if (count > 0) return {sumX / static_cast<float>(count), sumY / static_cast<float>(count)};
    return BoxCentreOfCoords(person.bodyBox);
}

void PersonMassPointsOneByOne(ObjectInfo* persons, int32_t n, float kPConf) {
    for (int32_t i = 0; i < n; ++i) {
        ObjectInfo& p = persons[i];
        const int32_t type = p.portraitType;
        const MassPoint m = (type >= kPortraitHead && type <= kPortraitNoHead) ? MassOfListed(p, kMassList[type], kPConf)
                                                                               : BoxCentreOfCoords(p.bodyBox);
        p.massPoint[0] = m.x;
        p.massPoint[1] = m.y;
    }
}

#if defined(KY_LAYOUT_AVX_BUILT)
// The listed points of each type as bits of the key points' floats: bit
// 3k + 2, the confidence of point k.
constexpr uint64_t MassConfBitsOf(int type) {
    uint64_t bits = 0;
    for (int i = 0; i < KY_BODY_KPOINT_NUM; ++i) {
        if (kMassMask[type][i] != 0) bits |= uint64_t{1} << (3 * i + 2);
    }
    return bits;
}

constexpr uint64_t kMassConfBits[5] = {MassConfBitsOf(0), MassConfBitsOf(1), MassConfBitsOf(2), MassConfBitsOf(3),
                                       MassConfBitsOf(4)};
// Types 0..3 list points 0..5 alone, within the first three groups of eight floats.
static_assert((kMassConfBits[0] | kMassConfBits[1] | kMassConfBits[2] | kMassConfBits[3]) >> 24 == 0,
              "types 0..3 read three groups");
static_assert(kMassConfBits[4] >> 40 == 0, "type 4 reads five groups");
static_assert(kMassConfBits[2] == kMassConfBits[3] && kMassConfBits[2] == 0x24924, "types 2 and 3 list points 0 .. 5");
static_assert(sizeof(KyKeyPoint) == 3 * sizeof(float), "key points are three packed floats");
static_assert(5 * 8 <= 3 * KY_BODY_KPOINT_NUM, "five groups lie within the key points");

// The index of the lowest set bit of a word not 0 (as a 64-bit word, which
// __builtin_ctzll's int would be widened to on each use).
inline uint64_t LowestBit(uint64_t bits) {
#if defined(__x86_64__)
    uint64_t bit;
    __asm__("tzcntq %1, %0" : "=r"(bit) : "r"(bits) : "cc");
    return bit;
#else
    return static_cast<uint64_t>(static_cast<uint32_t>(__builtin_ctzll(bits)));
#endif
}

// The x and y at p (4-byte aligned) in the low lanes, 0 in the others: one
// 8-byte read.
inline __m128 PointXy(const float* p) {
    double xy;
    std::memcpy(&xy, p, sizeof(xy));
    return _mm_castpd_ps(_mm_set_sd(xy));
}

// Bits 8g .. 8g + 7: floats 8g .. 8g + 7 of f at least the floor (NaN not).
KY_LAYOUT_AVX KY_ALWAYS_INLINE uint64_t ReachingFloats(const float* f, int g, __m256 floor) {
    const __m256 reach = _mm256_cmp_ps(floor, _mm256_loadu_ps(f + 8 * g), _CMP_LE_OQ);
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_ps(reach))) << (8 * g);
}

// Every float of the key points compared with the threshold's floor, eight
// an instruction: bit f of the mask is that of float f, so the listed
// points' bits (3k + 2) tell which reach the threshold. The sums then visit
// the points that do, in order (one left out adds +0, see
// GetMassFromKeyPoints), both coordinates of a point in one 8-byte read.
KY_LAYOUT_AVX void PersonMassPointsAvx(ObjectInfo* persons, int32_t n, float confFloor) {
    const __m256 floor = _mm256_set1_ps(confFloor);
    for (int32_t i = 0; i < n; ++i) {
        ObjectInfo& p = persons[i];
        const uint32_t type = static_cast<uint32_t>(p.portraitType);
        if (!KY_LIKELY(type <= static_cast<uint32_t>(kPortraitNoHead))) {
            const MassPoint m = BoxCentreOfCoords(p.bodyBox);
            p.massPoint[0] = m.x;
            p.massPoint[1] = m.y;
            continue;
        }
        const float* f = reinterpret_cast<const float*>(p.bodyKPoints);
        const char* fb = reinterpret_cast<const char*>(p.bodyKPoints);
        uint64_t bits = ReachingFloats(f, 0, floor) | ReachingFloats(f, 1, floor) | ReachingFloats(f, 2, floor);
        if (type == static_cast<uint32_t>(kPortraitNoHead)) bits |= ReachingFloats(f, 3, floor) | ReachingFloats(f, 4, floor);
        bits &= kMassConfBits[type];
        __m128 sum = _mm_setzero_ps();
        int32_t count = 0;
        if (bits == kMassConfBits[kPortraitHalf]) {
            // Points 0 .. 5, all confident (types 2 and 3): summed straight on.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 6
#endif
            for (int k = 0; k < 6; ++k) {
                sum = _mm_add_ps(sum, PointXy(f + 3 * k));
            }
            count = 6;
        } else {
            for (; bits != 0; bits &= bits - 1) {
                // bit 3k + 2: point k, whose x and y are floats 3k and 3k + 1
                const uint64_t at = 4 * LowestBit(bits) - 8;
                sum = _mm_add_ps(sum, PointXy(reinterpret_cast<const float*>(fb + at)));
                count += 1;
            }
        }
        if (KY_LIKELY(count > 0)) {
            _mm_storel_pi(reinterpret_cast<__m64*>(p.massPoint),
                          _mm_div_ps(sum, _mm_set1_ps(static_cast<float>(count))));
        } else {
            const MassPoint m = BoxCentreOfCoords(p.bodyBox);
            p.massPoint[0] = m.x;
            p.massPoint[1] = m.y;
        }
    }
}
#endif

// Both coordinates of the mass points of records i and i + 1 (0 for a
// record at or past n), x0 y0 x1 y1.
#if defined(__SSE2__)
// Each point one 8-byte read into its half of the register.
inline __m128 MassPair(const ObjectInfo* objects, int32_t n, int32_t i) {
    double xy;
    std::memcpy(&xy, objects[i].massPoint, sizeof(xy));
    const __m128 lo = _mm_castpd_ps(_mm_set_sd(xy));
    if (i + 1 >= n) return lo;
    return _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(objects[i + 1].massPoint));
}
#endif

// The spread of objects[0..n), n >= 3, on a frame of at least 1 x 1, as
// MultiObjectPositionStdDeviation gives it: CalculateMassStdDeviation of the
// first 20 mass points' x / W and of their y / H, the two lists side by
// side (the same operations in the same order on each). In three steps, so
// that a caller can take the chain of dependent squared sums one term at a
// time among work of its own: Begin (the quotients and the means), Step(i)
// for i = 0 .. Count() - 1 in that order, Finish.
class SpreadChain {
public:
    void Begin(const ObjectInfo* objects, int32_t n, float W, float H) {
        count_ = (n > kMax) ? kMax : n;
#if defined(__SSE2__)
        // The quotients of two objects a division instruction: the sums
        // that follow no longer wait on one division after another.
        const __m128 size = _mm_setr_ps(W, H, W, H);
        for (int32_t i = 0; i < count_; i += 2) {
            _mm_store_ps(xy_ + 2 * i, _mm_div_ps(MassPair(objects, count_, i), size));
        }
        // Both lists in the two low lanes of one register (the high lanes
        // are not read): half the instructions, the same latency.
        __m128 sum = _mm_setzero_ps();
        for (int32_t i = 0; i < count_; ++i) sum = _mm_add_ps(sum, PairAt(i));
        n_ = _mm_set1_ps(static_cast<float>(count_));
        mean_ = _mm_div_ps(sum, n_);
        sq_ = _mm_setzero_ps();
#else
        float sumX = 0.0f;
        float sumY = 0.0f;
        for (int32_t i = 0; i < count_; ++i) {
            xy_[2 * i] = objects[i].massPoint[0] / W;
            xy_[2 * i + 1] = objects[i].massPoint[1] / H;
        }
        for (int32_t i = 0; i < count_; ++i) {
            sumX += xy_[2 * i];
            sumY += xy_[2 * i + 1];
        }
        meanX_ = sumX / static_cast<float>(count_);
        meanY_ = sumY / static_cast<float>(count_);
#endif
    }

#if defined(KY_LAYOUT_AVX_BUILT)
    // Begin with the quotients of four objects a vdivps, the sums of the
    // means taken from them as they are made.
    KY_LAYOUT_AVX void BeginAvx(const ObjectInfo* objects, int32_t n, float W, float H);
#endif

    int32_t Count() const { return count_; }

    KY_ALWAYS_INLINE void Step(int32_t i) {
#if defined(__SSE2__)
        const __m128d d = _mm_cvtps_pd(_mm_sub_ps(PairAt(i), mean_));
        sq_ = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(sq_), _mm_mul_pd(d, d)));
#else
        const float dx = xy_[2 * i] - meanX_;
        const float dy = xy_[2 * i + 1] - meanY_;
        sqX_ = static_cast<float>(static_cast<double>(sqX_) + static_cast<double>(dx) * static_cast<double>(dx));
        sqY_ = static_cast<float>(static_cast<double>(sqY_) + static_cast<double>(dy) * static_cast<double>(dy));
#endif
    }

#if defined(KY_LAYOUT_AVX_BUILT)
    // The means of both lists in each pair of lanes of a wide register.
    KY_LAYOUT_AVX KY_ALWAYS_INLINE __m256 MeansAvx() const {
        const __m128 m = _mm_movelh_ps(mean_, mean_);
        return _mm256_set_m128(m, m);
    }
    // Step(i) .. Step(i + 3), i a multiple of 4 and i + 3 < Count(): the
    // four differences of each list in one subtraction, their squares two
    // multiplications, the sums in turn as Step makes them.
    KY_LAYOUT_AVX KY_ALWAYS_INLINE void StepFourAvx(int32_t i, __m256 means) {
        const __m256 d = _mm256_sub_ps(_mm256_load_ps(xy_ + 2 * i), means);
        const __m256d d01 = _mm256_cvtps_pd(_mm256_castps256_ps128(d));
        const __m256d d23 = _mm256_cvtps_pd(_mm256_extractf128_ps(d, 1));
        const __m256d s01 = _mm256_mul_pd(d01, d01);
        const __m256d s23 = _mm256_mul_pd(d23, d23);
        sq_ = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(sq_), _mm256_castpd256_pd128(s01)));
        sq_ = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(sq_), _mm256_extractf128_pd(s01, 1)));
        sq_ = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(sq_), _mm256_castpd256_pd128(s23)));
        sq_ = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(sq_), _mm256_extractf128_pd(s23, 1)));
    }
#endif

    void Finish(float pair[2]) const {
#if defined(__SSE2__)
        alignas(16) float r[4];
        _mm_store_ps(r, _mm_sqrt_ps(_mm_div_ps(sq_, n_)));
        pair[0] = r[0];
        pair[1] = r[1];
#else
        pair[0] = std::sqrt(sqX_ / static_cast<float>(count_));
        pair[1] = std::sqrt(sqY_ / static_cast<float>(count_));
#endif
    }

private:
    static constexpr int32_t kMax = 20;
#if defined(__SSE2__)
    __m128 PairAt(int32_t i) const {
        return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(xy_ + 2 * i)));
    }
    __m128 n_;
    __m128 mean_;
    __m128 sq_;
#else
    float meanX_ = 0.0f;
    float meanY_ = 0.0f;
    float sqX_ = 0.0f;
    float sqY_ = 0.0f;
#endif
    int32_t count_ = 0;
    alignas(32) float xy_[2 * kMax];
};

void SpreadOf(const ObjectInfo* objects, int32_t n, float W, float H, float pair[2]) {
    SpreadChain chain;
    chain.Begin(objects, n, W, H);
    for (int32_t i = 0; i < chain.Count(); ++i) chain.Step(i);
    chain.Finish(pair);
}

// The weights of records 0, 1, 2 ... asked in that order: record i against
// the largest subject (record 0); a subject without an area has nothing to
// compare and counts once. Four quotients per division instruction (the
// same quotients, each rounded alike).
class Weights {
public:
    Weights(const ObjectInfo* objects, int32_t n) : objects_(objects), n_(n) {}
    float At(int32_t i) {
        if ((i & 3) == 0) Fill(i);
        return w_[i & 3];
    }

private:
    void Fill(int32_t i) {
#if defined(__SSE2__)
        // Built in registers: four stores read back as one vector would
        // not be forwarded.
        const float a1 = (i + 1 < n_) ? objects_[i + 1].bodyArea : 1.0f;
        const float a2 = (i + 2 < n_) ? objects_[i + 2].bodyArea : 1.0f;
        const float a3 = (i + 3 < n_) ? objects_[i + 3].bodyArea : 1.0f;
        const __m128 a = _mm_setr_ps(objects_[i].bodyArea, a1, a2, a3);
        const __m128 q = _mm_div_ps(_mm_set1_ps(objects_[0].bodyArea), a);
        const __m128 has = _mm_cmpgt_ps(a, _mm_setzero_ps());  // false for NaN, as !(area > 0)
        _mm_store_ps(w_, _mm_or_ps(_mm_and_ps(has, q), _mm_andnot_ps(has, _mm_set1_ps(1.0f))));
#else
        for (int32_t l = 0; l < 4 && i + l < n_; ++l) {
            const float area = objects_[i + l].bodyArea;
            w_[l] = (area > 0.0f) ? objects_[0].bodyArea / area : 1.0f;
        }
#endif
    }

    const ObjectInfo* objects_;
    int32_t n_;
    alignas(16) float w_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};


// The per-subject terms of the four layout measures, read from the distances
// the kernels left in the record (the third lines' written here); inlined in
// each measure and in the one pass.
KY_ALWAYS_INLINE float NearestInterestPoint(const ObjectInfo& o) {
    float dis = 0.0f;
    for (int k = 0; k < 4; ++k) {
        if (k == 0 || o.interestPointsDis[k] < dis) dis = o.interestPointsDis[k];
    }
    return dis;
}

KY_ALWAYS_INLINE float NearestThirdLine(ObjectInfo& o, const float lines[4]) {
    o.thirdLinesDis[0] = std::fabs(o.massPoint[1] - lines[0]);
    o.thirdLinesDis[1] = std::fabs(o.massPoint[1] - lines[1]);
    o.thirdLinesDis[2] = std::fabs(o.massPoint[0] - lines[2]);
    o.thirdLinesDis[3] = std::fabs(o.massPoint[0] - lines[3]);
    float dis = o.thirdLinesDis[0];
    for (int k = 1; k < 4; ++k) {
        if (o.thirdLinesDis[k] < dis) dis = o.thirdLinesDis[k];
    }
    return dis;
}

KY_ALWAYS_INLINE float NearestDiagonal(const ObjectInfo& o) {
    return (o.diagonalLinesDis[1] < o.diagonalLinesDis[0]) ? o.diagonalLinesDis[1] : o.diagonalLinesDis[0];
}

// ---- the per-subject distances (LayoutKernels.h) ----------------------------

void InterestPointsOneByOne(ObjectInfo& o, double W, double H, const float px[4], const float py[4]) {
    const double mx = o.massPoint[0];
    const double my = o.massPoint[1];
    for (int k = 0; k < 4; ++k) {
        const double dx = (mx - px[k]) / W;
        const double dy = (my - py[k]) / H;
        o.interestPointsDis[k] = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    }
}

float CenterOfQuotients(float qx, float qy) {
    return static_cast<float>(
        std::sqrt(static_cast<double>(qx) * static_cast<double>(qx) + static_cast<double>(qy) * static_cast<double>(qy)));
}

void DiagonalOneByOne(ObjectInfo& o, double W, double H, double D) {
    const double mx = o.massPoint[0];
    const double my = o.massPoint[1];
    o.diagonalLinesDis[0] = static_cast<float>(std::fabs(mx * H - my * W) / D);
    o.diagonalLinesDis[1] = static_cast<float>(std::fabs(W * H - mx * H - my * W) / D);
}

#if defined(__SSE2__)
// Two points at a time, the same double operations. The four points share
// two x and two y coordinates, so each object needs only four quotients.
void InterestPointsSse2(ObjectInfo* objects, int32_t n, double W, double H, const float px[4], const float py[4]) {
    const __m128d whd = _mm_setr_pd(W, H);
    const __m128d p1 = _mm_setr_pd(px[0], py[0]);
    const __m128d p2 = _mm_setr_pd(px[2], py[1]);
    for (int32_t i = 0; i < n; ++i) {
        ObjectInfo& o = objects[i];
        const __m128d m = _mm_setr_pd(o.massPoint[0], o.massPoint[1]);
        // u: dx of points 0 and 1, dy of points 0 and 2; v: dx of points
        // 2 and 3, dy of points 1 and 3.
        const __m128d u = _mm_div_pd(_mm_sub_pd(m, p1), whd);
        const __m128d v = _mm_div_pd(_mm_sub_pd(m, p2), whd);
        const __m128d su = _mm_mul_pd(u, u);
        const __m128d sv = _mm_mul_pd(v, v);
        const __m128d sy = _mm_unpackhi_pd(su, sv);  // dy^2 at y = Y1 and at y = Y2
        const __m128d s01 = _mm_sqrt_pd(_mm_add_pd(_mm_unpacklo_pd(su, su), sy));
        const __m128d s23 = _mm_sqrt_pd(_mm_add_pd(_mm_unpacklo_pd(sv, sv), sy));
        const __m128 d = _mm_movelh_ps(_mm_cvtpd_ps(s01), _mm_cvtpd_ps(s23));
        if (_mm_movemask_ps(_mm_cmpunord_ps(d, d)) == 0) {
            _mm_storeu_ps(o.interestPointsDis, d);
        } else {
            InterestPointsOneByOne(o, W, H, px, py);
        }
    }
}

// The two distances of an object a divpd: mx * H and W * H - mx * H, each
// less my * W.
void DiagonalSse2(ObjectInfo* objects, int32_t n, double W, double H, double D) {
    const double WH = W * H;
    const __m128d d = _mm_set1_pd(D);
    const __m128d sign = _mm_set1_pd(-0.0);
    for (int32_t i = 0; i < n; ++i) {
        ObjectInfo& o = objects[i];
        const double mxH = static_cast<double>(o.massPoint[0]) * H;
        const __m128d u = _mm_sub_pd(_mm_setr_pd(mxH, WH - mxH), _mm_set1_pd(static_cast<double>(o.massPoint[1]) * W));
        _mm_storel_pi(reinterpret_cast<__m64*>(o.diagonalLinesDis), _mm_cvtpd_ps(_mm_div_pd(_mm_andnot_pd(sign, u), d)));
    }
}

// Two objects a divps (four quotients) and a sqrtpd.
void CenterSse2(ObjectInfo* objects, int32_t n, float W, float H) {
    const __m128 half = _mm_setr_ps(W / 2.0f, H / 2.0f, W / 2.0f, H / 2.0f);
    const __m128 size = _mm_setr_ps(W, H, W, H);
    for (int32_t i = 0; i < n; i += 2) {
        const __m128 q = _mm_div_ps(_mm_sub_ps(MassPair(objects, n, i), half), size);
        const __m128d dx = _mm_cvtps_pd(_mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128d dy = _mm_cvtps_pd(_mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128 d = _mm_cvtpd_ps(_mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy))));
        alignas(16) float c[4];
        alignas(16) float qs[4];
        _mm_store_ps(c, d);
        const int nan = _mm_movemask_ps(_mm_cmpunord_ps(d, d));
        const int32_t lanes = (n - i < 2) ? n - i : 2;
        for (int32_t l = 0; l < lanes; ++l) {
            if ((nan >> l) & 1) {
                _mm_store_ps(qs, q);
                c[l] = CenterOfQuotients(qs[2 * l], qs[2 * l + 1]);
            }
            objects[i + l].centerDis = c[l];
        }
    }
}
#endif

#if defined(KY_LAYOUT_AVX_BUILT)
// The mass points of records i .. i + 3 (0 past n), x0 y0 x1 y1 x2 y2 x3 y3.
KY_LAYOUT_AVX inline __m256 MassQuad(const ObjectInfo* objects, int32_t n, int32_t i) {
    const __m128 hi = (i + 2 < n) ? MassPair(objects, n, i + 2) : _mm_setzero_ps();
    return _mm256_insertf128_ps(_mm256_castps128_ps256(MassPair(objects, n, i)), hi, 1);
}

KY_LAYOUT_AVX void SpreadChain::BeginAvx(const ObjectInfo* objects, int32_t n, float W, float H) {
    const int32_t count = (n > kMax) ? kMax : n;
    static_assert(kMax % 4 == 0, "the quotients are stored four objects at a time");
    const __m256 size = _mm256_setr_ps(W, H, W, H, W, H, W, H);
    // The pairs of objects i .. i + 3 (x / W, y / H) into the low lanes of
    // the sum in turn, as Begin adds them; the high lanes are not read.
    __m128 sum = _mm_setzero_ps();
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256 q = _mm256_div_ps(MassQuad(objects, i + 4, i), size);
        _mm256_store_ps(xy_ + 2 * i, q);
        const __m128 lo = _mm256_castps256_ps128(q);
        const __m128 hi = _mm256_extractf128_ps(q, 1);
        sum = _mm_add_ps(sum, lo);
        sum = _mm_add_ps(sum, _mm_movehl_ps(lo, lo));
        sum = _mm_add_ps(sum, hi);
        sum = _mm_add_ps(sum, _mm_movehl_ps(hi, hi));
    }
    if (i < count) {
        const __m256 q = _mm256_div_ps(MassQuad(objects, count, i), size);
        _mm256_store_ps(xy_ + 2 * i, q);
        const __m128 lo = _mm256_castps256_ps128(q);
        sum = _mm_add_ps(sum, lo);
        if (i + 1 < count) sum = _mm_add_ps(sum, _mm_movehl_ps(lo, lo));
        if (i + 2 < count) sum = _mm_add_ps(sum, _mm256_extractf128_ps(q, 1));
    }
    count_ = count;
    n_ = _mm_set1_ps(static_cast<float>(count));
    mean_ = _mm_div_ps(sum, n_);
    sq_ = _mm_setzero_ps();
}

// x0 x1 x2 x3 and y0 y1 y2 y3 of a MassQuad.
KY_LAYOUT_AVX inline void SplitQuad(__m256 q, __m128& xs, __m128& ys) {
    const __m128 lo = _mm256_castps256_ps128(q);
    const __m128 hi = _mm256_extractf128_ps(q, 1);
    xs = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
    ys = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
}

// One object a vdivpd and a vsqrtpd, which cost what divpd and sqrtpd do:
// q = (dx at X1, dy at Y1, dx at X2, dy at Y2), squared s0..s3, summed as
// s0 + s1, s0 + s3, s2 + s1, s2 + s3 (dx^2 first, as one by one).
KY_LAYOUT_AVX void InterestPointsAvx(ObjectInfo* objects, int32_t n, double W, double H, const float px[4],
                                     const float py[4]) {
    const __m256d whd = _mm256_setr_pd(W, H, W, H);
    const __m256d points = _mm256_setr_pd(px[0], py[0], px[2], py[1]);
    for (int32_t i = 0; i < n; ++i) {
        ObjectInfo& o = objects[i];
        const __m256d m = _mm256_setr_pd(o.massPoint[0], o.massPoint[1], o.massPoint[0], o.massPoint[1]);
        const __m256d q = _mm256_div_pd(_mm256_sub_pd(m, points), whd);
        const __m256d sq = _mm256_mul_pd(q, q);
        const __m256d first = _mm256_movedup_pd(sq);  // s0 s0 s2 s2
        const __m256d second = _mm256_permute_pd(_mm256_unpackhi_pd(sq, _mm256_permute2f128_pd(sq, sq, 0x01)), 0x6);
        const __m128 d = _mm256_cvtpd_ps(_mm256_sqrt_pd(_mm256_add_pd(first, second)));
        if (_mm_movemask_ps(_mm_cmpunord_ps(d, d)) == 0) {
            _mm_storeu_ps(o.interestPointsDis, d);
        } else {
            InterestPointsOneByOne(o, W, H, px, py);
        }
    }
}

// Two objects a vdivpd (a division instruction costs the same at any width).
KY_LAYOUT_AVX void DiagonalAvx(ObjectInfo* objects, int32_t n, double W, double H, double D) {
    const __m256d wh = _mm256_set1_pd(W * H);
    const __m256d w = _mm256_set1_pd(W);
    const __m256d h = _mm256_set1_pd(H);
    const __m256d d = _mm256_set1_pd(D);
    const __m256d sign = _mm256_set1_pd(-0.0);
    int32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        ObjectInfo& a = objects[i];
        ObjectInfo& b = objects[i + 1];
        const __m256d mxH = _mm256_mul_pd(_mm256_setr_pd(a.massPoint[0], a.massPoint[0], b.massPoint[0], b.massPoint[0]), h);
        const __m256d myW = _mm256_mul_pd(_mm256_setr_pd(a.massPoint[1], a.massPoint[1], b.massPoint[1], b.massPoint[1]), w);
        // lanes 0, 2: mx * H; lanes 1, 3: W * H - mx * H
        const __m256d v = _mm256_blend_pd(mxH, _mm256_sub_pd(wh, mxH), 0xA);
        const __m128 q = _mm256_cvtpd_ps(_mm256_div_pd(_mm256_andnot_pd(sign, _mm256_sub_pd(v, myW)), d));
        _mm_storel_pi(reinterpret_cast<__m64*>(a.diagonalLinesDis), q);
        _mm_storeh_pi(reinterpret_cast<__m64*>(b.diagonalLinesDis), q);
    }
    if (i < n) DiagonalSse2(objects + i, 1, W, H, D);
}

// Four objects a vdivps (eight quotients) and a vsqrtpd.
KY_LAYOUT_AVX void CenterAvx(ObjectInfo* objects, int32_t n, float W, float H) {
    const __m256 half = _mm256_setr_ps(W / 2.0f, H / 2.0f, W / 2.0f, H / 2.0f, W / 2.0f, H / 2.0f, W / 2.0f, H / 2.0f);
    const __m256 size = _mm256_setr_ps(W, H, W, H, W, H, W, H);
    for (int32_t i = 0; i < n; i += 4) {
        __m128 qx;
        __m128 qy;
        SplitQuad(_mm256_div_ps(_mm256_sub_ps(MassQuad(objects, n, i), half), size), qx, qy);
        const __m256d dx = _mm256_cvtps_pd(qx);
        const __m256d dy = _mm256_cvtps_pd(qy);
        const __m128 d = _mm256_cvtpd_ps(_mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy))));
        alignas(16) float c[4];
        _mm_store_ps(c, d);
        const int nan = _mm_movemask_ps(_mm_cmpunord_ps(d, d));
        const int32_t lanes = (n - i < 4) ? n - i : 4;
        for (int32_t l = 0; l < lanes; ++l) {
            if ((nan >> l) & 1) {
                alignas(16) float x[4];
                alignas(16) float y[4];
                _mm_store_ps(x, qx);
                _mm_store_ps(y, qy);
                c[l] = CenterOfQuotients(x[l], y[l]);
            }
            objects[i + l].centerDis = c[l];
        }
    }
}
#endif

// ---- the one pass: the nearest distances alone ------------------------------
//
// The one pass needs of each subject only the least of its interest-point
// distances and the lesser of its diagonal distances, and every step that
// makes them (a subtraction, |.|, a division by a positive size, a square,
// a sum, a root, the rounding to float) keeps the order of its operands'
// magnitudes. So the least interest-point distance is the one of the
// nearer x and the nearer y of the points, and the nearer diagonal is the
// one of the smaller |numerator|: two quotients and one root in place of
// four of each, one quotient in place of two. A coordinate that is NaN
// takes the four distances one by one (the bits of a NaN follow their
// operand order); the diagonal's operations on the NaN are the one-by-one
// ones, so it needs no second form.

// The frame's constants of the four measures.
struct LayoutFrame {
    double Wd;
    double Hd;
    double D;
    float W;
    float H;
    float px[4];
    float py[4];
    float lines[4];
};

LayoutFrame LayoutFrameOf(int32_t height, int32_t width) {
    LayoutFrame f{};
    f.Wd = width;
    f.Hd = height;
    f.D = std::sqrt(f.Wd * f.Wd + f.Hd * f.Hd);
    f.W = static_cast<float>(width);
    f.H = static_cast<float>(height);
    layout::InterestPointsOf(height, width, f.px, f.py);
    f.lines[0] = f.H / 3.0f;
    f.lines[1] = 2.0f * f.H / 3.0f;
    f.lines[2] = f.W / 3.0f;
    f.lines[3] = 2.0f * f.W / 3.0f;
    return f;
}

// NearestInterestPoint of the four distances as the one-by-one loop gives them.
float NearestOfFourPoints(const ObjectInfo& o, const LayoutFrame& f) {
    ObjectInfo r;
    r.massPoint[0] = o.massPoint[0];
    r.massPoint[1] = o.massPoint[1];
    InterestPointsOneByOne(r, f.Wd, f.Hd, f.px, f.py);
    return NearestInterestPoint(r);
}

float NearestInterestPointOf(const ObjectInfo& o, const LayoutFrame& f) {
    if (std::isnan(o.massPoint[0]) || std::isnan(o.massPoint[1])) return NearestOfFourPoints(o, f);
    const double mx = o.massPoint[0];
    const double my = o.massPoint[1];
    const double ax1 = std::fabs(mx - f.px[0]);
    const double ax2 = std::fabs(mx - f.px[2]);
    const double ay1 = std::fabs(my - f.py[0]);
    const double ay2 = std::fabs(my - f.py[1]);
    const double dx = ((ax2 < ax1) ? ax2 : ax1) / f.Wd;
    const double dy = ((ay2 < ay1) ? ay2 : ay1) / f.Hd;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

float NearestDiagonalOf(const ObjectInfo& o, const LayoutFrame& f) {
    const double mx = o.massPoint[0];
    const double my = o.massPoint[1];
    const double u = std::fabs(mx * f.Hd - my * f.Wd);
    const double v = std::fabs(f.Wd * f.Hd - mx * f.Hd - my * f.Wd);
    return static_cast<float>(((v < u) ? v : u) / f.D);
}

float NearestThirdLineOf(const ObjectInfo& o, const float lines[4]) {
    const float t[4] = {std::fabs(o.massPoint[1] - lines[0]), std::fabs(o.massPoint[1] - lines[1]),
                        std::fabs(o.massPoint[0] - lines[2]), std::fabs(o.massPoint[0] - lines[3])};
    float dis = t[0];
    for (int k = 1; k < 4; ++k) {
        if (t[k] < dis) dis = t[k];
    }
    return dis;
}

void NearestPassOneByOne(const ObjectInfo* objects, int32_t n, const LayoutFrame& f, SpreadChain& chain,
                         int32_t spreadTerms, float sums[4]) {
    Weights weights(objects, n);
    float interest = 0.0f;
    float centre = 0.0f;
    float third = 0.0f;
    float diagonal = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const ObjectInfo& o = objects[i];
        const float w = weights.At(i);
        interest += w * NearestInterestPointOf(o, f);
        centre += w * CenterOfQuotients((o.massPoint[0] - f.W / 2.0f) / f.W, (o.massPoint[1] - f.H / 2.0f) / f.H);
        third += w * NearestThirdLineOf(o, f.lines);
        diagonal += w * NearestDiagonalOf(o, f);
        if (i < spreadTerms) chain.Step(i);
    }
    sums[0] = interest;
    sums[1] = centre;
    sums[2] = third;
    sums[3] = diagonal;
}

#if defined(KY_LAYOUT_AVX_BUILT)
// The frame's constants of the AVX pass, in registers.
struct NearestAvxConsts {
    __m256d W;
    __m256d H;
    __m256d WH;
    __m256d D;
    __m256d sign;
    __m256d X1;
    __m256d X2;
    __m256d Y1;
    __m256d Y2;
    __m256 half;
    __m256 size;
    __m128 signf;
    __m128 L0;
    __m128 L1;
    __m128 L2;
    __m128 L3;
    __m128 one;
    __m128 a0;
    int32_t height;
    int32_t width;
};

// The constants of LayoutFrameOf made in registers (the same operations on
// the same values): no record to write and read back.
KY_LAYOUT_AVX KY_ALWAYS_INLINE NearestAvxConsts NearestAvxConstsOf(int32_t height, int32_t width, float area0) {
    const double Wd = width;
    const double Hd = height;
    const double D = std::sqrt(Wd * Wd + Hd * Hd);
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    // the interest points, as InterestPointsOf
    const float c = static_cast<float>(Wd * Hd / D) * static_cast<float>(Hd * Hd / D);
    const float X2 = c / H;
    const float Y2 = c / W;
    NearestAvxConsts k;
    k.height = height;
    k.width = width;
    k.W = _mm256_set1_pd(Wd);
    k.H = _mm256_set1_pd(Hd);
    k.WH = _mm256_set1_pd(Wd * Hd);
    k.D = _mm256_set1_pd(D);
    k.sign = _mm256_set1_pd(-0.0);
    k.X1 = _mm256_set1_pd(W - X2);
    k.X2 = _mm256_set1_pd(X2);
    k.Y1 = _mm256_set1_pd(H - Y2);
    k.Y2 = _mm256_set1_pd(Y2);
    k.half = _mm256_blend_ps(_mm256_set1_ps(W / 2.0f), _mm256_set1_ps(H / 2.0f), 0xf0);
    k.size = _mm256_blend_ps(_mm256_set1_ps(W), _mm256_set1_ps(H), 0xf0);
    k.signf = _mm_set1_ps(-0.0f);
    k.L0 = _mm_set1_ps(H / 3.0f);
    k.L1 = _mm_set1_ps(2.0f * H / 3.0f);
    k.L2 = _mm_set1_ps(W / 3.0f);
    k.L3 = _mm_set1_ps(2.0f * W / 3.0f);
    k.one = _mm_set1_ps(1.0f);
    k.a0 = _mm_set1_ps(area0);
    return k;
}

// The subjects i .. i + 3 (those before n) into the four sums, and their
// spread terms (those before spreadTerms). kFull: all four are before n,
// and before spreadTerms as well or none of them (no test per subject).
template <bool kFull>
KY_LAYOUT_AVX KY_ALWAYS_INLINE void NearestBlockAvx(const ObjectInfo* objects, int32_t n, int32_t i,
                                                    const NearestAvxConsts& k, SpreadChain& chain, int32_t spreadTerms,
                                                    __m256 means, __m128& sum) {
    const int32_t lanes = kFull ? 4 : ((n - i < 4) ? n - i : 4);
    __m128 xs;
    __m128 ys;
    SplitQuad(kFull ? MassQuad(objects, i + 4, i) : MassQuad(objects, n, i), xs, ys);
    const __m256d mx = _mm256_cvtps_pd(xs);
    const __m256d my = _mm256_cvtps_pd(ys);
    // interest points
    const __m256d ax = _mm256_min_pd(_mm256_andnot_pd(k.sign, _mm256_sub_pd(mx, k.X1)),
                                     _mm256_andnot_pd(k.sign, _mm256_sub_pd(mx, k.X2)));
    const __m256d ay = _mm256_min_pd(_mm256_andnot_pd(k.sign, _mm256_sub_pd(my, k.Y1)),
                                     _mm256_andnot_pd(k.sign, _mm256_sub_pd(my, k.Y2)));
    const __m256d qx = _mm256_div_pd(ax, k.W);
    const __m256d qy = _mm256_div_pd(ay, k.H);
    __m128 ip = _mm256_cvtpd_ps(_mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(qx, qx), _mm256_mul_pd(qy, qy))));
    // centre
    const __m256 cq = _mm256_div_ps(_mm256_sub_ps(_mm256_set_m128(ys, xs), k.half), k.size);
    const __m256d cx = _mm256_cvtps_pd(_mm256_castps256_ps128(cq));
    const __m256d cy = _mm256_cvtps_pd(_mm256_extractf128_ps(cq, 1));
    __m128 ce = _mm256_cvtpd_ps(_mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(cx, cx), _mm256_mul_pd(cy, cy))));
    // diagonals
    const __m256d mxH = _mm256_mul_pd(mx, k.H);
    const __m256d myW = _mm256_mul_pd(my, k.W);
    const __m256d du = _mm256_andnot_pd(k.sign, _mm256_sub_pd(mxH, myW));
    const __m256d dv = _mm256_andnot_pd(k.sign, _mm256_sub_pd(_mm256_sub_pd(k.WH, mxH), myW));
    // (dv < du) ? dv : du, NaN included: vminpd's own rule.
    const __m256d dn = _mm256_min_pd(dv, du);
    const __m128 dg = _mm256_cvtpd_ps(_mm256_div_pd(dn, k.D));
    // third lines, the first of the least as one by one: (t < th) ? t : th
    // is vminps's own rule, NaN included
    __m128 th = _mm_andnot_ps(k.signf, _mm_sub_ps(ys, k.L0));
    th = _mm_min_ps(_mm_andnot_ps(k.signf, _mm_sub_ps(ys, k.L1)), th);
    th = _mm_min_ps(_mm_andnot_ps(k.signf, _mm_sub_ps(xs, k.L2)), th);
    th = _mm_min_ps(_mm_andnot_ps(k.signf, _mm_sub_ps(xs, k.L3)), th);
    // weights, as Weights gives them
    const float a1 = (kFull || i + 1 < n) ? objects[i + 1].bodyArea : 1.0f;
    const float a2 = (kFull || i + 2 < n) ? objects[i + 2].bodyArea : 1.0f;
    const float a3 = (kFull || i + 3 < n) ? objects[i + 3].bodyArea : 1.0f;
    const __m128 a = _mm_setr_ps(objects[i].bodyArea, a1, a2, a3);
    const __m128 has = _mm_cmpgt_ps(a, _mm_setzero_ps());
    const __m128 w = _mm_blendv_ps(k.one, _mm_div_ps(k.a0, a), has);
    // a NaN coordinate: that subject's distances one by one (the interest
    // point and centre distances are NaN for those alone: the frame's
    // constants are finite and W, H >= 1, so an infinite coordinate gives
    // infinite distances)
    const int nan = _mm_movemask_ps(_mm_cmpunord_ps(xs, ys)) & ((1 << lanes) - 1);
    if (nan != 0) {
        alignas(16) float ips[4];
        alignas(16) float ces[4];
        alignas(16) float cqs[8];
        _mm_store_ps(ips, ip);
        _mm_store_ps(ces, ce);
        _mm256_store_ps(cqs, cq);
        const LayoutFrame f = LayoutFrameOf(k.height, k.width);
        for (int32_t l = 0; l < lanes; ++l) {
            if (((nan >> l) & 1) == 0) continue;
            ips[l] = NearestOfFourPoints(objects[i + l], f);
            ces[l] = CenterOfQuotients(cqs[l], cqs[4 + l]);
        }
        ip = _mm_load_ps(ips);
        ce = _mm_load_ps(ces);
    }
    __m128 r0 = _mm_mul_ps(w, ip);
    __m128 r1 = _mm_mul_ps(w, ce);
    __m128 r2 = _mm_mul_ps(w, th);
    __m128 r3 = _mm_mul_ps(w, dg);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    if (kFull) {
        if (i < spreadTerms) chain.StepFourAvx(i, means);
        sum = _mm_add_ps(sum, r0);
        sum = _mm_add_ps(sum, r1);
        sum = _mm_add_ps(sum, r2);
        sum = _mm_add_ps(sum, r3);
        return;
    }
    sum = _mm_add_ps(sum, r0);
    if (i < spreadTerms) chain.Step(i);
    if (lanes > 1) {
        sum = _mm_add_ps(sum, r1);
        if (i + 1 < spreadTerms) chain.Step(i + 1);
    }
    if (lanes > 2) {
        sum = _mm_add_ps(sum, r2);
        if (i + 2 < spreadTerms) chain.Step(i + 2);
    }
    if (lanes > 3) {
        sum = _mm_add_ps(sum, r3);
        if (i + 3 < spreadTerms) chain.Step(i + 3);
    }
}

// Four subjects a step: the nearer x and y quotients of the interest
// points two vdivpd, the nearer diagonal one, the centre quotients one
// vdivps, the weights a divps; the interest-point and centre roots a
// vsqrtpd each. The products of the four measures, turned to one register
// per subject, go into the four sums side by side.
// The groups of four subjects that need no test per subject come first.
KY_LAYOUT_AVX void LayoutPassAvx(const ObjectInfo* objects, int32_t n, int32_t height, int32_t width, float out[4],
                                 float spread[2]) {
    const NearestAvxConsts k = NearestAvxConstsOf(height, width, objects[0].bodyArea);
    const bool withSpread = spread != nullptr && n > 2;
    SpreadChain chain;
    int32_t spreadTerms = 0;
    __m256 means = _mm256_setzero_ps();
    if (withSpread) {
        chain.BeginAvx(objects, n, static_cast<float>(width), static_cast<float>(height));
        spreadTerms = chain.Count();
        means = chain.MeansAvx();
    }
    __m128 sum = _mm_setzero_ps();  // interest, centre, third lines, diagonal
    int32_t i = 0;
    for (; i + 4 <= n && (i + 4 <= spreadTerms || i >= spreadTerms); i += 4) {
        NearestBlockAvx<true>(objects, n, i, k, chain, spreadTerms, means, sum);
    }
    for (; i < n; i += 4) NearestBlockAvx<false>(objects, n, i, k, chain, spreadTerms, means, sum);
    if (withSpread) chain.Finish(spread);
    _mm_storeu_ps(out, _mm_div_ps(sum, _mm_set1_ps(static_cast<float>(n))));
}
#endif

#if defined(KY_LAYOUT_AVX_BUILT)
// Whether the AVX forms may run: asked of the processor once, when the
// library is loaded (a constant of the process, as BestKernel's answer), so
// that the one pass is reached without a call or a guard.
const bool kAvxUsable = graph::KernelAvailable(graph::Kernel::kAvx);
#endif

// The one pass in the plain form (apart, so that the AVX pass is reached
// without its frame).
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void LayoutMeasuresOneByOne(const ObjectInfo* objects, int32_t n, int32_t height, int32_t width, float out[4],
                            float spread[2]) {
    const LayoutFrame f = LayoutFrameOf(height, width);
    // The spread's quotients and means first, while the distances below
    // wait on their divisions and square roots; its chain of squared sums
    // then a term per record among the four weighted sums, whose chains are
    // as long. It reads only the mass points, which nothing here writes.
    const bool withSpread = spread != nullptr && n > 2;
    SpreadChain chain;
    int32_t spreadTerms = 0;
    if (withSpread) {
        chain.Begin(objects, n, f.W, f.H);
        spreadTerms = chain.Count();
    }
    float sums[4];
    NearestPassOneByOne(objects, n, f, chain, spreadTerms, sums);
    if (withSpread) chain.Finish(spread);
    for (int k = 0; k < 4; ++k) out[k] = sums[k] / static_cast<float>(n);
}

}  // namespace

namespace layout {

namespace {
Kernel Usable(Kernel kernel) { return graph::KernelAvailable(kernel) ? kernel : Kernel::kPortable; }
}  // namespace

void InterestPointsOf(int32_t height, int32_t width, float px[4], float py[4]) {
    const double Wd = width;
    const double Hd = height;
    const double D = std::sqrt(Wd * Wd + Hd * Hd);
    const float a = static_cast<float>(Wd * Hd / D);
    const float b = static_cast<float>(Hd * Hd / D);
    const float c = a * b;
    const float X2 = c / static_cast<float>(height);
    const float Y2 = c / static_cast<float>(width);
    const float X1 = static_cast<float>(width) - X2;
    const float Y1 = static_cast<float>(height) - Y2;
    px[0] = X1;
    px[1] = X1;
    px[2] = X2;
    px[3] = X2;
    py[0] = Y1;
    py[1] = Y2;
    py[2] = Y1;
    py[3] = Y2;
}

void InterestPointDistances(Kernel kernel, ObjectInfo* objects, int32_t n, double W, double H, const float px[4],
                            const float py[4]) {
    switch (Usable(kernel)) {
#if defined(KY_LAYOUT_AVX_BUILT)
        case Kernel::kAvx:
            InterestPointsAvx(objects, n, W, H, px, py);
            return;
#endif
#if defined(__SSE2__)
        case Kernel::kSse2:
            InterestPointsSse2(objects, n, W, H, px, py);
            return;
#endif
        default:
            for (int32_t i = 0; i < n; ++i) InterestPointsOneByOne(objects[i], W, H, px, py);
            return;
    }
}

void DiagonalDistances(Kernel kernel, ObjectInfo* objects, int32_t n, double W, double H, double D) {
    switch (Usable(kernel)) {
#if defined(KY_LAYOUT_AVX_BUILT)
        case Kernel::kAvx:
            DiagonalAvx(objects, n, W, H, D);
            return;
#endif
#if defined(__SSE2__)
        case Kernel::kSse2:
            DiagonalSse2(objects, n, W, H, D);
            return;
#endif
        default:
            for (int32_t i = 0; i < n; ++i) DiagonalOneByOne(objects[i], W, H, D);
            return;
    }
}

void CenterDistances(Kernel kernel, ObjectInfo* objects, int32_t n, float W, float H) {
    switch (Usable(kernel)) {
#if defined(KY_LAYOUT_AVX_BUILT)
        case Kernel::kAvx:
            CenterAvx(objects, n, W, H);
            return;
#endif
#if defined(__SSE2__)
        case Kernel::kSse2:
            CenterSse2(objects, n, W, H);
            return;
#endif
        default:
            for (int32_t i = 0; i < n; ++i) {
                ObjectInfo& o = objects[i];
                o.centerDis = CenterOfQuotients((o.massPoint[0] - W / 2.0f) / W, (o.massPoint[1] - H / 2.0f) / H);
            }
            return;
    }
}

void PersonMassPoints(Kernel kernel, ObjectInfo* persons, int32_t n, float kPConf, float confFloor) {
#if defined(KY_LAYOUT_AVX_BUILT)
    if (Usable(kernel) == Kernel::kAvx) {
        PersonMassPointsAvx(persons, n, confFloor);
        return;
    }
#else
    (void)kernel;
    (void)confFloor;
#endif
    PersonMassPointsOneByOne(persons, n, kPConf);
}

void LayoutMeasures(Kernel kernel, const ObjectInfo* objects, int32_t n, int32_t height, int32_t width, float out[4]) {
    LayoutMeasures(kernel, objects, n, height, width, out, nullptr);
}

void LayoutMeasures(Kernel kernel, const ObjectInfo* objects, int32_t n, int32_t height, int32_t width, float out[4],
                    float spread[2]) {
#if defined(KY_LAYOUT_AVX_BUILT)
    if (kernel == Kernel::kAvx && kAvxUsable) {
        LayoutPassAvx(objects, n, height, width, out, spread);
        return;
    }
#else
    (void)kernel;
#endif
    LayoutMeasuresOneByOne(objects, n, height, width, out, spread);
}

}  // namespace layout

// The sums take +0 for a point left out instead of branching on it: the
// sums start at +0 and a sum is -0 only when both terms are, so they are
// never -0, and adding +0 leaves them as they are (a NaN as well).
MassPoint FrameComposition::GetMassFromKeyPoints(const ObjectInfo& person, const int32_t mask[KY_BODY_KPOINT_NUM]) {
    int32_t count = 0;
    float sumX = 0.0f;
    float sumY = 0.0f;
    for (int i = 0; i < KY_BODY_KPOINT_NUM; ++i) {
        const KyKeyPoint kp = person.bodyKPoints[i];
        const bool take = (mask[i] != 0) & Reaches(kp.conf, mParams.kPConf);
        sumX += take ? kp.x : 0.0f;
        sumY += take ? kp.y : 0.0f;
        count += take ? 1 : 0;
    }
    MassPoint mass;
    if (count > 0) {
        mass = {sumX / static_cast<float>(count), sumY / static_cast<float>(count)};
    } else {
        mass = BoxCentreOfCoords(person.bodyBox);
    }
    if (PrintLogOn()) {
        for (int i = 0; i < KY_BODY_KPOINT_NUM; ++i) {
            const KyKeyPoint kp = person.bodyKPoints[i];
            KY_LOGD(61, "Kyvora bodyKPoints[%d] %f,%f conf:%f.", i, kp.x, kp.y, kp.conf);
        }
    }
    return mass;
}

namespace {

// MassPointForPerson with the debug lines on (its lines under its name),
// apart from the quiet path.
#if defined(__GNUC__)
__attribute__((noinline, cold))
#endif
int32_t MassPointsLogged(FrameComposition& fc, ObjectInfo* persons, int32_t count) {
    static const char kFn[] = "MassPointForPerson";
    int32_t mask[KY_BODY_KPOINT_NUM];
    for (int32_t i = 0; i < count; ++i) {
        ObjectInfo& p = persons[i];
        const int32_t type = p.portraitType;
        if (type >= kPortraitHead && type <= kPortraitNoHead) {
            const errno_t err = memcpy_s(mask, sizeof(mask), kMassMask[type], sizeof(kMassMask[type]));
            if (err != EOK) {
                KY_LOG_FN(ANDROID_LOG_ERROR, kFn, 76, "memcpy_s failed, err = %d.", err);
                return kFailed;
            }
            const MassPoint m = fc.GetMassFromKeyPoints(p, mask);
            p.massPoint[0] = m.x;
            p.massPoint[1] = m.y;
            KY_LOGD_FN(kFn, 82, "personID: %d, type: %d, massPoint:(%f, %f).", i, type, m.x, m.y);
        } else {
            const MassPoint m = BoxCentreOfCoords(p.bodyBox);
            p.massPoint[0] = m.x;
            p.massPoint[1] = m.y;
            KY_LOGD_FN(kFn, 87, "personID: %d, protraitType:%d, none or less KeyPoints, massPoint:(%f, %f).", i, type,
                       m.x, m.y);
        }
    }
    return kOk;
}

}  // namespace

int32_t FrameComposition::MassPointForPerson(ObjectInfo* persons, int32_t count) {
    if (persons == nullptr) return kOk;
    if (!KY_LIKELY(!PrintLogOn())) return MassPointsLogged(*this, persons, count);
    // Without lines the mask copy of the logged form cannot fail (fixed
    // sizes, distinct buffers), and the listed points are summed directly;
    // by the threshold's floor (kept with the animal face floors) while the
    // group holds the threshold it was taken for.
#if defined(KY_LAYOUT_AVX_BUILT)
    uint32_t kPConfBits;
    std::memcpy(&kPConfBits, &mParams.kPConf, sizeof(kPConfBits));
    if (kPConfBits == mAnimalFaceFloors.kPConfBits && kAvxUsable) {
        PersonMassPointsAvx(persons, count, mAnimalFaceFloors.conf);
        return kOk;
    }
#endif
    PersonMassPointsOneByOne(persons, count, mParams.kPConf);
    return kOk;
}

int32_t FrameComposition::MassPointForObject(ObjectInfo* objects, int32_t count) {
    if (objects == nullptr) return kOk;
#if defined(__SSE2__)
    if (!PrintLogOn()) {
        // Without lines: both sums of a box in one register of doubles, where
        // they are exact (33 bits), so that rounding them to float rounds
        // the 64-bit sums.
        const __m128 half = _mm_set1_ps(0.5f);
        for (int32_t i = 0; i < count; ++i) {
            ObjectInfo& o = objects[i];
            const KyBox& b = o.hasFace != 0 ? o.faceBox : o.bodyBox;
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&b));  // x1 y1 x2 y2
            const __m128d sums = _mm_add_pd(_mm_cvtepi32_pd(c), _mm_cvtepi32_pd(_mm_unpackhi_epi64(c, c)));
            _mm_storel_pi(reinterpret_cast<__m64*>(o.massPoint), _mm_mul_ps(_mm_cvtpd_ps(sums), half));
        }
        return kOk;
    }
#endif
    for (int32_t i = 0; i < count; ++i) {
        ObjectInfo& o = objects[i];
        const MassPoint m = BoxCentreOfSums(o.hasFace != 0 ? o.faceBox : o.bodyBox);
        o.massPoint[0] = m.x;
        o.massPoint[1] = m.y;
        KY_LOGD(101, "objectID: %d, objectCls:%d, massPoint:(%f, %f).", o.objectID, o.objectCls, m.x, m.y);
    }
    return kOk;
}

float FrameComposition::InterestPointsToObjectDis(ObjectInfo* objects, int32_t n, int32_t height, int32_t width) {
    if (objects == nullptr || n < 1) {
        KY_LOGE(108, "ObjectNum is zero(0), Dont Need to Cal Dis.");
        return 0.0f;
    }
    float px[4];
    float py[4];
    layout::InterestPointsOf(height, width, px, py);
    layout::InterestPointDistances(graph::BestKernel(), objects, n, static_cast<double>(width), static_cast<double>(height), px,
                                   py);
    Weights weights(objects, n);
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float dis = NearestInterestPoint(objects[i]);
        const float w = weights.At(i);
        KY_LOGD(135, "objectID: %d weightObject: %.4f interestPointsDis %.4f.", i, w, dis);
        sum += w * dis;
    }
    const float result = sum / static_cast<float>(n);
    KY_LOGD(139, "ObjectNum: %d interestPointsDis %f.", n, result);
    return result;
}

float FrameComposition::CenterToObjectDis(ObjectInfo* objects, int32_t n, int32_t height, int32_t width) {
    if (objects == nullptr || n < 1) {
        KY_LOGE(145, "ObjectNum is zero(0), Dont Need to Cal Dis.");
        return 0.0f;
    }
    if (height < 1 || width < 1) {
        KY_LOGE(149, "Frame Size Error, height %d, width %d.", height, width);
        return 9999.0f;
    }
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    layout::CenterDistances(graph::BestKernel(), objects, n, W, H);
    Weights weights(objects, n);
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const ObjectInfo& o = objects[i];
        const float w = weights.At(i);
        KY_LOGD(162, "ObjectScene CenterDis objetcID: %d weightObject: %f centerDis %f.", i, w, o.centerDis);
        sum += w * o.centerDis;
    }
    const float result = sum / static_cast<float>(n);
    KY_LOGD(166, "ObjectNum: %d centerDis %f.", n, result);
    return result;
}

float FrameComposition::RulesOfThirdToObjectDis(ObjectInfo* objects, int32_t n, int32_t height, int32_t width) {
    if (objects == nullptr || n < 1) {
        KY_LOGE(172, "ObjectNum is zero(0), Dont Need to Cal Dis.");
        return 0.0f;
    }
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    const float lines[4] = {H / 3.0f, 2.0f * H / 3.0f, W / 3.0f, 2.0f * W / 3.0f};
    Weights weights(objects, n);
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float dis = NearestThirdLine(objects[i], lines);
        const float w = weights.At(i);
        KY_LOGD(190, "objectID: %d weightObject: %f thirdLinesDis %f.\n", i, w, dis);
        sum += w * dis;
    }
    const float result = sum / static_cast<float>(n);
    KY_LOGD(194, " ObjectNum: %d thirdLinesDis %f.\n", n, result);
    return result;
}

float FrameComposition::RulesOfDiagonalToObjectDis(ObjectInfo* objects, int32_t n, int32_t height, int32_t width) {
    if (objects == nullptr || n < 1) {
        KY_LOGE(200, "ObjectNum is zero(0), Dont Need to Cal Dis.");
        return 0.0f;
    }
    const double Wd = width;
    const double Hd = height;
    const double D = std::sqrt(Wd * Wd + Hd * Hd);
    layout::DiagonalDistances(graph::BestKernel(), objects, n, Wd, Hd, D);
    Weights weights(objects, n);
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float dis = NearestDiagonal(objects[i]);
        const float w = weights.At(i);
        KY_LOGD(215, "objectID: %d weightObject: %.4f diagonalLinesDis %f.\n", i, w, dis);
        sum += w * dis;
    }
    const float result = sum / static_cast<float>(n);
    KY_LOGD(219, "ObjectNum: %d diagonalLinesDis %f.\n", n, result);
    return result;
}

int32_t FrameComposition::MultiObjectPositionStdDeviation(const ObjectInfo* objects, int32_t n, int32_t height,
                                                          int32_t width, float* pair, int32_t pairNum) {
    if (objects == nullptr || n <= 2) {
        KY_LOGD(226, "MultiObjectPositionStdDeviation objectNum %d <= 2, No calculation needed!", n);
        return kOk;
    }
    if (pair == nullptr || pairNum < 2) return kOk;
    if (height < 1 || width < 1) {
        KY_LOGE(231, "Frame Size Error, height %d, width %d.", height, width);
        pair[0] = 1.0f;
        pair[1] = 1.0f;
        return kOk;
    }
    SpreadOf(objects, n, static_cast<float>(width), static_cast<float>(height), pair);
    return kOk;
}

float FrameComposition::CalculateMassStdDeviation(const float* values, int32_t count) {
    if (values == nullptr || count < 3) {
        KY_LOGE(251, "ObjectNum is Smaller Than 2, Dont Need to Cal Dis.");
        return 0.0f;
    }
    float sum = 0.0f;
    for (int32_t i = 0; i < count; ++i) sum += values[i];
    const float mean = sum / static_cast<float>(count);
    float sq = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const float diff = values[i] - mean;
        sq = static_cast<float>(static_cast<double>(sq) + static_cast<double>(diff) * static_cast<double>(diff));
    }
    return std::sqrt(sq / static_cast<float>(count));
}

float FrameComposition::CenterDisPersonFor99(const ObjectInfo* persons, int32_t count, int32_t height, int32_t width) {
    if (persons == nullptr || count < 1 || height < 1 || width < 1) {
        KY_LOGE(267, "Frame Size Error, height %d, width %d.", height, width);
        return 0.7071068f;
    }
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    float sumX = 0.0f;
    float sumY = 0.0f;
#if defined(__SSE2__)
    // The four quotients of a box in one division instruction.
    const __m128 size = _mm_setr_ps(W, W, H, H);
    for (int32_t i = 0; i < count; ++i) {
        const KyBox& b = persons[i].bodyBox;
        const __m128 c = _mm_cvtepi32_ps(_mm_setr_epi32(b.x1, b.x2, b.y1, b.y2));
        alignas(16) float q[4];
        _mm_store_ps(q, _mm_div_ps(c, size));
        sumX += (q[0] + q[1]) * 0.5f;
        sumY += (q[2] + q[3]) * 0.5f;
    }
#else
    for (int32_t i = 0; i < count; ++i) {
        const KyBox b = persons[i].bodyBox;
        sumX += (static_cast<float>(b.x1) / W + static_cast<float>(b.x2) / W) * 0.5f;
        sumY += (static_cast<float>(b.y1) / H + static_cast<float>(b.y2) / H) * 0.5f;
    }
#endif
    const float avgX = sumX / static_cast<float>(count);
    const float avgY = sumY / static_cast<float>(count);
    const float dx = avgX - 0.5f;
    const float dy = avgY - 0.5f;
    const float result = std::sqrt(dx * dx + dy * dy);
    KY_LOGD(284, "PersonNum: %d centerDis %f.", count, result);
    return result;
}

}  // namespace kyvora
