// The person and the animal action assessment on the full sample frame (ten
// person actions of eight classes, ten animal actions of one), so that a
// change of a few nanoseconds in them is seen, which the whole frame's noise
// hides. The person pass once as in a new frame (its truncation judged
// afresh) and once with the truncation answered by the frame's memo, which
// leaves mostly the pass's own work.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <kyvora/kyvora.h>

#include "BenchSupport.h"
#include "assessment/FrameInfoAssessment.h"
#include "support/SampleFrames.h"

namespace {

struct ActionState {
    std::unique_ptr<kysample::SampleFrame> frame;
    std::unique_ptr<kyvora::FrameInfoAssessment> fa;
    std::unique_ptr<AlgoInput> input;  // the engine's private copy
    std::unique_ptr<IntegrateInfo> info;
    bool ok = false;
};

ActionState MakeState() {
    ActionState s;
    s.frame = kysample::MakeFullFrame(640, 480);
    s.fa = std::make_unique<kyvora::FrameInfoAssessment>();
    s.input = std::make_unique<AlgoInput>(s.frame->in);
    s.info.reset(new IntegrateInfo);
    std::memset(s.info.get(), 0, sizeof(IntegrateInfo));
    s.ok = s.fa->Init(KY_SCENE_MODE_DEFAULT) == KY_OK;
    // The host lists the passes write into, kept over the loop.
    s.info->confList = static_cast<float*>(std::malloc(32 * sizeof(float)));
    s.info->animalConfList = static_cast<float*>(std::malloc(32 * sizeof(float)));
    return s;
}

void FreeLists(IntegrateInfo* info) {
    std::free(info->confList);
    std::free(info->animalConfList);
    info->confList = nullptr;
    info->animalConfList = nullptr;
}

// memo 0: each frame a new truncation frame, as the driver begins it; memo
// 1: one truncation frame for all, so the truncation answers from the memo.
void BM_PersonActions(benchmark::State& state) {
    ActionState s = MakeState();
    if (!s.ok) {
        state.SkipWithError("Init failed");
        return;
    }
    const bool memo = state.range(0) != 0;
    s.fa->frameComposition.BeginTruncationFrame();
    for (auto _ : state) {
        if (!memo) s.fa->frameComposition.BeginTruncationFrame();
        benchmark::DoNotOptimize(s.fa->ActionInfoAssesmentForPerson(s.input.get(), s.info.get()));
        benchmark::ClobberMemory();
    }
    state.counters["actionCls"] = s.info->actionCls;
    FreeLists(s.info.get());
}

void BM_AnimalActions(benchmark::State& state) {
    ActionState s = MakeState();
    if (!s.ok) {
        state.SkipWithError("Init failed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.fa->ActionInfoAssesmentForAnimal(s.input.get(), s.info.get()));
        benchmark::ClobberMemory();
    }
    state.counters["animals"] = s.info->actionAnimalCnt;
    FreeLists(s.info.get());
}

}  // namespace

BENCHMARK(BM_PersonActions)->ArgName("memo")->Arg(0)->Arg(1);
BENCHMARK(BM_AnimalActions);

int main(int argc, char** argv) { return kybench::RunQuietly(argc, argv); }
