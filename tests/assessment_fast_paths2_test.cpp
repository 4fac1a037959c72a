// The subject tests of the frame assessment with their frame bounds worked
// out once per frame, the animal face verdicts of a quiet frame in one loop,
// the composition list of a quiet frame from its sorted order with only the
// fields the measures read, the animals' face records written in place, the
// lines of a quiet frame and the scene class from a flat priority table,
// against the
// straightforward versions (kept below as they were), bit for bit and line
// for line, on random inputs with ties, NaN, infinities, signed zeros, huge
// values, odd frame sizes, both mode families and both cameras.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "assessment/FrameInfoAssessment.h"
#include "records/LabelTables.h"
#include "support/CommonInternalSwitch.h"
#include "support/LogCapture.h"
#include "support/PlainAnimalFace.h"
#include "support/Records.h"
#include "support/SafeMath.h"
#include "support/Tolerance.h"

namespace {

using kysample::PlainAnimalFace;
using kysample::SameFace;

using kyvora::FrameInfoAssessment;
using kyvora::cmp::Reaches;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int32_t kFor99Mode = 5;

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// The lines a plain form would write: line number and text.
using PlainLines = std::vector<std::pair<int, std::string>>;

// ---- the straightforward forms --------------------------------------------

float PlainCentreX(const KyBox& b) { return static_cast<float>(static_cast<int64_t>(b.x1) + b.x2) / 2.0f; }
float PlainCentreY(const KyBox& b) { return static_cast<float>(static_cast<int64_t>(b.y1) + b.y2) / 2.0f; }
bool PlainInsideClosed(float v, float lo, float hi) { return v >= lo && v <= hi; }
bool PlainInsideOpen(float v, float lo, float hi) { return v > lo && v < hi; }

float PlainAreaShare(const FrameInfoAssessment& fa, float area) {
    return area / (static_cast<float>(fa.mFrameWidth) * static_cast<float>(fa.mFrameHeight));
}

bool PlainNormalisedBoxInside(const KyBox& b, int32_t W, int32_t H, float centreW, float centreH, float cropW,
                              float cropH) {
    const float X1 = static_cast<float>(b.x1) / static_cast<float>(W);
    const float X2 = static_cast<float>(b.x2) / static_cast<float>(W);
    const float Y1 = static_cast<float>(b.y1) / static_cast<float>(H);
    const float Y2 = static_cast<float>(b.y2) / static_cast<float>(H);
    const double cw = 1.0 / static_cast<double>(centreW);
    const double ch = 1.0 / static_cast<double>(centreH);
    const double mw = 1.0 / static_cast<double>(cropW);
    const double mh = 1.0 / static_cast<double>(cropH);
    const double cx = (X1 + X2) / 2.0f;
    const double cy = (Y1 + Y2) / 2.0f;
    return cx > cw && cx < 1.0 - cw && cy > ch && cy < 1.0 - ch && X1 > mw && Y1 > mh && X2 < 1.0 - mw && Y2 < 1.0 - mh;
}

bool PlainIsValidPerson(const FrameInfoAssessment& fa, KyPerson& p) {
    if (fa.mCameraSceneMode == KY_SCENE_MODE_DEFAULT) {
        const int32_t fa0 = (p.hasFace != 0) ? kyvora::BoxArea(p.faceBox) : 0;
        const int32_t ba = (p.hasBody != 0) ? kyvora::BoxArea(p.bodyBox) : 0;
        p.faceArea = static_cast<float>(fa0);
        p.bodyArea = static_cast<float>(ba != 0 ? ba : fa0);
        return (p.hasBody != 0 && Reaches(PlainAreaShare(fa, p.bodyArea), fa.personBodyRatioMin)) ||
               (p.hasFace != 0 && Reaches(PlainAreaShare(fa, p.faceArea), fa.personFaceRatioMin));
    }
    return p.faceArea > fa.personFaceRatioMin || p.bodyArea > fa.personBodyRatioMin;
}

bool PlainIsMainPerson(const FrameInfoAssessment& fa, const KyPerson& p) {
    const int32_t W = fa.mFrameWidth;
    const int32_t H = fa.mFrameHeight;
    const float Wf = static_cast<float>(W);
    const float Hf = static_cast<float>(H);
    const float cmW = fa.mParams.centerMarginCheckeredNumW;
    const float cmH = fa.mParams.centerMarginCheckeredNumH;
    if (fa.mCameraSceneMode == KY_SCENE_MODE_DEFAULT) {
        if (p.hasFace != 0) {
            if (p.hasBody != 0 && PlainAreaShare(fa, p.bodyArea) < fa.personBodyRatioMin) return false;
            const float fs = PlainAreaShare(fa, p.faceArea);
            if (fs < fa.personFaceRatioMin || fs > fa.personFaceRatioMax) return false;
            const KyBox fb = p.faceBox;
            if (!PlainInsideClosed(PlainCentreX(fb), Wf / cmW, Wf - Wf / cmW)) return false;
            if (!PlainInsideClosed(PlainCentreY(fb), Hf / cmH, Hf - Hf / cmH)) return false;
            const float cx = Wf / fa.mParams.cropMarginNumW;
            const float cy = Hf / fa.mParams.cropMarginNumH;
            return static_cast<float>(fb.y1) >= cy && static_cast<float>(fb.y2) <= Hf - cy &&
                   static_cast<float>(fb.x1) >= cx && static_cast<float>(fb.x2) <= Wf - cx;
        }
        if (p.hasBody == 0) return true;
        const KyBox bb = p.bodyBox;
        return PlainInsideOpen(PlainCentreX(bb), Wf / cmW, Wf - Wf / cmW) &&
               PlainInsideOpen(PlainCentreY(bb), Hf / cmH, Hf - Hf / cmH);
    }
    if (p.faceArea > 0.0f) {
        return PlainNormalisedBoxInside(p.faceBox, W, H, cmW, cmH, fa.mParams.cropMarginNumW,
                                        fa.mParams.cropMarginNumH);
    }
    const KyBox bb = p.bodyBox;
    return PlainInsideOpen(PlainCentreX(bb), Wf / cmW, Wf - Wf / cmW) &&
           PlainInsideOpen(PlainCentreY(bb), Hf / cmH, Hf - Hf / cmH);
}

bool PlainIsMainAnimal(const FrameInfoAssessment& fa, const KyAnimal& a, PlainLines& lines) {
    const int32_t W = fa.mFrameWidth;
    const int32_t H = fa.mFrameHeight;
    const float Wf = static_cast<float>(W);
    const float Hf = static_cast<float>(H);
    const KyBox fb = a.faceBox;
    if (fa.mCameraSceneMode == KY_SCENE_MODE_DEFAULT) {
        if (a.hasFace == 0) return false;
        const float fs = PlainAreaShare(fa, static_cast<float>(kyvora::BoxArea(fb)));
        if (fs < fa.animalFaceRatioMin || fs > fa.animalFaceRatioMax) {
            lines.emplace_back(1020, "faceArea/sumArea is out of range.");
            return false;
        }
        const float cmW = fa.mParams.centerObjectMarginCheckeredNumW;
        const float cmH = fa.mParams.centerObjectMarginCheckeredNumH;
        if (!PlainInsideClosed(PlainCentreX(fb), Wf / cmW, Wf - Wf / cmW) ||
            !PlainInsideClosed(PlainCentreY(fb), Hf / cmH, Hf - Hf / cmH)) {
            lines.emplace_back(1027, "center_x or center_y is out of range.");
            return false;
        }
        const float ocX = Wf / fa.mParams.objectCropMarginNumW;
        const float ocY = Hf / fa.mParams.objectCropMarginNumH;
        if (!(static_cast<float>(fb.x1) >= ocX && static_cast<float>(fb.x2) <= Wf - ocX &&
              static_cast<float>(fb.y1) >= ocY && static_cast<float>(fb.y2) <= Hf - ocY)) {
            lines.emplace_back(1033, "xMin/xMax/yMin/yMax  is out of range.");
            return false;
        }
        return true;
    }
    const float cmW = fa.mParams.centerMarginCheckeredNumW;
    const float cmH = fa.mParams.centerMarginCheckeredNumH;
    const float ocX = Wf / fa.mParams.objectCropMarginNumW;
    const float ocY = Hf / fa.mParams.objectCropMarginNumH;
    return PlainInsideOpen(PlainCentreX(fb), Wf / cmW, Wf - Wf / cmW) &&
           PlainInsideOpen(PlainCentreY(fb), Hf / cmH, Hf - Hf / cmH) && static_cast<float>(fb.x1) > ocX &&
           static_cast<float>(fb.x2) < Wf - ocX && static_cast<float>(fb.y1) > ocY &&
           static_cast<float>(fb.y2) < Hf - ocY;
}

bool PlainIsAnimalFaceDecorous(const kyvora::IntegrateInfoAlgoParams& params, const KyAnimal& animal,
                               PlainLines& lines) {
    if (animal.hasFace == 0) {
        lines.emplace_back(160, "No Face In Frame, not Front Face.");
        return false;
    }
    KyKeyPoint kp[5];
    for (int i = 0; i < 5; ++i) kp[i] = animal.keyPoints[i];
    bool conf[5];
    for (int i = 0; i < 5; ++i) conf[i] = Reaches(kp[i].conf, params.kPConf);

    bool result = false;
    if ((!conf[0] && !conf[3]) || (!conf[1] && !conf[4])) {
        lines.emplace_back(172, "Side of Face is too large, not Front Face.");
    } else if (!conf[0] || !conf[1] || !conf[2]) {
        lines.emplace_back(175, "a Keypoint Position Confidence is too Low, not Front Face.");
    } else {
        const double dx0 = static_cast<double>(kp[0].x) - kp[2].x;
        const double dy0 = static_cast<double>(kp[0].y) - kp[2].y;
        const double dx1 = static_cast<double>(kp[1].x) - kp[2].x;
        const double dy1 = static_cast<double>(kp[1].y) - kp[2].y;
        const float d0 = static_cast<float>(std::sqrt(dx0 * dx0 + dy0 * dy0));
        const float d1 = static_cast<float>(std::sqrt(dx1 * dx1 + dy1 * dy1));
        if (d0 == 0.0f && d1 == 0.0f) {
            result = false;
        } else {
            float ratio = 0.0f;
            if (d0 > d1) {
                ratio = d1 / d0;
            } else if (d1 > 0.0f) {
                ratio = d0 / d1;
            }
            result = Reaches(ratio, params.animalFaceDecorousThd);
        }
    }
    lines.emplace_back(193, std::string("IsAnimalFaceDecorous ") + (result ? "1" : "0") + ".");
    return result;
}

bool PlainInRange(int32_t v, int32_t c, int32_t r) {
    const int64_t lo = static_cast<int64_t>(c) - r;
    const int64_t hi = static_cast<int64_t>(c) + r;
    return v >= lo && v <= hi;
}
bool PlainInRoll180(int32_t roll, int32_t b, int32_t r) {
    const int64_t edge = static_cast<int64_t>(b) - r;
    return roll >= edge || roll <= -edge;
}
float PlainPartialScore(int64_t v, int32_t max) {
    if (max == 0) return 0.0f;
    return 1.0f - std::fabs(static_cast<float>(v)) / static_cast<float>(max);
}

// The face pose score, with the two lines it writes (their numbers printed
// with %f as the library does).
float PlainFacePose(const kyvora::FrameComposition& fc, int32_t pitch, int32_t yaw, int32_t roll, int32_t angle,
                    uint8_t& isAccept, uint8_t& isPositive, PlainLines& lines) {
    const kyvora::IntegrateInfoAlgoParams& P = fc.mParams;
    const int32_t RR = P.facePoseRollRange;
    const int32_t RM = P.facePoseRollRangeMax;
    bool rollAccept = false;
    bool rollPositive = false;
    int64_t d = 0;
    if (angle == 0 || angle == 90 || angle == 270) {
        const int32_t c = (angle == 0) ? P.facePoseRollBase0 : (angle == 90) ? fc.mRollCentre90 : P.facePoseRollBase270;
        rollAccept = PlainInRange(roll, c, RM);
        rollPositive = PlainInRange(roll, c, RR);
        if (angle == 0) {
            d = static_cast<int64_t>(roll) + P.facePoseRollBase0;
        } else if (angle == 90) {
            d = static_cast<int64_t>(roll) + std::llabs(static_cast<int64_t>(fc.mRollCentre90));
        } else {
            d = static_cast<int64_t>(roll) - P.facePoseRollBase270;
        }
    } else if (angle == 180) {
        const int64_t absBase = std::llabs(static_cast<int64_t>(fc.mRollCentre180));
        const int32_t b = static_cast<int32_t>(absBase > INT32_MAX ? INT32_MAX : absBase);
        rollAccept = PlainInRoll180(roll, b, RM);
        rollPositive = PlainInRoll180(roll, b, RR);
        d = (roll >= 1) ? static_cast<int64_t>(b) - roll : static_cast<int64_t>(b) + roll;
    } else {
        rollAccept = (roll == 0);
        rollPositive = (roll == 0);
        d = 0;
    }
    const bool pitchAccept = PlainInRange(pitch, P.facePosePitchBase, P.facePosePitchRangeMax);
    const bool pitchPositive = PlainInRange(pitch, P.facePosePitchBase, P.facePosePitchRange);
    const bool yawAccept = PlainInRange(yaw, P.facePoseYawBase, P.facePoseYawRangeMax);
    const bool yawPositive = PlainInRange(yaw, P.facePoseYawBase, P.facePoseYawRange);
    if (pitchAccept && yawAccept && rollAccept) isAccept = 1;
    if (pitchPositive && yawPositive && rollPositive) isPositive = 1;
    char buf[512];
    std::snprintf(buf, sizeof(buf),
                  "IsFacePoseAccept person face pose pitch %d, yaw %d, roll %d, isAccept %d, isPositive %d.", pitch,
                  yaw, roll, isAccept, isPositive);
    lines.emplace_back(118, buf);
    float pitchScore = 0.0f;
    if (pitchAccept && P.facePosePitchRangeMax != 0) {
        pitchScore = PlainPartialScore(pitch, P.facePosePitchRangeMax);
        if (!pitchPositive) pitchScore = pitchScore * P.faceSideLambda;
    }
    float yawScore = 0.0f;
    if (yawAccept && P.facePoseYawRangeMax != 0) {
        yawScore = PlainPartialScore(yaw, P.facePoseYawRangeMax);
        if (!yawPositive) yawScore = yawScore * P.faceSideLambda;
    }
    float rollScore = 0.0f;
    if (rollAccept && RM != 0) {
        rollScore = PlainPartialScore(d, RM);
        if (!rollPositive) rollScore = rollScore * P.faceSideLambda;
    }
    const float decorousScore = (pitchScore + yawScore + rollScore) / 3.0f;
    std::snprintf(buf, sizeof(buf),
                  "FacePoseSmoothForDecorousScore pitchScore %f, yawScore %f, rollScore %f, decorousScore %f.",
                  pitchScore, yawScore, rollScore, decorousScore);
    lines.emplace_back(146, buf);
    return decorousScore;
}

int32_t PlainSceneClass(const kyvora::CategoryMap& priority, const KySceneGroup& scene) {
    int32_t best = 0;
    const auto base = priority.find(kyvora::kSceneLittleSad);
    if (base != priority.end()) best = base->second;
    int32_t cls = kyvora::kSceneCasual;
    const uint32_t sceneNum = scene.cnt > KY_MAX_SCENE ? KY_MAX_SCENE : scene.cnt;
    for (uint32_t i = 0; i < sceneNum; ++i) {
        const int32_t label = scene.entry[i].label;
        const auto it = priority.find(label);
        if (it != priority.end() && it->second < best) {
            best = it->second;
            cls = label;
        }
    }
    return cls;
}

// ---- random inputs ----------------------------------------------------------

class Draw {
public:
    explicit Draw(uint32_t seed) : rng_(seed) {}
    uint32_t Next() { return rng_(); }
    bool OneIn(uint32_t n) { return rng_() % n == 0; }
    template <typename T, size_t N>
    T Pick(const T (&v)[N]) {
        return v[rng_() % N];
    }
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    int32_t Int(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng_); }

