// The point helpers of the person truncation checks: the frame distance of a
// key point, the choice between the two points of a pair, and the box edge
// nearest to the chosen point. Inline and free of arrays in memory, since
// each person asks for them up to five times per frame; a header so the
// tests can hold them against their first, loop-by-loop form. Also the
// memory of the verdicts already reached in a frame.
#ifndef KYVORA_COMPOSITION_TRUNCATIONPOINTS_H
#define KYVORA_COMPOSITION_TRUNCATIONPOINTS_H

#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define KY_TRUNC_WIDE 1  // PersonMemo::RunLengthAvx2, for processors with AVX2
#endif

#include "kyvora/kyvora.h"
#include "records/ObjectInfo.h"
#include "support/CompilerHints.h"
#include "support/SafeMath.h"
#include "support/Tolerance.h"

namespace kyvora {
namespace trunc {

constexpr int32_t kFrameDisMax = 32767;

// Confident: conf reaches kPConf. Missing: conf strictly below it (a point
// within 1e-6 below kPConf is both).
KY_ALWAYS_INLINE bool Confident(const KyKeyPoint& p, float kPConf) { return cmp::Reaches(p.conf, kPConf); }
KY_ALWAYS_INLINE bool Missing(const KyKeyPoint& p, float kPConf) { return p.conf < kPConf; }

KY_ALWAYS_INLINE int64_t Min64(int64_t a, int64_t b) { return (b < a) ? b : a; }

// Distance in pixels of an integer point to the nearest frame border,
// capped at kFrameDisMax (the minimum of exact 64-bit values, so the order
// of the comparisons does not matter).
KY_ALWAYS_INLINE int32_t FrameDis(int32_t px, int32_t py, int32_t W, int32_t H) {
    int64_t d = kFrameDisMax;
    d = Min64(d, px);
    d = Min64(d, py);
    d = Min64(d, static_cast<int64_t>(W) - px);
    d = Min64(d, static_cast<int64_t>(H) - py);
    if (d < INT32_MIN) d = INT32_MIN;
    return static_cast<int32_t>(d);
}

struct PointChoice {
    int32_t frameDis;
    int32_t refX;
    int32_t refY;
};

// Picks the point(s) of the pair (a, b): the confident one when only one is
// confident, else both, with the smaller frame distance (a on a tie).
KY_ALWAYS_INLINE PointChoice ChoosePoints(const KyKeyPoint& a, const KyKeyPoint& b, float kPConf, int32_t W,
                                          int32_t H) {
    const bool ca = Confident(a, kPConf);
    const bool cb = Confident(b, kPConf);
    const bool ma = Missing(a, kPConf);
    const bool mb = Missing(b, kPConf);
    const int32_t ax = TruncToInt32(a.x), ay = TruncToInt32(a.y);
    const int32_t bx = TruncToInt32(b.x), by = TruncToInt32(b.y);
    const int32_t da = FrameDis(ax, ay, W, H);
    const int32_t db = FrameDis(bx, by, W, H);
    const bool takeB = !(ca && mb) && ((ma && cb) || db < da);
    PointChoice c;
    c.frameDis = takeB ? db : da;
    c.refX = takeB ? bx : ax;
    c.refY = takeB ? by : ay;
    return c;
}

// Bit i of conf: Confident(kp[i], kPConf); bit i of miss: Missing(kp[i],
// kPConf), for the KY_BODY_KPOINT_NUM body key points. The vector form takes
// four points at a time through the same operations: the float comparisons,
// the float difference, its magnitude widened to double and compared with
// the tolerance.
KY_ALWAYS_INLINE void ConfidenceMasks(const KyKeyPoint* kp, float kPConf, uint32_t& conf, uint32_t& miss) {
    static_assert(KY_BODY_KPOINT_NUM <= 16, "four groups of four points");
    uint32_t c = 0;
    uint32_t m = 0;
#if defined(__SSE2__)
    const __m128 t = _mm_set1_ps(kPConf);
    const __m128d tol = _mm_set1_pd(cmp::kTolerance);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    for (int g = 0; g < KY_BODY_KPOINT_NUM; g += 4) {
        const float v1 = (g + 1 < KY_BODY_KPOINT_NUM) ? kp[g + 1].conf : 0.0f;
        const float v2 = (g + 2 < KY_BODY_KPOINT_NUM) ? kp[g + 2].conf : 0.0f;
        const float v3 = (g + 3 < KY_BODY_KPOINT_NUM) ? kp[g + 3].conf : 0.0f;
        const __m128 v = _mm_setr_ps(kp[g].conf, v1, v2, v3);
        const __m128 d = _mm_and_ps(_mm_sub_ps(v, t), magnitude);
        const int nearLo = _mm_movemask_pd(_mm_cmplt_pd(_mm_cvtps_pd(d), tol));
        const int nearHi = _mm_movemask_pd(_mm_cmplt_pd(_mm_cvtps_pd(_mm_movehl_ps(d, d)), tol));
        const int reaches = _mm_movemask_ps(_mm_cmpgt_ps(v, t)) | nearLo | (nearHi << 2);
        c |= static_cast<uint32_t>(reaches) << g;
        m |= static_cast<uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(v, t))) << g;
    }
    const uint32_t all = (1u << KY_BODY_KPOINT_NUM) - 1u;
    c &= all;
    m &= all;
#else
    for (int i = 0; i < KY_BODY_KPOINT_NUM; ++i) {
        c |= static_cast<uint32_t>(Confident(kp[i], kPConf)) << i;
        m |= static_cast<uint32_t>(Missing(kp[i], kPConf)) << i;
    }
#endif
    conf = c;
    miss = m;
}

