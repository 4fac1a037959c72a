// Whole-frame cost: KyAlgoIntegrateInfo on a full frame (ten persons with
// faces and key points, ten person actions, ten animals, eleven other
// objects, five scene labels) at 640x480 and 1920x1080, next to the floor of
// the same frame: copying the 22447-byte input record plus summing the bytes
// of the hash region of the thumbnail.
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
#include <vector>

#include <kyvora/kyvora.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

void BM_Frame(benchmark::State& state) {
    const int32_t W = static_cast<int32_t>(state.range(0));
    const int32_t H = static_cast<int32_t>(state.range(1));
    FullFrame frame(W, H);
    void* handle = nullptr;
    if (KyAlgoInit(&handle, 72) != 1 || handle == nullptr) {
        state.SkipWithError("KyAlgoInit failed");
        return;
    }
    std::unique_ptr<IntegrateInfo> info(new IntegrateInfo);
    std::memset(info.get(), 0, sizeof(IntegrateInfo));
    const int32_t first = KyAlgoIntegrateInfo(handle, frame.input.get(), info.get());
    std::free(info->confList);
    std::free(info->animalConfList);
    info->confList = nullptr;
    info->animalConfList = nullptr;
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
        benchmark::DoNotOptimize(KyAlgoIntegrateInfo(handle, frame.input.get(), info.get()));
#ifdef KY_BENCH_COUNT_ALLOCS
        g_counting.store(false, std::memory_order_relaxed);
        allocs = g_allocs.load(std::memory_order_relaxed);
        allocBytes = g_allocBytes.load(std::memory_order_relaxed);
#endif
        // The host frees the two buffers of every frame.
        std::free(info->confList);
        std::free(info->animalConfList);
        info->confList = nullptr;
        info->animalConfList = nullptr;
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

// Sum of n bytes at memory speed: SSE2 sums of absolute differences where
// available, else eight bytes a step in 16-bit lanes.
uint64_t RowSum(const uint8_t* p, int32_t n) {
    uint64_t sum = 0;
    int32_t i = 0;
#if defined(__SSE2__)
    __m128i acc = _mm_setzero_si128();
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(v, zero));
    }
    sum += static_cast<uint64_t>(_mm_cvtsi128_si64(acc)) +
           static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc)));
#else
    while (i + 8 <= n) {
        uint64_t lanes = 0;
        for (int32_t k = 0; k < 128 && i + 8 <= n; ++k, i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            lanes += (w & 0x00FF00FF00FF00FFull) + ((w >> 8) & 0x00FF00FF00FF00FFull);
        }
        for (int s = 0; s < 4; ++s) sum += (lanes >> (16 * s)) & 0xFFFFu;
    }
#endif
    for (; i < n; ++i) sum += p[i];
    return sum;
}

// The floor: the one record copy and one pass over the hash region that any
// frame needs.
void BM_Floor(benchmark::State& state) {
    const int32_t W = static_cast<int32_t>(state.range(0));
    const int32_t H = static_cast<int32_t>(state.range(1));
    FullFrame frame(W, H);
    std::unique_ptr<AlgoInput> copy(new AlgoInput);
    const int32_t x0 = static_cast<int32_t>(static_cast<float>(W) * 0.2f);
    const int32_t y0 = static_cast<int32_t>(static_cast<float>(H) * 0.2f);
    const int32_t cw = static_cast<int32_t>(static_cast<float>(W) * 0.6f / 12.0f);
    const int32_t ch = static_cast<int32_t>(static_cast<float>(H) * 0.6f / 12.0f);
    for (auto _ : state) {
        std::memcpy(copy.get(), frame.input.get(), sizeof(AlgoInput));
        benchmark::ClobberMemory();
        uint64_t sum = 0;
        const uint8_t* src = copy->thumbnail;
        for (int32_t y = y0; y < y0 + 12 * ch; ++y) {
            sum += RowSum(src + static_cast<size_t>(y) * static_cast<size_t>(W) + x0, 12 * cw);
        }
        benchmark::DoNotOptimize(sum);
    }
}

// The same floor with a plain byte loop, for comparison with a hash that
// does not vectorise.
void BM_FloorPlainLoop(benchmark::State& state) {
    const int32_t W = static_cast<int32_t>(state.range(0));
    const int32_t H = static_cast<int32_t>(state.range(1));
    FullFrame frame(W, H);
    std::unique_ptr<AlgoInput> copy(new AlgoInput);
    const int32_t x0 = static_cast<int32_t>(static_cast<float>(W) * 0.2f);
    const int32_t y0 = static_cast<int32_t>(static_cast<float>(H) * 0.2f);
    const int32_t cw = static_cast<int32_t>(static_cast<float>(W) * 0.6f / 12.0f);
    const int32_t ch = static_cast<int32_t>(static_cast<float>(H) * 0.6f / 12.0f);
    for (auto _ : state) {
        std::memcpy(copy.get(), frame.input.get(), sizeof(AlgoInput));
        benchmark::ClobberMemory();
        uint32_t sum = 0;
        const uint8_t* src = copy->thumbnail;
        for (int32_t y = y0; y < y0 + 12 * ch; ++y) {
            const uint8_t* row = src + static_cast<size_t>(y) * static_cast<size_t>(W);
            for (int32_t x = x0; x < x0 + 12 * cw; ++x) sum += row[x];
        }
        benchmark::DoNotOptimize(sum);
    }
}

}  // namespace

BENCHMARK(BM_Frame)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_Floor)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_FloorPlainLoop)->Args({640, 480})->Args({1920, 1080});

BENCHMARK_MAIN();
