// Person and animal action assessment: class scores over the confident
// entries, the running choice of the action class, the face share, the
// action records and the checks of the host's class counts; the passes with
// the debug lines off answer as with them on.
#include <android/log.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "support/CommonInternalSwitch.h"
#include "assessment/FrameInfoAssessment.h"
#include "support/LogCapture.h"
#include "support/PlainClassScore.h"
#include "support/Records.h"

namespace {

using kyvora::FrameInfoAssessment;

// Feeds hand-built action lists to the person and animal passes of one assessment object and
// checks the answer code, the result record, the score buffers and the log lines. The fixture owns
// the memory behind the raw pointers in the input and result records, and a test appends entries,
// sets parameters and thresholds, and then runs a pass. A Run helper attaches the score buffer
// just before the call, so a direct call runs without one. The closing randomized test works
// without the fixture and compares the passes with plain reference loops.
class ActionAssessment : public ::testing::Test {
protected:
    void SetUp() override {
        // The switch is shared by the whole process and the tests here look for debug lines, so it
        // is on for the length of a test and TearDown puts it back to 0.
        kyvora::GetCommonInternalSwitch().printLog.store(1);
        fa.reset(new FrameInfoAssessment());
        fa->mFrameWidth = 640;
        fa->mFrameHeight = 480;
        // Both activity flags are set on the input; the tests expect them back as 1 in the
        // result's isSport and isAnimalSport.
        frame.in().action.isSport = 1;
        frame.in().animalAction.isAnimalSport = 1;
        // Owned result buffers, as the driver allocates them.
        personScores.assign(static_cast<size_t>(fa->mParams.actionClsNum), -1.0f);
        // The size is taken from the class count at this moment, so a test that changes
        // actionAnimalClsNum must assign the buffer again before it runs. The -1 fill marks slots
        // a pass did not write: a class without a confident entry is written as 0.
        animalScores.assign(static_cast<size_t>(fa->mParams.actionAnimalClsNum), -1.0f);
        // The pointers stay null until a Run helper sets them, which is what lets a test call a
        // pass directly to see it work without a score buffer.
        info.rec().confList = nullptr;
        info.rec().animalConfList = nullptr;
    }
    // The score vectors are declared after info and so are destroyed before it; clearing the
    // pointers here keeps the record from pointing at freed memory in between.
    void TearDown() override {
        info.rec().confList = nullptr;
        info.rec().animalConfList = nullptr;
        kyvora::GetCommonInternalSwitch().printLog.store(0);
    }

    // Appends a person action entry whose confidence list is confs.
    KyPersonAction& AddPerson(std::vector<float> confs, int32_t clsNum = -1) {
        // The fixture owns the floats and the entry only borrows their address, so a list must not
        // be resized once its entry has been added.
        lists.emplace_back(new std::vector<float>(std::move(confs)));
        AlgoInput& in = frame.in();
        // count is both the index of the new entry and, after the increment, the number of
        // entries. Nothing here checks the bound, so a test may add at most ten.
        KyPersonAction& e = in.action.entry[in.action.count++];
        // A negative clsNum means the length of the list. Zero is a real value that is passed on,
        // which the case with a count of zero depends on.
        e.clsNum = clsNum >= 0 ? clsNum : static_cast<int32_t>(lists.back()->size());
        e.confList = lists.back()->data();
        // count has already been incremented, so the first person gets 101 and the second 102.
        e.person.personID = 100 + in.action.count;
        return e;
    }
    // Works as AddPerson does, with ids counted from 201 so that an animal record can't be
    // mistaken for a person record in a check.
    KyAnimalAction& AddAnimal(std::vector<float> confs, int32_t clsNum = -1) {
        lists.emplace_back(new std::vector<float>(std::move(confs)));
        AlgoInput& in = frame.in();
        KyAnimalAction& e = in.animalAction.entry[in.animalAction.count++];
        e.clsNum = clsNum >= 0 ? clsNum : static_cast<int32_t>(lists.back()->size());
        e.confList = lists.back()->data();
        e.animal.objectID = 200 + in.animalAction.count;
        return e;
    }
    int32_t RunPerson() {
        // The address is fetched at every run, so a buffer that a test has assigned anew is the
        // one the pass writes to.
        info.rec().confList = personScores.data();
        return fa->ActionInfoAssesmentForPerson(&frame.in(), &info.rec());
    }
    int32_t RunAnimal() {
        info.rec().animalConfList = animalScores.data();
        return fa->ActionInfoAssesmentForAnimal(&frame.in(), &info.rec());
    }
    void SetPersonThresholds(float t) {
        // Every class gets the same threshold, so the confidences in a test alone decide which
        // classes count.
        for (float& v : fa->actionConfThd.conf) v = t;
    }

