// The face measures' fast forms against their straightforward versions
// (kept below, or the library's logged forms, which run the code as it was),
// bit for bit: the composition face records the driver writes for the main
// animals, the quiet animal face verdicts (one by one and four at a time),
// the quiet face poses and the average face score.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "assessment/FrameInfoAssessment.h"
#include "composition/FrameComposition.h"
#include "support/CommonInternalSwitch.h"
#include "support/LogCapture.h"
#include "support/PlainAnimalFace.h"
#include "support/PlainFaceScore.h"
#include "support/Records.h"
#include "support/SampleFrames.h"

namespace {

using kysample::PlainAnimalFace;
using kysample::SameFace;

using kyvora::FaceInfo;
using kyvora::FrameComposition;
using kyvora::ObjectInfo;
using kysample::PlainAvgFaceScore;
using kysample::PlainBaseFaceScore;

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }
// Alike, or both NaN: where two NaN operands can meet, the sign follows the
// operand order the compiler gives the sum, here and in the library alike.
bool SameValue(float a, float b) { return SameBits(a, b) || (std::isnan(a) && std::isnan(b)); }

void SetDebugLines(bool on) { kyvora::GetCommonInternalSwitch().printLog.store(on ? 1 : 0); }

// ---- the straightforward forms ---------------------------------------------

// ---- the tests ---------------------------------------------------------------

// Full frames with 0..10 main persons and 0..10 main animals, boxes moved at
// random, over composition records an earlier frame (here: any bytes) left:
// the main animals' face records are fresh records with their fields, with
// the debug lines on and off.
TEST(FaceMeasures, AnimalFaceRecordsAreFreshRecords) {
    std::unique_ptr<kysample::SampleFrame> f = kysample::MakeFullFrame(640, 480);
    kyvora::FrameInfoAssessment fa;
    ASSERT_EQ(fa.Init(KY_SCENE_MODE_DEFAULT), KY_OK);
    std::mt19937 rng(1501);
    auto input = std::make_unique<AlgoInput>();
    int animals = 0;
    for (int round = 0; round < 200; ++round) {
        std::memcpy(static_cast<void*>(input.get()), &f->in, sizeof(AlgoInput));
        AlgoInput& in = *input;
        in.object.personCnt = static_cast<int32_t>(rng() % (KY_MAX_PERSON + 1));
        in.object.animalCnt = (round == 0) ? KY_MAX_ANIMAL : static_cast<int32_t>(rng() % (KY_MAX_ANIMAL + 1));
        for (int32_t i = 0; i < KY_MAX_ANIMAL; ++i) {
            KyAnimal& a = in.object.animal[i];
            const int32_t dx = static_cast<int32_t>(rng() % 41) - 20;
            a.faceBox.x1 += dx;
            a.faceBox.x2 += dx + static_cast<int32_t>(rng() % 3);
            a.faceBox.y2 += static_cast<int32_t>(rng() % 3);
        }
        std::memset(static_cast<void*>(fa.compositionFaces), static_cast<int>(rng() & 0xFF),
                    sizeof(fa.compositionFaces));
        SetDebugLines(round % 4 == 0);
        kytest::Info info;
        const int32_t code = fa.IntegrateInfoAssessment(in, info.rec());
        SetDebugLines(false);
        ASSERT_EQ(code, KY_OK) << "round " << round;
        const int32_t fm = info.rec().faceNum;
        const int32_t j = info.rec().mainObjectCnt;
        for (int32_t i = 0; i < j; ++i) {
            ASSERT_TRUE(SameFace(fa.compositionFaces[fm + i], PlainAnimalFace(fa.mainAnimals[i])))
                << "round " << round << " animal " << i;
            animals += 1;
        }
    }
    EXPECT_GT(animals, 500);
}

