// The average hash (with the chosen kernel and with each kernel) next to
// byte sums of the same region (the memory floor: BenchFloors.h),
// the packed hash distance next to its element-wise definition, and
// KyAlgoSimilar end to end.
#include <android/log.h>
#include <benchmark/benchmark.h>

#include <kyvora/kyvora.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "BenchFloors.h"
#include "BenchSupport.h"
#include "engine/AverageHash.h"
#include "engine/HashDistance.h"
#include "engine/Kyvora.h"

namespace {

using kyvora::AverageHash;
using kyvora::HashDistance;
using kyvora::Kyvora;

// The fixed seed makes two calls of the same size return the same bytes, so the hash benchmarks
// and the byte sums read identical images. The plane has no row padding: a row is w bytes, which
// is why callers pass w as the stride. Each pixel keeps the low eight bits of one generator
// output.
kybench::Plane RandomLuma(int32_t w, int32_t h) {
    std::mt19937 rng(42);
    kybench::Plane img(static_cast<size_t>(w) * h);
    for (uint8_t& p : img) p = static_cast<uint8_t>(rng());
    return img;
}

void BM_AHash12x12(benchmark::State& state) {
    const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
    const kybench::Plane img = RandomLuma(w, h);
    int32_t hash[144];
    for (auto _ : state) {
        benchmark::DoNotOptimize(Kyvora::AHash12x12(img.data(), w, h, hash));
        benchmark::ClobberMemory();
    }
    // The geometry is fetched again after the loop, only to count the bytes, so it adds nothing to
    // the measured time.
    const AverageHash::Geometry g = AverageHash::GetGeometry(w, h);
    // The region is 12 by 12 cells of cw by ch pixels, one byte each; cells of 40 by 30 would give
    // 12 * 40 * 12 * 30 = 172800 bytes per iteration. The int64_t factor keeps the product in 64
    // bits.
    state.SetBytesProcessed(state.iterations() * int64_t{12} * g.cw * 12 * g.ch);
    state.SetLabel(AverageHash::KernelName(AverageHash::BestKernel()));
}

// The cell values with each kernel this machine runs (range 2: the kernel).
void BM_AHashKernel(benchmark::State& state) {
    const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
    const auto kernel = static_cast<AverageHash::Kernel>(state.range(2));
    // KernelArgs registers only kernels that pass this same test, so the check matters for
    // arguments added another way. SkipWithError does not leave the function, hence the return.
    if (!AverageHash::KernelAvailable(kernel)) {
        state.SkipWithError("kernel not available on this machine");
        return;
    }
    const kybench::Plane img = RandomLuma(w, h);
    // Computed before the loop, so the timing covers the cell values alone, while BM_AHash12x12
    // times the whole hash call.
    const AverageHash::Geometry g = AverageHash::GetGeometry(w, h);
    int32_t cells[144];
    for (auto _ : state) {
        AverageHash::CellValuesWith(kernel, img.data(), w, g, cells);
        benchmark::DoNotOptimize(cells);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t{12} * g.cw * 12 * g.ch);
    state.SetLabel(AverageHash::KernelName(kernel));
}

// Shared body of the byte sum benchmarks that differ only in the sum they pass. The call goes
// through a function pointer, and the region is worked out once, before timing.
void RegionSum(benchmark::State& state, kybench::RegionSumFn sum) {
    const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
    const kybench::Plane img = RandomLuma(w, h);
    const kybench::Region r = kybench::HashRegion(w, h);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sum(img.data(), static_cast<size_t>(w), r));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(r.width * r.height));
}

// The floor: every byte of the hash region read once and added with the
// fastest vector sum this machine runs.
void BM_RegionByteSumSimd(benchmark::State& state) {
    const char* name = "";
    const kybench::RegionSumFn sum = kybench::Best(&name);
    RegionSum(state, sum);
    // Set after RegionSum returns, since the shared body sets no label itself.
    state.SetLabel(name);
}

// The same with one plain loop per row, and (x86-64) with SSE2 only.
void BM_RegionByteSum(benchmark::State& state) { RegionSum(state, kybench::PlainSum); }

