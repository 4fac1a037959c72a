// What several benchmark programs share: running with the library's log
// lines dropped, and the full sample frame as the driver leaves it.
#ifndef KYVORA_BENCH_BENCHSUPPORT_H
#define KYVORA_BENCH_BENCHSUPPORT_H

#include <android/log.h>
#include <benchmark/benchmark.h>

#include <memory>

#include <kyvora/kyvora.h>

#include "assessment/FrameInfoAssessment.h"
#include "support/SampleFrames.h"

namespace kybench {

// Runs the registered benchmarks; the library's log lines would bury the
// results, so they are dropped.
inline int RunQuietly(int argc, char** argv) {
    __android_log_set_logger([](const struct __android_logger_data*, const char*) {});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The full W x H sample frame assessed once: the frame, the assessment with
// the lists it built, and the result.
struct AssessedFrame {
    std::unique_ptr<kysample::SampleFrame> frame;
    std::unique_ptr<kyvora::FrameInfoAssessment> assessment;
    IntegrateInfo info{};
};

inline AssessedFrame AssessFullFrame(int32_t width, int32_t height) {
    AssessedFrame a;
    a.frame = kysample::MakeFullFrame(width, height);
    a.assessment = std::make_unique<kyvora::FrameInfoAssessment>();
    a.assessment->Init(KY_SCENE_MODE_DEFAULT);
    auto input = std::make_unique<AlgoInput>(a.frame->in);
    a.assessment->IntegrateInfoAssessment(*input, a.info);
    return a;
}

}  // namespace kybench

#endif  // KYVORA_BENCH_BENCHSUPPORT_H