    // A frame side: mostly ordinary, sometimes 0, negative or extreme.
    int32_t Side(int32_t usual) {
        static const int32_t odd[] = {0, -1, -640, 1, 3, 479, 641, 1921, INT32_MAX, INT32_MIN};
        return OneIn(4) ? Pick(odd) : usual + Int(-3, 3);
    }
    // A margin divisor or a ratio: mostly ordinary, sometimes odd.
    float Divisor() {
        static const float odd[] = {0.0f, -0.0f, kNaN, kInf, -kInf, 1.0f, 2.0f, 3.0f, -2.0f, 1e-40f, 3e38f};
        return OneIn(5) ? Pick(odd) : Uniform(1.5f, 12.0f);
    }
    float Ratio() {
        static const float odd[] = {0.0f, -0.0f, kNaN, kInf, -kInf, 1.0f, 1e-7f, -0.01f};
        return OneIn(6) ? Pick(odd) : Uniform(0.0f, 0.1f);
    }
    float Area() {
        static const float odd[] = {0.0f, -0.0f, kNaN, kInf, -kInf, -5.0f, 1e-8f, 3e38f};
        return OneIn(5) ? Pick(odd) : static_cast<float>(Int(0, 40000));
    }
    // A coordinate along a side of S pixels: inside, around, on a small grid
    // (ties) or extreme.
    int32_t Coord(int32_t S) {
        static const int32_t odd[] = {0, -1, INT32_MAX, INT32_MIN, INT32_MAX - 1, 1 << 24, (1 << 24) + 1};
        const int32_t s = (S > 0 && S < 100000) ? S : 640;
        switch (rng_() % 8) {
            case 0: return Pick(odd);
            case 1: return Int(0, 4) * (s / 4);
            default: return Int(-s / 4, s + s / 4);
        }
    }
    KyBox Box(int32_t W, int32_t H) {
        KyBox b{Coord(W), Coord(H), 0, 0, 0};
        if (OneIn(6)) {
            b.x2 = Coord(W);
            b.y2 = Coord(H);
        } else {
            // Wrapping at the int32 ends, as a host's sum would.
            b.x2 = static_cast<int32_t>(static_cast<uint32_t>(b.x1) + static_cast<uint32_t>(Int(0, 200)));
            b.y2 = static_cast<int32_t>(static_cast<uint32_t>(b.y1) + static_cast<uint32_t>(Int(0, 200)));
        }
        return b;
    }
    // Pose keys and ranges: small (ties at the window edges) or extreme.
    int32_t PoseKey() {
        static const int32_t odd[] = {0, 90, -90, 180, INT32_MIN, INT32_MAX, INT32_MIN + 1};
        return OneIn(6) ? Pick(odd) : Int(-20, 20);
    }
    int32_t PoseRange() {
        static const int32_t odd[] = {0, -1, -30, INT32_MAX, INT32_MIN, 1};
        return OneIn(6) ? Pick(odd) : Int(0, 45);
    }
    int32_t PoseValue() {
        static const int32_t odd[] = {0, INT32_MIN, INT32_MAX, -180, 180, 90, -90};
        return OneIn(6) ? Pick(odd) : Int(-60, 60);
    }
    float KeyCoord() {
        static const float odd[] = {kNaN, -kNaN, kInf, -kInf, 0.0f, -0.0f, 3e38f, -3e38f, 1e-40f, 16777217.0f};
        if (OneIn(6)) return Pick(odd);
        if (OneIn(3)) return static_cast<float>(Int(0, 3));
        return Uniform(-100.0f, 800.0f);
    }
    float Conf() {
        static const float odd[] = {kNaN, kInf, -kInf, 0.0f, -0.0f, 0.3f, 0.2999995f, 0.3000005f};
        return OneIn(4) ? Pick(odd) : Uniform(0.0f, 1.0f);
    }

