// The composition geometry of the full 640x480 sample frame alone: the
// layout distances (one measure after another, and in one pass), the spread,
// the object graph fill and the closeness trees, on the frame's own subjects
// and faces; the graph and the trees in each form (the argument: 0 portable,
// 1 SSE2, 2 AVX; a form the machine lacks runs the portable one).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include <kyvora/kyvora.h>

#include "BenchSupport.h"
#include "assessment/FrameInfoAssessment.h"
#include "composition/FrameComposition.h"
#include "composition/LayoutKernels.h"
#include "support/SampleFrames.h"

namespace {

struct Scene {
    kyvora::ObjectInfo objects[20];
    kyvora::FaceInfo faces[20];
    int32_t objectNum = 0;
    int32_t faceNum = 0;
    kyvora::FrameComposition fc;
};

// The subjects and faces the driver measures on the full frame.
Scene& FullScene() {
    static Scene* scene = [] {
        auto* s = new Scene;
        const kybench::AssessedFrame assessed = kybench::AssessFullFrame(640, 480);
        const kyvora::FrameInfoAssessment* a = assessed.assessment.get();
        const IntegrateInfo& info = assessed.info;
        s->objectNum = info.mainPersonCnt + info.mainObjectCnt;
        s->faceNum = info.faceNum + info.mainObjectCnt;
        std::memcpy(s->objects, a->compositionObjects, sizeof(s->objects));
        std::memcpy(s->faces, a->compositionFaces, sizeof(s->faces));
        s->fc.Init(KY_SCENE_MODE_DEFAULT);
        return s;
    }();
    return *scene;
}

void BM_LayoutRules(benchmark::State& state) {
    Scene& s = FullScene();
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.fc.InterestPointsToObjectDis(s.objects, s.objectNum, 480, 640));
        benchmark::DoNotOptimize(s.fc.CenterToObjectDis(s.objects, s.objectNum, 480, 640));
        benchmark::DoNotOptimize(s.fc.RulesOfThirdToObjectDis(s.objects, s.objectNum, 480, 640));
        benchmark::DoNotOptimize(s.fc.RulesOfDiagonalToObjectDis(s.objects, s.objectNum, 480, 640));
        benchmark::ClobberMemory();
    }
    state.counters["objects"] = s.objectNum;
}

// The same four measures in the one pass the driver takes without lines.
void BM_LayoutRulesOnePass(benchmark::State& state) {
    Scene& s = FullScene();
    float out[4];
    for (auto _ : state) {
        kyvora::layout::LayoutMeasures(kyvora::graph::BestKernel(), s.objects, s.objectNum, 480, 640, out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.counters["objects"] = s.objectNum;
}

// The one pass with the spread alongside, as the driver takes them without
// lines; against BM_LayoutRulesOnePass + BM_Spread.
void BM_LayoutRulesOnePassAndSpread(benchmark::State& state) {
    Scene& s = FullScene();
    float out[4];
    float pair[2];
    for (auto _ : state) {
        kyvora::layout::LayoutMeasures(kyvora::graph::BestKernel(), s.objects, s.objectNum, 480, 640, out, pair);
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(pair);
        benchmark::ClobberMemory();
    }
    state.counters["objects"] = s.objectNum;
}

// The same on the frame's first 1, 2 or 3 subjects: in a frame with few
// subjects the pass is short, and the frame size's constants weigh most.
void BM_LayoutRulesFewSubjects(benchmark::State& state) {
    Scene& s = FullScene();
    const int32_t n = static_cast<int32_t>(state.range(0));
    float out[4];
    float pair[2];
    for (auto _ : state) {
        kyvora::layout::LayoutMeasures(kyvora::graph::BestKernel(), s.objects, n, 480, 640, out, pair);
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(pair);
        benchmark::ClobberMemory();
    }
    state.counters["objects"] = n;
}

// The mass points of the frame's subjects taken as persons (a copy: the
// scene's own mass points stay as the driver left them).
void BM_MassPointForPerson(benchmark::State& state) {
    Scene& s = FullScene();
    static kyvora::ObjectInfo persons[20];
    std::memcpy(persons, s.objects, sizeof(persons));
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.fc.MassPointForPerson(persons, s.objectNum));
        benchmark::ClobberMemory();
    }
    state.counters["objects"] = s.objectNum;
}

