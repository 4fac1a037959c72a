// Drives the library over a frame stream the way a capture host does, in
// three steps that can be called on their own:
//  - Integrate: one frame through KyAlgoIntegrateInfo and KyAlgoChoose on a
//    fresh record; the record is kept (library buffers freed, pointers null)
//    so that choose, grouping and ranking can run on it again later, also on
//    another handle started under another configuration;
//  - Group: keepers in frame order into near-duplicate runs (KyAlgoSimilar),
//    by the policy first, last or any;
//  - Rank: each group by binary insertion with KyAlgoCompare.
// Run() chains them over a whole stream.
#ifndef KYVORA_HOSTCORE_REPLAY_H
#define KYVORA_HOSTCORE_REPLAY_H

#include <kyvora/kyvora.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LogTrace.h"
#include "Stream.h"

namespace replay {

// Which member of the current group a candidate keeper is compared with:
// First the group's first frame; Last its latest member; Any each member
// from the latest back to the first, until one is similar.
enum class GroupPolicy { First, Last, Any };
bool ParseGroupPolicy(const std::string& text, GroupPolicy& out);
const char* GroupPolicyName(GroupPolicy p);

struct RunOptions {
    int32_t sceneMode = KY_SCENE_MODE_DEFAULT;
    int32_t chooseType = KY_CHOOSE_DEFAULT;
    int32_t compareMode = KY_COMPARE_AUTO;
    bool useTimeInterval = false;
    bool relax = false;
    GroupPolicy group = GroupPolicy::Last;
    // Keep the library's log lines of every call (LogTrace must be
    // installed and printLog on for the debug lines).
    bool trace = false;
};

// Time inside the library and calls that did not answer KY_OK.
struct CallStats {
    double libSeconds = 0.0;
    size_t failures = 0;
};

// A started handle, released with the object.
class Engine {
public:
    Engine() = default;
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    // KyAlgoInit; false with a reason when the library does not start. With
    // the bypass switch on the library answers KY_OK without a handle; the
    // run goes on with a null handle then (Bypassed()).
    bool Start(int32_t sceneMode, std::string& error);
    void* Handle() const { return mHandle; }
    bool Bypassed() const { return mBypassed; }

private:
    void* mHandle = nullptr;
    bool mBypassed = false;
};

// What a frame's IntegrateInfo said, without the copied action entries.
struct InfoSnapshot {
    static constexpr size_t kHead = offsetof(IntegrateInfo, actionEntry);
    uint8_t head[kHead];
    int32_t actionAnimalCnt = 0;
    float actionAnimalScore = 0.0f;
    int32_t actionAnimalClsNum = 0;

