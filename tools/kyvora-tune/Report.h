// The tuning report: agreement before and after on the fit and check parts,
// the changed parameters, the frames whose decision flipped (with the
// library's reasons) and the labelled frames still unmatched; as text, JSON
// and an HTML page.
#ifndef KYVORA_TUNE_REPORT_H
#define KYVORA_TUNE_REPORT_H

#include <memory>
#include <string>
#include <vector>

#include "Data.h"
#include "Image.h"
#include "Evaluator.h"
#include "Params.h"
#include "Search.h"

namespace tune {

struct Change {
    int param = -1;
    double before = 0, after = 0;
};

struct FrameRef {
    size_t stream = 0, frame = 0, line = 0;
    FrameDecision before, after;
    replay::FrameLabel label;
    std::vector<std::string> reasonBefore, reasonAfter;
    std::shared_ptr<const replay::GrayImage> image;  // the frame's thumbnail, if any
};

struct Report {
    std::vector<std::string> streams;
    size_t frames = 0, labelled = 0, fitLabelled = 0, checkLabelled = 0;
    double holdout = 0;
    replay::ObjectiveWeights weights;
    const std::vector<ParamDef>* defs = nullptr;
    std::vector<int> searched, pruned;
    Point before, after;
    std::vector<Change> changes;
    std::vector<FrameRef> flipped, unmatched;
    size_t evaluations = 0, integrations = 0, baseIntegrations = 0;
    double seconds = 0;
    int workers = 0;
    bool stopped = false, budgetUsed = false;
    std::string out;  // file written, empty when none
    bool encrypted = false;
};

// Fills changes, flipped (with reasons) and unmatched from the search result.
Report MakeReport(Evaluator& eval, const std::vector<StreamData>& data, const std::vector<ParamDef>& defs,
                  const SearchResult& res);

std::string ReportText(const Report& r);
std::string ReportJson(const Report& r);
std::string ReportHtml(const Report& r);

}  // namespace tune

#endif