    KyPerson Person(int32_t id, int32_t W, int32_t H) {
        KyPerson p;
        std::memset(&p, 0, sizeof(p));
        p.personID = id;
        p.hasFace = static_cast<uint8_t>(OneIn(5) ? rng_() % 3 : 1);
        p.hasBody = static_cast<uint8_t>(OneIn(5) ? rng_() % 3 : 1);
        p.faceBox = Box(W, H);
        p.bodyBox = Box(W, H);
        p.faceArea = Area();
        p.bodyArea = Area();
        p.pitch = PoseValue();
        p.yaw = PoseValue();
        p.roll = PoseValue();
        return p;
    }
    KyAnimal Animal(int32_t id, int32_t W, int32_t H) {
        KyAnimal a;
        std::memset(&a, 0, sizeof(a));
        a.objectID = id;
        a.objectCls = Int(0, 3);
        a.hasFace = static_cast<uint8_t>(OneIn(6) ? rng_() % 3 : 1);
        a.hasBody = static_cast<uint8_t>(OneIn(6) ? rng_() % 3 : 1);
        a.faceBox = Box(W, H);
        a.bodyBox = Box(W, H);
        for (int k = 0; k < 5; ++k) a.keyPoints[k] = KyKeyPoint{KeyCoord(), KeyCoord(), Conf()};
        if (OneIn(5)) a.keyPoints[1] = a.keyPoints[0];  // equal distances
        if (OneIn(8)) a.keyPoints[0] = a.keyPoints[2];  // a side point on the centre
        return a;
    }

    // Random parameters of the subject tests on the defaults.
    void Params(FrameInfoAssessment& fa) {
        kyvora::IntegrateInfoAlgoParams p = kyvora::DefaultIntegrateInfoAlgoParams();
        p.centerMarginCheckeredNumW = Divisor();
        p.centerMarginCheckeredNumH = Divisor();
        p.cropMarginNumW = Divisor();
        p.cropMarginNumH = Divisor();
        p.centerObjectMarginCheckeredNumW = Divisor();
        p.centerObjectMarginCheckeredNumH = Divisor();
        p.objectCropMarginNumW = Divisor();
        p.objectCropMarginNumH = Divisor();
        static const float confs[] = {0.3f, 0.0f, kNaN, 0.5f};
        p.kPConf = Pick(confs);
        static const float thds[] = {0.6f, 0.0f, kNaN, 1.0f, 0.9f};
        p.animalFaceDecorousThd = Pick(thds);
        p.facePosePitchBase = PoseKey();
        p.facePoseYawBase = PoseKey();
        p.facePoseRollBase0 = PoseKey();
        p.facePoseRollBase90 = PoseKey();
        p.facePoseRollBase180 = PoseKey();
        p.facePoseRollBase270 = PoseKey();
        p.facePosePitchRange = PoseRange();
        p.facePoseYawRange = PoseRange();
        p.facePoseRollRange = PoseRange();
        p.facePosePitchRangeMax = PoseRange();
        p.facePoseYawRangeMax = PoseRange();
        p.facePoseRollRangeMax = PoseRange();
        static const float lambdas[] = {0.5f, 0.0f, -0.0f, kNaN, kInf, 1.0f, 0.7f};
        p.faceSideLambda = Pick(lambdas);
        p.effectivePersonBodyRatioMinFront = Ratio();
        p.effectivePersonBodyRatioMinBack = Ratio();
        p.effectivePersonFaceRatioMinFront = Ratio();
        p.effectivePersonFaceRatioMinBack = Ratio();
        p.effectivePersonFaceRatioMaxFront = OneIn(3) ? Ratio() : Uniform(0.05f, 1.0f);
        p.effectivePersonFaceRatioMaxBack = OneIn(3) ? Ratio() : Uniform(0.05f, 1.0f);
        p.effectiveAnimalFaceRatioMinFront = Ratio();
        p.effectiveAnimalFaceRatioMinBack = Ratio();
        p.effectiveAnimalFaceRatioMaxFront = OneIn(3) ? Ratio() : Uniform(0.05f, 1.0f);
        p.effectiveAnimalFaceRatioMaxBack = OneIn(3) ? Ratio() : Uniform(0.05f, 1.0f);
        fa.SetParams(p);
    }
    // The working ratios and the frame size as the driver's first step sets them.
    void FrameState(FrameInfoAssessment& fa, bool front) {
        const kyvora::IntegrateInfoAlgoParams& p = fa.mParams;
        fa.personBodyRatioMin = front ? p.effectivePersonBodyRatioMinFront : p.effectivePersonBodyRatioMinBack;
        fa.personFaceRatioMin = front ? p.effectivePersonFaceRatioMinFront : p.effectivePersonFaceRatioMinBack;
        fa.personFaceRatioMax = front ? p.effectivePersonFaceRatioMaxFront : p.effectivePersonFaceRatioMaxBack;
        fa.animalFaceRatioMin = front ? p.effectiveAnimalFaceRatioMinFront : p.effectiveAnimalFaceRatioMinBack;
        fa.animalFaceRatioMax = front ? p.effectiveAnimalFaceRatioMaxFront : p.effectiveAnimalFaceRatioMaxBack;
        fa.mFrameWidth = Side(640);
        fa.mFrameHeight = Side(480);
    }

private:
    std::mt19937 rng_;
};