// The quiet verdicts against the logged ones (the judgement with its lines)
// over a table of key point layouts whose distances are 0, equal, NaN,
// infinite, huge or tiny, crossed with the thresholds and confidences at
// their edges, then at random; one frame's animals in one call.
TEST(FaceMeasures, QuietAnimalVerdictsMatchTheLoggedOnes) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Layout {
        float p0[2], p1[2], p2[2];
    };
    static const Layout layouts[] = {
        {{5, 5}, {5, 5}, {5, 5}},                    // both distances 0
        {{5, 5}, {9, 5}, {5, 5}},                    // the first 0
        {{9, 5}, {5, 5}, {5, 5}},                    // the second 0
        {{1, 5}, {9, 5}, {5, 5}},                    // equal
        {{-0.0f, 0}, {0, -0.0f}, {0, 0}},            // signed zeros
        {{kNaN, 5}, {5, 5}, {5, 5}},                 // NaN and 0
        {{5, 5}, {5, -kNaN}, {5, 5}},                // 0 and NaN
        {{kNaN, 5}, {5, kNaN}, {5, 5}},              // two NaN
        {{kInf, 5}, {9, 5}, {5, 5}},                 // infinite and finite
        {{kInf, 5}, {kInf, 5}, {kInf, 5}},           // inf - inf
        {{-kInf, 5}, {kInf, 5}, {5, 5}},             // two infinite
        {{3e38f, -3e38f}, {1, 1}, {-3e38f, 3e38f}},  // beyond the float range
        {{1e-40f, 0}, {0, 2e-40f}, {0, 0}},          // subnormal
        {{3, 4}, {6, 8}, {0, 0}},                    // ratio 0.5 exactly
        {{0.6f, 0}, {-1, 0}, {0, 0}},                // ratio at the default threshold
    };
    // The last threshold that a ratio of 0.5 reaches and the first it does
    // not; the last confidence under 0.3 that reaches it and the one below.
    float lastThd = 0.5f;
    while (kyvora::cmp::Reaches(0.5f, std::nextafter(lastThd, kInf))) lastThd = std::nextafter(lastThd, kInf);
    float lastConf = 0.3f;
    while (kyvora::cmp::Reaches(std::nextafter(lastConf, -kInf), 0.3f)) lastConf = std::nextafter(lastConf, -kInf);
    const float thds[] = {0.0f, -0.0f, kNaN, 1.0f, 0.6f, 0.5f, 0.5000005f, kInf, -kInf, 1e-7f,
                          lastThd, std::nextafter(lastThd, kInf)};
    static const float confs[] = {0.3f, 0.0f, kNaN, -0.0f};
    const float pointConfs[] = {0.9f, 0.1f, 0.3f, 0.2999995f, 0.3000005f, kNaN, kInf, 0.0f,
                                lastConf, std::nextafter(lastConf, -kInf)};
    constexpr size_t kPointConfs = sizeof(pointConfs) / sizeof(pointConfs[0]);
    FrameComposition fc;
    std::mt19937 rng(1502);
    KyAnimal animals[KY_MAX_ANIMAL];
    int32_t count = 0;
    int judged = 0;
    auto flush = [&]() {
        const int32_t n = count;
        count = 0;
        uint8_t quiet[KY_MAX_ANIMAL + 1];
        std::memset(quiet, 0xA5, sizeof(quiet));
        fc.AnimalFacesDecorousQuiet(animals, n, quiet);
        EXPECT_EQ(quiet[n], 0xA5) << "written past the count";
        SetDebugLines(true);
        kytest::LogCapture cap;
        for (int32_t k = 0; k < n; ++k) {
            const uint8_t logged = fc.IsAnimalFaceDecorous(animals[k]) ? 1 : 0;
            judged += logged;
            if (quiet[k] != logged) {
                SetDebugLines(false);
                FAIL() << "animal " << k << " of " << n << ": " << int{quiet[k]} << " vs " << int{logged};
            }
        }
        SetDebugLines(false);
    };
    int cases = 0;
    for (const Layout& l : layouts) {
        for (float thd : thds) {
            for (float kPConf : confs) {
                kyvora::IntegrateInfoAlgoParams p = kyvora::DefaultIntegrateInfoAlgoParams();
                p.animalFaceDecorousThd = thd;
                p.kPConf = kPConf;
                // Every other set of thresholds written straight into the
                // group, past the floors taken for the earlier ones.
                if (cases % 24 == 0) {
                    fc.SetParams(p);
                } else {
                    fc.mParams = p;
                }
                for (int round = 0; round < 12; ++round) {
                    KyAnimal& a = animals[count++];
                    std::memset(&a, 0, sizeof(a));
                    a.hasFace = static_cast<uint8_t>(round == 0 ? 0 : (round == 1 ? 2 : 1));
                    const float* pts[3] = {l.p0, l.p1, l.p2};
                    for (int k = 0; k < 5; ++k) {
                        const bool swap = round % 3 == 2;  // the two side points exchanged
                        const float* pt = pts[k < 3 ? (swap && k < 2 ? 1 - k : k) : rng() % 3];
                        a.keyPoints[k].x = pt[0];
                        a.keyPoints[k].y = pt[1];
                        a.keyPoints[k].conf = (round < 4) ? 0.9f : pointConfs[rng() % kPointConfs];
                    }
                    if (count == KY_MAX_ANIMAL || rng() % 4 == 0) flush();
                    cases += 1;
                }
                flush();
                if (HasFailure()) return;
            }
        }
    }
    EXPECT_GT(judged, 200);
    EXPECT_GT(cases, 5000);
}

