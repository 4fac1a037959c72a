/*
 * Candidate value sets are evaluated in batches, and each result is held against two running
 * bests: one on the fit part alone, one that must also hold up on the check part. The start point
 * is evaluated first, because eligibility and pruning are measured against it. Descents then run
 * from the start or a better probe and from random restarts, and a last pass takes back changes
 * that bring nothing. Every evaluation goes through one batch function that keeps the budget, the
 * evaluator's base and the error text, so callers look at that shared state after a batch.
 */
#include "Search.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace tune {

namespace {

// Differences up to this size count as ties, so rounding noise in the sums is not taken for
// progress.
constexpr double kEps = 1e-9;

// With no labelled frames the result is 1.0, which avoids 0/0: a NaN would make every comparison
// in CompareFit false. For example, 3 true positives and 4 true negatives among 10 labelled frames
// give 0.7.
double Accuracy(const replay::Agreement& a) {
    return a.labelled == 0 ? 1.0 : static_cast<double>(a.truePos + a.trueNeg) / static_cast<double>(a.labelled);
}

}  // namespace

// Accuracy decides only when the objectives tie within kEps: 0.90 against 0.85 returns 1 whatever
// the accuracies are. Because of the tolerance, ties are not transitive, so this must not serve as
// a sort comparator.
int CompareFit(const Evaluation& a, const Evaluation& b) {
    if (a.fitObjective > b.fitObjective + kEps) return 1;
    if (a.fitObjective < b.fitObjective - kEps) return -1;
    const double x = Accuracy(a.fit), y = Accuracy(b.fit);
    if (x > y + kEps) return 1;
    if (x < y - kEps) return -1;
    return 0;
}

namespace {

// Serves a single Go(): the counters, bests and error text are not reset. It keeps references to
// its arguments, which must outlive it.
class Searcher {
public:
    Searcher(Evaluator& eval, const std::vector<ParamDef>& defs, const std::vector<int>& active,
             const std::vector<double>& start, const SearchOptions& opt, const std::atomic<bool>& stop,
             const std::function<void(const SearchProgress&)>& progress)
        : mEval(eval),
          mDefs(defs),
          mActive(active),
          mStart(start),
          mOpt(opt),
          mStop(stop),
          mProgress(progress),
          mRng(opt.seed) {
        const size_t n = active.size();
        mLo.resize(n);
        mHi.resize(n);
        // k is a position in active, not in defs. The bounds widen to take in the start value: lo
        // 1 with a start of 0.5 gives 0.5. Otherwise the clamp in Moved could make the start
        // unreachable.
        for (size_t k = 0; k < n; ++k) {
            const ParamDef& p = Def(k);
            mLo[k] = std::min(p.lo, start[Idx(k)]);
            mHi[k] = std::max(p.hi, start[Idx(k)]);
        }
    }

