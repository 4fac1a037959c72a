// A complete weighted graph over the faces or subjects of a frame, used by
// the closeness measures. Room for 20 vertices: up to 10 main faces (or
// persons) plus 10 main animals.
#ifndef KYVORA_COMPOSITION_GRAPHMATRIX_H
#define KYVORA_COMPOSITION_GRAPHMATRIX_H

#include <cstdint>

namespace kyvora {

constexpr int kGraphMaxVertex = 20;

struct GraphMatrix {
    int32_t vertexNum;                              // n
    int32_t edgeNum;                                // n * (n - 1), ordered pairs
    int32_t vertex[kGraphMaxVertex];                // vertex i holds i
    float edge[kGraphMaxVertex][kGraphMaxVertex];   // distances, 0 on the diagonal
};

}  // namespace kyvora

#endif
