// The face measures of the full 640x480 sample frame alone, on the faces,
// poses and animals the driver measures there: the average face score (and
// the area spread it starts from), the clarity, the poses, the animal
// verdicts and the face graph with its tree.
#include <android/log.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include <kyvora/kyvora.h>

#include "assessment/FrameInfoAssessment.h"
#include "BenchSupport.h"
#include "composition/FrameComposition.h"
#include "support/SampleFrames.h"

namespace {

struct FaceScene {
    kyvora::FaceInfo mainFaces[20];
    kyvora::FaceInfo faces[20];  // the main faces, then the animals' face records
    int32_t mainFaceNum = 0;
    int32_t faceNum = 0;
    int32_t mainPersons = 0;
    int32_t validNoMain = 0;
    int32_t noValidNoMain = 0;
    int32_t poses[KY_MAX_PERSON][3] = {};
    int32_t poseNum = 0;
    int32_t angle = 0;
    KyAnimal animals[KY_MAX_ANIMAL] = {};
    int32_t animalNum = 0;
    kyvora::FrameComposition fc;
};

FaceScene& FullFaces() {
    static FaceScene* scene = [] {
        auto* s = new FaceScene;
        const kybench::AssessedFrame assessed = kybench::AssessFullFrame(640, 480);
        const kyvora::FrameInfoAssessment* a = assessed.assessment.get();
        const IntegrateInfo& info = assessed.info;
        const kysample::SampleFrame* f = assessed.frame.get();
        s->mainFaceNum = info.faceNum;
        s->faceNum = info.faceNum + info.mainObjectCnt;
        s->mainPersons = info.mainPersonCnt;
        s->validNoMain = info.validNoMainCnt;
        s->noValidNoMain = info.noValidNoMainCnt;
        std::memcpy(s->mainFaces, a->mainFaces, sizeof(s->mainFaces));
        std::memcpy(s->faces, a->compositionFaces, sizeof(s->faces));
        s->angle = f->in.angle;
        s->poseNum = f->in.object.personCnt;
        for (int32_t i = 0; i < s->poseNum; ++i) {
            const KyPerson& p = f->in.object.person[i];
            s->poses[i][0] = p.pitch;
            s->poses[i][1] = p.yaw;
            s->poses[i][2] = p.roll;
        }
        s->animalNum = f->in.object.animalCnt;
        std::memcpy(s->animals, f->in.object.animal, sizeof(s->animals));
        s->fc.Init(KY_SCENE_MODE_DEFAULT);
        return s;
    }();
    return *scene;
}

void BM_FaceAreaStd(benchmark::State& state) {
    FaceScene& s = FullFaces();
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.fc.CalculateFaceAreaStd(s.mainFaces, s.mainFaceNum));
        benchmark::ClobberMemory();
    }
    state.counters["faces"] = s.mainFaceNum;
}

void BM_AvgFaceScore(benchmark::State& state) {
    FaceScene& s = FullFaces();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            s.fc.FrameAvgFaceScore(s.mainFaces, s.mainFaceNum, s.mainPersons, s.validNoMain, s.noValidNoMain));
        benchmark::ClobberMemory();
    }
    state.counters["faces"] = s.mainFaceNum;
}

void BM_FaceClarity(benchmark::State& state) {
    FaceScene& s = FullFaces();
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.fc.FrameFaceClarity(s.mainFaces, s.mainFaceNum));
        benchmark::ClobberMemory();
    }
}

// The argument: how many of the frame's poses (0: the call alone; below
// four, one group whose lanes past the count repeat a face).
void BM_FacePoses(benchmark::State& state) {
    FaceScene& s = FullFaces();
    const int32_t count = static_cast<int32_t>(state.range(0)) < s.poseNum ? static_cast<int32_t>(state.range(0)) : s.poseNum;
    float scores[KY_MAX_PERSON];
    uint8_t accept[KY_MAX_PERSON];
    uint8_t positive[KY_MAX_PERSON];
    for (auto _ : state) {
        s.fc.FacePosesSmoothQuiet(s.poses, count, s.angle, scores, accept, positive);
        benchmark::DoNotOptimize(scores);
        benchmark::DoNotOptimize(accept);
        benchmark::DoNotOptimize(positive);
        benchmark::ClobberMemory();
    }
    state.counters["faces"] = count;
}

void BM_AnimalFaces(benchmark::State& state) {
    FaceScene& s = FullFaces();
    uint8_t decorous[KY_MAX_ANIMAL];
    for (auto _ : state) {
        s.fc.AnimalFacesDecorousQuiet(s.animals, s.animalNum, decorous);
        benchmark::DoNotOptimize(decorous);
        benchmark::ClobberMemory();
    }
    state.counters["animals"] = s.animalNum;
}

// The face graph, the intimacy and the face tree (no object tree).
void BM_FaceIntimacyAndCloseness(benchmark::State& state) {
    FaceScene& s = FullFaces();
    for (auto _ : state) {
        float intimacy = 0.0f;
        float closeness = 0.0f;
        s.fc.FrameFaceIntimacyAndCloseness(s.faces, s.faceNum, intimacy, closeness);
        benchmark::DoNotOptimize(intimacy);
        benchmark::DoNotOptimize(closeness);
        benchmark::ClobberMemory();
    }
    state.counters["faces"] = s.faceNum;
}

// The score, the clarity, then the face graph with its tree, in the order
// the driver takes them: what of each chain the next measure overlaps.
void BM_FaceMeasuresInOrder(benchmark::State& state) {
    FaceScene& s = FullFaces();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            s.fc.FrameAvgFaceScore(s.mainFaces, s.mainFaceNum, s.mainPersons, s.validNoMain, s.noValidNoMain));
        benchmark::DoNotOptimize(s.fc.FrameFaceClarity(s.mainFaces, s.mainFaceNum));
        float intimacy = 0.0f;
        float closeness = 0.0f;
        s.fc.FrameFaceIntimacyAndCloseness(s.faces, s.faceNum, intimacy, closeness);
        benchmark::DoNotOptimize(intimacy);
        benchmark::DoNotOptimize(closeness);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_FaceAreaStd);
BENCHMARK(BM_AvgFaceScore);
BENCHMARK(BM_FaceClarity);
BENCHMARK(BM_FacePoses)->Arg(0)->Arg(1)->Arg(3)->Arg(4)->Arg(6)->Arg(10);
BENCHMARK(BM_AnimalFaces);
BENCHMARK(BM_FaceIntimacyAndCloseness);
BENCHMARK(BM_FaceMeasuresInOrder);

int main(int argc, char** argv) { return kybench::RunQuietly(argc, argv); }
