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
#include "support/CompilerHints.h"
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

namespace batch {

KY_ALWAYS_INLINE __m128 Abs(__m128 v) { return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); }
KY_ALWAYS_INLINE __m128 Sel(__m128 m, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); }
KY_ALWAYS_INLINE __m128i SelI(__m128i m, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}
// cmp::AtMost(v, t) lane by lane, for the ceiling AtMostCeiling(t).
KY_ALWAYS_INLINE __m128 AtMost(__m128 v, __m128 ceiling) { return _mm_cmple_ps(v, ceiling); }
// TruncCoord as a float where |v| <= 2^22. NaN and values of 2^31 and
// more in magnitude give -2^31, every other value of more than 2^22 gives
// more than 2^22: the largest magnitude of the results tells whether all of
// them are exact.
KY_ALWAYS_INLINE __m128 Trunc(__m128 v) { return _mm_cvtepi32_ps(_mm_cvttps_epi32(v)); }

// FrameDis of a point whose truncated coordinates are x, y.
KY_ALWAYS_INLINE __m128 FrameDis(__m128 x, __m128 y, __m128 W, __m128 H) {
    const __m128 d = _mm_min_ps(_mm_set1_ps(static_cast<float>(kFrameDisMax)), _mm_min_ps(x, y));
    return _mm_min_ps(d, _mm_min_ps(_mm_sub_ps(W, x), _mm_sub_ps(H, y)));
}

// The four persons' words from the body box on, read a block of four words
// at a time: block b holds words 4b to 4b+3 of each. The key is 47 words;
// the 48th (the portrait type, in the same record) is read and not used.
// With copies, each block is also written to the person's place as it is
// read (two lanes of the same person may name the same place).
struct Blocks {
    const float* k0;
    const float* k1;
    const float* k2;
    const float* k3;
    float* c0;  // the places, or all nullptr
    float* c1;
    float* c2;
    float* c3;
};

KY_ALWAYS_INLINE const float* KeyWords(const ObjectInfo* p) {
    static_assert(offsetof(ObjectInfo, portraitType) == offsetof(ObjectInfo, bodyBox) + PersonMemo::kKeyBytes,
                  "the word after the key lies in the record");
    return reinterpret_cast<const float*>(reinterpret_cast<const unsigned char*>(p) + offsetof(ObjectInfo, bodyBox));
}

// Block b transposed: word 4b+j of person i in lane i of w[j]; with kCopy,
// the block is written to the places first.
template <bool kCopy>
KY_ALWAYS_INLINE void Block(const Blocks& s, int b, __m128 w[4]) {
    __m128 r0 = _mm_loadu_ps(s.k0 + 4 * b);
    __m128 r1 = _mm_loadu_ps(s.k1 + 4 * b);
    __m128 r2 = _mm_loadu_ps(s.k2 + 4 * b);
    __m128 r3 = _mm_loadu_ps(s.k3 + 4 * b);
    if (kCopy) {
        _mm_storeu_ps(s.c0 + 4 * b, r0);
        _mm_storeu_ps(s.c1 + 4 * b, r1);
        _mm_storeu_ps(s.c2 + 4 * b, r2);
        _mm_storeu_ps(s.c3 + 4 * b, r3);
    }
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    w[0] = r0;
    w[1] = r1;
    w[2] = r2;
    w[3] = r3;
}

// A key point's coordinates and confidence in lanes, and its two
// confidence masks: Reaches(conf, kPConf) and Missing.
struct Point {
    __m128 x;
    __m128 y;
    __m128 conf;
    __m128 miss;
};

struct Judge {
    __m128 T;          // Missing(v, T): v < T
    __m128 confFloor;  // Reaches(v, T): confFloor <= v
};

KY_ALWAYS_INLINE Point PointOf(const Judge& j, __m128 x, __m128 y, __m128 v, __m128i& n) {
    Point r;
    r.x = x;
    r.y = y;
    r.conf = _mm_cmple_ps(j.confFloor, v);
    r.miss = _mm_cmplt_ps(v, j.T);
    n = _mm_sub_epi32(n, _mm_castps_si128(r.conf));
    return r;
}

struct Pair {
    __m128 frameDis;
    __m128 refX;
    __m128 refY;
    __m128 bothMissing;
};

