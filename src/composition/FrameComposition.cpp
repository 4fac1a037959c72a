#define KY_LOG_TAG "FrameCompositionAlgo"
#include "composition/FrameComposition.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "support/CompilerHints.h"
#include "support/Log.h"
#include "support/SecureMem.h"
#include "support/Tolerance.h"

namespace kyvora {

using cmp::Reaches;

namespace {

// The pose fields the face pose windows are taken from, in the group's order.
void PoseFieldsOf(const IntegrateInfoAlgoParams& p, int32_t fields[12]) {
    const int32_t f[12] = {p.facePosePitchBase,   p.facePoseYawBase,       p.facePoseRollBase0,
                           p.facePoseRollBase90,  p.facePoseRollBase180,   p.facePoseRollBase270,
                           p.facePosePitchRange,  p.facePoseYawRange,      p.facePoseRollRange,
                           p.facePosePitchRangeMax, p.facePoseYawRangeMax, p.facePoseRollRangeMax};
    std::memcpy(fields, f, sizeof(f));
}

// The windows of the quiet face poses for a device angle: the edges of the
// accepted and positive windows of pitch, yaw and roll as 64-bit values
// (kept as int32 when every one is an int32 value), and the roll distance's
// offset.
void FacePoseLanesOf(const IntegrateInfoAlgoParams& p, int32_t rollCentre90, int32_t rollCentre180, int32_t angle,
                     FrameComposition::FacePoseLanes& out) {
    const int32_t RR = p.facePoseRollRange;
    const int32_t RM = p.facePoseRollRangeMax;
    const bool upright = angle == 0 || angle == 90 || angle == 270;
    const int32_t c = (angle == 0) ? p.facePoseRollBase0 : (angle == 90) ? rollCentre90 : p.facePoseRollBase270;
    const int64_t absBase = std::llabs(static_cast<int64_t>(rollCentre180));
    const int32_t b180 = static_cast<int32_t>(absBase > INT32_MAX ? INT32_MAX : absBase);
    const int64_t pb = p.facePosePitchBase;
    const int64_t yb = p.facePoseYawBase;
    // pitch accept, pitch positive, yaw accept, yaw positive: low, high;
    // roll accept, roll positive: low, high upright, up, down at 180.
    int64_t v[12] = {pb - p.facePosePitchRangeMax, pb + p.facePosePitchRangeMax, pb - p.facePosePitchRange,
                     pb + p.facePosePitchRange,    yb - p.facePoseYawRangeMax,   yb + p.facePoseYawRangeMax,
                     yb - p.facePoseYawRange,      yb + p.facePoseYawRange,      0,
                     0,                            0,                            0};
    if (upright) {
        v[8] = static_cast<int64_t>(c) - RM;
        v[9] = static_cast<int64_t>(c) + RM;
        v[10] = static_cast<int64_t>(c) - RR;
        v[11] = static_cast<int64_t>(c) + RR;
    } else if (angle == 180) {
        const int64_t edgeAccept = static_cast<int64_t>(b180) - RM;
        const int64_t edgePositive = static_cast<int64_t>(b180) - RR;
        v[8] = edgeAccept;
        v[9] = -edgeAccept;
        v[10] = edgePositive;
        v[11] = -edgePositive;
    }
    bool fit = true;
    for (int k = 0; k < 12; ++k) {
        fit = fit && v[k] >= INT32_MIN && v[k] <= INT32_MAX;
        out.bounds[k] = static_cast<int32_t>(fit ? v[k] : 0);
    }
    for (int k = 0; k < 12; ++k) {
        for (int l = 0; l < 4; ++l) out.lanes[k][l] = out.bounds[k];
    }
    out.fit = fit;
    // The distance: roll + offset upright, offset - |roll| at 180, else 0.
    double offset = 0.0;
    if (angle == 0) {
        offset = static_cast<double>(p.facePoseRollBase0);
    } else if (angle == 90) {
        offset = static_cast<double>(std::llabs(static_cast<int64_t>(rollCentre90)));
    } else if (angle == 270) {
        offset = -static_cast<double>(p.facePoseRollBase270);
    } else if (angle == 180) {
        offset = static_cast<double>(b180);
    }
    out.offset = offset;
}

}  // namespace

FrameComposition::FrameComposition() { SetParams(DefaultIntegrateInfoAlgoParams()); }

FrameComposition::~FrameComposition() = default;

int32_t FrameComposition::Init(int32_t cameraSceneMode) {
    mCameraSceneMode = cameraSceneMode;
    KY_LOGI(29, "FrameComposition cameraSceneMode %d %d.", cameraSceneMode, cameraSceneMode);
    return kOk;
}

int32_t FrameComposition::DeInit() { return kOk; }

void FrameComposition::SetParams(const IntegrateInfoAlgoParams& p) {
    mParams = p;
    // Negating a value of INT32_MIN would overflow; that value keeps its sign.
    mRollCentre90 = (p.facePoseRollBase90 == INT32_MIN) ? INT32_MIN : -p.facePoseRollBase90;
    mRollCentre180 = (p.facePoseRollBase180 == INT32_MIN) ? INT32_MIN : -p.facePoseRollBase180;
    std::memcpy(&mAnimalFaceFloors.kPConfBits, &p.kPConf, sizeof(float));
    std::memcpy(&mAnimalFaceFloors.thdBits, &p.animalFaceDecorousThd, sizeof(float));
    mAnimalFaceFloors.conf = trunc::ReachesFloor(p.kPConf);
    mAnimalFaceFloors.ratio = trunc::ReachesFloor(p.animalFaceDecorousThd);
    PoseFieldsOf(p, mFacePoseWindows.fields);
    static const int32_t kAngles[5] = {0, 90, 180, 270, -1};
    for (int k = 0; k < 5; ++k) {
        FacePoseLanesOf(p, mRollCentre90, mRollCentre180, kAngles[k], mFacePoseWindows.angle[k]);
    }
}

namespace {

// Closed integer interval [c - r, c + r], evaluated without overflow.
bool InRange(int32_t v, int32_t c, int32_t r) {
    const int64_t lo = static_cast<int64_t>(c) - r;
    const int64_t hi = static_cast<int64_t>(c) + r;
    return v >= lo && v <= hi;
}

// Roll window for the device orientation of 180: roll >= b - r or roll <= -(b - r).
bool InRoll180(int32_t roll, int32_t b, int32_t r) {
    const int64_t edge = static_cast<int64_t>(b) - r;
    return roll >= edge || roll <= -edge;
}

// 1 - |v| / max, 0 when max is 0.
float PartialScore(int64_t v, int32_t max) {
    if (max == 0) return 0.0f;
    return 1.0f - std::fabs(static_cast<float>(v)) / static_cast<float>(max);
}

}  // namespace

// The judgements below are inlined into their quiet loops (KY_ALWAYS_INLINE),
// so the chains of consecutive subjects overlap.

namespace {

// The face pose judgement without its lines: the accept and positive flags
// and the three partial scores; returns the pose score.
struct FacePoseVerdict {
    bool accept;
    bool positive;
    float pitchScore;
    float yawScore;
    float rollScore;
};

KY_ALWAYS_INLINE float JudgeFacePose(const IntegrateInfoAlgoParams& params, int32_t rollCentre90, int32_t rollCentre180,
                                     int32_t pitch, int32_t yaw, int32_t roll, int32_t angle, FacePoseVerdict& v) {
    const int32_t RR = params.facePoseRollRange;
    const int32_t RM = params.facePoseRollRangeMax;
    bool rollAccept = false;
    bool rollPositive = false;
    int64_t d = 0;
    if (angle == 0 || angle == 90 || angle == 270) {
        // rollCentre90 is the negated key, so it is the roll centre itself.
        const int32_t c = (angle == 0)    ? params.facePoseRollBase0
                          : (angle == 90) ? rollCentre90
                                          : params.facePoseRollBase270;
        rollAccept = InRange(roll, c, RM);
        rollPositive = InRange(roll, c, RR);
        if (angle == 0) {
            d = static_cast<int64_t>(roll) + params.facePoseRollBase0;
        } else if (angle == 90) {
            d = static_cast<int64_t>(roll) + std::llabs(static_cast<int64_t>(rollCentre90));
        } else {
            d = static_cast<int64_t>(roll) - params.facePoseRollBase270;
        }
    } else if (angle == 180) {
        const int64_t absBase = std::llabs(static_cast<int64_t>(rollCentre180));
        const int32_t b = static_cast<int32_t>(absBase > INT32_MAX ? INT32_MAX : absBase);
        rollAccept = InRoll180(roll, b, RM);
        rollPositive = InRoll180(roll, b, RR);
        d = (roll >= 1) ? static_cast<int64_t>(b) - roll : static_cast<int64_t>(b) + roll;
    } else {
        rollAccept = (roll == 0);
        rollPositive = (roll == 0);
        d = 0;
    }

    const bool pitchAccept = InRange(pitch, params.facePosePitchBase, params.facePosePitchRangeMax);
    const bool pitchPositive = InRange(pitch, params.facePosePitchBase, params.facePosePitchRange);
    const bool yawAccept = InRange(yaw, params.facePoseYawBase, params.facePoseYawRangeMax);
    const bool yawPositive = InRange(yaw, params.facePoseYawBase, params.facePoseYawRange);
    v.accept = pitchAccept && yawAccept && rollAccept;
    v.positive = pitchPositive && yawPositive && rollPositive;

    float pitchScore = 0.0f;
    if (pitchAccept && params.facePosePitchRangeMax != 0) {
        pitchScore = PartialScore(pitch, params.facePosePitchRangeMax);
        if (!pitchPositive) pitchScore = pitchScore * params.faceSideLambda;
    }
    float yawScore = 0.0f;
    if (yawAccept && params.facePoseYawRangeMax != 0) {
        yawScore = PartialScore(yaw, params.facePoseYawRangeMax);
        if (!yawPositive) yawScore = yawScore * params.faceSideLambda;
    }
    float rollScore = 0.0f;
    if (rollAccept && RM != 0) {
        rollScore = PartialScore(d, RM);
        if (!rollPositive) rollScore = rollScore * params.faceSideLambda;
    }
    v.pitchScore = pitchScore;
    v.yawScore = yawScore;
    v.rollScore = rollScore;
    return (pitchScore + yawScore + rollScore) / 3.0f;
}

}  // namespace

float FrameComposition::FacePoseSmoothForDecorousScore(int32_t pitch, int32_t yaw, int32_t roll, int32_t angle,
                                                       uint8_t& isAccept, uint8_t& isPositive) {
    FacePoseVerdict v;
    const float decorousScore = JudgeFacePose(mParams, mRollCentre90, mRollCentre180, pitch, yaw, roll, angle, v);
    if (v.accept) isAccept = 1;
    if (v.positive) isPositive = 1;
    KY_LOGD(118, "IsFacePoseAccept person face pose pitch %d, yaw %d, roll %d, isAccept %d, isPositive %d.", pitch, yaw,
            roll, isAccept, isPositive);
    KY_LOGD(146, "FacePoseSmoothForDecorousScore pitchScore %f, yawScore %f, rollScore %f, decorousScore %f.",
            v.pitchScore, v.yawScore, v.rollScore, decorousScore);
    return decorousScore;
}

namespace {

// FacePosesSmoothQuiet face by face.
void FacePosesOneByOne(const IntegrateInfoAlgoParams& params, int32_t rollCentre90, int32_t rollCentre180,
                       const int32_t (*poses)[3], int32_t count, int32_t angle, float* scores, uint8_t* accept,
                       uint8_t* positive) {
    for (int32_t i = 0; i < count; ++i) {
        FacePoseVerdict v;
        scores[i] = JudgeFacePose(params, rollCentre90, rollCentre180, poses[i][0], poses[i][1], poses[i][2], angle, v);
        accept[i] = v.accept ? 1 : 0;
        positive[i] = v.positive ? 1 : 0;
    }
}

}  // namespace

#if defined(__SSE2__)
namespace {

// lo <= v <= hi for int32 lanes.
inline __m128i Inside(__m128i v, __m128i lo, __m128i hi) {
    return _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi32(lo, v), _mm_cmpgt_epi32(v, hi)), _mm_set1_epi32(-1));
}
// v >= up or v <= down for int32 lanes.
inline __m128i Outside(__m128i v, __m128i up, __m128i down) {
    return _mm_or_si128(_mm_andnot_si128(_mm_cmpgt_epi32(up, v), _mm_set1_epi32(-1)),
                        _mm_andnot_si128(_mm_cmpgt_epi32(v, down), _mm_set1_epi32(-1)));
}

