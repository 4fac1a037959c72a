// Drives the library over a frame stream the way a capture host does:
// integrate and choose every frame, group the keepers into near-duplicate
// runs, rank every group and mark its best frame.
#ifndef KYVORA_REPLAY_REPLAY_H
#define KYVORA_REPLAY_REPLAY_H

#include <kyvora/kyvora.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Stream.h"

namespace replay {

struct RunOptions {
    int32_t sceneMode = 72;
    int32_t chooseType = 0;
    int32_t compareMode = 0;
    bool useTimeInterval = false;
    bool relax = false;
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
    int group = -1;                // index into RunResult::groups
    int rank = 0;                  // 1 = best of its group
    bool best = false;
    // Similarity to the first frame of its group (not for that frame itself).
    bool compared = false;
    uint8_t isSimilar = 0;
    int32_t distance = -1;         // -1 when the hashes were not compared
    InfoSnapshot info;
    std::vector<float> confList, animalConfList;
};

struct Group {
    std::vector<size_t> frames;  // frame indices in rank order, best first
};

struct RunResult {
    std::vector<FrameResult> frames;
    std::vector<Group> groups;
    size_t keepers = 0;
    size_t failures = 0;      // library calls that did not answer 1
    double libSeconds = 0.0;  // time spent inside the six functions
};

// Runs the stream through a fresh handle. Throws StreamError on bad input
// (nothing of the run is kept then); returns false with a reason when the
// library cannot start. progress is called with (frames done, total).
bool Run(StreamReader& reader, const RunOptions& opt, RunResult& out, std::string& error,
         const std::function<void(size_t)>& progress);

}  // namespace replay

#endif
