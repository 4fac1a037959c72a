// --report FILE.html: one self-contained page showing every frame of a run
// (thumbnail with the stream's boxes and key points drawn over, keep or
// reject badge, group colour, rank, best-moment star, why, trace), a timeline
// strip and a group view. Short streams embed their thumbnails; long ones
// put them (and the traces) beside the page in FILE_files/, loaded lazily.
#ifndef KYVORA_REPLAY_REPORT_H
#define KYVORA_REPLAY_REPORT_H

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Output.h"
#include "Replay.h"
#include "Stream.h"

namespace replay {

// Streams up to this many frames embed thumbnails and traces in the page.
constexpr size_t kEmbedFrames = 300;

// Marks a FILE_files/ directory as a report's own: only such a directory is
// replaced by a later report of the same name.
constexpr const char* kReportMarker = ".kyvora-report";

// True when a report may put its FILE_files/ at dir: dir does not exist, or
// an earlier report wrote it (the marker is inside). Else false with a reason.
bool FilesDirReplaceable(const std::string& dir, std::string& error);

class Report {
public:
    Report() = default;
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // Prepares the page for about `frames` frames; nothing is written to path
    // before Finish().
    bool Open(const std::string& path, size_t frames, bool withTrace, std::string& error);
    bool AddFrame(const FrameResult& fr, const Frame& frame, const std::string& why, const std::string& simWhy,
                  std::string& error);
    bool Finish(const RunInfo& info, const std::vector<FinalRank>& ranks, const std::vector<GroupResult>& groups,
                const std::vector<std::string>& groupWhy, const Totals& totals, std::string& error);
    // Removes whatever this run wrote (also done by the destructor).
    void Abort();
    const std::string& FilesDir() const { return mFilesDir; }

private:
    bool ThumbId(const Frame& frame, int& id, std::string& error);
    bool FlushTraces(std::string& error);

    std::string mPath;
    std::string mFilesDir;   // final FILE_files
    std::string mTmpDir;     // FILE_files while the run goes on
    std::string mFilesName;  // "FILE_files", relative to the page
    bool mEmbed = true;
    bool mTrace = true;
    std::FILE* mCards = nullptr;  // spool of card texts
    std::map<std::string, int> mThumbIds;
    std::vector<std::string> mThumbData;  // embedded: data URIs by id
    std::vector<std::string> mThumbOfFrame;
    std::string mTraceChunk;
    std::string mOverlayChunk;  // files mode: the overlays of the chunk, loaded when cards come into view
    size_t mTraceChunkFirst = 0;
    size_t mFrames = 0;
};

// Base64 of bytes (for data: URIs).
std::string Base64(const std::vector<unsigned char>& data);
// PNG of an 8-bit gray image through libpng; false on failure.
bool EncodeGrayPng(const GrayImage& img, std::vector<unsigned char>& out);

}  // namespace replay

#endif