    std::unique_ptr<FrameInfoAssessment> fa;
    kytest::Frame frame{640, 480};
    kytest::Info info;
    // Holds one list per added entry, persons and animals mixed in the order they were added;
    // lists.back() is therefore the list of the newest entry.
    std::vector<std::unique_ptr<std::vector<float>>> lists;
    std::vector<float> personScores;
    std::vector<float> animalScores;
};

// Builds a list of eight zeros, the default person class count, with at most one class set. With
// cls at -1 no class is set and no entry reaches a positive threshold.
std::vector<float> Classes8(int cls = -1, float conf = 0.0f) {
    std::vector<float> v(8, 0.0f);
    if (cls >= 0) v[static_cast<size_t>(cls)] = conf;
    return v;
}

// Class 2 has 0.9 and 0.2 against a threshold of 0.5. Only 0.9 reaches it, so the score is 0.9 /
// 1; a mean over both entries would give 0.55.
TEST_F(ActionAssessment, ClassScoreIsTheMeanOverConfidentEntriesOnly) {
    SetPersonThresholds(0.5f);
    AddPerson(Classes8(2, 0.9f));
    AddPerson(Classes8(2, 0.2f));
    kytest::LogCapture cap;
    ASSERT_EQ(RunPerson(), KY_OK) << cap.Dump();
    EXPECT_EQ(personScores[2], 0.9f);  // 0.2 does not lower the mean
    // The unary plus makes a plain value of the field. The record is packed, and the reference
    // parameters of EXPECT_EQ may not be bound to its fields directly.
    EXPECT_EQ(+info.rec().actionCls, 2);
    EXPECT_EQ(+info.rec().actionScore, 0.9f);
    // The person count covers all entries, also the one whose confidence was too low to enter the
    // mean.
    EXPECT_EQ(+info.rec().actionPersonCnt, 2);
    EXPECT_EQ(+info.rec().actionClsNum, 8);
    EXPECT_EQ(+info.rec().isSport, 1);
    EXPECT_TRUE(cap.HasLine("ActionInfoAssesmentForPerson", 700, ANDROID_LOG_DEBUG,
                            "PersonScene ActionInfo SportType: 2, actionScore: 0.900000.\n"))
        << cap.Dump();
    // Class 0 has threshold 0.5 and no confident entry.
    EXPECT_TRUE(cap.HasLine("ActionInfoAssesmentForPerson", 693, ANDROID_LOG_DEBUG,
                            "PersonScene ActionInfo SportType: 0, personNum: 0, has no one.\n"));
    // The line with personNum belongs to classes nobody reached, so it must be absent for class 2,
    // which has one confident entry.
    EXPECT_FALSE(cap.Has("SportType: 2, personNum"));
}

TEST_F(ActionAssessment, MeanOfSeveralConfidentEntriesSumsInFloatInEntryOrder) {
    SetPersonThresholds(0.5f);
    const float c[3] = {0.61f, 0.73f, 0.97f};
    for (float v : c) AddPerson(Classes8(4, v));
    ASSERT_EQ(RunPerson(), KY_OK);
    // The comparison is exact, so the expected sum has to be taken in float and in entry order:
    // 0.61 + 0.73 + 0.97, then divided by 3, about 0.77. A double sum or another order could
    // differ in the last bit.
    float sum = 0.0f;
    for (float v : c) sum += v;
    EXPECT_EQ(personScores[4], sum / 3.0f);
    EXPECT_EQ(+info.rec().actionCls, 4);
}

// One confidence near the threshold and whether the entry is expected to count.
struct ToleranceCase {
    float offset;  // confidence minus threshold
    bool counts;
};

class ActionThresholdTolerance : public ActionAssessment, public ::testing::WithParamInterface<ToleranceCase> {};

// A confidence slightly under the threshold still reaches it. Floats near 0.7 are about 6e-8
// apart, so even the smallest offset used, 5e-7, survives the addition and really gives a
// different number.
TEST_P(ActionThresholdTolerance, ConfidenceWithin1e6OfThresholdReachesIt) {
    SetPersonThresholds(0.7f);
    const float conf = 0.7f + GetParam().offset;
    AddPerson(Classes8(3, conf));
    ASSERT_EQ(RunPerson(), KY_OK);
    if (GetParam().counts) {
        // With a single entry the mean is the confidence itself, so the score must be conf and not
        // the threshold it was matched to.
        EXPECT_EQ(personScores[3], conf);
        EXPECT_EQ(+info.rec().actionCls, 3);
    } else {
        // A missed threshold leaves a written 0 in the slot rather than the -1 from SetUp, and
        // with no positive score the choice falls back to class 0.
        EXPECT_EQ(personScores[3], 0.0f);
        EXPECT_EQ(+info.rec().actionCls, 0);
    }
}

// The values lie on both sides of the tolerance: 0.7 - 5e-7 = 0.6999995 counts, while 0.7 - 3e-6 =
// 0.699997 does not. The offsets of 1e-3 are the clear cases above and below.
INSTANTIATE_TEST_SUITE_P(Offsets, ActionThresholdTolerance,
                         ::testing::Values(ToleranceCase{0.0f, true}, ToleranceCase{-5e-7f, true},
                                           ToleranceCase{-3e-6f, false}, ToleranceCase{1e-3f, true},
                                           ToleranceCase{-1e-3f, false}));

TEST_F(ActionAssessment, AllZeroScoresGiveClassZeroAndScoreZero) {
    SetPersonThresholds(0.5f);
    AddPerson(Classes8());
    AddPerson(Classes8());
    // Stale values are planted so that the zeros checked below must come from the pass and not
    // from a record that was zero already.
    info.rec().actionCls = 7;
    info.rec().actionScore = 3.0f;
    kytest::LogCapture cap;
    ASSERT_EQ(RunPerson(), KY_OK);
    EXPECT_EQ(+info.rec().actionCls, 0);
    EXPECT_EQ(+info.rec().actionScore, 0.0f);
    for (float s : personScores) EXPECT_EQ(s, 0.0f);
    // Each of the eight classes writes its own line about having no one, and the line for a chosen
    // class must not appear.
    EXPECT_EQ(cap.Find("has no one").size(), 8u) << cap.Dump();
    EXPECT_FALSE(cap.Has("<700>"));
}

// Classes 3 and 5 both score 0.95. A later class has to beat the best so far, not just equal it,
// so class 3 stays chosen.
TEST_F(ActionAssessment, EqualBestScoresKeepTheLowerClass) {
    SetPersonThresholds(0.5f);
    std::vector<float> v = Classes8();
    v[5] = 0.95f;
    v[3] = 0.95f;
    AddPerson(v);
    ASSERT_EQ(RunPerson(), KY_OK);
    EXPECT_EQ(+info.rec().actionCls, 3);
    EXPECT_EQ(+info.rec().actionScore, 0.95f);
}

// The person choice starts at class 1. Class 0 still gets its score of 0.99 in the buffer, but the
// record keeps class 0 with score 0, the same answer as when no class was reached.
TEST_F(ActionAssessment, ClassZeroNeverBecomesThePersonClass) {
    SetPersonThresholds(0.5f);
    std::vector<float> v = Classes8(0, 0.99f);
    AddPerson(v);
    ASSERT_EQ(RunPerson(), KY_OK);
    EXPECT_EQ(personScores[0], 0.99f);
    EXPECT_EQ(+info.rec().actionCls, 0);
    EXPECT_EQ(+info.rec().actionScore, 0.0f);

    // With a lower class-1 score the choice is class 1, not class 0.
    v[1] = 0.6f;
    *lists.back() = v;
    // The list was overwritten with one of the same size, so the entry's pointer still leads to
    // it. This second pass sees 0.99 for class 0 and 0.6 for class 1 and has to choose class 1.
    ASSERT_EQ(RunPerson(), KY_OK);
    EXPECT_EQ(+info.rec().actionCls, 1);
    EXPECT_EQ(+info.rec().actionScore, 0.6f);
}

// The animal choice, unlike the person choice, starts at class 0, or a single animal class could
// never give a score. Of 0.9 and 0.3 only the first reaches 0.7, so the score is 0.9 and both
// animals are still counted.
TEST_F(ActionAssessment, ClassZeroCanBeTheAnimalScore) {
    // Default: one animal class with threshold 0.7.
    ASSERT_EQ(fa->mParams.actionAnimalClsNum, 1);
    AddAnimal({0.9f});
    AddAnimal({0.3f});
    kytest::LogCapture cap;
    ASSERT_EQ(RunAnimal(), KY_OK) << cap.Dump();
    EXPECT_EQ(+info.rec().actionAnimalScore, 0.9f);
    EXPECT_EQ(animalScores[0], 0.9f);
    EXPECT_EQ(+info.rec().actionAnimalCnt, 2);
    EXPECT_EQ(+info.rec().actionAnimalClsNum, 1);
    EXPECT_EQ(+info.rec().isAnimalSport, 1);
    EXPECT_TRUE(cap.HasLine("ActionInfoAssesmentForAnimal", 799, ANDROID_LOG_DEBUG,
                            "Animal ActionInfo SportType: 0, actionScore: 0.900000.\n"));
}

TEST_F(ActionAssessment, AnimalScoreIsTheLargestClassScore) {
    fa->mParams.actionAnimalClsNum = 3;
    // SetUp sized the buffer for one class. With the count raised to 3 the pass would write past
    // its end, so it is assigned again first.
    animalScores.assign(3, -1.0f);
    AddAnimal({0.1f, 0.8f, 0.75f});
    AddAnimal({0.1f, 0.72f, 0.95f});
    kytest::LogCapture cap;
    ASSERT_EQ(RunAnimal(), KY_OK);
    EXPECT_EQ(animalScores[0], 0.0f);
    // Both entries count for classes 1 and 2, giving means of 0.76 and 0.85, and the larger one
    // becomes the record's score. Class 0 has only 0.1 twice and stays at 0.
    EXPECT_EQ(animalScores[1], (0.8f + 0.72f) / 2.0f);
    EXPECT_EQ(animalScores[2], (0.75f + 0.95f) / 2.0f);
    EXPECT_EQ(+info.rec().actionAnimalScore, (0.75f + 0.95f) / 2.0f);
    EXPECT_TRUE(cap.Has("<792>: Animal ActionInfo SportType: 0, animalNum: 0, has no one.\n"));
}

// One of two entries has an action face, which gives 1 / 2 = 0.5. The share is taken over all
// entries, whether or not a class was confident in them.
TEST_F(ActionAssessment, ActionFaceScoreIsTheShareOfEntriesWithAFace) {
    AddPerson(Classes8()).hasActionFace = 1;
    AddPerson(Classes8());
    ASSERT_EQ(RunPerson(), KY_OK);
    EXPECT_EQ(+info.rec().actionFaceScore, 0.5f);
}

// The parameter count, not the length of the host's list, bounds the classes that are read. The
// ninth value of 1.0 would win if it were looked at; instead class 7 wins with 0.6, which comes
// from entry 0 alone since entry 1 has 0 there.
TEST_F(ActionAssessment, WithEightClassesStretchIsNeverChosenNorRead) {
    SetPersonThresholds(0.5f);
    ASSERT_EQ(fa->mParams.actionClsNum, 8);
    // Entry 0: exactly eight confidences (index 8 would be past the host's list).
    AddPerson(Classes8(7, 0.6f));
    // Entry 1 declares nine classes with a certain STRETCH.
    std::vector<float> nine(9, 0.0f);
    nine[8] = 1.0f;
    AddPerson(nine);
    ASSERT_EQ(RunPerson(), KY_OK);
    EXPECT_EQ(+info.rec().actionCls, 7);
    EXPECT_EQ(+info.rec().actionScore, 0.6f);
    EXPECT_EQ(+info.rec().actionClsNum, 8);
}

// One set of per-entry class counts and the expected answer. reported matters only for refused
// sets and is 0 for the accepted ones.
struct ClsNumCase {
    const char* name;
    std::vector<int32_t> clsNums;  // per entry
    bool ok;
    int32_t reported;  // clsNum named in the error line
};

class PersonClsNumCheck : public ActionAssessment, public ::testing::WithParamInterface<ClsNumCase> {};

// The first entry must have exactly the parameter count, while later ones may be longer but not
// shorter. So 8, 12 passes, 9, 9 is refused at once and names 9, and 8, 5 is refused at the second
// entry and names 5.
TEST_P(PersonClsNumCheck, EveryEntryCarriesTheParameterCount) {
    const ClsNumCase& c = GetParam();
    // A declared count of 0 still gets a list of one float. An empty vector may return a null
    // pointer, and a missing list is refused for a different reason than the one tested here.
    for (int32_t n : c.clsNums) AddPerson(std::vector<float>(static_cast<size_t>(n > 0 ? n : 1), 0.0f), n);
    // 77 is a marker: a refused call must leave it, an accepted one must replace it with the
    // number of entries.
    info.rec().actionPersonCnt = 77;
    kytest::LogCapture cap;
    const int32_t ret = RunPerson();
    if (c.ok) {
        // The answers are compared with the bare numbers 1 and 0, so the values a host receives
        // are pinned here as well as the names used elsewhere.
        EXPECT_EQ(ret, 1) << cap.Dump();
        EXPECT_EQ(+info.rec().actionPersonCnt, static_cast<int32_t>(c.clsNums.size()));
        return;
    }
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(+info.rec().actionPersonCnt, 77) << "nothing written on a refused list";
    auto found = cap.FindLine(
        "ActionInfoAssesmentForPerson", 674,
        "PersonScene ActionInfo input actionClsNum " + std::to_string(c.reported) + " Error (mActionClsNum 8)!");
    ASSERT_EQ(found.size(), 1u) << cap.Dump();
    EXPECT_EQ(found[0].prio, ANDROID_LOG_ERROR);
    EXPECT_EQ(found[0].tag, "FrameInfoAssessmentAlgo");
}

// The last argument names each case after its name field. GoogleTest needs these names to be
// unique and made of plain identifier characters, so a new case has to keep to that.
INSTANTIATE_TEST_SUITE_P(
    Lists, PersonClsNumCheck,
    ::testing::Values(ClsNumCase{"Equal", {8, 8, 8}, true, 0}, ClsNumCase{"LaterLonger", {8, 12}, true, 0},
                      ClsNumCase{"FirstShorter", {7, 8}, false, 7}, ClsNumCase{"FirstLonger", {9, 9}, false, 9},
                      ClsNumCase{"FirstZero", {0}, false, 0}, ClsNumCase{"SecondShorter", {8, 5}, false, 5},
                      ClsNumCase{"ThirdShorter", {8, 8, 7}, false, 7}),
    [](const ::testing::TestParamInfo<ClsNumCase>& i) { return std::string(i.param.name); });

// Entry 0 is complete and entry 1 is one value short. The untouched -1 in the buffer shows that
// all entries are checked before the first score is written.
TEST_F(ActionAssessment, AnimalShortListInALaterEntryIsRefused) {
    fa->mParams.actionAnimalClsNum = 2;
    animalScores.assign(2, -1.0f);
    AddAnimal({0.9f, 0.9f});
    AddAnimal({0.9f});
    kytest::LogCapture cap;
    EXPECT_EQ(RunAnimal(), KY_ERR_HANDLE);
    EXPECT_TRUE(cap.HasLine("ActionInfoAssesmentForAnimal", 774, ANDROID_LOG_ERROR,
                            "AnimalScene ActionInfo input actionClsNum 1 Error (mActionAnimalClsNum 2)!"))
        << cap.Dump();
    EXPECT_EQ(animalScores[0], -1.0f);
}

TEST_F(ActionAssessment, AnimalCountBeyondTheListIsRefused) {
    AddAnimal({0.9f});
    // Only one entry is filled; the count is raised by hand to one more than the ten entries the
    // list can hold. The 5 in the record must survive the refusal.
    frame.in().animalAction.count = 11;
    info.rec().actionAnimalCnt = 5;
    kytest::LogCapture cap;
    EXPECT_EQ(RunAnimal(), KY_ERR_HANDLE);
    EXPECT_TRUE(cap.HasLine("ActionInfoAssesmentForAnimal", 777, ANDROID_LOG_ERROR,
                            "AnimalScene ActionInfo input actionCnt 11 Error!"))
        << cap.Dump();
    EXPECT_EQ(+info.rec().actionAnimalCnt, 5);
}

// Tries the two values next to the valid range of 1 to 10 and a negative one. Zero entries are
// refused as well, so a caller can't use the person pass for an empty list.
TEST_F(ActionAssessment, PersonCountOutsideOneToTenIsRefused) {
    AddPerson(Classes8());
    for (int32_t n : {0, -1, 11}) {
        frame.in().action.count = n;
        kytest::LogCapture cap;
        EXPECT_EQ(RunPerson(), KY_ERR_HANDLE) << n;
        EXPECT_TRUE(cap.Has("PersonScene ActionInfo input actionCnt " + std::to_string(n) + " Error!")) << cap.Dump();
    }
}

TEST_F(ActionAssessment, MissingConfidenceListIsRefused) {
    AddPerson(Classes8());
    // The class count stays at the correct 8 and only the pointer is cleared, so the null list
    // alone causes the refusal. The message counts entries from 0, hence entry 1.
    AddPerson(Classes8()).confList = nullptr;
    kytest::LogCapture cap;
    EXPECT_EQ(RunPerson(), KY_ERR_HANDLE);
    EXPECT_TRUE(cap.Has("PersonScene ActionInfo input confList of entry 1 is null!")) << cap.Dump();
}

// The entry also has 26 classes, so it agrees with the parameter and the refusal must come from
// the parameter itself. The pass is called directly because the fixture's buffer was sized for the
// default count.
TEST_F(ActionAssessment, ParameterCountAboveTheThresholdListIsRefused) {
    fa->mParams.actionClsNum = 26;
    AddPerson(std::vector<float>(26, 0.0f));
    EXPECT_EQ(fa->ActionInfoAssesmentForPerson(&frame.in(), &info.rec()), KY_ERR_HANDLE);
}

// A null record gives KY_ERR_INPUT, while bad contents in the other tests give KY_ERR_HANDLE. The
// text (nil) is how the platform's C library prints a null pointer.
TEST_F(ActionAssessment, NullArguments) {
    kytest::LogCapture cap;
    EXPECT_EQ(fa->ActionInfoAssesmentForPerson(nullptr, &info.rec()), KY_ERR_INPUT);
    EXPECT_EQ(fa->ActionInfoAssesmentForAnimal(&frame.in(), nullptr), KY_ERR_INPUT);
    EXPECT_EQ(cap.Find("<668>: PersonScene ActionInfo input (nil) or integrateInfo").size(), 1u) << cap.Dump();
    EXPECT_EQ(cap.Find("<768>: AnimalScene ActionInfo input").size(), 1u);
    EXPECT_TRUE(cap.Find("<768>")[0].msg.find("integrateInfo (nil) is null!") != std::string::npos);
}

// The buffers are optional output. Both passes still succeed and the result still gets its score,
// here 0.8 from the one animal; the Run helpers are avoided because they would attach a buffer.
TEST_F(ActionAssessment, NullScoreBuffersAreSkipped) {
    AddPerson(Classes8());
    AddAnimal({0.8f});
    EXPECT_EQ(fa->ActionInfoAssesmentForPerson(&frame.in(), &info.rec()), KY_OK);
    EXPECT_EQ(fa->ActionInfoAssesmentForAnimal(&frame.in(), &info.rec()), KY_OK);
    EXPECT_EQ(+info.rec().actionAnimalScore, 0.8f);
}

TEST_F(ActionAssessment, ActionRecordsAndEntryCopy) {
    KyPersonAction& e = AddPerson(Classes8());
    e.person.hasFace = 1;
    e.person.isOpenEye = 1;
    e.person.bodyArea = 1234.5f;
    // The five values differ from each other, so the byte comparison of the box below would also
    // show swapped or dropped fields.
    e.person.bodyBox = KyBox{10, 20, 300, 400, 77};
    // Head and neck confident and an ankle: a full-body person.
    e.person.bodyKPoints[KY_HEAD_POINT] = KyKeyPoint{150.0f, 60.0f, 0.9f};
    e.person.bodyKPoints[KY_NECK_POINT] = KyKeyPoint{150.0f, 90.0f, 0.9f};
    e.person.bodyKPoints[KY_ANKLE_POINT_L] = KyKeyPoint{140.0f, 390.0f, 0.9f};
    AddPerson(Classes8());  // no key point confident
    ASSERT_EQ(RunPerson(), KY_OK);

    const kyvora::ObjectInfo& r = fa->actionPersons[0];
    EXPECT_EQ(r.objectID, 101);
    EXPECT_EQ(r.hasFace, 1);
    EXPECT_EQ(r.isOpenEye, 1);
    EXPECT_EQ(r.bodyArea, 1234.5f);
    EXPECT_EQ(std::memcmp(&r.bodyBox, &e.person.bodyBox, sizeof(KyBox)), 0);
    EXPECT_EQ(std::memcmp(r.bodyKPoints, e.person.bodyKPoints, sizeof(r.bodyKPoints)), 0);
    // The portrait type is worked out from the key points rather than copied: 3 with head, neck
    // and ankle confident, 6 for the second person, who has none.
    EXPECT_EQ(r.portraitType, 3);
    EXPECT_EQ(fa->actionPersons[1].objectID, 102);
    EXPECT_EQ(fa->actionPersons[1].portraitType, 6);
    EXPECT_EQ(fa->frameComposition.mFrameWidth, 640);
    EXPECT_EQ(fa->frameComposition.mFrameHeight, 480);

    // All ten entries travel into the record, host pointers included.
    EXPECT_EQ(std::memcmp(info.rec().actionEntry, frame.in().action.entry, sizeof(info.rec().actionEntry)), 0);
}

TEST_F(ActionAssessment, AnimalRecords) {
    KyAnimalAction& e = AddAnimal({0.8f});
    // The two flags have opposite values and the boxes share no number, so a record that mixes up
    // face and body fails the checks.
    e.animal.hasFace = 1;
    e.animal.hasBody = 0;
    e.animal.faceBox = KyBox{1, 2, 3, 4, 5};
    e.animal.bodyBox = KyBox{6, 7, 8, 9, 10};
    ASSERT_EQ(RunAnimal(), KY_OK);
    const kyvora::ObjectInfo& r = fa->actionAnimals[0];
    EXPECT_EQ(r.objectID, 201);
    EXPECT_EQ(r.hasFace, 1);
    EXPECT_EQ(r.hasBody, 0);
    EXPECT_EQ(std::memcmp(&r.faceBox, &e.animal.faceBox, sizeof(KyBox)), 0);
    EXPECT_EQ(std::memcmp(&r.bodyBox, &e.animal.bodyBox, sizeof(KyBox)), 0);
}

// The entries' copy into the record is refused when the two overlap: the
// copy's error line, and the assessment fails. The record is laid over the
// input so that its entries start 8 bytes before the input's (its score list
// pointer falls on the zeroed bytes just before the input's entries).
TEST_F(ActionAssessment, OverlappingEntryCopyWritesTheCopyErrorLine) {
    AddPerson(Classes8(2, 0.9f));
    AlgoInput& in = frame.in();
    // SetUp set this flag to 1. It lies in the bytes that are read as the score list pointer of
    // the overlaid record, so it must be cleared for that pointer to be null.
    in.action.isSport = 0;
    std::memset(in.action.reserved0, 0, sizeof(in.action.reserved0));
    unsigned char* entries = reinterpret_cast<unsigned char*>(in.action.entry);
    // Going back by the offset of actionEntry plus 8 puts the overlaid entries 8 bytes before the
    // input's, so source and target overlap in all but 8 bytes. No IntegrateInfo exists there; it
    // is only a view of the input's memory.
    IntegrateInfo* over = reinterpret_cast<IntegrateInfo*>(entries - 8 - offsetof(IntegrateInfo, actionEntry));
    float* const scores = over->confList;
    // A pointer that is not null would be taken as a score buffer and written through, so the test
    // stops here before it calls the pass.
    ASSERT_EQ(scores, nullptr);
    // The kept confidences stay those of the last pass that succeeded.
    for (auto& row : fa->actionPersonConf) {
        // 7 is a marker that the list does not contain. Finding it everywhere afterwards shows
        // that a failed copy leaves the kept confidences alone.
        for (float& v : row) v = 7.0f;
    }
    kytest::LogCapture cap;
    EXPECT_EQ(fa->ActionInfoAssesmentForPerson(&in, over), KY_ERR_HANDLE);
    EXPECT_TRUE(cap.HasLine("ActionInfoAssesmentForPerson", 759, ANDROID_LOG_ERROR, "memcpy_s failed, err = 182."))
        << cap.Dump();
    for (const auto& row : fa->actionPersonConf) {
        for (float v : row) ASSERT_EQ(v, 7.0f);
    }
}

// What a pass leaves: its answer, the result record, the host's score
// lists and the assessment's action records and kept confidences.
struct ActionOutcome {
    int32_t person = 0;
    int32_t animal = 0;
    // Everything is stored as raw bytes so that two runs can be compared bit for bit. Compared as
    // floats, a NaN would differ from itself and -0 would equal +0.
    std::vector<unsigned char> info, personScores, animalScores, persons, animals, kept;
};

// Copies the whole objects, padding included, so the result stays valid after the assessment that
// held them is gone.
template <class T>
std::vector<unsigned char> BytesOf(const T* p, size_t count) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
    return std::vector<unsigned char>(b, b + sizeof(T) * count);
}

