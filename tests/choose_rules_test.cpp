// Choose rules on hand-built IntegrateInfo records: one table per entry rule,
// one row per decisive record, with the answer and the trace line expected.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "compare/IntegrateInfoCompare.h"
#include "records/LabelTables.h"
#include "support/CommonInternalSwitch.h"
#include "support/LogCapture.h"
#include "support/Records.h"

namespace {

using Setup = std::function<void(IntegrateInfo&)>;

// No rule answers 123 or 99 in these tables, so finding both after a call shows that the rule
// returned without writing a result.
constexpr float kUntouchedScore = 123.0f;
constexpr int32_t kUntouchedCls = 99;
// The choose classes of the rows (ChooseResult.chooseCls).
constexpr int32_t kNone = KY_CHOOSE_CLS_NONE;
constexpr int32_t kPerson = KY_CHOOSE_CLS_PERSON;
constexpr int32_t kPersons = KY_CHOOSE_CLS_PERSONS;
constexpr int32_t kObjects = KY_CHOOSE_CLS_OBJECTS;
constexpr int32_t kScene = KY_CHOOSE_CLS_SCENE;
constexpr int32_t kAction = KY_CHOOSE_CLS_ACTION;
constexpr int32_t kParentChild = KY_CHOOSE_CLS_PARENT_CHILD;
constexpr int32_t kHumanAnimal = KY_CHOOSE_CLS_HUMAN_ANIMAL;
constexpr int32_t kActionBase = KY_CHOOSE_CLS_ACTION_BASE;
// Check filters by this tag, so lines logged by other modules neither satisfy a row nor break one
// that expects silence.
constexpr const char* kTag = "IntegrateInfoCompareAlgo";

// One record and the full answer expected for it. A refusal is an answer too, with score -1 and
// class kNone; it differs from an untouched result, where the caller's values survive.
struct Row {
    const char* name;
    Setup setup;
    float score;          // kUntouchedScore: the result must keep the caller's value
    int32_t chooseCls;
    const char* func;     // function name of the expected trace line (nullptr: no line at all)
    const char* text;     // text the trace line contains
};

enum class Rule { Default, Shot, Video };

// The shared static one-person keeper, with scene class 108.
void StaticPerson(IntegrateInfo& r) {
    // The shared record has one main person, face score 2.0, exposure 5000 us and clarity 70, as
    // the expected trace texts show. Rows change single fields of it, so a changed default there
    // moves many rows here.
    kytest::StaticPersonRecord(r);
    r.sceneCls = 108;
}

// A person-in-action frame that passes every sport test.
void SportPerson(IntegrateInfo& r) {
    StaticPerson(r);
    // With the static flag cleared, an accepted result has to come from the action rules and not
    // from the portrait rule.
    r.isStaticPersonLegal = 0;
    r.isSport = 1;
    r.isActionPersonLegal = 1;
    r.actionCls = 3;
    r.actionScore = 0.8f;
}

// An animal-in-action frame that passes every sport test.
void SportAnimal(IntegrateInfo& r) {
    // Built without persons, so the person rules have nothing to match. Exposure 4000 us stays
    // below the 5001 us that the animal rule refuses, and clarity 65 lies above the back camera's
    // 60.
    r.exposureTime = 4000;
    r.luxIndex = 100;
    r.clarity = 65.0f;
    r.mainObjectCnt = 1;
    r.isAnimalSport = 1;
    r.isActionAnimalLegal = 1;
    r.actionAnimalScore = 0.9f;
    r.sceneCls = 12;
}

// Runs base first and change second, so a row can override any field of the base record. Both
// functions are captured by value because the returned setup outlives the arguments, which are
// mostly temporary lambdas.
Setup With(Setup base, Setup change) {
    return [base, change](IntegrateInfo& r) {
        base(r);
        change(r);
    };
}

// GoogleTest builds a new fixture for each test, so thresholds changed in one test do not reach
// the next. Within a test all rows share the same rules object.
class ChooseRules : public ::testing::Test {
protected:
    void SetUp() override {
        // Trace lines are written only while this switch is on. It lies outside the fixture, so
        // TearDown has to turn it off again or later tests would log as well.
        kyvora::GetCommonInternalSwitch().printLog.store(1);
        rules.SetSceneMaps(kyvora::DefaultSceneThemeMaps());
        rules.Init(KY_SCENE_MODE_DEFAULT);
    }
    void TearDown() override { kyvora::GetCommonInternalSwitch().printLog.store(0); }

    int32_t Run(Rule rule, const IntegrateInfo* info, ChooseResult* res) {
        switch (rule) {
            case Rule::Default: return rules.ChooseVantleFrame(info, res);
            case Rule::Shot: return rules.ChooseVantleFrameFor99Shot(info, res);
            case Rule::Video: return rules.ChooseVantleFrameFor99Video(info, res);
        }
        // Not reached for the three enumerators; it keeps the function from ending without a
        // value.
        return 0;
    }