// One partial score of JudgeFacePose for four faces: 1 - |v| / max, times
// the side factor outside the positive window, +0 outside the accepted
// window or for a maximum of 0; the same operations lane by lane.
inline __m128 PartialScores(__m128 v, __m128 max, bool measured, __m128i acceptMask, __m128i positiveMask,
                            __m128 lambda) {
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 score = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_div_ps(_mm_and_ps(v, magnitude), max));
    const __m128 front = _mm_castsi128_ps(positiveMask);
    const __m128 sided = _mm_or_ps(_mm_and_ps(front, score), _mm_andnot_ps(front, _mm_mul_ps(score, lambda)));
    return measured ? _mm_and_ps(sided, _mm_castsi128_ps(acceptMask)) : _mm_setzero_ps();
}

}  // namespace
#endif

void FrameComposition::FacePosesSmoothQuiet(const int32_t (*poses)[3], int32_t count, int32_t angle, float* scores,
                                            uint8_t* accept, uint8_t* positive) const {
#if defined(__SSE2__)
    // Four faces at a time, one to a lane, when the windows' edges are int32
    // values (else face by face); the roll's distance from its centre is a whole number
    // below 2^33 in magnitude, exact in double, so rounding that double to
    // float gives the float of the 64-bit value. The pose score is then
    // (pitch + yaw + roll) / 3 lane by lane, as JudgeFacePose takes it; its
    // NaN (a NaN or infinite side factor) is the same in every term. The
    // windows are those taken when the group was set, while it holds the
    // same pose fields (the roll centres change only with the group); else
    // they are taken here.
    const IntegrateInfoAlgoParams& p = mParams;
    const int32_t RM = p.facePoseRollRangeMax;
    const bool upright = angle == 0 || angle == 90 || angle == 270;
    // The twelve pose fields lie one after another in the group, in the
    // order the windows keep them.
    static_assert(offsetof(IntegrateInfoAlgoParams, facePoseRollRangeMax) ==
                      offsetof(IntegrateInfoAlgoParams, facePosePitchBase) + 11 * sizeof(int32_t),
                  "the pose fields in a row");
    const __m128i* now = reinterpret_cast<const __m128i*>(&p.facePosePitchBase);
    const __m128i* then = reinterpret_cast<const __m128i*>(mFacePoseWindows.fields);
    const __m128i same = _mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi32(_mm_loadu_si128(now), _mm_loadu_si128(then)),
                      _mm_cmpeq_epi32(_mm_loadu_si128(now + 1), _mm_loadu_si128(then + 1))),
        _mm_cmpeq_epi32(_mm_loadu_si128(now + 2), _mm_loadu_si128(then + 2)));
    const int angleClass = (angle == 0) ? 0 : (angle == 90) ? 1 : (angle == 180) ? 2 : (angle == 270) ? 3 : 4;
    FacePoseLanes live;
    const FacePoseLanes* windows = &mFacePoseWindows.angle[angleClass];
    if (_mm_movemask_epi8(same) != 0xFFFF) {
        FacePoseLanesOf(p, mRollCentre90, mRollCentre180, angle, live);
        windows = &live;
    }
    if (!windows->fit) {
        // A window edge beyond the int32 range: face by face.
        FacePosesOneByOne(p, mRollCentre90, mRollCentre180, poses, count, angle, scores, accept, positive);
        return;
    }
    // The edges as kept, each in four lanes, read where they are compared
    // (held across the loop, they would be spilled and read back).
    const auto edge = [windows](int k) { return _mm_load_si128(reinterpret_cast<const __m128i*>(windows->lanes[k])); };
    const double offset = windows->offset;
    const __m128d offsets = _mm_set1_pd(offset);
    const __m128d negative = _mm_set1_pd(-0.0);
    const __m128 pitchMax = _mm_set1_ps(static_cast<float>(p.facePosePitchRangeMax));
    const __m128 yawMax = _mm_set1_ps(static_cast<float>(p.facePoseYawRangeMax));
    const __m128 rollMax = _mm_set1_ps(static_cast<float>(RM));
    const __m128 lambda = _mm_set1_ps(p.faceSideLambda);
    // Read once: the flags written below may alias the parameters.
    const bool pitchMeasured = p.facePosePitchRangeMax != 0;
    const bool yawMeasured = p.facePoseYawRangeMax != 0;
    const bool rollMeasured = RM != 0;
    // The judgement of four faces, one to a lane: the scores, and the
    // accept and positive flags as four bytes of 1 or 0, the first lane's
    // first (inlined in both of its places).
    const auto judge = [&](__m128i pitch, __m128i yaw, __m128i roll, uint32_t& acceptBytes, uint32_t& positiveBytes)
        KY_ALWAYS_INLINE_LAMBDA {
        const __m128i pa = Inside(pitch, edge(0), edge(1));
        const __m128i pp = Inside(pitch, edge(2), edge(3));
        const __m128i ya = Inside(yaw, edge(4), edge(5));
        const __m128i yp = Inside(yaw, edge(6), edge(7));
        __m128i ra;
        __m128i rp;
        __m128 rollDistance;
        if (upright || angle == 180) {
            ra = upright ? Inside(roll, edge(8), edge(9)) : Outside(roll, edge(8), edge(9));
            rp = upright ? Inside(roll, edge(10), edge(11)) : Outside(roll, edge(10), edge(11));
            __m128d lo = _mm_cvtepi32_pd(roll);
            __m128d hi = _mm_cvtepi32_pd(_mm_shuffle_epi32(roll, _MM_SHUFFLE(3, 2, 3, 2)));
            if (!upright) {
                lo = _mm_or_pd(lo, negative);  // -|roll|
                hi = _mm_or_pd(hi, negative);
            }
            rollDistance = _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(lo, offsets)), _mm_cvtpd_ps(_mm_add_pd(hi, offsets)));
        } else {
            ra = rp = _mm_cmpeq_epi32(roll, _mm_setzero_si128());
            rollDistance = _mm_setzero_ps();
        }
        const __m128 ps = PartialScores(_mm_cvtepi32_ps(pitch), pitchMax, pitchMeasured, pa, pp, lambda);
        const __m128 ys = PartialScores(_mm_cvtepi32_ps(yaw), yawMax, yawMeasured, ya, yp, lambda);
        const __m128 rs = PartialScores(rollDistance, rollMax, rollMeasured, ra, rp, lambda);
        const int accepted = _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(_mm_and_si128(pa, ya), ra)));
        const int front = _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(_mm_and_si128(pp, yp), rp)));
        acceptBytes = (static_cast<uint32_t>(accepted) * 0x204081u) & 0x01010101u;
        positiveBytes = (static_cast<uint32_t>(front) * 0x204081u) & 0x01010101u;
        return _mm_div_ps(_mm_add_ps(_mm_add_ps(ps, ys), rs), _mm_set1_ps(3.0f));
    };
    uint32_t acceptBytes = 0;
    uint32_t positiveBytes = 0;
    if (count < 4) {
        // One group, its lanes past count taking the first face, not stored.
        if (count < 1) return;
        const int32_t* f0 = poses[0];
        const int32_t* f1 = poses[count > 1 ? 1 : 0];
        const int32_t* f2 = poses[count > 2 ? 2 : 0];
        alignas(16) float some[4];
        _mm_store_ps(some, judge(_mm_setr_epi32(f0[0], f1[0], f2[0], f0[0]), _mm_setr_epi32(f0[1], f1[1], f2[1], f0[1]),
                                 _mm_setr_epi32(f0[2], f1[2], f2[2], f0[2]), acceptBytes, positiveBytes));
        for (int32_t k = 0; k < count; ++k) {
            scores[k] = some[k];
            accept[k] = static_cast<uint8_t>(acceptBytes >> (8 * k));
            positive[k] = static_cast<uint8_t>(positiveBytes >> (8 * k));
        }
        return;
    }
    for (int32_t next = 0; next < count; next += 4) {
        // Four faces a group; the last group ends at count, taking again
        // faces of the one before it (the same values, written again).
        const int32_t i0 = (next + 4 <= count) ? next : count - 4;
        // p0 y0 r0 p1 | y1 r1 p2 y2 | r2 p3 y3 r3
        const __m128 v0 = _mm_loadu_ps(reinterpret_cast<const float*>(poses[i0]));
        const __m128 v1 = _mm_loadu_ps(reinterpret_cast<const float*>(poses[i0]) + 4);
        const __m128 v2 = _mm_loadu_ps(reinterpret_cast<const float*>(poses[i0]) + 8);
        const __m128 p2y2 = _mm_shuffle_ps(v1, v2, _MM_SHUFFLE(1, 1, 2, 2));  // p2 p2 p3 p3
        const __m128 y0y1 = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(0, 0, 1, 1));  // y0 y0 y1 y1
        const __m128 y2y3 = _mm_shuffle_ps(v1, v2, _MM_SHUFFLE(2, 2, 3, 3));  // y2 y2 y3 y3
        const __m128 r0r1 = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(1, 1, 2, 2));  // r0 r0 r1 r1
        const __m128 score = judge(_mm_castps_si128(_mm_shuffle_ps(v0, p2y2, _MM_SHUFFLE(2, 0, 3, 0))),
                                   _mm_castps_si128(_mm_shuffle_ps(y0y1, y2y3, _MM_SHUFFLE(2, 0, 2, 0))),
                                   _mm_castps_si128(_mm_shuffle_ps(r0r1, v2, _MM_SHUFFLE(3, 0, 2, 0))), acceptBytes,
                                   positiveBytes);
        _mm_storeu_ps(scores + i0, score);
        std::memcpy(accept + i0, &acceptBytes, 4);
        std::memcpy(positive + i0, &positiveBytes, 4);
    }
