// Mass points, the four composition distances, the spread and the For99
// centre diagnostic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "support/CommonInternalSwitch.h"
#include "composition/FrameComposition.h"
#include "support/LogCapture.h"

namespace {

using kyvora::FrameComposition;
using kyvora::ObjectInfo;

// Fills just the mass point and area, the inputs these tests vary, so the distance methods run
// without MassPointForPerson or MassPointForObject having run first.
ObjectInfo SubjectAt(float x, float y, float bodyArea = 1000.0f) {
    ObjectInfo o;
    o.massPoint[0] = x;
    o.massPoint[1] = y;
    o.bodyArea = bodyArea;
    return o;
}

TEST(CompositionTest, SubjectAtTheCentre) {
    FrameComposition fc;
    ObjectInfo o[1] = {SubjectAt(960, 540)};
    // Arguments run height before width, so 1080, 1920 is a landscape frame with its centre at
    // (960, 540).
    EXPECT_EQ(fc.CenterToObjectDis(o, 1, 1080, 1920), 0.0f);
    EXPECT_EQ(o[0].centerDis, 0.0f);
    EXPECT_FLOAT_EQ(fc.RulesOfThirdToObjectDis(o, 1, 1080, 1920), 180.0f);
    // Slots 0 and 1 hold the distances to the horizontal lines y = 360 and y = 720, slots 2 and 3
    // those to the vertical lines x = 640 and x = 1280. Distances stay in pixels, and the return
    // value is the smallest, 180.
    EXPECT_FLOAT_EQ(o[0].thirdLinesDis[0], 180.0f);
    EXPECT_FLOAT_EQ(o[0].thirdLinesDis[1], 180.0f);
    EXPECT_FLOAT_EQ(o[0].thirdLinesDis[2], 320.0f);
    EXPECT_FLOAT_EQ(o[0].thirdLinesDis[3], 320.0f);
    EXPECT_EQ(fc.RulesOfDiagonalToObjectDis(o, 1, 1080, 1920), 0.0f);
    EXPECT_EQ(o[0].diagonalLinesDis[0], 0.0f);
    EXPECT_EQ(o[0].diagonalLinesDis[1], 0.0f);
}

TEST(CompositionTest, SubjectOnAnInterestPoint) {
    FrameComposition fc;
    // foot of the perpendicular from (0, H) onto the diagonal through (0, 0) and (W, H)
    const double W = 1920, H = 1080, D2 = W * W + H * H;
    // For this frame the foot lies at about (461.48, 259.58). The nearest third line is then y =
    // 360, about 100.42 px away, against about 178.52 px to x = 640.
    const float x2 = static_cast<float>(W * H * H / D2);
    const float y2 = static_cast<float>(H * H * H / D2);
    ObjectInfo o[1] = {SubjectAt(x2, y2)};
    EXPECT_NEAR(fc.InterestPointsToObjectDis(o, 1, 1080, 1920), 0.0f, 1e-6);
    EXPECT_NEAR(o[0].interestPointsDis[3], 0.0f, 1e-6);
    // the opposite point (X1, Y1) is the mirror through the centre
    EXPECT_NEAR(o[0].interestPointsDis[0], std::hypot((W - 2 * x2) / W, (H - 2 * y2) / H), 1e-5);
    // and that subject is as far from the third lines as its pixel offsets say
    EXPECT_NEAR(fc.RulesOfThirdToObjectDis(o, 1, 1080, 1920), std::fabs(y2 - 360.0f), 1e-3);
}

TEST(CompositionTest, HalfAreaSubjectWeighsTwiceAndTheSumIsDividedByTheCount) {
    FrameComposition fc;
    // second subject 108 px below the centre: its own distance is 0.1
    ObjectInfo o[2] = {SubjectAt(960, 540, 2000), SubjectAt(960, 648, 1000)};
    // The weight 2000 / 1000 = 2 doubles the second distance, giving (0 + 0.2) / 2 = 0.1. Dividing
    // by the sum of the weights, 3, would give about 0.067 instead.
    EXPECT_FLOAT_EQ(fc.CenterToObjectDis(o, 2, 1080, 1920), (0.0f + 2.0f * 0.1f) / 2.0f);
    // The weight enters only the returned value; the distance stored in the record stays
    // unweighted.
    EXPECT_FLOAT_EQ(o[1].centerDis, 0.1f);
}

TEST(CompositionTest, SubjectWithoutAreaCountsOnce) {
    FrameComposition fc;
    // An area of 0 can't serve as a divisor for the weight, so this subject takes weight 1 and the
    // result is (0 + 0.1) / 2 = 0.05.
    ObjectInfo o[2] = {SubjectAt(960, 540, 2000), SubjectAt(960, 648, 0)};
    const float d = fc.CenterToObjectDis(o, 2, 1080, 1920);
    EXPECT_TRUE(std::isfinite(d));
    EXPECT_FLOAT_EQ(d, 0.1f / 2.0f);
}

TEST(CompositionTest, EmptyAndBadSizes) {
    kytest::LogCapture cap;
    FrameComposition fc;
    ObjectInfo o[1] = {SubjectAt(10, 10)};
    EXPECT_EQ(fc.InterestPointsToObjectDis(o, 0, 1080, 1920), 0.0f);
    EXPECT_EQ(fc.RulesOfThirdToObjectDis(o, 0, 1080, 1920), 0.0f);
    EXPECT_EQ(fc.RulesOfDiagonalToObjectDis(o, 0, 1080, 1920), 0.0f);
    EXPECT_EQ(fc.CenterToObjectDis(o, 0, 1080, 1920), 0.0f);
    // Each of the four distance methods writes this line once for an empty list and returns 0,
    // which a caller can't tell from a perfect placement by value alone.
    EXPECT_EQ(cap.Find("ObjectNum is zero(0), Dont Need to Cal Dis.").size(), 4u);
    // A bad frame size returns the large value 9999, unlike the empty list's 0.
    EXPECT_EQ(fc.CenterToObjectDis(o, 1, 0, 1920), 9999.0f);
    EXPECT_TRUE(cap.Has("Frame Size Error, height 0, width 1920."));
    // Starting from 5 shows that the bad width makes the method overwrite both outputs with 1,
    // while it still returns 1.
    float pair[2] = {5.0f, 5.0f};
    ObjectInfo three[3] = {SubjectAt(1, 1), SubjectAt(2, 2), SubjectAt(3, 3)};
    EXPECT_EQ(fc.MultiObjectPositionStdDeviation(three, 3, 1080, 0, pair, 2), 1);
    EXPECT_EQ(pair[0], 1.0f);
    EXPECT_EQ(pair[1], 1.0f);
}

TEST(SpreadTest, TwoSubjectsLeaveThePairAloneThreeAreMeasured) {
    FrameComposition fc;
    float pair[2] = {0.0f, 0.0f};
    ObjectInfo two[2] = {SubjectAt(100, 100), SubjectAt(1800, 1000)};
    EXPECT_EQ(fc.MultiObjectPositionStdDeviation(two, 2, 1080, 1920, pair, 2), 1);
    EXPECT_EQ(pair[0], 0.0f);
    EXPECT_EQ(pair[1], 0.0f);

    // The mean of x / W is 0.5 and the squared deviations sum to 0.125; divided by the count 3,
    // the root is about 0.204. Equal y values give exactly 0.
    ObjectInfo three[3] = {SubjectAt(480, 540), SubjectAt(960, 540), SubjectAt(1440, 540)};
    EXPECT_EQ(fc.MultiObjectPositionStdDeviation(three, 3, 1080, 1920, pair, 2), 1);
    EXPECT_NEAR(pair[0], std::sqrt(2.0 * 0.25 * 0.25 / 3.0), 1e-6);  // x / W at 0.25, 0.5, 0.75
    EXPECT_EQ(pair[1], 0.0f);
}

TEST(SpreadTest, StandardDeviationNeedsThreeValues) {
    FrameComposition fc;
    const float v[4] = {1, 2, 3, 4};
    // The values 1 and 2 do differ, yet fewer than three values give 0.
    EXPECT_EQ(fc.CalculateMassStdDeviation(v, 2), 0.0f);
    // The mean is 2.5 and the squares sum to 5, so the variance is 5 / 4 = 1.25: the divisor is
    // the count, not the count less one.
    EXPECT_FLOAT_EQ(fc.CalculateMassStdDeviation(v, 4), std::sqrt(1.25f));
}

// Leaves the key points at their defaults, which the mass point tests rely on not being confident:
// only points a test sets can enter an average.
ObjectInfo PersonBox(KyBox box) {
    ObjectInfo p;
    p.hasBody = 1;
    p.bodyBox = box;
    return p;
}

TEST(MassPointTest, ByPortraitType) {
    FrameComposition fc;
    ObjectInfo p[4];
    // type 0 without a confident head or neck point: the body box centre
    p[0] = PersonBox({100, 200, 301, 400, 0});
    p[0].portraitType = 0;
    p[0].bodyKPoints[5] = KyKeyPoint{9, 9, 0.9f};  // not in the type-0 mask
    // type 2: head to elbows count, the ankle does not
    p[1] = PersonBox({0, 0, 10, 10, 0});
    p[1].portraitType = 2;
    p[1].bodyKPoints[0] = KyKeyPoint{100, 100, 0.9f};
    p[1].bodyKPoints[4] = KyKeyPoint{200, 300, 0.5f};  // exactly kPConf: confident
    p[1].bodyKPoints[12] = KyKeyPoint{900, 900, 0.9f};
    p[1].bodyKPoints[1] = KyKeyPoint{700, 700, 0.3f};  // not confident
    // types 5 and 6: the body box centre whatever the points say
    p[2] = PersonBox({10, 20, 30, 41, 0});
    p[2].portraitType = 5;
    p[2].bodyKPoints[1] = KyKeyPoint{900, 900, 0.9f};
    // type 4: neck, shoulders, elbows, wrists and knees
    p[3] = PersonBox({0, 0, 10, 10, 0});
    p[3].portraitType = 4;
    // Type 4 leaves the head out. Counting this point would move the mean x from 20 to about
    // 346.7.
    p[3].bodyKPoints[0] = KyKeyPoint{1000, 1000, 0.9f};
    p[3].bodyKPoints[7] = KyKeyPoint{10, 20, 0.9f};
    p[3].bodyKPoints[11] = KyKeyPoint{30, 40, 0.9f};
    EXPECT_EQ(fc.MassPointForPerson(p, 4), 1);
    // (100 + 301) / 2 keeps its half pixel, so the centre must not be computed with integer
    // division.
    EXPECT_FLOAT_EQ(p[0].massPoint[0], 200.5f);
    EXPECT_FLOAT_EQ(p[0].massPoint[1], 300.0f);
    // The mean is unweighted: confidences 0.9 and 0.5 count alike, giving (100 + 200) / 2 = 150.
    EXPECT_FLOAT_EQ(p[1].massPoint[0], 150.0f);
    EXPECT_FLOAT_EQ(p[1].massPoint[1], 200.0f);
    EXPECT_FLOAT_EQ(p[2].massPoint[0], 20.0f);
    EXPECT_FLOAT_EQ(p[2].massPoint[1], 30.5f);
    EXPECT_FLOAT_EQ(p[3].massPoint[0], 20.0f);
    EXPECT_FLOAT_EQ(p[3].massPoint[1], 30.0f);
}

TEST(MassPointTest, AnimalWithoutFaceBoxUsesItsBodyBox) {
    FrameComposition fc;
    ObjectInfo a[2];
    a[0].hasFace = 1;
    a[0].faceBox = KyBox{100, 100, 201, 200, 0};
    a[0].bodyBox = KyBox{0, 0, 1000, 1000, 0};
    a[1].hasFace = 0;
    // A filled face box is ignored while hasFace is 0; the flag decides, not the box's contents.
    a[1].faceBox = KyBox{100, 100, 200, 200, 0};
    a[1].bodyBox = KyBox{500, 600, 700, 900, 0};
    EXPECT_EQ(fc.MassPointForObject(a, 2), 1);
    EXPECT_FLOAT_EQ(a[0].massPoint[0], 150.5f);
    EXPECT_FLOAT_EQ(a[0].massPoint[1], 150.0f);
    EXPECT_FLOAT_EQ(a[1].massPoint[0], 600.0f);
    EXPECT_FLOAT_EQ(a[1].massPoint[1], 750.0f);
}

// The box centres of animals against the 64-bit sums rounded to float,
// on boxes with odd sums, sums past 2^24 (rounded, ties among them) and
// sums past the 32-bit range; with the debug switch on, the same centres and
// one line per animal.
TEST(MassPointTest, AnimalCentresAreTheRoundedWholeSums) {
    // Rounding each edge before adding would show here: 16777217 + 1 is 16777218 as a whole sum,
    // but 16777217 alone rounds to 16777216 as a float, and the sum then ends at 16777216.
    const int32_t coords[] = {0, 1, -1, 201, 16777217, 16777219, -16777217, 33554435, INT32_MAX, INT32_MIN, 1 << 30};
    uint32_t seed = 99;
    const auto draw = [&seed](uint32_t m) {
        // Unsigned arithmetic wraps by definition, and the fixed seed repeats the same cases on
        // every run. The shift below drops the low bits, which vary least in such a generator.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % m;
    };
    const auto at = [&]() { return coords[draw(sizeof(coords) / sizeof(coords[0]))]; };
    FrameComposition fc;
    for (int round = 0; round < 400; ++round) {
        // Ranges from 0 to 10, so the empty list is covered and the arrays of 10 are never
        // overrun.
        const int32_t count = static_cast<int32_t>(draw(11));
        ObjectInfo quiet[10];
        for (int32_t i = 0; i < count; ++i) {
            ObjectInfo& a = quiet[i];
            a.hasFace = static_cast<uint8_t>(draw(3));  // 0, 1 or another non-zero value
            // Braced initialisers are evaluated left to right, which keeps the order of draws, and
            // so the boxes, fixed.
            a.faceBox = KyBox{at(), at(), at(), at(), static_cast<int32_t>(draw(7))};
            a.bodyBox = KyBox{at(), at(), at(), at(), static_cast<int32_t>(draw(7))};
            a.objectID = 100 + i;
        }
        ObjectInfo logged[10];
        // Copied before the first call, so both runs start from identical records.
        std::copy(quiet, quiet + count, logged);
        ASSERT_EQ(fc.MassPointForObject(quiet, count), 1);
        kyvora::GetCommonInternalSwitch().printLog.store(1);
        kytest::LogCapture cap;
        ASSERT_EQ(fc.MassPointForObject(logged, count), 1);
        // The switch is shared state: it goes back to 0 so that the next round's first call runs
        // with the debug lines off.
        kyvora::GetCommonInternalSwitch().printLog.store(0);
        EXPECT_EQ(cap.Find("massPoint:(").size(), static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            const KyBox& b = quiet[i].hasFace != 0 ? quiet[i].faceBox : quiet[i].bodyBox;
            // Two edges of INT32_MAX sum to 4294967294, beyond 32 bits. The sum is rounded once,
            // on conversion to float; the halving is then exact.
            const float want[2] = {static_cast<float>(int64_t{b.x1} + int64_t{b.x2}) * 0.5f,
                                   static_cast<float>(int64_t{b.y1} + int64_t{b.y2}) * 0.5f};
            for (int k = 0; k < 2; ++k) {
                // Exact equality is needed, since EXPECT_FLOAT_EQ tolerates four units in the last
                // place and would hide a rounding difference.
                EXPECT_EQ(quiet[i].massPoint[k], want[k]) << round << " animal " << i << " axis " << k;
                EXPECT_EQ(logged[i].massPoint[k], want[k]) << round << " animal " << i << " axis " << k;
            }
        }
    }
}

TEST(CenterDisFor99Test, CentredPersonsAndErrors) {
    kytest::LogCapture cap;
    FrameComposition fc;
    ObjectInfo p[2] = {PersonBox({0, 0, 960, 1080, 0}), PersonBox({960, 0, 1920, 1080, 0})};
    EXPECT_NEAR(fc.CenterDisPersonFor99(p, 2, 1080, 1920), 0.0f, 1e-7);
    // The left half's centre is x = 480, so the offset is 480 / 1920 = 0.25 of the width. The
    // input is the body box, as no mass point was set.
    EXPECT_NEAR(fc.CenterDisPersonFor99(p, 1, 1080, 1920), 0.25f, 1e-6);
    // With no persons the result is the square root of 0.5, the distance from centre to corner
    // when each axis is scaled to 1.
    EXPECT_FLOAT_EQ(fc.CenterDisPersonFor99(p, 0, 1080, 1920), 0.7071068f);
    EXPECT_TRUE(cap.Has("Frame Size Error, height 1080, width 1920."));
}

}  // namespace