    // Each row gets its own record, result and log capture, so nothing but the rules object
    // carries over from the row before. An accepted row must match in score, class and trace line;
    // extra trace lines are tolerated unless the row expects none.
    void Check(Rule rule, const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            kytest::Info rec;
            row.setup(rec.rec());
            // Preloaded with the marks so that a rule which returns KY_OK without deciding can be
            // told from one that answers.
            ChooseResult res{kUntouchedScore, kUntouchedCls};
            kytest::LogCapture cap;
            // A failure here leaves Check at once and skips the remaining rows; the mismatches
            // below are only recorded and the loop goes on.
            ASSERT_EQ(Run(rule, rec.info.get(), &res), KY_OK);
            // This comparison tolerates a few units in the last place, so it cannot tell 1.5 from
            // the next float. For the borderline rows the difference between acceptance and -1
            // decides.
            EXPECT_FLOAT_EQ(res.score, row.score);
            EXPECT_EQ(res.chooseCls, row.chooseCls);
            if (row.func == nullptr) {
                for (const auto& l : cap.Lines()) EXPECT_NE(l.tag, kTag) << l.msg;
                continue;
            }
            // The "<" closes the function name. Without it, "Kyvora_ChooseVantleFrame" would also
            // match the lines of the 99Shot and 99Video rules.
            const std::string prefix = std::string("Kyvora_") + row.func + "<";
            bool found = false;
            for (const auto& l : cap.Find(row.text)) {
                // Priority 3 is Android's debug level, and rfind with position 0 tests whether the
                // message starts with the prefix. Together they stop the same text from another
                // function or level from counting.
                if (l.prio == 3 && l.tag == kTag && l.msg.rfind(prefix, 0) == 0) found = true;
            }
            EXPECT_TRUE(found) << "missing " << row.func << ": " << row.text << "\n" << cap.Dump();
        }
    }

    kyvora::IntegrateInfoCompare rules;
};

// About 1.50000012, the smallest float above 1.5. It passes a plain "greater than 1.5" but is
// closer than 1e-6 to it, which separates the one-person test from the two-person test; both print
// it as 1.500000.
const float kJustAbove15 = std::nextafter(1.5f, 2.0f);

// The limit depends on the number of main persons. One person needs a score strictly above 1.5;
// two need more than 1.5 by over 1e-6 and both distances within 350; three are accepted at exactly
// 1.5 if the x and y spreads are small enough. An accepted frame keeps its face score as the
// result. A legal static record without a main person falls through all of these and leaves the
// result alone.
TEST_F(ChooseRules, DefaultModeStaticPersons) {
    const char* f = "ChooseInPersonScene";
    Check(Rule::Default, {
        {"one person, face score 2.0", StaticPerson, 2.0f, kPerson, f,
         "Main person count is 1 and Face score 2.000000 is larger than thdMin, acceptable."},
        {"one person, face score exactly 1.5", With(StaticPerson, [](IntegrateInfo& r) { r.faceScore = 1.5f; }),
         -1.0f, kNone, f, "Main person count is 1 and Face score 1.500000 is smaller than thdMin, unacceptable."},
        {"one person, one ulp above 1.5 (strict test)",
         With(StaticPerson, [](IntegrateInfo& r) { r.faceScore = kJustAbove15; }), kJustAbove15, kPerson, f,
         "is larger than thdMin, acceptable."},
        {"two persons, one ulp above 1.5 is within 1e-6",
         With(StaticPerson, [](IntegrateInfo& r) { r.mainPersonCnt = 2; r.faceScore = kJustAbove15; }), -1.0f, kNone, f,
         "Main person count is 2 and Face score 1.500000 is smaller than thdMin, unacceptable."},
        {"two persons 400 px apart", With(StaticPerson, [](IntegrateInfo& r) {
             // The value is a distance, so larger is worse: 400 exceeds the limit of 350 and the
             // frame is refused although its score is good.
             r.mainPersonCnt = 2; r.faceCloseness = 400.0f; }), -1.0f, kNone, f,
         "Main person count is 2 and Face score 2.000000 is larger than thdMin, but Closeness 400.000000 is too low, "
         "unacceptable."},
        {"two persons, subjects 351 px apart", With(StaticPerson, [](IntegrateInfo& r) {
             // The faces are near enough at 300, but the subject positions are 351 apart. One
             // distance over the limit is enough, and the trace reports that one.
             r.mainPersonCnt = 2; r.faceCloseness = 300.0f; r.objectPosCloseness = 351.0f; }), -1.0f, kNone, f,
         "but Closeness 351.000000 is too low, unacceptable."},
        {"two persons exactly at closenessThd", With(StaticPerson, [](IntegrateInfo& r) {
             // Equality passes, so 350 is still accepted where 351 was refused.
             r.mainPersonCnt = 2; r.faceCloseness = 350.0f; r.objectPosCloseness = 350.0f; }), 2.0f, kPersons, f,
         "Main person count is 2 and Face score 2.000000 is larger than thdMin, Closeness 350.000000 is good, "
         "acceptable.\n"},
        {"three persons, score exactly 1.5, spread within multiStdThd", With(StaticPerson, [](IntegrateInfo& r) {
             // Score 1.5 is accepted here but refused for one or two persons, so the comparisons
             // must not be merged into one.
             r.mainPersonCnt = 3; r.faceScore = 1.5f; r.stdMultiPersonMass[0] = 0.2f; r.stdMultiPersonMass[1] = 0.3f; }),
         1.5f, kPersons, f, "Main person count is 3 and Face score 1.500000 is larger than thdMin, and Std 0.200000,0.300000 is good"},
        {"three persons, score 1.5, x spread too wide", With(StaticPerson, [](IntegrateInfo& r) {
             r.mainPersonCnt = 3; r.faceScore = 1.5f; r.stdMultiPersonMass[0] = 0.31f; r.stdMultiPersonMass[1] = 0.1f; }),
         -1.0f, kNone, f, "but Std 0.310000,0.100000 is too low, unacceptable."},
        {"three persons, y spread too wide", With(StaticPerson, [](IntegrateInfo& r) {
             // Only y is raised here and only x in the row before, so both spreads have to be
             // tested separately.
             r.mainPersonCnt = 3; r.stdMultiPersonMass[1] = 0.31f; }), -1.0f, kNone, f, "is too low, unacceptable."},
        {"three persons, score below 1.5", With(StaticPerson, [](IntegrateInfo& r) {
             r.mainPersonCnt = 3; r.faceScore = 1.49f; }), -1.0f, kNone, f,
         "Main person count is 3 but Face score 1.490000 is smaller than thdMin, unacceptable."},
        {"static person legal but no main person: result untouched",
         With(StaticPerson, [](IntegrateInfo& r) { r.mainPersonCnt = 0; }), kUntouchedScore, kUntouchedCls, nullptr,
         ""},
    });
}

