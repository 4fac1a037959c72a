// Seeded coordinate search with shrinking steps and restarts over the
// selected parameters, after pruning those that never change a decision on
// the labelled frames.
#ifndef KYVORA_TUNE_SEARCH_H
#define KYVORA_TUNE_SEARCH_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "Evaluator.h"
#include "Params.h"

namespace tune {

struct SearchOptions {
    uint64_t seed = 1;
    int restarts = 2;
    size_t budget = 0;            // evaluations; 0: no limit
    double initialStep = 0.25;    // of each parameter's range
    double minStep = 1.0 / 1024;  // of the range: thresholds often sit in narrow gaps between observed values
    bool prune = true;
};

struct Point {
    std::vector<double> values;
    Evaluation ev;
};

struct SearchProgress {
    size_t evaluations = 0;
    double bestFit = 0;
    int restart = 0;
    double step = 0;  // largest step left, as a fraction of its range
};

struct SearchResult {
    Point start;
    Point chosen;   // best on the fit part whose check part is not worse than the start's
    Point bestFit;  // best on the fit part regardless of the check part
    std::vector<int> searched, pruned;
    bool stopped = false;  // interrupted
    bool budgetUsed = false;
    int restartsDone = 0;
    std::string error;  // the library could not start
};

SearchResult Search(Evaluator& eval, const std::vector<ParamDef>& defs, const std::vector<int>& active,
                    const std::vector<double>& start, const SearchOptions& opt, const std::atomic<bool>& stop,
                    const std::function<void(const SearchProgress&)>& progress);

// (objective, keep accuracy) order of two evaluations on the fit part: > 0 when a is better.
int CompareFit(const Evaluation& a, const Evaluation& b);

}  // namespace tune

#endif