// The expected lines of a plain form under the function name func.
std::vector<std::string> Expected(const std::string& func, const PlainLines& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(kytest::LogCapture::LinePrefix(func, l.first) + l.second);
    return out;
}

std::vector<std::string> Messages(const kytest::LogCapture& cap) {
    std::vector<std::string> out;
    for (const auto& l : cap.Lines()) out.push_back(l.msg);
    return out;
}

class SwitchGuard {
public:
    ~SwitchGuard() { kyvora::GetCommonInternalSwitch().printLog.store(0); }
};

// ---- the single tests ---------------------------------------------------------

TEST(AssessmentFastPaths2, ValidAndMainPersonAsThePlainTests) {
    Draw d(11);
    int32_t mains = 0;
    int32_t valids = 0;
    for (int round = 0; round < 400; ++round) {
        FrameInfoAssessment fa;
        const int32_t mode = d.OneIn(2) ? KY_SCENE_MODE_DEFAULT : kFor99Mode;
        ASSERT_EQ(fa.Init(mode), KY_OK);
        d.Params(fa);
        d.FrameState(fa, d.OneIn(2));
        for (int k = 0; k < 30; ++k) {
            KyPerson p = d.Person(k, fa.mFrameWidth, fa.mFrameHeight);
            KyPerson q = p;
            const bool valid = fa.IsValidPerson(p);
            ASSERT_EQ(valid, PlainIsValidPerson(fa, q)) << "round " << round << " person " << k;
            ASSERT_TRUE(SameBits(p.faceArea, q.faceArea) && SameBits(p.bodyArea, q.bodyArea)) << round;
            ASSERT_EQ(fa.IsMainPerson(p), PlainIsMainPerson(fa, q)) << "round " << round << " person " << k;
            // Both at once, as the driver takes them.
            KyPerson r = d.OneIn(2) ? d.Person(k, fa.mFrameWidth, fa.mFrameHeight) : p;
            const int32_t W = fa.mFrameWidth;
            const int32_t H = fa.mFrameHeight;
            if (W > 40 && W < 4000 && H > 40 && H < 4000 && d.OneIn(2)) {
                // Near the middle, its face in the upper body (often main).
                const int32_t x = d.Int(W / 3, W / 2);
                const int32_t y = d.Int(H / 3, H / 2);
                r.bodyBox = KyBox{x - W / 10, y - H / 8, x + W / 10, y + d.Int(H / 8, H / 3), 0};
                const int32_t f = d.Int(W / 40, W / 6);
                r.faceBox = KyBox{x - f / 2, y - H / 10, x - f / 2 + f, y - H / 10 + f, 0};
                r.faceArea = static_cast<float>(f * f);
                r.bodyArea = static_cast<float>(kyvora::BoxArea(r.bodyBox));
            }
            if (d.OneIn(3) && fa.mCameraSceneMode == KY_SCENE_MODE_DEFAULT) {
                // A working ratio on one of the person's shares exactly.
                const float area = static_cast<float>(W) * static_cast<float>(H);
                const float faceShare = static_cast<float>(kyvora::BoxArea(r.faceBox)) / area;
                const float bodyShare = static_cast<float>(kyvora::BoxArea(r.bodyBox)) / area;
                switch (d.Next() % 3) {
                    case 0: fa.personFaceRatioMax = faceShare; break;
                    case 1: fa.personFaceRatioMin = faceShare; break;
                    default: fa.personBodyRatioMin = bodyShare; break;
                }
            }
            KyPerson plain = r;
            bool judgedValid = false;
            bool judgedMain = true;
            fa.JudgePerson(r, judgedValid, judgedMain);
            const bool plainValid = PlainIsValidPerson(fa, plain);
            ASSERT_EQ(judgedValid, plainValid) << "round " << round << " person " << k;
            ASSERT_EQ(judgedMain, plainValid && PlainIsMainPerson(fa, plain)) << "round " << round << " person " << k;
            ASSERT_EQ(std::memcmp(&r, &plain, sizeof(KyPerson)), 0) << "round " << round << " person " << k;
            mains += judgedMain ? 1 : 0;
            valids += judgedValid ? 1 : 0;
        }
    }
    EXPECT_GT(mains, 800);
    EXPECT_GT(valids, 5000);
}

TEST(AssessmentFastPaths2, MainAnimalAsThePlainTestLineForLine) {
    Draw d(12);
    SwitchGuard guard;
    for (int round = 0; round < 400; ++round) {
        FrameInfoAssessment fa;
        const int32_t mode = d.OneIn(2) ? KY_SCENE_MODE_DEFAULT : kFor99Mode;
        ASSERT_EQ(fa.Init(mode), KY_OK);
        d.Params(fa);
        d.FrameState(fa, d.OneIn(2));
        for (int k = 0; k < 30; ++k) {
            const KyAnimal a = d.Animal(k, fa.mFrameWidth, fa.mFrameHeight);
            PlainLines lines;
            const bool want = PlainIsMainAnimal(fa, a, lines);
            kyvora::GetCommonInternalSwitch().printLog.store(1);
            kytest::LogCapture cap;
            const bool got = fa.IsMainAnimal(a);
            kyvora::GetCommonInternalSwitch().printLog.store(0);
            ASSERT_EQ(got, want) << "round " << round << " animal " << k;
            ASSERT_EQ(Messages(cap), Expected("IsMainAnimal", lines)) << round;
            ASSERT_EQ(fa.IsMainAnimal(a), want) << "quiet, round " << round;
        }
    }
}

// With the share bounds set to shares of the frame's own animals (ties at
// both ends), the quiet driver's main animals are those the plain main
// animal test finds.
TEST(AssessmentFastPaths2, QuietMainAnimalsAtTheShareBoundsAsThePlainTest) {
    Draw d(41);
    SwitchGuard guard;
    int32_t atBound = 0;
    for (int round = 0; round < 600; ++round) {
        FrameInfoAssessment fa;
        ASSERT_EQ(fa.Init(KY_SCENE_MODE_DEFAULT), KY_OK);
        kytest::Frame frame(0, 0);
        AlgoInput& in = frame.in();
        const int32_t W = d.OneIn(3) ? d.Int(64, 4000) : 640;
        const int32_t H = d.OneIn(3) ? d.Int(64, 4000) : 480;
        in.width = W;
        in.height = H;
        in.isFrontCamera = static_cast<uint8_t>(d.Int(0, 1));
        in.object.animalCnt = d.Int(1, KY_MAX_ANIMAL);
        std::vector<float> shares;
        for (int32_t i = 0; i < KY_MAX_ANIMAL; ++i) {
            KyAnimal a = d.Animal(100 + i, W, H);
            // A face about the frame's centre, so that its share decides.
            const int32_t hw = d.Int(1, W / 8);
            const int32_t hh = d.OneIn(4) ? hw : d.Int(1, H / 8);
            a.faceBox = KyBox{W / 2 - hw, H / 2 - hh, W / 2 + hw, H / 2 + hh, 0};
            a.bodyBox = KyBox{W / 2 - hw - 1, H / 2 - hh - 1, W / 2 + hw + 1, H / 2 + hh + 1, 0};
            in.object.animal[i] = a;
            if (i < in.object.animalCnt) {
                shares.push_back(static_cast<float>(kyvora::BoxArea(a.faceBox)) /
                                 (static_cast<float>(W) * static_cast<float>(H)));
            }
        }
        std::sort(shares.begin(), shares.end());
        kyvora::IntegrateInfoAlgoParams p = kyvora::DefaultIntegrateInfoAlgoParams();
        const float lo = shares[static_cast<size_t>(d.Int(0, static_cast<int32_t>(shares.size()) - 1))];
        const float hi = shares[static_cast<size_t>(d.Int(0, static_cast<int32_t>(shares.size()) - 1))];
        p.effectiveAnimalFaceRatioMinBack = p.effectiveAnimalFaceRatioMinFront = std::min(lo, hi);
        p.effectiveAnimalFaceRatioMaxBack = p.effectiveAnimalFaceRatioMaxFront = std::max(lo, hi);
        fa.SetParams(p);
        kytest::Info info;
        ASSERT_EQ(fa.IntegrateInfoAssessment(in, info.rec()), KY_OK) << round;
        std::vector<int32_t> want;
        for (int32_t i = 0; i < in.object.animalCnt; ++i) {
            const KyAnimal& a = in.object.animal[i];
            PlainLines lines;
            if (PlainIsMainAnimal(fa, a, lines)) want.push_back(int32_t{a.objectID});
            const float s = static_cast<float>(kyvora::BoxArea(a.faceBox)) / (static_cast<float>(W) * static_cast<float>(H));
            if (a.hasFace != 0 && (s == p.effectiveAnimalFaceRatioMinBack || s == p.effectiveAnimalFaceRatioMaxBack))
                ++atBound;
        }
        std::vector<int32_t> got;
        for (int32_t i = 0; i < info.rec().mainObjectCnt; ++i) got.push_back(fa.mainAnimals[i].objectID);
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, want) << round;
    }
    EXPECT_GT(atBound, 600);
}