// The environment is tested before the category rules, and a failure is logged by the entry rule
// itself. Night needs both a long exposure and a lux index above the camera's limit. The blur test
// applies only to exposures above the camera's limit and reads face clarity for persons but
// whole-frame clarity for animals and empty scenes.
TEST_F(ChooseRules, DefaultModeEnvironmentAndCategories) {
    const char* f = "ChooseVantleFrame";
    const char* env = "Basic environmental conditions are not met.";
    Check(Rule::Default, {
        {"gyro moving", With(StaticPerson, [](IntegrateInfo& r) { r.isGyroMove = 1; }), -1.0f, kNone, f, env},
        {"night: 12000 us at lux 400 (back)", With(StaticPerson, [](IntegrateInfo& r) {
             r.exposureTime = 12000; r.luxIndex = 400; }), -1.0f, kNone, f, env},
        {"lux 340 on the front camera is not night", With(StaticPerson, [](IntegrateInfo& r) {
             // The front camera's night limit is 350, so 340 passes; the next row has the same
             // values on the back camera, whose limit is 310, and is refused.
             r.isFrontCamera = 1; r.exposureTime = 12000; r.luxIndex = 340; }), 2.0f, kPerson, "ChooseInPersonScene",
         "acceptable."},
        {"lux 340 on the back camera is night", With(StaticPerson, [](IntegrateInfo& r) {
             r.exposureTime = 12000; r.luxIndex = 340; }), -1.0f, kNone, f, env},
        {"long exposure and blurred face (back)", With(StaticPerson, [](IntegrateInfo& r) {
             // Both conditions just fail: 10001 exceeds 10000 and 39.9 is below 40. Either one
             // alone is accepted, as the rows with clarity 40.0 and with exposure 10000 show.
             r.exposureTime = 10001; r.faceClarity = 39.9f; }), -1.0f, kNone, f, env},
        {"long exposure, face clarity exactly at 40", With(StaticPerson, [](IntegrateInfo& r) {
             r.exposureTime = 10001; r.faceClarity = 40.0f; }), 2.0f, kPerson, "ChooseInPersonScene", "acceptable."},
        {"15000 us and blurred face pass on the front camera", With(StaticPerson, [](IntegrateInfo& r) {
             // The front camera allows 20000 us, so 15000 is not long and the low face clarity is
             // not held against the frame.
             r.isFrontCamera = 1; r.exposureTime = 15000; r.faceClarity = 30.0f; }), 2.0f, 1,
         "ChooseInPersonScene", "acceptable."},
        {"exposure exactly at the threshold is not long", With(StaticPerson, [](IntegrateInfo& r) {
             // Clarity 10 would fail the blur test, but 10000 is not above the limit, so that test
             // does not apply.
             r.exposureTime = 10000; r.faceClarity = 10.0f; }), 2.0f, kPerson, "ChooseInPersonScene", "acceptable."},
        {"static animal", [](IntegrateInfo& r) {
             // An accepted animal gets the fixed score 1.0, whereas an accepted portrait keeps its
             // own face score.
             r.exposureTime = 5000; r.clarity = 70.0f; r.mainObjectCnt = 1; r.isStaticAnimalLegal = 1; }, 1.0f, 3,
         "ChooseInAnimalScene", "Main object count (animal) is 1, clarity is 70.000000, acceptable."},
        {"static animal, long exposure and blurred", [](IntegrateInfo& r) {
             r.exposureTime = 10001; r.clarity = 59.0f; r.mainObjectCnt = 1; r.isStaticAnimalLegal = 1; }, -1.0f, 0,
         f, env},
        {"static animal with a valid person: untouched", [](IntegrateInfo& r) {
             // A valid person rules the animal answer out even when it is not a main person. No
             // other rule takes over, so the result keeps its marks and no line is written.
             r.exposureTime = 5000; r.clarity = 70.0f; r.mainObjectCnt = 1; r.validPersonCnt = 1;
             r.isStaticAnimalLegal = 1; }, kUntouchedScore, kUntouchedCls, nullptr, ""},
        {"empty scene, long exposure and blurred", [](IntegrateInfo& r) {
             // At clarity 59 the frame fails the environment test. The row after it has clarity
             // 60, passes that test and is refused later with another line because nothing in it
             // can be chosen.
             r.exposureTime = 10001; r.clarity = 59.0f; }, -1.0f, kNone, f, env},
        {"empty scene otherwise fine", [](IntegrateInfo& r) { r.exposureTime = 10001; r.clarity = 60.0f; }, -1.0f,
         0, f, "Nothing can be Chosen, unacceptable."},
        {"parent and child group photo", With(StaticPerson, [](IntegrateInfo& r) { r.isGPForParentChildLegal = 1;
             // Both group flags are set on a legal portrait: parent and child wins over the animal
             // group, and a group photo wins over the portrait answer of 2.0.
             r.isGPForAnimalLegal = 1; }), 1.0f, kParentChild, f,
         "GroupPhoto for Parent and Child is Suitable for VantleFrame, acceptable."},
        {"human and animal group photo", With(StaticPerson, [](IntegrateInfo& r) { r.isGPForAnimalLegal = 1; }),
         1.0f, kHumanAnimal, f, "GroupPhoto for Human and Animal is Suitable for VantleFrame, acceptable."},
    });
}

