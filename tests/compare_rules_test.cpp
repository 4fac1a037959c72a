// Compare rules on hand-built pairs of IntegrateInfo records: one table per
// rule, one row per decisive pair, with the answer, the reason text and the
// trace line expected.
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

using Setup = std::function<void(IntegrateInfo&, IntegrateInfo&)>;

// A trace line counts as found in Check only if it carries this tag, and NullRecords expects the
// same tag on the error lines.
constexpr const char* kTag = "IntegrateInfoCompareAlgo";
// Placed in the reason string before a call, so a row expecting it proves that the rule decided
// without writing a reason at all.
constexpr const char* kUnchanged = "<unchanged>";

// One decisive pair. The setup fills both records, and the answer is -1 for A, 1 for B and 0 for
// no decision.
struct Row {
    const char* name;
    Setup setup;
    int32_t answer;
    // A null pointer skips the comparison. The composition rows use that, because
    // CompareComposition takes no reason argument.
    const char* reason;  // expected reasonText afterwards (kUnchanged: not written)
    // May be a fragment, such as "CenterDis Diff", when the numbers in the line do not matter to
    // the row. With a null pointer Check does no search, so it asserts nothing about the trace.
    const char* line;    // text of an expected trace line, nullptr for none expected
};

// Both frames: one main person, equal face scores, clarities and composition.
void StaticPair(IntegrateInfo& a, IntegrateInfo& b) {
    // Both records get identical values, so the one or two fields a row changes afterwards are
    // what decides. Changing a value here shifts the gaps that many rows rely on, for example
    // clarity 81 against this 70.
    for (IntegrateInfo* r : {&a, &b}) {
        // The count steers CompareComposition: with 1 only the base metrics are compared, with 2
        // closeness follows them, and with 3 the spreads of stdMultiPersonMass are tried before
        // closeness.
        r->mainPersonCnt = 1;
        r->validPersonCnt = 1;
        r->haveMainPeople = 1;
        r->faceScore = 2.0f;
        r->faceClarity = 50.0f;
        r->clarity = 70.0f;
        r->symmetryScore = 50.0f;
        r->centerDis = 0.1f;
        r->interestPointsDis = 0.2f;
        r->thirdLinesDis = 40.0f;
        r->diagonalLinesDis = 30.0f;
        r->objectPosCloseness = 100.0f;
        r->sceneCls = 108;
    }
}

// Both frames with animals in action and equal action measures.
void AnimalSportPair(IntegrateInfo& a, IntegrateInfo& b) {
    // Starts from the static pair so that face scores and composition are equal too, and a row can
    // reach the later sport steps by leaving the action measures alone.
    StaticPair(a, b);
    for (IntegrateInfo* r : {&a, &b}) {
        r->isAnimalSport = 1;
        r->actionAnimalScore = 0.8f;
        r->actionFaceScore = 0.5f;
        // Persons and animals in action are added up by the rule, so each side starts with 1 + 1 =
        // 2 subjects.
        r->actionPersonCnt = 1;
        r->actionAnimalCnt = 1;
    }
}

// Chains two setups into one. The base must run first, since it assigns whole groups of fields and
// would overwrite the change. Both are captured by value because the returned function outlives
// the arguments, and the result can itself serve as a base.
Setup With(Setup base, Setup change) {
    return [base, change](IntegrateInfo& a, IntegrateInfo& b) {
        base(a, b);
        change(a, b);
    };
}

// Selects which method Run calls, so that one table format serves rules with different signatures.
enum class Rule { Vantle, Sport, Static, Composition, For99 };

// Fixture shared by the tables. GoogleTest builds a new object for each test, so scene maps
// replaced in one test do not carry over to the next; the logging switch is global and has to be
// reset by hand.
class CompareRules : public ::testing::Test {
protected:
    void SetUp() override {
        // Tracing is switched on because Check and several tests search the captured lines. The
        // setting outlives the fixture object, which is why TearDown stores 0 again.
        kyvora::GetCommonInternalSwitch().printLog.store(1);
        // The For99 rows depend on these maps: scene 11 has to rank ahead of scene 8, and scene
        // 111 has to be absent.
        rules.SetSceneMaps(kyvora::DefaultSceneThemeMaps());
    }
    void TearDown() override { kyvora::GetCommonInternalSwitch().printLog.store(0); }

    // Forwards to the chosen rule and passes the reason on where the rule takes one. For
    // Composition the string stays as the caller set it.
    int32_t Run(Rule rule, const IntegrateInfo* a, const IntegrateInfo* b, std::string& reason) {
        switch (rule) {
            case Rule::Vantle: return rules.CompareVantleFrame(a, b, reason);
            case Rule::Sport: return rules.CompareInSport(a, b, reason);
            case Rule::Static: return rules.CompareInStatic(a, b, reason);
            case Rule::Composition: return rules.CompareComposition(a, b);
            case Rule::For99: return rules.CompareVantleFrameFor99(a, b, reason);
        }
        // Reached only for a value outside the enumeration; 99 matches no answer used in the
        // tables, so such a call fails its row.
        return 99;
    }

