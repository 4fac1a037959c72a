// The assessment's stable descending sort (on indices, records moved once)
// against the plain insertion sort it replaces, on lists with ties, NaN,
// signed zeros and infinities, from empty to past the index buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "assessment/StableSort.h"

namespace {

struct Rec {
    float key;
    int32_t id;
    unsigned char payload[40];  // moves with its record
};

// The insertion sort, record by record.
void PlainSort(Rec* items, int32_t n) {
    for (int32_t i = 1; i < n; ++i) {
        Rec cur = items[i];
        const float k = cur.key;
        int32_t j = i;
        while (j > 0 && items[j - 1].key < k) {
            items[j] = items[j - 1];
            --j;
        }
        items[j] = cur;
    }
}

bool SameRecords(const std::vector<Rec>& a, const std::vector<Rec>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Rec)) == 0);
}

TEST(StableSort, MatchesThePlainInsertionSort) {
    std::mt19937 rng(11);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float pool[] = {0.0f, -0.0f, 1.0f, 2.0f, 2.0f, 3.5f, -1.0f, nan, inf, -inf, 1e-30f};
    for (int32_t n : {0, 1, 2, 3, 5, 10, 20, 31, 32, 33, 40}) {
        for (int round = 0; round < 300; ++round) {
            std::vector<Rec> items(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i) {
                Rec& r = items[static_cast<size_t>(i)];
                std::memset(&r, 0, sizeof(r));
                // Some lists sorted already, some reversed, most mixed.
                if (round % 10 == 0) {
                    r.key = static_cast<float>(n - i);
                } else if (round % 10 == 1) {
                    r.key = static_cast<float>(i);
                } else {
                    r.key = pool[rng() % (sizeof(pool) / sizeof(pool[0]))];
                }
                r.id = i;
                for (unsigned char& b : r.payload) b = static_cast<unsigned char>(rng());
            }
            std::vector<Rec> want = items;
            PlainSort(want.data(), n);
            kyvora::StableSortDescending(items.data(), n, [](const Rec& r) { return r.key; });
            ASSERT_TRUE(SameRecords(items, want)) << "n " << n << " round " << round;
        }
    }
}

}  // namespace
