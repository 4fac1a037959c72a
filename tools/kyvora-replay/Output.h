// The readable table on stdout and the --json document of a run.
#ifndef KYVORA_REPLAY_OUTPUT_H
#define KYVORA_REPLAY_OUTPUT_H

#include <cstdio>
#include <string>

#include "Replay.h"

namespace replay {

struct RunInfo {
    std::string stream;
    std::string config;  // empty without --config
    RunOptions options;
};

void PrintTable(std::FILE* out, const RunResult& r);
void PrintSummary(std::FILE* out, const RunResult& r);
std::string JsonDocument(const RunInfo& info, const RunResult& r);

}  // namespace replay

#endif