    // Runs each row on its own records, reason string and log capture, so neither a field nor a
    // trace line of one row can satisfy the next.
    void Check(Rule rule, const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            // Adds the row name to any failure message below, as the source line is the same for
            // all rows.
            SCOPED_TRACE(row.name);
            kytest::Info a, b;
            row.setup(a.rec(), b.rec());
            std::string reason = kUnchanged;
            // Must exist before the rule runs, otherwise its lines would not be recorded.
            kytest::LogCapture cap;
            // EXPECT rather than ASSERT, so a wrong answer still lets the reason, the trace and
            // the remaining rows be checked.
            EXPECT_EQ(Run(rule, a.info.get(), b.info.get(), reason), row.answer);
            if (row.reason != nullptr) {
                EXPECT_EQ(reason, row.reason);
            }
            if (row.line != nullptr) {
                bool found = false;
                // One match with priority 3 and the right tag is enough; other lines may be
                // present, since a rule that passes through several steps can trace more than
                // once.
                for (const auto& l : cap.Find(row.line)) found = found || (l.prio == 3 && l.tag == kTag);
                EXPECT_TRUE(found) << "missing: " << row.line << "\n" << cap.Dump();
            }
        }
    }

    kyvora::IntegrateInfoCompare rules;
};

// Follows the chain of CompareInStatic: presence of a main subject, face score, face clarity,
// composition, clarity, valid non-main subjects, then non-valid ones. To test a later step, a row
// keeps the earlier ones equal or within tolerance. The reason is not written at every step, so it
// may still hold the text of an earlier step than the one that decided.
TEST_F(CompareRules, StaticWithMainSubjects) {
    Check(Rule::Static, {
        {"face scores 2.0 and 1.8", With(StaticPair, [](IntegrateInfo&, IntegrateInfo& b) { b.faceScore = 1.8f; }), -1,
         "A->faceScore > B->faceScore.", "A->faceScore 2.000000 > B->faceScore 1.800000."},
        {"face scores 1.8 and 2.0", With(StaticPair, [](IntegrateInfo& a, IntegrateInfo&) { a.faceScore = 1.8f; }), 1,
         "B->faceScore > A->faceScore.", "B->faceScore 2.000000 > A->faceScore 1.800000."},
        {"face scores 2.0 and 1.9, face clarity decides", With(StaticPair, [](IntegrateInfo& a, IntegrateInfo& b) {
             // A face score gap of 0.1 is too small to decide, while the 0.2 of the first rows is
             // enough. Face clarity 61 against 50 is 11 apart and does decide.
             b.faceScore = 1.9f; a.faceClarity = 61.0f; }), -1, "A->faceClarity > B->faceClarity",
         "Static A->faceClarity 61.000000 > B->faceClarity 50.000000.\n"},
        {"B's face clarity higher", With(StaticPair, [](IntegrateInfo&, IntegrateInfo& b) {
             b.faceScore = 1.9f; b.faceClarity = 61.0f; }), 1, "B->faceClarity > A->faceClarity",
         "Static B->faceClarity 61.000000 > A->faceClarity 50.000000.\n"},
        {"face clarity 10 apart is within, composition decides", With(StaticPair, [](IntegrateInfo& a, IntegrateInfo& b) {
             // 60 against 50 is exactly 10 and still counts as within range. The centre distances
             // 0.35 and 0.10 then favour B, and the reason keeps the face clarity text because
             // composition writes none.
             b.faceScore = 1.9f; a.faceClarity = 60.0f; a.centerDis = 0.35f; }), 1,
         "FaceClarity Different between A and B is within the threshold range.",
         "CenterDis Diff between A 0.350000 and B 0.100000 is larger than THD.\n"},
        {"composition equal, clarity decides", With(StaticPair, [](IntegrateInfo& a, IntegrateInfo&) {
             // Composition finds no difference and returns 0, which lets the comparison go on to
             // clarity: 81 - 70 = 11.
             a.clarity = 81.0f; }), -1, "A->clarity > B->clarity", "A->clarity 81.000000 > B->clarity 70.000000."},
        {"B clearer", With(StaticPair, [](IntegrateInfo&, IntegrateInfo& b) { b.clarity = 81.0f; }), 1,
         "B->clarity > A->clarity", "B->clarity 81.000000 > A->clarity 70.000000."},
        {"fewer valid non-main subjects", With(StaticPair, [](IntegrateInfo&, IntegrateInfo& b) {
             // 0 against 2 subjects decides for A, yet the reason still shows the clarity step;
             // only the trace names the count.
             b.validNoMainCnt = 2; }), -1, "Clarity Different between A and B is within the threshold range.",
         "A->validNoMainCnt 0 < B->validNoMainCnt 2."},
        {"animal counterparts count too", With(StaticPair, [](IntegrateInfo& a, IntegrateInfo&) {
             // Person and object counts are summed: 1 + 1 = 2 against 0. Either one alone would
             // give a difference of 1, which the next row shows to be within tolerance.
             a.validNoMainCnt = 1; a.validNoMainObjectCnt = 1; }), 1,
         "Clarity Different between A and B is within the threshold range.",
         "B->validNoMainCnt 0 < A->validNoMainCnt 2."},
        {"valid non-main difference 1 is within, then non-valid counts", With(StaticPair,
             [](IntegrateInfo& a, IntegrateInfo& b) { a.validNoMainCnt = 1; a.noValidNoMainCnt = 2;
                 // Valid counts 1 and 0 are too close, so the non-valid ones decide, 2 against 1.
                 // Here a difference of 1 is enough, and a tie goes to A, as the row after this
                 // shows.
                 b.noValidNoMainCnt = 1; b.noValidNoMainObjectCnt = 0; }), 1,
         "ValidNoMainCnt Different between A and B is within the threshold range.",
         "B->noValidNoMainCnt 1 < A->noValidNoMainCnt 2."},
        {"everything equal: A", StaticPair, -1,
         "ValidNoMainCnt Different between A and B is within the threshold range.",
         "A->noValidNoMainCnt 0 < B->noValidNoMainCnt 0."},
        {"main subject beats none, whatever the rest", With(StaticPair, [](IntegrateInfo& a, IntegrateInfo& b) {
             // The base gives both frames a main person, so both counts are cleared first. B's one
             // main object then wins although A's face score and clarity are far higher, which
             // shows that neither is consulted.
             a.mainPersonCnt = 0; a.faceScore = 9.0f; a.clarity = 99.0f; b.mainPersonCnt = 0; b.mainObjectCnt = 1; }),
         1, kUnchanged, nullptr},
        {"A's main animal beats B without main subjects", With(StaticPair, [](IntegrateInfo& a, IntegrateInfo& b) {
             a.mainPersonCnt = 0; a.mainObjectCnt = 1; b.mainPersonCnt = 0; b.clarity = 99.0f; }), -1, kUnchanged,
         nullptr},
    });
}

