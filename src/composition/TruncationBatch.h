// The quiet truncation judgement of four persons at once, one person per
// vector lane, with no branches: the verdicts the quiet single-person
// judgement gives, for every person whose coordinates allow exact float
// arithmetic (the others are left to it). A header so the tests can hold it
// against the single checks.
#ifndef KYVORA_COMPOSITION_TRUNCATIONBATCH_H
#define KYVORA_COMPOSITION_TRUNCATIONBATCH_H

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "composition/FrameComposition.h"
#include "composition/TruncationPoints.h"
#include "records/ObjectInfo.h"
#include "records/ParamGroups.h"
#include "support/Tolerance.h"

namespace kyvora {
namespace trunc {

inline VerdictInputs InputsOf(const IntegrateInfoAlgoParams& p, int32_t W, int32_t H) {
    return VerdictInputs{W,
                         H,
                         p.kPConf,
                         p.personTrunMarginW,
                         p.personTrunMarginH,
                         p.kPDisRatioFirst,
                         p.kPDisRatioSecond,
                         p.kPDisRatioThird};
}

// bounds: BoundsOf(InputsOf(p, W, H)).
inline QuietContext MakeQuietContext(const IntegrateInfoAlgoParams& p, int32_t W, int32_t H, const ParamBounds& bounds) {
    return ContextOf(InputsOf(p, W, H), bounds);
}

// The largest float whose double value is below the tolerance: for a float
// d, static_cast<double>(|d|) < kTolerance exactly when |d| <= this.
constexpr float kToleranceFloat = 1e-6f;
static_assert(static_cast<double>(kToleranceFloat) < cmp::kTolerance, "below the tolerance");

// Integer coordinates, frame sizes and box edges of magnitude up to 2^22
// keep every sum and difference of two of them (at most 2^23) exact in float.
constexpr float kExactSpan = 4194304.0f;  // 2^22
constexpr int32_t kExactSpanInt = 4194304;

// Whether the four-lane judgement may run under these frame sizes.
inline bool BatchFrameFits(int32_t W, int32_t H) {
    return W >= -kExactSpanInt && W <= kExactSpanInt && H >= -kExactSpanInt && H <= kExactSpanInt;
}

#if defined(__SSE2__)
#define KY_TRUNC_BATCH 1

#if defined(__GNUC__)
#define KY_LANES_INLINE inline __attribute__((always_inline))
#else
#define KY_LANES_INLINE inline
#endif

namespace batch {

KY_LANES_INLINE __m128 Abs(__m128 v) { return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); }
KY_LANES_INLINE __m128 Sel(__m128 m, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); }
KY_LANES_INLINE __m128i SelI(__m128i m, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}
// cmp::AtMost(v, t) lane by lane, for the ceiling AtMostCeiling(t).
KY_LANES_INLINE __m128 AtMost(__m128 v, __m128 ceiling) { return _mm_cmple_ps(v, ceiling); }
// TruncCoord as a float where |v| <= 2^22. NaN and values of 2^31 and
// more in magnitude give -2^31, every other value of more than 2^22 gives
// more than 2^22: the largest magnitude of the results tells whether all of
// them are exact.
KY_LANES_INLINE __m128 Trunc(__m128 v) { return _mm_cvtepi32_ps(_mm_cvttps_epi32(v)); }

// FrameDis of a point whose truncated coordinates are x, y.
KY_LANES_INLINE __m128 FrameDis(__m128 x, __m128 y, __m128 W, __m128 H) {
    const __m128 d = _mm_min_ps(_mm_set1_ps(static_cast<float>(kFrameDisMax)), _mm_min_ps(x, y));
    return _mm_min_ps(d, _mm_min_ps(_mm_sub_ps(W, x), _mm_sub_ps(H, y)));
}

// The 48 words from the body box on of four persons, word k of every
// person in lane i of w[k]. The key is 47 words; the 48th (the portrait
// type, in the same record) is read and not used. With copies, the 48
// words of person i are also written to copies[i] as they are read (two
// lanes of the same person may name the same place).
KY_LANES_INLINE void LoadKeys(const ObjectInfo* const p[4], __m128 w[48], unsigned char* const* copies = nullptr) {
    static_assert(offsetof(ObjectInfo, portraitType) == offsetof(ObjectInfo, bodyBox) + PersonMemo::kKeyBytes,
                  "the word after the key lies in the record");
    const float* k[4];
    for (int i = 0; i < 4; ++i) {
        k[i] = reinterpret_cast<const float*>(reinterpret_cast<const unsigned char*>(p[i]) +
                                              offsetof(ObjectInfo, bodyBox));
    }
    // The places in locals: a store through one of them may not change them.
    float* const c0 = (copies != nullptr) ? reinterpret_cast<float*>(copies[0]) : nullptr;
    float* const c1 = (copies != nullptr) ? reinterpret_cast<float*>(copies[1]) : nullptr;
    float* const c2 = (copies != nullptr) ? reinterpret_cast<float*>(copies[2]) : nullptr;
    float* const c3 = (copies != nullptr) ? reinterpret_cast<float*>(copies[3]) : nullptr;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 12
#endif
    for (int b = 0; b < 12; ++b) {
        __m128 r0 = _mm_loadu_ps(k[0] + 4 * b);
        __m128 r1 = _mm_loadu_ps(k[1] + 4 * b);
        __m128 r2 = _mm_loadu_ps(k[2] + 4 * b);
        __m128 r3 = _mm_loadu_ps(k[3] + 4 * b);
        if (copies != nullptr) {
            _mm_storeu_ps(c0 + 4 * b, r0);
            _mm_storeu_ps(c1 + 4 * b, r1);
            _mm_storeu_ps(c2 + 4 * b, r2);
            _mm_storeu_ps(c3 + 4 * b, r3);
        }
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        w[4 * b] = r0;
        w[4 * b + 1] = r1;
        w[4 * b + 2] = r2;
        w[4 * b + 3] = r3;
    }
}

// Word indices of the key: the box, then x, y and conf of each key point.
constexpr int kX1 = 0, kY1 = 1, kX2 = 2, kY2 = 3;
constexpr int PointX(int k) { return 5 + 3 * k; }
constexpr int PointY(int k) { return 6 + 3 * k; }
constexpr int PointConf(int k) { return 7 + 3 * k; }

struct Pair {
    __m128 frameDis;
    __m128 refX;
    __m128 refY;
    __m128 bothMissing;
};

// ChooseKnownPoints on key points ia and ib; also whether both are missing.
KY_LANES_INLINE Pair ChoosePair(const __m128 w[48], const __m128 conf[KY_BODY_KPOINT_NUM],
                       const __m128 miss[KY_BODY_KPOINT_NUM], int ia, int ib, __m128 W, __m128 H, __m128& span) {
    const __m128 ax = Trunc(w[PointX(ia)]), ay = Trunc(w[PointY(ia)]);
    const __m128 bx = Trunc(w[PointX(ib)]), by = Trunc(w[PointY(ib)]);
    span = _mm_max_ps(span, _mm_max_ps(_mm_max_ps(Abs(ax), Abs(ay)), _mm_max_ps(Abs(bx), Abs(by))));
    const __m128 da = FrameDis(ax, ay, W, H);
    const __m128 db = FrameDis(bx, by, W, H);
    const __m128 takeB = _mm_andnot_ps(_mm_and_ps(conf[ia], miss[ib]),
                                       _mm_or_ps(_mm_and_ps(miss[ia], conf[ib]), _mm_cmplt_ps(db, da)));
    Pair r;
    r.frameDis = Sel(takeB, db, da);
    r.refX = Sel(takeB, bx, ax);
    r.refY = Sel(takeB, by, ay);
    r.bothMissing = _mm_and_ps(miss[ia], miss[ib]);
    return r;
}

KY_LANES_INLINE __m128i Eq(__m128i v, int32_t k) { return _mm_cmpeq_epi32(v, _mm_set1_epi32(k)); }
KY_LANES_INLINE __m128i FlagBit(__m128 m, int t) { return _mm_and_si128(_mm_castps_si128(m), _mm_set1_epi32(1 << t)); }

}  // namespace batch