// The quiet verdicts four animals at a time against the logged ones, with
// animals of every kind side by side in one call: points on whole pixels
// (whose squared distances are float values), whole pixels far apart
// (squares past 2^24 that a float does not hold, and ones it holds),
// fractions, NaN and infinite coordinates, confidences and ratios at the
// default thresholds' edges, a threshold at one animal's own ratio, and
// every count up to a full frame.
TEST(FaceMeasures, QuietAnimalVerdictsInGroupsMatchTheLoggedOnes) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    FrameComposition fc;
    const kyvora::IntegrateInfoAlgoParams p = kyvora::DefaultIntegrateInfoAlgoParams();
    std::mt19937 rng(1504);
    auto coordinate = [&](float base) -> float {
        switch (rng() % 8) {
            case 0: return base + static_cast<float>(rng() % 4097);           // whole, squares past 2^24
            case 1: return base + static_cast<float>(rng() % 1024) * 4096.0f;  // whole, exact large squares
            case 2: return base + static_cast<float>(rng() % 1000) / 7.0f;    // fractions
            case 3: return (rng() % 2 == 0) ? kNaN : ((rng() % 2 == 0) ? kInf : -kInf);
            default: return base + static_cast<float>(rng() % 41);            // whole pixels nearby
        }
    };
    const float confs[] = {0.9f, p.kPConf, std::nextafter(p.kPConf, -kInf), std::nextafter(p.kPConf, kInf),
                           p.kPConf - 1e-6f, kNaN, 0.0f};
    int judged = 0;
    int front = 0;
    for (int round = 0; round < 4000; ++round) {
        KyAnimal animals[KY_MAX_ANIMAL];
        const int32_t n = static_cast<int32_t>(rng() % (KY_MAX_ANIMAL + 1));
        for (int32_t i = 0; i < n; ++i) {
            KyAnimal& a = animals[i];
            std::memset(&a, 0, sizeof(a));
            a.hasFace = static_cast<uint8_t>(rng() % 8 == 0 ? rng() % 3 : 1);
            const float cx = static_cast<float>(rng() % 640);
            const float cy = static_cast<float>(rng() % 480);
            for (int k = 0; k < 5; ++k) {
                a.keyPoints[k].x = (k == 2) ? cx : coordinate(cx);
                a.keyPoints[k].y = (k == 2) ? cy : coordinate(cy);
                a.keyPoints[k].conf = (rng() % 3 == 0) ? confs[rng() % 7] : 0.9f;
            }
            if (rng() % 6 == 0) {
                // the side points at a ratio of the threshold or one step off it
                const float d = 10.0f + static_cast<float>(rng() % 200);
                float r = p.animalFaceDecorousThd;
                if (rng() % 2 == 0) r = std::nextafter(r, (rng() % 2 == 0) ? kInf : -kInf);
                a.keyPoints[0].x = cx - d;
                a.keyPoints[0].y = cy;
                a.keyPoints[1].x = cx + d * r;
                a.keyPoints[1].y = cy;
            }
            if (rng() % 10 == 0) a.keyPoints[rng() % 2] = a.keyPoints[2];  // a side point on the centre
        }
        kyvora::IntegrateInfoAlgoParams q = kyvora::DefaultIntegrateInfoAlgoParams();
        if (n > 0 && round % 2 == 1) {
            // The threshold the greatest one that the ratio of one animal
            // (fractional points, measured here in double) reaches: a
            // distance one step off turns its verdict.
            KyAnimal& a = animals[rng() % n];
            a.hasFace = 1;
            for (int k = 0; k < 3; ++k) {
                a.keyPoints[k].x = static_cast<float>(rng() % 64000) / 97.0f;
                a.keyPoints[k].y = static_cast<float>(rng() % 48000) / 89.0f;
                a.keyPoints[k].conf = 0.9f;
            }
            const KyKeyPoint* kp = a.keyPoints;
            auto dist = [&](int k) {
                const double dx = static_cast<double>(kp[k].x) - kp[2].x;
                const double dy = static_cast<double>(kp[k].y) - kp[2].y;
                return static_cast<float>(std::sqrt(dx * dx + dy * dy));
            };
            const float d0 = dist(0);
            const float d1 = dist(1);
            const float ratio = (d0 > d1) ? d1 / d0 : d0 / d1;
            float t = ratio;
            while (kyvora::cmp::Reaches(ratio, std::nextafter(t, kInf))) t = std::nextafter(t, kInf);
            q.animalFaceDecorousThd = t;
        }
        fc.SetParams(q);
        uint8_t quiet[KY_MAX_ANIMAL + 1];
        std::memset(quiet, 0xA5, sizeof(quiet));
        fc.AnimalFacesDecorousQuiet(animals, n, quiet);
        ASSERT_EQ(quiet[n], 0xA5) << "written past the count, round " << round;
        SetDebugLines(true);
        kytest::LogCapture cap;
        for (int32_t k = 0; k < n; ++k) {
            const uint8_t logged = fc.IsAnimalFaceDecorous(animals[k]) ? 1 : 0;
            if (quiet[k] != logged) {
                SetDebugLines(false);
                FAIL() << "round " << round << " animal " << k << " of " << n << ": " << int{quiet[k]} << " vs "
                       << int{logged};
            }
            judged += 1;
            front += logged;
        }
        SetDebugLines(false);
    }
    EXPECT_GT(judged, 15000);
    EXPECT_GT(front, 1500);
}