// With no main subject on either side, clarities at least 10 apart lead to the mean of clarity and
// symmetry, and closer ones to the count of valid subjects.
TEST_F(CompareRules, StaticWithoutMainSubjects) {
    auto none = [](IntegrateInfo& a, IntegrateInfo& b) {
        // The base leaves the main subject counts untouched. The clarity gap of 10 already leads
        // to the composite here, unlike the face clarity gap of 10 in the previous test.
        a.clarity = 60.0f; a.symmetryScore = 40.0f;   // composite 50
        b.clarity = 50.0f; b.symmetryScore = 60.0f;   // composite 55
    };
    Check(Rule::Static, {
        {"clarity 10 apart: composite decides for B", none, 1, "a composite_score < b composite_score", nullptr},
        {"composite tie goes to A", With(none, [](IntegrateInfo&, IntegrateInfo& b) { b.symmetryScore = 50.0f; }), -1,
         "a composite_score >= b composite_score", nullptr},
        {"clarity within 10: fewer valid subjects, A on a tie", With(none, [](IntegrateInfo& a, IntegrateInfo& b) {
             // 60 - 50.5 = 9.5 keeps the composite out of play. The counts are 1 + 1 and 2, a tie,
             // so A wins; the composite would have been 50 against 55.25 and picked B.
             b.clarity = 50.5f; a.validPersonCnt = 1; a.validObjectCnt = 1; b.validPersonCnt = 2; }), -1, kUnchanged,
         nullptr},
        {"clarity within 10: B has fewer valid subjects", With(none, [](IntegrateInfo& a, IntegrateInfo& b) {
             // Two valid persons against one: the frame with fewer wins, and no reason is written
             // on this path.
             b.clarity = 50.5f; a.validPersonCnt = 2; b.validPersonCnt = 1; }), 1, kUnchanged, nullptr},
    });
}

