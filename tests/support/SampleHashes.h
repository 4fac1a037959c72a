// Sample average hashes and luma planes, and the hash distance written out
// term by term as defined (the oracle the packed form is checked and timed
// against). Shared by the tests and the benchmarks.
#ifndef KYVORA_TESTS_SAMPLEHASHES_H
#define KYVORA_TESTS_SAMPLEHASHES_H

#include <cstdint>
#include <random>
#include <vector>

namespace kysample {

using Hash = std::vector<int32_t>;

constexpr int32_t kHashBits = 144;

// 144 bits, each 1 with the given probability.
Hash RandomHash(std::mt19937& rng, double density);

// n hashes of fair random bits from a fixed seed.
std::vector<Hash> RandomHashes(size_t n, uint32_t seed = 7);

// A w x h plane of random bytes from a fixed seed.
std::vector<uint8_t> RandomLuma(int32_t w, int32_t h, uint32_t seed = 42);

// D as defined: 72 shifts, two sums of |difference| each, scaled by the
// float32 factor 144 / n and truncated; the smallest over all shifts.
int32_t ReferenceDistance(const int32_t* a, const int32_t* b);
inline int32_t ReferenceDistance(const Hash& a, const Hash& b) { return ReferenceDistance(a.data(), b.data()); }

}  // namespace kysample

#endif