// TruncToInt32 without branches: the hardware conversion gives INT32_MIN for
// NaN and for every value out of range, the selects turn that into INT32_MAX
// at 2^31 and above and into 0 for NaN.
KY_ALWAYS_INLINE int32_t TruncCoord(float v) {
#if defined(__SSE2__)
    const int32_t r = _mm_cvttss_si32(_mm_set_ss(v));
    const int32_t s = (v >= 2147483648.0f) ? INT32_MAX : r;
    return (v == v) ? s : 0;
#else
    return TruncToInt32(v);
#endif
}

// ChoosePoints with the confidences already judged: ca, cb, ma, mb are
// Confident and Missing of a and b.
KY_ALWAYS_INLINE PointChoice ChooseKnownPoints(const KyKeyPoint& a, const KyKeyPoint& b, bool ca, bool cb, bool ma,
                                               bool mb, int32_t W, int32_t H) {
    const int32_t ax = TruncCoord(a.x), ay = TruncCoord(a.y);
    const int32_t bx = TruncCoord(b.x), by = TruncCoord(b.y);
    const int32_t da = FrameDis(ax, ay, W, H);
    const int32_t db = FrameDis(bx, by, W, H);
    const bool takeB = (!(ca && mb)) & ((ma & cb) | (db < da));
    PointChoice c;
    c.frameDis = takeB ? db : da;
    c.refX = takeB ? bx : ax;
    c.refY = takeB ? by : ay;
    return c;
}

KY_ALWAYS_INLINE int64_t Abs64(int64_t v) { return (v < 0) ? -v : v; }

// 0 when the reference point lies closest to x1 or y1 of the box, 1 for x2
// or y2. The eight distances are taken in the order px-x1, px-y1, px-x2,
// px-y2, py-x1, py-y1, py-x2, py-y2; the first strictly smallest one below
// kFrameDisMax decides (none: 0).
KY_ALWAYS_INLINE int32_t ClosestEdge(int32_t px, int32_t py, const KyBox& box) {
    int64_t minV = kFrameDisMax;
    int32_t side = 0;
    const int64_t x = px;
    const int64_t y = py;
    const int64_t v[8] = {Abs64(x - box.x1), Abs64(x - box.y1), Abs64(x - box.x2), Abs64(x - box.y2),
                          Abs64(y - box.x1), Abs64(y - box.y1), Abs64(y - box.x2), Abs64(y - box.y2)};
    for (int32_t i = 0; i < 8; ++i) {
        const bool lower = v[i] < minV;
        minV = lower ? v[i] : minV;
        side = lower ? ((i & 2) >> 1) : side;
    }
    return side;
}