// The quiet face poses against the logged judgement, face by face, with
// the windows taken when the group was set and with pose fields or the side
// factor (read where the scores are taken) written straight into the group
// since (one field, or all of them):
// every device angle, window edges at and past the int32 range, side
// factors NaN and infinite, poses at the windows' edges and at the extremes,
// and every count up to a full frame.
TEST(FaceMeasures, QuietFacePosesMatchTheLoggedOnes) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    static const int32_t angles[] = {0, 90, 180, 270, 45, -90, 360};
    static const int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
    static const float lambdas[] = {0.5f, 0.0f, -0.0f, kNaN, kInf, -kInf, 1e-30f, 3e38f};
    using Params = kyvora::IntegrateInfoAlgoParams;
    using Field = int32_t Params::*;
    static const Field kFields[12] = {&Params::facePosePitchBase,     &Params::facePoseYawBase,
                                      &Params::facePoseRollBase0,     &Params::facePoseRollBase90,
                                      &Params::facePoseRollBase180,   &Params::facePoseRollBase270,
                                      &Params::facePosePitchRange,    &Params::facePoseYawRange,
                                      &Params::facePoseRollRange,     &Params::facePosePitchRangeMax,
                                      &Params::facePoseYawRangeMax,   &Params::facePoseRollRangeMax};
    std::mt19937 rng(1505);
    auto field = [&](int32_t plain) -> int32_t {
        switch (rng() % 6) {
            case 0: return extremes[rng() % 7];
            case 1: return static_cast<int32_t>(rng() % 181) - 90;
            default: return plain;
        }
    };
    auto pose = [&](int32_t centre) -> int32_t {
        switch (rng() % 6) {
            case 0: return extremes[rng() % 7];
            case 1: return static_cast<int32_t>(rng() % 361) - 180;
            default: {
                // around the centre, within the int32 range
                const int64_t v = static_cast<int64_t>(centre) + static_cast<int64_t>(rng() % 81) - 40;
                return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
            }
        }
    };
    FrameComposition fc;
    int faces = 0;
    int stale = 0;
    for (int round = 0; round < 6000; ++round) {
        const kyvora::IntegrateInfoAlgoParams plain = kyvora::DefaultIntegrateInfoAlgoParams();
        kyvora::IntegrateInfoAlgoParams p = plain;
        if (round % 4 != 0) {
            for (Field f : kFields) p.*f = field(p.*f);
            if (rng() % 3 == 0) p.faceSideLambda = lambdas[rng() % 8];
        }
        fc.SetParams(p);
        switch (round % 3) {
            case 1:  // one field or the side factor written since
                if (rng() % 4 == 0) {
                    fc.mParams.faceSideLambda = lambdas[rng() % 8];
                } else {
                    const Field f = kFields[rng() % 12];
                    const int32_t now = fc.mParams.*f;
                    fc.mParams.*f = field(now == INT32_MAX ? INT32_MIN : now + 1);
                }
                stale += 1;
                break;
            case 2:  // another group written whole since
                fc.mParams = plain;
                stale += 1;
                break;
            default:
                break;
        }
        const int32_t angle = angles[rng() % 7];
        const int32_t n = static_cast<int32_t>(rng() % 11);
        int32_t poses[10][3];
        for (int32_t k = 0; k < n; ++k) {
            poses[k][0] = pose(fc.mParams.facePosePitchBase);
            poses[k][1] = pose(fc.mParams.facePoseYawBase);
            poses[k][2] = pose(angle == 0 ? fc.mParams.facePoseRollBase0 : 0);
        }
        float scores[11];
        uint8_t accept[11];
        uint8_t positive[11];
        std::memset(scores, 0xA5, sizeof(scores));
        std::memset(accept, 0xA5, sizeof(accept));
        std::memset(positive, 0xA5, sizeof(positive));
        fc.FacePosesSmoothQuiet(poses, n, angle, scores, accept, positive);
        const uint32_t untouched = 0xA5A5A5A5u;
        ASSERT_TRUE(std::memcmp(&scores[n], &untouched, 4) == 0 && accept[n] == 0xA5 && positive[n] == 0xA5)
            << "written past the count, round " << round;
        SetDebugLines(true);
        kytest::LogCapture cap;
        for (int32_t k = 0; k < n; ++k) {
            uint8_t wantAccept = 0;
            uint8_t wantPositive = 0;
            const float want =
                fc.FacePoseSmoothForDecorousScore(poses[k][0], poses[k][1], poses[k][2], angle, wantAccept, wantPositive);
            if (!SameValue(scores[k], want) || accept[k] != wantAccept || positive[k] != wantPositive) {
                SetDebugLines(false);
                FAIL() << "round " << round << " angle " << angle << " face " << k << ": " << scores[k] << " "
                       << int{accept[k]} << " " << int{positive[k]} << " vs " << want << " " << int{wantAccept} << " "
                       << int{wantPositive};
            }
            faces += 1;
        }
        SetDebugLines(false);
    }
    EXPECT_GT(faces, 25000);
    EXPECT_GT(stale, 3000);
}

