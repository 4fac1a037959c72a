// Face pose acceptance, pose score, animal face decorousness and the two
// face score families.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/CommonInternalSwitch.h"
#include "composition/FrameComposition.h"
#include "support/LogCapture.h"

namespace {

using kyvora::FaceInfo;
using kyvora::FrameComposition;

struct PoseCase {
    int32_t pitch, yaw, roll, angle;
    uint8_t accept, positive;
    float score;
};

float Partial(int32_t v, int32_t max) { return 1.0f - std::fabs(static_cast<float>(v)) / static_cast<float>(max); }

TEST(FacePoseTest, AcceptanceAndScoreByOrientation) {
    FrameComposition fc;  // defaults: ranges 20/20/30, maxima 45, side lambda 0.7
    const float lam = 0.7f;
    const PoseCase cases[] = {
        {0, 0, 0, 0, 1, 1, 1.0f},
        // pitch outside the positive range: its score is scaled by the side lambda
        {30, 0, 0, 0, 1, 0, (Partial(30, 45) * lam + 1.0f + 1.0f) / 3.0f},
        // pitch beyond the accept range: no pitch score, not accepted
        {50, 0, 0, 0, 0, 0, (0.0f + 1.0f + 1.0f) / 3.0f},
        // orientation 90: roll centre -90, deviation roll + 90
        {0, 0, -90, 90, 1, 1, 1.0f},
        {0, 0, -50, 90, 1, 0, (1.0f + 1.0f + Partial(40, 45) * lam) / 3.0f},
        // orientation 270: roll centre +90, deviation roll - 90
        {0, 0, 90, 270, 1, 1, 1.0f},
        {0, 0, -90, 270, 0, 0, 2.0f / 3.0f},
        // orientation 180: both ends of the roll scale are upright
        {0, 0, 170, 180, 1, 1, (1.0f + 1.0f + Partial(10, 45)) / 3.0f},
        {0, 0, -170, 180, 1, 1, (1.0f + 1.0f + Partial(10, 45)) / 3.0f},
        {0, 0, 140, 180, 1, 0, (1.0f + 1.0f + Partial(40, 45) * lam) / 3.0f},
        {0, 0, 100, 180, 0, 0, 2.0f / 3.0f},
        // an orientation outside the four accepts only roll 0
        {0, 0, 0, 45, 1, 1, 1.0f},
        {0, 0, 1, 45, 0, 0, 2.0f / 3.0f},
    };
    for (const PoseCase& c : cases) {
        uint8_t accept = 0, positive = 0;
        const float s = fc.FacePoseSmoothForDecorousScore(c.pitch, c.yaw, c.roll, c.angle, accept, positive);
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " roll " << c.roll << " angle " << c.angle);
        EXPECT_EQ(accept, c.accept);
        EXPECT_EQ(positive, c.positive);
        EXPECT_FLOAT_EQ(s, c.score);
    }
}

TEST(FacePoseTest, FlagsAreNeverCleared) {
    FrameComposition fc;
    uint8_t accept = 1, positive = 1;
    fc.FacePoseSmoothForDecorousScore(80, 80, 80, 0, accept, positive);
    EXPECT_EQ(accept, 1);
    EXPECT_EQ(positive, 1);
}

TEST(FacePoseTest, PitchScoreMeasuresAbsolutePitchAndZeroMaximumGivesZero) {
    kyvora::IntegrateInfoAlgoParams p = kyvora::DefaultIntegrateInfoAlgoParams();
    p.facePosePitchBase = 10;
    FrameComposition fc;
    fc.SetParams(p);
    uint8_t a = 0, b = 0;
    // pitch 10 is the centre of the window, yet scores by |10| / 45
    EXPECT_FLOAT_EQ(fc.FacePoseSmoothForDecorousScore(10, 0, 0, 0, a, b), (Partial(10, 45) + 2.0f) / 3.0f);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);

    p = kyvora::DefaultIntegrateInfoAlgoParams();
    p.facePoseYawRangeMax = 0;
    fc.SetParams(p);
    a = b = 0;
    EXPECT_FLOAT_EQ(fc.FacePoseSmoothForDecorousScore(0, 0, 0, 0, a, b), 2.0f / 3.0f);
}

