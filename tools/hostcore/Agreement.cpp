/*
 * Compares the labels people gave with the replay's decisions and reduces the result to counts and
 * ratios. LabelOf turns a stream label into the form that Agree tallies by frame index; the ratio
 * methods and Objective then read those counts. Because Agreement stores counts and derives the
 * ratios on demand, several streams can be summed with Add before a ratio is taken.
 */
#include "Agreement.h"

#include <map>

namespace replay {

namespace {
// An empty denominator yields 1, so a stream without labels of some kind loses nothing for it in
// Objective.
double Ratio(size_t num, size_t den) { return den == 0 ? 1.0 : static_cast<double>(num) / static_cast<double>(den); }
}  // namespace

double Agreement::Precision() const { return Ratio(truePos, truePos + falsePos); }
double Agreement::Recall() const { return Ratio(truePos, truePos + falseNeg); }
// With 3 true positives, 1 false positive and 2 false negatives this is 6 / 9.
double Agreement::KeepF1() const { return Ratio(2 * truePos, 2 * truePos + falsePos + falseNeg); }
double Agreement::BestHitRate() const { return Ratio(bestHit, bestLabelled); }
double Agreement::Purity() const { return Ratio(purityMajority, purityFrames); }

void Agreement::Add(const Agreement& o) {
    labelled += o.labelled;
    truePos += o.truePos;
    falsePos += o.falsePos;
    falseNeg += o.falseNeg;
    trueNeg += o.trueNeg;
    bestLabelled += o.bestLabelled;
    bestHit += o.bestHit;
    purityFrames += o.purityFrames;
    purityMajority += o.purityMajority;
}

FrameLabel LabelOf(const Label& label) {
    FrameLabel l;
    l.best = label.hasBest && label.best;
    l.present = label.hasKeep || l.best;
    // An explicit keep decides, even beside best; best stands in only when keep was not given.
    l.keep = label.hasKeep ? label.keep : l.best;
    l.run = label.run;
    return l;
}

FrameAgreement AgreeFrame(const FrameLabel& label, const FrameOutcome& outcome) {
    FrameAgreement f;
    if (!label.present) return f;
    f.labelled = true;
    f.keepAgrees = label.keep == outcome.keeper;
    f.bestLabelled = label.best;
    f.bestHit = label.best && outcome.keeper && outcome.best;
    return f;
}

Agreement Agree(const std::vector<FrameLabel>& labels, const std::vector<FrameOutcome>& outcomes,
                const std::vector<uint8_t>* mask) {
    Agreement a;
    // group -> (run -> labelled keepers of that run in the group)
    std::map<int, std::map<int32_t, size_t>> runsPerGroup;
    const size_t n = labels.size() < outcomes.size() ? labels.size() : outcomes.size();
    for (size_t i = 0; i < n; ++i) {
        if (mask != nullptr && (i >= mask->size() || (*mask)[i] == 0)) continue;
        const FrameLabel& l = labels[i];
        if (!l.present) continue;
        const FrameOutcome& o = outcomes[i];
        ++a.labelled;
        if (l.keep && o.keeper) ++a.truePos;
        if (!l.keep && o.keeper) ++a.falsePos;
        if (l.keep && !o.keeper) ++a.falseNeg;
        if (!l.keep && !o.keeper) ++a.trueNeg;
        if (l.best) {
            ++a.bestLabelled;
            if (o.keeper && o.best) ++a.bestHit;
        }
        // Purity ignores the keep label: a run, a keeper decision and a group are enough.
        if (l.run >= 0 && o.keeper && o.group >= 0) ++runsPerGroup[o.group][l.run];
    }
    // A group holding 3 frames of run 0 and 1 of run 5 adds 4 to purityFrames and 3 to
    // purityMajority.
    for (const auto& g : runsPerGroup) {
        size_t total = 0, majority = 0;
        for (const auto& r : g.second) {
            total += r.second;
            if (r.second > majority) majority = r.second;
        }
        a.purityFrames += total;
        a.purityMajority += majority;
    }
    return a;
}

double Objective(const Agreement& a, const ObjectiveWeights& w) {
    return w.keep * a.KeepF1() + w.best * a.BestHitRate() + w.purity * a.Purity();
}

}  // namespace replay
