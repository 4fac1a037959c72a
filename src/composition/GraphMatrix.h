// A complete weighted graph over the faces or subjects of a frame, used by
// the closeness measures. Room for 20 vertices: up to 10 main faces (or
// persons) plus 10 main animals.
#ifndef KYVORA_COMPOSITION_GRAPHMATRIX_H
#define KYVORA_COMPOSITION_GRAPHMATRIX_H

#include <cstddef>
#include <cstdint>

namespace kyvora {

constexpr int kGraphMaxVertex = 20;

struct GraphMatrix {
    int32_t vertexNum;                              // n
    int32_t edgeNum;                                // n * (n - 1), ordered pairs
    int32_t vertex[kGraphMaxVertex];                // vertex i holds i
    float edge[kGraphMaxVertex][kGraphMaxVertex];   // distances, 0 on the diagonal
};

// The point graph and its spanning tree, in forms for each instruction set.
// Every form gives the bits of the portable one (a NaN distance aside, whose
// sign may follow the compiler's operand order; it is measured again by the
// portable distance).
namespace graph {

enum class Kernel : int32_t { kPortable = 0, kSse2 = 1, kAvx = 2 };

bool KernelAvailable(Kernel kernel);
// The fastest form this machine runs (asked of the processor once).
Kernel BestKernel();

// Sets vertexNum, edgeNum, vertex[0..n) and edge[i][k] for i, k < n <=
// kGraphMaxVertex: float(sqrt(dx * dx + dy * dy)) in double from point i to
// point k, +0 on the diagonal, for a cleared graph: the cells outside the
// n x n graph are left as they are or (in rows and columns below n rounded
// up to a multiple of 4) set to +0, as may be the vertex slots from n to n
// rounded up to a multiple of 4 (to 0). Point i is the two floats (x, y) at byte
// first + i * stride. A kernel this machine lacks takes the portable form.
void FillPointGraph(Kernel kernel, GraphMatrix& graph, const void* first, size_t stride, int32_t n);
// FillPointGraph over a graph of any earlier contents: the vertex slots from
// n on and the cells outside the n x n graph are set as well, to 0 and +0,
// so the graph is the one a clear and FillPointGraph leave.
void RefillPointGraph(Kernel kernel, GraphMatrix& graph, const void* first, size_t stride, int32_t n);

// Prim's algorithm from vertex 0 over the first n (2..kGraphMaxVertex)
// vertices: each step joins the first vertex with the smallest key below
// +inf (a NaN key never joins), keys updated by r < key; the total of the
// joining keys, in joining order, over n - 1.
float AvgMinSpanningTreeEdge(Kernel kernel, const GraphMatrix& graph, int32_t n);
// The same for two graphs, their steps run side by side.
void TwoAvgMinSpanningTreeEdges(Kernel kernel, const GraphMatrix& graphA, int32_t nA, const GraphMatrix& graphB,
                                int32_t nB, float& resultA, float& resultB);

}  // namespace graph

}  // namespace kyvora

#endif
