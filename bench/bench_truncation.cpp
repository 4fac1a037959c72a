// The person truncation step of a frame with the debug lines off, as the
// frame assessment runs it: the ten action persons judged, then the ten main
// persons (which take the action persons' kept verdicts). Once on the full
// sample frame again and again (the branches learn it), once on frames of
// new random persons each time (they cannot).
#include <android/log.h>
#include <benchmark/benchmark.h>

#include <kyvora/kyvora.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "assessment/FrameInfoAssessment.h"
#include "composition/FrameComposition.h"
#include "composition/TruncationBatch.h"
#include "support/CommonInternalSwitch.h"
#include "support/CpuFeatures.h"
#include "support/Records.h"
#include "support/SampleFrames.h"

namespace {

using kyvora::FrameComposition;
using kyvora::FrameInfoAssessment;
using kyvora::ObjectInfo;

// The action and main persons the assessment hands to the truncation step
// on the full sample frame of W x H.
struct SamplePersons {
    ObjectInfo actions[KY_MAX_ACTION];
    ObjectInfo mains[KY_MAX_PERSON];
    kyvora::IntegrateInfoAlgoParams params;
    bool ok = false;

    SamplePersons(int32_t W, int32_t H) {
        std::unique_ptr<kysample::SampleFrame> f = kysample::MakeFullFrame(W, H);
        std::unique_ptr<FrameInfoAssessment> fa(new FrameInfoAssessment);
        if (fa->Init(KY_SCENE_MODE_DEFAULT) != KY_OK) return;
        kytest::Info info;
        if (fa->IntegrateInfoAssessment(f->in, info.rec()) != KY_OK) return;
        std::memcpy(static_cast<void*>(actions), fa->actionPersons, sizeof(actions));
        std::memcpy(static_cast<void*>(mains), fa->mainPersons, sizeof(mains));
        params = fa->frameComposition.mParams;
        ok = true;
    }
};

void BM_TruncationFrame(benchmark::State& state) {
    kyvora::GetCommonInternalSwitch().printLog.store(0);
    const int32_t W = static_cast<int32_t>(state.range(0));
    const int32_t H = static_cast<int32_t>(state.range(1));
    std::unique_ptr<SamplePersons> s(new SamplePersons(W, H));
    if (!s->ok) {
        state.SkipWithError("the sample frame was not assessed");
        return;
    }
    std::unique_ptr<FrameComposition> fc(new FrameComposition);
    fc->mParams = s->params;
    for (auto _ : state) {
        fc->BeginTruncationFrame();
        benchmark::DoNotOptimize(fc->TruncationTypeForPerson(s->actions, KY_MAX_ACTION, W, H));
        benchmark::DoNotOptimize(fc->TruncationTypeForPerson(s->mains, KY_MAX_PERSON, W, H));
        benchmark::ClobberMemory();
    }
}

// As BM_TruncationFrame, with the action persons' boxes and key points
// copied into their records just before, field by field as the action
// assessment copies them from the host's entries: the judgement then reads
// records whose stores may still be on their way.
void BM_TruncationCopiedFrame(benchmark::State& state) {
    kyvora::GetCommonInternalSwitch().printLog.store(0);
    std::unique_ptr<SamplePersons> s(new SamplePersons(640, 480));
    if (!s->ok) {
        state.SkipWithError("the sample frame was not assessed");
        return;
    }
    KyPerson hosts[KY_MAX_ACTION];
    for (int i = 0; i < KY_MAX_ACTION; ++i) {
        std::memset(static_cast<void*>(&hosts[i]), 0, sizeof(hosts[i]));
        std::memcpy(&hosts[i].bodyBox, &s->actions[i].bodyBox, sizeof(KyBox));
        std::memcpy(hosts[i].bodyKPoints, s->actions[i].bodyKPoints, sizeof(hosts[i].bodyKPoints));
    }
    std::unique_ptr<FrameComposition> fc(new FrameComposition);
    fc->mParams = s->params;
    for (auto _ : state) {
        fc->BeginTruncationFrame();
        for (int i = 0; i < KY_MAX_ACTION; ++i) {
            benchmark::DoNotOptimize(&hosts[i]);
            std::memcpy(&s->actions[i].bodyBox, &hosts[i].bodyBox, sizeof(KyBox));
            std::memcpy(s->actions[i].bodyKPoints, hosts[i].bodyKPoints, sizeof(s->actions[i].bodyKPoints));
        }
        benchmark::DoNotOptimize(fc->TruncationTypeForPerson(s->actions, KY_MAX_ACTION, 640, 480));
        benchmark::DoNotOptimize(fc->TruncationTypeForPerson(s->mains, KY_MAX_PERSON, 640, 480));
        benchmark::ClobberMemory();
    }
}

// 256 frames of ten random persons near the borders (the main persons the
// same ones in reverse order), one frame per iteration.
void BM_TruncationRandomFrames(benchmark::State& state) {
    kyvora::GetCommonInternalSwitch().printLog.store(0);
    const int32_t W = static_cast<int32_t>(state.range(0));
    const int32_t H = static_cast<int32_t>(state.range(1));
    constexpr int kFrames = 256;
    std::mt19937 rng(2026);
    std::uniform_real_distribution<float> conf(0.0f, 1.0f);
    std::uniform_real_distribution<float> fx(-20.0f, static_cast<float>(W) + 20.0f);
    std::uniform_real_distribution<float> fy(-20.0f, static_cast<float>(H) + 20.0f);
    std::vector<ObjectInfo> actions(kFrames * KY_MAX_ACTION);
    std::vector<ObjectInfo> mains(kFrames * KY_MAX_PERSON);
    for (int f = 0; f < kFrames; ++f) {
        for (int i = 0; i < KY_MAX_ACTION; ++i) {
            ObjectInfo& p = actions[static_cast<size_t>(f * KY_MAX_ACTION + i)];
            const int32_t x1 = static_cast<int32_t>(rng() % static_cast<uint32_t>(W / 2));
            const int32_t y1 = static_cast<int32_t>(rng() % static_cast<uint32_t>(H / 2));
            p.bodyBox = KyBox{x1, y1, x1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(W / 2)),
                              y1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(H / 2)), 0};
            for (KyKeyPoint& q : p.bodyKPoints) q = KyKeyPoint{fx(rng), fy(rng), conf(rng)};
        }
        for (int i = 0; i < KY_MAX_PERSON; ++i) {
            mains[static_cast<size_t>(f * KY_MAX_PERSON + i)] =
                actions[static_cast<size_t>(f * KY_MAX_ACTION + KY_MAX_ACTION - 1 - i)];
        }
    }
    std::unique_ptr<FrameComposition> fc(new FrameComposition);
    int f = 0;
    for (auto _ : state) {
        fc->BeginTruncationFrame();
        benchmark::DoNotOptimize(fc->TruncationTypeForPerson(&actions[static_cast<size_t>(f * KY_MAX_ACTION)],
                                                             KY_MAX_ACTION, W, H));
        benchmark::DoNotOptimize(fc->TruncationTypeForPerson(&mains[static_cast<size_t>(f * KY_MAX_PERSON)],
                                                             KY_MAX_PERSON, W, H));
        benchmark::ClobberMemory();
        f = (f + 1) % kFrames;
    }
}