#else
    FacePosesOneByOne(mParams, mRollCentre90, mRollCentre180, poses, count, angle, scores, accept, positive);
#endif
}

namespace {

// Where the animal face judgement ends: the line it writes before its verdict.
enum class AnimalFaceEnd : uint8_t { kNoFace, kSide, kLowConf, kRatio };

// The distances of the two side points (0, 1) from the central point (2),
// in double, rounded to float.
KY_ALWAYS_INLINE void CentralDistances(const KyKeyPoint* kp, float& d0, float& d1) {
    const double dx0 = static_cast<double>(kp[0].x) - kp[2].x;
    const double dy0 = static_cast<double>(kp[0].y) - kp[2].y;
    const double dx1 = static_cast<double>(kp[1].x) - kp[2].x;
    const double dy1 = static_cast<double>(kp[1].y) - kp[2].y;
    d0 = static_cast<float>(std::sqrt(dx0 * dx0 + dy0 * dy0));
    d1 = static_cast<float>(std::sqrt(dx1 * dx1 + dy1 * dy1));
}

// The judgement of one animal face without its lines: the verdict in
// result, and where it ended.
KY_ALWAYS_INLINE AnimalFaceEnd JudgeAnimalFace(const KyAnimal& animal, float kPConf, float thd, bool& result) {
    result = false;
    if (animal.hasFace == 0) return AnimalFaceEnd::kNoFace;
    KyKeyPoint kp[5];
    for (int i = 0; i < 5; ++i) kp[i] = animal.keyPoints[i];
    bool conf[5];
    for (int i = 0; i < 5; ++i) conf[i] = Reaches(kp[i].conf, kPConf);

    if ((!conf[0] && !conf[3]) || (!conf[1] && !conf[4])) return AnimalFaceEnd::kSide;
    if (!conf[0] || !conf[1] || !conf[2]) return AnimalFaceEnd::kLowConf;
    float d0 = 0.0f;
    float d1 = 0.0f;
    CentralDistances(kp, d0, d1);
    if (d0 == 0.0f && d1 == 0.0f) {
        // Both side points on the central point: no ratio, not a front
        // face whatever the threshold.
        return AnimalFaceEnd::kRatio;
    }
    float ratio = 0.0f;
    if (d0 > d1) {
        ratio = d1 / d0;
    } else if (d1 > 0.0f) {
        ratio = d0 / d1;
    }
    result = Reaches(ratio, thd);
    return AnimalFaceEnd::kRatio;
}

}  // namespace