// ClosestEdge with the eight distances reduced pairwise: a, b, c, d are the
// minima of the pairs (px-x1, px-y1), (px-x2, px-y2), (py-x1, py-y1),
// (py-x2, py-y2), in that order, so the first strictly smallest distance lies
// in the first pair that holds the overall minimum; b and d are the x2/y2
// pairs.
KY_ALWAYS_INLINE int32_t ClosestEdgePairwise(int32_t px, int32_t py, const KyBox& box) {
    const int64_t x = px;
    const int64_t y = py;
    const int64_t a = Min64(Abs64(x - box.x1), Abs64(x - box.y1));
    const int64_t b = Min64(Abs64(x - box.x2), Abs64(x - box.y2));
    const int64_t c = Min64(Abs64(y - box.x1), Abs64(y - box.y1));
    const int64_t d = Min64(Abs64(y - box.x2), Abs64(y - box.y2));
    const int64_t m = Min64(Min64(a, b), Min64(c, d));
    const bool side = (m < kFrameDisMax) & (a != m) & ((b == m) | ((c != m) & (d == m)));
    return side ? 1 : 0;
}

// The verdict on one person in one 64-bit word, in the bytes of the record
// from portraitType on: byte 0 the portrait type (0 to 6), byte 4 + t
// truncation flag t (an index of ObjectInfo::truncationType) for t < 4;
// flag 4 in byte 1, which the record holds 0 (the type's second byte). One
// word, so it passes in a register and goes into the record with one wide
// store and one byte store.
using PersonVerdict = uint64_t;

constexpr int VerdictFlagShift(int t) { return (t < 4) ? 32 + 8 * t : 8; }

KY_ALWAYS_INLINE PersonVerdict PackVerdict(int32_t portraitType, const uint8_t flags[5]) {
    uint64_t v = static_cast<uint8_t>(portraitType);
    for (int t = 0; t < 5; ++t) v |= static_cast<uint64_t>(flags[t] != 0) << VerdictFlagShift(t);
    return v;
}
KY_ALWAYS_INLINE int32_t VerdictPortraitType(PersonVerdict v) { return static_cast<int32_t>(v & 0xFFu); }
KY_ALWAYS_INLINE uint8_t VerdictFlag(PersonVerdict v, int t) {
    return static_cast<uint8_t>((v >> VerdictFlagShift(t)) & 1u);
}

// Floats as unsigned keys in the order of their values (-0 just below +0);
// the keys from OrderKey(-inf) to OrderKey(+inf) are those of all floats but
// NaN.
KY_ALWAYS_INLINE uint32_t OrderKey(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof(b));
    return ((b & 0x80000000u) != 0) ? ~b : (b | 0x80000000u);
}
KY_ALWAYS_INLINE float OrderKeyFloat(uint32_t k) {
    const uint32_t b = ((k & 0x80000000u) != 0) ? (k & 0x7FFFFFFFu) : ~k;
    float f;
    std::memcpy(&f, &b, sizeof(f));
    return f;
}

