// The point graph, its spanning trees and the subjects' composition
// distances in each form this machine runs (portable, SSE2, AVX), against
// the pair-by-pair fill, the branch-by-branch Prim and the one-by-one loops,
// bit for bit, on random points and graphs with ties, NaN, infinities,
// signed zeros and huge values.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "composition/GraphMatrix.h"
#include "composition/LayoutKernels.h"
#include "records/ObjectInfo.h"
#include "support/PlainInterestPoints.h"
#include "support/PlainLayout.h"
#include "support/PlainPointGraph.h"
#include "support/PlainSpanningTree.h"

namespace {

using kyvora::GraphMatrix;
using kyvora::kGraphMaxVertex;
using kyvora::graph::Kernel;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// NaN distances count as alike: their sign follows the operand order the
// compiler gives a sum, which may differ between the library and this file.
bool SameDistance(float a, float b) { return SameBits(a, b) || (std::isnan(a) && std::isnan(b)); }

std::vector<Kernel> Kernels() {
    std::vector<Kernel> out;
    for (Kernel k : {Kernel::kPortable, Kernel::kSse2, Kernel::kAvx}) {
        if (kyvora::graph::KernelAvailable(k)) out.push_back(k);
    }
    return out;
}

std::string Name(Kernel k) { return "kernel " + std::to_string(static_cast<int>(k)); }

float Coord(std::mt19937& rng, int kind) {
    static const float odd[] = {kNaN, -kNaN, kInf, -kInf, 0.0f, -0.0f, 3e38f, -3e38f, 1e-40f, 16777217.0f};
    switch (kind) {
        case 1:  // a small grid: ties and coinciding points
            return static_cast<float>(rng() % 4) * 0.5f;
        case 2:  // now and then an odd value
            if (rng() % 6 == 0) return odd[rng() % (sizeof(odd) / sizeof(odd[0]))];
            break;
        case 3:
            return std::uniform_real_distribution<float>(-3e38f, 3e38f)(rng);
        default:
            break;
    }
    return std::uniform_real_distribution<float>(-100.0f, 2100.0f)(rng);
}

// A subject's mass point for the layout kernels: drawn coordinates, now and
// then x on the half or third of the frame width, or y equal to x.
void DrawMassPoint(kyvora::ObjectInfo& o, std::mt19937& rng, int kind, int32_t width) {
    o.massPoint[0] = Coord(rng, kind);
    o.massPoint[1] = Coord(rng, kind);
    if (rng() % 8 == 0) o.massPoint[0] = static_cast<float>(width) / ((rng() % 2) ? 2.0f : 3.0f);
    if (rng() % 8 == 0) o.massPoint[1] = o.massPoint[0];
}

TEST(GraphKernels, BestKernelIsAvailable) {
    EXPECT_TRUE(kyvora::graph::KernelAvailable(kyvora::graph::BestKernel()));
    EXPECT_TRUE(kyvora::graph::KernelAvailable(Kernel::kPortable));
}

// The points read through the stride of the subject records, into a graph
// that holds an earlier frame's values: every cell of the n x n graph is the
// plain one, every other cell is as it was or +0; into a cleared graph the
// whole graph is the plain one.
TEST(GraphKernels, PointGraphMatchesThePairByPairFill) {
    std::mt19937 rng(2301);
    std::vector<kyvora::ObjectInfo> objects(kGraphMaxVertex);
    float points[kGraphMaxVertex][2];
    for (Kernel kernel : Kernels()) {
        for (int32_t n = 0; n <= kGraphMaxVertex; ++n) {
            for (int round = 0; round < 400; ++round) {
                const int kind = round % 4;
                for (int32_t i = 0; i < n; ++i) {
                    points[i][0] = objects[i].massPoint[0] = Coord(rng, kind);
                    points[i][1] = objects[i].massPoint[1] = Coord(rng, kind);
                }
                GraphMatrix want;
                kysample::PlainPointGraph(points, n, want);
                GraphMatrix got;
                const float earlier = (round % 2 == 0) ? 7.0f : kNaN;
                std::memset(&got, 0, sizeof(got));
                for (auto& row : got.edge) {
                    for (float& e : row) e = earlier;
                }
                kyvora::graph::FillPointGraph(kernel, got, objects[0].massPoint, sizeof(kyvora::ObjectInfo), n);
                const std::string at = Name(kernel) + " n " + std::to_string(n) + " round " + std::to_string(round);
                ASSERT_EQ(got.vertexNum, want.vertexNum) << at;
                ASSERT_EQ(got.edgeNum, want.edgeNum) << at;
                ASSERT_EQ(std::memcmp(got.vertex, want.vertex, sizeof(int32_t) * n), 0) << at;
                for (int32_t i = 0; i < kGraphMaxVertex; ++i) {
                    for (int32_t k = 0; k < kGraphMaxVertex; ++k) {
                        const float e = got.edge[i][k];
                        if (i < n && k < n) {
                            ASSERT_TRUE(SameDistance(e, want.edge[i][k])) << at << " at " << i << "," << k;
                        } else {
                            ASSERT_TRUE(SameBits(e, earlier) || SameBits(e, 0.0f)) << at << " at " << i << "," << k;
                        }
                    }
                }
                std::memset(&got, 0, sizeof(got));
                kyvora::graph::FillPointGraph(kernel, got, objects[0].massPoint, sizeof(kyvora::ObjectInfo), n);
                for (int32_t i = 0; i < kGraphMaxVertex; ++i) {
                    for (int32_t k = 0; k < kGraphMaxVertex; ++k) {
                        ASSERT_TRUE(SameDistance(got.edge[i][k], want.edge[i][k])) << at << " cleared, at " << i << "," << k;
                    }
                }
                // The refill over an earlier frame's graph (every byte set)
                // leaves what the clear and the fill leave.
                std::memset(&got, (round % 2 == 0) ? 0xFF : 0x5A, sizeof(got));
                kyvora::graph::RefillPointGraph(kernel, got, objects[0].massPoint, sizeof(kyvora::ObjectInfo), n);
                ASSERT_EQ(got.vertexNum, want.vertexNum) << at;
                ASSERT_EQ(got.edgeNum, want.edgeNum) << at;
                ASSERT_EQ(std::memcmp(got.vertex, want.vertex, sizeof(got.vertex)), 0) << at << " refilled";
                for (int32_t i = 0; i < kGraphMaxVertex; ++i) {
                    for (int32_t k = 0; k < kGraphMaxVertex; ++k) {
                        ASSERT_TRUE(SameDistance(got.edge[i][k], want.edge[i][k])) << at << " refilled, at " << i << "," << k;
                    }
                }
            }
        }
    }
}

// Points on the half-pixel grid, whose graph the forms may take in float:
// boxes of spans up to and just past those whose squared distances float
// holds exactly (span x^2 + span y^2 = 2^22), at offsets near 0, negative
// and far out, with the extreme corners taken now and then, and now and then
// one point off the grid or not finite.
TEST(GraphKernels, HalfPixelPointGraphMatchesThePairByPairFill) {
    struct Box {
        float spanX, spanY;
    };
    const Box boxes[] = {{2048.0f, 0.0f}, {0.0f, 2048.0f}, {2048.5f, 0.0f}, {1448.0f, 1448.0f}, {1448.5f, 1448.0f},
                         {1228.5f, 1638.0f}, {1229.0f, 1638.5f}, {640.0f, 480.0f}, {1920.0f, 1080.0f}, {0.5f, 0.5f},
                         {0.0f, 0.0f}};
    const float offsets[] = {0.0f, -0.0f, -1000.5f, 1048576.5f, -4194304.0f, 8388607.5f};
    const float strays[] = {0.25f, kNaN, kInf, 16777217.0f};
    std::mt19937 rng(2305);
    std::vector<kyvora::ObjectInfo> objects(kGraphMaxVertex);
    float points[kGraphMaxVertex][2];
    for (Kernel kernel : Kernels()) {
        for (int round = 0; round < 6000; ++round) {
            const Box& box = boxes[round % (sizeof(boxes) / sizeof(boxes[0]))];
            const float ox = offsets[rng() % (sizeof(offsets) / sizeof(offsets[0]))];
            const float oy = offsets[rng() % (sizeof(offsets) / sizeof(offsets[0]))];
            const int32_t n = 1 + static_cast<int32_t>(rng() % kGraphMaxVertex);
            const bool whole = rng() % 4 == 0;
            for (int32_t i = 0; i < n; ++i) {
                const uint32_t stepsX = static_cast<uint32_t>(2.0f * box.spanX) + 1;
                const uint32_t stepsY = static_cast<uint32_t>(2.0f * box.spanY) + 1;
                float x = 0.5f * static_cast<float>(rng() % stepsX);
                float y = 0.5f * static_cast<float>(rng() % stepsY);
                if (rng() % 3 == 0) x = (rng() % 2 == 0) ? 0.0f : box.spanX;
                if (rng() % 3 == 0) y = (rng() % 2 == 0) ? 0.0f : box.spanY;
                if (whole) {
                    x = std::floor(x);
                    y = std::floor(y);
                }
                points[i][0] = objects[i].massPoint[0] = ox + x;
                points[i][1] = objects[i].massPoint[1] = oy + y;
            }
            if (rng() % 8 == 0) {
                const int32_t i = static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
                const float stray = strays[rng() % (sizeof(strays) / sizeof(strays[0]))];
                points[i][rng() % 2] += stray;
                objects[i].massPoint[0] = points[i][0];
                objects[i].massPoint[1] = points[i][1];
            }
            GraphMatrix want;
            kysample::PlainPointGraph(points, n, want);
            GraphMatrix got;
            std::memset(&got, 0, sizeof(got));
            kyvora::graph::FillPointGraph(kernel, got, objects[0].massPoint, sizeof(kyvora::ObjectInfo), n);
            const std::string at = Name(kernel) + " round " + std::to_string(round) + " n " + std::to_string(n);
            ASSERT_EQ(got.vertexNum, n) << at;
            ASSERT_EQ(std::memcmp(got.vertex, want.vertex, sizeof(got.vertex)), 0) << at;
            for (int32_t i = 0; i < kGraphMaxVertex; ++i) {
                for (int32_t k = 0; k < kGraphMaxVertex; ++k) {
                    ASSERT_TRUE(SameDistance(got.edge[i][k], want.edge[i][k]))
                        << at << " at " << i << "," << k << ": " << got.edge[i][k] << " vs " << want.edge[i][k];
                }
            }
        }
    }
}

// An edge weight straight into a graph: distances, ties, and the values no
// distance takes (negative, -0, -inf, -NaN) as well.
float Edge(std::mt19937& rng, int kind) {
    static const float pool[] = {0.0f, -0.0f, 1.0f, 1.0f, 2.5f, 7.0f, kInf, -kInf, kNaN, -kNaN, -3.0f, 1e-30f, 3e38f};
    if (kind == 1 || (kind == 2 && rng() % 3 == 0)) return pool[rng() % (sizeof(pool) / sizeof(pool[0]))];
    return std::uniform_real_distribution<float>(0.0f, 3000.0f)(rng);
}

void RandomGraph(std::mt19937& rng, GraphMatrix& g) {
    const int kind = static_cast<int>(rng() % 3);
    const bool symmetric = rng() % 2 == 0;
    for (int32_t i = 0; i < kGraphMaxVertex; ++i) {
        for (int32_t k = 0; k < kGraphMaxVertex; ++k) g.edge[i][k] = (symmetric && k < i) ? g.edge[k][i] : Edge(rng, kind);
    }
}

TEST(GraphKernels, TreesMatchThePlainPrim) {
    std::mt19937 rng(2302);
    GraphMatrix a{};
    GraphMatrix b{};
    for (Kernel kernel : Kernels()) {
        for (int32_t nA = -1; nA <= kGraphMaxVertex + 2; ++nA) {
            for (int32_t nB = -1; nB <= kGraphMaxVertex + 2; ++nB) {
                for (int round = 0; round < 8; ++round) {
                    RandomGraph(rng, a);
                    RandomGraph(rng, b);
                    const float wantA = kysample::PlainAvgMinSpanningTreeEdge(a, nA);
                    const float wantB = kysample::PlainAvgMinSpanningTreeEdge(b, nB);
                    float ra = 1.0f;
                    float rb = 1.0f;
                    kyvora::graph::TwoAvgMinSpanningTreeEdges(kernel, a, nA, b, nB, ra, rb);
                    const std::string at = Name(kernel) + " " + std::to_string(nA) + "/" + std::to_string(nB) +
                                           " round " + std::to_string(round);
                    ASSERT_TRUE(SameBits(ra, wantA)) << at << ": " << ra << " vs " << wantA;
                    ASSERT_TRUE(SameBits(rb, wantB)) << at << ": " << rb << " vs " << wantB;
                    ASSERT_TRUE(SameBits(kyvora::graph::AvgMinSpanningTreeEdge(kernel, a, nA), wantA)) << at;
                }
            }
        }
    }
}

// Two vertices a < b tie for the smallest key and the one that joins first
// decides the total: joined first, a brings b's key down to 0, while b
// would bring a's down to 0.5 (the graph is not symmetric). Every pair,
// within and across the blocks of the vector forms, with the tie in the
// first step and, through a vertex c joined before them, in a later one.
TEST(GraphKernels, TreesGiveATieToTheFirstVertex) {
    for (Kernel kernel : Kernels()) {
        for (int32_t b = 2; b < kGraphMaxVertex; ++b) {
            for (int32_t a = 1; a < b; ++a) {
                for (const bool later : {false, true}) {
                    // c: the lowest vertex besides a and b, joined first at
                    // 0.25 when the tie comes later (with n above it)
                    int32_t c = 1;
                    while (c == a || c == b) ++c;
                    for (const int32_t n : {b + 1, (later && c > b) ? c + 1 : b + 1, kGraphMaxVertex}) {
                        GraphMatrix g{};
                        for (int32_t i = 0; i < kGraphMaxVertex; ++i) {
                            for (int32_t k = 0; k < kGraphMaxVertex; ++k) g.edge[i][k] = (i == k) ? 0.0f : 5.0f;
                        }
                        if (later && c < n) {
                            g.edge[0][c] = 0.25f;
                            g.edge[c][a] = 1.0f;
                            g.edge[c][b] = 1.0f;
                        } else {
                            g.edge[0][a] = 1.0f;
                            g.edge[0][b] = 1.0f;
                        }
                        g.edge[a][b] = 0.0f;
                        g.edge[b][a] = 0.5f;
                        const float want = kysample::PlainAvgMinSpanningTreeEdge(g, n);
                        const std::string at = Name(kernel) + " a " + std::to_string(a) + " b " + std::to_string(b) +
                                               " n " + std::to_string(n) + (later ? " later" : "");
                        ASSERT_TRUE(SameBits(kyvora::graph::AvgMinSpanningTreeEdge(kernel, g, n), want)) << at;
                        float ra = 1.0f;
                        float rb = 1.0f;
                        kyvora::graph::TwoAvgMinSpanningTreeEdges(kernel, g, n, g, kGraphMaxVertex, ra, rb);
                        ASSERT_TRUE(SameBits(ra, want)) << at;
                        ASSERT_TRUE(SameBits(rb, kysample::PlainAvgMinSpanningTreeEdge(g, kGraphMaxVertex))) << at;
                    }
                }
            }
        }
    }
}

// Graphs of points (the trees the frames take): coinciding points join at
// distance 0, ties go to the first vertex, NaN distances never join.
TEST(GraphKernels, TreesOverPointGraphsMatchThePlainPrim) {
    std::mt19937 rng(2303);
    float points[kGraphMaxVertex][2];
    for (Kernel kernel : Kernels()) {
        for (int round = 0; round < 4000; ++round) {
            const int32_t n = 2 + static_cast<int32_t>(rng() % (kGraphMaxVertex - 1));
            for (int32_t i = 0; i < n; ++i) {
                points[i][0] = Coord(rng, round % 3);
                points[i][1] = Coord(rng, round % 3);
            }
            GraphMatrix g;
            kysample::PlainPointGraph(points, n, g);
            const float want = kysample::PlainAvgMinSpanningTreeEdge(g, n);
            float ra = 1.0f;
            float rb = 1.0f;
            kyvora::graph::TwoAvgMinSpanningTreeEdges(kernel, g, n, g, kGraphMaxVertex + 1 - n, ra, rb);
            ASSERT_TRUE(SameBits(ra, want)) << Name(kernel) << " round " << round;
            ASSERT_TRUE(SameBits(rb, kysample::PlainAvgMinSpanningTreeEdge(g, kGraphMaxVertex + 1 - n)))
                << Name(kernel) << " round " << round;
        }
    }
}

// The subjects' interest-point, diagonal and centre distances of each form
// against those the one-by-one measures leave in the records, from records
// that hold other values.
TEST(LayoutKernels, SubjectDistancesMatchTheOneByOneLoops) {
    std::mt19937 rng(2304);
    const int32_t sizes[][2] = {{640, 480}, {1920, 1080}, {480, 640}, {1, 1},         {4000, 3},
                                {0, 480},   {640, 0},     {-5, 7},    {INT32_MAX, 1}, {3, INT32_MIN}};
    for (Kernel kernel : Kernels()) {
        for (int round = 0; round < 6000; ++round) {
            const int kind = round % 4;
            const int32_t n = static_cast<int32_t>(rng() % 24);
            const int32_t* wh = sizes[rng() % (sizeof(sizes) / sizeof(sizes[0]))];
            std::vector<kyvora::ObjectInfo> plain(static_cast<size_t>(n) + 1);
            for (kyvora::ObjectInfo& o : plain) {
                DrawMassPoint(o, rng, kind, wh[0]);
                o.centerDis = kNaN;
                o.interestPointsDis[0] = o.interestPointsDis[3] = -1.0f;
                o.diagonalLinesDis[0] = o.diagonalLinesDis[1] = -1.0f;
            }
            std::vector<kyvora::ObjectInfo> got = plain;
            const std::string at = Name(kernel) + " round " + std::to_string(round) + " n " + std::to_string(n);

            float px[4];
            float py[4];
            kyvora::layout::InterestPointsOf(wh[1], wh[0], px, py);
            kyvora::layout::InterestPointDistances(kernel, got.data(), n, wh[0], wh[1], px, py);
            (void)kysample::PlainInterestPointsDis(plain.data(), n, wh[1], wh[0]);
            if (wh[0] >= 1 && wh[1] >= 1) {
                kyvora::layout::CenterDistances(kernel, got.data(), n, static_cast<float>(wh[0]),
                                                static_cast<float>(wh[1]));
                (void)kysample::PlainCenterToObjectDis(plain.data(), n, wh[1], wh[0]);
            }
            const double Wd = wh[0];
            const double Hd = wh[1];
            kyvora::layout::DiagonalDistances(kernel, got.data(), n, Wd, Hd, std::sqrt(Wd * Wd + Hd * Hd));
            (void)kysample::PlainRulesOfDiagonalToObjectDis(plain.data(), n, wh[1], wh[0]);
            // every record up to n, and the one past it untouched
            for (int32_t i = 0; i <= n; ++i) {
                const kyvora::ObjectInfo& x = got[static_cast<size_t>(i)];
                const kyvora::ObjectInfo& y = plain[static_cast<size_t>(i)];
                for (int k = 0; k < 4; ++k) {
                    ASSERT_TRUE(SameDistance(x.interestPointsDis[k], y.interestPointsDis[k]))
                        << at << " object " << i << " point " << k << ": " << x.interestPointsDis[k] << " vs "
                        << y.interestPointsDis[k];
                }
                for (int k = 0; k < 2; ++k) {
                    ASSERT_TRUE(SameDistance(x.diagonalLinesDis[k], y.diagonalLinesDis[k]))
                        << at << " object " << i << " line " << k << ": " << x.diagonalLinesDis[k] << " vs "
                        << y.diagonalLinesDis[k];
                }
                ASSERT_TRUE(SameDistance(x.centerDis, y.centerDis))
                    << at << " object " << i << ": " << x.centerDis << " vs " << y.centerDis;
            }
        }
    }
}

// The four layout measures in one pass, in each form, against the plain
// measures one after the other, on frames of listed and of drawn sizes,
// with weights from areas that are zero, negative, NaN or infinite, and
// mass points on the interest points, half way between them (the nearer x
// or y a tie), on a third line or on the vertical centre line (the two
// diagonals alike).
TEST(LayoutKernels, OnePassMatchesTheFourMeasures) {
    std::mt19937 rng(4711);
    const int32_t sizes[][2] = {{640, 480}, {1920, 1080}, {480, 640}, {1, 1}, {4000, 3}, {INT32_MAX, 1}, {3, 77}};
    const float areas[] = {0.0f, -0.0f, -5.0f, kNaN, kInf, -kInf, 3e38f, 1e-40f, 1000.0f, 1000.0f};
    for (Kernel kernel : Kernels()) {
        for (int round = 0; round < 6000; ++round) {
            const int kind = round % 4;
            const int32_t n = 1 + static_cast<int32_t>(rng() % 22);
            int32_t drawn[2] = {1 + static_cast<int32_t>(rng() % 5000), 1 + static_cast<int32_t>(rng() % 5000)};
            const int32_t* wh = (round % 5 == 4) ? drawn : sizes[rng() % (sizeof(sizes) / sizeof(sizes[0]))];
            float px[4];
            float py[4];
            kyvora::layout::InterestPointsOf(wh[1], wh[0], px, py);
            std::vector<kyvora::ObjectInfo> plain(static_cast<size_t>(n) + 1);
            for (kyvora::ObjectInfo& o : plain) {
                DrawMassPoint(o, rng, kind, wh[0]);
                if (rng() % 8 == 0) o.massPoint[0] = px[rng() % 4];
                if (rng() % 8 == 0) o.massPoint[1] = py[rng() % 4];
                if (rng() % 8 == 0) o.massPoint[0] = (px[0] + px[2]) / 2.0f;
                if (rng() % 8 == 0) o.massPoint[1] = (py[0] + py[1]) / 2.0f;
                o.bodyArea = (rng() % 3 == 0) ? areas[rng() % 10] : static_cast<float>(rng() % 50000);
                o.centerDis = kNaN;
                o.interestPointsDis[1] = o.thirdLinesDis[2] = o.diagonalLinesDis[0] = -1.0f;
            }
            std::vector<kyvora::ObjectInfo> got = plain;
            const std::string at = Name(kernel) + " round " + std::to_string(round) + " n " + std::to_string(n);
            float out[4] = {-7.0f, -7.0f, -7.0f, -7.0f};
            // Every other round with the spread alongside (the records and
            // the measures must not change with it).
            const bool withSpread = (round % 2) == 1;
            float spread[2] = {-7.0f, -7.0f};
            float wantSpread[2] = {-7.0f, -7.0f};
            if (withSpread) {
                kyvora::layout::LayoutMeasures(kernel, got.data(), n, wh[1], wh[0], out, spread);
                kysample::PlainSpread(plain.data(), n, wh[1], wh[0], wantSpread);
            } else {
                kyvora::layout::LayoutMeasures(kernel, got.data(), n, wh[1], wh[0], out);
            }
            for (int k = 0; k < 2; ++k) {
                ASSERT_TRUE(SameDistance(spread[k], wantSpread[k]))
                    << at << " spread " << k << ": " << spread[k] << " vs " << wantSpread[k];
            }
            const float want[4] = {kysample::PlainInterestPointsDis(plain.data(), n, wh[1], wh[0]),
                                   kysample::PlainCenterToObjectDis(plain.data(), n, wh[1], wh[0]),
                                   kysample::PlainRulesOfThirdToObjectDis(plain.data(), n, wh[1], wh[0]),
                                   kysample::PlainRulesOfDiagonalToObjectDis(plain.data(), n, wh[1], wh[0])};
            for (int k = 0; k < 4; ++k) {
                ASSERT_TRUE(SameDistance(out[k], want[k])) << at << " measure " << k << ": " << out[k] << " vs " << want[k];
            }
        }
    }
}

// One subject with one NaN coordinate (either sign, a payload), among
// subjects with finite points and areas: each measure then meets a single
// NaN, whose bits no operand order can change, so they must be the plain
// measures' bits (the one pass measures that subject one by one).
TEST(LayoutKernels, OnePassKeepsTheBitsOfALoneNaN) {
    const uint32_t nans[] = {0x7fc00000u, 0xffc00000u, 0x7fc01234u, 0xffd00001u};
    std::mt19937 rng(4712);
    int32_t negative = 0;
    for (Kernel kernel : Kernels()) {
        for (int32_t n = 1; n <= 9; ++n) {
            for (int32_t at = 0; at < n; ++at) {
                for (uint32_t bits : nans) {
                    for (int axis = 0; axis < 2; ++axis) {
                        std::vector<kyvora::ObjectInfo> plain(static_cast<size_t>(n));
                        for (kyvora::ObjectInfo& o : plain) {
                            o.massPoint[0] = std::uniform_real_distribution<float>(-50.0f, 700.0f)(rng);
                            o.massPoint[1] = std::uniform_real_distribution<float>(-50.0f, 500.0f)(rng);
                            o.bodyArea = static_cast<float>(1 + rng() % 50000);
                        }
                        float nan;
                        std::memcpy(&nan, &bits, sizeof(nan));
                        plain[static_cast<size_t>(at)].massPoint[axis] = nan;
                        const std::vector<kyvora::ObjectInfo> got = plain;
                        float out[4];
                        kyvora::layout::LayoutMeasures(kernel, got.data(), n, 480, 640, out);
                        const float want[4] = {kysample::PlainInterestPointsDis(plain.data(), n, 480, 640),
                                               kysample::PlainCenterToObjectDis(plain.data(), n, 480, 640),
                                               kysample::PlainRulesOfThirdToObjectDis(plain.data(), n, 480, 640),
                                               kysample::PlainRulesOfDiagonalToObjectDis(plain.data(), n, 480, 640)};
                        for (int k = 0; k < 4; ++k) {
                            ASSERT_TRUE(SameBits(out[k], want[k]))
                                << Name(kernel) << " n " << n << " at " << at << " axis " << axis << " nan " << std::hex
                                << bits << " measure " << k << ": " << out[k] << " vs " << want[k];
                        }
                        negative += std::signbit(want[0]) ? 1 : 0;
                    }
                }
            }
        }
    }
    EXPECT_GT(negative, 0);  // a NaN whose sign a form that skips the check would lose
}

}  // namespace

