// Whole-frame cost: KyAlgoIntegrateInfo on a full frame (ten persons with
// faces and key points, ten person actions, ten animals, eleven other
// objects, five scene labels) and on an empty frame, at 640x480 and
// 1920x1080, next to the floor of the same frame: copying the 22447-byte
// input record plus summing the bytes of the hash region of the thumbnail
// with the fastest vector sum of the machine (BenchFloors.h). Then two empty
// frames plus KyAlgoSimilar against OpenCV's AverageHash computing two
// hashes and comparing them on the same planes (when built with OpenCV).
//
// Heap allocations are counted per frame through a malloc hook (glibc hosts
// without AddressSanitizer); the "allocs/frame" counter is -1 where the hook
// is not available.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <kyvora/kyvora.h>

#if defined(KYVORA_BENCH_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/img_hash.hpp>
#endif

#include "BenchFloors.h"

// ---- allocation counting ------------------------------------------------------
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define KY_BENCH_COUNT_ALLOCS 1
namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocs{0};
std::atomic<long> g_allocBytes{0};
inline void Note(size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) {
        g_allocs.fetch_add(1, std::memory_order_relaxed);
        g_allocBytes.fetch_add(static_cast<long>(n), std::memory_order_relaxed);
    }
}
}  // namespace
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
    Note(n);
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t s) {
    Note(n * s);
    return __libc_calloc(n, s);
}
void* realloc(void* p, size_t n) {
    Note(n);
    return __libc_realloc(p, n);
}
void* memalign(size_t a, size_t n) {
    Note(n);
    return __libc_memalign(a, n);
}
void* aligned_alloc(size_t a, size_t n) {
    Note(n);
    return __libc_memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n) {
    Note(n);
    void* p = __libc_memalign(a, n);
    if (p == nullptr) return 12;  // ENOMEM
    *out = p;
    return 0;
}
void free(void* p) { __libc_free(p); }
}
#endif

namespace {

// A full frame of size W x H: every list at its capacity.
struct FullFrame {
    std::unique_ptr<AlgoInput> input{new AlgoInput};
    std::vector<uint8_t> luma;
    std::vector<std::vector<float>> confs;