TEST(AssessmentFastPaths2, AnimalFaceVerdictsAsThePlainOneQuietAndLineForLine) {
    Draw d(13);
    SwitchGuard guard;
    for (int round = 0; round < 300; ++round) {
        FrameInfoAssessment fa;
        ASSERT_EQ(fa.Init(KY_SCENE_MODE_DEFAULT), KY_OK);
        d.Params(fa);
        kyvora::FrameComposition& fc = fa.frameComposition;
        KyAnimal animals[KY_MAX_ANIMAL];
        const int32_t n = d.Int(0, KY_MAX_ANIMAL);
        for (int32_t k = 0; k < n; ++k) animals[k] = d.Animal(k, 640, 480);
        uint8_t quiet[KY_MAX_ANIMAL + 1];
        std::memset(quiet, 0xA5, sizeof(quiet));
        fc.AnimalFacesDecorousQuiet(animals, n, quiet);
        EXPECT_EQ(quiet[n], 0xA5) << "written past the count";
        for (int32_t k = 0; k < n; ++k) {
            PlainLines lines;
            const bool want = PlainIsAnimalFaceDecorous(fc.mParams, animals[k], lines);
            ASSERT_EQ(quiet[k], want ? 1 : 0) << "round " << round << " animal " << k;
            kyvora::GetCommonInternalSwitch().printLog.store(1);
            kytest::LogCapture cap;
            const bool got = fc.IsAnimalFaceDecorous(animals[k]);
            kyvora::GetCommonInternalSwitch().printLog.store(0);
            ASSERT_EQ(got, want) << "round " << round << " animal " << k;
            ASSERT_EQ(Messages(cap), Expected("IsAnimalFaceDecorous", lines)) << round;
        }
    }
}

TEST(AssessmentFastPaths2, FacePoseScoresAsThePlainOneQuietAndLineForLine) {
    Draw d(16);
    SwitchGuard guard;
    static const int32_t angles[] = {0, 90, 180, 270, 45, 360, -90, 255};
    for (int round = 0; round < 400; ++round) {
        kyvora::FrameComposition fc;
        ASSERT_EQ(fc.Init(KY_SCENE_MODE_DEFAULT), KY_OK);
        FrameInfoAssessment fa;
        d.Params(fa);
        fc.SetParams(fa.mParams);
        const int32_t angle = d.Pick(angles);
        int32_t poses[12][3];
        const int32_t n = d.Int(0, 12);
        for (int32_t k = 0; k < n; ++k) {
            for (int j = 0; j < 3; ++j) poses[k][j] = d.PoseValue();
        }
        float scores[13];
        uint8_t accept[13];
        uint8_t positive[13];
        accept[n] = positive[n] = 0xA5;
        fc.FacePosesSmoothQuiet(poses, n, angle, scores, accept, positive);
        EXPECT_TRUE(accept[n] == 0xA5 && positive[n] == 0xA5) << "written past the count";
        for (int32_t k = 0; k < n; ++k) {
            PlainLines lines;
            uint8_t wantAccept = 0;
            uint8_t wantPositive = 0;
            const float want =
                PlainFacePose(fc, poses[k][0], poses[k][1], poses[k][2], angle, wantAccept, wantPositive, lines);
            ASSERT_TRUE(SameBits(scores[k], want)) << "round " << round << " pose " << k;
            ASSERT_EQ(accept[k], wantAccept) << round;
            ASSERT_EQ(positive[k], wantPositive) << round;
            // The logged form, from flags already set or not (it never clears them).
            const uint8_t start = static_cast<uint8_t>(d.Next() % 2);
            uint8_t gotAccept = start;
            uint8_t gotPositive = start;
            uint8_t plainAccept = start;
            uint8_t plainPositive = start;
            lines.clear();
            const float plain =
                PlainFacePose(fc, poses[k][0], poses[k][1], poses[k][2], angle, plainAccept, plainPositive, lines);
            kyvora::GetCommonInternalSwitch().printLog.store(1);
            kytest::LogCapture cap;
            const float got =
                fc.FacePoseSmoothForDecorousScore(poses[k][0], poses[k][1], poses[k][2], angle, gotAccept, gotPositive);
            kyvora::GetCommonInternalSwitch().printLog.store(0);
            ASSERT_TRUE(SameBits(got, plain)) << round;
            ASSERT_EQ(gotAccept, plainAccept) << round;
            ASSERT_EQ(gotPositive, plainPositive) << round;
            ASSERT_EQ(Messages(cap), Expected("FacePoseSmoothForDecorousScore", lines)) << round;
        }
    }
}

// ---- through the driver -------------------------------------------------------

// A random frame: persons, animals and other objects (some lists past their
// capacity), five scene labels.
void FillFrame(Draw& d, AlgoInput& in, int32_t W, int32_t H, bool tame) {
    in.width = W;
    in.height = H;
    in.isFrontCamera = static_cast<uint8_t>(d.Next() % 2);
    static const int32_t angles[] = {0, 90, 180, 270, 0, 90, 180, 270, 45, 255};
    in.angle = static_cast<uint8_t>(d.Pick(angles));
    in.object.personCnt = d.OneIn(8) ? d.Int(-2, 14) : d.Int(0, KY_MAX_PERSON);
    for (int32_t i = 0; i < KY_MAX_PERSON; ++i) {
        KyPerson& p = in.object.person[i];
        p = d.Person(1 + i, W, H);
        if (tame && !d.OneIn(30)) {
            // A person well inside the frame, its face in the upper body.
            const int32_t x = d.Int(W / 6, W / 2);
            const int32_t y = d.Int(H / 6, H / 2);
            p.bodyBox = KyBox{x, y, x + d.Int(W / 10, W / 4), y + d.Int(H / 8, H / 3), 0};
            const int32_t s = d.Int(W / 40, W / 12);
            p.faceBox = KyBox{x + 4, y + 4, x + 4 + s, y + 4 + s, 0};
            p.hasFace = p.hasBody = 1;
        }
    }
    in.object.animalCnt = d.OneIn(8) ? d.Int(-2, 14) : d.Int(0, KY_MAX_ANIMAL);
    for (int32_t i = 0; i < KY_MAX_ANIMAL; ++i) in.object.animal[i] = d.Animal(100 + i, W, H);
    in.object.otherCnt = d.OneIn(8) ? d.Int(-2, 25) : d.Int(0, KY_MAX_OTHER);
    for (int32_t i = 0; i < KY_MAX_OTHER; ++i) {
        KyOtherObject& o = in.object.other[i];
        o.objectID = 200 + i;
        o.objectCls = i;
        o.box = d.Box(W, H);
    }
}

// What the plain tests make of the frame's subjects.
struct PlainCounts {
    int32_t valid = 0, main = 0, validNoMain = 0, others = 0, mainAnimals = 0;
    std::map<int32_t, uint8_t> mainAnimalDecorous;  // by id
    struct Pose {
        float score;
        uint8_t accept, positive;
    };
    std::map<int32_t, Pose> mainFacePose;  // by id, mode 72
    // The main lists in input order: (sort key, id).
    std::vector<std::pair<float, int32_t>> mainPersonBodies, mainFaceAreas, mainAnimalFaces;
};