// The least float v for which cmp::Reaches(v, t), NaN when there is none:
// for every v but NaN, Reaches(v, t) exactly when v >= the result. (Reaches
// holds above t; at or below t it asks fl(v - t) >= -tolerance, and fl(v - t)
// does not decrease with v.)
inline float ReachesFloor(float t) {
    uint32_t lo = OrderKey(-INFINITY);
    uint32_t hi = OrderKey(INFINITY);
    if (!cmp::Reaches(OrderKeyFloat(hi), t)) return NAN;
    while (lo < hi) {  // the least key in [lo, hi] that reaches
        const uint32_t mid = lo + (hi - lo) / 2;
        if (cmp::Reaches(OrderKeyFloat(mid), t)) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return OrderKeyFloat(lo);
}

// The greatest float v for which cmp::AtMost(v, t), NaN when there is none:
// for every v but NaN, AtMost(v, t) exactly when v <= the result.
inline float AtMostCeiling(float t) {
    uint32_t lo = OrderKey(-INFINITY);
    uint32_t hi = OrderKey(INFINITY);
    if (!cmp::AtMost(OrderKeyFloat(lo), t)) return NAN;
    while (lo < hi) {  // the greatest key in [lo, hi] at most t
        const uint32_t mid = hi - (hi - lo) / 2;
        if (cmp::AtMost(OrderKeyFloat(mid), t)) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return OrderKeyFloat(lo);
}

// Everything besides the person a verdict depends on: the frame size and the
// parameters, compared by their bytes.
struct VerdictInputs {
    int32_t width;
    int32_t height;
    float kPConf;
    float personTrunMarginW;
    float personTrunMarginH;
    float kPDisRatioFirst;
    float kPDisRatioSecond;
    float kPDisRatioThird;
};

// The bounds the lane form compares with in place of the tolerant
// comparisons with the parameters: a confidence reaches kPConf exactly when
// it is at least confFloor, a ratio is at most kPDisRatioFirst exactly when
// it is at most firstCeiling, and so on (NaN never).
struct ParamBounds {
    float confFloor;
    float firstCeiling;
    float secondCeiling;
    float thirdCeiling;
};

inline ParamBounds BoundsOf(const VerdictInputs& in) {
    return ParamBounds{ReachesFloor(in.kPConf), AtMostCeiling(in.kPDisRatioFirst), AtMostCeiling(in.kPDisRatioSecond),
                       AtMostCeiling(in.kPDisRatioThird)};
}

// The per-call values of the quiet judgement: the same conversions and
// divisions the single checks make, each made once.
struct QuietContext {
    float kPConf;
    int32_t W;
    int32_t H;
    float Hf;  // static_cast<float>(H)
    float mX;  // static_cast<float>(W) / personTrunMarginW
    float mY;  // static_cast<float>(H) / personTrunMarginH
    float ratioFirst;
    float ratioSecond;
    float ratioThird;
    ParamBounds bounds;  // BoundsOf the parameters above
};

// The quiet context under in, its bounds given (BoundsOf(in)).
inline QuietContext ContextOf(const VerdictInputs& in, const ParamBounds& bounds) {
    return QuietContext{in.kPConf,
                        in.width,
                        in.height,
                        static_cast<float>(in.height),
                        static_cast<float>(in.width) / in.personTrunMarginW,
                        static_cast<float>(in.height) / in.personTrunMarginH,
                        in.kPDisRatioFirst,
                        in.kPDisRatioSecond,
                        in.kPDisRatioThird,
                        bounds};
}

KY_ALWAYS_INLINE uint32_t FloatBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof(b));
    return b;
}

// memcmp(&a, &b, sizeof(a)) == 0, field by field (there is no padding), so
// that inputs just gathered from their fields in registers or narrow stores
// are not read back through memory in wider words.
KY_ALWAYS_INLINE bool SameInputs(const VerdictInputs& a, const VerdictInputs& b) {
    static_assert(sizeof(VerdictInputs) == 2 * sizeof(int32_t) + 6 * sizeof(float), "no padding");
    // The differences of the fields' bits, or'ed: zero exactly when all agree.
    const uint32_t differ = (static_cast<uint32_t>(a.width) ^ static_cast<uint32_t>(b.width)) |
                            (static_cast<uint32_t>(a.height) ^ static_cast<uint32_t>(b.height)) |
                            (FloatBits(a.kPConf) ^ FloatBits(b.kPConf)) |
                            (FloatBits(a.personTrunMarginW) ^ FloatBits(b.personTrunMarginW)) |
                            (FloatBits(a.personTrunMarginH) ^ FloatBits(b.personTrunMarginH)) |
                            (FloatBits(a.kPDisRatioFirst) ^ FloatBits(b.kPDisRatioFirst)) |
                            (FloatBits(a.kPDisRatioSecond) ^ FloatBits(b.kPDisRatioSecond)) |
                            (FloatBits(a.kPDisRatioThird) ^ FloatBits(b.kPDisRatioThird));
    return differ == 0;
}

// The verdicts on the persons judged so far, keyed on the exact bytes of the
// body box and the body key points (adjacent in ObjectInfo), all under one
// VerdictInputs; a different VerdictInputs forgets them. Each entry has a
// 32-bit tag of its key; a lookup compares the tags of all entries at once
// and the whole key only where a tag matches. The keys kept differ (a key is
// added only after a lookup missed it), so at most one entry matches. One
// bit of a 64-bit word per tag, set for every entry's tag, tells most keys
// not kept without a look at the tags (ten persons take ten of 64 bits).
class PersonMemo {
public:
    static constexpr int32_t kCapacity = KY_MAX_PERSON + KY_MAX_ACTION;
    static constexpr size_t kKeyBytes = sizeof(KyBox) + sizeof(KyKeyPoint) * KY_BODY_KPOINT_NUM;
    // A key's room: whole 16-byte blocks.
    static constexpr size_t kSlotBytes = (kKeyBytes + 15) / 16 * 16;