// Smaller values win for every measure here. The base metrics are tried in the order centre,
// interest points, third lines, diagonals, and the first gap that is large enough ends the
// comparison.
TEST_F(CompareRules, Composition) {
    // Of the two spreads in a record the smaller one is used: min(0.10, 0.30) = 0.10 for A and
    // min(0.25, 0.20) = 0.20 for B, which gives the difference of 0.10 seen in the trace.
    auto three = [](IntegrateInfo& a, IntegrateInfo& b) {
        StaticPair(a, b);
        a.mainPersonCnt = 3;
        a.stdMultiPersonMass[0] = 0.10f; a.stdMultiPersonMass[1] = 0.30f;
        b.stdMultiPersonMass[0] = 0.25f; b.stdMultiPersonMass[1] = 0.20f;
    };
    // Raising A's count alone is enough to reach the closeness step, because B's count is not
    // read.
    auto two = With(StaticPair, [](IntegrateInfo& a, IntegrateInfo&) { a.mainPersonCnt = 2; });
    Check(Rule::Composition, {
        {"centre 0.10 against 0.35", With(StaticPair, [](IntegrateInfo&, IntegrateInfo& b) { b.centerDis = 0.35f; }),
         -1, nullptr, "CenterDis Diff between A 0.100000 and B 0.350000 is larger than THD.\n"},
        {"centre 0.35 against 0.10", With(StaticPair, [](IntegrateInfo& a, IntegrateInfo&) { a.centerDis = 0.35f; }),
         1, nullptr, "CenterDis Diff"},
        {"centre 0.10 against 0.30 reaches the threshold", With(StaticPair, [](IntegrateInfo&, IntegrateInfo& b) {
             // A gap of 0.20 already decides, whereas 0.15 in the next row does not.
             b.centerDis = 0.30f; }), -1, nullptr, "CenterDis Diff"},
        {"centre 0.10 against 0.25, interest points decide", With(StaticPair, [](IntegrateInfo& a, IntegrateInfo& b) {
             // The centre gap of 0.15 would favour A but is too small, so interest points, 0.5
             // against 0.2, give the answer to B.
             b.centerDis = 0.25f; a.interestPointsDis = 0.5f; }), 1, nullptr,
         "InterestPointsDis Diff between A 0.500000 and B 0.200000 is larger than THD.\n"},
        {"third lines 40 against 60", With(StaticPair, [](IntegrateInfo&, IntegrateInfo& b) { b.thirdLinesDis = 60.0f; }),
         -1, nullptr, "ThirdLinesDis Diff between A 40.000000 and B 60.000000 is larger than THD.\n"},
        {"third lines 15 apart reach the threshold", With(StaticPair, [](IntegrateInfo& a, IntegrateInfo&) {
             a.thirdLinesDis = 55.0f; }), 1, nullptr, "ThirdLinesDis Diff"},
        {"third lines 14 apart, diagonals 10 apart", With(StaticPair, [](IntegrateInfo& a, IntegrateInfo& b) {
             // 54 - 40 = 14 stays under the 15 that decided the row before. The answer for A shows
             // that the third lines, which favour B, were passed over.
             a.thirdLinesDis = 54.0f; b.diagonalLinesDis = 40.0f; }), -1, nullptr,
         "DiagonalLinesDis Diff between A 30.000000 and B 40.000000 is larger than THD.\n"},
        {"one subject, all similar", StaticPair, 0, nullptr, "CompositionBaseMertic between A and B is similar.\n"},
        {"no main subject in A: no decision", With(StaticPair, [](IntegrateInfo& a, IntegrateInfo& b) {
             // A's count of 0 ends the comparison at once, even with centre distances of 0.1 and
             // 0.9.
             a.mainPersonCnt = 0; b.centerDis = 0.9f; }), 0, nullptr, nullptr},
        {"only A's count matters", With(StaticPair, [](IntegrateInfo&, IntegrateInfo& b) {
             b.mainPersonCnt = 0; b.centerDis = 0.9f; }), -1, nullptr, "CenterDis Diff"},
        {"two subjects, closeness 30 apart", With(two, [](IntegrateInfo&, IntegrateInfo& b) {
             // Closeness 100 against 130 is 30 apart, and the lower value wins.
             b.objectPosCloseness = 130.0f; }), -1, nullptr,
         "ObejctPosCloseness Diff between A 100.000000 and B 130.000000 is larger than THD.\n"},
        {"two subjects, closeness exactly 20 apart", With(two, [](IntegrateInfo& a, IntegrateInfo&) {
             // A gap of exactly 20 is still similar, in contrast to the centre and third line
             // thresholds, which decide when they are reached.
             a.objectPosCloseness = 120.0f; }), 0, nullptr,
         "ObejctPosCloseness between A 120.000000 and B 100.000000 is similar.\n"},
        {"two subjects, base metric first", With(two, [](IntegrateInfo& a, IntegrateInfo& b) {
             // The two measures disagree: centre distance favours B and closeness favours A by
             // 400. The answer 1 fixes their order.
             a.centerDis = 0.5f; b.objectPosCloseness = 500.0f; }), 1, nullptr, "CenterDis Diff"},
        {"three subjects, spreads (0.10,0.30) and (0.25,0.20)", three, -1, nullptr,
         "StdMultiPersonMass Diff 0.100000 between A 0.100000 and B 0.200000 is larger than MULTSTD_DIFFTHD."},
        {"three subjects, swapped spreads", With(three, [](IntegrateInfo& a, IntegrateInfo& b) {
             // The smaller values are now 0.20 and 0.10, so the same gap of 0.10 picks B.
             a.stdMultiPersonMass[0] = 0.25f; a.stdMultiPersonMass[1] = 0.20f;
             b.stdMultiPersonMass[0] = 0.10f; b.stdMultiPersonMass[1] = 0.30f; }), 1, nullptr,
         "StdMultiPersonMass: Both A 0.200000 and B 0.100000 are below COM_MULTSTD THD."},
        {"three subjects, B's spread exactly at comMultStd", With(three, [](IntegrateInfo&, IntegrateInfo& b) {
             // B's smaller value is 0.24, which still counts as below the limit, so the spreads
             // decide for A.
             b.stdMultiPersonMass[0] = 0.24f; b.stdMultiPersonMass[1] = 0.30f; }), -1, nullptr,
         "are below COM_MULTSTD THD."},
        {"three subjects, B's spread above comMultStd: closeness", With(three, [](IntegrateInfo& a, IntegrateInfo& b) {
             // With B's smaller value at 0.26 the spreads are not used, although they favour A by
             // 0.16. Closeness 150 against 100 then decides for B.
             b.stdMultiPersonMass[0] = 0.26f; b.stdMultiPersonMass[1] = 0.30f; a.objectPosCloseness = 150.0f; }), 1,
         nullptr, "ObejctPosCloseness Diff between A 150.000000 and B 100.000000 is larger than THD."},
        {"three subjects, spreads 0.05 apart: similar", With(three, [](IntegrateInfo&, IntegrateInfo& b) {
             // B's smaller value becomes 0.15, only 0.05 from A's 0.10, and closeness is equal, so
             // there is no decision.
             b.stdMultiPersonMass[0] = 0.15f; }), 0, nullptr,
         "ObejctPosCloseness between A 100.000000 and B 100.000000 is similar."},
    });
}