// The pass's scores got[0..cls) against the plain scores of the lists
// [from, from + count) with thresholds thr, bit for bit; the plain choice
// from class first into *cls and *best.
::testing::AssertionResult ScoresArePlain(const std::vector<std::vector<float>>& lists, int32_t from, int32_t count,
                                          int32_t clsNum, const float* thr, const std::vector<float>& got,
                                          int32_t first, int32_t* cls, float* best) {
    std::vector<const float*> taken;
    // The caller keeps person and animal lists in one vector, persons first, and from skips to the
    // group wanted. Only addresses are collected, so lists must not change during the call.
    for (int32_t e = 0; e < count; ++e) taken.push_back(lists[static_cast<size_t>(from + e)].data());
    std::vector<float> plain(static_cast<size_t>(clsNum));
    for (int32_t k = 0; k < clsNum; ++k) {
        int32_t reached = 0;
        const size_t at = static_cast<size_t>(k);
        plain[at] = kysample::PlainClassScore(taken.data(), count, k, thr[k], &reached);
        // Compared by bytes because a NaN or a negative zero can come out of these inputs and must
        // match exactly.
        if (std::memcmp(&got[at], &plain[at], sizeof(float)) != 0) {
            return ::testing::AssertionFailure() << "class " << k << ": " << got[at] << " vs " << plain[at];
        }
    }
    // The choice is made from the plain scores once all of them have matched. After a mismatch the
    // function has already returned, and cls and best keep the caller's values.
    kysample::PlainChosenClass(plain.data(), clsNum, first, cls, best);
    return ::testing::AssertionSuccess();
}