// The ten action persons alone, none kept yet (every one judged), or the
// ten main persons alone after them (every verdict taken from the memo).
void TruncationOneList(benchmark::State& state, bool kept) {
    kyvora::GetCommonInternalSwitch().printLog.store(0);
    std::unique_ptr<SamplePersons> s(new SamplePersons(640, 480));
    if (!s->ok) {
        state.SkipWithError("the sample frame was not assessed");
        return;
    }
    std::unique_ptr<FrameComposition> fc(new FrameComposition);
    fc->mParams = s->params;
    fc->BeginTruncationFrame();
    fc->TruncationTypeForPerson(s->actions, KY_MAX_ACTION, 640, 480);
    ObjectInfo* list = kept ? s->mains : s->actions;
    const int32_t n = kept ? KY_MAX_PERSON : KY_MAX_ACTION;
    for (auto _ : state) {
        if (!kept) fc->BeginTruncationFrame();
        benchmark::DoNotOptimize(fc->TruncationTypeForPerson(list, n, 640, 480));
        benchmark::ClobberMemory();
    }
}

void BM_TruncationJudged(benchmark::State& state) { TruncationOneList(state, false); }
void BM_TruncationKept(benchmark::State& state) { TruncationOneList(state, true); }

#if defined(KY_TRUNC_BATCH)
using FourLaneJudge = uint32_t (*)(const ObjectInfo* const*, const kyvora::trunc::QuietContext&,
                                   kyvora::trunc::PersonVerdict*, unsigned char* const*);

// A four-lane judgement alone on four of the sample persons.
void FourLanes(benchmark::State& state, FourLaneJudge judge) {
    std::unique_ptr<SamplePersons> s(new SamplePersons(640, 480));
    if (!s->ok) {
        state.SkipWithError("the sample frame was not assessed");
        return;
    }
    const kyvora::trunc::QuietContext c = kyvora::trunc::MakeQuietContext(s->params, 640, 480, kyvora::trunc::BoundsOf(kyvora::trunc::InputsOf(s->params, 640, 480)));
    const ObjectInfo* four[4] = {&s->actions[0], &s->actions[1], &s->actions[2], &s->actions[3]};
    kyvora::trunc::PersonVerdict v[4];
    for (auto _ : state) {
        benchmark::DoNotOptimize(judge(four, c, v, nullptr));
        benchmark::DoNotOptimize(v);
        benchmark::ClobberMemory();
    }
}

void BM_TruncationFourLanes(benchmark::State& state) { FourLanes(state, &kyvora::trunc::JudgeFourQuietly); }
BENCHMARK(BM_TruncationFourLanes);
#endif

#if defined(KY_TRUNC_VEX)
// The same in the three-operand encoding, where the processor has AVX.
void BM_TruncationFourLanesVex(benchmark::State& state) {
    if (!kyvora::cpu::HasAvx()) {
        state.SkipWithError("no AVX");
        return;
    }
    FourLanes(state, &kyvora::trunc::JudgeFourQuietlyVex);
}
BENCHMARK(BM_TruncationFourLanesVex);
#endif

BENCHMARK(BM_TruncationFrame)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_TruncationCopiedFrame);
BENCHMARK(BM_TruncationRandomFrames)->Args({640, 480});
BENCHMARK(BM_TruncationJudged);
BENCHMARK(BM_TruncationKept);

// The library's log lines would bury the results: they are dropped before
// the benchmarks run.
[[maybe_unused]] const bool kLogsDropped = [] {
    __android_log_set_logger([](const struct __android_logger_data*, const char*) {});
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
