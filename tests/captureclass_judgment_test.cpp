// Capture classes and the typical-scene flag: the first matching row of the
// automatic class, the assist class, and the cases that leave a field as the
// record held it.
#include <android/log.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "assessment/FrameInfoAssessment.h"
#include "support/LogCapture.h"
#include "support/Records.h"

namespace {

using kyvora::FrameInfoAssessment;

// No row expects 99 as a computed class, so reading it back means the judgment wrote nothing.
constexpr int32_t kUnset = 99;  // what the host's record held

struct AutoCase {
    const char* name;
    std::function<void(IntegrateInfo&)> set;
    int32_t autoCls;
};

// GoogleTest prints the parameter of a failing row through this operator; without it the row would
// show up as a dump of its bytes.
std::ostream& operator<<(std::ostream& os, const AutoCase& c) { return os << c.name; }

class AutoCaptureClass : public ::testing::TestWithParam<AutoCase> {};

TEST_P(AutoCaptureClass, FirstMatchingRowDecides) {
    FrameInfoAssessment fa;
    kytest::Info info;
    // The mark has to be in place before the call: a record that matches no row also returns
    // KY_OK, so the field is the one sign that nothing was written.
    info.rec().autoCls = kUnset;
    GetParam().set(info.rec());
    EXPECT_EQ(fa.AutoCaptureClassJudgment(&info.rec()), KY_OK);
    // The unary plus makes a temporary copy, so EXPECT_EQ binds its reference to that copy and not
    // to a packed field.
    EXPECT_EQ(+info.rec().autoCls, GetParam().autoCls);
}

// Both fields are needed: a class without the legal flag is ignored, as the row
// IllegalActionClassIgnored shows.
void LegalAction(IntegrateInfo& r, int32_t cls) {
    r.isActionPersonLegal = 1;
    r.actionCls = cls;
}

// A legal person action of class 1, 2, 7 or 8 answers class + 3, for example 7 + 3 = 10, while 9,
// 0 and -1 share the answer 12. Rows that set several conditions at once fix the order of the
// tests, so reordering the branches of the judgment breaks them.
INSTANTIATE_TEST_SUITE_P(
    Rows, AutoCaptureClass,
    ::testing::Values(
        AutoCase{"JumpBeatsParentChildGroup",
                 [](IntegrateInfo& r) {
                     // The parent and child flag alone would give 16 and three main persons alone
                     // 1; the legal action is tested earlier and gives 1 + 3 = 4.
                     LegalAction(r, 1);
                     r.isGPForParentChildLegal = 1;
                     r.mainPersonCnt = 3;
                 },
                 4},
        AutoCase{"Splash", [](IntegrateInfo& r) { LegalAction(r, 2); }, 5},
        AutoCase{"Turnaround", [](IntegrateInfo& r) { LegalAction(r, 7); }, 10},
        AutoCase{"Stretch", [](IntegrateInfo& r) { LegalAction(r, 8); }, 11},
        AutoCase{"ClassNine", [](IntegrateInfo& r) { LegalAction(r, 9); }, 12},
        AutoCase{"ClassZero", [](IntegrateInfo& r) { LegalAction(r, 0); }, 12},
        AutoCase{"NegativeClass", [](IntegrateInfo& r) { LegalAction(r, -1); }, 12},
        AutoCase{"AnimalActionBeatsGroups",
                 [](IntegrateInfo& r) {
                     r.isActionAnimalLegal = 1;
                     r.isGPForParentChildLegal = 1;
                     r.isGPForAnimalLegal = 1;
                 },
                 15},
        AutoCase{"ParentChildBeatsAnimalGroup",
                 [](IntegrateInfo& r) {
                     r.isGPForParentChildLegal = 1;
                     r.isGPForAnimalLegal = 1;
                 },
                 16},
        AutoCase{"AnimalGroup",
                 [](IntegrateInfo& r) {
                     // The animal group photo is tested before the person count, so the answer is
                     // 17 and not 0.
                     r.isGPForAnimalLegal = 1;
                     r.mainPersonCnt = 1;
                 },
                 17},
        AutoCase{"OneMainPerson",
                 [](IntegrateInfo& r) {
                     // A main person outranks a main animal: 0, not the 2 that the animal alone
                     // would give.
                     r.mainPersonCnt = 1;
                     r.mainObjectCnt = 1;
                 },
                 0},
        AutoCase{"SeveralMainPersons", [](IntegrateInfo& r) { r.mainPersonCnt = 3; }, 1},
        AutoCase{"StaticFlagsDoNotEnter",
                 [](IntegrateInfo& r) {
                     r.isStaticPersonLegal = 1;
                     r.isStaticAnimalLegal = 1;
                 },
                 kUnset},
        AutoCase{"IllegalActionClassIgnored",
                 [](IntegrateInfo& r) {
                     r.actionCls = 3;
                     r.mainPersonCnt = 2;
                 },
                 1},
        AutoCase{"AnimalClassZero", [](IntegrateInfo& r) { r.mainObjectCnt = 1; }, 2},
        AutoCase{"AnimalClassOne",
                 [](IntegrateInfo& r) {
                     r.mainObjectCnt = 2;
                     r.maxObjectCls = 1;
                 },
                 3},
        AutoCase{"AnimalClassFiveLeavesField",
                 [](IntegrateInfo& r) {
                     // Main animals map from class 0 to 2 and from class 1 to 3; class 5 has no
                     // answer, so the mark stays.
                     r.mainObjectCnt = 1;
                     r.maxObjectCls = 5;
                 },
                 kUnset},
        AutoCase{"NothingLeavesField", [](IntegrateInfo&) {}, kUnset}),
    [](const ::testing::TestParamInfo<AutoCase>& i) { return std::string(i.param.name); });

// With persons in the frame the sport flag chooses between 0 and 1. Without persons a main animal
// gives 2 and an empty frame 3, whatever the sport flag says.
struct AssistCase {
    int32_t personCnt;
    uint8_t isSport;
    int32_t mainObjectCnt;
    int32_t assistCls;
};

class AssistCaptureClass : public ::testing::TestWithParam<AssistCase> {};

TEST_P(AssistCaptureClass, PersonsFirstThenAnimals) {
    FrameInfoAssessment fa;
    kytest::Info info;
    const AssistCase& c = GetParam();
    info.rec().personCnt = c.personCnt;
    info.rec().isSport = c.isSport;
    info.rec().mainObjectCnt = c.mainObjectCnt;
    info.rec().mainPersonCnt = 0;  // only persons of the input count, main or not
    info.rec().assistCls = kUnset;
    EXPECT_EQ(fa.AssistCaptureClassJudgment(&info.rec()), KY_OK);
    EXPECT_EQ(+info.rec().assistCls, c.assistCls);
}

INSTANTIATE_TEST_SUITE_P(Rows, AssistCaptureClass,
                         ::testing::Values(AssistCase{1, 0, 1, 0}, AssistCase{1, 1, 0, 1}, AssistCase{4, 0, 0, 0},
                                           AssistCase{0, 1, 1, 2}, AssistCase{0, 0, 0, 3}, AssistCase{0, 1, 0, 3}));

TEST(TypicalScene, SetByEitherSportFlagAndNeverReset) {
    FrameInfoAssessment fa;
    kytest::Info info;
    IntegrateInfo& r = info.rec();
    EXPECT_EQ(fa.IsTypicalSceneJudgment(&r), KY_OK);
    EXPECT_EQ(+r.isTypicalScene, 0);
    r.isAnimalSport = 1;
    EXPECT_EQ(fa.IsTypicalSceneJudgment(&r), KY_OK);
    EXPECT_EQ(+r.isTypicalScene, 1);
    // Clearing the sport flag does not take the scene flag back, because the judgment sets it to 1
    // and has no path that writes 0.
    r.isAnimalSport = 0;
    EXPECT_EQ(fa.IsTypicalSceneJudgment(&r), KY_OK);
    EXPECT_EQ(+r.isTypicalScene, 1);
    // The test resets the scene flag by hand, so the 1 expected below can come from isSport alone.
    r.isTypicalScene = 0;
    r.isSport = 1;
    EXPECT_EQ(fa.IsTypicalSceneJudgment(&r), KY_OK);
    EXPECT_EQ(+r.isTypicalScene, 1);
}

TEST(CaptureClassNull, EachWritesItsLine) {
    FrameInfoAssessment fa;
    kytest::LogCapture cap;
    EXPECT_EQ(fa.AutoCaptureClassJudgment(nullptr), KY_ERR_INPUT);
    EXPECT_EQ(fa.AssistCaptureClassJudgment(nullptr), KY_ERR_INPUT);
    EXPECT_EQ(fa.IsTypicalSceneJudgment(nullptr), KY_ERR_INPUT);
    const auto lines = cap.Lines();
    ASSERT_EQ(lines.size(), 3u) << cap.Dump();
    using kytest::LogCapture;
    // The number is part of the expected text and has to change together with the one the judgment
    // logs.
    EXPECT_EQ(lines[0].msg, LogCapture::LinePrefix("AutoCaptureClassJudgment", 1686) + "integrateInfo (nil) is null.");
    EXPECT_EQ(lines[1].msg,
              LogCapture::LinePrefix("AssistCaptureClassJudgment", 1740) + "integrateInfo (nil) is null.");
    EXPECT_EQ(lines[2].msg, LogCapture::LinePrefix("IsTypicalSceneJudgment", 1761) + "integrateInfo (nil) is null.");
    for (const auto& l : lines) {
        EXPECT_EQ(l.prio, ANDROID_LOG_ERROR);
        EXPECT_EQ(l.tag, "FrameInfoAssessmentAlgo");
    }
}

}  // namespace