    FullFrame(int32_t W, int32_t H) {
        AlgoInput& in = *input;
        std::memset(&in, 0, sizeof(in));
        luma.resize(static_cast<size_t>(W) * static_cast<size_t>(H));
        for (size_t i = 0; i < luma.size(); ++i) luma[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
        in.width = W;
        in.height = H;
        in.thumbnail = luma.data();
        in.exposureTime = 8000;
        in.luxIndex = 250.0f;
        in.clarity = 80.0f;
        in.symmetryScore = 0.5f;
        in.currentFrameTime = 1000000000;
        in.frameTimeMs = 1000;

        // Ten persons side by side in two rows, each with a face and 14 key points.
        in.object.personCnt = KY_MAX_PERSON;
        const int32_t cellW = W / 6;
        const int32_t cellH = H / 3;
        for (int32_t i = 0; i < KY_MAX_PERSON; ++i) {
            KyPerson& p = in.object.person[i];
            const int32_t x0 = cellW / 2 + (i % 5) * cellW;
            const int32_t y0 = cellH / 3 + (i / 5) * cellH;
            p.personID = i + 1;
            p.hasBody = 1;
            p.hasFace = 1;
            p.isSmile = 1;
            p.isChild = i == 3 ? 1 : 0;
            p.isOpenEye = 1;
            p.isDecorous = 1;
            p.faceClarity = 70.0f + static_cast<float>(i);
            p.smileScore = 0.9f;
            p.openEyeScore = 0.95f;
            p.decorousScore = 0.9f;
            p.pitch = 2 * i - 5;
            p.yaw = 3 * i - 10;
            p.roll = i;
            const int32_t fw = cellW / 3;
            p.bodyBox = KyBox{x0, y0, x0 + cellW - 8, y0 + cellH + cellH / 2, i};
            p.faceBox = KyBox{x0 + fw, y0 + 4, x0 + 2 * fw, y0 + 4 + fw, i};
            p.faceArea = static_cast<float>(fw * fw);
            p.bodyArea = static_cast<float>((cellW - 8) * (cellH + cellH / 2));
            const float cx = static_cast<float>(x0 + cellW / 2);
            const float top = static_cast<float>(y0 + 4 + fw / 2);
            const float h = static_cast<float>(cellH + cellH / 2);
            for (int32_t k = 0; k < KY_BODY_KPOINT_NUM; ++k) {
                const float dx = (k % 2 == 0 ? -1.0f : 1.0f) * static_cast<float>(cellW) * 0.2f * (k >= 2 ? 1.0f : 0.0f);
                p.bodyKPoints[k] = KyKeyPoint{cx + dx, top + h * static_cast<float>(k) / 15.0f, 0.8f};
            }
        }

        // Ten person actions: the same persons, eight classes each.
        in.action.isSport = 1;
        in.action.count = KY_MAX_ACTION;
        for (int32_t i = 0; i < KY_MAX_ACTION; ++i) {
            KyPersonAction& e = in.action.entry[i];
            std::memcpy(&e.person, &in.object.person[i], sizeof(KyPerson));
            confs.emplace_back(8, 0.05f);
            confs.back()[static_cast<size_t>(1 + i % 7)] = 0.6f + 0.03f * static_cast<float>(i);
            e.clsNum = 8;
            e.hasActionFace = static_cast<uint8_t>(i % 2);
        }

        // Ten animals with face and body boxes, then their action entries.
        in.object.animalCnt = KY_MAX_ANIMAL;
        in.animalAction.isAnimalSport = 1;
        in.animalAction.count = KY_MAX_ANIMAL_ACTION;
        for (int32_t i = 0; i < KY_MAX_ANIMAL; ++i) {
            KyAnimal& a = in.object.animal[i];
            const int32_t x0 = W / 5 + (i % 5) * (W / 8);
            const int32_t y0 = H / 4 + (i / 5) * (H / 4);
            const int32_t s = W / 14;
            a.objectID = 100 + i;
            a.objectCls = i % 2;
            a.hasBody = 1;
            a.hasFace = 1;
            a.faceBox = KyBox{x0, y0, x0 + s, y0 + s, i};
            a.bodyBox = KyBox{x0 - s / 2, y0, x0 + 2 * s, y0 + 2 * s, i};
            for (int32_t k = 0; k < 19; ++k) {
                a.keyPoints[k] = KyKeyPoint{static_cast<float>(x0 + (k * s) / 19), static_cast<float>(y0 + s / 2), 0.9f};
            }
            KyAnimalAction& e = in.animalAction.entry[i];
            std::memcpy(&e.animal, &a, sizeof(KyAnimal));
            confs.emplace_back(1, 0.5f + 0.04f * static_cast<float>(i));
            e.clsNum = 1;
        }
        for (int32_t i = 0; i < KY_MAX_ACTION; ++i) in.action.entry[i].confList = confs[static_cast<size_t>(i)].data();
        for (int32_t i = 0; i < KY_MAX_ANIMAL_ACTION; ++i) {
            in.animalAction.entry[i].confList = confs[static_cast<size_t>(KY_MAX_ACTION + i)].data();
        }

        in.object.otherCnt = KY_MAX_OTHER;
        for (int32_t i = 0; i < KY_MAX_OTHER; ++i) {
            KyOtherObject& o = in.object.other[i];
            o.objectID = 200 + i;
            o.objectCls = i;
            o.box = KyBox{W / 4 + 10 * i, H / 4 + 5 * i, W / 2 + 10 * i, H / 2 + 5 * i, i};
        }

        in.scene.cnt = KY_MAX_SCENE;
        const int32_t labels[KY_MAX_SCENE] = {1, 5, 13, 60, 121};
        for (int32_t i = 0; i < KY_MAX_SCENE; ++i) in.scene.entry[i].label = labels[i];
    }
};

// An empty frame: no subject, no scene label, only the luma plane.
struct EmptyFrame {
    std::unique_ptr<AlgoInput> input{new AlgoInput};
    std::vector<uint8_t> luma;