// The ids of a list after the plain stable insertion sort by key, descending.
std::vector<int32_t> PlainSortedIds(std::vector<std::pair<float, int32_t>> list) {
    for (size_t i = 1; i < list.size(); ++i) {
        const std::pair<float, int32_t> cur = list[i];
        size_t k = i;
        while (k > 0 && list[k - 1].first < cur.first) {
            list[k] = list[k - 1];
            --k;
        }
        list[k] = cur;
    }
    std::vector<int32_t> ids;
    for (const auto& e : list) ids.push_back(e.second);
    return ids;
}

// The driver's main lists (persons, faces, animals) against the plain stable
// sorts of c's; the number of lists of two or more compared.
int32_t ExpectPlainOrders(const FrameInfoAssessment& fa, const IntegrateInfo& r, const PlainCounts& c,
                          const std::string& where) {
    std::vector<int32_t> persons;
    std::vector<int32_t> faces;
    std::vector<int32_t> animals;
    for (int32_t i = 0; i < r.mainPersonCnt; ++i) persons.push_back(fa.mainPersons[i].objectID);
    for (int32_t i = 0; i < r.faceNum; ++i) faces.push_back(fa.mainFaces[i].faceID);
    for (int32_t i = 0; i < r.mainObjectCnt; ++i) animals.push_back(fa.mainAnimals[i].objectID);
    EXPECT_EQ(persons, PlainSortedIds(c.mainPersonBodies)) << where;
    EXPECT_EQ(faces, PlainSortedIds(c.mainFaceAreas)) << where;
    EXPECT_EQ(animals, PlainSortedIds(c.mainAnimalFaces)) << where;
    return (persons.size() > 1 ? 1 : 0) + (faces.size() > 1 ? 1 : 0) + (animals.size() > 1 ? 1 : 0);
}

PlainCounts CountPlainly(FrameInfoAssessment& fa, AlgoInput in) {
    PlainCounts c;
    const int32_t np = std::min<int32_t>(std::max<int32_t>(int32_t{in.object.personCnt}, 0), KY_MAX_PERSON);
    for (int32_t i = 0; i < np; ++i) {
        KyPerson& p = in.object.person[i];
        if (!PlainIsValidPerson(fa, p)) continue;
        c.valid += 1;
        if (PlainIsMainPerson(fa, p)) {
            c.main += 1;
            c.mainPersonBodies.emplace_back(float{p.bodyArea}, int32_t{p.personID});
            if (p.faceArea > 0.0f && c.mainFaceAreas.size() < 10) c.mainFaceAreas.emplace_back(float{p.faceArea}, int32_t{p.personID});
            if (fa.mCameraSceneMode == KY_SCENE_MODE_DEFAULT && p.faceArea > 0.0f) {
                PlainLines lines;
                PlainCounts::Pose pose{0.0f, 0, 0};
                pose.score = PlainFacePose(fa.frameComposition, p.pitch, p.yaw, p.roll, in.angle, pose.accept,
                                           pose.positive, lines);
                c.mainFacePose[int32_t{p.personID}] = pose;
            }
        } else {
            c.validNoMain += 1;
        }
    }
    const int32_t na = std::min<int32_t>(std::max<int32_t>(int32_t{in.object.animalCnt}, 0), KY_MAX_ANIMAL);
    for (int32_t i = 0; i < na; ++i) {
        PlainLines lines;
        const KyAnimal& a = in.object.animal[i];
        if (!PlainIsMainAnimal(fa, a, lines)) continue;
        c.mainAnimals += 1;
        c.mainAnimalFaces.emplace_back(static_cast<float>(kyvora::BoxArea(a.faceBox)), int32_t{a.objectID});
        c.mainAnimalDecorous[int32_t{a.objectID}] = PlainIsAnimalFaceDecorous(fa.frameComposition.mParams, a, lines) ? 1 : 0;
    }
    const int32_t no = std::min<int32_t>(std::max<int32_t>(int32_t{in.object.otherCnt}, 0), KY_MAX_OTHER);
    for (int32_t i = 0; i < no; ++i) {
        const KyOtherObject& o = in.object.other[i];
        const kyvora::IntegrateInfoAlgoParams& p = fa.mParams;
        if (fa.mCameraSceneMode == KY_SCENE_MODE_DEFAULT ||
            PlainNormalisedBoxInside(o.box, fa.mFrameWidth, fa.mFrameHeight, p.centerMarginCheckeredNumW,
                                     p.centerMarginCheckeredNumH, p.objectCropMarginNumW, p.objectCropMarginNumH)) {
            c.others += 1;
        }
    }
    return c;
}

TEST(AssessmentFastPaths2, DriverCountsAndAnimalVerdictsAsThePlainTestsQuietAndLogged) {
    Draw d(14);
    SwitchGuard guard;
    int32_t compared = 0;
    int32_t faces = 0;
    int32_t sorted = 0;
    for (int round = 0; round < 1500; ++round) {
        const int32_t mode = d.OneIn(2) ? KY_SCENE_MODE_DEFAULT : kFor99Mode;
        FrameInfoAssessment quiet;
        FrameInfoAssessment logged;
        ASSERT_EQ(quiet.Init(mode), KY_OK);
        if (d.OneIn(2)) d.Params(quiet);  // else the defaults, where most subjects are main
        ASSERT_EQ(logged.Init(mode), KY_OK);
        logged.SetParams(quiet.mParams);
        kytest::Frame frame(0, 0);
        const bool tame = d.OneIn(2);
        FillFrame(d, frame.in(), tame ? 640 : d.Side(640), tame ? 480 : d.Side(480), tame);
        AlgoInput inQuiet = frame.in();
        AlgoInput inLogged = frame.in();

        kytest::Info a;
        kytest::Info b;
        const int32_t retQuiet = quiet.IntegrateInfoAssessment(inQuiet, a.rec());
        kyvora::GetCommonInternalSwitch().printLog.store(1);
        int32_t retLogged = 0;
        {
            kytest::LogCapture cap;
            retLogged = logged.IntegrateInfoAssessment(inLogged, b.rec());
        }
        kyvora::GetCommonInternalSwitch().printLog.store(0);
        ASSERT_EQ(retQuiet, retLogged) << round;
        ASSERT_EQ(std::memcmp(&inQuiet, &inLogged, sizeof(AlgoInput)), 0) << round;
        IntegrateInfo ra = a.rec();
        IntegrateInfo rb = b.rec();
        ra.confList = rb.confList = nullptr;
        ra.animalConfList = rb.animalConfList = nullptr;
        ASSERT_EQ(std::memcmp(&ra, &rb, sizeof(IntegrateInfo)), 0) << round;
        ASSERT_EQ(std::memcmp(quiet.mainAnimals, logged.mainAnimals, sizeof(quiet.mainAnimals)), 0) << round;
        // Every slot, also after a failed frame (its faces so far judged).
        for (int32_t k = 0; k < 20; ++k) {
            const kyvora::FaceInfo& fq = quiet.mainFaces[k];
            const kyvora::FaceInfo& fl = logged.mainFaces[k];
            ASSERT_TRUE(fq.faceID == fl.faceID && SameBits(fq.decorousScore, fl.decorousScore) &&
                        fq.isDecorous == fl.isDecorous && fq.isFacePosePositive == fl.isFacePosePositive)
                << round;
        }
        if (retQuiet != KY_OK) continue;

        // The plain tests on the same frame state (taken before the frame
        // ran: the valid test writes the areas in mode 72).
        FrameInfoAssessment& fa = quiet;
        const PlainCounts c = CountPlainly(fa, frame.in());
        const IntegrateInfo& r = a.rec();
        ASSERT_EQ(int32_t{r.validPersonCnt}, c.valid) << round;
        ASSERT_EQ(int32_t{r.mainPersonCnt}, c.main) << round;
        ASSERT_EQ(int32_t{r.validNoMainCnt}, c.validNoMain) << round;
        ASSERT_EQ(int32_t{r.validOtherObjectCnt}, c.others) << round;
        ASSERT_EQ(int32_t{r.mainObjectCnt}, c.mainAnimals) << round;
        if (mode == KY_SCENE_MODE_DEFAULT) {
            for (int32_t k = 0; k < r.faceNum; ++k) {
                const kyvora::FaceInfo& f = fa.mainFaces[k];
                const PlainCounts::Pose& want = c.mainFacePose.at(f.faceID);
                ASSERT_TRUE(SameBits(f.decorousScore, want.score)) << round;
                ASSERT_EQ(f.isDecorous, want.accept) << round;
                ASSERT_EQ(f.isFacePosePositive, want.positive) << round;
                faces += 1;
            }
        }
        for (int32_t i = 0; i < r.mainObjectCnt; ++i) {
            const kyvora::ObjectInfo& o = fa.mainAnimals[i];
            ASSERT_EQ(o.isFaceDecorous, c.mainAnimalDecorous.at(o.objectID)) << round;
        }
        // The main lists in the order of the plain stable sorts.
        sorted += ExpectPlainOrders(fa, r, c, "round " + std::to_string(round));
        if (::testing::Test::HasFailure()) return;
        compared += 1;
    }
    EXPECT_GT(compared, 100);
    EXPECT_GT(faces, 100);
    EXPECT_GT(sorted, 150);
}

