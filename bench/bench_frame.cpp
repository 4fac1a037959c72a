// Whole-frame cost: KyAlgoIntegrateInfo on a full frame (ten persons with
// faces and key points, ten person actions, ten animals, eleven other
// objects, five scene labels) and on an empty frame, at 640x480 and
// 1920x1080, next to the floor of the same frame: copying the 22447-byte
// input record plus summing the bytes of the hash region of the thumbnail
// with the fastest vector sum of the machine (BenchFloors.h). Then two empty
// frames plus KyAlgoSimilar against OpenCV's AverageHash computing two
// hashes and comparing them on the same planes (when built with OpenCV).
// And the assessment driver alone on the full 640x480 frame.
//
// Heap allocations are counted per frame through a malloc hook (glibc hosts
// without AddressSanitizer); the "allocs/frame" counter is -1 where the hook
// is not available.
#include <android/log.h>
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
#include "BenchSupport.h"
#include "assessment/FrameInfoAssessment.h"
#include "support/SampleFrames.h"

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

// A full frame of size W x H: every list at its capacity (the shared sample data).
// Its luma plane is moved to a 64-byte boundary (see kybench::Plane).
struct FullFrame {
    std::unique_ptr<kysample::SampleFrame> frame;
    kybench::Plane luma;
    const AlgoInput* input;

    FullFrame(int32_t W, int32_t H)
        : frame(kysample::MakeFullFrame(W, H)), luma(frame->luma.size()), input(&frame->in) {
        std::memcpy(luma.data(), frame->luma.data(), luma.size());
        frame->in.thumbnail = luma.data();
    }
};

// An empty frame: no subject, no scene label, only the luma plane.
struct EmptyFrame {
    std::unique_ptr<AlgoInput> input{new AlgoInput};
    kybench::Plane luma;

    EmptyFrame(int32_t W, int32_t H, uint32_t seed) : luma(static_cast<size_t>(W) * static_cast<size_t>(H)) {
        AlgoInput& in = *input;
        std::memset(&in, 0, sizeof(in));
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
    RunFrames(state, frame.input);
}

void BM_EmptyFrame(benchmark::State& state) {
    const EmptyFrame frame(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), 1);
    RunFrames(state, frame.input.get());
}

// A sparse frame, as most frames of a real stream: two persons with faces
// and key points, one scene label.
void BM_SparseFrame(benchmark::State& state) {
    const int32_t W = static_cast<int32_t>(state.range(0));
    const int32_t H = static_cast<int32_t>(state.range(1));
    const EmptyFrame frame(W, H, 3);
    AlgoInput& in = *frame.input;
    in.object.personCnt = 2;
    in.object.person[0] = kysample::Person(1, kysample::Box(W / 4, H / 5, W / 4 + W / 12, H / 5 + W / 12),
                                           kysample::Box(W / 5, H / 6, W / 5 + W / 5, H - H / 10), true, true, false);
    in.object.person[1] = kysample::Person(2, kysample::Box(W / 2 + W / 10, H / 4, W / 2 + W / 10 + W / 14, H / 4 + W / 14),
                                           kysample::Box(W / 2 + W / 20, H / 5, W / 2 + W / 4, H - H / 8), true, true, true);
    in.scene.cnt = 1;
    in.scene.entry[0].label = 108;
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
        std::memcpy(copy.get(), frame.input, sizeof(AlgoInput));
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

// The assessment driver alone (FrameInfoAssessment::IntegrateInfoAssessment)
// on the full 640x480 frame, its records and the input copy in the caches:
// the subject classification, the action assessment, the measures, the
// legality checks and the classes, without the input copy and the hash.
void BM_Assessment(benchmark::State& state) {
    const FullFrame frame(640, 480);
    auto fa = std::make_unique<kyvora::FrameInfoAssessment>();
    if (fa->Init(KY_SCENE_MODE_DEFAULT) != KY_OK) {
        state.SkipWithError("Init failed");
        return;
    }
    // The engine's private copy, which the driver may write.
    auto input = std::make_unique<AlgoInput>(*frame.input);
    std::unique_ptr<IntegrateInfo> info(new IntegrateInfo);
    std::memset(info.get(), 0, sizeof(IntegrateInfo));
    for (auto _ : state) {
        benchmark::DoNotOptimize(fa->IntegrateInfoAssessment(*input, *info));
        FreeBuffers(info.get());
        benchmark::ClobberMemory();
    }
    state.counters["mainPersons"] = info->mainPersonCnt;
    state.counters["mainAnimals"] = info->mainObjectCnt;
}

BENCHMARK(BM_Frame)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_EmptyFrame)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_SparseFrame)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_Floor)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_FloorPlainLoop)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_TwoEmptyFramesAndSimilar)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_Assessment);
#if defined(KYVORA_BENCH_OPENCV)
BENCHMARK(BM_OpenCvAverageHash)->Args({640, 480})->Args({1920, 1080});
#endif

int main(int argc, char** argv) { return kybench::RunQuietly(argc, argv); }