    SearchResult Go() {
        const size_t n = mActive.size();
        {
            // Consider already runs inside this call, against default-made points; whatever it
            // stores is replaced just below.
            std::vector<Point> s = Run(mStart, {mStart});
            if (s.empty()) {
                mRes.error = mError.empty() ? "the start configuration could not be evaluated" : mError;
                return mRes;
            }
            mRes.start = s[0];
        }
        mRes.chosen = mRes.start;
        mRes.bestFit = mRes.start;
        // Set after the start point is in place, since Eligible then compares with the start's
        // check objective.
        mHasCheck = mEval.HasCheckPart();

        Point cur = mRes.start;
        std::vector<size_t> live;
        if (mOpt.prune && n > 0) {
            live = Prune(cur);
        } else {
            for (size_t k = 0; k < n; ++k) {
                live.push_back(k);
                mRes.searched.push_back(mActive[k]);
            }
        }
        if (!mError.empty()) return Fail();
        // Restart 0 is the plain descent, so restarts = 2 allows up to three descents.
        for (int restart = 0; restart <= mOpt.restarts && !Done(); ++restart) {
            mRestart = restart;
            if (restart > 0) {
                // From the best of a batch of seeded perturbations of the
                // best point so far, each setting one to three parameters
                // anywhere in their ranges.
                if (live.empty()) break;
                std::vector<std::vector<double>> starts;
                std::uniform_real_distribution<double> u01(0.0, 1.0);
                const size_t tries = 64;  // fixed, so the result does not depend on the core count
                for (size_t t = 0; t < tries; ++t) {
                    std::vector<double> x = mRes.bestFit.values;
                    // Gives 1 to 3 moves. The same parameter may be drawn twice, and then the
                    // later value stands.
                    const size_t m = 1 + static_cast<size_t>(mRng() % 3);
                    for (size_t j = 0; j < m; ++j) {
                        const size_t k = live[static_cast<size_t>(mRng() % live.size())];
                        x = Moved(x, k, mLo[k] + u01(mRng) * Range(k));
                    }
                    starts.push_back(std::move(x));
                }
                // The perturbations are made from bestFit, so it is the base whose records they
                // can share.
                std::vector<Point> p = Run(mRes.bestFit.values, starts);
                if (p.empty()) break;
                size_t pick = 0;
                // The winner may be worse than bestFit and is still used, which lets the descent
                // leave a local optimum. Consider has already kept the best.
                for (size_t i = 1; i < p.size(); ++i)
                    if (CompareFit(p[i].ev, p[pick].ev) > 0) pick = i;
                cur = p[pick];
                mRes.restartsDone = restart;
            }
            cur = Descend(cur, live, restart == 0 ? mOpt.initialStep : mOpt.initialStep / 2);
            if (!mError.empty()) return Fail();
            // Tests chosen, not bestFit: a perfect fit that fails the check part does not end the
            // restarts.
            if (Full(mRes.chosen)) break;
        }
        Simplify();
        if (!mError.empty()) return Fail();
        mRes.stopped = mStop.load();
        return mRes;
    }

private:
    size_t Idx(size_t k) const { return static_cast<size_t>(mActive[k]); }
    const ParamDef& Def(size_t k) const { return mDefs[Idx(k)]; }
    double Range(size_t k) const { return mHi[k] - mLo[k]; }
    bool Done() const { return mStop.load() || BudgetLeft() == 0; }
    // No limit is expressed as the largest size_t, so Done() and the batch cut need no special
    // case. The comparison before the subtraction keeps the unsigned result from wrapping.
    size_t BudgetLeft() const {
        if (mOpt.budget == 0) return static_cast<size_t>(-1);
        return mEvals >= mOpt.budget ? 0 : mOpt.budget - mEvals;
    }
    static bool Full(const Point& p) {
        return p.ev.fit.KeepF1() >= 1.0 && p.ev.fit.BestHitRate() >= 1.0 && p.ev.fit.Purity() >= 1.0;
    }
    bool Eligible(const Point& p) const {
        return !mHasCheck || p.ev.checkObjective >= mRes.start.ev.checkObjective - kEps;
    }
    SearchResult Fail() {
        mRes.error = mError;
        return mRes;
    }

    // Clamps first, then quantizes. The result can equal the old value, which is why Prune and
    // Descend compare before they spend an evaluation on it.
    std::vector<double> Moved(const std::vector<double>& x, size_t k, double v) const {
        v = std::min(mHi[k], std::max(mLo[k], v));
        std::vector<double> y = x;
        y[Idx(k)] = Quantize(Def(k), v);
        return y;
    }

    // Both tests are strict, so on a tie the earlier point stays. Run calls this in batch order,
    // not in the order workers finish.
    void Consider(const Point& p) {
        if (CompareFit(p.ev, mRes.bestFit.ev) > 0) mRes.bestFit = p;
        if (Eligible(p) && CompareFit(p.ev, mRes.chosen.ev) > 0) mRes.chosen = p;
    }

    // Evaluates a batch; x is the point whose integrated records serve every
    // candidate that keeps its integration values.
    std::vector<Point> Run(const std::vector<double>& x, std::vector<std::vector<double>> batch) {
        std::vector<Point> pts;
        // The batch is cut from its end: with 10 evaluations left, 64 candidates become the first
        // 10.
        const size_t left = BudgetLeft();
        if (batch.size() > left) {
            batch.resize(left);
            mRes.budgetUsed = true;
        }
        if (batch.empty() || mStop.load()) return pts;
        // Setting a base is skipped when x is already the base. mBaseOf changes only after
        // success, so a failed base is never taken for a current one.
        if (mBaseOf != x) {
            if (!mEval.SetBase(x, mError)) return pts;
            mBaseOf = x;
        }
        std::vector<Evaluation> evs = mEval.Run(batch, &mStop);
        for (size_t i = 0; i < batch.size(); ++i) {
            // Failed items are left out and cost no budget, so the result can be shorter than the
            // batch and its indexes match the batch only when the sizes are equal.
            if (!evs[i].ok) {
                if (!evs[i].error.empty()) mError = evs[i].error;
                continue;
            }
            ++mEvals;
            pts.push_back(Point{std::move(batch[i]), std::move(evs[i])});
            Consider(pts.back());
        }
        return pts;
    }