// The two-subject closeness line ends in a newline and the three-subject one does not. Check
// searches for a text within the line and would not notice an extra character at the end, so the
// last character is tested here.
TEST_F(CompareRules, ThreeSubjectClosenessLinesHaveNoNewline) {
    kytest::Info a, b;
    StaticPair(a.rec(), b.rec());
    // The spreads are left equal, which sends the comparison on to closeness.
    a.rec().mainPersonCnt = 3;
    kytest::LogCapture cap;
    EXPECT_EQ(rules.CompareComposition(a.info.get(), b.info.get()), 0);
    const auto lines = cap.Find("ObejctPosCloseness between");
    // ASSERT stops the test here if nothing was captured, before the first element is read.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].msg.back(), '.');
}

// The first table goes through CompareVantleFrame, where sport comes before the static rules; the
// second calls CompareInSport directly to see its own 0 for no decision.
TEST_F(CompareRules, Sport) {
    auto sportA = [](IntegrateInfo& a, IntegrateInfo& b) {
        StaticPair(a, b);
        a.isSport = 1;
        // Under the static rules 3.0 against 2.0 would win for B, so the answer -1 can only come
        // from the sport flag.
        b.faceScore = 3.0f;
    };
    Check(Rule::Vantle, {
        {"A in sport beats a better static B", sportA, -1, kUnchanged, "integrateInfoA isSport, choose A.\n"},
        {"B in sport", [](IntegrateInfo& a, IntegrateInfo& b) { StaticPair(a, b); b.isSport = 1; }, 1, kUnchanged,
         "integrateInfoB isSport, choose B.\n"},
        {"both in sport, A's action score 0.2 higher", [](IntegrateInfo& a, IntegrateInfo& b) {
             // 0.9 - 0.7 = 0.2 is over the threshold, while the 0.1 used further down is not.
             StaticPair(a, b); a.isSport = b.isSport = 1; a.actionScore = 0.9f; b.actionScore = 0.7f; }, -1,
         kUnchanged, "integrateInfoA->actionScore - integrateInfoB->actionScore > ACTION_SCORE_DIFFTHD."},
        {"both in sport, B's action score 0.2 higher", [](IntegrateInfo& a, IntegrateInfo& b) {
             StaticPair(a, b); a.isSport = b.isSport = 1; a.actionScore = 0.7f; b.actionScore = 0.9f; }, 1,
         kUnchanged, "integrateInfoB->actionScore - integrateInfoA->actionScore > ACTION_SCORE_DIFFTHD."},
        {"both in sport, close scores: static rules decide", [](IntegrateInfo& a, IntegrateInfo& b) {
             // The action scores differ by 0.1 in A's favour, which is too little. The static
             // rules take over and B wins by face score, 2.5 against 2.0.
             StaticPair(a, b); a.isSport = b.isSport = 1; a.actionScore = 0.8f; b.actionScore = 0.7f;
             b.faceScore = 2.5f; }, 1, "B->faceScore > A->faceScore.",
         "Difficult to judge whether A and B are good or bad in sport scene."},
        {"only A's animals in action", [](IntegrateInfo& a, IntegrateInfo& b) {
             // The animal flag alone counts as sport and outranks B's better face score.
             StaticPair(a, b); a.isAnimalSport = 1; b.faceScore = 3.0f; }, -1, kUnchanged,
         "integrateInfoA isSport, choose A.\n"},
        {"only B's animals in action", [](IntegrateInfo& a, IntegrateInfo& b) {
             StaticPair(a, b); b.isAnimalSport = 1; }, 1, kUnchanged, "integrateInfoB isSport, choose B.\n"},
    });
    // Animal action score comes first, then action face score, composition, and last the number of
    // subjects in action. A pair without either flag gets 0, which makes CompareVantleFrame go on
    // to the static rules.
    Check(Rule::Sport, {
        {"neither: no decision", StaticPair, 0, "Difficult to judge whether A and B are good or bad in sport scene.",
         "Difficult to judge whether A and B are good or bad in sport scene."},
        {"animal scores 1.0 and 0.8", With(AnimalSportPair, [](IntegrateInfo& a, IntegrateInfo&) {
             a.actionAnimalScore = 1.0f; }), -1, kUnchanged,
         "integrateInfoA->actionScore - integrateInfoB->actionScore > ACTION_SCORE_DIFFTHD."},
        {"B's animal score higher", With(AnimalSportPair, [](IntegrateInfo&, IntegrateInfo& b) {
             b.actionAnimalScore = 1.0f; }), 1, kUnchanged,
         "integrateInfoB->actionScore - integrateInfoA->actionScore > ACTION_SCORE_DIFFTHD."},
        {"B's action face score higher", With(AnimalSportPair, [](IntegrateInfo&, IntegrateInfo& b) {
             // Any step after the animal score needs the scores before it to be equal or close. A
             // face score lead of 0.1 is enough here.
             b.actionFaceScore = 0.6f; }), 1, kUnchanged,
         "integrateInfoB->actionFaceScore > integrateInfoA->actionFaceScore."},
        {"A's action face score higher", With(AnimalSportPair, [](IntegrateInfo& a, IntegrateInfo&) {
             a.actionFaceScore = 0.6f; }), -1, kUnchanged,
         "integrateInfoA->actionFaceScore > integrateInfoB->actionFaceScore."},
        {"composition decides", With(AnimalSportPair, [](IntegrateInfo& a, IntegrateInfo&) { a.centerDis = 0.5f; }), 1,
         kUnchanged, "CenterDis Diff"},
        {"equal subjects in action: A", AnimalSportPair, -1, kUnchanged,
         "integrateInfoA->mainPersonCnt <= integrateInfoB->mainPersonCnt (Action)."},
        {"A has fewer subjects in action", With(AnimalSportPair, [](IntegrateInfo&, IntegrateInfo& b) {
             // 1 + 1 = 2 against 2 + 1 = 3 subjects. The trace text says mainPersonCnt, but the
             // fields that change the outcome are the action counts.
             b.actionPersonCnt = 2; }), -1, kUnchanged,
         "integrateInfoA->mainPersonCnt <= integrateInfoB->mainPersonCnt (Action)."},
        {"B has fewer subjects in action", With(AnimalSportPair, [](IntegrateInfo& a, IntegrateInfo&) {
             // 1 + 3 = 4 against 2, so B wins; on equal counts A does.
             a.actionAnimalCnt = 3; }), 1, kUnchanged,
         "integrateInfoB->mainPersonCnt < integrateInfoA->mainPersonCnt (Action)."},
    });
}