// Rows written as 16-lane blocks, which the compiler vectorises at the
// default optimisation level (the old floor).
void BM_RegionByteSumLanes(benchmark::State& state) {
    const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
    const kybench::Plane img = RandomLuma(w, h);
    const AverageHash::Geometry g = AverageHash::GetGeometry(w, h);
    const size_t rowLen = static_cast<size_t>(12) * g.cw;
    for (auto _ : state) {
        uint64_t sum = 0;
        for (int32_t y = g.y0; y < g.y0 + 12 * g.ch; ++y) {
            const uint8_t* row = img.data() + static_cast<size_t>(y) * w + g.x0;
            // Sixteen separate 32-bit sums let a block be added lane by lane. They restart with
            // each row, so they stay small: a row of 1920 bytes adds at most 120 * 255 = 30600 to
            // a lane.
            uint32_t acc[16] = {};
            size_t x = 0;
            for (; x + 16 <= rowLen; x += 16)
                for (int t = 0; t < 16; ++t) acc[t] += row[x + t];
            uint32_t s = 0;
            for (int t = 0; t < 16; ++t) s += acc[t];
            // Adds the bytes left after the last full block. A row of 636 bytes has 39 blocks
            // covering 624, and the remaining 12 are added here one by one.
            for (; x < rowLen; ++x) s += row[x];
            sum += s;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(rowLen) * 12 * g.ch);
}

// Apply calls this while the benchmarks are being registered, before main runs. Each available
// kernel gets both frame sizes, with its index as the third argument, which BM_AHashKernel reads
// as range(2).
void KernelArgs(benchmark::internal::Benchmark* b) {
    for (int32_t k = 0; k < AverageHash::kKernelCount; ++k) {
        if (!AverageHash::KernelAvailable(static_cast<AverageHash::Kernel>(k))) continue;
        b->Args({640, 480, k});
        b->Args({1920, 1080, k});
    }
}

BENCHMARK(BM_AHash12x12)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_AHashKernel)->Apply(KernelArgs);
BENCHMARK(BM_RegionByteSumSimd)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_RegionByteSum)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_RegionByteSumLanes)->Args({640, 480})->Args({1920, 1080});
#if defined(__x86_64__)
void BM_RegionByteSumSse2(benchmark::State& state) { RegionSum(state, kybench::Sse2Sum); }
BENCHMARK(BM_RegionByteSumSse2)->Args({640, 480})->Args({1920, 1080});
#endif

// ---- hash distance --------------------------------------------------------

std::vector<std::vector<int32_t>> RandomHashes(size_t n) {
    std::mt19937 rng(7);
    std::vector<std::vector<int32_t>> out(n, std::vector<int32_t>(144));
    // Each hash is 144 values of 0 or 1, taken from the lowest generator bit. The fixed seed gives
    // the packed and the element-wise benchmarks the same hashes to compare.
    for (auto& h : out)
        for (int32_t& v : h) v = static_cast<int32_t>(rng() & 1u);
    return out;
}

// D term by term, as defined.
int32_t FormulaD(const int32_t* a, const int32_t* b) {
    // 144 is the largest distance two hashes of zeros and ones can have, so it is a valid starting
    // minimum.
    int32_t d = 144;
    // Shifts run from 0 to 71, so at least 73 elements still overlap at the last one.
    for (int32_t k = 0; k < 72; ++k) {
        const int32_t n = 144 - k;
        int32_t s1 = 0, s2 = 0;
        for (int32_t i = 0; i < n; ++i) {
            // s1 slides a against b and s2 slides b against a, which covers both directions; at
            // shift 0 the two sums are equal.
            s1 += std::abs(a[i + k] - b[i]);
            s2 += std::abs(b[i + k] - a[i]);
        }
        // Scales a sum over n elements up to the full 144, so that short overlaps do not win
        // merely by having fewer terms. At k = 48, n is 96 and f is 1.5: a sum of 31 becomes 46.5,
        // which the cast cuts to 46 before the minimum is taken.
        const float f = 144.0f / static_cast<float>(n);
        d = std::min(d, std::min(static_cast<int32_t>(f * static_cast<float>(s1)),
                                 static_cast<int32_t>(f * static_cast<float>(s2))));
    }
    return d;
}

void BM_HashDistance(benchmark::State& state) {
    const auto hashes = RandomHashes(64);
    size_t i = 0;
    for (auto _ : state) {
        // Compares neighbours in a ring of 64 hashes, the last with the first. The mask replaces a
        // modulo, which works only because 64 is a power of two; another count needs another
        // index.
        benchmark::DoNotOptimize(HashDistance::Distance(hashes[i & 63].data(), hashes[(i + 1) & 63].data()));
        ++i;
    }
}

