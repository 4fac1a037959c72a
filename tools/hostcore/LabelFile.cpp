/*
 * Turns a JSON-lines label file into one FrameLabel per frame of a known stream, refusing the
 * whole file at the first line that does not fit. Each line is parsed, its fields are checked by
 * name and type, and the result is then compared with the facts in LabelTarget before it is stored
 * under its frame index. An optional first line names the stream the labels belong to. Errors
 * leave as LabelError, with path and line number once reading has begun.
 */
#include "LabelFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

namespace replay {

namespace {

// "runs/a.jsonl" gives "a.jsonl"; a name without a slash is returned whole.
std::string BaseName(const std::string& p) {
    const size_t s = p.find_last_of('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

// Always throws, so code after a failed check may rely on the condition that was tested.
[[noreturn]] void Bad(const std::string& path, size_t line, const std::string& msg) {
    throw LabelError(path + ":" + std::to_string(line) + ": " + msg);
}

}  // namespace

std::vector<FrameLabel> ReadLabelFile(const std::string& path, const LabelTarget& stream) {
    std::ifstream in(path);
    if (!in) throw LabelError(path + ": cannot read the label file");
    std::vector<FrameLabel> labels(stream.frames);
    std::string text;
    size_t line = 0;
    bool first = true;
    while (std::getline(in, text)) {
        // Blank lines are counted too, so the number in an error matches what an editor shows.
        ++line;
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        nlohmann::json j;
        try {
            j = nlohmann::json::parse(text);
        } catch (const std::exception& e) {
            Bad(path, line, std::string("not a JSON object: ") + e.what());
        }
        if (!j.is_object()) Bad(path, line, "not a JSON object");
        // Only the first line that is not blank can be the header. Later, "stream" falls through
        // to the label fields and is refused as unknown.
        if (first && j.contains("stream")) {
            first = false;
            for (auto it = j.begin(); it != j.end(); ++it)
                if (it.key() != "stream" && it.key() != "frames") Bad(path, line, "unknown field " + it.key());
            if (!j["stream"].is_string()) Bad(path, line, "stream: must be a file name");
            const std::string named = j["stream"].get<std::string>();
            // Only the last path component counts, so the stream may have been moved to another
            // directory since it was labelled.
            if (BaseName(named) != BaseName(stream.stream))
                Bad(path, line, "the labels are for stream " + named + ", not " + BaseName(stream.stream));
            if (j.contains("frames")) {
                // The parser stores whole numbers without a sign as unsigned, so -6 and 6.0 are
                // refused before get could convert them.
                if (!j["frames"].is_number_unsigned() || j["frames"].get<size_t>() != stream.frames)
                    Bad(path, line,
                        "the labels are for a stream of " + j["frames"].dump() + " frames, " + stream.stream + " has " +
                            std::to_string(stream.frames));
            }
            continue;
        }
        first = false;
        FrameLabel l;
        l.present = true;
        bool hasKeep = false;
        size_t frame = 0;
        bool hasFrame = false;
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& k = it.key();
            const nlohmann::json& v = it.value();
            if (k == "frame") {
                if (!v.is_number_unsigned()) Bad(path, line, "frame: must be a frame index (0 or more)");
                frame = v.get<size_t>();
                hasFrame = true;
            } else if (k == "keep" || k == "best") {
                if (!v.is_boolean()) Bad(path, line, k + ": must be true or false");
                (k == "keep" ? l.keep : l.best) = v.get<bool>();
                if (k == "keep") hasKeep = true;
            } else if (k == "run") {
                if (!v.is_number_unsigned()) Bad(path, line, "run: must be a run number (0 or more)");
                // Capped before the cast: run 5000000000 becomes 2147483647 and not a wrapped,
                // possibly negative number.
                l.run = static_cast<int32_t>(std::min<uint64_t>(v.get<uint64_t>(), 2147483647u));
            } else if (k != "frameTimeMs" && k != "thumbnail") {
                Bad(path, line, "unknown field " + k);
            }
        }
        if (!hasFrame) Bad(path, line, "frame: missing");
        // Must come before the lookups below, which use frame as an index. The two identity fields
        // are only let through in the loop above and compared here, when the frame is known
        // whatever the order of the keys.
        if (frame >= stream.frames)
            Bad(path, line,
                "frame " + std::to_string(frame) + " does not exist (" + stream.stream + " has " +
                    std::to_string(stream.frames) + " frames)");
        // Identity checks need the frame's facts (callers may leave them out).
        if (j.contains("frameTimeMs") && frame < stream.frameTimeMs.size()) {
            if (!j["frameTimeMs"].is_number_integer() || j["frameTimeMs"].get<int64_t>() != stream.frameTimeMs[frame])
                Bad(path, line,
                    "frame " + std::to_string(frame) + " has frameTimeMs " + std::to_string(stream.frameTimeMs[frame]) +
                        " in " + stream.stream + ", not " + j["frameTimeMs"].dump() +
                        ": a label file for another stream?");
        }
        if (j.contains("thumbnail") && frame < stream.thumbnails.size()) {
            if (!j["thumbnail"].is_string() || j["thumbnail"].get<std::string>() != stream.thumbnails[frame])
                Bad(path, line,
                    "frame " + std::to_string(frame) + " shows " +
                        (stream.thumbnails[frame].empty() ? std::string("no thumbnail") : stream.thumbnails[frame]) +
                        " in " + stream.stream + ", not " + j["thumbnail"].dump() +
                        ": a label file for another stream?");
        }
        // A best frame implies keep: {"frame": 2, "best": true} is stored with keep set, the same
        // line with "keep": false fails the next check, and {"frame": 2, "best": false} is refused
        // here because it says nothing about keeping.
        if (!hasKeep && !l.best) Bad(path, line, "keep: missing");
        if (!hasKeep) l.keep = true;
        if (l.best && !l.keep) Bad(path, line, "best: a best frame is a frame to keep (keep is false)");
        // The present flag set by an earlier line marks the slot as taken; without this test a
        // second line would silently replace the first.
        if (labels[frame].present) Bad(path, line, "frame " + std::to_string(frame) + " is labelled twice");
        labels[frame] = l;
    }
    return labels;
}

}  // namespace replay
