// Results at exact edges: a main animal without a face after one with a
// face, animal face decorousness with both side points on the central point,
// and the one tolerance of "reaches" at exactly 1e-6.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <kyvora/kyvora.h>

#include "assessment/FrameInfoAssessment.h"
#include "composition/FrameComposition.h"
#include "support/LogCapture.h"
#include "support/Records.h"
#include "support/Tolerance.h"

namespace {

constexpr int32_t kW = 1920;
constexpr int32_t kH = 1080;
constexpr int32_t kFor99Mode = 5;

KyBox Box(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { return KyBox{x1, y1, x2, y2, 0}; }

// ---- a main animal without a face ----------------------------------------

// One main person (face 100 px wide, centre (810, 540)) and one main animal
// without a face whose face box is centred 400 px to the right.
void PersonBesideFacelessAnimal(AlgoInput& in) {
    in.object.personCnt = 1;
    KyPerson& p = in.object.person[0];
    p.personID = 1;
    p.hasFace = 1;
    p.isOpenEye = 1;
    p.faceArea = 0.01f;  // the host's share in the For99 modes
    p.faceBox = Box(760, 490, 860, 590);
    in.object.animalCnt = 1;
    KyAnimal& a = in.object.animal[0];
    a.objectID = 21;
    a.hasBody = 1;
    a.faceBox = Box(1160, 490, 1260, 590);
    a.bodyBox = Box(1100, 400, 1400, 800);
}

// One main animal with a face 300 px wide.
void AnimalWithWideFace(AlgoInput& in) {
    in.object.animalCnt = 1;
    KyAnimal& a = in.object.animal[0];
    a.objectID = 22;
    a.hasFace = 1;
    a.faceBox = Box(810, 390, 1110, 690);
}

float Intimacy(void* handle, kytest::Frame& frame) {
    kytest::Info info;
    EXPECT_EQ(KyAlgoIntegrateInfo(handle, &frame.in(), &info.rec()), KY_OK);
    EXPECT_EQ(+info.rec().mainObjectCnt, 1);  // a copy: no reference to a packed field
    return info.rec().faceIntimacy;
}

TEST(FacelessAnimal, CountsWithWidthZeroAfterAnAnimalWithAFace) {
    kytest::Frame facelessFrame(kW, kH);
    PersonBesideFacelessAnimal(facelessFrame.in());
    kytest::Frame wideFrame(kW, kH);
    AnimalWithWideFace(wideFrame.in());

    void* fresh = nullptr;
    ASSERT_EQ(KyAlgoInit(&fresh, kFor99Mode), KY_OK);
    // (100 + 0) / 400 of the face width sum over the largest face distance
    EXPECT_FLOAT_EQ(Intimacy(fresh, facelessFrame), 25.0f);
    EXPECT_EQ(KyAlgoDeInit(fresh), KY_OK);

    void* used = nullptr;
    ASSERT_EQ(KyAlgoInit(&used, kFor99Mode), KY_OK);
    EXPECT_GT(Intimacy(used, wideFrame), 0.0f);
    // The earlier animal's 300 px width must not count: (100 + 300) / 400
    // would give 83.33.
    EXPECT_FLOAT_EQ(Intimacy(used, facelessFrame), 25.0f);
    EXPECT_EQ(KyAlgoDeInit(used), KY_OK);
}

// ---- animal face decorousness --------------------------------------------

// An animal whose five key points are confident; points 0 and 1 (the sides)
// at the given x, point 2 (the centre) at x 100, all on one row.
KyAnimal AnimalWithSides(float side0X, float side1X, float conf) {
    KyAnimal a;
    std::memset(&a, 0, sizeof(a));
    a.hasFace = 1;
    const float xs[5] = {side0X, side1X, 100.0f, 100.0f, 100.0f};
    for (int i = 0; i < 5; ++i) a.keyPoints[i] = KyKeyPoint{xs[i], 100.0f, conf};
    return a;
}

TEST(AnimalFaceDecorous, BothSidesOnTheCentreIsNeverDecorous) {
    struct Row {
        float side0X, side1X, threshold;
        bool decorous;
    } rows[] = {
        {100.0f, 100.0f, 0.5f, false},                                 // both distances 0: no ratio
        {100.0f, 100.0f, 0.0f, false},                                 // ... whatever the threshold
        {100.0f, 100.0f, -1.0f, false}, {100.0f, 110.0f, 0.0f, true},  // one distance 0: ratio 0 reaches 0
        {100.0f, 110.0f, 0.5f, false},  {90.0f, 110.0f, 0.5f, true},   // ratio 1
    };
    for (const Row& r : rows) {
        kyvora::FrameComposition fc;
        fc.mParams.animalFaceDecorousThd = r.threshold;
        EXPECT_EQ(fc.IsAnimalFaceDecorous(AnimalWithSides(r.side0X, r.side1X, 1.0f)), r.decorous)
            << r.side0X << " " << r.side1X << " threshold " << r.threshold;
    }
}

// ---- "reaches": greater, or within 1e-6 ------------------------------------

TEST(Tolerance, ReachesAtExactlyTheTolerance) {
    const float tol = 1e-6f;  // the float nearest 1e-6, just below it
    const float above = std::nextafter(tol, 1.0f);
    struct Row {
        float v, t;
        bool near, reaches, atMost;
    } rows[] = {
        {0.0f, tol, true, true, true},                                         // the difference is exactly 1e-6f
        {tol, 0.0f, true, true, true},     {0.0f, above, false, false, true},  // just beyond the tolerance
        {above, 0.0f, false, true, false}, {0.5f, 0.5f, true, true, true},    {0.25f, 0.5f, false, false, true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(kyvora::cmp::Near(r.v, r.t), r.near) << r.v << " " << r.t;
        EXPECT_EQ(kyvora::cmp::Reaches(r.v, r.t), r.reaches) << r.v << " " << r.t;
        EXPECT_EQ(kyvora::cmp::AtMost(r.v, r.t), r.atMost) << r.v << " " << r.t;
    }
    // The face filter's own tolerance, at its edge.
    EXPECT_TRUE(kyvora::cmp::Within(1e-5f, kyvora::cmp::kFaceFilterTolerance));
    EXPECT_FALSE(kyvora::cmp::Within(std::nextafter(1e-5f, 1.0f), kyvora::cmp::kFaceFilterTolerance));
}

TEST(Tolerance, KeyPointConfidenceZeroReachesAConfidenceThresholdOf1e6) {
    // Confidences 0 against kPConf 0.000001: within 1e-6, so every key point
    // is confident and the two equal side distances make a front face.
    for (const float kPConf : {1e-6f, std::nextafter(1e-6f, 1.0f)}) {
        kyvora::FrameComposition fc;
        fc.mParams.kPConf = kPConf;
        EXPECT_EQ(fc.IsAnimalFaceDecorous(AnimalWithSides(90.0f, 110.0f, 0.0f)), kPConf == 1e-6f) << kPConf;
    }
}

TEST(Tolerance, HostBodyAreaOf1e6IsNoArea) {
    for (const float bodyArea : {1e-6f, std::nextafter(1e-6f, 1.0f)}) {
        kyvora::FrameInfoAssessment fa;
        ASSERT_EQ(fa.Init(kFor99Mode), KY_OK);
        kytest::Frame frame(0, 0);
        AlgoInput& in = frame.in();
        in.width = kW;
        in.height = kH;
        in.object.personCnt = 1;
        KyPerson& p = in.object.person[0];
        p.hasFace = 1;
        p.hasBody = 1;
        p.faceArea = 0.01f;
        p.bodyArea = bodyArea;
        p.faceBox = Box(760, 490, 860, 590);
        p.bodyBox = Box(700, 400, 900, 1000);
        kytest::Info info;
        kytest::LogCapture cap;
        const bool noArea = bodyArea == 1e-6f;
        EXPECT_EQ(fa.IntegrateInfoAssessment(in, info.rec()), noArea ? 0 : KY_OK) << cap.Dump();
        EXPECT_EQ(cap.Has("IntegrateInfoAssessment<203>: Person bBoX area 0.000001 is illegal, Error."), noArea)
            << cap.Dump();
    }
}

}  // namespace
