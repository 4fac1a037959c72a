/*
 * Drives the library over a recorded stream: integrate and choose each frame, group the keepers,
 * then rank each group. Run feeds frames one by one to Integrate and holds on to the full records
 * of keepers, because the similarity and compare calls need them after the last frame is read.
 * Grouping and ranking work on frame indexes and fetch records through a callback. Each library
 * call made for these steps is wrapped in a Call object, which adds its time to the shared
 * CallStats and collects its log lines if tracing is on.
 */
#include "Replay.h"

#include <chrono>
#include <cstdlib>

namespace replay {
namespace {

using Clock = std::chrono::steady_clock;

// Times one library call and, with tracing on, keeps its log lines.
class Call {
public:
    Call(CallStats& stats, bool trace) : mStats(stats) {
        if (trace) mCapture.reset(new LogTrace::Capture);
    }
    ~Call() { Stop(); }
    // Ends the timing; the lines written during the call.
    Trace Done() {
        // The clock stops before the lines are taken out, so that work is not charged to the
        // library.
        Stop();
        return mCapture ? mCapture->Take() : Trace{};
    }

private:
    // Runs from both Done and the destructor; the flag keeps the time from being added twice.
    void Stop() {
        if (mStopped) return;
        mStopped = true;
        mStats.libSeconds += std::chrono::duration<double>(Clock::now() - mStart).count();
    }
    CallStats& mStats;
    std::unique_ptr<LogTrace::Capture> mCapture;
    Clock::time_point mStart = Clock::now();
    bool mStopped = false;
};

// Releases the heap buffers the library stored into a record, after keeping
// a copy of the two confidence lists.
void TakeBuffers(IntegrateInfo& info, Integrated& out) {
    float* conf = info.confList;
    float* animalConf = info.animalConfList;
    uint8_t* dump = info.dumpImage;
    const int32_t n = info.actionClsNum;
    const int32_t m = info.actionAnimalClsNum;
    out.confList.clear();
    out.animalConfList.clear();
    if (conf != nullptr && n > 0) out.confList.assign(conf, conf + n);
    if (animalConf != nullptr && m > 0) out.animalConfList.assign(animalConf, animalConf + m);
    std::free(conf);
    std::free(animalConf);
    std::free(dump);
    // The record outlives this call and goes into later library calls, so it must not keep
    // pointers to freed memory.
    info.confList = nullptr;
    info.animalConfList = nullptr;
    info.dumpImage = nullptr;
}

}  // namespace

bool ParseGroupPolicy(const std::string& text, GroupPolicy& out) {
    if (text == "first") out = GroupPolicy::First;
    else if (text == "last") out = GroupPolicy::Last;
    else if (text == "any") out = GroupPolicy::Any;
    else return false;
    return true;
}

const char* GroupPolicyName(GroupPolicy p) {
    switch (p) {
        case GroupPolicy::First: return "first";
        case GroupPolicy::Last: return "last";
        case GroupPolicy::Any: return "any";
    }
    return "?";
}

Engine::~Engine() {
    if (mHandle != nullptr) KyAlgoDeInit(mHandle);
}

// May be called again: an earlier handle is released first. After a failed init the handle is
// null, so the destructor has nothing to release.
bool Engine::Start(int32_t sceneMode, std::string& error) {
    if (mHandle != nullptr) {
        KyAlgoDeInit(mHandle);
        mHandle = nullptr;
    }
    mBypassed = false;
    if (KyAlgoInit(&mHandle, sceneMode) != KY_OK) {
        mHandle = nullptr;
        error = "KyAlgoInit failed for scene mode " + std::to_string(sceneMode);
        return false;
    }
    // Success with a null handle is a case of its own and is remembered as bypassed, not reported
    // as an error.
    mBypassed = mHandle == nullptr;
    return true;
}

void InfoSnapshot::Take(const IntegrateInfo& info) {
    std::memcpy(head, &info, kHead);
    actionAnimalCnt = info.actionAnimalCnt;
    actionAnimalScore = info.actionAnimalScore;
    actionAnimalClsNum = info.actionAnimalClsNum;
}

// Rebuilds a record from the copied head and the three separate fields; whatever lies outside them
// is zero. The buffers are not part of a snapshot, hence the null pointers.
void InfoSnapshot::Restore(IntegrateInfo& out) const {
    std::memset(&out, 0, sizeof out);
    std::memcpy(&out, head, kHead);
    out.confList = nullptr;
    out.actionAnimalCnt = actionAnimalCnt;
    out.actionAnimalScore = actionAnimalScore;
    out.actionAnimalClsNum = actionAnimalClsNum;
    out.dumpImage = nullptr;
}

void IntegrateOnly(void* handle, const Frame& frame, const RunOptions& opt, Integrated& out, CallStats& stats) {
    // A new record is needed on first use and whenever Run has moved the last one away for a
    // keeper; otherwise the same one is used again.
    if (!out.record) out.record.reset(new IntegrateInfo);
    IntegrateInfo* info = out.record.get();
    // A fresh record per frame: zero, then the host fields. autoCls starts at
    // -1 so that a frame the capture classes leave alone shows no class
    // instead of class 0.
    std::memset(info, 0, sizeof(IntegrateInfo));
    info->isShutterLagFrame = frame.host.isShutterLagFrame;
    info->keepShutterLagRef = frame.host.keepShutterLagRef;
    info->validObjectCnt = frame.host.validObjectCnt;
    info->validNoMainObjectCnt = frame.host.validNoMainObjectCnt;
    info->noValidNoMainObjectCnt = frame.host.noValidNoMainObjectCnt;
    info->peopleSpread = frame.host.peopleSpread;
    info->autoCls = -1;
    {
        Call c(stats, opt.trace);
        out.rc = KyAlgoIntegrateInfo(handle, frame.input.get(), info);
        out.trace = c.Done();
    }
    // Done whatever the return code, so buffers stored before a failure are freed as well.
    TakeBuffers(*info, out);
    if (out.rc != KY_OK) ++stats.failures;
}

ChooseOutcome Choose(void* handle, const IntegrateInfo& record, const RunOptions& opt, CallStats& stats) {
    ChooseOutcome o;
    // A sentinel shows whether the rule wrote the result at all.
    ChooseResult res{-2.0f, -1};
    {
        Call c(stats, opt.trace);
        o.rc = KyAlgoChoose(handle, &record, &res, opt.chooseType);
        o.trace = c.Done();
    }
    // If the result still reads {-2, -1}, the rule gave no answer and {-1, 0} is reported instead.
    // A keeper needs a score above zero: 0.7 is kept, 0.0 is not.
    o.answered = !(res.score == -2.0f && res.chooseCls == -1);
    o.result = o.answered ? res : ChooseResult{-1.0f, 0};
    o.keeper = o.rc == KY_OK && o.answered && o.result.score > 0.0f;
    if (o.rc != KY_OK) ++stats.failures;
    return o;
}

FrameResult Integrate(void* handle, const Frame& frame, size_t index, const RunOptions& opt, Integrated& integrated,
                      CallStats& stats) {
    FrameResult fr;
    fr.index = index;
    fr.line = frame.line;
    fr.thumbnail = frame.thumbnail;
    fr.frameTimeMs = frame.input->frameTimeMs;
    fr.label = frame.label;
    IntegrateOnly(handle, frame, opt, integrated, stats);
    fr.integrateRc = integrated.rc;
    // The snapshot is taken while the record is still here; Run may move it out of integrated as
    // soon as this returns.
    fr.info.Take(*integrated.record);
    fr.confList = integrated.confList;
    fr.animalConfList = integrated.animalConfList;
    fr.integrateTrace = integrated.trace;
    if (fr.integrateRc == KY_OK) {
        ChooseOutcome c = Choose(handle, *integrated.record, opt, stats);
        fr.chooseRc = c.rc;
        fr.chooseAnswered = c.answered;
        fr.choose = c.result;
        fr.keeper = c.keeper;
        fr.chooseTrace = std::move(c.trace);
    }
    return fr;
}

// Compares a keeper with the current group only, so a group that has been closed is never joined
// again. The first keeper opens a group without a library call.
Similarity Grouper::Add(size_t index, const RecordOf& record, bool& opened) {
    Similarity reported;
    opened = true;
    if (!mCurrent.empty()) {
        const IntegrateInfo* b = record(index);
        // The members to try, in order.
        std::vector<size_t> order;
        switch (mOpt.group) {
            case GroupPolicy::First: order.push_back(mCurrent.front()); break;
            case GroupPolicy::Last: order.push_back(mCurrent.back()); break;
            // Newest member first. With members 3, 5 and 8 and a new frame 9, the order is 8, 5,
            // 3.
            case GroupPolicy::Any: order.assign(mCurrent.rbegin(), mCurrent.rend()); break;
        }
        size_t calls = 0;
        for (size_t m : order) {
            Similarity s;
            s.compared = true;
            s.with = m;
            uint8_t similar = 0;
            int32_t distance = -1;
            {
                Call c(mStats, mOpt.trace);
                s.rc = KyAlgoSimilar(mHandle, record(m), b, &similar, &distance, mOpt.useTimeInterval ? 1 : 0,
                                     mOpt.relax ? 1 : 0);
                s.trace = c.Done();
            }
            ++calls;
            if (s.rc != KY_OK) {
                ++mStats.failures;
                // A failed call counts as not similar, whatever it may have written.
                similar = 0;
            }
            s.isSimilar = similar != 0;
            s.distance = distance;
            // Reports the match if there is one, else the first comparison. If 8 fails and 5
            // matches in the example above, the result names 5, with calls = 2, and 3 is not
            // tried.
            if (calls == 1 || s.isSimilar) reported = std::move(s);
            if (reported.isSimilar) break;
        }
        reported.calls = calls;
        opened = !reported.isSimilar;
    }
    if (opened) {
        mCurrent.clear();
        ++mGroups;
    }
    mCurrent.push_back(index);
    return reported;
}

std::vector<std::vector<size_t>> Group(void* handle, const std::vector<size_t>& keepers, const RecordOf& record,
                                       const RunOptions& opt, CallStats& stats, std::vector<Similarity>* similarity) {
    std::vector<std::vector<size_t>> groups;
    Grouper g(handle, opt, stats);
    if (similarity != nullptr) similarity->clear();
    for (size_t k : keepers) {
        bool opened = false;
        Similarity s = g.Add(k, record, opened);
        // The Grouper starts empty, so the first keeper always opens a group and groups.back()
        // exists below.
        if (opened) groups.emplace_back();
        groups.back().push_back(k);
        if (similarity != nullptr) similarity->push_back(std::move(s));
    }
    return groups;
}

// Binary insertion, best first. For members 4, 7, 9: 4 is placed without a call; 7 beats 4, giving
// 7, 4; 9 meets 4 first and wins, then meets 7 and loses, giving 7, 9, 4. The search relies on the
// library's comparisons being consistent with each other.
std::vector<size_t> Rank(void* handle, const std::vector<size_t>& members, const RecordOf& record,
                         const RunOptions& opt, CallStats& stats, std::vector<CompareCall>* calls) {
    std::vector<size_t> ranked;
    for (size_t cand : members) {
        size_t lo = 0, hi = ranked.size();
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            CompareCall cc;
            cc.a = ranked[mid];
            cc.b = cand;
            cc.result = -1;
            {
                Call c(stats, opt.trace);
                cc.rc = KyAlgoCompare(handle, record(cc.a), record(cand), &cc.result, opt.compareMode);
                cc.trace = c.Done();
            }
            if (cc.rc != KY_OK) ++stats.failures;
            // Only a clear win moves the candidate forward. A tie or a failed call puts it behind,
            // so the earlier member stays ahead.
            if (cc.rc == KY_OK && cc.result == KY_COMPARE_B_BETTER)
                hi = mid;
            else
                lo = mid + 1;
            if (calls != nullptr) calls->push_back(std::move(cc));
        }
        ranked.insert(ranked.begin() + static_cast<std::ptrdiff_t>(lo), cand);
    }
    return ranked;
}