    void Take(const IntegrateInfo& info);
    // A full record with these values; actionEntry and the pointers zero.
    void Restore(IntegrateInfo& out) const;
    // One field read by value (the record is packed).
    template <class T>
    T Field(size_t offset) const {
        T v;
        std::memcpy(&v, head + offset, sizeof v);
        return v;
    }
};
#define KY_SNAPSHOT_FIELD(snap, field) \
    (snap).Field<decltype(IntegrateInfo::field)>(offsetof(IntegrateInfo, field))

// The kept result of KyAlgoIntegrateInfo for one frame.
struct Integrated {
    int32_t rc = 0;
    std::unique_ptr<IntegrateInfo> record;  // library buffers freed, pointers null
    std::vector<float> confList, animalConfList;
    Trace trace;  // with RunOptions::trace
};

struct ChooseOutcome {
    int32_t rc = 0;
    bool answered = false;  // the choose rule wrote the result
    ChooseResult result{-1.0f, 0};
    bool keeper = false;  // rc KY_OK, answered and a positive score
    Trace trace;
};

// Similarity of a keeper to its group: that of the member that decided the
// join, or, when none was similar, of the first member compared.
struct Similarity {
    bool compared = false;  // false for a group's first frame
    size_t with = 0;        // frame index of that member
    int32_t rc = 0;
    bool isSimilar = false;
    int32_t distance = -1;  // -1 when the hashes were not compared
    size_t calls = 0;       // KyAlgoSimilar calls made for this keeper
    Trace trace;            // of the call reported
};

// One KyAlgoCompare call of the ranking: A is the frame already ranked.
struct CompareCall {
    size_t a = 0, b = 0;
    int32_t rc = 0;
    int32_t result = 0;  // KY_COMPARE_A_BETTER or KY_COMPARE_B_BETTER
    Trace trace;
};

struct FrameResult {
    size_t index = 0;
    size_t line = 0;
    std::string thumbnail;
    int64_t frameTimeMs = 0;
    int32_t integrateRc = 0;
    int32_t chooseRc = 0;          // only when integrateRc is 1
    bool chooseAnswered = false;   // the choose rule wrote the result
    ChooseResult choose{-1.0f, 0};
    bool keeper = false;
    int group = -1;                // 0-based group number
    int rank = 0;                  // 1 = best of its group
    bool best = false;
    Similarity similarity;
    InfoSnapshot info;
    std::vector<float> confList, animalConfList;
    Label label;
    Trace integrateTrace, chooseTrace;
};

// Record of frame `index`, for the grouping and ranking steps.
using RecordOf = std::function<const IntegrateInfo*(size_t index)>;

// KyAlgoIntegrateInfo on a fresh record holding the frame's host fields; the
// library's buffers are copied out and freed.
void IntegrateOnly(void* handle, const Frame& frame, const RunOptions& opt, Integrated& out, CallStats& stats);

// KyAlgoChoose on a kept record.
ChooseOutcome Choose(void* handle, const IntegrateInfo& record, const RunOptions& opt, CallStats& stats);

// One frame: integrate, then choose when the record was filled. The record
// stays in `integrated`.
FrameResult Integrate(void* handle, const Frame& frame, size_t index, const RunOptions& opt, Integrated& integrated,
                      CallStats& stats);

// Grouping as the keepers come, in frame order; only the current (latest
// opened) group takes new members.
class Grouper {
public:
    Grouper(void* handle, const RunOptions& opt, CallStats& stats) : mHandle(handle), mOpt(opt), mStats(stats) {}
    // Adds keeper `index`; `opened` tells whether it opened a new group (the
    // group before it is then complete).
    Similarity Add(size_t index, const RecordOf& record, bool& opened);
    // Members of the current group in frame order.
    const std::vector<size_t>& Current() const { return mCurrent; }
    size_t Groups() const { return mGroups; }

private:
    void* mHandle;
    RunOptions mOpt;
    CallStats& mStats;
    std::vector<size_t> mCurrent;
    size_t mGroups = 0;
};

// All keepers at once: the groups in order, members in frame order; the
// similarity of every keeper in `similarity` (parallel to keepers) if given.
std::vector<std::vector<size_t>> Group(void* handle, const std::vector<size_t>& keepers, const RecordOf& record,
                                       const RunOptions& opt, CallStats& stats,
                                       std::vector<Similarity>* similarity = nullptr);

// Members best first: binary insertion in frame order, asking the library
// which of two frames is better (the frame already ranked is A).
std::vector<size_t> Rank(void* handle, const std::vector<size_t>& members, const RecordOf& record,
                         const RunOptions& opt, CallStats& stats, std::vector<CompareCall>* calls = nullptr);

struct GroupResult {
    std::vector<size_t> frames;  // frame indices in rank order, best first
    std::vector<CompareCall> compares;
};

struct RunResult {
    std::vector<FrameResult> frames;
    std::vector<GroupResult> groups;
    size_t keepers = 0;
    CallStats stats;
};

// Runs the stream through a fresh handle, keeping every frame's result.
// Throws StreamError on bad input; returns false with a reason when the
// library cannot start. progress is called with the frames done.
bool Run(StreamReader& reader, const RunOptions& opt, RunResult& out, std::string& error,
         const std::function<void(size_t)>& progress);

}  // namespace replay

#endif