// The entry rule tests exposure, clarity and gyro first, then the scene rule tests legality and
// the number of persons; the function name in each row tells which stage refused. An accepted
// frame keeps its action score. Classes 3 and 8 answer class + 8, so 11 and 16, while 0 and 9
// share 6. Person actions pass at 10101 us and fail at 10102; animal actions already fail at 5001.
TEST_F(ChooseRules, DefaultModeSport) {
    const char* f = "ChooseVantleFrame";
    const char* p = "ChooseInPersonScene";
    // This ending belongs to the entry rule. The person scene rule adds "or too much person"
    // before "in sport conditions", so its line does not contain this text.
    const char* sportLine = "is too high in sport conditions.";
    Check(Rule::Default, {
        {"person action class 3", SportPerson, 0.8f, 11, p, "Action class is 3, the action score is 0.800000, acceptable."},
        {"person action class 8", With(SportPerson, [](IntegrateInfo& r) { r.actionCls = 8; }), 0.8f, 16, p,
         "Action class is 8"},
        {"person action class 0", With(SportPerson, [](IntegrateInfo& r) { r.actionCls = 0; }), 0.8f, 6, p,
         "Action class is 0"},
        {"person action class 9", With(SportPerson, [](IntegrateInfo& r) { r.actionCls = 9; }), 0.8f, 6, p,
         "Action class is 9"},
        {"person action not legal", With(SportPerson, [](IntegrateInfo& r) { r.isActionPersonLegal = 0; }), -1.0f, 0,
         p, "State of Person doesn't Meet Requirements in Action."},
        {"gyro moving", With(SportPerson, [](IntegrateInfo& r) { r.isGyroMove = 1; }), -1.0f, kNone, f,
         "Expo time 5000 us is too long or Clarity 70.000000 is too low or isGyroMove 1 is too high in sport "
         "conditions."},
        {"exposure 10102 us", With(SportPerson, [](IntegrateInfo& r) { r.exposureTime = 10102; }), -1.0f, kNone, f,
         sportLine},
        {"exposure 10101 us passes", With(SportPerson, [](IntegrateInfo& r) { r.exposureTime = 10101; }), 0.8f, 11,
         p, "acceptable."},
        {"clarity 59.9 (back)", With(SportPerson, [](IntegrateInfo& r) { r.clarity = 59.9f; }), -1.0f, kNone, f,
         sportLine},
        {"clarity 55 on the front camera", With(SportPerson, [](IntegrateInfo& r) {
             // Clarity 55 is refused on the back camera, where 60 is needed, but meets the front
             // camera's 50.
             r.clarity = 55.0f; r.isFrontCamera = 1; }), 0.8f, 11, p, "acceptable."},
        {"eleven main persons", With(SportPerson, [](IntegrateInfo& r) { r.mainPersonCnt = 11; }), -1.0f, 0, p,
         "Expo time 5000 us is too long or Clarity 70.000000 is too low or isGyroMove 0 is too high or too much "
         "person 11 in sport conditions."},
        {"animal action", SportAnimal, 0.9f, kAction, "ChooseInAnimalScene", "Animal Action Score is 0.900000, acceptable."},
        {"animal action not legal", With(SportAnimal, [](IntegrateInfo& r) { r.isActionAnimalLegal = 0; }), -1.0f, 0,
         "ChooseInAnimalScene", "State of Animal doesn't Meet Requirements in Action."},
        {"animal action, exposure 5001 us", With(SportAnimal, [](IntegrateInfo& r) { r.exposureTime = 5001; }),
         -1.0f, kNone, f, "Expo time 5001 us is too long"},
        {"animal action, gyro", With(SportAnimal, [](IntegrateInfo& r) { r.isGyroMove = 1; }), -1.0f, kNone, f,
         sportLine},
    });
}

