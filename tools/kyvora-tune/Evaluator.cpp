/*
 * Scores candidate parameter values by running the library over the labelled streams in parallel.
 * SetBase integrates the frames once and stores the records; Run then hands candidates to a pool
 * of workers, where EvaluateOne starts an engine, takes or makes the records, chooses keepers,
 * groups and ranks them, and compares the outcome with the labels. Reason replays one frame with
 * tracing on to show why it was accepted or refused. Workers share the base records and the
 * streams for reading, so SetBase must not overlap Run. Engine starts are serialised because the
 * device root they read is process-wide.
 */
#include "Evaluator.h"

#include <android/log.h>
#include <kyvora_host.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "DeviceRoot.h"
#include "LogTrace.h"
#include "Replay.h"

namespace tune {

// A function-local static is built on first use, and that is thread-safe. All Evaluator objects in
// the process share this one lock.
std::mutex& EngineStartMutex() {
    static std::mutex m;
    return m;
}

void SilenceLibrary() {
    replay::LogTrace::Install(ANDROID_LOG_SILENT);
    __system_property_set("vendor.Kyvora.printLog", "0");
    __system_property_set("vendor.Kyvora.isDump", "0");
    __system_property_set("vendor.Kyvora.bypass", "0");
}

// State that one thread uses at a time. The records outlive a candidate: the next one overwrites
// the slots instead of allocating them again.
struct Evaluator::Worker {
    replay::DeviceRoot root;
    std::string configPath;                                // host path of the configuration file inside root
    std::vector<std::vector<replay::Integrated>> records;  // keepers' records of its own integration, per stream
};

namespace {

// Leaves trace at its default; Reason switches it on for its own run.
replay::RunOptions RunOpts(const EvalOptions& o) {
    replay::RunOptions r;
    r.sceneMode = o.sceneMode;
    r.chooseType = o.chooseType;
    r.compareMode = o.compareMode;
    r.useTimeInterval = o.useTimeInterval;
    r.relax = o.relax;
    replay::ParseGroupPolicy(o.group, r.group);
    return r;
}

// Mixes in the eight bytes of v, lowest first, so the result does not depend on the machine's byte
// order. Unsigned overflow in the product wraps by definition.
uint64_t Fnv(uint64_t h, uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        h ^= (v >> (8 * i)) & 0xff;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

// Keeps references to tpl and data, so both must outlive the evaluator, and the number of streams
// must not change afterwards. hardware_concurrency may return 0, hence the floor of one worker.
Evaluator::Evaluator(const ConfigTemplate& tpl, std::vector<StreamData>& data, const EvalOptions& opt)
    : mTpl(tpl), mData(data), mOpt(opt) {
    mWorkers = opt.workers > 0 ? opt.workers : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 0; i < mWorkers; ++i) {
        std::unique_ptr<Worker> w(new Worker);
        std::string error;
        // The root holds one file the worker rewrites for every candidate.
        if (!w->root.Make(error) || !w->root.PlaceText("", replay::DeviceRoot::ConfigDevicePath(opt.sceneMode), error))
            throw InputError(error);
        w->configPath = w->root.Root() + replay::DeviceRoot::ConfigDevicePath(opt.sceneMode);
        w->records.resize(mData.size());
        mPool.push_back(std::move(w));
    }
}

// Defined here because destroying the pool needs the complete Worker type, which the header only
// declares.
Evaluator::~Evaluator() = default;

// A check mark alone is not enough, since a held-out stream can contain unlabelled frames; one
// frame must have both the mark and a label.
bool Evaluator::HasCheckPart() const {
    for (const auto& d : mData)
        for (size_t i = 0; i < d.frames.size(); ++i)
            if (d.check[i] && d.labels[i].present) return true;
    return false;
}

// Values are matched by position with the template's parameters and compared exactly, so the
// smallest change forces a new integration. A size mismatch, as after a failed SetBase cleared the
// base values, also counts as different.
bool Evaluator::SameIntegration(const std::vector<double>& a, const std::vector<double>& b) const {
    if (a.size() != b.size()) return false;
    const auto& params = mTpl.Params();
    for (size_t i = 0; i < a.size(); ++i)
        if (params[i].integration && a[i] != b[i]) return false;
    return true;
}

// Returns an engine configured with values, or null with error set. The caller owns the handle and
// must release it with KyAlgoDeInit.
void* Evaluator::StartEngine(Worker& w, const std::vector<double>& values, std::string& error) {
    // Rewritten in place without syncing: the file is private to the worker
    // and only read by the KyAlgoInit below, and this is the hot path.
    const std::string text = mTpl.Render(values);
    std::FILE* f = std::fopen(w.configPath.c_str(), "wb");
    const bool written = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose runs even after a short write, so the file is not leaked, and its result counts
    // because buffered data may fail to reach the file only then.
    if (f == nullptr || std::fclose(f) != 0 || !written) {
        error = "cannot write " + w.configPath + ": " + std::strerror(errno);
        return nullptr;
    }
    void* handle = nullptr;
    // Activate and KyAlgoInit belong under one lock: if another worker activated its root between
    // them, this engine would read that worker's configuration. Writing the file needs no lock, as
    // each worker has its own.
    std::lock_guard<std::mutex> lock(EngineStartMutex());
    if (!w.root.Activate(error)) return nullptr;
    if (KyAlgoInit(&handle, mOpt.sceneMode) != KY_OK || handle == nullptr) {
        error = "KyAlgoInit failed for scene mode " + std::to_string(mOpt.sceneMode);
        return nullptr;
    }
    return handle;
}

bool Evaluator::SetBase(const std::vector<double>& values, std::string& error) {
    const auto t0 = std::chrono::steady_clock::now();
    mBase.clear();
    mBase.resize(mData.size());
    std::vector<std::pair<size_t, size_t>> jobs;
    for (size_t s = 0; s < mData.size(); ++s) {
        mBase[s].resize(mData[s].frames.size());
        for (size_t i = 0; i < mData[s].frames.size(); ++i) jobs.emplace_back(s, i);
    }
    const replay::RunOptions ro = RunOpts(mOpt);
    // One thread per 64 frames, at least one and at most mWorkers: 200 frames with 8 workers give
    // 3 threads, and thread 1 takes jobs 1, 4, 7 and so on. Since mBase is sized beforehand and
    // each job has its own slot, the threads write without a lock.
    const int n =
        static_cast<int>(std::min<size_t>(static_cast<size_t>(mWorkers), std::max<size_t>(1, jobs.size() / 64)));
    std::vector<std::string> errors(static_cast<size_t>(n));
    std::vector<std::thread> threads;
    for (int t = 0; t < n; ++t) {
        threads.emplace_back([&, t] {
            void* h = StartEngine(*mPool[static_cast<size_t>(t)], values, errors[static_cast<size_t>(t)]);
            if (h == nullptr) return;
            replay::CallStats stats;
            for (size_t j = static_cast<size_t>(t); j < jobs.size(); j += static_cast<size_t>(n)) {
                const size_t s = jobs[j].first, i = jobs[j].second;
                replay::IntegrateOnly(h, *mData[s].frames[i], ro, mBase[s][i], stats);
            }
            KyAlgoDeInit(h);
        });
    }
    for (auto& th : threads) th.join();
    for (const auto& e : errors)
        if (!e.empty()) {
            error = e;
            // Without base values, later candidates do not match the base and integrate for
            // themselves instead of reading half-filled records.
            mBaseValues.clear();
            return false;
        }
    mBaseValues = values;
    ++mBaseIntegrations;
    mSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return true;
}

// Runs one candidate from start to score. ok is set at the very end, so a failed engine start
// returns an evaluation with ok false and the error text.
Evaluation Evaluator::EvaluateOne(Worker& w, const std::vector<double>& values) {
    Evaluation ev;
    void* h = StartEngine(w, values, ev.error);
    if (h == nullptr) return ev;
    const bool reuse = SameIntegration(values, mBaseValues);
    const replay::RunOptions ro = RunOpts(mOpt);
    replay::CallStats stats;
    uint64_t sig = 1469598103934665603ull;
    ev.streams.resize(mData.size());
    for (size_t s = 0; s < mData.size(); ++s) {
        const StreamData& d = mData[s];
        std::vector<FrameDecision>& dec = ev.streams[s];
        dec.resize(d.frames.size());
        std::vector<size_t> keepers;
        // Integrating itself, a worker keeps records of keepers only (slot
        // per keeper, one scratch slot for the rest), so its memory grows
        // with the keepers, not with the stream.
        std::vector<replay::Integrated>& pool = w.records[s];
        std::vector<size_t> slotOf(reuse ? 0 : d.frames.size(), 0);
        size_t used = 0;
        for (size_t i = 0; i < d.frames.size(); ++i) {
            const replay::Integrated* rec = &mBase[s][i];
            if (!reuse) {
                // Growing the pool may move its elements, so rec is taken after the resize and
                // keepers are remembered by slot number, not by address.
                if (pool.size() <= used) pool.resize(used + 1);
                replay::IntegrateOnly(h, *d.frames[i], ro, pool[used], stats);
                // If frames 0 and 2 of four are keepers, the slots are 0, 1, 1, 2: frame 2
                // overwrites the rejected frame 1. Only the entries of keepers stay valid, and
                // recordOf is used for those alone.
                slotOf[i] = used;
                rec = &pool[used];
            }
            FrameDecision& fd = dec[i];
            fd.rc = rec->rc;
            // A refused frame keeps its default outcome and score and carries the refusal code in
            // rc.
            if (fd.rc != KY_OK) continue;
            const replay::ChooseOutcome c = replay::Choose(h, *rec->record, ro, stats);
            fd.rc = c.rc;
            fd.chooseCls = c.result.chooseCls;
            fd.score = c.result.score;
            fd.outcome.keeper = c.keeper;
            if (c.keeper) {
                keepers.push_back(i);
                if (!reuse) ++used;  // the slot stays with this keeper
            }
        }
        const replay::RecordOf recordOf = [&](size_t i) -> const IntegrateInfo* {
            return reuse ? mBase[s][i].record.get() : pool[slotOf[i]].record.get();
        };
        const auto groups = replay::Group(h, keepers, recordOf, ro, stats);
        for (size_t g = 0; g < groups.size(); ++g) {
            const std::vector<size_t> ranked = replay::Rank(h, groups[g], recordOf, ro, stats);
            // Rank returns the best frame first, so position 0 marks the best of its group.
            for (size_t r = 0; r < ranked.size(); ++r) {
                dec[ranked[r]].outcome.group = static_cast<int>(g);
                dec[ranked[r]].outcome.best = r == 0;
            }
        }
        std::vector<replay::FrameOutcome> outcomes(dec.size());
        for (size_t i = 0; i < dec.size(); ++i) {
            outcomes[i] = dec[i].outcome;
            if (!d.labels[i].present) continue;
            // Packs the frame index into the upper half, keeper into bit 0, best into bit 1 and
            // group + 1 from bit 2 up. Frame 3 as keeper and best of group 0 gives a low half of
            // 7. Scores are left out, so candidates that differ only in score get the same
            // signature.
            sig = Fnv(sig, (static_cast<uint64_t>(i) << 32) ^ (outcomes[i].keeper ? 1u : 0u) ^
                               (outcomes[i].best ? 2u : 0u) ^ (static_cast<uint64_t>(outcomes[i].group + 1) << 2));
        }
        // The same outcomes are counted twice under different masks. Counts add up over the
        // streams, and the objectives are computed from the totals after the loop.
        ev.fit.Add(replay::Agree(d.labels, outcomes, &d.fit));
        ev.check.Add(replay::Agree(d.labels, outcomes, &d.check));
    }
    KyAlgoDeInit(h);
    ev.signature = sig;
    ev.fitObjective = replay::Objective(ev.fit, mOpt.weights);
    ev.checkObjective = replay::Objective(ev.check, mOpt.weights);
    ev.ok = true;
    return ev;
}

// Threads draw the next index from a shared counter, so slow candidates do not hold up the others,
// and each result lands at its batch position. stop is read between candidates; one already
// started runs to its end.
std::vector<Evaluation> Evaluator::Run(const std::vector<std::vector<double>>& batch, const std::atomic<bool>* stop) {
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<Evaluation> out(batch.size());
    std::atomic<size_t> next{0};
    const size_t n = std::min(static_cast<size_t>(mWorkers), batch.size());
    std::vector<std::thread> threads;
    for (size_t t = 0; t < n; ++t) {
        threads.emplace_back([&, t] {
            while (true) {
                if (stop != nullptr && stop->load()) return;
                const size_t k = next.fetch_add(1);
                if (k >= batch.size()) return;
                out[k] = EvaluateOne(*mPool[t], batch[k]);
            }
        });
    }
    for (auto& th : threads) th.join();
    for (const auto& e : out) {
        if (!e.ok) continue;
        ++mEvaluations;
    }
    // Counted after the join, so plain integers suffice. The test is the one EvaluateOne used to
    // decide on reuse.
    for (size_t k = 0; k < batch.size(); ++k)
        if (out[k].ok && !SameIntegration(batch[k], mBaseValues)) ++mIntegrations;
    mSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return out;
}

// Borrows the first worker and changes a process-wide property, so it must not run alongside Run
// or SetBase. A failed start returns the error as the only line.
std::vector<std::string> Evaluator::Reason(const std::vector<double>& values, size_t stream, size_t frame) {
    std::vector<std::string> lines;
    __system_property_set("vendor.Kyvora.printLog", "1");
    std::string error;
    void* h = StartEngine(*mPool[0], values, error);
    __system_property_set("vendor.Kyvora.printLog", "0");
    if (h == nullptr) return {error};
    replay::RunOptions ro = RunOpts(mOpt);
    ro.trace = true;
    replay::CallStats stats;
    replay::Integrated rec;
    // Integrates the frame afresh instead of using the base record, because the trace has to come
    // from this run under these values.
    replay::IntegrateOnly(h, *mData[stream].frames[frame], ro, rec, stats);
    replay::Trace trace = rec.trace;
    if (rec.rc == KY_OK) {
        replay::ChooseOutcome c = replay::Choose(h, *rec.record, ro, stats);
        trace.insert(trace.end(), c.trace.begin(), c.trace.end());
    }
    KyAlgoDeInit(h);
    // The verdict lines: legality checks and the choose rule.
    for (const replay::TraceLine& l : trace) {
        std::string low = l.text;
        // Matching is done on a lower-case copy, while the original text is returned. The unsigned
        // char parameter keeps tolower defined for bytes above 127.
        std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return std::tolower(c); });
        if (low.find("legal") == std::string::npos && low.find("acceptable") == std::string::npos) continue;
        if (l.function == "IntegrateInfo") continue;  // the record listing, not a verdict
        // Checks that do not apply to the frame (no action, no animal) say nothing about it.
        if (low.find("is zero") != std::string::npos || low.find("action exist") != std::string::npos) continue;
        lines.push_back(l.function + ": " + l.text);
    }
    return lines;
}

}  // namespace tune