TEST(FacePoseTest, RollCentresForNinetyAndOneEightyAreHeldNegated) {
    FrameComposition fc;
    EXPECT_EQ(fc.mParams.facePoseRollBase0, 0);
    EXPECT_EQ(fc.mRollCentre90, -90);
    EXPECT_EQ(fc.mRollCentre180, -180);
    EXPECT_EQ(fc.mParams.facePoseRollBase270, 90);
}

KyAnimal AnimalWithFacePoints(const float xy[5][2], const float conf[5]) {
    KyAnimal a;
    std::memset(&a, 0, sizeof(a));
    a.hasFace = 1;
    for (int i = 0; i < 5; ++i) {
        KyKeyPoint kp{xy[i][0], xy[i][1], conf[i]};
        a.keyPoints[i] = kp;
    }
    return a;
}

TEST(AnimalFaceTest, DecorousWhenBothSidesStandAlike) {
    FrameComposition fc;  // kPConf 0.5, threshold 0.5
    const float all[5] = {0.9f, 0.9f, 0.9f, 0.9f, 0.9f};
    const float sym[5][2] = {{90, 100}, {110, 100}, {100, 110}, {90, 120}, {110, 120}};
    EXPECT_TRUE(fc.IsAnimalFaceDecorous(AnimalWithFacePoints(sym, all)));

    // side distances 10 and 4: ratio 0.4 below 0.5
    const float skew[5][2] = {{90, 110}, {104, 110}, {100, 110}, {0, 0}, {0, 0}};
    EXPECT_FALSE(fc.IsAnimalFaceDecorous(AnimalWithFacePoints(skew, all)));
    // both side points on the central point
    const float same[5][2] = {{100, 110}, {100, 110}, {100, 110}, {0, 0}, {0, 0}};
    EXPECT_FALSE(fc.IsAnimalFaceDecorous(AnimalWithFacePoints(same, all)));
}

TEST(AnimalFaceTest, MissingPointsAndNoFace) {
    FrameComposition fc;
    kyvora::GetCommonInternalSwitch().printLog.store(1);
    kytest::LogCapture cap;
    const float sym[5][2] = {{90, 100}, {110, 100}, {100, 110}, {90, 120}, {110, 120}};
    const float noLeft[5] = {0.1f, 0.9f, 0.9f, 0.1f, 0.9f};
    EXPECT_FALSE(fc.IsAnimalFaceDecorous(AnimalWithFacePoints(sym, noLeft)));
    EXPECT_TRUE(cap.Has("Side of Face is too large, not Front Face."));
    // side covered by point 3, but point 0 itself is needed for the distance
    const float only3[5] = {0.1f, 0.9f, 0.9f, 0.9f, 0.9f};
    EXPECT_FALSE(fc.IsAnimalFaceDecorous(AnimalWithFacePoints(sym, only3)));
    EXPECT_TRUE(cap.Has("a Keypoint Position Confidence is too Low, not Front Face."));
    KyAnimal a = AnimalWithFacePoints(sym, only3);
    a.hasFace = 0;
    EXPECT_FALSE(fc.IsAnimalFaceDecorous(a));
    EXPECT_TRUE(cap.Has("No Face In Frame, not Front Face."));
    kyvora::GetCommonInternalSwitch().printLog.store(0);
}

FaceInfo Face(float area, uint8_t decorous, uint8_t openEye, float decorousScore, float smileScore = 0.0f) {
    FaceInfo f;
    f.hasFace = 1;
    f.faceArea = area;
    f.isDecorous = decorous;
    f.isFacePosePositive = decorous;
    f.isOpenEye = openEye;
    f.decorousScore = decorousScore;
    f.smileScore = smileScore;
    return f;
}

