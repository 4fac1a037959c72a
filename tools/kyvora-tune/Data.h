// The labelled streams a search runs on: frames ready for integration, the
// label of each frame (from the stream lines or a separate label file), and
// the fit / check split.
#ifndef KYVORA_TUNE_DATA_H
#define KYVORA_TUNE_DATA_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Agreement.h"
#include "Stream.h"

namespace tune {

struct StreamData {
    std::string path;
    std::vector<std::unique_ptr<replay::Frame>> frames;
    std::vector<replay::FrameLabel> labels;  // by frame index
    std::vector<uint8_t> fit, check;         // per frame: counts for the fit / check part
    size_t Labelled() const;
};

// Reads a stream and its labels (labelsPath empty: the labels in the
// stream lines). Throws InputError or replay::StreamError on bad input.
StreamData LoadStream(const std::string& path, const std::string& labelsPath);

// Reads a label file for a stream of frameCount frames. Lines are
// {"frame": N, "keep": bool, "best": bool, "run": N}, optionally with the
// frame's "frameTimeMs" / "thumbnail" to make sure the file belongs to this
// stream, and an optional first line {"stream": "name.jsonl", "frames": N}.
std::vector<replay::FrameLabel> ReadLabelFile(const std::string& path, const StreamData& stream);

// Splits the labelled frames into fit and check parts: with several
// streams whole streams go to the check part, with one stream its labelled
// runs (or, without run labels, contiguous blocks of labelled frames); a
// fraction of 0 puts everything in the fit part. Deterministic for a seed.
void SplitHoldout(std::vector<StreamData>& data, double fraction, uint64_t seed);

}  // namespace tune

#endif