// The order is sport, then people, then scene priority, with a composite score where none of these
// settles the pair. These rows leave the records mostly at their initial values instead of using
// StaticPair.
TEST_F(CompareRules, For99) {
    auto noPeople = [](IntegrateInfo& a, IntegrateInfo& b) {
        // The lower priority number wins, so A's 4 beats B's 13 despite B's higher clarity.
        a.sceneCls = 11;  // priority 4
        b.sceneCls = 8;   // priority 13
        a.clarity = 50.0f;
        b.clarity = 55.0f;
    };
    auto peopleA = [](IntegrateInfo& a, IntegrateInfo& b) {
        // The face score 1.0 is below the minimum of 1.5, so A's people do not win by themselves
        // and B's scene class comes into play.
        a.haveMainPeople = 1; a.faceScore = 1.0f; a.clarity = 70.0f; a.symmetryScore = 50.0f;
        b.sceneCls = 118; b.clarity = 50.0f; b.symmetryScore = 50.0f;
    };
    Check(Rule::For99, {
        {"both sport, equal scores", [](IntegrateInfo& a, IntegrateInfo& b) {
             a.isSport = b.isSport = 1; a.actionScore = b.actionScore = 0.8f; }, -1,
         "integrateInfoA.jumpScore >= integrateInfoB.jumpScore", nullptr},
        {"both sport, B higher", [](IntegrateInfo& a, IntegrateInfo& b) {
             // A lead of 0.1 decides here, while CompareInSport treats the same gap as too close.
             a.isSport = b.isSport = 1; a.actionScore = 0.7f; b.actionScore = 0.8f; }, 1,
         "integrateInfoA.jumpScore < integrateInfoB.jumpScore", nullptr},
        {"A in sport beats people in B", [](IntegrateInfo& a, IntegrateInfo& b) {
             a.isSport = 1; b.haveMainPeople = 1; b.faceScore = 3.0f; }, -1, "inputintegrateInfoA_a isJump", nullptr},
        {"B in sport", [](IntegrateInfo& a, IntegrateInfo& b) { b.isSport = 1; a.faceScore = 3.0f; }, 1,
         "integrateInfoB isJump", nullptr},
        {"both people, A's face score higher", [](IntegrateInfo& a, IntegrateInfo& b) {
             // Face scores are compared without the tolerance of the static rules, where 2.0
             // against 1.9 would be passed over.
             a.haveMainPeople = b.haveMainPeople = 1; a.faceScore = 2.0f; b.faceScore = 1.9f; }, -1,
         "a and b haveMainPeople, a faceScore > b faceScore", nullptr},
        {"both people, B's face score higher", [](IntegrateInfo& a, IntegrateInfo& b) {
             a.haveMainPeople = b.haveMainPeople = 1; a.faceScore = 1.9f; b.faceScore = 2.0f; }, 1,
         "a and b haveMainPeople, a faceScore < b faceScore", nullptr},
        {"both people, equal scores: A's narrower spread", [](IntegrateInfo& a, IntegrateInfo& b) {
             a.haveMainPeople = b.haveMainPeople = 1; a.clarity = b.clarity = 60.0f;
             a.peopleSpread = 0.1f; b.peopleSpread = 0.2f; }, -1, "a composite_score >= b composite_score", nullptr},
        {"both people, equal scores: B's clarity outweighs", [](IntegrateInfo& a, IntegrateInfo& b) {
             // The narrower spread favours A, but 30 points of clarity weigh more in the
             // composite.
             a.haveMainPeople = b.haveMainPeople = 1; a.clarity = 60.0f; b.clarity = 90.0f;
             a.peopleSpread = 0.1f; b.peopleSpread = 0.2f; }, 1, "a composite_score < b composite_score", nullptr},
        {"only A has people, face score at faceScoreMin", With(peopleA, [](IntegrateInfo& a, IntegrateInfo&) {
             // A score equal to the minimum is accepted, although the reason text says greater.
             a.faceScore = 1.5f; }), -1, "a haveMainPeople, a faceScore > mFaceScoreMin", nullptr},
        {"only A has people, weak face, B's scene good", With(peopleA, [](IntegrateInfo&, IntegrateInfo& b) {
             b.sceneCls = 11; }), 1, "a haveMainPeople, b sceneCls good", nullptr},
        {"only A has people, weak face, B general: class composite", peopleA, -1,
         "a composite_score >= b composite_score", nullptr},
        {"only B has people, face score above min", [](IntegrateInfo&, IntegrateInfo& b) {
             b.haveMainPeople = 1; b.faceScore = 1.6f; }, 1, "b haveMainPeople, b faceScore > mFaceScoreMin", nullptr},
        {"only B has people, weak face, A's scene good", [](IntegrateInfo& a, IntegrateInfo& b) {
             b.haveMainPeople = 1; b.faceScore = 1.0f; a.sceneCls = 2; }, -1, "b haveMainPeople, a sceneCls good",
         nullptr},
        {"only B has people, weak face, A general", [](IntegrateInfo& a, IntegrateInfo& b) {
             b.haveMainPeople = 1; b.faceScore = 1.0f; a.sceneCls = 120; a.clarity = 10.0f; b.clarity = 1.0f; }, -1,
         "a composite_score >= b composite_score", nullptr},
        {"no people, priorities 4 and 13", noPeople, -1,
         "a and b don't haveMainPeople, a SceneCategoryPriority > b SceneCategoryPriority", nullptr},
        {"no people, priorities 13 and 4", With(noPeople, [](IntegrateInfo& a, IntegrateInfo& b) {
             a.sceneCls = 8; b.sceneCls = 11; }), 1,
         "a and b don't haveMainPeople, a SceneCategoryPriority < b SceneCategoryPriority", nullptr},
        {"same scene, clarity 50 and 55, equal valid persons: A", With(noPeople, [](IntegrateInfo& a, IntegrateInfo& b) {
             // Clarities 5 apart lead to the count of valid persons, and 1 against 1 goes to A.
             // B's symmetry of 90 would matter only in the composite.
             b.sceneCls = 11; a.validPersonCnt = b.validPersonCnt = 1; a.symmetryScore = 0.0f;
             b.symmetryScore = 90.0f; }), -1, kUnchanged, nullptr},
        {"same scene, B has fewer valid persons", With(noPeople, [](IntegrateInfo& a, IntegrateInfo& b) {
             b.sceneCls = 11; a.validPersonCnt = 2; b.validPersonCnt = 1; a.symmetryScore = 90.0f; }), 1, kUnchanged,
         nullptr},
        {"same scene, clarity 10 apart: class composite", With(noPeople, [](IntegrateInfo& a, IntegrateInfo& b) {
             // At 10 apart the composite replaces the count. B wins on clarity although its 5
             // valid persons would have lost against 0.
             b.sceneCls = 11; b.clarity = 60.0f; a.validPersonCnt = 0; b.validPersonCnt = 5; }), 1,
         "a composite_score < b composite_score", nullptr},
        {"equal priorities, different scenes: class composite", With(noPeople, [](IntegrateInfo&, IntegrateInfo& b) {
             // Scenes 11 and 12 share a priority, so the clarities 50 and 55 decide through the
             // composite.
             b.sceneCls = 12; }), 1, "a composite_score < b composite_score", nullptr},
        {"scene missing from the map: class composite", With(noPeople, [](IntegrateInfo& a, IntegrateInfo&) {
             // Without a priority for scene 111 there is nothing to rank, and clarity 56 against
             // 55 tips the composite to A.
             a.sceneCls = 111; a.clarity = 56.0f; }), -1, "a composite_score >= b composite_score", nullptr},
    });
}

