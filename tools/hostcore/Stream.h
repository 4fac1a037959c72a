// Reads a frame stream: JSON Lines, one object a frame, with the field names
// of the public records. Every frame is checked completely before it is
// handed on; a bad frame raises StreamError naming stream, line and field.
#ifndef KYVORA_HOSTCORE_STREAM_H
#define KYVORA_HOSTCORE_STREAM_H

#include <kyvora/kyvora.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Image.h"

namespace replay {

// "stream.jsonl:3: object.person[1].faceBox: x2 10 is below x1 40"
class StreamError : public std::runtime_error {
public:
    StreamError(const std::string& stream, size_t line, const std::string& field, const std::string& msg);
};

// The host-set fields of IntegrateInfo, given per frame in the stream.
struct HostFields {
    uint8_t isShutterLagFrame = 0;
    uint8_t keepShutterLagRef = 0;
    int32_t validObjectCnt = 0;
    int32_t validNoMainObjectCnt = 0;
    int32_t noValidNoMainObjectCnt = 0;
    float peopleSpread = 0.0f;
};

// A person's verdict on a frame: "label": {"keep": bool, "best": bool,
// "run": R}, each part optional (R a labelled shot, as in label files).
// Frames without one do not count for agreement.
struct Label {
    bool hasKeep = false;
    bool keep = false;
    bool hasBest = false;
    bool best = false;
    int32_t run = -1;  // -1 when not given
    bool Given() const { return hasKeep || hasBest; }
};

// One frame ready for KyAlgoIntegrateInfo. The record's pointers (thumbnail,
// confList) point into this object; call Bind() after moving or copying it.
struct Frame {
    size_t line = 0;
    std::unique_ptr<AlgoInput> input;
    std::shared_ptr<const GrayImage> image;
    std::string thumbnail;  // as written in the stream
    std::string thumbnailPath;  // the file it names (relative to the stream's directory)
    std::vector<float> personConf[KY_MAX_ACTION];
    std::vector<float> animalConf[KY_MAX_ANIMAL_ACTION];
    HostFields host;
    Label label;

    void Bind();
};

class StreamReader {
public:
    // Opens the stream; false with a reason when it cannot be read.
    bool Open(const std::string& path, std::string& error);
    // The file a thumbnail name written in the stream refers to.
    std::string ThumbnailPath(const std::string& rel) const;
    // Number of frame lines (non-blank lines); reads the file once more.
    size_t CountFrames() const;
    // The next frame, or false at the end. Throws StreamError on bad input.
    bool Next(Frame& frame);
    const std::string& Path() const { return mPath; }

private:
    std::shared_ptr<const GrayImage> Image(const std::string& rel, size_t line);

    std::string mPath;
    std::string mDir;  // directory that thumbnail paths are relative to
    std::ifstream mIn;
    size_t mLine = 0;
    std::map<std::string, std::shared_ptr<const GrayImage>> mCache;
    size_t mCacheBytes = 0;
};

}  // namespace replay

#endif
