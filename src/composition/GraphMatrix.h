// A complete weighted graph over the faces or subjects of a frame, used by
// the closeness measures. Room for 20 vertices: up to 10 main faces (or
// persons) plus 10 main animals.
#ifndef KYVORA_COMPOSITION_GRAPHMATRIX_H
#define KYVORA_COMPOSITION_GRAPHMATRIX_H

#include <cstdint>

namespace kyvora {

constexpr int kGraphMaxVertex = 20;

struct GraphMatrix {
    int32_t vertexNum;
    int32_t edgeNum;
    int32_t vertex[kGraphMaxVertex];
    float edge[kGraphMaxVertex][kGraphMaxVertex];
};

}  // namespace kyvora

#endif
