/*
 * Supplies seeded random hashes and planes, and a direct computation of the shifted hash distance.
 * The seeded builders each start their own generator, so a result depends on the arguments alone,
 * whereas RandomHash advances the caller's generator.
 */
#include "support/SampleHashes.h"

#include <algorithm>
#include <cstdlib>

namespace kysample {

Hash RandomHash(std::mt19937& rng, double density) {
    std::bernoulli_distribution bit(density);
    Hash h(kHashBits);
    for (int32_t& v : h) v = bit(rng) ? 1 : 0;
    return h;
}

std::vector<Hash> RandomHashes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Hash> out(n, Hash(kHashBits));
    for (Hash& h : out)
        for (int32_t& v : h) v = static_cast<int32_t>(rng() & 1u);
    return out;
}

std::vector<uint8_t> RandomLuma(int32_t w, int32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> img(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (uint8_t& p : img) p = static_cast<uint8_t>(rng());
    return img;
}

// Slides either hash over the other and keeps the smallest scaled count of differing bits; equal
// hashes give 0 at shift 0.
int32_t ReferenceDistance(const int32_t* a, const int32_t* b) {
    int32_t d = kHashBits;
    for (int32_t k = 0; k < kHashBits / 2; ++k) {
        const int32_t n = kHashBits - k;
        int32_t s1 = 0, s2 = 0;
        for (int32_t i = 0; i < n; ++i) {
            s1 += std::abs(a[i + k] - b[i]);
            s2 += std::abs(b[i + k] - a[i]);
        }
        // Scales the overlap up to full length: at shift 48, n is 96 and f is 1.5, so 5 differing
        // bits become 7.5 and truncate to 7.
        const float f = static_cast<float>(kHashBits) / static_cast<float>(n);
        const int32_t d1 = static_cast<int32_t>(f * static_cast<float>(s1));
        const int32_t d2 = static_cast<int32_t>(f * static_cast<float>(s2));
        d = std::min(d, std::min(d1, d2));
    }
    return d;
}

}  // namespace kysample
