#include "Search.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace tune {

namespace {

constexpr double kEps = 1e-9;

double Accuracy(const replay::Agreement& a) {
    return a.labelled == 0 ? 1.0 : static_cast<double>(a.truePos + a.trueNeg) / static_cast<double>(a.labelled);
}

}  // namespace

int CompareFit(const Evaluation& a, const Evaluation& b) {
    if (a.fitObjective > b.fitObjective + kEps) return 1;
    if (a.fitObjective < b.fitObjective - kEps) return -1;
    const double x = Accuracy(a.fit), y = Accuracy(b.fit);
    if (x > y + kEps) return 1;
    if (x < y - kEps) return -1;
    return 0;
}

SearchResult Search(Evaluator& eval, const std::vector<ParamDef>& defs, const std::vector<int>& active,
                    const std::vector<double>& start, const SearchOptions& opt, const std::atomic<bool>& stop,
                    const std::function<void(const SearchProgress&)>& progress) {
    SearchResult res;
    std::mt19937_64 rng(opt.seed);
    const size_t n = active.size();
    std::vector<double> lo(n), hi(n), step(n);
    for (size_t k = 0; k < n; ++k) {
        const ParamDef& p = defs[static_cast<size_t>(active[k])];
        lo[k] = std::min(p.lo, start[static_cast<size_t>(active[k])]);
        hi[k] = std::max(p.hi, start[static_cast<size_t>(active[k])]);
    }
    auto range = [&](size_t k) { return hi[k] - lo[k]; };
    auto resetSteps = [&](double frac) {
        for (size_t k = 0; k < n; ++k) {
            step[k] = frac * range(k);
            if (defs[static_cast<size_t>(active[k])].isInt) step[k] = std::max(1.0, std::round(step[k]));
        }
    };
    auto stepDone = [&](size_t k) {
        if (defs[static_cast<size_t>(active[k])].isInt) return step[k] < 1.0;
        return step[k] < opt.minStep * range(k) || range(k) <= 0;
    };
    auto moved = [&](const std::vector<double>& x, size_t k, double v) {
        const ParamDef& p = defs[static_cast<size_t>(active[k])];
        v = std::min(hi[k], std::max(lo[k], v));
        v = Quantize(p, v);
        std::vector<double> y = x;
        y[static_cast<size_t>(active[k])] = v;
        return y;
    };

    size_t evals = 0;
    auto budgetLeft = [&]() -> size_t {
        if (opt.budget == 0) return static_cast<size_t>(-1);
        return evals >= opt.budget ? 0 : opt.budget - evals;
    };
    std::string baseError;
    // Runs a batch from point x (whose records serve every candidate that
    // keeps x's integration values).
    std::vector<double> baseOf;
    auto run = [&](const std::vector<double>& x, std::vector<std::vector<double>> batch) {
        const size_t left = budgetLeft();
        if (batch.size() > left) {
            batch.resize(left);
            res.budgetUsed = true;
        }
        std::vector<Point> pts;
        if (batch.empty()) return pts;
        if (baseOf != x) {
            if (!eval.SetBase(x, baseError)) return pts;
            baseOf = x;
        }
        std::vector<Evaluation> evs = eval.Run(batch, &stop);
        for (size_t i = 0; i < batch.size(); ++i) {
            if (!evs[i].ok) {
                if (!evs[i].error.empty()) baseError = evs[i].error;
                continue;
            }
            ++evals;
            pts.push_back(Point{std::move(batch[i]), std::move(evs[i])});
        }
        return pts;
    };

    {
        std::vector<Point> s = run(start, {start});
        if (s.empty()) {
            res.error = baseError.empty() ? "the start configuration could not be evaluated" : baseError;
            return res;
        }
        res.start = s[0];
    }
    res.chosen = res.start;
    res.bestFit = res.start;
    const bool hasCheck = eval.HasCheckPart();
    auto consider = [&](const Point& p) {
        if (CompareFit(p.ev, res.bestFit.ev) > 0) res.bestFit = p;
        const bool eligible = !hasCheck || p.ev.checkObjective >= res.start.ev.checkObjective - kEps;
        if (eligible && CompareFit(p.ev, res.chosen.ev) > 0) res.chosen = p;
    };

    SearchProgress prog;
    auto report = [&](int restart) {
        if (!progress) return;
        prog.evaluations = evals;
        prog.bestFit = res.bestFit.ev.fitObjective;
        prog.restart = restart;
        prog.step = 0;
        for (size_t k = 0; k < n; ++k)
            if (range(k) > 0 && !stepDone(k)) prog.step = std::max(prog.step, step[k] / range(k));
        progress(prog);
    };

    Point cur = res.start;
    std::vector<char> live(n, 1);
    resetSteps(opt.initialStep);

    // Pruning: probe both bounds and the first steps of every parameter.
    if (opt.prune && n > 0) {
        std::vector<std::vector<double>> probes;
        std::vector<size_t> owner;
        for (size_t k = 0; k < n; ++k) {
            const double x = start[static_cast<size_t>(active[k])];
            std::vector<double> vals = {lo[k], hi[k], x - step[k], x + step[k]};
            std::vector<double> seen;
            for (double v : vals) {
                std::vector<double> y = moved(start, k, v);
                const double q = y[static_cast<size_t>(active[k])];
                if (q == x || std::find(seen.begin(), seen.end(), q) != seen.end()) continue;
                seen.push_back(q);
                probes.push_back(std::move(y));
                owner.push_back(k);
            }
        }
        std::vector<char> changes(n, 0);
        std::vector<Point> pts = run(start, probes);
        if (pts.size() == probes.size()) {
            for (size_t i = 0; i < pts.size(); ++i) {
                if (pts[i].ev.signature != res.start.ev.signature) changes[owner[i]] = 1;
                consider(pts[i]);
            }
            for (size_t k = 0; k < n; ++k) {
                live[k] = changes[k];
                (changes[k] ? res.searched : res.pruned).push_back(active[k]);
            }
            // Start from the best probe when it beats the start.
            for (const Point& p : pts)
                if (CompareFit(p.ev, cur.ev) > 0) cur = p;
        } else {
            for (size_t k = 0; k < n; ++k) res.searched.push_back(active[k]);
        }
    } else {
        for (size_t k = 0; k < n; ++k) res.searched.push_back(active[k]);
    }
    report(0);

    for (int restart = 0; restart <= opt.restarts; ++restart) {
        if (restart > 0) {
            // Restart from a seeded perturbation of the best point so far.
            std::vector<double> x = res.bestFit.values;
            std::uniform_real_distribution<double> u(-0.5, 0.5);
            std::bernoulli_distribution flip(0.5);
            for (size_t k = 0; k < n; ++k) {
                if (!live[k]) continue;
                const double d = u(rng);
                if (!flip(rng)) continue;
                x = moved(x, k, x[static_cast<size_t>(active[k])] + d * range(k));
            }
            std::vector<Point> p = run(x, {x});
            if (p.empty()) break;
            consider(p[0]);
            cur = p[0];
            resetSteps(opt.initialStep / 2);
            res.restartsDone = restart;
        }
        while (!stop.load() && budgetLeft() > 0) {
            std::vector<std::vector<double>> cands;
            for (size_t k = 0; k < n; ++k) {
                if (!live[k] || stepDone(k)) continue;
                const double x = cur.values[static_cast<size_t>(active[k])];
                for (double v : {x + step[k], x - step[k]}) {
                    std::vector<double> y = moved(cur.values, k, v);
                    if (y[static_cast<size_t>(active[k])] == x) continue;
                    if (!cands.empty() && cands.back() == y) continue;
                    cands.push_back(std::move(y));
                }
            }
            if (cands.empty()) break;
            std::vector<Point> pts = run(cur.values, cands);
            if (pts.empty() && !baseError.empty()) {
                res.error = baseError;
                return res;
            }
            const Point* bestMove = nullptr;
            for (const Point& p : pts) {
                consider(p);
                if (CompareFit(p.ev, bestMove ? bestMove->ev : cur.ev) > 0) bestMove = &p;
            }
            if (bestMove != nullptr) {
                cur = *bestMove;
            } else {
                for (size_t k = 0; k < n; ++k) {
                    if (defs[static_cast<size_t>(active[k])].isInt)
                        step[k] = step[k] > 1.0 ? std::max(1.0, std::floor(step[k] / 2)) : 0.0;
                    else
                        step[k] *= 0.5;
                }
                bool all = true;
                for (size_t k = 0; k < n; ++k) all = all && (!live[k] || stepDone(k));
                if (all) {
                    report(restart);
                    break;
                }
            }
            report(restart);
        }
        if (stop.load() || budgetLeft() == 0) break;
        // Full agreement cannot be beaten.
        if (res.chosen.ev.fit.KeepF1() >= 1.0 && res.chosen.ev.fit.BestHitRate() >= 1.0 &&
            res.chosen.ev.fit.Purity() >= 1.0)
            break;
    }
    // Undo changes the result does not need: each changed parameter goes
    // back to its start value when that leaves the fit part no worse and
    // the check part no worse than at the start.
    while (!stop.load() && budgetLeft() > 0) {
        std::vector<std::vector<double>> reverts;
        for (size_t k = 0; k < n; ++k) {
            const size_t i = static_cast<size_t>(active[k]);
            if (res.chosen.values[i] == start[i]) continue;
            std::vector<double> y = res.chosen.values;
            y[i] = start[i];
            reverts.push_back(std::move(y));
        }
        if (reverts.empty()) break;
        std::vector<Point> pts = run(res.chosen.values, reverts);
        const Point* take = nullptr;
        for (const Point& p : pts) {
            const bool eligible = !hasCheck || p.ev.checkObjective >= res.start.ev.checkObjective - kEps;
            if (eligible && CompareFit(p.ev, res.chosen.ev) >= 0) {
                take = &p;
                break;
            }
        }
        if (take == nullptr) break;
        res.chosen = *take;
    }
    // Then bring each remaining change as close to its start value as it
    // can go without losing agreement (bisection): the smallest change that
    // explains the labels.
    for (size_t k = 0; k < n && !stop.load(); ++k) {
        const size_t i = static_cast<size_t>(active[k]);
        const ParamDef& p = defs[i];
        double good = res.chosen.values[i], bad = start[i];
        for (int it = 0; it < 10 && good != bad && budgetLeft() > 0 && !stop.load(); ++it) {
            const double mid = Quantize(p, (good + bad) / 2);
            if (mid == good || mid == bad) break;
            std::vector<double> y = res.chosen.values;
            y[i] = mid;
            std::vector<Point> pts = run(res.chosen.values, {y});
            if (pts.empty()) break;
            const bool eligible = !hasCheck || pts[0].ev.checkObjective >= res.start.ev.checkObjective - kEps;
            if (eligible && CompareFit(pts[0].ev, res.chosen.ev) >= 0) {
                res.chosen = pts[0];
                good = mid;
            } else {
                bad = mid;
            }
        }
    }
    res.stopped = stop.load();
    return res;
}

}  // namespace tune