TEST(BaseFaceScoreTest, OpenEyeTermTable) {
    FrameComposition fc;  // smileConf 0.8, positive smile min 0.95, side smile min 0.8
    // Make the two configured-but-unused lambdas distinct so a mix-up shows.
    fc.mParams.facePositiveSmileNoOpenEyeLambda = 0.33f;
    fc.mParams.faceSideNoSmileLambda = 0.44f;
    struct Row {
        uint8_t openEye, positive;
        float smile, smileTerm, eyeTerm;
    } rows[] = {
        {1, 0, 0.9f, 0.9f, 1.0f},   // open eyes: 1.0 whatever else
        {0, 1, 0.96f, 0.96f, 0.4f}, // front, smiling above 0.95: facePositiveNoSmileLambda
        {0, 1, 0.9f, 0.9f, 0.1f},   // front, smiling below 0.95
        {0, 1, 0.5f, 0.0f, 0.1f},   // front, not smiling
        {0, 0, 0.85f, 0.85f, 0.6f}, // side, smiling above 0.8
        {0, 0, 0.5f, 0.0f, 0.2f},   // side, not smiling
    };
    for (const Row& r : rows) {
        FaceInfo f = Face(100, 1, r.openEye, 0.5f, r.smile);
        f.isFacePosePositive = r.positive;
        SCOPED_TRACE(testing::Message() << "openEye " << int(r.openEye) << " positive " << int(r.positive)
                                        << " smile " << r.smile);
        EXPECT_FLOAT_EQ(fc.GetBaseFaceScore(f), 0.5f + (r.smileTerm + r.eyeTerm));
    }
    FaceInfo off = Face(100, 0, 1, 0.9f);
    EXPECT_EQ(fc.GetBaseFaceScore(off), 0.0f);
    off = Face(100, 1, 1, 0.9f);
    off.hasFace = 0;
    EXPECT_EQ(fc.GetBaseFaceScore(off), 0.0f);
}

TEST(FrameAvgFaceScoreTest, Examples) {
    FrameComposition fc;
    // one open-eyed, unsmiling, decorous face: decorousScore + 0 + 1
    FaceInfo one[1] = {Face(5000, 1, 1, 0.8f)};
    EXPECT_FLOAT_EQ(fc.FrameAvgFaceScore(one, 1, 1, 0, 0), 1.8f);

    // equal areas all pass; the undecorous face scores 0 but keeps its weight
    FaceInfo two[2] = {Face(5000, 1, 1, 0.8f), Face(5000, 0, 1, 0.8f)};
    EXPECT_FLOAT_EQ(fc.FrameAvgFaceScore(two, 2, 2, 0, 0), 0.9f);

    // penalties: 0.5 per main person without face, 0.3 per valid non-main, 0.1 per other
    EXPECT_FLOAT_EQ(fc.FrameAvgFaceScore(one, 1, 3, 2, 4), 1.8f - (0.5f * 2 + 0.3f * 2 + 0.1f * 4));

    // no face: exactly 0, no penalty
    EXPECT_EQ(fc.FrameAvgFaceScore(one, 0, 3, 2, 4), 0.0f);
}

TEST(FrameAvgFaceScoreTest, SmallFaceBelowThreeSigmaIsDroppedButCounted) {
    FrameComposition fc;
    // Ten faces of area 100 and one of area 10: mu - 3 sigma is about 14.2,
    // so the small face leaves the average. It stands first here so that it
    // would carry the largest relative weight were it kept.
    FaceInfo faces[11];
    faces[0] = Face(10, 0, 1, 0.8f);  // would score 0 if counted
    for (int i = 1; i < 11; ++i) faces[i] = Face(100, 1, 1, 0.8f);
    const float thd = fc.CalculateFaceAreaStd(faces, 11);
    EXPECT_GT(thd, 10.0f);
    // faceNum 11 still enters the no-face penalty: 12 main persons, 11 faces
    EXPECT_FLOAT_EQ(fc.FrameAvgFaceScore(faces, 11, 12, 0, 0), 1.8f - 0.5f);
}