TEST_F(CompareRules, For99SceneMapsAreReplaced) {
    kyvora::CategoryMap priority{{1, 5}, {2, 2}};
    // Replaces all three maps at once; the other two are left empty because two ranked scenes are
    // settled by priority alone.
    rules.SetSceneMaps({priority, {}, {}});
    kytest::Info a, b;
    a.rec().sceneCls = 1;
    b.rec().sceneCls = 2;
    std::string reason;
    EXPECT_EQ(rules.CompareVantleFrameFor99(a.info.get(), b.info.get(), reason), 1);
    // Swapping the arguments flips the sign: scene 2 with priority 2 beats scene 1 with priority 5
    // in either position, so the answer is not just the default for A.
    EXPECT_EQ(rules.CompareVantleFrameFor99(b.info.get(), a.info.get(), reason), -1);
}

// Each side scores weight * clarity + (1 - weight) * symmetry. In the first row that is 0.5 * 40 +
// 0.5 * 60 = 50 for A and the same for B.
TEST_F(CompareRules, ReferClarity) {
    struct R {
        float symA, symB, clarA, clarB, weight;
        int32_t answer;
    };
    // The next float above 0.5 makes B higher by the smallest possible step, which must not be
    // enough to take the win from A.
    const float halfUlpUp = std::nextafter(0.5f, 1.0f);  // 0.5 + 6e-8: within 1e-6
    const R rows[] = {
        {60.0f, 40.0f, 40.0f, 60.0f, 0.5f, -1},  // both 50: a tie goes to A
        {40.0f, 40.0f, 40.0f, 60.0f, 0.5f, 1},
        {40.0f, 40.0f, 60.0f, 40.0f, 0.5f, -1},
        {90.0f, 0.0f, 40.0f, 60.0f, 1.0f, 1},   // clarity alone
        {90.0f, 0.0f, 40.0f, 60.0f, 0.0f, -1},  // symmetry alone
        {0.0f, 0.0f, 0.5f, halfUlpUp, 1.0f, -1},  // B higher by less than 1e-6: still A
        {0.0f, 0.0f, 0.5f, 0.500002f, 1.0f, 1},   // B higher by 2e-6
    };
    for (const R& r : rows) {
        SCOPED_TRACE(testing::Message() << r.symA << " " << r.symB << " " << r.clarA << " " << r.clarB);
        EXPECT_EQ(rules.CompareReferClarity(r.symA, r.symB, r.clarA, r.clarB, r.weight), r.answer);
    }
}