    void Report(double step) {
        if (!mProgress) return;
        SearchProgress p;
        p.evaluations = mEvals;
        p.bestFit = mRes.bestFit.ev.fitObjective;
        p.restart = mRestart;
        p.step = step;
        mProgress(p);
    }

    // Probes both bounds and the first steps of every parameter; those whose
    // probes never change a decision on the labelled frames are left out.
    std::vector<size_t> Prune(Point& cur) {
        const size_t n = mActive.size();
        std::vector<std::vector<double>> probes;
        std::vector<size_t> owner;
        for (size_t k = 0; k < n; ++k) {
            const double x = mStart[Idx(k)];
            double step = mOpt.initialStep * Range(k);
            if (Def(k).isInt) step = std::max(1.0, std::round(step));
            std::vector<double> seen;
            // An integer parameter from 0 to 8 with start 2 and initial step 0.25 has step 2 and
            // yields 0, 8, 0 and 4; the repeated 0 is dropped.
            for (double v : {mLo[k], mHi[k], x - step, x + step}) {
                std::vector<double> y = Moved(mStart, k, v);
                const double q = y[Idx(k)];
                if (q == x || std::find(seen.begin(), seen.end(), q) != seen.end()) continue;
                seen.push_back(q);
                probes.push_back(std::move(y));
                owner.push_back(k);
            }
        }
        const std::vector<Point> pts = Run(mStart, probes);
        std::vector<size_t> live;
        if (pts.size() != probes.size()) {  // budget or interruption: keep them all
            for (size_t k = 0; k < n; ++k) {
                live.push_back(k);
                mRes.searched.push_back(mActive[k]);
            }
            return live;
        }
        // Any differing signature keeps a parameter, even if the probe agrees worse: it shows that
        // the parameter has influence.
        std::vector<char> changes(n, 0);
        for (size_t i = 0; i < pts.size(); ++i)
            if (pts[i].ev.signature != mRes.start.ev.signature) changes[owner[i]] = 1;
        for (size_t k = 0; k < n; ++k) {
            if (changes[k]) live.push_back(k);
            (changes[k] ? mRes.searched : mRes.pruned).push_back(mActive[k]);
        }
        // The best probe becomes the point the first descent starts from.
        for (const Point& p : pts)
            if (CompareFit(p.ev, cur.ev) > 0) cur = p;
        Report(mOpt.initialStep);
        return live;
    }

    // Coordinate search over ks from cur: every parameter one step (and two
    // finer steps) each way, all at once in parallel; the best move wins;
    // no move improves: the steps halve, down to the smallest step.
    Point Descend(Point cur, const std::vector<size_t>& ks, double frac) {
        std::vector<double> step(mActive.size(), 0);
        for (size_t k : ks) {
            step[k] = frac * Range(k);
            if (Def(k).isInt) step[k] = std::max(1.0, std::round(step[k]));
        }
        // An integer parameter is finished once its step drops to 0. The range test is needed
        // because an empty range has step 0, and 0 < 0 would never report it as finished.
        auto done = [&](size_t k) {
            if (Def(k).isInt) return step[k] < 1.0;
            return Range(k) <= 0 || step[k] < mOpt.minStep * Range(k);
        };
        while (!Done()) {
            std::vector<std::vector<double>> cands;
            for (size_t k : ks) {
                if (done(k)) continue;
                // The step and two finer ones: thresholds often sit in narrow
                // gaps between observed values, and a coarse step walks past them.
                const double x = cur.values[Idx(k)];
                std::vector<double> seen;
                // An integer step of 8 tries distances 8, 2 and 1. At step 1 all three scales give
                // 1, and seen drops the repeats.
                for (double scale : {1.0, 0.25, 0.0625}) {
                    double d = step[k] * scale;
                    if (Def(k).isInt) d = std::max(1.0, std::round(d));
                    for (double v : {x + d, x - d}) {
                        std::vector<double> y = Moved(cur.values, k, v);
                        const double q = y[Idx(k)];
                        if (q == x || std::find(seen.begin(), seen.end(), q) != seen.end()) continue;
                        seen.push_back(q);
                        cands.push_back(std::move(y));
                    }
                }
            }
            if (cands.empty()) break;
            std::vector<Point> pts = Run(cur.values, cands);
            if (!mError.empty()) break;
            const Point* bestMove = nullptr;
            for (const Point& p : pts)
                if (CompareFit(p.ev, bestMove ? bestMove->ev : cur.ev) > 0) bestMove = &p;
            // Just one move is applied per round and the steps keep their size, so the same
            // distances are tried again from the new point.
            if (bestMove != nullptr) {
                cur = *bestMove;
            } else {
                // Integer steps shrink 5, 2, 1, 0. With the default options other steps go from
                // 1/4 to 1/1024 of the range, so nine rounds without gain finish them.
                bool all = true;
                for (size_t k : ks) {
                    if (Def(k).isInt)
                        step[k] = step[k] > 1.0 ? std::max(1.0, std::floor(step[k] / 2)) : 0.0;
                    else
                        step[k] *= 0.5;
                    all = all && done(k);
                }
                if (all) break;
            }
            double largest = 0;
            for (size_t k : ks)
                if (!done(k) && Range(k) > 0) largest = std::max(largest, step[k] / Range(k));
            Report(largest);
            if (Full(cur)) break;
        }
        return cur;
    }