bool FrameComposition::IsAnimalFaceDecorous(const KyAnimal& animal) {
    bool result = false;
    switch (JudgeAnimalFace(animal, mParams.kPConf, mParams.animalFaceDecorousThd, result)) {
        case AnimalFaceEnd::kNoFace:
            KY_LOGD(160, "No Face In Frame, not Front Face.");
            return false;
        case AnimalFaceEnd::kSide:
            KY_LOGD(172, "Side of Face is too large, not Front Face.");
            break;
        case AnimalFaceEnd::kLowConf:
            KY_LOGD(175, "a Keypoint Position Confidence is too Low, not Front Face.");
            break;
        case AnimalFaceEnd::kRatio:
            break;
    }
    KY_LOGD(193, "IsAnimalFaceDecorous %d.", result ? 1 : 0);
    return result;
}

namespace {

// The verdict of JudgeAnimalFace alone. Without the line to choose, the two
// confidence tests come down to the first three points' (a verdict needs
// points 0, 1 and 2, and with 0 and 1 both side tests pass). The two
// distances take one packed double square root (the same operations lane by
// lane, so the same bits; a NaN's sign never reaches a verdict), and the
// ratio the smaller over the larger without a branch.
// Reaches(v, t) as the library writes it, and as v >= ReachesFloor(t) with
// the floor given for t.
struct ByReaches {
    bool operator()(float v, float t) const { return Reaches(v, t); }
};
struct AtFloor {
    bool operator()(float v, float floor) const { return v >= floor; }
};

template <typename Reach>
KY_ALWAYS_INLINE bool AnimalFaceFront(const KyAnimal& animal, float kPConf, float thd, Reach reach) {
    const KyKeyPoint* kp = animal.keyPoints;
    const bool conf = (static_cast<unsigned>(reach(kp[0].conf, kPConf)) & static_cast<unsigned>(reach(kp[1].conf, kPConf)) &
                       static_cast<unsigned>(reach(kp[2].conf, kPConf))) != 0;
#if defined(__SSE2__)
    // Without a branch on the face, the confidences or the distances (the
    // points are read whatever they hold; only the verdict is kept): the
    // larger distance divides the smaller, lane 0 of d = d0 d1 against
    // s = d1 d0.
    const __m128d dx = _mm_sub_pd(_mm_setr_pd(kp[0].x, kp[1].x), _mm_set1_pd(kp[2].x));
    const __m128d dy = _mm_sub_pd(_mm_setr_pd(kp[0].y, kp[1].y), _mm_set1_pd(kp[2].y));
    const __m128 d = _mm_cvtpd_ps(_mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy))));
    const __m128 s = _mm_shuffle_ps(d, d, _MM_SHUFFLE(0, 0, 0, 1));
    const __m128 first = _mm_cmpgt_ss(d, s);                                  // d0 > d1
    const __m128 num = _mm_or_ps(_mm_and_ps(first, s), _mm_andnot_ps(first, d));  // first ? d1 : d0
    const __m128 den = _mm_or_ps(_mm_and_ps(first, d), _mm_andnot_ps(first, s));  // first ? d0 : d1
    const __m128 q = _mm_div_ss(num, den);
    const __m128 measured = _mm_or_ps(first, _mm_cmpgt_ss(s, _mm_setzero_ps()));  // first || d1 > 0
    const float ratio = _mm_cvtss_f32(_mm_and_ps(q, measured));
    const bool bothZero = (_mm_movemask_ps(_mm_cmpeq_ps(d, _mm_setzero_ps())) & 3) == 3;
    return (animal.hasFace != 0) & conf & !bothZero & reach(ratio, thd);