    void Clear() {
        mCount = 0;
        mNext = 0;
        mFilter = 0;
    }
    // Keeps the verdicts only when in equals the inputs they were made under.
    KY_ALWAYS_INLINE void Bind(const VerdictInputs& in) {
        if (!(mBound && SameInputs(in, mInputs))) Rebind(in);
    }
    // BoundsOf the inputs bound last (only after a Bind).
    const ParamBounds& Bounds() const { return mBounds; }
    // ContextOf the inputs bound last (only after a Bind). Made per call
    // from the kept inputs: a kept context would change the layout of the
    // memo and of the records around it for no gain that shows.
    QuietContext Context() const { return ContextOf(mInputs, mBounds); }
    // The entry of p's key, or -1. The entry after the last one found is
    // tried first, so a list looked up again in the same order needs no
    // tags.
    KY_ALWAYS_INLINE int32_t Lookup(const ObjectInfo& p) {
        const unsigned char* key = KeyOf(p);
        if (mNext < mCount && std::memcmp(mKeys[mNext], key, sizeof(uint64_t)) == 0 && SameKey(mKeys[mNext], key)) {
            return mNext++;
        }
        const int32_t e = LookupByTag(key);
        if (e >= 0) mNext = e + 1;
        return e;
    }
    // How many of the persons p[0..n) hold, one after another, the keys of
    // the entries from the one tried first on (those entries are theirs, as
    // that many Lookups would find them); first is set to that entry, and
    // the entry tried first moves past them.
    // With wide (only where cpu::HasAvx2()), the keys are compared 32
    // bytes at a time.
    KY_ALWAYS_INLINE int32_t TakeRun(const ObjectInfo* p, int32_t n, int32_t& first, bool wide = false) {
        const int32_t from = mNext;
        const int32_t m = (n < mCount - from) ? n : mCount - from;
        int32_t k = 0;
#if defined(KY_TRUNC_WIDE)
        if (wide) {
            k = RunLengthAvx2(mKeys[from], p, m);
        } else
#else
        (void)wide;
#endif
        {
            while (k < m && std::memcmp(mKeys[from + k], KeyOf(p[k]), sizeof(uint64_t)) == 0 &&
                   SameKey(mKeys[from + k], KeyOf(p[k]))) {
                ++k;
            }
        }
        first = from;
        mNext = from + k;
        return k;
    }
#if defined(KY_TRUNC_WIDE)
    // How many of the persons p[0..m) hold, one after another, the keys in
    // the slots from kept on: each key's 188 bytes compared in six 32-byte
    // blocks (the last one's four bytes past the key do not count; the
    // record and the slot go on past the key).
    __attribute__((target("avx2"))) static int32_t RunLengthAvx2(const unsigned char* kept, const ObjectInfo* p,
                                                                 int32_t m) {
        static_assert(kKeyBytes == 6 * 32 - 4 && kSlotBytes == 6 * 32, "six blocks a key and its slot");
        const __m256i keyBytes = _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, -1, 0);
        int32_t k = 0;
        for (; k < m; ++k) {
            const __m256i* a = reinterpret_cast<const __m256i*>(kept + static_cast<size_t>(k) * kSlotBytes);
            const __m256i* b = reinterpret_cast<const __m256i*>(KeyOf(p[k]));
            const __m256i d0 = _mm256_xor_si256(_mm256_loadu_si256(b), _mm256_loadu_si256(a));
            const __m256i d1 = _mm256_xor_si256(_mm256_loadu_si256(b + 1), _mm256_loadu_si256(a + 1));
            const __m256i d2 = _mm256_xor_si256(_mm256_loadu_si256(b + 2), _mm256_loadu_si256(a + 2));
            const __m256i d3 = _mm256_xor_si256(_mm256_loadu_si256(b + 3), _mm256_loadu_si256(a + 3));
            const __m256i d4 = _mm256_xor_si256(_mm256_loadu_si256(b + 4), _mm256_loadu_si256(a + 4));
            const __m256i d5 = _mm256_and_si256(_mm256_xor_si256(_mm256_loadu_si256(b + 5), _mm256_loadu_si256(a + 5)),
                                                keyBytes);
            const __m256i d = _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(d0, d1), _mm256_or_si256(d2, d3)),
                                              _mm256_or_si256(d4, d5));
            if (_mm256_testz_si256(d, d) == 0) break;
        }
        return k;
    }
