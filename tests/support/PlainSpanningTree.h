// The closeness measures' spanning tree in its first form: the reference the
// composition fast-path tests hold the library's trees against.
#ifndef KYVORA_TESTS_SUPPORT_PLAINSPANNINGTREE_H
#define KYVORA_TESTS_SUPPORT_PLAINSPANNINGTREE_H

#include <cstdint>
#include <limits>

#include "composition/GraphMatrix.h"

namespace kysample {

// Prim's algorithm as first written: the membership flag tested first, then
// the key, branch by branch.
inline float PlainAvgMinSpanningTreeEdge(const kyvora::GraphMatrix& graph, int32_t n) {
    if (n < 2) return 0.0f;
    if (n > kyvora::kGraphMaxVertex) n = kyvora::kGraphMaxVertex;
    float key[kyvora::kGraphMaxVertex];
    bool inTree[kyvora::kGraphMaxVertex];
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

}  // namespace kysample

#endif