namespace {

// The plain measures of records (on a copy: they write the records' own
// distances), in the one pass's order.
void PlainLayoutMeasures(std::vector<kyvora::ObjectInfo> records, int32_t height, int32_t width, float out[4]) {
    const int32_t n = static_cast<int32_t>(records.size());
    out[0] = kysample::PlainInterestPointsDis(records.data(), n, height, width);
    out[1] = kysample::PlainCenterToObjectDis(records.data(), n, height, width);
    out[2] = kysample::PlainRulesOfThirdToObjectDis(records.data(), n, height, width);
    out[3] = kysample::PlainRulesOfDiagonalToObjectDis(records.data(), n, height, width);
}

}  // namespace

// The one pass keeps the constants of the last frame size between calls.
// Calls on several threads at once, each going through frame sizes that
// share a width or a height with another or swap them, must each give the
// plain measures of their own size, with the spread alongside or not.
TEST(LayoutKernels, OnePassOnSeveralThreadsMeasuresEachCallOnItsOwnFrameSize) {
    const int32_t sizes[][2] = {{640, 480}, {640, 481}, {641, 480}, {480, 640}, {1920, 1080}, {7, 3}};
    constexpr int kSizes = static_cast<int>(sizeof(sizes) / sizeof(sizes[0]));
    std::mt19937 rng(4713);
    std::vector<kyvora::ObjectInfo> records(13);
    for (kyvora::ObjectInfo& o : records) {
        o.massPoint[0] = std::uniform_real_distribution<float>(-50.0f, 2000.0f)(rng);
        o.massPoint[1] = std::uniform_real_distribution<float>(-50.0f, 1100.0f)(rng);
        o.bodyArea = static_cast<float>(1 + rng() % 50000);
    }
    const int32_t n = static_cast<int32_t>(records.size());
    float want[kSizes][4];
    float wantSpread[kSizes][2];
    for (int s = 0; s < kSizes; ++s) {
        PlainLayoutMeasures(records, sizes[s][1], sizes[s][0], want[s]);
        kysample::PlainSpread(records.data(), n, sizes[s][1], sizes[s][0], wantSpread[s]);
    }
    for (Kernel kernel : Kernels()) {
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < 4000; ++round) {
                    // each thread its own walk through the sizes
                    const int s = (round * (t + 1) + t) % kSizes;
                    float out[4];
                    float spread[2] = {-7.0f, -7.0f};
                    if (round % 2 == 0) {
                        kyvora::layout::LayoutMeasures(kernel, records.data(), n, sizes[s][1], sizes[s][0], out, spread);
                    } else {
                        kyvora::layout::LayoutMeasures(kernel, records.data(), n, sizes[s][1], sizes[s][0], out);
                        spread[0] = wantSpread[s][0];
                        spread[1] = wantSpread[s][1];
                    }
                    bool same = SameBits(spread[0], wantSpread[s][0]) && SameBits(spread[1], wantSpread[s][1]);
                    for (int k = 0; k < 4; ++k) same = same && SameBits(out[k], want[s][k]);
                    if (!same) wrong.fetch_add(1);
                }
            });
        }
        for (std::thread& th : threads) th.join();
        EXPECT_EQ(wrong.load(), 0) << Name(kernel);
    }
}
