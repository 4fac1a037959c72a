// The assessment driver alone (FrameInfoAssessment::IntegrateInfoAssessment)
// on the full 640x480 sample frame, its records and the input copy in the
// caches: the subject classification, the action assessment, the measures,
// the legality checks and the classes, without the input copy and the hash
// of the whole frame.
#include <android/log.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <kyvora/kyvora.h>

#include "assessment/FrameInfoAssessment.h"
#include "support/SampleFrames.h"

namespace {

void BM_Assessment(benchmark::State& state) {
    const std::unique_ptr<kysample::SampleFrame> frame = kysample::MakeFullFrame(640, 480);
    auto fa = std::make_unique<kyvora::FrameInfoAssessment>();
    if (fa->Init(KY_SCENE_MODE_DEFAULT) != KY_OK) {
        state.SkipWithError("Init failed");
        return;
    }
    // The engine's private copy, which the driver may write.
    auto input = std::make_unique<AlgoInput>(frame->in);
    auto info = std::make_unique<IntegrateInfo>();
    std::memset(info.get(), 0, sizeof(IntegrateInfo));
    for (auto _ : state) {
        benchmark::DoNotOptimize(fa->IntegrateInfoAssessment(*input, *info));
        std::free(info->confList);
        std::free(info->animalConfList);
        info->confList = nullptr;
        info->animalConfList = nullptr;
        benchmark::ClobberMemory();
    }
    state.counters["mainPersons"] = info->mainPersonCnt;
    state.counters["mainAnimals"] = info->mainObjectCnt;
}

BENCHMARK(BM_Assessment);

}  // namespace

int main(int argc, char** argv) {
    __android_log_set_logger([](const struct __android_logger_data*, const char*) {});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
