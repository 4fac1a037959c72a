// Person-action and animal-action legality: the rule of each action type
// whose confidence reaches its threshold, applied to the action records.
#include <android/log.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/CommonInternalSwitch.h"
#include "assessment/FrameInfoAssessment.h"
#include "support/LogCapture.h"
#include "support/Records.h"

namespace {

using kyvora::FrameInfoAssessment;
using kyvora::ObjectInfo;

// The expected texts below print this value as 0.950000, so changing it means changing them too.
constexpr float kConf = 0.95f;  // above every default threshold

// One row feeds the test in two stages: confs goes in through the host's input, while the other
// fields are written over the action record once the assessment call has returned. The defaults
// describe a full-body person with a face, open eyes and nothing truncated, so a case spells out
// just what it breaks.
struct PersonRow {
    std::vector<float> confs;  // the entry's confidence list
    int32_t portraitType = 3;
    std::vector<int> trunc;  // truncation indices set
    uint8_t hasFace = 1;
    uint8_t isOpenEye = 1;
};

// The number in line is the one logged in angle brackets after the method name. It also carries
// the expected verdict: 1371 is the legal line, and any other number here means a refusal.
struct ActionCase {
    const char* name;
    int32_t clsNum;  // mActionClsNum
    std::vector<PersonRow> persons;
    int line;
    const char* text;
};

// gtest prints a parameter through this operator when a case fails; without it the message would
// show the struct's raw bytes.
std::ostream& operator<<(std::ostream& os, const ActionCase& c) { return os << c.name; }

// The list is zero except at cls, so One(8, 1) gives {0, 0.95, 0, 0, 0, 0, 0, 0}. The index is
// unchecked, so cls must stay below clsNum.
std::vector<float> One(int32_t clsNum, int cls, float conf = kConf) {
    std::vector<float> v(static_cast<size_t>(clsNum), 0.0f);
    v[static_cast<size_t>(cls)] = conf;
    return v;
}

// The braces fill PersonRow by position, so its fields must keep this order.
PersonRow P(std::vector<float> confs, int32_t portraitType, std::vector<int> trunc = {}, uint8_t hasFace = 1,
             uint8_t isOpenEye = 1) {
    return PersonRow{std::move(confs), portraitType, std::move(trunc), hasFace, isOpenEye};
}

// gtest builds a new fixture for each test, so records and counts start fresh. The log switch
// lives outside the fixture; it is turned on because the debug lines compared here are written
// only while it is set, and turned off again so that later tests do not inherit it.
class ActionLegalityBase : public ::testing::Test {
protected:
    void SetUp() override {
        kyvora::GetCommonInternalSwitch().printLog.store(1);
        fa->mFrameWidth = 640;
        fa->mFrameHeight = 480;
    }
    void TearDown() override { kyvora::GetCommonInternalSwitch().printLog.store(0); }

    // Runs the person action assessment over the lists, then gives each
    // action record the portrait type, flags and face of its PersonRow row (the
    // truncation measure has its own tests).
    void Assess(int32_t clsNum, const std::vector<PersonRow>& persons) {
        // This is the number of classes the rules may look at; a row's own list may be longer, as
        // in StretchBeyondClassCount.
        fa->mParams.actionClsNum = clsNum;
        // Classes from 8 upward get a threshold of 0.5 here, while the first eight keep their
        // defaults. With clsNum 10 this sets conf[8] and conf[9]; with 8 the loop does nothing.
        for (int c = 8; c < clsNum; ++c) fa->actionConfThd.conf[c] = 0.5f;
        AlgoInput& in = frame.in();
        in.action.isSport = 1;
        in.action.count = static_cast<int32_t>(persons.size());
        lists.clear();
        for (size_t i = 0; i < persons.size(); ++i) {
            lists.push_back(persons[i].confs);
            // The length comes from the list itself, not from clsNum, so the two can differ on
            // purpose.
            in.action.entry[i].clsNum = static_cast<int32_t>(lists.back().size());
        }
        // The pointers are taken in a second loop, once lists has stopped growing, so they refer
        // to its final contents.
        for (size_t i = 0; i < persons.size(); ++i) in.action.entry[i].confList = lists[i].data();
        // A failed ASSERT leaves only this helper, not the test that called it. It also requires
        // the helper to return void.
        ASSERT_EQ(fa->ActionInfoAssesmentForPerson(&in, &info.rec()), KY_OK);
        for (size_t i = 0; i < persons.size(); ++i) {
            // Writing after the call matters, since the assessment fills these records and would
            // replace values set earlier. Record i is taken to belong to row i.
            ObjectInfo& r = fa->actionPersons[i];
            r.portraitType = persons[i].portraitType;
            // All five flags are cleared first, so that the record ends up with exactly the
            // truncations named in the row.
            for (int t = 0; t < 5; ++t) r.truncationType[t] = 0;
            for (int t : persons[i].trunc) r.truncationType[t] = 1;
            r.hasFace = persons[i].hasFace;
            r.isOpenEye = persons[i].isOpenEye;
        }
    }