// The average face score with the debug lines off (the base scores inline)
// and on, and the base score of every face, against the plain forms on
// random faces and thresholds: smiles at and around the thresholds, NaN and
// infinite scores, areas and lambdas, both flags of every kind.
TEST(FaceMeasures, AverageFaceScoreMatchesThePlainOne) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    static const float odd[] = {kNaN, -kNaN,      kInf,       -kInf, 0.0f,   -0.0f,
                                0.8f, 0.7999995f, 0.8000005f, 0.95f, 1e-40f, 3e38f};
    static const float areas[] = {0.05f, 0.05f, 0.02f, 0.0f, -0.0f, kNaN, kInf, 1e-7f, 3e38f, 0.3f};
    std::mt19937 rng(1503);
    auto value = [&](float lo, float hi) {
        return (rng() % 5 == 0) ? odd[rng() % (sizeof(odd) / sizeof(odd[0]))]
                                : std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    FrameComposition fc;
    int scored = 0;
    for (int round = 0; round < 6000; ++round) {
        kyvora::IntegrateInfoAlgoParams p = kyvora::DefaultIntegrateInfoAlgoParams();
        if (round % 3 != 0) {
            p.smileConf = value(0.0f, 1.0f);
            p.facePositiveSmileMinThd = value(0.0f, 1.0f);
            p.faceSideSmileMinThd = value(0.0f, 1.0f);
            p.facePositiveNoSmileLambda = value(-1.0f, 1.0f);
            p.facePositiveNoSmileNoOpenEyeLambda = value(-1.0f, 1.0f);
            p.faceSideSmileNoOpenEyeLambda = value(-1.0f, 1.0f);
            p.faceSideNoSmileNoOpenEyeLambda = value(-1.0f, 1.0f);
        }
        fc.SetParams(p);
        const int32_t n = static_cast<int32_t>(rng() % 21);
        FaceInfo faces[20];
        for (int32_t i = 0; i < n; ++i) {
            FaceInfo& f = faces[i];
            f = FaceInfo{};
            f.faceID = static_cast<int32_t>(rng() % 100);
            f.hasFace = static_cast<uint8_t>(rng() % 4 == 0 ? rng() % 3 : 1);
            f.isDecorous = static_cast<uint8_t>(rng() % 4 == 0 ? rng() % 3 : 1);
            f.isOpenEye = static_cast<uint8_t>(rng() % 3);
            f.isFacePosePositive = static_cast<uint8_t>(rng() % 3);
            f.smileScore = value(0.0f, 1.0f);
            f.decorousScore = value(0.0f, 1.0f);
            f.faceArea = (rng() % 3 == 0) ? areas[rng() % 10] : static_cast<float>(rng() % 1000) / 5000.0f;
            if (round % 2 == 1) f.faceArea = (rng() % 6 == 0) ? static_cast<float>(rng() % 3) * 1e-4f : 0.04f;
            ASSERT_TRUE(SameValue(fc.GetBaseFaceScore(f), PlainBaseFaceScore(p, f))) << round << " face " << i;
        }
        const int32_t mainCnt = static_cast<int32_t>(rng() % 12);
        const int32_t validNoMain = static_cast<int32_t>(rng() % 4);
        const int32_t noValid = static_cast<int32_t>(rng() % 4);
        if (n > 0) {
            ASSERT_TRUE(SameValue(fc.CalculateFaceAreaStd(faces, n), kysample::PlainFaceAreaStd(faces, n))) << round;
        }
        const float want = PlainAvgFaceScore(fc, faces, n, mainCnt, validNoMain, noValid);
        const float quiet = fc.FrameAvgFaceScore(faces, n, mainCnt, validNoMain, noValid);
        ASSERT_TRUE(SameValue(quiet, want)) << round << ": " << quiet << " vs " << want;
        if (round % 10 == 0) {
            SetDebugLines(true);
            float logged = 0.0f;
            {
                kytest::LogCapture cap;
                logged = fc.FrameAvgFaceScore(faces, n, mainCnt, validNoMain, noValid);
            }
            SetDebugLines(false);
            ASSERT_TRUE(SameValue(logged, want)) << round << ": " << logged << " vs " << want;
        }
        scored += (want != 0.0f && !std::isnan(want)) ? 1 : 0;
    }
    EXPECT_GT(scored, 3000);
}

}  // namespace