// Accepted frames score 1.0 here whatever their face or action score, though the action trace
// still prints the original 0.8 or 0.9. Portrait and scene answers write no line, which is why
// many rows expect silence. Face score 0.9 is accepted and 0.89 refused, far below the 1.5 of the
// default mode.
TEST_F(ChooseRules, ShotMode) {
    const char* f = "ChooseVantleFrameFor99Shot";
    const char* env = "Basic environmental conditions are not met.";
    // Clarity 55 lies between clarityThdShot (50) and the back camera's 60.
    auto shotPerson = With(StaticPerson, [](IntegrateInfo& r) { r.clarity = 55.0f; r.faceScore = 0.9f; });
    // Scene class 6 has no capture capability, so symmetry alone ends in a refusal and the rows
    // add what makes the frame worth taking. Symmetry matters as well: scene 2 at clarity 55 is
    // accepted with it, but without it the row "nothing to photograph" fails the environment test.
    auto symmetric = [](IntegrateInfo& r) {
        r.clarity = 55.0f; r.isSymmetric = 1; r.sceneCls = 6; };
    Check(Rule::Shot, {
        {"face score at faceScoreMin x faceScoreScaleThd", shotPerson, 1.0f, kPerson, nullptr, ""},
        {"face score below it", With(shotPerson, [](IntegrateInfo& r) { r.faceScore = 0.89f; }), -1.0f, kNone, nullptr,
         ""},
        {"two main persons", With(shotPerson, [](IntegrateInfo& r) { r.mainPersonCnt = 2; }), 1.0f, kPersons, nullptr, ""},
        {"blurred face", With(shotPerson, [](IntegrateInfo& r) { r.faceClarity = 39.0f; }), -1.0f, kNone, f, env},
        {"blurred face without faces counted", With(shotPerson, [](IntegrateInfo& r) {
             // With no faces counted, the face clarity of 39 is not tested, so the frame that was
             // just refused is accepted.
             r.faceClarity = 39.0f; r.faceNum = 0; }), 1.0f, kPerson, nullptr, ""},
        {"clarity below clarityThdShot", With(shotPerson, [](IntegrateInfo& r) { r.clarity = 49.9f; }), -1.0f, kNone, f,
         env},
        {"night", With(shotPerson, [](IntegrateInfo& r) { r.exposureTime = 12000; r.luxIndex = 400; }), -1.0f, kNone, f,
         env},
        {"gyro moving", With(shotPerson, [](IntegrateInfo& r) { r.isGyroMove = 1; }), -1.0f, kNone, f, env},
        {"nothing to photograph", [](IntegrateInfo& r) { r.clarity = 55.0f; r.sceneCls = 2; }, -1.0f, kNone, f, env},
        {"symmetric layout, scene with capture capability", With(symmetric, [](IntegrateInfo& r) { r.sceneCls = 2; }),
         1.0f, kScene, nullptr, ""},
        {"symmetric layout, scene without capability", symmetric, -1.0f, kNone, f, "Nothing can be Chosen, unacceptable."},
        {"symmetric layout, a centred object", With(symmetric, [](IntegrateInfo& r) { r.validOtherObjectCnt = 1; }),
         1.0f, kObjects, nullptr, ""},
        {"static person legal, only valid persons", With(symmetric, [](IntegrateInfo& r) {
             // Symmetry with scene 2 would give kScene by itself. The legal static flag leads into
             // the person branch first, and that refuses without a line because there is no main
             // person.
             r.isStaticPersonLegal = 1; r.validPersonCnt = 1; r.sceneCls = 2; }), -1.0f, kNone, nullptr, ""},
        {"child scene without a main person", With(symmetric, [](IntegrateInfo& r) { r.sceneCls = 107; }), -1.0f, 0,
         nullptr, ""},
        {"static animal", [](IntegrateInfo& r) {
             // The animal answer comes from the scene rule shared with the default mode, so unlike
             // the portrait answers it leaves a trace line.
             r.clarity = 55.0f; r.mainObjectCnt = 1; r.isStaticAnimalLegal = 1; r.sceneCls = 11; }, 1.0f, 3,
         "ChooseInAnimalScene", "Main object count (animal) is 1"},
        {"parent and child group photo", With(shotPerson, [](IntegrateInfo& r) { r.isGPForParentChildLegal = 1; }),
         1.0f, kParentChild, f, "GroupPhoto for Parent and Child"},
        {"human and animal group photo", With(shotPerson, [](IntegrateInfo& r) { r.isGPForAnimalLegal = 1; }), 1.0f,
         8, f, "GroupPhoto for Human and Animal"},
        {"sport, clarity between the shot and camera thresholds", With(SportPerson, [](IntegrateInfo& r) {
             // Two clarity tests follow each other: 55 passes the shot limit of 50 in the entry
             // rule, then the person scene rule applies the back camera's 60 and refuses.
             r.clarity = 55.0f; }), -1.0f, kNone, "ChooseInPersonScene",
         "Clarity 55.000000 is too low or isGyroMove 0 is too high or too much person 1 in sport conditions."},
        {"sport, clear frame: score becomes 1.0", With(SportPerson, [](IntegrateInfo& r) { r.actionCls = 2; }), 1.0f,
         10, "ChooseInPersonScene", "Action class is 2, the action score is 0.800000"},
        {"sport, gyro moving", With(SportPerson, [](IntegrateInfo& r) { r.isGyroMove = 1; }), -1.0f, kNone, f,
         "isGyroMove 1 is too high in sport conditions."},
        {"sport, clarity below clarityThdShot", With(SportPerson, [](IntegrateInfo& r) { r.clarity = 49.0f; }),
         -1.0f, kNone, f, "Clarity 49.000000 is too low"},
        {"animal action: score becomes 1.0", SportAnimal, 1.0f, kAction, "ChooseInAnimalScene", "Animal Action Score is 0.900000"},
    });
}

