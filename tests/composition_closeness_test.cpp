// Face clarity, intimacy, and the spanning-tree closeness of faces and subjects.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "composition/FrameComposition.h"

namespace {

using kyvora::FaceInfo;
using kyvora::FrameComposition;
using kyvora::ObjectInfo;

FaceInfo FaceAt(float x, float y, int32_t width = 100) {
    FaceInfo f;
    f.hasFace = 1;
    f.faceCenter[0] = x;
    f.faceCenter[1] = y;
    f.faceWidth = width;
    return f;
}

TEST(FaceClarityTest, AreaWeightedAndZeroClaritySkipped) {
    FrameComposition fc;
    FaceInfo f[2];
    f[0].faceArea = 100;
    f[0].faceClarity = 0.8f;
    f[1].faceArea = 50;
    f[1].faceClarity = 0.0f;
    EXPECT_FLOAT_EQ(fc.FrameFaceClarity(f, 2), 0.8f);  // the zero face adds no weight
    f[1].faceClarity = 0.2f;
    EXPECT_FLOAT_EQ(fc.FrameFaceClarity(f, 2), (0.8f + 0.2f * 0.5f) / 1.5f);
    EXPECT_EQ(fc.FrameFaceClarity(f, 0), 0.0f);
    f[0].faceClarity = 0.0f;
    f[1].faceClarity = 0.0f;
    EXPECT_EQ(fc.FrameFaceClarity(f, 2), 0.0f);
}

TEST(FaceIntimacyTest, Examples) {
    FrameComposition fc;
    FaceInfo one[1] = {FaceAt(500, 500)};
    EXPECT_FLOAT_EQ(fc.FrameFaceIntimacy(one, 1), 85.0f);

    // two faces 300 px apart: widths 100 and 120 give 220 / 300
    FaceInfo two[2] = {FaceAt(100, 500, 100), FaceAt(400, 500, 120)};
    EXPECT_NEAR(fc.FrameFaceIntimacy(two, 2), 73.333f, 1e-3);
    // widths 200 and 220: 1.4 is compressed to 0.8 + 0.6 / 6
    two[0].faceWidth = 200;
    two[1].faceWidth = 220;
    EXPECT_NEAR(fc.FrameFaceIntimacy(two, 2), 90.0f, 1e-3);
    // coinciding centres: no distance to relate the widths to
    FaceInfo same[2] = {FaceAt(100, 100), FaceAt(100, 100)};
    EXPECT_EQ(fc.FrameFaceIntimacy(same, 2), 0.0f);
}

TEST(FaceClosenessTest, Examples) {
    FrameComposition fc;
    FaceInfo one[1] = {FaceAt(500, 500)};
    EXPECT_EQ(fc.FrameFaceCloseness(one, 1), 0.0f);

    FaceInfo two[2] = {FaceAt(100, 500), FaceAt(400, 500)};
    EXPECT_FLOAT_EQ(fc.FrameFaceCloseness(two, 2), 300.0f);

    // in a row at 0, 100 and 300: tree edges 100 and 200
    FaceInfo row[3] = {FaceAt(0, 0), FaceAt(100, 0), FaceAt(300, 0)};
    EXPECT_FLOAT_EQ(fc.FrameFaceCloseness(row, 3), 150.0f);
    EXPECT_EQ(fc.mFaceGraphMatrix.vertexNum, 3);
    EXPECT_EQ(fc.mFaceGraphMatrix.edgeNum, 6);
    EXPECT_FLOAT_EQ(fc.mFaceGraphMatrix.edge[2][0], 300.0f);
}

TEST(FaceClosenessTest, CoincidingFacesJoinAtDistanceZero) {
    FrameComposition fc;
    FaceInfo same[2] = {FaceAt(100, 100), FaceAt(100, 100)};
    EXPECT_EQ(fc.FrameFaceCloseness(same, 2), 0.0f);
    // the second and third coincide, away from the first: edges 100 and 0
    FaceInfo pair[3] = {FaceAt(0, 0), FaceAt(100, 0), FaceAt(100, 0)};
    EXPECT_FLOAT_EQ(fc.FrameFaceCloseness(pair, 3), 50.0f);
}

TEST(FaceClosenessTest, MoreThanTenFacesAllCount) {
    FrameComposition fc;
    // ten faces 10 px apart and an eleventh 110 px past the last one
    FaceInfo faces[11];
    for (int i = 0; i < 10; ++i) faces[i] = FaceAt(static_cast<float>(10 * i), 0);
    faces[10] = FaceAt(200, 0);
    EXPECT_FLOAT_EQ(fc.FrameFaceCloseness(faces, 11), (9 * 10.0f + 110.0f) / 10.0f);

    FaceInfo twenty[20];
    for (int i = 0; i < 20; ++i) twenty[i] = FaceAt(0, static_cast<float>(5 * i));
    EXPECT_FLOAT_EQ(fc.FrameFaceCloseness(twenty, 20), 5.0f);
    EXPECT_EQ(fc.mFaceGraphMatrix.vertex[19], 19);
}

// Straightforward Prim's algorithm on the full distance table, for comparison.
float ReferenceMst(const float pts[][2], int n) {
    std::vector<bool> in(n, false);
    std::vector<double> best(n, 1e30);
    best[0] = 0;
    double total = 0;
    for (int step = 0; step < n; ++step) {
        int u = -1;
        for (int k = 0; k < n; ++k)
            if (!in[k] && (u < 0 || best[k] < best[u])) u = k;
        in[u] = true;
        total += best[u];
        for (int k = 0; k < n; ++k) {
            const double d = std::hypot(pts[u][0] - pts[k][0], pts[u][1] - pts[k][1]);
            if (!in[k] && d < best[k]) best[k] = d;
        }
    }
    return static_cast<float>(total / (n - 1));
}

TEST(ObjectClosenessTest, MassPointsOfSubjects) {
    FrameComposition fc;
    const float pts[6][2] = {{10, 10}, {400, 80}, {30, 300}, {900, 900}, {420, 60}, {35, 310}};
    ObjectInfo objs[6];
    for (int i = 0; i < 6; ++i) {
        objs[i].massPoint[0] = pts[i][0];
        objs[i].massPoint[1] = pts[i][1];
    }
    EXPECT_NEAR(fc.FrameObjectPostionCloseness(objs, 6), ReferenceMst(pts, 6), 1e-3);
    EXPECT_EQ(fc.FrameObjectPostionCloseness(objs, 1), 0.0f);
    EXPECT_EQ(fc.mObjectGraphMatrix.vertexNum, 6);  // a single subject leaves the last graph alone
}

}  // namespace