#else
    if ((animal.hasFace == 0) | !conf) return false;
    float d0 = 0.0f;
    float d1 = 0.0f;
    CentralDistances(kp, d0, d1);
    if (d0 == 0.0f && d1 == 0.0f) return false;
    const bool first = d0 > d1;
    const float q = first ? d1 / d0 : d0 / d1;
    const float ratio = (first || d1 > 0.0f) ? q : 0.0f;
    return reach(ratio, thd);
#endif
}

#if defined(__SSE2__)
// The squared distances of the two side points from the central point, in
// double, as AnimalFaceFront takes them.
KY_ALWAYS_INLINE __m128d SquaredCentralDistances(const KyKeyPoint* kp) {
    const __m128d dx = _mm_sub_pd(_mm_setr_pd(kp[0].x, kp[1].x), _mm_set1_pd(kp[2].x));
    const __m128d dy = _mm_sub_pd(_mm_setr_pd(kp[0].y, kp[1].y), _mm_set1_pd(kp[2].y));
    return _mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy));
}

// The float distances of two animals (a: d0 d1, then b: d0 d1) from their
// squares. When all four squares are float values (as for points on whole
// pixels), the float square root of each gives the bits of the double
// square root rounded to float (53 >= 2 * 24 + 2), and four of them cost
// less than two double ones; otherwise the double ones.
KY_ALWAYS_INLINE __m128 DistancePairs(__m128d a, __m128d b) {
    const __m128 fa = _mm_cvtpd_ps(a);
    const __m128 fb = _mm_cvtpd_ps(b);
    const int exact =
        _mm_movemask_pd(_mm_cmpeq_pd(_mm_cvtps_pd(fa), a)) & _mm_movemask_pd(_mm_cmpeq_pd(_mm_cvtps_pd(fb), b));
    if (exact == 3) return _mm_sqrt_ps(_mm_movelh_ps(fa, fb));
    return _mm_movelh_ps(_mm_cvtpd_ps(_mm_sqrt_pd(a)), _mm_cvtpd_ps(_mm_sqrt_pd(b)));
}

