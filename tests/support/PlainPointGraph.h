// The closeness graph over points as first filled: cleared, then each pair
// measured once, the lower vertex first, and stored on both sides.
#ifndef KYVORA_TESTS_SUPPORT_PLAINPOINTGRAPH_H
#define KYVORA_TESTS_SUPPORT_PLAINPOINTGRAPH_H

#include <cmath>
#include <cstdint>
#include <cstring>

#include "composition/GraphMatrix.h"

namespace kysample {

inline float PlainPointDistance(const float* a, const float* b) {
    const double dx = static_cast<double>(a[0]) - static_cast<double>(b[0]);
    const double dy = static_cast<double>(a[1]) - static_cast<double>(b[1]);
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

inline void PlainPointGraph(const float (*points)[2], int32_t n, kyvora::GraphMatrix& g) {
    std::memset(&g, 0, sizeof(g));
    g.vertexNum = n;
    g.edgeNum = n * (n - 1);
    for (int32_t i = 0; i < n; ++i) {
        g.vertex[i] = i;
        for (int32_t k = i + 1; k < n; ++k) g.edge[i][k] = g.edge[k][i] = PlainPointDistance(points[i], points[k]);
    }
}

}  // namespace kysample

#endif