void BM_HashDistanceFormula(benchmark::State& state) {
    const auto hashes = RandomHashes(64);
    size_t i = 0;
    for (auto _ : state) {
        // Same pairs in the same order as BM_HashDistance, so the two times compare directly. One
        // call takes 2 * 7812 = 15624 absolute differences over the 72 shifts.
        benchmark::DoNotOptimize(FormulaD(hashes[i & 63].data(), hashes[(i + 1) & 63].data()));
        ++i;
    }
}

// The packed comparison alone, on hashes packed beforehand.
void BM_HashDistancePackedOnly(benchmark::State& state) {
    const auto hashes = RandomHashes(64);
    std::vector<HashDistance::Packed> packed(64);
    for (size_t i = 0; i < 64; ++i) HashDistance::Pack(hashes[i].data(), &packed[i]);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(HashDistance::PackedDistance(packed[i & 63], packed[(i + 1) & 63]));
        ++i;
    }
}

// The packed comparison with each kernel this machine runs (range 0: the kernel).
void BM_HashDistanceKernel(benchmark::State& state) {
    const auto kernel = static_cast<HashDistance::Kernel>(state.range(0));
    if (!HashDistance::KernelAvailable(kernel)) {
        state.SkipWithError("kernel not available on this machine");
        return;
    }
    const auto hashes = RandomHashes(64);
    std::vector<HashDistance::Packed> packed(64);
    for (size_t i = 0; i < 64; ++i) HashDistance::Pack(hashes[i].data(), &packed[i]);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(HashDistance::PackedDistanceWith(kernel, packed[i & 63], packed[(i + 1) & 63]));
        ++i;
    }
    state.SetLabel(HashDistance::KernelName(kernel));
}

// Packing one hash as it lies in a record.
void BM_HashPack(benchmark::State& state) {
    const auto hashes = RandomHashes(64);
    size_t i = 0;
    HashDistance::Packed p;
    for (auto _ : state) {
        benchmark::DoNotOptimize(HashDistance::PackBytes(hashes[i & 63].data(), &p));
        // The result lies in p, not in the return value alone, so p is also kept alive for the
        // optimiser.
        benchmark::DoNotOptimize(p);
        ++i;
    }
}

// One run per available kernel; the index becomes range(0) in BM_HashDistanceKernel.
void DistanceKernelArgs(benchmark::internal::Benchmark* b) {
    for (int32_t k = 0; k < HashDistance::kKernelCount; ++k) {
        if (HashDistance::KernelAvailable(static_cast<HashDistance::Kernel>(k))) b->Arg(k);
    }
}

BENCHMARK(BM_HashDistance);
BENCHMARK(BM_HashDistancePackedOnly);
BENCHMARK(BM_HashDistanceKernel)->Apply(DistanceKernelArgs);
BENCHMARK(BM_HashPack);
BENCHMARK(BM_HashDistanceFormula);

// ---- KyAlgoSimilar end to end --------------------------------------------

void BM_KyAlgoSimilar(benchmark::State& state) {
    void* handle = nullptr;
    // The argument is the scene mode, and 1 is the success value tested for. On failure the
    // benchmark is skipped before any record is built.
    if (KyAlgoInit(&handle, static_cast<int32_t>(state.range(0))) != 1) {
        state.SkipWithError("KyAlgoInit failed");
        return;
    }
    const auto hashes = RandomHashes(2);
    std::vector<IntegrateInfo> recs(2);
    for (size_t r = 0; r < 2; ++r) {
        // Every field not set below is zero in both records, so they differ only in their hashes.
        std::memset(&recs[r], 0, sizeof(IntegrateInfo));
        // 576 bytes are the 144 hash values of four bytes each, copied to the place of aHash
        // inside the record.
        std::memcpy(reinterpret_cast<unsigned char*>(&recs[r]) + offsetof(IntegrateInfo, aHash), hashes[r].data(),
                    576);
        recs[r].sceneCls = 118;
    }
    uint8_t similar = 0;
    int32_t distance = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(KyAlgoSimilar(handle, &recs[0], &recs[1], &similar, &distance, 0, 0));
        benchmark::DoNotOptimize(distance);
    }
    KyAlgoDeInit(handle);
}

// Scene mode 72 and another mode, both reaching the hash comparison.
BENCHMARK(BM_KyAlgoSimilar)->Arg(72)->Arg(0);

}  // namespace

// Replaces BENCHMARK_MAIN so that the run goes through RunQuietly, whose result becomes the exit
// status.
int main(int argc, char** argv) { return kybench::RunQuietly(argc, argv); }