// AnimalFaceFront with the floors for two animals at a time, one to lanes
// 0 and 2 (lanes 1 and 3 take the distances the other way round, and are
// not kept): the same comparisons, and the ratio the same division lane by
// lane. An odd count's last animal takes both.
void AnimalFacesAtFloors(const KyAnimal* animals, int32_t count, float confFloor, float ratioFloor,
                         uint8_t* decorous) {
    const __m128 cf = _mm_set1_ps(confFloor);
    const __m128 rf = _mm_set1_ps(ratioFloor);
    const __m128 zero = _mm_setzero_ps();
    for (int32_t i = 0; i < count; i += 2) {
        const KyAnimal& a = animals[i];
        const KyAnimal& b = animals[i + 1 < count ? i + 1 : i];
        const KyKeyPoint* ka = a.keyPoints;
        const KyKeyPoint* kb = b.keyPoints;
        // the three confidences: points 0 and 1 of a and b, point 2 of a and b twice
        const __m128 c01 = _mm_cmpge_ps(_mm_setr_ps(ka[0].conf, ka[1].conf, kb[0].conf, kb[1].conf), cf);
        const __m128 c2 = _mm_cmpge_ps(_mm_setr_ps(ka[2].conf, ka[2].conf, kb[2].conf, kb[2].conf), cf);
        const __m128 conf = _mm_and_ps(_mm_and_ps(c01, _mm_shuffle_ps(c01, c01, _MM_SHUFFLE(2, 3, 0, 1))), c2);
        const __m128 d = DistancePairs(SquaredCentralDistances(ka), SquaredCentralDistances(kb));  // d0 d1, d0 d1
        const __m128 e = _mm_shuffle_ps(d, d, _MM_SHUFFLE(2, 3, 0, 1));                            // d1 d0, d1 d0
        const __m128 first = _mm_cmpgt_ps(d, e);                                       // d0 > d1
        const __m128 num = _mm_or_ps(_mm_and_ps(first, e), _mm_andnot_ps(first, d));  // first ? d1 : d0
        const __m128 den = _mm_or_ps(_mm_and_ps(first, d), _mm_andnot_ps(first, e));  // first ? d0 : d1
        const __m128 measured = _mm_or_ps(first, _mm_cmpgt_ps(e, zero));             // first || d1 > 0
        const __m128 ratio = _mm_and_ps(_mm_div_ps(num, den), measured);
        const __m128 bothZero = _mm_and_ps(_mm_cmpeq_ps(d, zero), _mm_cmpeq_ps(e, zero));
        const __m128 front = _mm_andnot_ps(bothZero, _mm_and_ps(conf, _mm_cmpge_ps(ratio, rf)));
        const int bits = _mm_movemask_ps(front);
        decorous[i] = static_cast<uint8_t>((bits & 1) & (a.hasFace != 0 ? 1 : 0));
        if (i + 1 < count) decorous[i + 1] = static_cast<uint8_t>(((bits >> 2) & 1) & (b.hasFace != 0 ? 1 : 0));
    }
}
#endif

}  // namespace