// Video mode has its own entry rule with looser conditions: night, long exposure and the legality
// of an action do not refuse a frame, but gyro movement and clarity below 55 do. Accepted frames
// score 1.0. Unlike the other modes, it logs the action lines in the entry rule itself and not in
// the scene rules.
TEST_F(ChooseRules, VideoMode) {
    const char* f = "ChooseVantleFrameFor99Video";
    const char* env = "Basic environmental conditions are not met.";
    // Accepted as it stands with kScene, so a row that adds one field shows that field's effect.
    // Scenes 118 and 121 are refused, while 122 is accepted like 11.
    auto scene = [](IntegrateInfo& r) { r.clarity = 60.0f; r.sceneCls = 11; };
    Check(Rule::Video, {
        {"night frame with one person", With(StaticPerson, [](IntegrateInfo& r) {
             // The same exposure and lux index count as night in the other two modes and would be
             // refused there.
             r.exposureTime = 12000; r.luxIndex = 400; }), 1.0f, kPerson, nullptr, ""},
        {"three persons at faceScoreMin", With(StaticPerson, [](IntegrateInfo& r) {
             r.mainPersonCnt = 3; r.faceScore = 1.5f; }), 1.0f, kPersons, nullptr, ""},
        {"one person below faceScoreMin", With(StaticPerson, [](IntegrateInfo& r) { r.faceScore = 1.4f; }), -1.0f, 0,
         nullptr, ""},
        {"only valid persons", With(scene, [](IntegrateInfo& r) { r.validPersonCnt = 1; }), -1.0f, kNone, nullptr, ""},
        {"scene 118", With(scene, [](IntegrateInfo& r) { r.sceneCls = 118; }), -1.0f, kNone, f,
         "Nothing can be Chosen, unacceptable."},
        {"scene 121", With(scene, [](IntegrateInfo& r) { r.sceneCls = 121; }), -1.0f, kNone, f, "Nothing can be Chosen"},
        {"scene 11", scene, 1.0f, kScene, nullptr, ""},
        {"scene 122 is not general", With(scene, [](IntegrateInfo& r) { r.sceneCls = 122; }), 1.0f, kScene, nullptr, ""},
        {"clarity below clarityThdVideo", With(scene, [](IntegrateInfo& r) { r.clarity = 54.9f; }), -1.0f, kNone, f, env},
        {"sport frame moving", With(SportPerson, [](IntegrateInfo& r) { r.isGyroMove = 1; }), -1.0f, kNone, f, env},
        {"sport, action class 8", With(SportPerson, [](IntegrateInfo& r) { r.actionCls = 8; r.exposureTime = 40000;
             // Neither the 40000 us exposure nor the missing legal flag refuses the action. The
             // class is still derived from action class 8, and the trace shows the original score
             // beside the fixed result of 1.0.
             r.isActionPersonLegal = 0; }), 1.0f, kActionBase + KY_ACTION_STRETCH, f,
         "Action class is 8, the action score is 0.800000, acceptable."},
        {"sport, action class 0", With(SportPerson, [](IntegrateInfo& r) { r.actionCls = 0; }), 1.0f, kAction, f,
         "Action class is 0"},
        {"animal action", With(SportAnimal, [](IntegrateInfo& r) { r.isActionAnimalLegal = 0; }), 1.0f, kAction, f,
         "Animal action score is 0.900000, acceptable."},
        {"parent and child group photo", With(scene, [](IntegrateInfo& r) { r.isGPForParentChildLegal = 1;
             r.isGPForAnimalLegal = 1; }), 1.0f, kParentChild, f, "GroupPhoto for Parent and Child"},
        {"human and animal group photo", With(scene, [](IntegrateInfo& r) { r.isGPForAnimalLegal = 1; }), 1.0f, 8,
         f, "GroupPhoto for Human and Animal"},
    });
}

