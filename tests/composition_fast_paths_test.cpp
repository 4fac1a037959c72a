// The composition measures that were rewritten for speed, against their
// straightforward versions, bit for bit, on random inputs with ties, NaN,
// infinities and signed zeros.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "composition/FrameComposition.h"

namespace {

using kyvora::FrameComposition;
using kyvora::GraphMatrix;
using kyvora::kGraphMaxVertex;

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// Prim's algorithm as first written: the membership flag tested first, then
// the key, branch by branch.
float PlainAvgMinSpanningTreeEdge(const GraphMatrix& graph, int32_t n) {
    if (n < 2) return 0.0f;
    if (n > kGraphMaxVertex) n = kGraphMaxVertex;
    float key[kGraphMaxVertex];
    bool inTree[kGraphMaxVertex];
    key[0] = 0.0f;
    inTree[0] = true;
    for (int32_t k = 1; k < n; ++k) {
        key[k] = graph.edge[0][k];
        inTree[k] = false;
    }
    float total = 0.0f;
    for (int32_t step = 1; step < n; ++step) {
        float minKey = std::numeric_limits<float>::infinity();
        int32_t j = -1;
        for (int32_t k = 1; k < n; ++k) {
            if (!inTree[k] && key[k] < minKey) {
                minKey = key[k];
                j = k;
            }
        }
        if (j < 0) break;
        total += minKey;
        inTree[j] = true;
        for (int32_t k = 1; k < n; ++k) {
            if (!inTree[k] && graph.edge[j][k] < key[k]) key[k] = graph.edge[j][k];
        }
    }
    return total / static_cast<float>(n - 1);
}

TEST(FastPaths, SpanningTreeMatchesThePlainPrim) {
    std::mt19937 rng(14);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float pool[] = {0.0f, -0.0f, 1.0f, 1.0f, 2.5f, 7.0f, inf, -inf, nan, -3.0f, 1e-30f, 3e38f};
    std::uniform_real_distribution<float> coord(0.0f, 2000.0f);
    FrameComposition fc;
    GraphMatrix g{};
    for (int32_t n = 0; n <= kGraphMaxVertex + 3; ++n) {
        for (int round = 0; round < 400; ++round) {
            const int kind = round % 4;  // 0 points, 1 points on a small grid (ties), 2 pool values, 3 mixed
            float pts[kGraphMaxVertex][2];
            for (auto& p : pts) {
                p[0] = (kind == 1) ? static_cast<float>(rng() % 4) : coord(rng);
                p[1] = (kind == 1) ? static_cast<float>(rng() % 4) : coord(rng);
            }
            for (int32_t i = 0; i < kGraphMaxVertex; ++i) {
                for (int32_t k = 0; k < kGraphMaxVertex; ++k) {
                    float d = std::hypot(pts[i][0] - pts[k][0], pts[i][1] - pts[k][1]);
                    if (kind == 2 || (kind == 3 && rng() % 5 == 0)) d = pool[rng() % (sizeof(pool) / sizeof(pool[0]))];
                    g.edge[i][k] = d;
                }
            }
            const float want = PlainAvgMinSpanningTreeEdge(g, n);
            const float got = fc.AvgMinSpanningTreeEdge(g, n);
            ASSERT_TRUE(SameBits(want, got)) << "n " << n << " round " << round << ": " << want << " vs " << got;
        }
    }
}

}  // namespace