// The five rules return the input error and log it, whichever side is null, while the base metric
// helper only answers 0.
TEST_F(CompareRules, NullRecords) {
    kytest::Info a;
    std::string reason = kUnchanged;
    kytest::LogCapture cap;
    EXPECT_EQ(rules.CompareVantleFrame(nullptr, a.info.get(), reason), KY_ERR_INPUT);
    EXPECT_EQ(rules.CompareVantleFrameFor99(a.info.get(), nullptr, reason), KY_ERR_INPUT);
    // With both records null there is still a single error line, which the total below depends on.
    EXPECT_EQ(rules.CompareInSport(nullptr, nullptr, reason), KY_ERR_INPUT);
    EXPECT_EQ(rules.CompareInStatic(a.info.get(), nullptr, reason), KY_ERR_INPUT);
    EXPECT_EQ(rules.CompareComposition(nullptr, a.info.get()), KY_ERR_INPUT);
    EXPECT_EQ(rules.CompareCompositionBaseMertic(nullptr, a.info.get()), 0);
    // The reason is shared by the calls above, so this one check covers each of them that takes
    // it.
    EXPECT_EQ(reason, kUnchanged);
    const auto lines = cap.Find("integrateInfoA ");
    // Six calls but five lines: the base metric call adds none.
    EXPECT_EQ(lines.size(), 5u) << cap.Dump();
    for (const auto& l : lines) {
        EXPECT_EQ(l.prio, 6);
        EXPECT_EQ(l.tag, kTag);
        // The ending " is null!" is nine characters long.
        EXPECT_EQ(l.msg.substr(l.msg.size() - 9), " is null!");
    }
}

}  // namespace