TEST(FrameAvgFaceScoreTest, AreaThresholdOfEqualFacesIsTheirArea) {
    FrameComposition fc;
    FaceInfo faces[3] = {Face(400, 1, 1, 0), Face(400, 1, 1, 0), Face(400, 1, 1, 0)};
    EXPECT_FLOAT_EQ(fc.CalculateFaceAreaStd(faces, 3), 400.0f);
    EXPECT_EQ(fc.CalculateFaceAreaStd(faces, 0), 0.0f);
}

FaceInfo Face99(float area, float decorous, uint8_t smile, float smileScore, uint8_t eye, float eyeScore) {
    FaceInfo f;
    f.hasFace = 1;
    f.faceArea = area;
    f.decorousScore = decorous;
    f.isSmile = smile;
    f.smileScore = smileScore;
    f.isOpenEye = eye;
    f.openEyeScore = eyeScore;
    return f;
}

TEST(FaceScoreFor99Test, BaseScore) {
    FrameComposition fc;  // statuses 30, 70, 100; decorous threshold 0.7
    EXPECT_EQ(fc.GetBaseFaceScoreFor99(Face99(0.05f, 0.75f, 1, 0.5f, 1, 0.25f)), 50);  // 22.5 + 20 + 7.5
    // not decorous enough: -2.5 * 30; flags clear drop their terms
    EXPECT_EQ(fc.GetBaseFaceScoreFor99(Face99(0.05f, 0.7f, 0, 0.5f, 0, 0.25f)), -75);
    FaceInfo none = Face99(0.05f, 0.75f, 1, 0.5f, 1, 0.25f);
    none.hasFace = 0;
    EXPECT_EQ(fc.GetBaseFaceScoreFor99(none), 0);
}

TEST(FaceScoreFor99Test, FrameScore) {
    FrameComposition fc;
    // face scale 0.215 sits on the top of the size curve (S4 = 1)
    const float ideal = 0.215f * 0.215f;
    FaceInfo one[1] = {Face99(ideal, 0.75f, 1, 0.5f, 1, 0.25f)};
    EXPECT_EQ(fc.FrameAvgFaceScoreFor99(one, 1, 1), 50);
    // three persons and one face: 50 - 2 * 20
    EXPECT_EQ(fc.FrameAvgFaceScoreFor99(one, 1, 3), 10);
    one[0].hasFace = 0;
    EXPECT_EQ(fc.FrameAvgFaceScoreFor99(one, 1, 3), -40);

    // a face far from the ideal size (S4 < 0.7) is capped at 50 before the scale
    FaceInfo big[1] = {Face99(0.25f, 1.0f, 1, 1.0f, 1, 1.0f)};  // base score 100
    const float s4 = std::exp(-0.5f * (0.5f - 0.215f) * (0.5f - 0.215f) * 6.7f * 6.7f);
    ASSERT_LT(s4, 0.7f);
    EXPECT_EQ(fc.FrameAvgFaceScoreFor99(big, 1, 1), static_cast<int32_t>(s4 * 50.0f));

    // two faces weigh 0.55 each
    FaceInfo two[2] = {one[0], one[0]};
    two[0].hasFace = two[1].hasFace = 1;
    EXPECT_EQ(fc.FrameAvgFaceScoreFor99(two, 2, 2), static_cast<int32_t>(0.55f * 50.0f + 0.55f * 50.0f));

    // seven faces: weight 0, only the person penalty remains
    FaceInfo seven[7];
    for (FaceInfo& f : seven) f = two[0];
    EXPECT_EQ(fc.FrameAvgFaceScoreFor99(seven, 7, 7), 0);
    EXPECT_EQ(fc.FrameAvgFaceScoreFor99(seven, 7, 9), -40);
    EXPECT_EQ(fc.FrameAvgFaceScoreFor99(seven, 0, 2), -40);
}

}  // namespace