// The current threshold set follows the camera of every frame, whatever
// the previous frame was.
TEST_F(ChooseRules, ThresholdSetFollowsEachFrame) {
    // The two records differ only in the camera flag, so the opposite answers can come from
    // nothing but the threshold set.
    kytest::Info front, back;
    SportPerson(front.rec());
    front.rec().isFrontCamera = 1;
    front.rec().clarity = 55.0f;
    SportPerson(back.rec());
    back.rec().clarity = 55.0f;
    ChooseResult res{};
    ASSERT_EQ(rules.ChooseVantleFrame(front.info.get(), &res), KY_OK);
    EXPECT_EQ(res.chooseCls, KY_CHOOSE_CLS_ACTION_BASE + KY_ACTION_THROW);
    // The choose call writes the thresholds in force into these members, so they have to be read
    // after the call for the frame in question.
    EXPECT_FLOAT_EQ(rules.clarityThd, 50.0f);
    EXPECT_EQ(rules.staticPersonExpoTimeThd, 20000);
    EXPECT_EQ(rules.nightLuxIndexThd, 350);
    ASSERT_EQ(rules.ChooseVantleFrame(back.info.get(), &res), KY_OK);
    // Clarity 55 was enough for the front camera's 50 and now fails the back camera's 60; a
    // threshold set kept from the previous call would accept this frame.
    EXPECT_EQ(res.chooseCls, KY_CHOOSE_CLS_NONE);
    EXPECT_FLOAT_EQ(rules.clarityThd, 60.0f);
    EXPECT_EQ(rules.staticPersonExpoTimeThd, 10000);
    EXPECT_EQ(rules.nightLuxIndexThd, 310);
}

// Configured thresholds replace the defaults; the integer closeness
// threshold is compared as a float.
TEST_F(ChooseRules, ConfiguredThresholds) {
    // Starting from the defaults leaves all other limits as in the tables above.
    kyvora::FrameChooseCompAlgoParams p = kyvora::DefaultFrameChooseCompAlgoParams();
    p.closenessThd = 450;
    p.faceScoreMin = 2.5f;
    // SetUp has already called Init, so this also shows that parameters set afterwards take effect
    // at the next choose call.
    rules.SetParams(p);
    kytest::Info rec;
    StaticPerson(rec.rec());
    rec.rec().mainPersonCnt = 2;
    rec.rec().faceScore = 2.6f;
    rec.rec().faceCloseness = 449.5f;
    ChooseResult res{};
    ASSERT_EQ(rules.ChooseVantleFrame(rec.info.get(), &res), KY_OK);
    EXPECT_FLOAT_EQ(res.score, 2.6f);
    EXPECT_EQ(res.chooseCls, KY_CHOOSE_CLS_PERSONS);
    // Cut to an integer, 450.5 would become 450 and pass. The refusal shows that the limit is
    // converted to float and not the measured distance to an integer.
    rec.rec().faceCloseness = 450.5f;
    ASSERT_EQ(rules.ChooseVantleFrame(rec.info.get(), &res), KY_OK);
    EXPECT_EQ(res.chooseCls, KY_CHOOSE_CLS_NONE);
    // The distance is made good again, so the refusal can only come from score 2.4 against the
    // configured 2.5; the default 1.5 would have let it pass.
    rec.rec().faceCloseness = 100.0f;
    rec.rec().faceScore = 2.4f;
    ASSERT_EQ(rules.ChooseVantleFrame(rec.info.get(), &res), KY_OK);
    EXPECT_EQ(res.chooseCls, KY_CHOOSE_CLS_NONE);
}