// The mass points of the frame's main persons, as the driver takes them (a
// copy of the assessed records).
void BM_MassPointForMainPersons(benchmark::State& state) {
    static kyvora::ObjectInfo persons[10];
    static kyvora::FrameComposition fc;
    static const int32_t count = [] {
        const kybench::AssessedFrame assessed = kybench::AssessFullFrame(640, 480);
        std::memcpy(persons, assessed.assessment->mainPersons, sizeof(persons));
        fc.Init(KY_SCENE_MODE_DEFAULT);
        return assessed.info.mainPersonCnt;
    }();
    for (auto _ : state) {
        benchmark::DoNotOptimize(fc.MassPointForPerson(persons, count));
        benchmark::ClobberMemory();
    }
    state.counters["persons"] = count;
}

// The mass points of the frame's subjects taken as animals (a copy, as above).
void BM_MassPointForObject(benchmark::State& state) {
    Scene& s = FullScene();
    static kyvora::ObjectInfo animals[20];
    std::memcpy(animals, s.objects, sizeof(animals));
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.fc.MassPointForObject(animals, s.objectNum));
        benchmark::ClobberMemory();
    }
    state.counters["objects"] = s.objectNum;
}

void BM_Spread(benchmark::State& state) {
    Scene& s = FullScene();
    float pair[2];
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.fc.MultiObjectPositionStdDeviation(s.objects, s.objectNum, 480, 640, pair, 2));
        benchmark::ClobberMemory();
    }
}

void BM_ObjectGraphFill(benchmark::State& state) {
    Scene& s = FullScene();
    const auto kernel = static_cast<kyvora::graph::Kernel>(state.range(0));
    for (auto _ : state) {
        s.fc.mObjectGraphMatrix = kyvora::GraphMatrix{};
        kyvora::graph::FillPointGraph(kernel, s.fc.mObjectGraphMatrix, s.objects[0].massPoint, sizeof(kyvora::ObjectInfo),
                                      s.objectNum);
        benchmark::ClobberMemory();
    }
}

// The fill the driver takes, over the graph the last one left (no clear):
// on the frame's mass points (on the half-pixel grid), and (second argument
// 1) on the same points a third of a pixel off, as key point means may be.
void BM_ObjectGraphRefill(benchmark::State& state) {
    Scene& s = FullScene();
    const auto kernel = static_cast<kyvora::graph::Kernel>(state.range(0));
    static kyvora::ObjectInfo points[20];
    std::memcpy(points, s.objects, sizeof(points));
    if (state.range(1) != 0) {
        for (kyvora::ObjectInfo& o : points) o.massPoint[0] += 1.0f / 3.0f;
    }
    for (auto _ : state) {
        kyvora::graph::RefillPointGraph(kernel, s.fc.mObjectGraphMatrix, points[0].massPoint,
                                        sizeof(kyvora::ObjectInfo), s.objectNum);
        benchmark::ClobberMemory();
    }
}

void BM_TwoTrees(benchmark::State& state) {
    Scene& s = FullScene();
    const auto kernel = static_cast<kyvora::graph::Kernel>(state.range(0));
    float c = 0.0f;
    float i = 0.0f;
    float f = 0.0f;
    s.fc.FillObjectPositionGraph(s.objects, s.objectNum, c);
    s.fc.FrameFaceIntimacyAndCloseness(s.faces, s.faceNum, i, f);
    for (auto _ : state) {
        float a = 0.0f;
        float b = 0.0f;
        kyvora::graph::TwoAvgMinSpanningTreeEdges(kernel, s.fc.mFaceGraphMatrix, s.faceNum, s.fc.mObjectGraphMatrix,
                                                  s.objectNum, a, b);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::ClobberMemory();
    }
    state.counters["faces"] = s.faceNum;
}

void BM_OneTree(benchmark::State& state) {
    Scene& s = FullScene();
    const auto kernel = static_cast<kyvora::graph::Kernel>(state.range(0));
    float c = 0.0f;
    s.fc.FillObjectPositionGraph(s.objects, s.objectNum, c);
    for (auto _ : state) {
        benchmark::DoNotOptimize(kyvora::graph::AvgMinSpanningTreeEdge(kernel, s.fc.mObjectGraphMatrix, s.objectNum));
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_LayoutRules);
BENCHMARK(BM_LayoutRulesOnePass);
BENCHMARK(BM_LayoutRulesOnePassAndSpread);
BENCHMARK(BM_LayoutRulesFewSubjects)->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(BM_Spread);
BENCHMARK(BM_MassPointForPerson);
BENCHMARK(BM_MassPointForMainPersons);
BENCHMARK(BM_MassPointForObject);
BENCHMARK(BM_ObjectGraphFill)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_ObjectGraphRefill)->ArgsProduct({{0, 1, 2}, {0, 1}});
BENCHMARK(BM_OneTree)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_TwoTrees)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK_MAIN();
