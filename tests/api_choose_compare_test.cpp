// KyAlgoChoose and KyAlgoCompare end to end, as a host calls them: the
// type and mode dispatch reach the right rules, and the assist modes keep
// their remembered values per handle.
#include <kyvora/kyvora.h>

#include <gtest/gtest.h>

#include "support/Records.h"

namespace {

// A static one-person frame at night (12000 us, lux 400): the default and
// shot rules reject it, the video rule takes it.
void NightPerson(IntegrateInfo& r) {
    kytest::StaticPersonRecord(r);
    r.exposureTime = 12000;
    r.luxIndex = 400;
}

class ApiChooseCompare : public ::testing::Test {
protected:
    void SetUp() override {
        kytest::SetSwitchProps(false, false, false);
        ASSERT_EQ(KyAlgoInit(&handle, KY_SCENE_MODE_DEFAULT), KY_OK);
    }
    void TearDown() override { KyAlgoDeInit(handle); }
    void* handle = nullptr;
};

TEST_F(ApiChooseCompare, ChooseTypesReachTheirRules) {
    kytest::Info night, day;
    NightPerson(night.rec());
    NightPerson(day.rec());
    day.rec().exposureTime = 5000;
    struct Row {
        int32_t type;
        float nightScore, dayScore;  // -1: rejected
    };
    const Row rows[] = {
        {0, -1.0f, 2.0f}, {1, -1.0f, 2.0f}, {2, -1.0f, 2.0f}, {3, -1.0f, 2.0f},  // default rule: face score
        {4, -1.0f, 1.0f}, {6, -1.0f, 1.0f}, {-1, -1.0f, 1.0f}, {100, -1.0f, 1.0f},  // shot rule
        {5, 1.0f, 1.0f},                                                            // video rule
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        ChooseResult res{};
        ASSERT_EQ(KyAlgoChoose(handle, night.info.get(), &res, row.type), KY_OK);
        EXPECT_FLOAT_EQ(res.score, row.nightScore);
        EXPECT_EQ(res.chooseCls, row.nightScore > 0 ? 1 : 0);
        ASSERT_EQ(KyAlgoChoose(handle, day.info.get(), &res, row.type), KY_OK);
        EXPECT_FLOAT_EQ(res.score, row.dayScore);
        EXPECT_EQ(res.chooseCls, KY_CHOOSE_CLS_PERSON);
    }
}

TEST_F(ApiChooseCompare, UnwrittenResultKeepsTheHostsValue) {
    kytest::Info rec;
    NightPerson(rec.rec());
    rec.rec().exposureTime = 5000;
    rec.rec().mainPersonCnt = 0;  // static person legal, but no main person
    ChooseResult res{42.0f, 42};
    ASSERT_EQ(KyAlgoChoose(handle, rec.info.get(), &res, 0), KY_OK);
    EXPECT_FLOAT_EQ(res.score, 42.0f);
    EXPECT_EQ(res.chooseCls, 42);
}

TEST_F(ApiChooseCompare, CompareModes) {
    kytest::Info a, b;
    // A: a sport frame; B: a parent-child group photo in the better scene.
    a.rec().isSport = 1;
    a.rec().sceneCls = 8;
    b.rec().autoCls = KY_AUTO_CLS_GP_CHILD_ADULT;
    b.rec().sceneCls = 11;
    int32_t result = 0;
    for (int32_t mode : {0, 2, 4, 5, 7}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(KyAlgoCompare(handle, a.info.get(), b.info.get(), &result, mode), KY_OK);
        EXPECT_EQ(result, -1);  // sport wins in both families
    }
    a.rec().isSport = 0;
    ASSERT_EQ(KyAlgoCompare(handle, a.info.get(), b.info.get(), &result, 0), KY_OK);
    EXPECT_EQ(result, 1);  // the group photo
    a.rec().autoCls = KY_AUTO_CLS_GP_ANIMAL_PERSON;
    ASSERT_EQ(KyAlgoCompare(handle, a.info.get(), b.info.get(), &result, 2), KY_OK);
    EXPECT_EQ(result, 1);  // parent-child is tested before person-animal
    ASSERT_EQ(KyAlgoCompare(handle, a.info.get(), b.info.get(), &result, 4), KY_OK);
    EXPECT_EQ(result, 1);  // For99: scene priority 4 beats 13
    ASSERT_EQ(KyAlgoCompare(handle, b.info.get(), a.info.get(), &result, 99), KY_OK);
    EXPECT_EQ(result, -1);
}

TEST_F(ApiChooseCompare, AssistReferencesArePerHandle) {
    void* other = nullptr;
    ASSERT_EQ(KyAlgoInit(&other, KY_SCENE_MODE_DEFAULT), KY_OK);
    kytest::Info a, b;
    int32_t result = 0;
    // Handle 1 learns class 2 from a marked shutter frame.
    a.rec().isShutterLagFrame = 1;
    a.rec().assistCls = KY_ASSIST_CLS_ANIMAL;
    b.rec().assistCls = 5;
    ASSERT_EQ(KyAlgoCompare(handle, a.info.get(), b.info.get(), &result, 1), KY_OK);
    EXPECT_EQ(result, -1);
    // Unmarked pair with keepShutterLagRef: handle 1 prefers B (class 2);
    // handle 2 has no reference, so the reference clarity decides (A clearer).
    a.rec().isShutterLagFrame = 0;
    a.rec().assistCls = 5;
    a.rec().clarity = 80.0f;
    b.rec().assistCls = KY_ASSIST_CLS_ANIMAL;
    b.rec().keepShutterLagRef = 1;
    ASSERT_EQ(KyAlgoCompare(handle, a.info.get(), b.info.get(), &result, 1), KY_OK);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(KyAlgoCompare(other, a.info.get(), b.info.get(), &result, 1), KY_OK);
    EXPECT_EQ(result, -1);
    // V2 on handle 1: the shutter time 1000 is remembered while kept.
    a.rec().isTypicalScene = 1;
    b.rec().isTypicalScene = 1;
    b.rec().isShutterLagFrame = 1;
    b.rec().currentFrameTime = 1000;
    a.rec().currentFrameTime = 3000;
    ASSERT_EQ(KyAlgoCompare(handle, a.info.get(), b.info.get(), &result, 3), KY_OK);
    EXPECT_EQ(result, 1);
    // Unmarked, kept: A at 600 and B at 1300. Handle 1 measures from 1000
    // (400 against 300: B); handle 2 from its own 0 (600 against 1300: A).
    b.rec().isShutterLagFrame = 0;
    a.rec().currentFrameTime = 600;
    b.rec().currentFrameTime = 1300;
    ASSERT_EQ(KyAlgoCompare(handle, a.info.get(), b.info.get(), &result, 3), KY_OK);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(KyAlgoCompare(other, a.info.get(), b.info.get(), &result, 3), KY_OK);
    EXPECT_EQ(result, -1);
    KyAlgoDeInit(other);
}

}  // namespace
