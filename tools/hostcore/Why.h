// One short line for a person on each decision of a replay, built from the
// library's own lines of the deciding call (LogTrace) and the record's values.
#ifndef KYVORA_HOSTCORE_WHY_H
#define KYVORA_HOSTCORE_WHY_H

#include <string>

#include "Replay.h"

namespace replay {

// "kept: parentChild, score 1: group photo for parent and child is suitable
// for vantle frame" or "not kept: nothing can be chosen; static person: valid
// person one or more people close their eyes".
std::string FrameWhy(const FrameResult& fr, bool bypassed);

// "joined group 2: similar to frame 5 (latest member), distance 7" or
// "opened group 3: not similar to frame 6 (latest member), distance 31 >
// threshold"; empty for the first keeper.
std::string SimilarityWhy(const Similarity& s, GroupPolicy policy, int group, bool opened);

// Why the group's best frame won: the compare calls it won, with the
// library's deciding line of each: "frame 3 over 2: B->faceScore 2.9 >
// A->faceScore 2.525223".
std::string GroupWhy(const GroupResult& g);

// The text of a trace line made short: trailing dots and verdict words cut,
// "%f" zeros trimmed ("2.900000" -> "2.9").
std::string ShortText(const std::string& text);

}  // namespace replay

#endif
