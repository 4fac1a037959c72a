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

// The order alone: each place's index as the plain sort of (key, index)
// pairs puts it, and "moved" exactly when that order is not the given one.
TEST(StableSort, OrderAsThePlainInsertionSortOfIndices) {
    std::mt19937 rng(12);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float pool[] = {0.0f, -0.0f, 1.0f, 2.0f, 2.0f, 3.5f, -1.0f, nan, -nan, inf, -inf, 1e-30f};
    int32_t standing = 0;
    for (int32_t n = 0; n <= kyvora::kStableOrderMax; ++n) {
        for (int round = 0; round < 300; ++round) {
            std::vector<Rec> items(static_cast<size_t>(n));
            std::vector<float> keys(static_cast<size_t>(n) + 1);
            for (int32_t i = 0; i < n; ++i) {
                // Descending runs (the order stands) with one ascent put in
                // anywhere, or mixed lists.
                float k = pool[rng() % (sizeof(pool) / sizeof(pool[0]))];
                if (round % 3 == 0) k = static_cast<float>(n - i);
                keys[static_cast<size_t>(i)] = k;
            }
            if (round % 3 == 0 && n > 1 && round % 2 == 0) {
                const size_t at = 1 + rng() % static_cast<size_t>(n - 1);
                keys[at] = keys[at - 1] + 0.5f;
            }
            for (int32_t i = 0; i < n; ++i) {
                items[static_cast<size_t>(i)].key = keys[static_cast<size_t>(i)];
                items[static_cast<size_t>(i)].id = i;
            }
            PlainSort(items.data(), n);
            int32_t order[kyvora::kStableOrderMax];
            const bool moved = kyvora::StableOrderDescending(keys.data(), n, order);
            bool identity = true;
            for (int32_t p = 0; p < n; ++p) {
                ASSERT_EQ(order[p], items[static_cast<size_t>(p)].id) << "n " << n << " round " << round;
                identity = identity && order[p] == p;
            }
            ASSERT_EQ(moved, !identity) << "n " << n << " round " << round;
            standing += identity ? 1 : 0;
        }
    }
    EXPECT_GT(standing, 1000);
}

}  // namespace