// Random action lists (ties, NaN, +-0, +-inf, huge values, values at the
// thresholds' tolerance), random class counts and thresholds, now and then a
// list that is too short, boxes and key points in and off the frame; both
// passes with the debug lines on and off, each on a fresh assessment and a
// zeroed result. Every byte they leave must agree; the records must hold
// the input's fields, and the scores, the choice and the kept confidences
// be those of the plain loops.
TEST(ActionAssessmentQuiet, AnswersAsWithTheLinesOn) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Repeated values make ties likely, and 0.5 - 5e-7 lies inside the tolerance of a 0.5
    // threshold. Two entries of 3e38 add up to 6e38, above the float maximum of about 3.4e38, so a
    // float sum becomes infinite.
    const float confs[] = {0.9f, 0.9f, 0.75f, 0.75f, 0.5f, 0.5f - 5e-7f, 0.5f + 5e-7f, 0.3f,
                           nan,  inf,  -inf,  -0.0f, 0.0f, 3e38f,        -1.0f,        1.0f};
    // A NaN threshold makes every ordered comparison false, and -inf lies below every finite
    // confidence, so both extremes of counting are exercised.
    const float thresholds[] = {0.5f, 0.7f, 0.0f, -0.0f, 1.0f, nan, -inf};
    // The seed is fixed and the standard fixes the generator's output, so the round number in a
    // failure message leads back to the same input. Adding or moving a draw changes all later
    // rounds.
    std::mt19937 rng(4242);
    // The table is taken by reference and stays an array, so the sizeof quotient is its element
    // count, 16 for confs. Passing a pointer would break this.
    const auto pick = [&rng](const auto& table) { return table[rng() % (sizeof(table) / sizeof(table[0]))]; };
    kytest::QuietLogs();
    for (int round = 0; round < 1500; ++round) {
        kytest::Frame frame(640, 480);
        AlgoInput& in = frame.in();
        const int32_t personCls = 1 + static_cast<int32_t>(rng() % 25);
        const int32_t animalCls = 1 + static_cast<int32_t>(rng() % 25);
        const int32_t persons = 1 + static_cast<int32_t>(rng() % 10);
        const int32_t animals = 1 + static_cast<int32_t>(rng() % 10);
        float personThr[25];
        float animalThr[25];
        // All 25 slots are filled even when the round uses fewer classes, because the whole array
        // is copied into the assessment later.
        for (float& t : personThr) t = pick(thresholds);
        for (float& t : animalThr) t = pick(thresholds);
        std::vector<std::vector<float>> lists;
        // At most ten person lists and ten animal lists. The animal with index e has its list at
        // persons + e, which is the offset the animal check passes on.
        lists.reserve(20);
        in.action.isSport = 1;
        in.action.count = persons;
        for (int32_t e = 0; e < persons; ++e) {
            lists.emplace_back(static_cast<size_t>(personCls));
            for (float& v : lists.back()) v = pick(confs);
            KyPersonAction& a = in.action.entry[e];
            // About one entry in forty declares one class too few, which must be refused. With ten
            // entries that hits about 22 percent of the rounds (1 - 0.975^10), so most rounds
            // still reach the score checks.
            a.clsNum = rng() % 40 == 0 ? personCls - 1 : personCls;
            a.confList = lists.back().data();
            a.hasActionFace = static_cast<uint8_t>(rng() % 2);
            KyPerson& p = a.person;
            p.personID = static_cast<int32_t>(rng() % 1000);
            p.hasFace = static_cast<uint8_t>(rng() % 2);
            p.isOpenEye = static_cast<uint8_t>(rng() % 2);
            p.bodyArea = static_cast<float>(rng() % 100000);
            p.faceBox = KyBox{1, 2, 3, 4, 5};
            // x1 runs from -30 to 669 and y1 from -30 to 509 on a frame of 640 by 480, so boxes
            // start on either side of each edge. The added extent of 0 to 399 also allows empty
            // boxes.
            const int32_t x1 = static_cast<int32_t>(rng() % 700) - 30;
            const int32_t y1 = static_cast<int32_t>(rng() % 540) - 30;
            p.bodyBox = KyBox{x1, y1, x1 + static_cast<int32_t>(rng() % 400), y1 + static_cast<int32_t>(rng() % 400),
                              static_cast<int32_t>(rng())};
            for (KyKeyPoint& k : p.bodyKPoints) {
                // About a third of the key points get confidence 0, so the records see many mixes
                // of visible and missing points.
                k = KyKeyPoint{static_cast<float>(rng() % 700) - 30.0f, static_cast<float>(rng() % 540) - 30.0f,
                               rng() % 3 == 0 ? 0.0f : 0.9f};
            }
        }
        in.animalAction.isAnimalSport = 1;
        in.animalAction.count = animals;
        for (int32_t e = 0; e < animals; ++e) {
            lists.emplace_back(static_cast<size_t>(animalCls));
            for (float& v : lists.back()) v = pick(confs);
            KyAnimalAction& a = in.animalAction.entry[e];
            a.clsNum = rng() % 40 == 0 ? animalCls - 1 : animalCls;
            a.confList = lists.back().data();
            KyAnimal& m = a.animal;
            m.objectID = static_cast<int32_t>(rng() % 1000);
            m.hasFace = static_cast<uint8_t>(rng() % 2);
            m.hasBody = static_cast<uint8_t>(rng() % 2);
            // The coordinates are drawn independently and need not be in order; the checks only
            // ask that the box arrives unchanged, byte for byte.
            m.faceBox = KyBox{static_cast<int32_t>(rng() % 640), static_cast<int32_t>(rng() % 480),
                              static_cast<int32_t>(rng() % 640), static_cast<int32_t>(rng() % 480),
                              static_cast<int32_t>(rng())};
            m.bodyBox = KyBox{static_cast<int32_t>(rng() % 640), static_cast<int32_t>(rng() % 480),
                              static_cast<int32_t>(rng() % 640), static_cast<int32_t>(rng() % 480),
                              static_cast<int32_t>(rng())};
        }
        ActionOutcome outcome[2];
        for (int quiet = 0; quiet < 2; ++quiet) {
            // Run 0 has the debug lines on and run 1 has them off. Both read the same input and
            // lists, so the switch is the only intended difference.
            kyvora::GetCommonInternalSwitch().printLog.store(quiet != 0 ? 0 : 1);
            std::unique_ptr<FrameInfoAssessment> fa(new FrameInfoAssessment());
            fa->mFrameWidth = 640;
            fa->mFrameHeight = 480;
            fa->mParams.actionClsNum = personCls;
            fa->mParams.actionAnimalClsNum = animalCls;
            std::memcpy(fa->actionConfThd.conf, personThr, sizeof(personThr));
            std::memcpy(fa->animalActionConfThd.conf, animalThr, sizeof(animalThr));
            // The buffers have the largest size in every round. Slots beyond the class count
            // should keep -2, and since whole buffers are compared, a write there in just one run
            // is noticed.
            std::vector<float> personScores(25, -2.0f);
            std::vector<float> animalScores(25, -2.0f);
            kytest::Info info;
            info.rec().confList = personScores.data();
            info.rec().animalConfList = animalScores.data();
            ActionOutcome& o = outcome[quiet];
            // Both passes share one assessment and one result record, and the animal pass runs
            // even when the person pass was refused, so the outcomes cover refused and accepted
            // calls together.
            o.person = fa->ActionInfoAssesmentForPerson(&in, &info.rec());
            o.animal = fa->ActionInfoAssesmentForAnimal(&in, &info.rec());
            info.rec().confList = nullptr;  // the lists' own addresses differ from run to run
            info.rec().animalConfList = nullptr;
            o.info = BytesOf(&info.rec(), 1);
            o.personScores = BytesOf(personScores.data(), personScores.size());
            o.animalScores = BytesOf(animalScores.data(), animalScores.size());
            // All ten records are taken, not just the filled ones, so a difference in an unused
            // record fails the comparison too.
            o.persons = BytesOf(fa->actionPersons, 10);
            o.animals = BytesOf(fa->actionAnimals, 10);
            o.kept = BytesOf(&fa->actionPersonConf[0][0], 10 * FrameInfoAssessment::kActionConfKept);
            // Scores and records are checked against the input only after success. A refused pass
            // is still held to the byte comparison of the two runs further down.
            if (o.person == KY_OK) {
                // Scores, choice and kept confidences as the plain loops take them.
                int32_t cls = -1;
                float best = -1.0f;
                // Person lists start at 0 and the choice starts at class 1, since class 0 is never
                // chosen for a person.
                ASSERT_TRUE(ScoresArePlain(lists, 0, persons, personCls, personThr, personScores, 1, &cls, &best))
                    << round;
                // The packed result's fields by value (UBSan).
                const int32_t gotCls = info.rec().actionCls;
                const float gotScore = info.rec().actionScore;
                ASSERT_EQ(gotCls, cls) << round;
                ASSERT_EQ(std::memcmp(&gotScore, &best, sizeof(float)), 0) << round;
                for (int32_t e = 0; e < persons; ++e) {
                    for (int32_t c = 0; c < FrameInfoAssessment::kActionConfKept; ++c) {
                        // A kept row has a fixed width. With three classes, columns 0 to 2 hold
                        // the entry's own confidences and any further columns must be 0, not
                        // values left over or read past the list.
                        const float want = c < personCls ? lists[static_cast<size_t>(e)][static_cast<size_t>(c)] : 0.0f;
                        ASSERT_EQ(std::memcmp(&fa->actionPersonConf[e][c], &want, sizeof(float)), 0)
                            << round << " person " << e << " class " << c;
                    }
                }
                for (int32_t e = 0; e < persons; ++e) {
                    const KyPerson& p = in.action.entry[e].person;
                    const kyvora::ObjectInfo& r = fa->actionPersons[e];
                    ASSERT_EQ(r.objectID, +p.personID) << round << " person " << e;
                    ASSERT_EQ(+r.hasFace, +p.hasFace) << round << " person " << e;
                    ASSERT_EQ(+r.isOpenEye, +p.isOpenEye) << round << " person " << e;
                    ASSERT_EQ(std::memcmp(&r.bodyArea, &p.bodyArea, sizeof(float)), 0) << round << " person " << e;
                    ASSERT_EQ(std::memcmp(&r.bodyBox, &p.bodyBox, sizeof(KyBox)), 0) << round << " person " << e;
                    ASSERT_EQ(std::memcmp(r.bodyKPoints, p.bodyKPoints, sizeof(r.bodyKPoints)), 0)
                        << round << " person " << e;
                }
            }
            if (o.animal == KY_OK) {
                int32_t cls = -1;
                float best = -1.0f;
                // Animal lists begin after the person lists, and here the choice may start at
                // class 0.
                ASSERT_TRUE(ScoresArePlain(lists, persons, animals, animalCls, animalThr, animalScores, 0, &cls, &best))
                    << round;
                const float gotScore = info.rec().actionAnimalScore;
                ASSERT_EQ(std::memcmp(&gotScore, &best, sizeof(float)), 0) << round;
                for (int32_t e = 0; e < animals; ++e) {
                    const KyAnimal& m = in.animalAction.entry[e].animal;
                    const kyvora::ObjectInfo& r = fa->actionAnimals[e];
                    ASSERT_EQ(r.objectID, +m.objectID) << round << " animal " << e;
                    ASSERT_EQ(+r.hasFace, +m.hasFace) << round << " animal " << e;
                    ASSERT_EQ(+r.hasBody, +m.hasBody) << round << " animal " << e;
                    ASSERT_EQ(std::memcmp(&r.faceBox, &m.faceBox, sizeof(KyBox)), 0) << round << " animal " << e;
                    ASSERT_EQ(std::memcmp(&r.bodyBox, &m.bodyBox, sizeof(KyBox)), 0) << round << " animal " << e;
                }
            }
        }
        // The comparisons below leave the test at the first failure, so the switch is turned off
        // before them and not after.
        kyvora::GetCommonInternalSwitch().printLog.store(0);
        ASSERT_EQ(outcome[1].person, outcome[0].person) << round;
        ASSERT_EQ(outcome[1].animal, outcome[0].animal) << round;
        // Whole byte vectors are compared, so a failure names the round but not the differing
        // byte; rerun that round to find the field.
        ASSERT_TRUE(outcome[1].info == outcome[0].info) << round;
        ASSERT_TRUE(outcome[1].personScores == outcome[0].personScores) << round;
        ASSERT_TRUE(outcome[1].animalScores == outcome[0].animalScores) << round;
        ASSERT_TRUE(outcome[1].persons == outcome[0].persons) << round;
        ASSERT_TRUE(outcome[1].animals == outcome[0].animals) << round;
        ASSERT_TRUE(outcome[1].kept == outcome[0].kept) << round;
    }
}

}  // namespace