#endif
    // Lookup for the person a run stopped at (the entry tried first is not
    // its).
    KY_ALWAYS_INLINE int32_t LookupPastRun(const ObjectInfo& p) {
        const int32_t e = LookupByTag(KeyOf(p));
        if (e >= 0) mNext = e + 1;
        return e;
    }
    // Lookup without the entry tried first.
    KY_ALWAYS_INLINE int32_t LookupByTag(const unsigned char* key) const {
        const uint32_t tag = TagOf(key);
        if ((mFilter & FilterBit(tag)) == 0) return -1;
        return LookupTagged(key, tag);
    }
    // LookupByTag for the key whose tag is tag, without the filter.
    int32_t LookupTagged(const unsigned char* key, uint32_t tag) const {
        uint32_t hits = TagHits(tag);
        while (hits != 0) {
            const int32_t i = LowestBit(hits);
            if (SameKey(mKeys[i], key)) return i;
            hits &= hits - 1u;
        }
        return -1;
    }
    // A new entry for p's key with the verdict v, or -1 when full.
    int32_t Append(const ObjectInfo& p, PersonVerdict v) {
        if (mCount >= kCapacity) return -1;
        const unsigned char* key = KeyOf(p);
        SetTag(mCount, TagOf(key));
        std::memcpy(mKeys[mCount], key, kKeyBytes);
        mVerdicts[mCount] = v;
        return mCount++;
    }
    PersonVerdict Verdict(int32_t i) const { return mVerdicts[i]; }
    void SetVerdict(int32_t i, PersonVerdict v) { mVerdicts[i] = v; }

    // Slot s (Count() <= s < kCapacity): room for the kSlotBytes from a
    // person's box on (its key and the word after it), to be made an entry
    // by Commit. A key can be written there as it is read for judging, so
    // no copy of it is needed later.
    unsigned char* Slot(int32_t s) { return mKeys[s]; }
    // The key in slot s (s >= Count()) with the verdict v: a new entry
    // (moved down to Count() when s is beyond it), or the entry that
    // already holds that key, which keeps its verdict.
    KY_ALWAYS_INLINE int32_t Commit(int32_t s, PersonVerdict v) {
        const unsigned char* key = mKeys[s];
        const uint32_t tag = TagOf(key);
        if (KY_UNLIKELY((mFilter & FilterBit(tag)) != 0)) {
            const int32_t e = LookupTagged(key, tag);
            if (e >= 0) return e;
        }
        if (s != mCount) std::memcpy(mKeys[mCount], key, kKeyBytes);
        SetTag(mCount, tag);
        mVerdicts[mCount] = v;
        return mCount++;
    }

    // The verdict kept for p, or nullptr.
    const PersonVerdict* Find(const ObjectInfo& p) {
        const int32_t i = Lookup(p);
        return (i >= 0) ? &mVerdicts[i] : nullptr;
    }
    // Does nothing when full.
    void Add(const ObjectInfo& p, PersonVerdict v) { (void)Append(p, v); }
    int32_t Count() const { return mCount; }

private:
    static_assert(kCapacity % 4 == 0 && kCapacity < 32, "the tags in groups of four, their hits in one word");

    // Once per parameter set or frame size: apart from the calls' code.
#if defined(__GNUC__)
    __attribute__((noinline, cold))