// ChooseKnownPoints on key points a and b; also whether both are missing.
KY_ALWAYS_INLINE Pair ChoosePair(const Point& a, const Point& b, __m128 W, __m128 H, __m128& span) {
    const __m128 ax = Trunc(a.x), ay = Trunc(a.y);
    const __m128 bx = Trunc(b.x), by = Trunc(b.y);
    span = _mm_max_ps(span, _mm_max_ps(_mm_max_ps(Abs(ax), Abs(ay)), _mm_max_ps(Abs(bx), Abs(by))));
    const __m128 da = FrameDis(ax, ay, W, H);
    const __m128 db = FrameDis(bx, by, W, H);
    const __m128 takeB =
        _mm_andnot_ps(_mm_and_ps(a.conf, b.miss), _mm_or_ps(_mm_and_ps(a.miss, b.conf), _mm_cmplt_ps(db, da)));
    Pair r;
    r.frameDis = Sel(takeB, db, da);
    r.refX = Sel(takeB, bx, ax);
    r.refY = Sel(takeB, by, ay);
    r.bothMissing = _mm_and_ps(a.miss, b.miss);
    return r;
}

// A part's verdict where its type asks for it: one of its two points not
// missing and the chosen one's ratio at most the ceiling.
KY_ALWAYS_INLINE __m128 WithinRatio(const Pair& q, __m128 Hf, __m128 ceiling) {
    return _mm_andnot_ps(q.bothMissing, AtMost(_mm_div_ps(q.frameDis, Hf), ceiling));
}

KY_ALWAYS_INLINE __m128i Eq(__m128i v, int32_t k) { return _mm_cmpeq_epi32(v, _mm_set1_epi32(k)); }
// Flag t's bit in the 32-bit half of the verdict that holds it.
KY_ALWAYS_INLINE __m128i FlagBit(__m128 m, int t) {
    return _mm_and_si128(_mm_castps_si128(m), _mm_set1_epi32(1 << (VerdictFlagShift(t) % 32)));
}

}  // namespace batch