    std::unique_ptr<FrameInfoAssessment> fa{new FrameInfoAssessment()};
    kytest::Frame frame{640, 480};
    kytest::Info info;
    // Owns the memory behind the confList pointers, so it has to outlive Assess; one test changes
    // and frees it deliberately.
    std::vector<std::vector<float>> lists;
};

class PersonActionLegality : public ActionLegalityBase, public ::testing::WithParamInterface<ActionCase> {};

using kyvora::kTruncAnkle;
using kyvora::kTruncElbow;
using kyvora::kTruncHead;
using kyvora::kTruncKnee;
using kyvora::kTruncWrist;

const char* const kLegal = "Current Frame Scene is suitable for HumanAction, legal.";

// The rules are covered type by type, mostly with one case for a wrong portrait and one for a
// forbidden truncation. The table is built on the first call and shared after that.
const std::vector<ActionCase>& Cases() {
    static const std::vector<ActionCase> cases = {
        {"JumpFullBody", 8, {P(One(8, 1), 3)}, 1371, kLegal},
        {"JumpUpperBody", 8, {P(One(8, 1), 2)}, 1228,
         "ActionType JUMP, actionConf: 0.950000, non-full-body portraits exist, Illegal."},
        {"JumpKneeTruncated", 8, {P(One(8, 1), 3, {kTruncKnee})}, 1236,
         "ActionType JUMP, actionConf: 0.950000, Unacceptable amputation of limbs, Illegal."},
        {"SplashUpperBodyKneeAndAnkleTruncated", 8, {P(One(8, 2), 2, {kTruncKnee, kTruncAnkle})}, 1371, kLegal},
        {"SplashBust", 8, {P(One(8, 2), 1)}, 1247,
         "ActionType SPLASH, actionConf: 0.950000, non-upper-body portraits exist, Illegal."},
        {"SplashElbow", 8, {P(One(8, 2), 3, {kTruncElbow})}, 1253,
         "ActionType SPLASH, actionConf: 0.950000, Unacceptable amputation of limbs, Illegal."},
        {"ThrowCloseup", 8, {P(One(8, 3), 0)}, 1265,
         "ActionType THROW, actionConf: 0.950000, non-upper-body portraits exist, Illegal."},
        {"ThrowWrist", 8, {P(One(8, 3), 2, {kTruncWrist})}, 1271,
         "ActionType THROW, actionConf: 0.950000, Unacceptable amputation of limbs, Illegal."},
        {"RunUpperBody", 8, {P(One(8, 4), 2)}, 1281,
         "ActionType RUN, actionConf: 0.950000, non-full-body portraits exist, Illegal."},
        {"RunAnkle", 8, {P(One(8, 4), 3, {kTruncAnkle})}, 1289,
         "ActionType RUN, actionConf: 0.950000, Unacceptable amputation of limbs, Illegal."},
        {"TableTennisNoHead", 8, {P(One(8, 5), 4)}, 1301,
         "ActionType TABLETENNIS, actionConf: 0.950000, non-upper-body portraits exist, Illegal."},
        {"TableTennisHead", 8, {P(One(8, 5), 2, {kTruncHead})}, 1307,
         "ActionType TABLETENNIS, actionConf: 0.950000, Unacceptable amputation of limbs, Illegal."},
        {"BadmintonNoPoints", 8, {P(One(8, 6), 6)}, 1319,
         "ActionType BADMINTON, actionConf: 0.950000, non-upper-body portraits exist, Illegal."},
        {"BadmintonWrist", 8, {P(One(8, 6), 3, {kTruncWrist})}, 1325,
         "ActionType BADMINTON, actionConf: 0.950000, Unacceptable amputation of limbs, Illegal."},
        {"TurnaroundNoHeadPoint", 8, {P(One(8, 7), 5)}, 1337,
         "ActionType TURNAROUND, actionConf: 0.950000, body portraits error, Illegal."},
        {"TurnaroundNoFace", 8, {P(One(8, 7), 1, {}, 0, 1)}, 1341,
         "ActionType TURNAROUND, actionConf: 0.950000, No Face Exist or Close Eyes, Illegal."},
        {"TurnaroundClosedEyes", 8, {P(One(8, 7), 1, {}, 1, 0)}, 1341,
         "ActionType TURNAROUND, actionConf: 0.950000, No Face Exist or Close Eyes, Illegal."},
        {"TurnaroundHead", 8, {P(One(8, 7), 0, {kTruncHead})}, 1346,
         "ActionType TURNAROUND, actionConf: 0.950000, Unacceptable amputation of limbs, Illegal."},
        {"TurnaroundCloseupLimbsTruncated", 8, {P(One(8, 7), 0, {kTruncElbow, kTruncWrist, kTruncAnkle})}, 1371, kLegal},
        {"StretchBust", 9, {P(One(9, 8), 1)}, 1359,
         "ActionType STRETCH, actionConf: 0.950000, non-upper-body portraits exist, Illegal."},
        {"StretchElbow", 9, {P(One(9, 8), 2, {kTruncElbow})}, 1365,
         "ActionType STRETCH, actionConf: 0.950000, Unacceptable amputation of limbs, Illegal."},
        // A class above 8 has no rule.
        {"ClassNineImposesNothing", 10, {P(One(10, 9), 0, {kTruncHead})}, 1371, kLegal},
        // Confidences below the threshold impose nothing (JUMP 0.45 < 0.5).
        {"BelowThresholdImposesNothing", 8,
         {P([] {
              std::vector<float> v = One(8, 2);
              v[1] = 0.45f;
              return v;
          }(),
            2)},
         1371, kLegal},
        // STRETCH is beyond eight classes: its confidence is never read.
        {"StretchBeyondClassCount", 8,
         {P(One(8, 1), 3), P([] {
              std::vector<float> v(9, 0.0f);
              v[8] = 1.0f;
              return v;
          }(),
                              1)},
         1371, kLegal},
        // Each person is tested: the second one breaks the JUMP rule.
        {"SecondPersonFails", 8, {P(One(8, 1), 3), P(One(8, 1, 0.6f), 3, {kTruncWrist})}, 1236,
         "ActionType JUMP, actionConf: 0.600000, Unacceptable amputation of limbs, Illegal."},
        // Classes in order within a person: JUMP's rule before SPLASH's.
        {"LowerClassFirst", 8,
         {P([] {
              std::vector<float> v = One(8, 1);
              v[2] = 0.8f;
              return v;
          }(),
            1)},
         1228, "ActionType JUMP, actionConf: 0.950000, non-full-body portraits exist, Illegal."},
    };
    return cases;
}

TEST_P(PersonActionLegality, RuleOfEachConfidentType) {
    const ActionCase& c = GetParam();
    Assess(c.clsNum, c.persons);
    // Opened after Assess, so the capture covers the check and not the assessment call before it.
    kytest::LogCapture cap;
    const bool legal = fa->IsActionPersonLegal(&info.rec());
    const std::vector<kytest::LogLine> lines = cap.Find("Kyvora_IsActionPersonLegal<");
    // Has to be fatal, because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u) << cap.Dump();
    EXPECT_EQ(lines[0].msg, kytest::LogCapture::LinePrefix("IsActionPersonLegal", c.line) + c.text);
    EXPECT_EQ(lines[0].prio, ANDROID_LOG_DEBUG);
    EXPECT_EQ(legal, c.line == 1371);
}

// The case name becomes part of the gtest name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Frames, PersonActionLegality, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ActionCase>& i) { return std::string(i.param.name); });

TEST_F(ActionLegalityBase, NoSportFlag) {
    info.rec().isSport = 0;
    info.rec().actionCls = 1;
    kytest::LogCapture cap;
    EXPECT_FALSE(fa->IsActionPersonLegal(&info.rec()));
    EXPECT_TRUE(
        cap.HasLine("IsActionPersonLegal", 1212, ANDROID_LOG_DEBUG, "IsSport is false, no Action Exist, Illegal."))
        << cap.Dump();
}

TEST_F(ActionLegalityBase, ClassZeroWarnsEvenWithPrintLogOff) {
    kyvora::GetCommonInternalSwitch().printLog.store(0);
    info.rec().isSport = 1;
    info.rec().actionCls = 0;
    kytest::LogCapture cap;
    EXPECT_FALSE(fa->IsActionPersonLegal(&info.rec()));
    // Counts the lines of all methods, so a debug line slipping out with the switch off would fail
    // here too.
    ASSERT_EQ(cap.Count(), 1u) << cap.Dump();
    const kytest::LogLine l = cap.Lines()[0];
    EXPECT_EQ(l.prio, ANDROID_LOG_WARN);
    EXPECT_EQ(l.msg, kytest::LogCapture::LinePrefix("IsActionPersonLegal", 1216) +
                         "ActionType Scene No Action Type can be Choose, Illegal.");
}

TEST_F(ActionLegalityBase, NoActionPersonIsLegal) {
    info.rec().isSport = 1;
    info.rec().actionCls = 3;
    // The flag and the class both pass, and with no person to test there is no rule left to break.
    info.rec().actionPersonCnt = 0;
    EXPECT_TRUE(fa->IsActionPersonLegal(&info.rec()));
}

// The record keeps the host's list pointers after the call that handed them
// in; a later check must not depend on that memory.
TEST_F(ActionLegalityBase, ConfidencesAreThoseOfTheAssessmentCall) {
    Assess(8, {P(One(8, 1), 2)});
    // Upper body breaks JUMP's rule. Were the list read again, JUMP would now be 0 and the frame
    // legal, so a refusal proves the values were kept from the call.
    lists[0].assign(8, 0.0f);  // the host reuses its buffer
    EXPECT_FALSE(fa->IsActionPersonLegal(&info.rec()));
    // From here on the pointers kept in the record dangle.
    lists.clear();  // and frees it
    info.rec().actionPersonCnt = 1000;  // a record the host scribbled on
    kytest::LogCapture cap;
    EXPECT_FALSE(fa->IsActionPersonLegal(&info.rec()));
    EXPECT_TRUE(cap.Has("<1228>")) << cap.Dump();
}

class AnimalActionLegality : public ActionLegalityBase {
protected:
    // Appends straight to the animal records, without an assessment call, and advances the count
    // the check reads. Tests change a box later through actionAnimals[0].
    ObjectInfo& Animal(bool face, KyBox faceBox, bool body, KyBox bodyBox) {
        IntegrateInfo& r = info.rec();
        r.isAnimalSport = 1;
        ObjectInfo& a = fa->actionAnimals[r.actionAnimalCnt++];
        a.hasFace = face ? 1 : 0;
        a.hasBody = body ? 1 : 0;
        a.faceBox = faceBox;
        a.bodyBox = bodyBox;
        return a;
    }
    // Runs the check once and returns its single line, or an empty string if there was none. It
    // uses EXPECT because ASSERT cannot be used in a function that returns a value.
    std::string Judge() {
        kytest::LogCapture cap;
        const bool legal = fa->IsActionAnimalLegal(&info.rec());
        const auto lines = cap.Find("Kyvora_IsActionAnimalLegal<");
        EXPECT_EQ(lines.size(), 1u) << cap.Dump();
        EXPECT_EQ(legal, !cap.FindLine("IsActionAnimalLegal", 1637).empty());
        return lines.empty() ? std::string() : lines[0].msg;
    }
    static std::string Line(int line, const std::string& text) {
        return kytest::LogCapture::LinePrefix("IsActionAnimalLegal", line) + text;
    }
};

// At 640x480: centre region [42.67, 597.33] x [32, 448]; face box x in
// [21.33, 618.67], y in [16, 464].
TEST_F(AnimalActionLegality, FaceAndBodyRules) {
    // The centre is (250, 150), well within both regions, so this box passes the face and the body
    // rules.
    const KyBox inside{200, 100, 300, 200, 0};
    Animal(true, inside, true, inside);
    EXPECT_EQ(Judge(), Line(1637, "Current Frame Scene is suitable for Animal Action, legal."));

    // The left edge at 0 breaks the box rule as well, so 1614 shows that the centre is tested
    // first.
    fa->actionAnimals[0].faceBox = KyBox{0, 100, 80, 200, 0};  // centre x 40
    EXPECT_EQ(Judge(), Line(1614, "Action Animal Center of FaceBBox is Close to Edge , illegal."));

    fa->actionAnimals[0].faceBox = KyBox{20, 100, 80, 200, 0};  // centre 50, x1 below 21.33
    EXPECT_EQ(Judge(), Line(1618, "Action Animal FaceBBox is Close to Edge , illegal."));

    // The face has to pass again, or its refusal would hide the body rule, which comes later.
    fa->actionAnimals[0].faceBox = inside;
    fa->actionAnimals[0].bodyBox = KyBox{400, 400, 640, 500, 0};  // centre y 450
    EXPECT_EQ(Judge(), Line(1632, "Action Animal Center of BodyBBox is Close to Edge , illegal."));
}

TEST_F(AnimalActionLegality, BodyOnlyIsTestedOnItsCentre) {
    // The face box is ignored without hasFace; the body box has no crop test.
    Animal(false, KyBox{0, 0, 5, 5, 0}, true, KyBox{0, 0, 640, 480, 0});
    // A face box centred at 2.5 would give 1614 if it were read, and the body box touches all four
    // edges while its centre is (320, 240).
    EXPECT_NE(Judge().find("<1637>"), std::string::npos);
    // The centre moves to x 40, below 42.67.
    fa->actionAnimals[0].bodyBox = KyBox{0, 0, 80, 480, 0};
    EXPECT_NE(Judge().find("<1632>"), std::string::npos);
}

TEST_F(AnimalActionLegality, EveryAnimalIsTested) {
    const KyBox inside{200, 100, 300, 200, 0};
    Animal(true, inside, false, inside);
    // The first animal passes; this one has its face centre at x 620, beyond 597.33.
    Animal(true, KyBox{600, 100, 640, 200, 0}, false, inside);
    EXPECT_NE(Judge().find("<1614>"), std::string::npos);
}

TEST_F(AnimalActionLegality, FlagAndCount) {
    info.rec().isAnimalSport = 0;
    EXPECT_NE(Judge().find("<1596>: IsAnimalSport is false, no Animal Action Exist, Illegal."), std::string::npos);
    info.rec().isAnimalSport = 1;
    info.rec().actionAnimalCnt = 0;
    EXPECT_NE(Judge().find("<1637>"), std::string::npos);
    // The verdict itself is left open; Judge still requires exactly one line that matches the
    // returned value.
    info.rec().actionAnimalCnt = 500;  // never past the ten records
    Judge();
}

}  // namespace