void FrameComposition::AnimalFacesDecorousQuiet(const KyAnimal* animals, int32_t count, uint8_t* decorous) const {
    const float kPConf = mParams.kPConf;
    const float thd = mParams.animalFaceDecorousThd;
    uint32_t kPConfBits = 0;
    uint32_t thdBits = 0;
    std::memcpy(&kPConfBits, &kPConf, sizeof(float));
    std::memcpy(&thdBits, &thd, sizeof(float));
    if (kPConfBits == mAnimalFaceFloors.kPConfBits && thdBits == mAnimalFaceFloors.thdBits) {
        // The thresholds' floors: one comparison for each Reaches (a NaN
        // value or floor compares false, as Reaches answers).
        const float confFloor = mAnimalFaceFloors.conf;
        const float ratioFloor = mAnimalFaceFloors.ratio;
#if defined(__SSE2__)
        AnimalFacesAtFloors(animals, count, confFloor, ratioFloor, decorous);
        return;
#endif
        for (int32_t i = 0; i < count; ++i) {
            decorous[i] = AnimalFaceFront(animals[i], confFloor, ratioFloor, AtFloor{}) ? 1 : 0;
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i) decorous[i] = AnimalFaceFront(animals[i], kPConf, thd, ByReaches{}) ? 1 : 0;
}

float FrameComposition::CalculateFaceAreaStd(const FaceInfo* faces, int32_t n) {
    if (faces == nullptr || n < 1) {
        KY_LOGD(201, "No Face In Frame, AreaThd is 0.");
        return 0.0f;
    }
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i) sum += faces[i].faceArea;
    const float mean = sum / static_cast<float>(n);
    float sq = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float diff = faces[i].faceArea - mean;
        sq = static_cast<float>(static_cast<double>(sq) + static_cast<double>(diff) * static_cast<double>(diff));
    }
    const float var = sq / static_cast<float>(n);
    const float sigma = std::sqrt(var);
    return mean - 3.0f * sigma;
}

namespace {

// The base score of a face (0 without a face or a decorous pose) and its
// smile and open-eye terms, without lines.
KY_ALWAYS_INLINE float BaseFaceScore(const IntegrateInfoAlgoParams& params, const FaceInfo& face, float& smileTerm,
                                     float& openEyeTerm) {
    if (face.hasFace == 0 || face.isDecorous == 0) return 0.0f;
    const bool smiling = Reaches(face.smileScore, params.smileConf);
    smileTerm = smiling ? face.smileScore : 0.0f;
    if (face.isOpenEye != 0) {
        openEyeTerm = 1.0f;
    } else if (face.isFacePosePositive != 0) {
        openEyeTerm = (smiling && Reaches(face.smileScore, params.facePositiveSmileMinThd))
                          ? params.facePositiveNoSmileLambda
                          : params.facePositiveNoSmileNoOpenEyeLambda;
    } else {
        openEyeTerm = (smiling && Reaches(face.smileScore, params.faceSideSmileMinThd))
                          ? params.faceSideSmileNoOpenEyeLambda
                          : params.faceSideNoSmileNoOpenEyeLambda;
    }
    return face.decorousScore + (smileTerm + openEyeTerm);
}

}  // namespace