bool Run(StreamReader& reader, const RunOptions& opt, RunResult& out, std::string& error,
         const std::function<void(size_t)>& progress) {
    out = RunResult{};
    Engine engine;
    if (!engine.Start(opt.sceneMode, error)) return false;
    void* handle = engine.Handle();

    std::vector<std::unique_ptr<IntegrateInfo>> kept;  // by frame index; keepers only
    std::vector<size_t> keepers;
    Frame frame;
    Integrated integrated;
    while (reader.Next(frame)) {
        FrameResult fr = Integrate(handle, frame, out.frames.size(), opt, integrated, out.stats);
        // One entry for every frame, null unless it is a keeper, so that kept can be indexed by
        // frame number.
        kept.emplace_back(nullptr);
        if (fr.keeper) {
            // Moving the record out makes IntegrateOnly allocate a new one; a shared record would
            // be overwritten by the next frame.
            kept.back() = std::move(integrated.record);
            keepers.push_back(fr.index);
            ++out.keepers;
        }
        out.frames.push_back(std::move(fr));
        if (progress) progress(out.frames.size());
    }

    const RecordOf record = [&](size_t i) { return kept[i].get(); };
    std::vector<Similarity> sims;
    const std::vector<std::vector<size_t>> groups = Group(handle, keepers, record, opt, out.stats, &sims);
    // Group returns one similarity per keeper in the same order, so position k in both lists is
    // the same frame.
    for (size_t k = 0; k < keepers.size(); ++k) out.frames[keepers[k]].similarity = std::move(sims[k]);
    for (const auto& members : groups) {
        GroupResult g;
        g.frames = Rank(handle, members, record, opt, out.stats, &g.compares);
        for (size_t r = 0; r < g.frames.size(); ++r) {
            FrameResult& fr = out.frames[g.frames[r]];
            // Group numbers start at 0, since the group is appended only after this loop; ranks
            // start at 1, and rank 1 is the best frame.
            fr.group = static_cast<int>(out.groups.size());
            fr.rank = static_cast<int>(r + 1);
            fr.best = r == 0;
        }
        out.groups.push_back(std::move(g));
    }
    return true;
}

}  // namespace replay
