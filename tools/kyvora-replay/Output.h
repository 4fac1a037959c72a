// The texts kyvora-replay writes: the table on stdout, the --json document
// and the --json-lines records. A frame's text is made when the frame is
// processed; its group rank is only known when its group closes, so each
// text holds the marker kRankMark where Expand*() later puts the rank.
#ifndef KYVORA_REPLAY_OUTPUT_H
#define KYVORA_REPLAY_OUTPUT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Agreement.h"
#include "ConfigProbe.h"
#include "Replay.h"

namespace replay {

constexpr char kRankMark = '\x01';
constexpr char kStarMark = '\x02';

// Rank of a frame once its group closed.
struct FinalRank {
    int32_t group = -1;  // 0-based; -1 for no group
    int32_t rank = 0;
    bool best = false;
    bool keeper = false;
    bool failed = false;  // a library call of the frame did not answer KY_OK
    FrameLabel label;       // a person's verdict, if any
};

struct RunInfo {
    std::string stream;
    std::string config;  // empty without --config
    std::string decryptLib;
    RunOptions options;
    std::vector<std::string> props;
    ConfigProbe probe;
    std::string configSha256;
    bool bypassed = false;
    std::string labels;  // --labels file
};

// One frame's object for --json (with the rank mark) and --json-lines.
struct FrameTexts {
    std::string json;
    std::string why;
    std::string simWhy;
};
FrameTexts FrameJson(const FrameResult& fr, const RunInfo& info, bool withTrace, const FrameLabel& label);
// The frame object with its final group, rank and bestMoment (and, for a
// labelled frame, keepAgrees and bestHit).
std::string ExpandJson(const std::string& text, const FinalRank& r);

// The options object of the document (also the first --json-lines record).
std::string OptionsJson(const RunInfo& info);
std::string GroupJson(size_t group, const GroupResult& g, const std::string& why);

// Table: header and a row with the rank mark.
std::string TableHeader();
std::string TableRow(const FrameResult& fr, const std::string& why);
// The row with group, rank and best filled in, cut to width (0: no cut).
std::string ExpandRow(const std::string& row, const FinalRank& r, size_t width);

struct Totals {
    size_t frames = 0, keepers = 0, groups = 0;
    Agreement agreement;  // over the labelled frames (the figures kyvora-tune reports)
    CallStats stats;
};
// Length-prefixed records in a spool file (a frame's text until its rank
// is known); GetRecord answers false at the end.
void PutRecord(std::FILE* f, const std::string& s);
bool GetRecord(std::FILE* f, std::string& s);

std::string SummaryText(const Totals& t, bool bypassed);
std::string SummaryJson(const Totals& t);

}  // namespace replay

#endif
