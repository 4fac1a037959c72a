// Agreement of a replayed run with the frames people labelled: keep
// precision, recall and F1, the best-moment hit rate and group purity. One
// definition for every tool that shows these figures.
#ifndef KYVORA_HOSTCORE_AGREEMENT_H
#define KYVORA_HOSTCORE_AGREEMENT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Stream.h"

namespace replay {

// What a person said about one frame. A frame without a label does not count.
struct FrameLabel {
    bool present = false;
    bool keep = false;
    bool best = false;  // the frame a person would keep of its run (implies keep)
    int32_t run = -1;   // labelled run (one shot of near-duplicates), -1 when not given
};

// What the replay decided for one frame.
struct FrameOutcome {
    bool keeper = false;
    int group = -1;     // replayed near-duplicate group, -1 for non-keepers
    bool best = false;  // best frame of its group
};

// Per-frame verdict, for tables and flipped-frame lists.
struct FrameAgreement {
    bool labelled = false;
    bool keepAgrees = false;  // keep label equals the keeper decision
    bool bestLabelled = false;
    bool bestHit = false;  // labelled best frame is the best of its group
};

struct Agreement {
    size_t labelled = 0;
    size_t truePos = 0, falsePos = 0, falseNeg = 0, trueNeg = 0;
    size_t bestLabelled = 0, bestHit = 0;
    size_t purityFrames = 0, purityMajority = 0;  // labelled-run keepers; those in their group's majority run

    // Ratios, 1 when there is nothing to get wrong.
    double Precision() const;
    double Recall() const;
    double KeepF1() const;
    double BestHitRate() const;
    double Purity() const;
    // Counts of another part added to these (purity counts are per group, so sums stay exact).
    void Add(const Agreement& other);
};

// Weights of the one objective: keepF1 * keep + bestHitRate * best + purity * purity.
struct ObjectiveWeights {
    double keep = 1.0;
    double best = 1.0;
    double purity = 0.0;
};

FrameAgreement AgreeFrame(const FrameLabel& label, const FrameOutcome& outcome);

// A stream line's label as agreement counts it: labelled when it says keep,
// or best (which implies keep); {"best": false} alone says nothing.
FrameLabel LabelOf(const Label& label);

// Agreement over the frames of one stream (labels and outcomes by frame
// index; a shorter label list leaves the remaining frames unlabelled). With
// a mask only frames whose mask entry is non-zero count.
Agreement Agree(const std::vector<FrameLabel>& labels, const std::vector<FrameOutcome>& outcomes,
                const std::vector<uint8_t>* mask = nullptr);

double Objective(const Agreement& a, const ObjectiveWeights& w);

}  // namespace replay

#endif
