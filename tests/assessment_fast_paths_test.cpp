// The action class score without branches against the plain loop, bit for
// bit, on random lists with confidences at the threshold, NaN, infinities
// and signed zeros, from an empty list to ten entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "assessment/ClassScore.h"

namespace {

float PlainClassScore(const float* const* lists, int32_t n, int32_t k, float thr, int32_t* reached) {
    float sum = 0.0f;
    int32_t cnt = 0;
    for (int32_t e = 0; e < n; ++e) {
        float conf;
        std::memcpy(&conf, reinterpret_cast<const unsigned char*>(lists[e]) + static_cast<size_t>(k) * sizeof(float),
                    sizeof(float));
        if (kyvora::cmp::Reaches(conf, thr)) {
            sum += conf;
            ++cnt;
        }
    }
    *reached = cnt;
    return cnt > 0 ? sum / static_cast<float>(cnt) : 0.0f;
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

TEST(AssessmentFastPaths, ClassScoreMatchesThePlainLoop) {
    std::mt19937 rng(77);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[] = {nan, inf, -inf, -0.0f, 0.0f, 0.5f, 0.5f - 5e-7f, 0.5f + 5e-7f, 3e38f, -1.0f};
    std::uniform_real_distribution<float> conf(0.0f, 1.0f);
    const float thresholds[] = {0.5f, 0.0f, -0.0f, 1.0f, nan};
    for (int round = 0; round < 20000; ++round) {
        const int32_t n = static_cast<int32_t>(rng() % 11);
        const int32_t cls = 1 + static_cast<int32_t>(rng() % 25);
        // One buffer, the lists at odd byte offsets (the host's need not be aligned).
        std::vector<unsigned char> buf(static_cast<size_t>(n) * (cls * sizeof(float) + 3) + 8);
        std::vector<const float*> lists(static_cast<size_t>(n));
        size_t at = 1;
        for (int32_t e = 0; e < n; ++e) {
            lists[static_cast<size_t>(e)] = reinterpret_cast<const float*>(buf.data() + at);
            for (int32_t c = 0; c < cls; ++c) {
                const float v = (rng() % 4 == 0) ? odd[rng() % (sizeof(odd) / sizeof(odd[0]))] : conf(rng);
                std::memcpy(buf.data() + at + static_cast<size_t>(c) * sizeof(float), &v, sizeof(float));
            }
            at += cls * sizeof(float) + 3;
        }
        const int32_t k = static_cast<int32_t>(rng() % static_cast<uint32_t>(cls));
        const float thr = thresholds[rng() % 5];
        int32_t wantReached = -1;
        int32_t gotReached = -2;
        const float want = PlainClassScore(lists.data(), n, k, thr, &wantReached);
        const float got = kyvora::ClassScore(lists.data(), n, k, thr, &gotReached);
        ASSERT_TRUE(SameBits(got, want)) << round << ": " << got << " vs " << want;
        ASSERT_EQ(gotReached, wantReached) << round;
    }
}

}  // namespace