// ---- the composition inputs of a quiet frame ----------------------------------

// The composition list as first built: the main persons' and the main
// animals' whole records one after the other, then the insertion sort by
// body area record by record.
int32_t PlainCompositionList(const FrameInfoAssessment& fa, int32_t l, int32_t j, kyvora::ObjectInfo* out) {
    for (int32_t i = 0; i < l; ++i) out[i] = fa.mainPersons[i];
    for (int32_t i = 0; i < j; ++i) out[l + i] = fa.mainAnimals[i];
    const int32_t n = l + j;
    for (int32_t i = 1; i < n; ++i) {
        const kyvora::ObjectInfo cur = out[i];
        int32_t k = i;
        while (k > 0 && out[k - 1].bodyArea < cur.bodyArea) {
            out[k] = out[k - 1];
            --k;
        }
        out[k] = cur;
    }
    return n;
}

kyvora::ObjectInfo BoxRecord(const KyBox& faceBox) {
    kyvora::ObjectInfo o{};
    o.faceBox = faceBox;
    return o;
}

int32_t PlainFaceWidth(const KyBox& b, int32_t angle) {
    const int64_t w = (angle == 0 || angle == 180) ? int64_t{b.x2} - b.x1 : int64_t{b.y2} - b.y1;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(w)));
}

bool SameFloats(const float* a, const float* b, int n) {
    for (int k = 0; k < n; ++k) {
        if (!SameBits(a[k], b[k])) return false;
    }
    return true;
}

// With the debug lines off the composition list takes only the body area
// and the mass point of each subject, in the sorted order found from the
// keys: the very fields, and the measures of the whole records sorted
// plainly (the one pass of the measures leaves the subjects' own distances
// in the list alone: nothing reads them). The animals' face records
// as built aside; the boxes of the face and animal records and the widths,
// centres and areas worked out of them as from the input's boxes. Each
// engine runs many frames, so slots hold earlier ones.
TEST(AssessmentFastPaths2, QuietCompositionListAsTheWholeRecordsSorted) {
    Draw d(16);
    SwitchGuard guard;
    int32_t lists = 0;
    int32_t reordered = 0;
    int32_t mixed = 0;
    int32_t animalFaces = 0;
    int32_t sortedLists = 0;
    for (int engine = 0; engine < 60; ++engine) {
        const int32_t mode = d.OneIn(2) ? KY_SCENE_MODE_DEFAULT : kFor99Mode;
        FrameInfoAssessment fa;
        ASSERT_EQ(fa.Init(mode), KY_OK);
        if (d.OneIn(2)) d.Params(fa);
        for (int round = 0; round < 40; ++round) {
            kytest::Frame frame(0, 0);
            const bool tame = d.OneIn(2);
            FillFrame(d, frame.in(), tame ? 640 : d.Side(640), tame ? 480 : d.Side(480), tame);
            if (tame && d.OneIn(2)) {
                // Animals well inside the frame, as the full frame's.
                for (int32_t i = 0; i < KY_MAX_ANIMAL; ++i) {
                    KyAnimal& a = frame.in().object.animal[i];
                    const int32_t x = d.Int(640 / 4, 640 / 2);
                    const int32_t y = d.Int(480 / 4, 480 / 2);
                    const int32_t s = d.Int(30, 60);
                    a.faceBox = KyBox{x, y, x + s, y + s, 0};
                    a.bodyBox = KyBox{x - s / 2, y, x + d.Int(s, 2 * s), y + d.Int(s, 2 * s), 0};
                    a.hasFace = a.hasBody = 1;
                }
            }
            if (d.OneIn(3)) {
                // Ties of persons with animals and among them.
                const int32_t np = std::min<int32_t>(std::max<int32_t>(int32_t{frame.in().object.personCnt}, 0), KY_MAX_PERSON);
                for (int32_t i = 0; i < np; ++i) {
                    KyPerson& p = frame.in().object.person[i];
                    if (d.OneIn(2)) p.bodyBox = frame.in().object.animal[d.Int(0, KY_MAX_ANIMAL - 1)].bodyBox;
                    if (d.OneIn(2)) p.bodyArea = static_cast<float>(kyvora::BoxArea(p.bodyBox));
                }
            }
            AlgoInput in = frame.in();
            kytest::Info info;
            if (fa.IntegrateInfoAssessment(in, info.rec()) != KY_OK) continue;
            const IntegrateInfo& r = info.rec();
            const int32_t l = r.mainPersonCnt;
            const int32_t j = r.mainObjectCnt;
            const int32_t fm = r.faceNum;
            for (int32_t i = 0; i < j; ++i) {
                ASSERT_TRUE(SameFace(fa.compositionFaces[fm + i], PlainAnimalFace(fa.mainAnimals[i])))
                    << engine << "/" << round << " animal " << i;
                animalFaces += 1;
            }
            // The main lists in the order of the plain stable sorts.
            sortedLists += ExpectPlainOrders(fa, r, CountPlainly(fa, frame.in()),
                                             std::to_string(engine) + "/" + std::to_string(round));
            if (::testing::Test::HasFailure()) return;
            // The boxes and what is worked out of them, against the input's.
            for (int32_t k = 0; k < fm; ++k) {
                const kyvora::FaceInfo& f = fa.mainFaces[k];
                const KyBox b = in.object.person[f.faceID - 1].faceBox;
                ASSERT_TRUE(std::memcmp(&f.faceBox, &b, sizeof(KyBox)) == 0 && f.faceWidth == PlainFaceWidth(b, in.angle) &&
                            SameFloats(f.faceCenter, PlainAnimalFace(BoxRecord(b)).faceCenter, 2))
                    << engine << "/" << round << " face " << k;
            }
            for (int32_t k = 0; k < r.validNoMainCnt && k < 10; ++k) {
                const kyvora::FaceInfo& f = fa.validNoMainFaces[k];
                if (f.faceID < 1 || f.faceID > KY_MAX_PERSON) continue;
                const KyBox b = in.object.person[f.faceID - 1].faceBox;
                if (std::memcmp(&f.faceBox, &b, sizeof(KyBox)) != 0) continue;  // an earlier frame's slot
                ASSERT_TRUE(SameFloats(f.faceCenter, PlainAnimalFace(BoxRecord(b)).faceCenter, 2))
                    << engine << "/" << round << " face " << k;
            }
            for (int32_t k = 0; k < j; ++k) {
                const kyvora::ObjectInfo& o = fa.mainAnimals[k];
                const KyAnimal& a = in.object.animal[o.objectID - 100];
                const float faceArea = static_cast<float>(kyvora::BoxArea(a.faceBox));
                const int32_t bodyArea = kyvora::BoxArea(a.bodyBox);
                const float body = (a.hasBody == 0 && bodyArea < 0) ? faceArea : static_cast<float>(bodyArea);
                ASSERT_TRUE(std::memcmp(&o.faceBox, &a.faceBox, sizeof(KyBox)) == 0 &&
                            std::memcmp(&o.bodyBox, &a.bodyBox, sizeof(KyBox)) == 0 && SameBits(o.faceArea, faceArea) &&
                            SameBits(o.bodyArea, body) &&
                            o.faceWidth == (a.hasFace != 0 ? PlainFaceWidth(a.faceBox, in.angle) : 0))
                    << engine << "/" << round << " animal " << k;
            }
            if (l + j == 0) continue;
            kyvora::ObjectInfo plain[20];
            const int32_t n = PlainCompositionList(fa, l, j, plain);
            bool moved = false;
            for (int32_t p = 0; p < n; ++p) {
                const int32_t id = p < l ? fa.mainPersons[p].objectID : fa.mainAnimals[p - l].objectID;
                moved = moved || plain[p].objectID != id;
            }
            reordered += moved ? 1 : 0;
            mixed += (l > 0 && j > 0) ? 1 : 0;
            const int32_t H = fa.mFrameHeight;
            const int32_t W = fa.mFrameWidth;
            kyvora::FrameComposition& fc = fa.frameComposition;
            const float ip = fc.InterestPointsToObjectDis(plain, n, H, W);
            const float cd = fc.CenterToObjectDis(plain, n, H, W);
            const float tl = fc.RulesOfThirdToObjectDis(plain, n, H, W);
            const float dl = fc.RulesOfDiagonalToObjectDis(plain, n, H, W);
            float spread[2] = {0.0f, 0.0f};
            ASSERT_EQ(fc.MultiObjectPositionStdDeviation(plain, n, H, W, spread, 2), KY_OK);
            const float closeness = fc.FrameObjectPostionCloseness(plain, n);
            for (int32_t p = 0; p < n; ++p) {
                const kyvora::ObjectInfo& got = fa.compositionObjects[p];
                const kyvora::ObjectInfo& want = plain[p];
                ASSERT_TRUE(SameBits(got.bodyArea, want.bodyArea) && SameFloats(got.massPoint, want.massPoint, 2))
                    << engine << "/" << round << " place " << p;
            }
            ASSERT_TRUE(SameBits(r.interestPointsDis, ip) && SameBits(r.centerDis, cd) &&
                        SameBits(r.thirdLinesDis, tl) && SameBits(r.diagonalLinesDis, dl))
                << engine << "/" << round;
            ASSERT_TRUE(SameBits(r.stdMultiPersonMass[0], spread[0]) && SameBits(r.stdMultiPersonMass[1], spread[1]))
                << engine << "/" << round;
            ASSERT_TRUE(SameBits(r.objectPosCloseness, closeness)) << engine << "/" << round;
            lists += 1;
        }
    }
    EXPECT_GT(lists, 300);
    EXPECT_GT(reordered, 100);
    EXPECT_GT(mixed, 100);
    EXPECT_GT(animalFaces, 600);
    EXPECT_GT(sortedLists, 600);
}

