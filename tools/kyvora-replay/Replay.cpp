#include "Replay.h"

#include <chrono>
#include <cstdlib>

namespace replay {
namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
    double& total;
    Clock::time_point start = Clock::now();
    explicit Timer(double& t) : total(t) {}
    ~Timer() { total += std::chrono::duration<double>(Clock::now() - start).count(); }
};

// Releases the heap buffers the library stored into a record, after keeping
// a copy of the two confidence lists.
void TakeBuffers(IntegrateInfo& info, FrameResult& fr) {
    float* conf = info.confList;
    float* animalConf = info.animalConfList;
    uint8_t* dump = info.dumpImage;
    const int32_t n = info.actionClsNum;
    const int32_t m = info.actionAnimalClsNum;
    if (conf != nullptr && n > 0) fr.confList.assign(conf, conf + n);
    if (animalConf != nullptr && m > 0) fr.animalConfList.assign(animalConf, animalConf + m);
    std::free(conf);
    std::free(animalConf);
    std::free(dump);
    info.confList = nullptr;
    info.animalConfList = nullptr;
    info.dumpImage = nullptr;
}

// Binary insertion of frame `cand` into a ranked group, asking the library
// which of two frames is better (the frame already ranked is A).
void Insert(void* handle, const RunOptions& opt, std::vector<size_t>& ranked, size_t cand,
            const std::vector<std::unique_ptr<IntegrateInfo>>& kept, RunResult& out) {
    size_t lo = 0, hi = ranked.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        int32_t r = -1;
        int32_t rc;
        {
            Timer t(out.libSeconds);
            rc = KyAlgoCompare(handle, kept[ranked[mid]].get(), kept[cand].get(), &r, opt.compareMode);
        }
        if (rc != 1) ++out.failures;
        if (rc == 1 && r == 1)
            hi = mid;
        else
            lo = mid + 1;
    }
    ranked.insert(ranked.begin() + static_cast<std::ptrdiff_t>(lo), cand);
}

}  // namespace

void InfoSnapshot::Take(const IntegrateInfo& info) {
    std::memcpy(head, &info, kHead);
    actionAnimalCnt = info.actionAnimalCnt;
    actionAnimalScore = info.actionAnimalScore;
    actionAnimalClsNum = info.actionAnimalClsNum;
}

void InfoSnapshot::Restore(IntegrateInfo& out) const {
    std::memset(&out, 0, sizeof out);
    std::memcpy(&out, head, kHead);
    out.confList = nullptr;
    out.actionAnimalCnt = actionAnimalCnt;
    out.actionAnimalScore = actionAnimalScore;
    out.actionAnimalClsNum = actionAnimalClsNum;
    out.dumpImage = nullptr;
}

bool Run(StreamReader& reader, const RunOptions& opt, RunResult& out, std::string& error,
         const std::function<void(size_t)>& progress) {
    out = RunResult{};
    void* handle = nullptr;
    if (KyAlgoInit(&handle, opt.sceneMode) != 1) {
        error = "KyAlgoInit failed for scene mode " + std::to_string(opt.sceneMode);
        return false;
    }
    // Keeps the handle released on every way out, bad input included.
    struct HandleGuard {
        void* h;
        ~HandleGuard() {
            if (h != nullptr) KyAlgoDeInit(h);
        }
    } guard{handle};

    std::vector<std::unique_ptr<IntegrateInfo>> kept;  // by frame index; keepers only
    Frame frame;
    std::unique_ptr<IntegrateInfo> info(new IntegrateInfo);
    while (reader.Next(frame)) {
        FrameResult fr;
        fr.index = out.frames.size();
        fr.line = frame.line;
        fr.thumbnail = frame.thumbnail;
        fr.frameTimeMs = frame.input->frameTimeMs;

        // A fresh record per frame: zero, then the host fields. autoCls
        // starts at -1 so that a frame the capture classes leave alone shows
        // no class instead of class 0.
        std::memset(info.get(), 0, sizeof(IntegrateInfo));
        info->isShutterLagFrame = frame.host.isShutterLagFrame;
        info->keepShutterLagRef = frame.host.keepShutterLagRef;
        info->validObjectCnt = frame.host.validObjectCnt;
        info->validNoMainObjectCnt = frame.host.validNoMainObjectCnt;
        info->noValidNoMainObjectCnt = frame.host.noValidNoMainObjectCnt;
        info->peopleSpread = frame.host.peopleSpread;
        info->autoCls = -1;

        {
            Timer t(out.libSeconds);
            fr.integrateRc = KyAlgoIntegrateInfo(handle, frame.input.get(), info.get());
        }
        TakeBuffers(*info, fr);
        fr.info.Take(*info);
        if (fr.integrateRc == 1) {
            // A sentinel shows whether the rule wrote the result at all.
            ChooseResult res{-2.0f, -1};
            {
                Timer t(out.libSeconds);
                fr.chooseRc = KyAlgoChoose(handle, info.get(), &res, opt.chooseType);
            }
            fr.chooseAnswered = !(res.score == -2.0f && res.chooseCls == -1);
            fr.choose = fr.chooseAnswered ? res : ChooseResult{-1.0f, 0};
            fr.keeper = fr.chooseRc == 1 && fr.chooseAnswered && fr.choose.score > 0.0f;
            if (fr.chooseRc != 1) ++out.failures;
        } else {
            ++out.failures;
        }
        kept.emplace_back(nullptr);
        if (fr.keeper) {
            kept.back().reset(new IntegrateInfo);
            std::memcpy(kept.back().get(), info.get(), sizeof(IntegrateInfo));
            ++out.keepers;
        }
        out.frames.push_back(std::move(fr));
        if (progress) progress(out.frames.size());
    }

    // Near-duplicate runs: each keeper against the first frame of the
    // current group; a frame that is not similar opens a new group.
    std::vector<std::vector<size_t>> members;
    for (FrameResult& fr : out.frames) {
        if (!fr.keeper) continue;
        if (!members.empty()) {
            const size_t first = members.back().front();
            uint8_t similar = 0;
            int32_t distance = -1;
            int32_t rc;
            {
                Timer t(out.libSeconds);
                rc = KyAlgoSimilar(handle, kept[first].get(), kept[fr.index].get(), &similar, &distance,
                                   opt.useTimeInterval ? 1 : 0, opt.relax ? 1 : 0);
            }
            if (rc != 1) {
                ++out.failures;
                similar = 0;
            }
            fr.compared = true;
            fr.isSimilar = similar;
            fr.distance = distance;
            if (similar) {
                members.back().push_back(fr.index);
                continue;
            }
        }
        members.push_back({fr.index});
    }

    for (const auto& m : members) {
        Group g;
        for (size_t idx : m) Insert(handle, opt, g.frames, idx, kept, out);
        for (size_t r = 0; r < g.frames.size(); ++r) {
            FrameResult& fr = out.frames[g.frames[r]];
            fr.group = static_cast<int>(out.groups.size());
            fr.rank = static_cast<int>(r + 1);
            fr.best = r == 0;
        }
        out.groups.push_back(std::move(g));
    }
    return true;
}

}  // namespace replay