    // Removes changes the result does not need. Each changed parameter goes
    // back to its start value, the other changed ones search again from
    // there (they may only have compensated for it), and the result is kept
    // when it agrees at least as well. Then each remaining change moves as
    // close to its start value as it can without losing agreement.
    void Simplify() {
        bool again = true;
        // Starts over after each success because the changed list is then stale. Every success
        // leaves at least one changed parameter fewer, so the loop ends.
        while (again && !Done()) {
            again = false;
            std::vector<size_t> changed;
            for (size_t k = 0; k < mActive.size(); ++k)
                if (mRes.chosen.values[Idx(k)] != mStart[Idx(k)]) changed.push_back(k);
            for (size_t k : changed) {
                std::vector<double> y = mRes.chosen.values;
                y[Idx(k)] = mStart[Idx(k)];
                std::vector<Point> p = Run(mRes.chosen.values, {y});
                if (p.empty()) return;
                std::vector<size_t> others;
                for (size_t o : changed)
                    if (o != k) others.push_back(o);
                // Only the others may move, so k stays at its start value while they adapt.
                const Point polished = others.empty() ? p[0] : Descend(p[0], others, mOpt.initialStep / 4);
                if (!mError.empty()) return;
                // A tie is enough here, since fewer changes are preferred. Run may have raised
                // chosen meanwhile, so the comparison is with its latest value.
                if (Eligible(polished) && CompareFit(polished.ev, mRes.chosen.ev) >= 0 &&
                    polished.values[Idx(k)] == mStart[Idx(k)]) {
                    mRes.chosen = polished;
                    again = true;
                    break;
                }
            }
        }
        for (size_t k = 0; k < mActive.size() && !Done(); ++k) {
            const size_t i = Idx(k);
            // Bisection between a value known to agree and one presumed not to. From chosen 8 and
            // start 0: 4 holds, 2 fails, 3 is tried next.
            double good = mRes.chosen.values[i], bad = mStart[i];
            for (int it = 0; it < 12 && good != bad && !Done(); ++it) {
                const double mid = Quantize(Def(k), (good + bad) / 2);
                // No quantized value is left between the two ends.
                if (mid == good || mid == bad) break;
                std::vector<double> y = mRes.chosen.values;
                y[i] = mid;
                std::vector<Point> pts = Run(mRes.chosen.values, {y});
                if (pts.empty()) return;
                if (Eligible(pts[0]) && CompareFit(pts[0].ev, mRes.chosen.ev) >= 0) {
                    mRes.chosen = pts[0];
                    good = mid;
                } else {
                    bad = mid;
                }
            }
        }
    }

    Evaluator& mEval;
    const std::vector<ParamDef>& mDefs;
    const std::vector<int>& mActive;
    const std::vector<double>& mStart;
    const SearchOptions& mOpt;
    const std::atomic<bool>& mStop;
    const std::function<void(const SearchProgress&)>& mProgress;
    std::mt19937_64 mRng;
    std::vector<double> mLo, mHi;
    // Values of the last base set successfully; empty before the first batch.
    std::vector<double> mBaseOf;
    SearchResult mRes;
    // Never cleared, so one failure ends the whole search.
    std::string mError;
    size_t mEvals = 0;
    int mRestart = 0;
    bool mHasCheck = false;
};

}  // namespace

// Each call has its own generator and budget count. On return, eval keeps the base of the last
// batch, which need not be start.
SearchResult Search(Evaluator& eval, const std::vector<ParamDef>& defs, const std::vector<int>& active,
                    const std::vector<double>& start, const SearchOptions& opt, const std::atomic<bool>& stop,
                    const std::function<void(const SearchProgress&)>& progress) {
    Searcher s(eval, defs, active, start, opt, stop, progress);
    return s.Go();
}

}  // namespace tune
