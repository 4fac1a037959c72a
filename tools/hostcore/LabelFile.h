// Label files: the labels of a stream kept apart from the recording, one
// JSON line a frame, {"frame": N, "keep": bool, "best": bool, "run": R} (N
// the 0-based frame index; "run" a labelled shot). A line may also give the
// frame's "frameTimeMs" or "thumbnail", and the file may start with
// {"stream": "name.jsonl", "frames": N}; these must match the stream, so a
// label file for another stream is refused. One reader for every tool.
#ifndef KYVORA_HOSTCORE_LABELFILE_H
#define KYVORA_HOSTCORE_LABELFILE_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "Agreement.h"

namespace replay {

// "labels.jsonl:3: frame 7 does not exist (stream.jsonl has 6 frames)"
class LabelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the label file is checked against.
struct LabelTarget {
    std::string stream;                   // the stream's path
    size_t frames = 0;                    // its frame count
    std::vector<int64_t> frameTimeMs;     // per frame
    std::vector<std::string> thumbnails;  // per frame, as the stream names them
};

// Labels by frame index (frames without a line stay unlabelled). Throws
// LabelError on an unreadable file, a malformed line, an unknown field, a
// frame that does not exist or is labelled twice, best without keep, or a
// file for another stream.
std::vector<FrameLabel> ReadLabelFile(const std::string& path, const LabelTarget& target);

}  // namespace replay

#endif
