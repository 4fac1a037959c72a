// Evaluates candidate configurations on the labelled streams: each candidate
// starts its own engine on a complete file under the worker's device root,
// the frames are integrated again only when the candidate changes a value
// integration reads (else the records of the base configuration are used),
// and the keepers are grouped and ranked through the shared host steps.
#ifndef KYVORA_TUNE_EVALUATOR_H
#define KYVORA_TUNE_EVALUATOR_H

#include <kyvora/kyvora.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Agreement.h"
#include "Data.h"
#include "Params.h"
#include "Replay.h"

namespace tune {

struct EvalOptions {
    int32_t sceneMode = 72;
    int32_t chooseType = 0;
    int32_t compareMode = 0;
    bool useTimeInterval = false;
    bool relax = false;
    std::string group = "last";
    replay::ObjectiveWeights weights;
    int workers = 0;  // 0: all cores
};

struct FrameDecision {
    replay::FrameOutcome outcome;
    int32_t chooseCls = 0;
    float score = -1.0f;
    int32_t rc = 1;  // integration or choose answer other than 1 when the library refused
};

struct Evaluation {
    bool ok = false;
    std::string error;
    std::vector<std::vector<FrameDecision>> streams;
    replay::Agreement fit, check;
    double fitObjective = 0, checkObjective = 0;
    uint64_t signature = 0;  // of the decisions on labelled frames
};

class Evaluator {
public:
    Evaluator(const ConfigTemplate& tpl, std::vector<StreamData>& data, const EvalOptions& opt);
    ~Evaluator();

    // Integrates every frame under values; later candidates with the same
    // integration values reuse these records.
    bool SetBase(const std::vector<double>& values, std::string& error);
    // Evaluates a batch in parallel; results in batch order. Stops early
    // (remaining results not ok) when *stop becomes true.
    std::vector<Evaluation> Run(const std::vector<std::vector<double>>& batch, const std::atomic<bool>* stop);

    // Library lines that decided a frame's integration and choose answer under values.
    std::vector<std::string> Reason(const std::vector<double>& values, size_t stream, size_t frame);

    int Workers() const { return mWorkers; }
    size_t Evaluations() const { return mEvaluations; }
    // Candidates that integrated every frame themselves; integration passes for a base.
    size_t Integrations() const { return mIntegrations; }
    size_t BaseIntegrations() const { return mBaseIntegrations; }
    double Seconds() const { return mSeconds; }
    bool HasCheckPart() const;

private:
    struct Worker;
    bool SameIntegration(const std::vector<double>& a, const std::vector<double>& b) const;
    void* StartEngine(Worker& w, const std::vector<double>& values, std::string& error);
    Evaluation EvaluateOne(Worker& w, const std::vector<double>& values);

    const ConfigTemplate& mTpl;
    std::vector<StreamData>& mData;
    EvalOptions mOpt;
    int mWorkers = 1;
    std::vector<std::unique_ptr<Worker>> mPool;
    std::vector<double> mBaseValues;
    std::vector<std::vector<replay::Integrated>> mBase;  // per stream, per frame
    size_t mEvaluations = 0, mIntegrations = 0, mBaseIntegrations = 0;
    double mSeconds = 0;
};

// Starting engines reads the process-wide device root: one at a time.
std::mutex& EngineStartMutex();
// Drops the library's lines (process-wide) until Reason() captures them.
void SilenceLibrary();

}  // namespace tune

#endif