// With the debug lines off a frame writes exactly the lines other than debug
// lines that it writes with them on, in the same order (the size error of
// the persons' centre distance among them).
TEST(AssessmentFastPaths2, QuietFrameWritesTheLoggedFramesOtherLines) {
    Draw d(17);
    SwitchGuard guard;
    int32_t withLines = 0;
    int32_t sizeErrors = 0;
    for (int round = 0; round < 1500; ++round) {
        const int32_t mode = d.OneIn(2) ? KY_SCENE_MODE_DEFAULT : kFor99Mode;
        FrameInfoAssessment quiet;
        FrameInfoAssessment logged;
        ASSERT_EQ(quiet.Init(mode), KY_OK);
        if (d.OneIn(2)) d.Params(quiet);
        ASSERT_EQ(logged.Init(mode), KY_OK);
        logged.SetParams(quiet.mParams);
        kytest::Frame frame(0, 0);
        const bool tame = d.OneIn(2);
        int32_t W = tame ? 640 : d.Side(640);
        int32_t H = tame ? 480 : d.Side(480);
        FillFrame(d, frame.in(), W, H, tame);
        if (mode != KY_SCENE_MODE_DEFAULT && d.OneIn(4)) {
            // A mirrored frame (negative sides, negative boxes): its normalised
            // boxes can be inside, so it has main persons and a size error.
            W = d.OneIn(2) ? -640 : 640;
            H = (W > 0 || d.OneIn(2)) ? -480 : 480;
            AlgoInput& in = frame.in();
            in.width = W;
            in.height = H;
            for (int32_t i = 0; i < KY_MAX_PERSON; ++i) {
                KyPerson& p = in.object.person[i];
                const int32_t x = d.Int(200, 300) * (W < 0 ? -1 : 1);
                const int32_t y = d.Int(150, 250) * (H < 0 ? -1 : 1);
                const int32_t s = d.Int(10, 40);
                p.faceBox = KyBox{x, y, x + (W < 0 ? -s : s), y + (H < 0 ? -s : s), 0};
                p.faceArea = static_cast<float>(s * s);
                p.bodyArea = static_cast<float>(4 * s * s);
            }
        }
        AlgoInput inQuiet = frame.in();
        AlgoInput inLogged = frame.in();
        kytest::Info a;
        kytest::Info b;
        std::vector<kytest::LogLine> quietLines;
        std::vector<kytest::LogLine> loggedLines;
        {
            kytest::LogCapture cap;
            (void)quiet.IntegrateInfoAssessment(inQuiet, a.rec());
            quietLines = cap.Lines();
        }
        kyvora::GetCommonInternalSwitch().printLog.store(1);
        {
            kytest::LogCapture cap;
            (void)logged.IntegrateInfoAssessment(inLogged, b.rec());
            loggedLines = cap.Lines();
        }
        kyvora::GetCommonInternalSwitch().printLog.store(0);
        std::vector<std::string> want;
        for (const kytest::LogLine& line : loggedLines) {
            if (line.prio != ANDROID_LOG_DEBUG) want.push_back(line.msg);
        }
        std::vector<std::string> got;
        for (const kytest::LogLine& line : quietLines) got.push_back(line.msg);
        ASSERT_EQ(got, want) << "round " << round;
        withLines += got.empty() ? 0 : 1;
        for (const std::string& m : got) {
            sizeErrors += m.find(kytest::LogCapture::LinePrefix("CenterDisPersonFor99", 267)) == 0 ? 1 : 0;
        }
    }
    EXPECT_GT(withLines, 100);
    EXPECT_GT(sizeErrors, 10);
}

TEST(AssessmentFastPaths2, SceneClassAsThePlainLookup) {
    Draw d(15);
    static const int32_t oddLabels[] = {-1, 0, 118, 121, 255, 256, 257, INT32_MAX, INT32_MIN, 1000};
    static const int32_t oddPriorities[] = {0, -1, 1, INT32_MAX, INT32_MIN};
    for (int round = 0; round < 1500; ++round) {
        // A map of a few labels with small priorities (ties), or the defaults.
        kyvora::SceneThemeMaps maps;
        if (d.OneIn(10)) {
            maps.sceneCategoryPriority = kyvora::LabelTables::DefaultScenePriority();
        } else {
            const int32_t n = d.Int(0, 12);
            for (int32_t i = 0; i < n; ++i) {
                const int32_t label = d.OneIn(4) ? d.Pick(oddLabels) : d.Int(0, 130);
                maps.sceneCategoryPriority[label] = d.OneIn(6) ? d.Pick(oddPriorities) : d.Int(-3, 6);
            }
        }
        FrameInfoAssessment fa;
        ASSERT_EQ(fa.Init(d.OneIn(2) ? KY_SCENE_MODE_DEFAULT : kFor99Mode), KY_OK);
        fa.SetSceneThemeParams(maps);
        if (d.OneIn(4)) fa.SetSceneThemeParams(fa.mSceneMaps);  // its own maps again
        for (int k = 0; k < 4; ++k) {
            kytest::Frame frame(0, 0);
            AlgoInput& in = frame.in();
            in.width = 640;
            in.height = 480;
            static const uint32_t counts[] = {0, 1, 2, 3, 4, 5, 6, 0xFFFFFFFFu};
            in.scene.cnt = d.Pick(counts);
            for (int32_t i = 0; i < KY_MAX_SCENE; ++i) {
                // Labels of the map (so priorities meet), others, repeats.
                int32_t label = d.Int(0, 130);
                if (d.OneIn(3) && !maps.sceneCategoryPriority.empty()) {
                    auto it = maps.sceneCategoryPriority.begin();
                    std::advance(it, d.Next() % maps.sceneCategoryPriority.size());
                    label = it->first;
                } else if (d.OneIn(4)) {
                    label = d.Pick(oddLabels);
                } else if (i > 0 && d.OneIn(5)) {
                    label = in.scene.entry[i - 1].label;
                }
                in.scene.entry[i].label = label;
            }
            kytest::Info info;
            ASSERT_EQ(fa.IntegrateInfoAssessment(in, info.rec()), KY_OK);
            ASSERT_EQ(int32_t{info.rec().sceneCls}, PlainSceneClass(maps.sceneCategoryPriority, in.scene))
                << "round " << round << " frame " << k;
        }
    }
}

}  // namespace