#endif
    void Rebind(const VerdictInputs& in) {
        mBounds = BoundsOf(in);
        mInputs = in;
        mBound = true;
        Clear();
    }

    // memcmp(a, b, kKeyBytes) == 0, without a call, for a kept key a (a
    // slot, on a 16-byte boundary) and any key b (a slot or a person's box
    // on, whose record goes on past the key): twelve 16-byte blocks, a's
    // read as the compares' memory operands; the last block's four bytes
    // past the key count as equal.
    static bool SameKey(const unsigned char* a, const unsigned char* b) {
#if defined(__SSE2__)
        static_assert(kKeyBytes == 16 * 12 - 4, "twelve blocks cover the key and one word past it");
        auto block = [a, b](size_t off) {
            return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + off)),
                                  _mm_load_si128(reinterpret_cast<const __m128i*>(a + off)));
        };
        // Written out: two chains of six blocks.
        const __m128i e0 = _mm_and_si128(_mm_and_si128(block(0), block(16)),
                                         _mm_and_si128(_mm_and_si128(block(32), block(48)), block(64)));
        const __m128i e1 = _mm_and_si128(_mm_and_si128(block(80), block(96)),
                                         _mm_and_si128(_mm_and_si128(block(112), block(128)), block(144)));
        const __m128i past = _mm_setr_epi32(0, 0, 0, -1);
        const __m128i e2 = _mm_and_si128(block(160), _mm_or_si128(block(176), past));
        return _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(e0, e1), e2)) == 0xFFFF;
#else
        return std::memcmp(a, b, kKeyBytes) == 0;
#endif
    }

    // The box's x1 and y1 and the head point's x, mixed: persons side by
    // side or one above the other get different tags.
    static uint32_t TagOf(const unsigned char* key) {
        uint32_t x1;
        uint32_t y1;
        uint32_t hx;
        std::memcpy(&x1, key, sizeof(x1));
        std::memcpy(&y1, key + 4, sizeof(y1));
        std::memcpy(&hx, key + sizeof(KyBox), sizeof(hx));
        return x1 ^ ((y1 << 16) | (y1 >> 16)) ^ (hx * 0x9E3779B1u);
    }

    // Bit i set for each entry i below mCount whose tag is tag.
    uint32_t TagHits(uint32_t tag) const {
        uint32_t hits = 0;
#if defined(__SSE2__)
        static_assert(kCapacity == 20, "five groups of four tags");
        const __m128i t = _mm_set1_epi32(static_cast<int32_t>(tag));
        auto group = [this, t](int32_t g) {
            const __m128i e = _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(mTags + g)), t);
            return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(e))) << g;
        };
        hits = group(0) | group(4) | group(8) | group(12) | group(16);
#else
        for (int32_t i = 0; i < kCapacity; ++i) hits |= static_cast<uint32_t>(mTags[i] == tag) << i;
#endif
        return hits & ((1u << mCount) - 1u);  // mCount <= kCapacity < 32
    }

    // mTags[i] = tag, and its bit in the filter. (The tags are read by
    // a lookup only where the filter has the bit of its key's tag.)
    void SetTag(int32_t i, uint32_t tag) {
        mTags[i] = tag;
        mFilter |= FilterBit(tag);
    }

    // The filter's bit of a tag: the top six bits of its product with an
    // odd constant, which every bit of the tag moves (persons on a grid
    // differ in the middle bits of their tags).
    static uint64_t FilterBit(uint32_t tag) { return uint64_t{1} << ((tag * 0x2545F491u) >> 26); }

    static int32_t LowestBit(uint32_t m) {
#if defined(__GNUC__)
        return __builtin_ctz(m);
#else
        int32_t i = 0;
        while ((m & 1u) == 0) {
            m >>= 1;
            ++i;
        }
        return i;
#endif
    }

    static const unsigned char* KeyOf(const ObjectInfo& p) {
        static_assert(offsetof(ObjectInfo, bodyKPoints) == offsetof(ObjectInfo, bodyBox) + sizeof(KyBox),
                      "the key is the box and the key points in one run of bytes");
        return reinterpret_cast<const unsigned char*>(&p) + offsetof(ObjectInfo, bodyBox);
    }

    VerdictInputs mInputs{};
    ParamBounds mBounds{};
    bool mBound = false;
    int32_t mCount = 0;
    int32_t mNext = 0;  // the entry tried first
    uint64_t mFilter = 0;  // FilterBit of every entry's tag
    alignas(16) uint32_t mTags[kCapacity] = {};
    alignas(64) unsigned char mKeys[kCapacity][kSlotBytes] = {};  // slots on 64-byte boundaries
    PersonVerdict mVerdicts[kCapacity] = {};
};

}  // namespace trunc
}  // namespace kyvora

#endif
