#define KY_LOG_TAG "FrameCompositionAlgo"
#include <cmath>
#include <limits>

#include "composition/FrameComposition.h"
#include "support/Log.h"
#include "support/SecureMem.h"
#include "support/Tolerance.h"

namespace kyvora {

namespace {

float PointDistance(float ax, float ay, float bx, float by) {
    const double dx = static_cast<double>(ax) - static_cast<double>(bx);
    const double dy = static_cast<double>(ay) - static_cast<double>(by);
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

// Fills the complete graph over n points. The distance is symmetric bit for
// bit (the differences only change sign), so each pair is measured once.
// pointOf(i) gives the point of vertex i as a const float[2].
template <typename PointOf>
void FillGraph(GraphMatrix& graph, int32_t n, PointOf pointOf) {
    graph.vertexNum = n;
    graph.edgeNum = n * (n - 1);
    for (int32_t i = 0; i < n; ++i) {
        graph.vertex[i] = i;
        graph.edge[i][i] = 0.0f;
        const float* a = pointOf(i);
        for (int32_t k = i + 1; k < n; ++k) {
            const float* b = pointOf(k);
            const float d = PointDistance(a[0], a[1], b[0], b[1]);
            graph.edge[i][k] = d;
            graph.edge[k][i] = d;
        }
    }
}

}  // namespace

float FrameComposition::FrameFaceClarity(const FaceInfo* faces, int32_t faceNum) {
    if (faces == nullptr || faceNum < 1) {
        KY_LOGD(30, "No Face In Frame, Face Clarity is 0.");
        return 0.0f;
    }
    float sum = 0.0f;
    float weightSum = 0.0f;
    const float A = faces[0].faceArea;
    if (A > 0.0f) {
        float w = 0.0f;
        float weighted = 0.0f;
        for (int32_t i = 0; i < faceNum; ++i) {
            if (!cmp::Within(faces[i].faceClarity, cmp::kTolerance)) {
                w = faces[i].faceArea / A;
                weighted = faces[i].faceClarity * w;
                sum += weighted;
                weightSum += w;
            }
            KY_LOGD(45, "FrameFaceClarity faceID: %d weightFace: %f faceClarity %f.", faces[i].faceID, w, weighted);
        }
    }
    const float result = (weightSum > 0.0f) ? sum / weightSum : 0.0f;
    KY_LOGD(49, "faceNum: %d faceClarity %f.", faceNum, result);
    return result;
}

float FrameComposition::FrameFaceIntimacy(const FaceInfo* faces, int32_t count) {
    if (faces == nullptr || count < 2) {
        KY_LOGD(55, "faceNum %d, No calculation needed!", count);
        return 85.0f;
    }
    float sumW = 0.0f;
    float maxD = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        sumW += static_cast<float>(faces[i].faceWidth);
        // The distance is symmetric, so each pair is measured once.
        for (int32_t k = i + 1; k < count; ++k) {
            const float d = PointDistance(faces[i].faceCenter[0], faces[i].faceCenter[1], faces[k].faceCenter[0],
                                          faces[k].faceCenter[1]);
            if (d > maxD) maxD = d;
        }
    }
    float r = (maxD > 0.0f) ? sumW / maxD : 0.0f;
    if (r >= 0.8f && !cmp::Near(r, 0.8f)) r = (r - 0.8f) / 6.0f + 0.8f;
    const float result = r * 100.0f;
    KY_LOGD(72, "faceNum: %d frameFaceIntimacy %f.", count, result);
    return result;
}

float FrameComposition::FrameFaceCloseness(const FaceInfo* faces, int32_t count) {
    if (faces == nullptr || count <= 1) {
        KY_LOGD(78, "FrameFaceCloseness faceNum %d, No calculation needed!", count);
        return 0.0f;
    }
    // The graph has room for every face the driver can pass; never index past it.
    const int32_t n = (count > kGraphMaxVertex) ? kGraphMaxVertex : count;
    if (memset_s(&mFaceGraphMatrix, sizeof(mFaceGraphMatrix), 0, sizeof(mFaceGraphMatrix)) != EOK) {
        KY_LOGE(84, "memset_s mFaceGraphMatrix failed");
        return 99999.0f;
    }
    FillGraph(mFaceGraphMatrix, n, [faces](int32_t i) { return faces[i].faceCenter; });
    const float result = AvgMinSpanningTreeEdge(mFaceGraphMatrix, n);
    KY_LOGD(99, "FaceNum: %d AvgFrameFaceCloseness %f.", n, result);
    return result;
}

float FrameComposition::FrameObjectPostionCloseness(const ObjectInfo* objects, int32_t count) {
    if (objects == nullptr || count <= 1) {
        KY_LOGD(105, "ObjectScene FrameObjectPostionCloseness objectNum %d, No calculation needed!\n", count);
        return 0.0f;
    }
    const int32_t n = (count > kGraphMaxVertex) ? kGraphMaxVertex : count;
    if (memset_s(&mObjectGraphMatrix, sizeof(mObjectGraphMatrix), 0, sizeof(mObjectGraphMatrix)) != EOK) {
        KY_LOGE(110, "memset_s mObjectGraphMatrix faied.");
        return 99999.0f;
    }
    FillGraph(mObjectGraphMatrix, n, [objects](int32_t i) { return objects[i].massPoint; });
    const float result = AvgMinSpanningTreeEdge(mObjectGraphMatrix, n);
    KY_LOGD(125, "FrameObejctPostionCloseness objectNum: %d avgFrameObjectCloseness %f.", n, result);
    return result;
}

float FrameComposition::AvgMinSpanningTreeEdge(const GraphMatrix& graph, int32_t n) {
    if (n < 2) return 0.0f;
    if (n > kGraphMaxVertex) n = kGraphMaxVertex;
    // Membership is kept apart from the keys, so a vertex at distance 0 from
    // the tree joins it with weight 0 like any other.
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
        if (j < 0) break;  // no vertex left to join
        total += minKey;
        inTree[j] = true;
        for (int32_t k = 1; k < n; ++k) {
            if (!inTree[k] && graph.edge[j][k] < key[k]) key[k] = graph.edge[j][k];
        }
    }
    return total / static_cast<float>(n - 1);
}

}  // namespace kyvora
