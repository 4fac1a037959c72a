// The agreement figures shared by kyvora-tune and kyvora-replay.
#include <gtest/gtest.h>

#include "Agreement.h"

namespace {

using replay::FrameLabel;
using replay::FrameOutcome;

// Labels built here count as present; an unlabelled frame is written as a plain FrameLabel{}
// instead. Run -1 means no labelled run, the value the label reader also leaves when a line gives
// none.
FrameLabel L(bool keep, bool best = false, int run = -1) {
    FrameLabel l;
    l.present = true;
    l.keep = keep;
    l.best = best;
    l.run = run;
    return l;
}
FrameOutcome O(bool keeper, int group = -1, bool best = false) {
    FrameOutcome o;
    o.keeper = keeper;
    // A dropped frame sits in no group, so the group argument is ignored unless keeper is true:
    // O(false, 3) gives group -1.
    o.group = keeper ? group : -1;
    o.best = best;
    return o;
}

TEST(TuneAgreement, KeepCountsAndRatios) {
    // 2 kept rightly, 1 kept wrongly, 1 missed, 1 dropped rightly, 1 unlabelled keeper.
    const std::vector<FrameLabel> labels = {L(true), L(true), L(false), L(true), L(false), FrameLabel{}};
    const std::vector<FrameOutcome> out = {O(true, 0), O(true, 0), O(true, 1), O(false), O(false), O(true, 2)};
    const replay::Agreement a = replay::Agree(labels, out);
    // The sixth frame is kept but has a blank label, so it enters none of the counts: 2 + 1 + 1 +
    // 1 = 5, not 6.
    EXPECT_EQ(a.labelled, 5u);
    EXPECT_EQ(a.truePos, 2u);
    EXPECT_EQ(a.falsePos, 1u);
    EXPECT_EQ(a.falseNeg, 1u);
    EXPECT_EQ(a.trueNeg, 1u);
    EXPECT_DOUBLE_EQ(a.Precision(), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(a.Recall(), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(a.KeepF1(), 2.0 / 3.0);
}

TEST(TuneAgreement, NothingToGetWrongCountsAsFull) {
    // No frame is kept or labelled keep, so each ratio would be 0/0. The figures define that as
    // 1.0, so that a stream with nothing to find is not scored as a failure.
    const replay::Agreement none = replay::Agree({L(false), L(false)}, {O(false), O(false)});
    EXPECT_EQ(none.KeepF1(), 1.0);
    EXPECT_EQ(none.BestHitRate(), 1.0);
    EXPECT_EQ(none.Purity(), 1.0);
    // Dropping every frame a person kept scores 0, not "nothing to get wrong".
    EXPECT_EQ(replay::Agree({L(true)}, {O(false)}).KeepF1(), 0.0);
}

TEST(TuneAgreement, BestMomentMustBeTheBestOfItsGroup) {
    const std::vector<FrameLabel> labels = {L(true, true), L(true), L(true, true), L(true, true)};
    // frame 0 best of its group: hit; frame 2 kept but ranked second: miss; frame 3 dropped: miss.
    const std::vector<FrameOutcome> out = {O(true, 0, true), O(true, 1, true), O(true, 1, false), O(false)};
    const replay::Agreement a = replay::Agree(labels, out);
    // The denominator is the number of frames labelled best, dropped ones included, which makes
    // the rate 1/3. Frame 1 leads group 1 without a best label and adds to neither count.
    EXPECT_EQ(a.bestLabelled, 3u);
    EXPECT_EQ(a.bestHit, 1u);
    EXPECT_DOUBLE_EQ(a.BestHitRate(), 1.0 / 3.0);
    EXPECT_TRUE(replay::AgreeFrame(labels[0], out[0]).bestHit);
    EXPECT_FALSE(replay::AgreeFrame(labels[2], out[2]).bestHit);
}

TEST(TuneAgreement, GroupPurityOfLabelledRuns) {
    // Group 0 holds runs 1,1,2 (majority 2 of 3); group 1 holds run 2 (1 of 1).
    const std::vector<FrameLabel> labels = {L(true, false, 1), L(true, false, 1), L(true, false, 2), L(true, false, 2),
                                            L(false, false, 3)};
    const std::vector<FrameOutcome> out = {O(true, 0), O(true, 0), O(true, 0), O(true, 1), O(false)};
    const replay::Agreement a = replay::Agree(labels, out);
    // The dropped frame's run 3 is left out, so four frames count. The group majorities add up to
    // 2 + 1 = 3, and purity is 3/4.
    EXPECT_EQ(a.purityFrames, 4u);
    EXPECT_EQ(a.purityMajority, 3u);
    EXPECT_DOUBLE_EQ(a.Purity(), 0.75);
}

TEST(TuneAgreement, MaskedPartsAddUpToTheWhole) {
    const std::vector<FrameLabel> labels = {L(true, true, 0), L(false), L(true, false, 0), L(true, true, 1)};
    const std::vector<FrameOutcome> out = {O(true, 0, true), O(true, 0), O(false), O(true, 1, true)};
    const std::vector<uint8_t> fit = {1, 1, 0, 0}, check = {0, 0, 1, 1};
    // The masks are complements, so each frame counts in exactly one part. Fit gives 1 true and 1
    // false keep, check 1 true and 1 missed; the summed counts give F1 = 4/6, as does the call
    // without a mask, which counts every frame.
    replay::Agreement sum = replay::Agree(labels, out, &fit);
    sum.Add(replay::Agree(labels, out, &check));
    const replay::Agreement all = replay::Agree(labels, out);
    EXPECT_EQ(sum.labelled, all.labelled);
    EXPECT_EQ(sum.KeepF1(), all.KeepF1());
    EXPECT_EQ(sum.BestHitRate(), all.BestHitRate());
    EXPECT_EQ(sum.Purity(), all.Purity());
}

TEST(TuneAgreement, ObjectiveWeighsTheFigures) {
    // Both frames are kept rightly, but the group's best place goes to the frame without the best
    // label, so 0 of 1 best moments is hit.
    replay::Agreement a = replay::Agree({L(true, true), L(true)}, {O(true, 0, false), O(true, 0, true)});
    EXPECT_EQ(a.KeepF1(), 1.0);
    EXPECT_EQ(a.BestHitRate(), 0.0);
    EXPECT_DOUBLE_EQ(replay::Objective(a, replay::ObjectiveWeights{}), 1.0);
    // The keep weight comes first and the best weight second: 0.5 * 1.0 + 2.0 * 0.0 = 0.5, with
    // the third weight at zero.
    EXPECT_DOUBLE_EQ(replay::Objective(a, replay::ObjectiveWeights{0.5, 2.0, 0.0}), 0.5);
}

}  // namespace

namespace {

TEST(TuneAgreement, StreamLabelsAsAgreementCountsThem) {
    // The has flags tell a field given as false from one not given at all, which decides whether
    // the frame counts as labelled.
    const struct {
        bool hasKeep, keep, hasBest, best;
        bool present, wantKeep, wantBest;
    } cases[] = {
        {true, true, false, false, true, true, false},     // {"keep": true}
        {true, false, false, false, true, false, false},   // {"keep": false}
        {false, false, true, true, true, true, true},      // {"best": true} implies keep
        {false, false, true, false, false, false, false},  // {"best": false} alone says nothing
        {true, true, true, true, true, true, true},
    };
    for (const auto& c : cases) {
        replay::Label in;
        in.hasKeep = c.hasKeep;
        in.keep = c.keep;
        in.hasBest = c.hasBest;
        in.best = c.best;
        const replay::FrameLabel l = replay::LabelOf(in);
        EXPECT_EQ(l.present, c.present);
        if (!l.present) continue;
        EXPECT_EQ(l.keep, c.wantKeep);
        EXPECT_EQ(l.best, c.wantBest);
    }
}

}  // namespace
