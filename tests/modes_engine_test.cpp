// The engine's comparison and choose modes on hand-built records: the
// automatic mode's own rules, the assist modes' remembered class and time
// across several calls on one engine, and the thin choose guards.
#include <gtest/gtest.h>

#include <string>

#include "support/CommonInternalSwitch.h"
#include "engine/Kyvora.h"
#include "support/LogCapture.h"
#include "support/Records.h"

namespace {

// Runs one engine through its compare and choose calls on small hand-made records and checks the
// return code, the result (-1 picks A, 1 picks B), the remembered reference and often the exact
// log line. The log line matters because several rules can give the same result, and only the line
// shows which one decided. The engine keeps its reference class and time between calls, so the
// tests that make several calls depend on their order. Keeper and Reject supply the two kinds of
// record: one the choose step takes and one it refuses.
constexpr const char* kTag = "KyvoraAlgo";

// A static frame with one main person that the default choose rule takes
// (score 2.0), with a clarity composite of 50.
void Keeper(IntegrateInfo& r) {
    kytest::StaticPersonRecord(r);
    r.symmetryScore = 30.0f;
}

// The same frame, rejected by the choose rule (gyro), with the same composite.
void Reject(IntegrateInfo& r) {
    Keeper(r);
    // This flag is the only difference from a Keeper record, so when the choose step separates the
    // two, nothing else can be the cause.
    r.isGyroMove = 1;
}

// gtest builds a new fixture for each test, so no reference class or time leaks from one test to
// the next. Within a test, the engine, both records and the result keep whatever the previous call
// or assignment left in them.
class Modes : public ::testing::Test {
protected:
    void SetUp() override {
        // The log checks need this switch on. It is shared state outside the fixture, which is why
        // TearDown sets it back to 0.
        kyvora::GetCommonInternalSwitch().printLog.store(1);
        // A fatal failure here makes gtest skip the test body, while TearDown still runs.
        ASSERT_EQ(k.Init(KY_SCENE_MODE_DEFAULT), KY_OK);
    }
    void TearDown() override {
        k.DeInit();
        kyvora::GetCommonInternalSwitch().printLog.store(0);
    }
    // True when exactly this line (whole text, priority, the engine's tag) was written.
    static bool HasLine(const kytest::LogCapture& cap, const std::string& func, int line, int prio,
                        const std::string& text) {
        // The whole message is compared, so a trailing newline counts: the AutoCompareV2 texts end
        // in one, the AssistCompareV1 and AssistCompareV2 texts do not.
        const std::string msg = kytest::LogCapture::LinePrefix(func, line) + text;
        for (const auto& l : cap.Lines()) {
            if (l.msg == msg && l.prio == prio && l.tag == kTag) return true;
        }
        return false;
    }