    EmptyFrame(int32_t W, int32_t H, uint32_t seed) {
        AlgoInput& in = *input;
        std::memset(&in, 0, sizeof(in));
        luma.resize(static_cast<size_t>(W) * static_cast<size_t>(H));
        std::mt19937 rng(seed);
        for (uint8_t& p : luma) p = static_cast<uint8_t>(rng() >> 24);
        in.width = W;
        in.height = H;
        in.thumbnail = luma.data();
        in.exposureTime = 8000;
        in.luxIndex = 250.0f;
        in.clarity = 80.0f;
        in.currentFrameTime = 1000000000 + static_cast<int64_t>(seed) * 33000000;
        in.frameTimeMs = 1000 + static_cast<int64_t>(seed) * 33;
    }
};

// The host frees the two buffers of every frame.
void FreeBuffers(IntegrateInfo* info) {
    std::free(info->confList);
    std::free(info->animalConfList);
    info->confList = nullptr;
    info->animalConfList = nullptr;
}

// KyAlgoIntegrateInfo on one input again and again, with the heap
// allocations of the last call as counters.
void RunFrames(benchmark::State& state, const AlgoInput* input) {
    void* handle = nullptr;
    if (KyAlgoInit(&handle, 72) != 1 || handle == nullptr) {
        state.SkipWithError("KyAlgoInit failed");
        return;
    }
    std::unique_ptr<IntegrateInfo> info(new IntegrateInfo);
    std::memset(info.get(), 0, sizeof(IntegrateInfo));
    const int32_t first = KyAlgoIntegrateInfo(handle, input, info.get());
    FreeBuffers(info.get());
    if (first != 1) {
        state.SkipWithError("KyAlgoIntegrateInfo did not answer 1");
        KyAlgoDeInit(handle);
        return;
    }
    long allocs = 0;
    long allocBytes = 0;
    for (auto _ : state) {
#ifdef KY_BENCH_COUNT_ALLOCS
        g_allocs.store(0, std::memory_order_relaxed);
        g_allocBytes.store(0, std::memory_order_relaxed);
        g_counting.store(true, std::memory_order_relaxed);
#endif
        benchmark::DoNotOptimize(KyAlgoIntegrateInfo(handle, input, info.get()));
#ifdef KY_BENCH_COUNT_ALLOCS
        g_counting.store(false, std::memory_order_relaxed);
        allocs = g_allocs.load(std::memory_order_relaxed);
        allocBytes = g_allocBytes.load(std::memory_order_relaxed);
#endif
        FreeBuffers(info.get());
        benchmark::ClobberMemory();
    }
#ifdef KY_BENCH_COUNT_ALLOCS
    state.counters["allocs/frame"] = static_cast<double>(allocs);
    state.counters["allocBytes/frame"] = static_cast<double>(allocBytes);
#else
    state.counters["allocs/frame"] = -1.0;
    (void)allocs;
    (void)allocBytes;
#endif
    state.counters["mainPersons"] = info->mainPersonCnt;
    state.counters["autoCls"] = info->autoCls;
    KyAlgoDeInit(handle);
}

void BM_Frame(benchmark::State& state) {
    const FullFrame frame(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    RunFrames(state, frame.input.get());
}

void BM_EmptyFrame(benchmark::State& state) {
    const EmptyFrame frame(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), 1);
    RunFrames(state, frame.input.get());
}

// The floor: the one record copy and one pass over the hash region that any
// frame needs, with the given byte sum.
void Floor(benchmark::State& state, kybench::RegionSumFn sum) {
    const int32_t W = static_cast<int32_t>(state.range(0));
    const int32_t H = static_cast<int32_t>(state.range(1));
    const FullFrame frame(W, H);
    std::unique_ptr<AlgoInput> copy(new AlgoInput);
    const kybench::Region region = kybench::HashRegion(W, H);
    for (auto _ : state) {
        std::memcpy(copy.get(), frame.input.get(), sizeof(AlgoInput));
        benchmark::ClobberMemory();
        benchmark::DoNotOptimize(sum(copy->thumbnail, static_cast<size_t>(W), region));
    }
}

// With the fastest vector byte sum of this machine: the floor of the ratios.
void BM_Floor(benchmark::State& state) {
    const char* name = "";
    const kybench::RegionSumFn sum = kybench::Best(&name);
    Floor(state, sum);
    state.SetLabel(name);
}

// With a plain byte loop, for comparison.
void BM_FloorPlainLoop(benchmark::State& state) { Floor(state, kybench::PlainSum); }

// ---- a pair of frames: our integration and similarity against OpenCV's
// average hash on the same two luma planes ----------------------------------

// Two empty frames integrated and compared, as a host does for every new
// frame against the last kept one (here both frames anew).
void BM_TwoEmptyFramesAndSimilar(benchmark::State& state) {
    const int32_t W = static_cast<int32_t>(state.range(0));
    const int32_t H = static_cast<int32_t>(state.range(1));
    const EmptyFrame a(W, H, 1);
    const EmptyFrame b(W, H, 2);
    void* handle = nullptr;
    if (KyAlgoInit(&handle, 72) != 1 || handle == nullptr) {
        state.SkipWithError("KyAlgoInit failed");
        return;
    }
    std::unique_ptr<IntegrateInfo> ia(new IntegrateInfo);
    std::unique_ptr<IntegrateInfo> ib(new IntegrateInfo);
    std::memset(ia.get(), 0, sizeof(IntegrateInfo));
    std::memset(ib.get(), 0, sizeof(IntegrateInfo));
    uint8_t similar = 0;
    int32_t distance = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(KyAlgoIntegrateInfo(handle, a.input.get(), ia.get()));
        benchmark::DoNotOptimize(KyAlgoIntegrateInfo(handle, b.input.get(), ib.get()));
        benchmark::DoNotOptimize(KyAlgoSimilar(handle, ia.get(), ib.get(), &similar, &distance, 0, 0));
        benchmark::DoNotOptimize(distance);
        FreeBuffers(ia.get());
        FreeBuffers(ib.get());
        benchmark::ClobberMemory();
    }
    state.counters["distance"] = distance;
    KyAlgoDeInit(handle);
}

#if defined(KYVORA_BENCH_OPENCV)
// OpenCV's img_hash::AverageHash: two hashes of the same planes (wrapped,
// not copied) and their comparison.
void BM_OpenCvAverageHash(benchmark::State& state) {
    const int32_t W = static_cast<int32_t>(state.range(0));
    const int32_t H = static_cast<int32_t>(state.range(1));
    EmptyFrame a(W, H, 1);
    EmptyFrame b(W, H, 2);
    const cv::Mat ma(H, W, CV_8UC1, a.luma.data());
    const cv::Mat mb(H, W, CV_8UC1, b.luma.data());
    const cv::Ptr<cv::img_hash::AverageHash> hasher = cv::img_hash::AverageHash::create();
    cv::Mat ha;
    cv::Mat hb;
    double distance = 0.0;
    for (auto _ : state) {
        hasher->compute(ma, ha);
        hasher->compute(mb, hb);
        distance = hasher->compare(ha, hb);
        benchmark::DoNotOptimize(distance);
        benchmark::ClobberMemory();
    }
    state.counters["distance"] = distance;
}
#endif

}  // namespace

BENCHMARK(BM_Frame)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_EmptyFrame)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_Floor)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_FloorPlainLoop)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_TwoEmptyFramesAndSimilar)->Args({640, 480})->Args({1920, 1080});
#if defined(KYVORA_BENCH_OPENCV)
BENCHMARK(BM_OpenCvAverageHash)->Args({640, 480})->Args({1920, 1080});
#endif

BENCHMARK_MAIN();