// Covers a null record, a null result and both at once. The two scene rules check their arguments
// themselves, since they can also be called directly. A refused call leaves the result as it was.
TEST_F(ChooseRules, NullArgumentsAnswerMinus3WithTheirLine) {
    kytest::Info rec;
    ChooseResult res{kUntouchedScore, kUntouchedCls};
    kytest::LogCapture cap;
    EXPECT_EQ(rules.ChooseVantleFrame(nullptr, &res), KY_ERR_INPUT);
    EXPECT_EQ(rules.ChooseVantleFrameFor99Shot(rec.info.get(), nullptr), KY_ERR_INPUT);
    EXPECT_EQ(rules.ChooseVantleFrameFor99Video(nullptr, nullptr), KY_ERR_INPUT);
    EXPECT_EQ(rules.ChooseInPersonScene(nullptr, &res), KY_ERR_INPUT);
    EXPECT_EQ(rules.ChooseInAnimalScene(rec.info.get(), nullptr), KY_ERR_INPUT);
    EXPECT_EQ(res.chooseCls, kUntouchedCls);
    const auto entry = cap.Find("Choose integrateInfo ");
    // Five calls give five lines, so the call with two null arguments logs once.
    EXPECT_EQ(entry.size(), 5u) << cap.Dump();  // the two scene lines contain it too
    EXPECT_EQ(cap.Find("PersonScene Choose integrateInfo ").size(), 1u);
    EXPECT_EQ(cap.Find("Animal Scene Choose integrateInfo ").size(), 1u);
    for (const auto& l : cap.Lines()) {
        // Priority 6 is Android's error level. The loop covers all captured lines, so a stray
        // trace from one of these calls would fail the test.
        EXPECT_EQ(l.prio, 6);
        EXPECT_EQ(l.tag, kTag);
        EXPECT_NE(l.msg.find("is null.\n"), std::string::npos) << l.msg;
    }
    // The "<" matters here too: without it, the lines of the two longer names would satisfy the
    // first check.
    EXPECT_TRUE(cap.Has("Kyvora_ChooseVantleFrame<"));
    EXPECT_TRUE(cap.Has("Kyvora_ChooseVantleFrameFor99Shot<"));
    EXPECT_TRUE(cap.Has("Kyvora_ChooseVantleFrameFor99Video<"));
}

TEST_F(ChooseRules, TracesNeedPrintLog) {
    // Undoes what SetUp turned on; the record is one that writes an "acceptable" line when the
    // switch is on.
    kyvora::GetCommonInternalSwitch().printLog.store(0);
    kytest::Info rec;
    StaticPerson(rec.rec());
    ChooseResult res{};
    kytest::LogCapture cap;
    ASSERT_EQ(rules.ChooseVantleFrame(rec.info.get(), &res), KY_OK);
    // The answer must be the same as with tracing on, so no decision may depend on the switch.
    EXPECT_EQ(res.chooseCls, KY_CHOOSE_CLS_PERSON);
    EXPECT_EQ(cap.Count(), 0u) << cap.Dump();
}

// Every rule line number is unique per text and place: two different
// places with the same text differ in their number.
TEST_F(ChooseRules, SameTextInDifferentPlacesHasDifferentLines) {
    kytest::Info a, b;
    StaticPerson(a.rec());
    // Gyro movement refuses the frame in all three modes with the same text, which makes it a fit
    // record for comparing the places.
    a.rec().isGyroMove = 1;
    StaticPerson(b.rec());
    b.rec().isGyroMove = 1;
    ChooseResult res{};
    kytest::LogCapture cap;
    rules.ChooseVantleFrame(a.info.get(), &res);
    rules.ChooseVantleFrameFor99Shot(b.info.get(), &res);
    rules.ChooseVantleFrameFor99Video(b.info.get(), &res);
    const auto lines = cap.Find("Basic environmental conditions are not met.");
    // Has to stop the test on a mismatch, because the comparisons below index three lines.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].msg, lines[1].msg);
    EXPECT_NE(lines[1].msg, lines[2].msg);
}

}  // namespace