    kyvora::Kyvora k;
    kytest::Info a, b;
    // Shared by all calls of a test, so a call that writes nothing leaves the earlier value
    // standing.
    int32_t result = 0;
};

// The rows pin the order of the rules: a sport flag on one side only, then class 16, then class
// 17, then the compare rules. When both sides share a property, that step decides nothing and the
// next one is tried, as in the row where both are sport and A's 17 wins.
TEST_F(Modes, AutoCompareSportAndGroupPhotos) {
    struct Row {
        const char* name;
        bool sportA, sportB;
        int32_t clsA, clsB;
        int32_t expected;
        int line;  // 0: decided by the compare rules
        const char* text;
    };
    // Where the compare rules decide, B has the better face score (-> 1).
    const Row rows[] = {
        {"A sport, B not, even with B a parent-child photo", true, false, 0, 16, -1, 403,
         "integrateInfoA is Sport, choose A.\n"},
        {"B sport, A not", false, true, 16, 0, 1, 407, "integrateInfoB is Sport, choose B.\n"},
        {"both sport, both 16: the compare rules", true, true, 16, 16, 1, 0, ""},
        {"A parent-child", false, false, 16, 0, -1, 412, "integrateInfoA is GP_ChildAdult, choose A.\n"},
        {"B parent-child beats A person-animal", false, false, 17, 16, 1, 417,
         "integrateInfoB is GP_ChildAdult, choose B.\n"},
        {"A person-animal", false, false, 17, 3, -1, 422, "integrateInfoA is GP_AnimalPerson, choose A.\n"},
        {"B person-animal", false, false, 0, 17, 1, 427, "integrateInfoB is GP_AnimalPerson, choose B.\n"},
        {"both person-animal: the compare rules", false, false, 17, 17, 1, 0, ""},
        {"both sport, A person-animal", true, true, 17, 0, -1, 422, "integrateInfoA is GP_AnimalPerson, choose A.\n"},
        {"neither: the compare rules", false, false, 1, 2, 1, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kytest::Info ra, rb;
        Keeper(ra.rec());
        Keeper(rb.rec());
        // A keeps face score 2.0, so the compare rules answer 1. A row that falls through to them
        // can then be told from one that simply defaults to A.
        rb.rec().faceScore = 3.0f;
        ra.rec().isSport = row.sportA;
        rb.rec().isSport = row.sportB;
        ra.rec().autoCls = row.clsA;
        rb.rec().autoCls = row.clsB;
        kytest::LogCapture cap;
        // No row expects 0, so a call that returns KY_OK without writing a result fails the check
        // below.
        result = 0;
        ASSERT_EQ(k.AutoCompareV2(ra.info.get(), rb.info.get(), &result), KY_OK);
        EXPECT_EQ(result, row.expected);
        if (row.line != 0) {
            // Priority 3 is Android's debug level and 4, used in the assist tables, is info.
            EXPECT_TRUE(HasLine(cap, "AutoCompareV2", row.line, 3, row.text)) << cap.Dump();
        } else {
            // With no line of its own to look for, the row is tied to the compare rules by their
            // face score message.
            EXPECT_TRUE(cap.Has("B->faceScore 3.000000 > A->faceScore 2.000000.")) << cap.Dump();
        }
    }
}

// The four calls form one sequence: each starts from the reference class the previous one left in
// the engine, so they cannot be reordered or split up.
TEST_F(Modes, AssistV1RemembersTheShutterClass) {
    // Call 1: A is the shutter frame with class 2; B has class 5.
    a.rec().isShutterLagFrame = 1;
    // This constant is class 2, the value the engine must remember below.
    a.rec().assistCls = KY_ASSIST_CLS_ANIMAL;
    b.rec().assistCls = 5;
    kytest::LogCapture cap;
    ASSERT_EQ(k.AssistCompareV1(a.info.get(), b.info.get(), &result), KY_OK);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(k.mShutterLagCls, 2);
    EXPECT_TRUE(HasLine(cap, "AssistCompareV1", 315, 4,
                        "A.assCaptureCls is the same as shutterLagCls, B.assCaptureCls is not, choose A."));

    // Call 2: no mark, B keeps the reference: class 2 still decides, for B.
    a.rec().isShutterLagFrame = 0;
    a.rec().assistCls = 5;
    b.rec().assistCls = KY_ASSIST_CLS_ANIMAL;
    // Without this flag the reference would reset to 4 and class 2 would no longer decide. The
    // flag is read from B, the second record.
    b.rec().keepShutterLagRef = 1;
    ASSERT_EQ(k.AssistCompareV1(a.info.get(), b.info.get(), &result), KY_OK);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(k.mShutterLagCls, 2);
    EXPECT_TRUE(HasLine(cap, "AssistCompareV1", 319, 4,
                        "B.assCaptureCls is the same as shutterLagCls, A.assCaptureCls is not, choose B."));

    // Call 3: neither frame matches the kept class 2: A.
    a.rec().assistCls = KY_ASSIST_CLS_PERSONS_ACTION;
    // B's keep flag is still set from call 2, so the reference stays 2 while the classes are now 1
    // and 3.
    b.rec().assistCls = KY_ASSIST_CLS_NONE;
    ASSERT_EQ(k.AssistCompareV1(a.info.get(), b.info.get(), &result), KY_OK);
    EXPECT_EQ(result, -1);

    // Call 4: no keep: the reference resets to 4; classes 3 and 3 go to the
    // clarity comparison, which B wins.
    b.rec().keepShutterLagRef = 0;
    a.rec().assistCls = KY_ASSIST_CLS_NONE;
    b.rec().assistCls = KY_ASSIST_CLS_NONE;
    a.rec().clarity = 40.0f;
    b.rec().clarity = 60.0f;
    // Drops the lines of the first three calls, so the line checked below must come from this one.
    cap.Clear();
    ASSERT_EQ(k.AssistCompareV1(a.info.get(), b.info.get(), &result), KY_OK);
    EXPECT_EQ(k.mShutterLagCls, 4);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(HasLine(cap, "AssistCompareV1", 382, 3, "General Scene ReferClarity B is better than A."));
}

// A mark beats the keep flag, and B's mark beats A's: with both marked the reference is B's class
// 2. With no mark, B's keep flag holds the old 3, and without it the reference becomes 4, which
// means none.
TEST_F(Modes, AssistV1ReferenceUpdateTable) {
    struct Row {
        bool markA, markB, keepB;
        int32_t expected;
    };
    // Classes: A 1, B 2, starting reference 3.
    const Row rows[] = {
        {true, false, false, 1}, {true, false, true, 1},  {true, true, false, 2}, {false, true, true, 2},
        {false, false, true, 3}, {false, false, false, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.markA << row.markB << row.keepB);
        // Set again for each row, as the previous call has changed it. The value 3 differs from
        // A's class, B's class and the reset value 4, so each of the four outcomes can be
        // recognised.
        k.mShutterLagCls = 3;
        a.rec().assistCls = KY_ASSIST_CLS_PERSONS_ACTION;
        b.rec().assistCls = KY_ASSIST_CLS_ANIMAL;
        a.rec().isShutterLagFrame = row.markA;
        b.rec().isShutterLagFrame = row.markB;
        b.rec().keepShutterLagRef = row.keepB;
        // In the last row A's flag is 1 and B's is 0. Reading A's by mistake would keep 3 instead
        // of giving 4.
        a.rec().keepShutterLagRef = !row.keepB;  // A's flag is never read
        ASSERT_EQ(k.AssistCompareV1(a.info.get(), b.info.get(), &result), KY_OK);
        EXPECT_EQ(k.mShutterLagCls, row.expected);
    }
}

TEST_F(Modes, AssistV1ClassZeroCountsAsOne) {
    // A marked with class 0 -> reference 1; B's class 1 equals it, so the
    // compare rules decide (B's face score is higher). Without the
    // replacement A alone would match and win.
    Keeper(a.rec());
    Keeper(b.rec());
    b.rec().faceScore = 3.0f;
    a.rec().isShutterLagFrame = 1;
    // This constant is class 0, which the engine must store as reference 1.
    a.rec().assistCls = KY_ASSIST_CLS_PERSONS;
    b.rec().assistCls = KY_ASSIST_CLS_PERSONS_ACTION;
    ASSERT_EQ(k.AssistCompareV1(a.info.get(), b.info.get(), &result), KY_OK);
    EXPECT_EQ(k.mShutterLagCls, 1);
    EXPECT_EQ(result, 1);
    // Both 0: both count as 1 and are equal; with no reference (4) the choose step decides.
    a.rec().isShutterLagFrame = 0;
    b.rec().assistCls = KY_ASSIST_CLS_PERSONS;
    Reject(b.rec());
    kytest::LogCapture cap;
    ASSERT_EQ(k.AssistCompareV1(a.info.get(), b.info.get(), &result), KY_OK);
    EXPECT_EQ(k.mShutterLagCls, 4);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(HasLine(cap, "AssistCompareV1", 359, 4, "ChooseResult Score A is better than B."));
}

// No record is marked or kept, so the reference is 4 throughout. Different classes go to clarity,
// where a tie falls to A. Equal classes 1 or 2 go to the choose step, and if that refuses both, to
// the automatic mode.
TEST_F(Modes, AssistV1WithoutReference) {
    struct Row {
        const char* name;
        void (*setA)(IntegrateInfo&);
        void (*setB)(IntegrateInfo&);
        int32_t clsA, clsB;
        float clarA, clarB;
        int32_t autoClsB;
        int32_t expected;
        int line, prio;
        const char* text;
    };
    // In the two rows where one frame is chosen, the refused frame has the better clarity (60
    // against 40), so a wrong turn into the clarity comparison would flip the result.
    const Row rows[] = {
        {"classes differ, clarity tie: A", Keeper, Keeper, 1, 2, 40.0f, 40.0f, 0, -1, 380, 3,
         "General Scene ReferClarity A is better than B."},
        {"classes differ, B clearer", Keeper, Keeper, 2, 1, 40.0f, 60.0f, 0, 1, 382, 3,
         "General Scene ReferClarity B is better than A."},
        {"equal classes, only A chosen", Keeper, Reject, 1, 1, 40.0f, 60.0f, 0, -1, 359, 4,
         "ChooseResult Score A is better than B."},
        {"equal classes, only B chosen", Reject, Keeper, 2, 2, 60.0f, 40.0f, 0, 1, 363, 4,
         "ChooseResult Score B is better than A."},
        {"both rejected: the automatic mode", Reject, Reject, 2, 2, 60.0f, 60.0f, 16, 1, 417, 3,
         "integrateInfoB is GP_ChildAdult, choose B.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kytest::Info ra, rb;
        // The setters run first, and the row's own values are then laid over the base record.
        row.setA(ra.rec());
        row.setB(rb.rec());
        ra.rec().assistCls = row.clsA;
        rb.rec().assistCls = row.clsB;
        ra.rec().clarity = row.clarA;
        rb.rec().clarity = row.clarB;
        rb.rec().autoCls = row.autoClsB;
        kytest::LogCapture cap;
        ASSERT_EQ(k.AssistCompareV1(ra.info.get(), rb.info.get(), &result), KY_OK);
        EXPECT_EQ(k.mShutterLagCls, 4);
        EXPECT_EQ(result, row.expected);
        const char* func = row.line == 417 ? "AutoCompareV2" : "AssistCompareV1";
        EXPECT_TRUE(HasLine(cap, func, row.line, row.prio, row.text)) << cap.Dump();
    }
}

// When both classes equal the reference, the class picks the rule: 1 and 2 use the compare rules,
// 3 uses clarity, and 5 gives A although B is better on both counts.
TEST_F(Modes, AssistV1BothMatchTheReference) {
    struct Row {
        int32_t cls;
        int32_t expected;
        int line;
    };
    // B is better by face score (compare rules) and by clarity (reference clarity).
    const Row rows[] = {{1, 1, 0}, {2, 1, 0}, {3, 1, 341}, {5, -1, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cls);
        kytest::Info ra, rb;
        Keeper(ra.rec());
        Keeper(rb.rec());
        rb.rec().faceScore = 3.0f;
        rb.rec().clarity = 90.0f;
        ra.rec().assistCls = row.cls;
        rb.rec().assistCls = row.cls;
        // B's mark makes its class the reference, and A has the same class, so both match.
        rb.rec().isShutterLagFrame = 1;
        kytest::LogCapture cap;
        ASSERT_EQ(k.AssistCompareV1(ra.info.get(), rb.info.get(), &result), KY_OK);
        EXPECT_EQ(k.mShutterLagCls, row.cls);
        EXPECT_EQ(result, row.expected);
        if (row.line != 0) {
            EXPECT_TRUE(HasLine(cap, "AssistCompareV1", row.line, 3, "General Scene ReferClarity B is better than A."));
        }
    }
}

TEST_F(Modes, AssistV2RemembersTheShutterTime) {
    // Both frames must be typical to reach the time comparison. If only one is, that one wins
    // outright.
    a.rec().isTypicalScene = 1;
    b.rec().isTypicalScene = 1;
    // Call 1: A is the shutter frame at t = 10000: it is nearest.
    a.rec().isShutterLagFrame = 1;
    a.rec().currentFrameTime = 10000;
    b.rec().currentFrameTime = 5000;
    ASSERT_EQ(k.AssistCompareV2(a.info.get(), b.info.get(), &result), KY_OK);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(k.mShutterLagTime, 10000);
    // Call 2: kept: A at 9000 (1000 away) beats B at 2000 (8000 away).
    a.rec().isShutterLagFrame = 0;
    a.rec().currentFrameTime = 9000;
    b.rec().currentFrameTime = 2000;
    b.rec().keepShutterLagRef = 1;
    ASSERT_EQ(k.AssistCompareV2(a.info.get(), b.info.get(), &result), KY_OK);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(k.mShutterLagTime, 10000);
    // Call 3: not kept: the reference becomes 0 and B at 2000 is nearer.
    b.rec().keepShutterLagRef = 0;
    ASSERT_EQ(k.AssistCompareV2(a.info.get(), b.info.get(), &result), KY_OK);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(k.mShutterLagTime, 0);
    // Call 4: B is the shutter frame (both marked: B's time wins).
    a.rec().isShutterLagFrame = 1;
    b.rec().isShutterLagFrame = 1;
    ASSERT_EQ(k.AssistCompareV2(a.info.get(), b.info.get(), &result), KY_OK);
    EXPECT_EQ(k.mShutterLagTime, 2000);
    // The reference is now 2000, so B is 0 away and A, at 9000, is 7000 away.
    EXPECT_EQ(result, 1);
}

TEST_F(Modes, AssistV2EqualDistancesGoToTheAutomaticMode) {
    a.rec().isTypicalScene = 1;
    b.rec().isTypicalScene = 1;
    // Both frames are 500 away from this reference. B's keep flag is needed too: otherwise the
    // reference would become 0 and A at 500 would win as the nearer one.
    k.mShutterLagTime = 1000;
    b.rec().keepShutterLagRef = 1;
    a.rec().currentFrameTime = 500;
    b.rec().currentFrameTime = 1500;
    b.rec().autoCls = KY_AUTO_CLS_GP_CHILD_ADULT;
    kytest::LogCapture cap;
    ASSERT_EQ(k.AssistCompareV2(a.info.get(), b.info.get(), &result), KY_OK);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(HasLine(cap, "AutoCompareV2", 417, 3, "integrateInfoB is GP_ChildAdult, choose B.\n"));
}

// B's mark makes INT64_MIN the reference, so B is 0 away and A is 2^64 - 1 away, more than an
// int64_t can hold. B must still come out nearer.
TEST_F(Modes, AssistV2ExtremeTimesDoNotOverflow) {
    a.rec().isTypicalScene = 1;
    b.rec().isTypicalScene = 1;
    b.rec().isShutterLagFrame = 1;
    b.rec().currentFrameTime = INT64_MIN;
    a.rec().currentFrameTime = INT64_MAX;
    ASSERT_EQ(k.AssistCompareV2(a.info.get(), b.info.get(), &result), KY_OK);
    EXPECT_EQ(result, 1);
}

// A single typical frame wins even when it is refused and less clear. Otherwise equal classes go
// to the choose step, except 3 and 3, which go to clarity as different classes do. Unlike in
// AssistCompareV1, class 0 is not turned into 1, so 0 and 1 differ here.
TEST_F(Modes, AssistV2TypicalAndClassRules) {
    struct Row {
        const char* name;
        bool typA, typB;
        void (*setA)(IntegrateInfo&);
        void (*setB)(IntegrateInfo&);
        int32_t clsA, clsB;
        float clarB;
        int32_t expected;
        int line, prio;
        const char* text;
    };
    const Row rows[] = {
        {"only A typical", true, false, Reject, Keeper, 0, 0, 90.0f, -1, 0, 0, ""},
        {"only B typical", false, true, Keeper, Reject, 0, 0, 10.0f, 1, 0, 0, ""},
        {"classes 0 and 0 are equal: choose step", false, false, Keeper, Reject, 0, 0, 90.0f, -1, 485, 4,
         "ChooseResult Score A is better than B."},
        {"classes 0 and 0, only B chosen", false, false, Reject, Keeper, 0, 0, 10.0f, 1, 489, 4,
         "ChooseResult Score B is better than A."},
        {"classes 3 and 3: reference clarity", false, false, Keeper, Reject, 3, 3, 90.0f, 1, 508, 3,
         "General Scene ReferClarity B is better than A."},
        {"classes 0 and 1 differ: reference clarity", false, false, Keeper, Keeper, 0, 1, 70.0f, -1, 506, 3,
         "General Scene ReferClarity A is better than B."},
        {"both chosen: the automatic mode", false, false, Keeper, Keeper, 2, 2, 70.0f, 1, 417, 3,
         "integrateInfoB is GP_ChildAdult, choose B.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kytest::Info ra, rb;
        row.setA(ra.rec());
        row.setB(rb.rec());
        ra.rec().isTypicalScene = row.typA;
        rb.rec().isTypicalScene = row.typB;
        ra.rec().assistCls = row.clsA;
        rb.rec().assistCls = row.clsB;
        // A keeps the clarity of its base record. The rows show where it lies: B loses with 70 and
        // wins with 90.
        rb.rec().clarity = row.clarB;
        // Gives B the win whenever a row reaches the automatic mode, so a row expecting -1 fails
        // if it falls through by mistake.
        rb.rec().autoCls = KY_AUTO_CLS_GP_CHILD_ADULT;
        kytest::LogCapture cap;
        ASSERT_EQ(k.AssistCompareV2(ra.info.get(), rb.info.get(), &result), KY_OK);
        EXPECT_EQ(result, row.expected);
        if (row.line != 0) {
            const char* func = row.line == 417 ? "AutoCompareV2" : "AssistCompareV2";
            EXPECT_TRUE(HasLine(cap, func, row.line, row.prio, row.text)) << cap.Dump();
        }
    }
}

// A result the choose rule leaves unwritten counts as score 0: neither
// above nor below 0, so the automatic mode decides.
TEST_F(Modes, ChooseStepClearsItsResults) {
    auto unwritten = [](IntegrateInfo& r) {
        Keeper(r);
        r.mainPersonCnt = 0;  // static person legal without a main person
    };
    unwritten(a.rec());
    Reject(b.rec());
    b.rec().autoCls = KY_AUTO_CLS_GP_CHILD_ADULT;
    // Equal classes other than 3, with no reference set, lead to the choose step.
    a.rec().assistCls = KY_ASSIST_CLS_PERSONS_ACTION;
    b.rec().assistCls = KY_ASSIST_CLS_PERSONS_ACTION;
    kytest::LogCapture cap;
    ASSERT_EQ(k.AssistCompareV1(a.info.get(), b.info.get(), &result), KY_OK);
    EXPECT_EQ(result, 1);
    // Had A's unwritten result held a leftover positive score, A would have won here with this
    // line.
    EXPECT_FALSE(cap.Has("ChooseResult Score"));
    EXPECT_TRUE(HasLine(cap, "AutoCompareV2", 417, 3, "integrateInfoB is GP_ChildAdult, choose B.\n"));
}

// B's priority 4 beats A's 13, so the smaller number ranks higher, and A's sport flag then
// overrides that order.
TEST_F(Modes, CompareForwardsToTheFor99Rules) {
    a.rec().sceneCls = 8;   // priority 13
    b.rec().sceneCls = 11;  // priority 4
    ASSERT_EQ(k.Compare(a.info.get(), b.info.get(), &result), KY_OK);
    EXPECT_EQ(result, 1);
    a.rec().isSport = 1;
    ASSERT_EQ(k.Compare(a.info.get(), b.info.get(), &result), KY_OK);
    EXPECT_EQ(result, -1);
    // The automatic mode ranks the same pair by the default rules instead.
    a.rec().isSport = 0;
    // The sport flag is cleared again first, as the automatic mode's own sport rule would
    // otherwise pick A and the default rules would not be reached.
    a.rec().mainObjectCnt = 1;
    ASSERT_EQ(k.AutoCompareV2(a.info.get(), b.info.get(), &result), KY_OK);
    EXPECT_EQ(result, -1);
}

TEST_F(Modes, NullRecords) {
    kytest::LogCapture cap;
    // None of the comparisons in these tests gives 7, so finding it unchanged after the calls
    // shows that a refused input writes no result.
    result = 7;
    EXPECT_EQ(k.AutoCompareV2(nullptr, b.info.get(), &result), KY_ERR_INPUT);
    EXPECT_EQ(k.AssistCompareV1(a.info.get(), nullptr, &result), KY_ERR_INPUT);
    EXPECT_EQ(k.AssistCompareV2(nullptr, nullptr, &result), KY_ERR_INPUT);
    EXPECT_EQ(k.Compare(a.info.get(), nullptr, &result), KY_ERR_INPUT);
    EXPECT_EQ(k.AutoCompareV2(a.info.get(), b.info.get(), nullptr), KY_ERR_INPUT);
    EXPECT_EQ(result, 7);
    const struct {
        const char* func;
        int line;
    } expected[] = {{"AutoCompareV2", 397}, {"AssistCompareV1", 286}, {"AssistCompareV2", 440}, {"Compare", 523}};
    for (const auto& e : expected) {
        bool found = false;
        // Only the start and the closing words of the message are checked, not what stands between
        // them. One matching line is enough, as AutoCompareV2 is called twice with a null
        // argument.
        for (const auto& l : cap.FindLine(e.func, e.line, "integrateInfoA ")) {
            found = found ||
                    (l.prio == ANDROID_LOG_ERROR && l.tag == kTag && l.msg.find("is null!\n") != std::string::npos);
        }
        EXPECT_TRUE(found) << e.func << "\n" << cap.Dump();
    }
}

TEST_F(Modes, ChooseModesRunTheirRules) {
    // A night frame with one person: rejected by default and shot rules,
    // taken by the video rule.
    Keeper(a.rec());
    a.rec().exposureTime = 12000;
    a.rec().luxIndex = 400;
    ChooseResult res{};
    // A refused frame is not an error: the call returns KY_OK and reports the refusal through
    // class NONE and score -1.
    ASSERT_EQ(k.Choose(a.info.get(), &res), KY_OK);
    EXPECT_EQ(res.chooseCls, KY_CHOOSE_CLS_NONE);
    EXPECT_FLOAT_EQ(res.score, -1.0f);
    ASSERT_EQ(k.ChooseFor99Shot(a.info.get(), &res), KY_OK);
    EXPECT_EQ(res.chooseCls, KY_CHOOSE_CLS_NONE);
    // The same record and the same result struct are used again, so the class and score must
    // replace the refusal left by the calls before.
    ASSERT_EQ(k.ChooseFor99Video(a.info.get(), &res), KY_OK);
    EXPECT_EQ(res.chooseCls, KY_CHOOSE_CLS_PERSON);
    EXPECT_FLOAT_EQ(res.score, 1.0f);
    // Without the night exposure: the default score is the face score, the shot score 1.0.
    Keeper(b.rec());
    ASSERT_EQ(k.Choose(b.info.get(), &res), KY_OK);
    EXPECT_FLOAT_EQ(res.score, 2.0f);
    ASSERT_EQ(k.ChooseFor99Shot(b.info.get(), &res), KY_OK);
    EXPECT_FLOAT_EQ(res.score, 1.0f);
    EXPECT_EQ(res.chooseCls, KY_CHOOSE_CLS_PERSON);
}

TEST_F(Modes, ChooseModesNullLines) {
    kytest::LogCapture cap;
    ChooseResult res{};
    EXPECT_EQ(k.Choose(nullptr, &res), KY_ERR_INPUT);
    EXPECT_EQ(k.ChooseFor99Shot(a.info.get(), nullptr), KY_ERR_INPUT);
    EXPECT_EQ(k.ChooseFor99Video(nullptr, nullptr), KY_ERR_INPUT);
    const struct {
        const char* func;
        int line;
    } expected[] = {{"Choose", 236}, {"ChooseFor99Shot", 252}, {"ChooseFor99Video", 268}};
    for (const auto& e : expected) {
        bool found = false;
        for (const auto& l : cap.FindLine(e.func, e.line, "integrateInfo ")) {
            // The searched text has 8 characters, so a match at size - 8 means that the message
            // ends with it, with no newline after it.
            found =
                found || (l.prio == ANDROID_LOG_ERROR && l.tag == kTag && l.msg.find("is null.") == l.msg.size() - 8);
        }
        EXPECT_TRUE(found) << e.func << "\n" << cap.Dump();
    }
}

}  // namespace