// The verdicts of the quiet judgement on p[0..3] into out[0..3]; bit i of
// the result is set where out[i] holds the verdict, clear where a key point
// coordinate it reads is NaN or lies beyond 2^22 in magnitude after
// truncation, or a box edge does, and the person is left to the
// single-person judgement. The frame sizes
// must pass BatchFrameFits. With copies, the 48 words from person i's box
// on are written to copies[i] (PersonMemo::kSlotBytes), whatever the
// verdict.
// The blocks are read in order and each point is judged as soon as its
// block is in, so that few values wait in memory for their turn.
template <bool kCopy>
KY_ALWAYS_INLINE uint32_t JudgeFourBlocks(const batch::Blocks& s, const QuietContext& c, PersonVerdict out[4]) {
    using namespace batch;
    static_assert(PersonMemo::kSlotBytes == 48 * sizeof(float), "a slot takes the 48 words");
    static_assert(KY_HEAD_POINT == 0 && KY_NECK_POINT == 1 && KY_SHOULDER_POINT_L == 2 && KY_SHOULDER_POINT_R == 3 &&
                      KY_ELBOW_POINT_L == 4 && KY_ELBOW_POINT_R == 5 && KY_WRIST_POINT_L == 6 &&
                      KY_WRIST_POINT_R == 7 && KY_HIP_POINT_L == 8 && KY_HIP_POINT_R == 9 && KY_KNEE_POINT_L == 10 &&
                      KY_KNEE_POINT_R == 11 && KY_ANKLE_POINT_L == 12 && KY_ANKLE_POINT_R == 13 &&
                      KY_BODY_KPOINT_NUM == 14,
                  "point k at words 5 + 3k to 7 + 3k");
    const Judge j{_mm_set1_ps(c.kPConf), _mm_set1_ps(c.bounds.confFloor)};
    const __m128 W = _mm_set1_ps(static_cast<float>(c.W));
    const __m128 H = _mm_set1_ps(static_cast<float>(c.H));
    const __m128 Hf = _mm_set1_ps(c.Hf);
    __m128i n = _mm_setzero_si128();  // the confident points
    __m128 b0[4], b1[4], b2[4];

    // Words 0-3: the box and both of its sides against the margins.
    Block<kCopy>(s, 0, b0);
    const __m128 x1 = _mm_cvtepi32_ps(_mm_castps_si128(b0[0]));
    const __m128 y1 = _mm_cvtepi32_ps(_mm_castps_si128(b0[1]));
    const __m128 x2 = _mm_cvtepi32_ps(_mm_castps_si128(b0[2]));
    const __m128 y2 = _mm_cvtepi32_ps(_mm_castps_si128(b0[3]));
    __m128 span = _mm_max_ps(_mm_max_ps(Abs(x1), Abs(y1)), _mm_max_ps(Abs(x2), Abs(y2)));
    const __m128 mX = _mm_set1_ps(c.mX);
    const __m128 mY = _mm_set1_ps(c.mY);
    const __m128 fails0 = _mm_or_ps(_mm_cmpgt_ps(mX, x1), _mm_cmpgt_ps(mY, y1));
    const __m128 fails1 = _mm_or_ps(_mm_cmpgt_ps(mX, _mm_sub_ps(W, x2)), _mm_cmpgt_ps(mY, _mm_sub_ps(H, y2)));
    const __m128 nearBorder = _mm_or_ps(fails0, fails1);

    // Words 4-11: the head and the neck (points 0 and 1).
    Block<kCopy>(s, 1, b1);
    Block<kCopy>(s, 2, b2);
    const Point head = PointOf(j, b1[1], b1[2], b1[3], n);
    const Point neck = PointOf(j, b2[0], b2[1], b2[2], n);
    const Pair h = ChoosePair(head, neck, W, H, span);
    const __m128 rh = _mm_div_ps(h.frameDis, Hf);
    const __m128 beyondAsked = _mm_and_ps(head.miss, neck.conf);
    const __m128 headConf = head.conf;

    // Words 12-23: the shoulders' confidences, the elbows (points 4, 5).
    Block<kCopy>(s, 3, b0);
    (void)PointOf(j, b0[0], b0[0], b0[1], n);  // point 2: its confidence only
    Block<kCopy>(s, 4, b1);
    Block<kCopy>(s, 5, b2);
    (void)PointOf(j, b1[0], b1[0], b1[0], n);  // point 3
    const __m128 elbow =
        WithinRatio(ChoosePair(PointOf(j, b1[1], b1[2], b1[3], n), PointOf(j, b2[0], b2[1], b2[2], n), W, H, span),
                    Hf, _mm_set1_ps(c.bounds.secondCeiling));

    // Words 23-31: the wrists (points 6, 7), the left hip's confidence.
    const __m128 x6 = b2[3];
    Block<kCopy>(s, 6, b0);
    Block<kCopy>(s, 7, b1);
    const __m128 wrist =
        WithinRatio(ChoosePair(PointOf(j, x6, b0[0], b0[1], n), PointOf(j, b0[2], b0[3], b1[0], n), W, H, span), Hf,
                    _mm_set1_ps(c.bounds.secondCeiling));
    const __m128 hips8 = PointOf(j, b1[3], b1[3], b1[3], n).conf;

    // Words 32-46: the right hip's confidence, the knees and the ankles
    // (points 10 to 13), judged once the type is known.
    Block<kCopy>(s, 8, b0);
    Block<kCopy>(s, 9, b1);
    Block<kCopy>(s, 10, b2);
    const __m128 hips = _mm_or_ps(hips8, PointOf(j, b0[2], b0[2], b0[2], n).conf);
    const Point kneeL = PointOf(j, b0[3], b1[0], b1[1], n);
    const Point kneeR = PointOf(j, b1[2], b1[3], b2[0], n);
    const __m128 x12 = b2[1], y12 = b2[2], c12 = b2[3];
    const Point ankleL = PointOf(j, x12, y12, c12, n);
    Block<kCopy>(s, 11, b0);
    const Point ankleR = PointOf(j, b0[0], b0[1], b0[2], n);

    // The portrait type, its rules from the last to the first.
    const __m128i one = _mm_set1_epi32(-1);
    __m128i type = _mm_set1_epi32(kPortraitUpper);
    type = SelI(_mm_castps_si128(hips), _mm_set1_epi32(kPortraitHalf), type);
    type = SelI(_mm_castps_si128(_mm_or_ps(ankleL.conf, ankleR.conf)), _mm_set1_epi32(kPortraitFull), type);
    type = SelI(_mm_cmplt_epi32(n, _mm_set1_epi32(3)), _mm_set1_epi32(kPortraitHead), type);
    const __m128i noHead = SelI(_mm_cmplt_epi32(n, _mm_set1_epi32(5)), _mm_set1_epi32(kPortraitFewPoints),
                                _mm_set1_epi32(kPortraitNoHead));
    type = SelI(_mm_castps_si128(headConf), type, noHead);
    type = SelI(_mm_cmpeq_epi32(n, _mm_setzero_si128()), _mm_set1_epi32(kPortraitNoPoints), type);

    // Head: the closest box edge of the chosen point picks the side, looked
    // for only when a lane's verdict depends on it (within the first ratio,
    // or the head missing and the neck confident; both points missing gives
    // false in any case).
    const __m128 withinFirst = AtMost(rh, _mm_set1_ps(c.bounds.firstCeiling));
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
    const __m128 third = _mm_set1_ps(c.bounds.thirdCeiling);
    const __m128 halfOrFull =
        _mm_castsi128_ps(_mm_or_si128(Eq(type, kPortraitHalf), Eq(type, kPortraitFull)));
    const __m128 headOrUpper =
        _mm_castsi128_ps(_mm_or_si128(Eq(type, kPortraitHead), Eq(type, kPortraitUpper)));
    const __m128 within = _mm_or_ps(sideFails, _mm_or_ps(_mm_and_ps(halfOrFull, AtMost(rh, _mm_set1_ps(c.bounds.secondCeiling))),
                                                         _mm_and_ps(headOrUpper, AtMost(rh, third))));
    const __m128 beyond = _mm_and_ps(beyondAsked, sideFails);
    const __m128 headTrunc = _mm_andnot_ps(h.bothMissing, Sel(withinFirst, within, beyond));

    // Ankle and knee near a border, for the type that shows them. A part no
    // lane asks for is false in every lane without its points being looked
    // at (as the single judgement, which reads them only when asked).
    const __m128 ankleAsked = _mm_and_ps(nearBorder, _mm_castsi128_ps(Eq(type, kPortraitFull)));
    __m128 ankle = _mm_setzero_ps();
    if (_mm_movemask_ps(ankleAsked) != 0) {
        ankle = _mm_and_ps(ankleAsked, WithinRatio(ChoosePair(ankleL, ankleR, W, H, span), Hf, third));
    }
    const __m128 kneeAsked = _mm_and_ps(nearBorder, _mm_castsi128_ps(Eq(type, kPortraitHalf)));
    __m128 knee = _mm_setzero_ps();
    if (_mm_movemask_ps(kneeAsked) != 0) {
        knee = _mm_and_ps(kneeAsked, WithinRatio(ChoosePair(kneeL, kneeR, W, H, span), Hf, third));
    }

    // Elbow and wrist for every type but a head alone or no head.
    const __m128 limbs = _mm_castsi128_ps(
        _mm_xor_si128(_mm_or_si128(Eq(type, kPortraitHead), Eq(type, kPortraitNoHead)), one));

    // The verdicts' low halves (the type, flag 4) and high halves (flags 0
    // to 3), then the four 64-bit words.
    static_assert(VerdictFlagShift(kTruncWrist) == 8 && VerdictFlagShift(kTruncHead) == 32 &&
                      VerdictFlagShift(kTruncAnkle) == 40 && VerdictFlagShift(kTruncKnee) == 48 &&
                      VerdictFlagShift(kTruncElbow) == 56,
                  "flag 4 in the low half, flags 0 to 3 in the high half");
    const __m128i lo = _mm_or_si128(type, FlagBit(_mm_and_ps(limbs, wrist), kTruncWrist));
    __m128i hi = FlagBit(headTrunc, kTruncHead);
    hi = _mm_or_si128(hi, FlagBit(ankle, kTruncAnkle));
    hi = _mm_or_si128(hi, FlagBit(knee, kTruncKnee));
    hi = _mm_or_si128(hi, FlagBit(_mm_and_ps(limbs, elbow), kTruncElbow));
    static_assert(sizeof(PersonVerdict) == 8, "two verdicts a vector");
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi32(lo, hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2), _mm_unpackhi_epi32(lo, hi));
    return static_cast<uint32_t>(_mm_movemask_ps(_mm_cmple_ps(span, _mm_set1_ps(kExactSpan))));
}

KY_ALWAYS_INLINE uint32_t JudgeFourBody(const ObjectInfo* const p[4], const QuietContext& c, PersonVerdict out[4],
                                        unsigned char* const* copies) {
    using namespace batch;
    const float* k0 = KeyWords(p[0]);
    const float* k1 = KeyWords(p[1]);
    const float* k2 = KeyWords(p[2]);
    const float* k3 = KeyWords(p[3]);
    if (copies == nullptr) return JudgeFourBlocks<false>(Blocks{k0, k1, k2, k3, nullptr, nullptr, nullptr, nullptr}, c, out);
    return JudgeFourBlocks<true>(Blocks{k0, k1, k2, k3, reinterpret_cast<float*>(copies[0]),
                                        reinterpret_cast<float*>(copies[1]), reinterpret_cast<float*>(copies[2]),
                                        reinterpret_cast<float*>(copies[3])},
                                 c, out);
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

}  // namespace trunc
}  // namespace kyvora

#endif
