// Portrait types and the head, ankle, knee, elbow and wrist truncation tests.
#include <gtest/gtest.h>

#include <initializer_list>

#include "support/CommonInternalSwitch.h"
#include "composition/FrameComposition.h"
#include "support/LogCapture.h"

namespace {

using kyvora::FrameComposition;
using kyvora::ObjectInfo;

// A person with the listed key points confident (0.9) at the given places
// and every other point at confidence 0.
struct Pt {
    int idx;
    float x, y;
};

ObjectInfo Person(std::initializer_list<Pt> pts, KyBox box = {100, 100, 980, 1800, 0}) {
    ObjectInfo p;
    p.hasBody = 1;
    p.bodyBox = box;
    for (const Pt& q : pts) p.bodyKPoints[q.idx] = KyKeyPoint{q.x, q.y, 0.9f};
    return p;
}

ObjectInfo WithPoints(std::initializer_list<int> idx) {
    ObjectInfo p;
    for (int i : idx) p.bodyKPoints[i] = KyKeyPoint{500, 500, 0.9f};
    return p;
}

TEST(PortraitTypeTest, Table) {
    FrameComposition fc;
    struct Row {
        std::initializer_list<int> pts;
        int32_t type;
    } rows[] = {
        {{}, 6},
        {{1, 2, 3, 4}, 5},           // head missing, four points
        {{1, 2, 3, 4, 5}, 4},        // head missing, five points
        {{0, 1}, 0},                 // head and at most two points
        {{0, 1, 12}, 3},             // head, neck, ankle
        {{0, 1, 9}, 2},              // head, neck, hip
        {{0, 1, 2}, 1},              // head, neck, shoulder
        {{0, 1, 9, 13}, 3},          // an ankle wins over a hip
        // head confident, three or more points, neck not: decided without the neck
        {{0, 2, 3, 12}, 3},
        {{0, 2, 3, 8}, 2},
        {{0, 2, 3}, 1},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(fc.GetPersonPortraitType(WithPoints(r.pts)), r.type) << "expected type " << r.type;
        EXPECT_EQ(fc.mPortraitType, r.type);
    }
}

TEST(PortraitTypeTest, NoNeckCaseDoesNotDependOnThePreviousPerson) {
    FrameComposition fc;
    ObjectInfo persons[2] = {WithPoints({0, 1, 12}), WithPoints({0, 2, 3})};
    fc.TruncationTypeForPerson(persons, 2, 1920, 1080);
    ObjectInfo alone[1] = {WithPoints({0, 2, 3})};
    FrameComposition fresh;
    fresh.TruncationTypeForPerson(alone, 1, 1920, 1080);
    EXPECT_EQ(persons[0].portraitType, 3);
    EXPECT_EQ(persons[1].portraitType, 1);
    EXPECT_EQ(alone[0].portraitType, 1);
}

TEST(TruncationTest, AnkleNearTheBottomOfAHighFrame) {
    FrameComposition fc;
    // 1080 x 1920, full body (type 3); body box 20 px from the bottom (< 1920 / 40)
    ObjectInfo p[1] = {Person({{0, 540, 300}, {1, 540, 400}, {12, 500, 1910}}, {300, 200, 800, 1900, 0})};
    EXPECT_EQ(fc.TruncationTypeForPerson(p, 1, 1080, 1920), 1);
    EXPECT_EQ(p[0].portraitType, 3);
    EXPECT_EQ(p[0].truncationType[kyvora::kTruncAnkle], 1);  // 10 / 1920 < 0.04
    EXPECT_EQ(p[0].truncationType[kyvora::kTruncKnee], 0);   // knees are judged for type 2 only

    // the same person with the body box clear of every border: no ankle truncation
    p[0].bodyBox = KyBox{300, 200, 800, 1800, 0};
    fc.TruncationTypeForPerson(p, 1, 1080, 1920);
    EXPECT_EQ(p[0].truncationType[kyvora::kTruncAnkle], 0);
}

TEST(TruncationTest, KneeForHalfBody) {
    FrameComposition fc;
    ObjectInfo p[1] = {Person({{0, 540, 300}, {1, 540, 400}, {8, 540, 1200}, {11, 500, 1900}}, {300, 200, 800, 1910, 0})};
    fc.TruncationTypeForPerson(p, 1, 1080, 1920);
    EXPECT_EQ(p[0].portraitType, 2);
    EXPECT_EQ(p[0].truncationType[kyvora::kTruncKnee], 1);  // 20 / 1920
    EXPECT_EQ(p[0].truncationType[kyvora::kTruncAnkle], 0);
}

TEST(TruncationTest, HeadDistanceFromTheTop) {
    FrameComposition fc;
    fc.mFrameWidth = 1920;
    fc.mFrameHeight = 1080;
    // box keeps the 27 px margin (1080 / 40) on the side nearest the head
    const KyBox box{700, 40, 1200, 1000, 0};
    struct Row {
        float headY;
        std::initializer_list<Pt> more;
        bool truncated;
    } rows[] = {
        {100, {{1, 960, 200}}, false},                         // 100 / 1080 = 0.093 > 0.0667
        {50, {{1, 960, 150}, {2, 900, 200}}, false},           // type 1: 0.046 above 0.04
        {50, {{1, 960, 150}, {8, 900, 600}}, true},            // type 2: 0.046 below 0.05
        {30, {{1, 960, 150}, {2, 900, 200}}, true},            // type 1: 0.028 below 0.04
    };
    for (const Row& r : rows) {
        ObjectInfo p = Person({{0, 960, r.headY}}, box);
        for (const Pt& q : r.more) p.bodyKPoints[q.idx] = KyKeyPoint{q.x, q.y, 0.9f};
        p.portraitType = fc.GetPersonPortraitType(p);
        EXPECT_EQ(fc.GetPersonTruncationTypeForHead(p), r.truncated) << "head y " << r.headY << " type "
                                                                      << p.portraitType;
    }
    // near the top with the box inside the top margin: truncated by the margin test
    ObjectInfo p = Person({{0, 960, 50}, {1, 960, 150}, {2, 900, 200}}, {700, 20, 1200, 1000, 0});
    p.portraitType = fc.GetPersonPortraitType(p);
    EXPECT_TRUE(fc.GetPersonTruncationTypeForHead(p));
    // far from the border: only a missing head with the neck seen and a failed margin truncates
    // (the nearest box value to the neck is y2 = 1000, so side 1 is tested: x2 is 20 px from the right)
    ObjectInfo neckOnly = Person({{1, 960, 300}, {2, 900, 400}}, {700, 40, 1900, 1000, 0});
    neckOnly.portraitType = fc.GetPersonPortraitType(neckOnly);
    EXPECT_TRUE(fc.GetPersonTruncationTypeForHead(neckOnly));
    neckOnly.bodyBox = box;
    EXPECT_FALSE(fc.GetPersonTruncationTypeForHead(neckOnly));
}

TEST(TruncationTest, ElbowThirtyPixelsFromTheLeftForEachPortraitType) {
    FrameComposition fc;
    fc.mFrameWidth = 1920;
    fc.mFrameHeight = 1080;
    for (int32_t type = 0; type <= 6; ++type) {
        ObjectInfo p = Person({{4, 30, 500}}, {10, 100, 900, 1000, 0});
        p.portraitType = type;
        const bool expected = !(type == 0 || type == 4);  // 30 / 1080 = 0.028 < 0.05
        EXPECT_EQ(fc.GetPersonTruncationTypeForElbow(p), expected) << "type " << type;
        ObjectInfo w = Person({{7, 30, 500}}, {10, 100, 900, 1000, 0});
        w.portraitType = type;
        EXPECT_EQ(fc.GetPersonTruncationTypeForWrist(w), expected) << "wrist, type " << type;
    }
}

TEST(TruncationTest, PairChoiceUsesTheConfidentPointOrTheNearerOne) {
    FrameComposition fc;
    fc.mFrameWidth = 1920;
    fc.mFrameHeight = 1080;
    // left elbow confident far from the border, right one near it but missing
    ObjectInfo p = Person({{4, 900, 500}}, {10, 100, 900, 1000, 0});
    p.bodyKPoints[5] = KyKeyPoint{5, 500, 0.4f};
    p.portraitType = 1;
    EXPECT_FALSE(fc.GetPersonTruncationTypeForElbow(p));
    p.bodyKPoints[5].conf = 0.9f;  // both confident: the nearer point decides
    EXPECT_TRUE(fc.GetPersonTruncationTypeForElbow(p));
}

TEST(TruncationTest, PersonWithoutConfidentPoints) {
    kyvora::GetCommonInternalSwitch().printLog.store(1);
    kytest::LogCapture cap;
    FrameComposition fc;
    ObjectInfo p[1] = {Person({}, {0, 0, 1920, 1080, 0})};
    fc.TruncationTypeForPerson(p, 1, 1920, 1080);
    EXPECT_EQ(p[0].portraitType, 6);
    for (int t = 0; t < 5; ++t) EXPECT_EQ(p[0].truncationType[t], 0) << t;
    EXPECT_TRUE(cap.Has("PersonScene No bodyKPoints[HEAD_POINT] for current person."));
    EXPECT_TRUE(cap.Has("Person No bodyKPoints.anklePoints for current person.\n"));
    EXPECT_TRUE(cap.Has("Person No bodyKPoints.kneePoints for current person."));
    EXPECT_TRUE(cap.Has("Person No bodyKPoints.elbowPoints for current person."));
    EXPECT_TRUE(cap.Has("PersonScene No bodyKPoints.wristPoints for current person."));
    const auto lines = cap.Find("PersonScene TruncationTypeForPerson personID: 0 PortraitType 6");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].tag, "FrameCompositionAlgo");
    EXPECT_EQ(lines[0].msg.rfind("Kyvora_TruncationTypeForPerson<", 0), 0u) << lines[0].msg;
    kyvora::GetCommonInternalSwitch().printLog.store(0);
}

TEST(TruncationTest, ZeroCountStillRecordsTheFrameSize) {
    FrameComposition fc;
    EXPECT_EQ(fc.TruncationTypeForPerson(nullptr, 0, 640, 480), 1);
    EXPECT_EQ(fc.mFrameWidth, 640);
    EXPECT_EQ(fc.mFrameHeight, 480);
}

}  // namespace
