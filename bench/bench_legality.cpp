// The six scene legality checks, in the driver's order, on the assessment
// state the full sample frame leaves (ten main persons with faces, ten person
// actions, ten main and ten action animals; no bystander), so that a change
// of a few nanoseconds in them is seen, which the whole frame's noise hides.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <kyvora/kyvora.h>

#include "assessment/FrameInfoAssessment.h"
#include "support/SampleFrames.h"

namespace {

// The assessment as the full sample frame leaves it, and its result with
// the host's lists freed.
struct LegalityState {
    std::unique_ptr<kysample::SampleFrame> frame = kysample::MakeFullFrame(640, 480);
    std::unique_ptr<kyvora::FrameInfoAssessment> fa{new kyvora::FrameInfoAssessment()};
    std::unique_ptr<IntegrateInfo> info{new IntegrateInfo};
    bool ok = false;
    LegalityState() {
        std::memset(info.get(), 0, sizeof(IntegrateInfo));
        AlgoInput in = frame->in;
        ok = fa->Init(72) == KY_OK && fa->IntegrateInfoAssessment(in, *info) == KY_OK;
        std::free(info->confList);
        std::free(info->animalConfList);
        info->confList = nullptr;
        info->animalConfList = nullptr;
    }
};

void BM_LegalityChecks(benchmark::State& state) {
    const LegalityState s;
    if (!s.ok) {
        state.SkipWithError("the assessment of the sample frame failed");
        return;
    }
    kyvora::FrameInfoAssessment* const fa = s.fa.get();
    const IntegrateInfo* const info = s.info.get();
    const int32_t l = info->mainPersonCnt;
    const int32_t j = info->mainObjectCnt;
    const int32_t fm = info->faceNum;
    const int32_t z = info->validNoMainCnt;
    const int32_t fz = 0;  // no bystander, so none of their faces
    int32_t legal = 0;
    for (auto _ : state) {
        legal = (fa->IsStaticPersonLegal(l, z, fm, fz) ? 1 : 0) | (fa->IsActionPersonLegal(info) ? 2 : 0) |
                (fa->IsGPForParentChildLegal(l, fm, z, fz) ? 4 : 0) |
                (fa->IsGPForAnimalLegal(l, j, fm, z, fz) ? 8 : 0) | (fa->IsStaticAnimalLegal(l, j, z) ? 16 : 0) |
                (fa->IsActionAnimalLegal(info) ? 32 : 0);
        benchmark::DoNotOptimize(legal);
    }
    state.counters["legalMask"] = legal;
    state.counters["mainPersons"] = l;
}

// The two action checks alone on the same state.
void BM_ActionLegality(benchmark::State& state) {
    const LegalityState s;
    if (!s.ok) {
        state.SkipWithError("the assessment of the sample frame failed");
        return;
    }
    const bool animal = state.range(0) != 0;
    int32_t legal = 0;
    for (auto _ : state) {
        legal = animal ? (s.fa->IsActionAnimalLegal(s.info.get()) ? 1 : 0)
                       : (s.fa->IsActionPersonLegal(s.info.get()) ? 1 : 0);
        benchmark::DoNotOptimize(legal);
    }
    state.counters["legal"] = legal;
}

}  // namespace

BENCHMARK(BM_LegalityChecks);
BENCHMARK(BM_ActionLegality)->ArgName("animal")->Arg(0)->Arg(1);

BENCHMARK_MAIN();