float FrameComposition::FrameAvgFaceScore(const FaceInfo* faces, int32_t faceNum, int32_t mainPersonCnt,
                                          int32_t validNoMainNum, int32_t noValidNoMainNum) {
    if (faces == nullptr || faceNum < 1) {
        KY_LOGD(221, "No Face In Frame, Face Score is 0.");
        return 0.0f;
    }
    constexpr int32_t kKeptMax = 10;
    const float areaThd = CalculateFaceAreaStd(faces, faceNum);
    // The kept faces by their index: a copy of each (fixed size, distinct
    // buffers) cannot fail and would hold the same fields.
    int32_t kept[kKeptMax];
    int32_t keptNum = 0;
    for (int32_t i = 0; i < faceNum && keptNum < kKeptMax; ++i) {
        const float area = faces[i].faceArea;
        if (area > areaThd || cmp::Within(area - areaThd, cmp::kFaceFilterTolerance)) kept[keptNum++] = i;
    }
    float average = 0.0f;
    const float A = faces[0].faceArea;
    if (A > 0.0f && keptNum > 0 && !PrintLogOn()) {
        // Without the lines: the base scores inline, so the two sums stay
        // in registers from face to face (same operations, same order).
        float sum = 0.0f;
        float weightSum = 0.0f;
        for (int32_t i = 0; i < keptNum; ++i) {
            const FaceInfo& face = faces[kept[i]];
            const float w = face.faceArea / A;
            float smileTerm = 0.0f;
            float openEyeTerm = 0.0f;
            const float s = BaseFaceScore(mParams, face, smileTerm, openEyeTerm);
            sum += w * s;
            weightSum += w;
        }
        if (weightSum > 0.0f) average = sum / weightSum;
    } else if (A > 0.0f && keptNum > 0) {
        float sum = 0.0f;
        float weightSum = 0.0f;
        for (int32_t i = 0; i < keptNum; ++i) {
            const FaceInfo& face = faces[kept[i]];
            const float w = face.faceArea / A;
            const float s = GetBaseFaceScore(face);
            KY_LOGD(247, "Person FrameAvgFaceScore faceID: %d weightFace: %f faceScore %f.", face.faceID, w, w * s);
            sum += w * s;
            weightSum += w;
        }
        if (weightSum > 0.0f) average = sum / weightSum;
    }
    const int32_t mainNoFace = WrapSub(mainPersonCnt, faceNum);
    const float penalty = mParams.faceMainNoFacePenaltytermThd * static_cast<float>(mainNoFace) +
                          mParams.faceVaildNoMainPenaltytermThd * static_cast<float>(validNoMainNum) +
                          mParams.faceNoVaildNoMainPenaltytermThd * static_cast<float>(noValidNoMainNum);
    const float score = average - penalty;
    KY_LOGD(259, "mainNoFace: %d validNoMainNum: %d noValidNoMainNum: %d faceNum: %d aveFaceScore %f.", mainNoFace,
            validNoMainNum, noValidNoMainNum, faceNum, score);
    return score;
}

float FrameComposition::GetBaseFaceScore(const FaceInfo& face) {
    KY_LOGD(265, "FacePose isDecorous: %d, isFacePosePositive: %d, isSmile: %f, isOpenEye: %d.", face.isDecorous,
            face.isFacePosePositive, face.smileScore, face.isOpenEye);
    if (face.hasFace == 0 || face.isDecorous == 0) return 0.0f;
    float smileTerm = 0.0f;
    float openEyeTerm = 0.0f;
    const float baseScore = BaseFaceScore(mParams, face, smileTerm, openEyeTerm);
    KY_LOGD(282, "faceInner.smileScore:%f smileScore: %f openEyeScore: %f decorousScore: %f baseScore: %f.",
            face.smileScore, smileTerm, openEyeTerm, face.decorousScore, baseScore);
    return baseScore;
}

int32_t FrameComposition::GetBaseFaceScoreFor99(const FaceInfo& face) {
    if (face.hasFace == 0) return 0;
    const int32_t F1 = mParams.faceStatusFirst;
    const int32_t F2 = mParams.faceStatusSecond;
    const int32_t F3 = mParams.faceStatusThird;
    const float decorousTerm = (face.decorousScore > mParams.facePoseDecorousThd) ? face.decorousScore : -2.5f;
    const float smileTerm = (face.isSmile != 0) ? face.smileScore : 0.0f;
    const float eyeTerm = (face.isOpenEye != 0) ? face.openEyeScore : 0.0f;
    const int32_t F21 = WrapSub(F2, F1);
    const int32_t F32 = WrapSub(F3, F2);
    const float score = decorousTerm * static_cast<float>(F1) + smileTerm * static_cast<float>(F21) +
                        eyeTerm * static_cast<float>(F32);
    KY_LOGD(300,
            "AvgFaceScore isSmile: %d %d - %.4f isOpenEye: %d %d - %.4f isDecorous %d %d - %.4f FaceScore %.4f.",
            face.isSmile, F1, face.smileScore, face.isOpenEye, F21, face.openEyeScore, face.isDecorous, F32,
            decorousTerm, score);
    return TruncToInt32(score);
}

int32_t FrameComposition::FrameAvgFaceScoreFor99(const FaceInfo* faces, int32_t n, int32_t personCnt) {
    const float w = (n >= 1 && n <= 6) ? mFaceNumWeight[n] : 0.0f;
    float sum = 0.0f;
    if (faces != nullptr) {
        for (int32_t i = 0; i < n; ++i) {
            const float faceScale = std::sqrt(faces[i].faceArea);
            const float dev = faceScale - 0.215f;
            const float S4 = std::exp(-0.5f * (dev * dev) * 6.7f * 6.7f);
            const int32_t e = GetBaseFaceScoreFor99(faces[i]);
            const int32_t value = (S4 < 0.7f && e > 50) ? 50 : e;
            sum += w * (S4 * static_cast<float>(value));
            KY_LOGD(320, "AvgFaceScore faceID: %d faceScale: %.4f  S4: %.4f sumScore %.4f.", faces[i].faceID,
                    faceScale, S4, sum);
        }
    }
    if (personCnt > n) {
        const int64_t missing = static_cast<int64_t>(personCnt) - n;
        sum += static_cast<float>(missing * -20);
    }
    return TruncToInt32(sum);
}

}  // namespace kyvora