// The verdicts of the quiet judgement on p[0..3] into out[0..3]; bit i of
// the result is set where out[i] holds the verdict, clear where a key point
// coordinate it reads is NaN or lies beyond 2^22 in magnitude after
// truncation, or a box edge does, and the person is left to the
// single-person judgement. The frame sizes
// must pass BatchFrameFits. With copies, the 48 words from person i's box
// on are written to copies[i] (PersonMemo::kSlotBytes), whatever the
// verdict.
KY_LANES_INLINE uint32_t JudgeFourBody(const ObjectInfo* const p[4], const QuietContext& c, PersonVerdict out[4],
                                      unsigned char* const* copies) {
    using namespace batch;
    static_assert(PersonMemo::kSlotBytes == 48 * sizeof(float), "a slot takes the 48 words");
    __m128 w[48];
    LoadKeys(p, w, copies);
    const __m128 T = _mm_set1_ps(c.kPConf);  // Missing(v, T): v < T
    const __m128 confFloor = _mm_set1_ps(c.bounds.confFloor);
    __m128 conf[KY_BODY_KPOINT_NUM];
    __m128 miss[KY_BODY_KPOINT_NUM];
    __m128i n = _mm_setzero_si128();
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 14
#endif
    for (int k = 0; k < KY_BODY_KPOINT_NUM; ++k) {
        const __m128 v = w[PointConf(k)];
        conf[k] = _mm_cmple_ps(confFloor, v);  // Reaches(v, T)
        miss[k] = _mm_cmplt_ps(v, T);
        n = _mm_sub_epi32(n, _mm_castps_si128(conf[k]));
    }

    // The portrait type, its rules from the last to the first.
    const __m128i one = _mm_set1_epi32(-1);
    __m128i type = _mm_set1_epi32(kPortraitUpper);
    type = SelI(_mm_castps_si128(_mm_or_ps(conf[KY_HIP_POINT_L], conf[KY_HIP_POINT_R])),
                _mm_set1_epi32(kPortraitHalf), type);
    type = SelI(_mm_castps_si128(_mm_or_ps(conf[KY_ANKLE_POINT_L], conf[KY_ANKLE_POINT_R])),
                _mm_set1_epi32(kPortraitFull), type);
    type = SelI(_mm_cmplt_epi32(n, _mm_set1_epi32(3)), _mm_set1_epi32(kPortraitHead), type);
    const __m128i noHead = SelI(_mm_cmplt_epi32(n, _mm_set1_epi32(5)), _mm_set1_epi32(kPortraitFewPoints),
                                _mm_set1_epi32(kPortraitNoHead));
    type = SelI(_mm_castps_si128(conf[KY_HEAD_POINT]), type, noHead);
    type = SelI(_mm_cmpeq_epi32(n, _mm_setzero_si128()), _mm_set1_epi32(kPortraitNoPoints), type);

    // The box and both of its sides against the margins.
    const __m128 W = _mm_set1_ps(static_cast<float>(c.W));
    const __m128 H = _mm_set1_ps(static_cast<float>(c.H));
    const __m128 x1 = _mm_cvtepi32_ps(_mm_castps_si128(w[kX1]));
    const __m128 y1 = _mm_cvtepi32_ps(_mm_castps_si128(w[kY1]));
    const __m128 x2 = _mm_cvtepi32_ps(_mm_castps_si128(w[kX2]));
    const __m128 y2 = _mm_cvtepi32_ps(_mm_castps_si128(w[kY2]));
    __m128 span = _mm_max_ps(_mm_max_ps(Abs(x1), Abs(y1)), _mm_max_ps(Abs(x2), Abs(y2)));
    const __m128 mX = _mm_set1_ps(c.mX);
    const __m128 mY = _mm_set1_ps(c.mY);
    const __m128 fails0 = _mm_or_ps(_mm_cmpgt_ps(mX, x1), _mm_cmpgt_ps(mY, y1));
    const __m128 fails1 = _mm_or_ps(_mm_cmpgt_ps(mX, _mm_sub_ps(W, x2)), _mm_cmpgt_ps(mY, _mm_sub_ps(H, y2)));
    const __m128 nearBorder = _mm_or_ps(fails0, fails1);

    const __m128 Hf = _mm_set1_ps(c.Hf);
    const __m128 first = _mm_set1_ps(c.bounds.firstCeiling);
    const __m128 second = _mm_set1_ps(c.bounds.secondCeiling);
    const __m128 third = _mm_set1_ps(c.bounds.thirdCeiling);

    // Head: the closest box edge of the chosen point picks the side, looked
    // for only when a lane's verdict depends on it (within the first ratio,
    // or the head missing and the neck confident; both points missing gives
    // false in any case).
    const Pair h = ChoosePair(w, conf, miss, KY_HEAD_POINT, KY_NECK_POINT, W, H, span);
    const __m128 rh = _mm_div_ps(h.frameDis, Hf);
    const __m128 withinFirst = AtMost(rh, first);
    const __m128 beyondAsked = _mm_and_ps(miss[KY_HEAD_POINT], conf[KY_NECK_POINT]);
    __m128 sideFails = _mm_setzero_ps();
    if (_mm_movemask_ps(_mm_andnot_ps(h.bothMissing, _mm_or_ps(withinFirst, beyondAsked))) != 0) {
        const __m128 a = _mm_min_ps(Abs(_mm_sub_ps(h.refX, x1)), Abs(_mm_sub_ps(h.refX, y1)));
        const __m128 b = _mm_min_ps(Abs(_mm_sub_ps(h.refX, x2)), Abs(_mm_sub_ps(h.refX, y2)));
        const __m128 cc = _mm_min_ps(Abs(_mm_sub_ps(h.refY, x1)), Abs(_mm_sub_ps(h.refY, y1)));
        const __m128 d = _mm_min_ps(Abs(_mm_sub_ps(h.refY, x2)), Abs(_mm_sub_ps(h.refY, y2)));
        const __m128 m = _mm_min_ps(_mm_min_ps(a, b), _mm_min_ps(cc, d));
        const __m128 side1 = _mm_and_ps(
            _mm_and_ps(_mm_cmplt_ps(m, _mm_set1_ps(static_cast<float>(kFrameDisMax))), _mm_cmpneq_ps(a, m)),
            _mm_or_ps(_mm_cmpeq_ps(b, m), _mm_and_ps(_mm_cmpneq_ps(cc, m), _mm_cmpeq_ps(d, m))));
        sideFails = Sel(side1, fails1, fails0);
    }
    const __m128 halfOrFull =
        _mm_castsi128_ps(_mm_or_si128(Eq(type, kPortraitHalf), Eq(type, kPortraitFull)));
    const __m128 headOrUpper =
        _mm_castsi128_ps(_mm_or_si128(Eq(type, kPortraitHead), Eq(type, kPortraitUpper)));
    const __m128 within = _mm_or_ps(
        sideFails, _mm_or_ps(_mm_and_ps(halfOrFull, AtMost(rh, second)), _mm_and_ps(headOrUpper, AtMost(rh, third))));
    const __m128 beyond = _mm_and_ps(beyondAsked, sideFails);
    const __m128 head = _mm_andnot_ps(h.bothMissing, Sel(withinFirst, within, beyond));

    // Ankle and knee near a border, for the type that shows them. A part no
    // lane asks for is false in every lane without its points being read
    // (as the single judgement, which reads them only when asked).
    const __m128 ankleAsked = _mm_and_ps(nearBorder, _mm_castsi128_ps(Eq(type, kPortraitFull)));
    __m128 ankle = _mm_setzero_ps();
    if (_mm_movemask_ps(ankleAsked) != 0) {
        const Pair an = ChoosePair(w, conf, miss, KY_ANKLE_POINT_L, KY_ANKLE_POINT_R, W, H, span);
        ankle = _mm_and_ps(ankleAsked, _mm_andnot_ps(an.bothMissing, AtMost(_mm_div_ps(an.frameDis, Hf), third)));
    }
    const __m128 kneeAsked = _mm_and_ps(nearBorder, _mm_castsi128_ps(Eq(type, kPortraitHalf)));
    __m128 knee = _mm_setzero_ps();
    if (_mm_movemask_ps(kneeAsked) != 0) {
        const Pair kn = ChoosePair(w, conf, miss, KY_KNEE_POINT_L, KY_KNEE_POINT_R, W, H, span);
        knee = _mm_and_ps(kneeAsked, _mm_andnot_ps(kn.bothMissing, AtMost(_mm_div_ps(kn.frameDis, Hf), third)));
    }

    // Elbow and wrist for every type but a head alone or no head.
    const __m128 limbs = _mm_castsi128_ps(
        _mm_xor_si128(_mm_or_si128(Eq(type, kPortraitHead), Eq(type, kPortraitNoHead)), one));
    const Pair el = ChoosePair(w, conf, miss, KY_ELBOW_POINT_L, KY_ELBOW_POINT_R, W, H, span);
    const __m128 elbow =
        _mm_and_ps(limbs, _mm_andnot_ps(el.bothMissing, AtMost(_mm_div_ps(el.frameDis, Hf), second)));
    const Pair wr = ChoosePair(w, conf, miss, KY_WRIST_POINT_L, KY_WRIST_POINT_R, W, H, span);
    const __m128 wrist =
        _mm_and_ps(limbs, _mm_andnot_ps(wr.bothMissing, AtMost(_mm_div_ps(wr.frameDis, Hf), second)));

    __m128i v = _mm_slli_epi32(type, 8);
    v = _mm_or_si128(v, FlagBit(head, kTruncHead));
    v = _mm_or_si128(v, FlagBit(ankle, kTruncAnkle));
    v = _mm_or_si128(v, FlagBit(knee, kTruncKnee));
    v = _mm_or_si128(v, FlagBit(elbow, kTruncElbow));
    v = _mm_or_si128(v, FlagBit(wrist, kTruncWrist));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    return static_cast<uint32_t>(_mm_movemask_ps(_mm_cmple_ps(span, _mm_set1_ps(kExactSpan))));
}

inline uint32_t JudgeFourQuietly(const ObjectInfo* const p[4], const QuietContext& c, PersonVerdict out[4],
                                 unsigned char* const* copies = nullptr) {
    return JudgeFourBody(p, c, out, copies);
}

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__AVX__)
#define KY_TRUNC_VEX 1
// The same judgement in the three-operand (VEX) encoding, for processors
// with AVX (cpu::HasAvx()): the same operations in the same order, without
// the register copies the two-operand forms need.
__attribute__((target("avx"))) inline uint32_t JudgeFourQuietlyVex(const ObjectInfo* const p[4],
                                                                   const QuietContext& c, PersonVerdict out[4],
                                                                   unsigned char* const* copies = nullptr) {
    return JudgeFourBody(p, c, out, copies);
}
#endif

#endif  // __SSE2__

#undef KY_LANES_INLINE

}  // namespace trunc
}  // namespace kyvora

#endif
