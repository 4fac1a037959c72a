// The two closeness trees of a frame run side by side, the driver that
// leaves the object graph's tree for the face graph's, and the face graph
// filled in tiles, against the trees and measures taken one after the other
// and the pair-by-pair fill, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "assessment/FrameInfoAssessment.h"
#include "composition/FaceTileKernel.h"
#include "composition/FrameComposition.h"
#include "support/CommonInternalSwitch.h"
#include "support/LogCapture.h"
#include "support/PlainSpanningTree.h"
#include "support/Records.h"
#include "support/SampleFrames.h"

namespace {

using kyvora::FaceInfo;
using kyvora::FrameComposition;
using kyvora::GraphMatrix;
using kyvora::kGraphMaxVertex;
using kyvora::ObjectInfo;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// Every byte alike, except that two NaN distances count as alike: the sign
// of a NaN follows the operand order the compiler gives a sum, which may
// differ between the library and a copy compiled here.
bool SameGraph(const GraphMatrix& a, const GraphMatrix& b) {
    if (a.vertexNum != b.vertexNum || a.edgeNum != b.edgeNum ||
        std::memcmp(a.vertex, b.vertex, sizeof(a.vertex)) != 0) {
        return false;
    }
    for (int32_t i = 0; i < kGraphMaxVertex; ++i) {
        for (int32_t k = 0; k < kGraphMaxVertex; ++k) {
            const float x = a.edge[i][k];
            const float y = b.edge[i][k];
            if (!SameBits(x, y) && !(std::isnan(x) && std::isnan(y))) return false;
        }
    }
    return true;
}

void SetDebugLines(bool on) { kyvora::GetCommonInternalSwitch().printLog.store(on ? 1 : 0); }

using kysample::PlainAvgMinSpanningTreeEdge;

class Values {
public:
    explicit Values(uint32_t seed) : rng_(seed) {}
    uint32_t Next() { return rng_(); }
    // kind 0: a wide range; 1: a small grid (ties, coinciding points);
    // 2: now and then an odd value; 3: huge values.
    float Coord(int kind) {
        static const float odd[] = {kNaN, -kNaN, kInf, -kInf, 0.0f, -0.0f, 3e38f, -3e38f, 1e-40f, 16777217.0f};
        if (kind == 1) return static_cast<float>(rng_() % 4) * 0.5f;
        if (kind == 2 && rng_() % 6 == 0) return odd[rng_() % (sizeof(odd) / sizeof(odd[0]))];
        if (kind == 3) return std::uniform_real_distribution<float>(-3e38f, 3e38f)(rng_);
        if (kind == 4) return static_cast<float>(static_cast<int32_t>(rng_() % 2000) - (rng_() % 8 == 0 ? 1000 : 0));
        if (kind == 5) {
            // whole numbers whose spans square to about 2^24
            static const float edge[] = {0.0f, -0.0f, 1.0f, 2896.0f, 2897.0f, 4095.0f, 4096.0f, 4097.0f};
            return edge[rng_() % (sizeof(edge) / sizeof(edge[0]))];
        }
        return std::uniform_real_distribution<float>(-100.0f, 2100.0f)(rng_);
    }
    // An edge weight straight into a graph: distances, ties, and the values
    // no distance takes (negative, -0, -inf) as well.
    float Edge(int kind) {
        static const float pool[] = {0.0f, -0.0f, 1.0f, 1.0f, 2.5f, 7.0f, kInf, -kInf, kNaN, -kNaN, -3.0f, 1e-30f,
                                     3e38f};
        if (kind == 1 || (kind == 2 && rng_() % 3 == 0)) return pool[rng_() % (sizeof(pool) / sizeof(pool[0]))];
        return std::uniform_real_distribution<float>(0.0f, 3000.0f)(rng_);
    }

private:
    std::mt19937 rng_;
};

void RandomGraph(Values& v, GraphMatrix& g) {
    const int kind = static_cast<int>(v.Next() % 3);
    const bool symmetric = v.Next() % 2 == 0;
    for (int32_t i = 0; i < kGraphMaxVertex; ++i) {
        for (int32_t k = 0; k < kGraphMaxVertex; ++k) {
            g.edge[i][k] = (symmetric && k < i) ? g.edge[k][i] : v.Edge(kind);
        }
    }
}

TEST(FastPaths3, TwoTreesMatchEachTreeAlone) {
    Values v(1401);
    FrameComposition fc;
    GraphMatrix a{};
    GraphMatrix b{};
    for (int32_t nA = -1; nA <= kGraphMaxVertex + 2; ++nA) {
        for (int32_t nB = -1; nB <= kGraphMaxVertex + 2; ++nB) {
            for (int round = 0; round < 12; ++round) {
                RandomGraph(v, a);
                RandomGraph(v, b);
                float ra = 1.0f;
                float rb = 1.0f;
                fc.TwoAvgMinSpanningTreeEdges(a, nA, b, nB, ra, rb);
                const float wantA = PlainAvgMinSpanningTreeEdge(a, nA);
                const float wantB = PlainAvgMinSpanningTreeEdge(b, nB);
                ASSERT_TRUE(SameBits(ra, wantA)) << nA << "/" << nB << " round " << round << ": " << ra << " vs " << wantA;
                ASSERT_TRUE(SameBits(rb, wantB)) << nA << "/" << nB << " round " << round << ": " << rb << " vs " << wantB;
                ASSERT_TRUE(SameBits(fc.AvgMinSpanningTreeEdge(a, nA), wantA)) << nA << " round " << round;
            }
        }
    }
}

// One graph twice: both trees the same, whichever side it is on.
TEST(FastPaths3, TwoTreesOverOneGraph) {
    Values v(1402);
    FrameComposition fc;
    GraphMatrix g{};
    for (int32_t n = 0; n <= kGraphMaxVertex; ++n) {
        for (int round = 0; round < 50; ++round) {
            RandomGraph(v, g);
            float ra = 1.0f;
            float rb = 1.0f;
            fc.TwoAvgMinSpanningTreeEdges(g, n, g, n, ra, rb);
            const float want = PlainAvgMinSpanningTreeEdge(g, n);
            ASSERT_TRUE(SameBits(ra, want) && SameBits(rb, want)) << n << " round " << round;
        }
    }
}

void RandomObjects(Values& v, ObjectInfo* objects, int32_t count) {
    const int kind = static_cast<int>(v.Next() % 4);
    for (int32_t i = 0; i < count; ++i) {
        objects[i] = ObjectInfo{};
        objects[i].massPoint[0] = v.Coord(kind);
        objects[i].massPoint[1] = v.Coord(kind);
    }
}

void RandomFaces(Values& v, FaceInfo* faces, int32_t count) {
    const int kind = static_cast<int>(v.Next() % 6);
    for (int32_t i = 0; i < count; ++i) {
        faces[i] = FaceInfo{};
        faces[i].faceCenter[0] = v.Coord(kind);
        faces[i].faceCenter[1] = v.Coord(kind);
        faces[i].faceWidth = static_cast<int32_t>(v.Next() % 400);
        if (v.Next() % 16 == 0) {
            // widths whose float sum rounds, or that pass the int32 ends
            static const int32_t wide[] = {(1 << 19) + 1, 1 << 19, -(1 << 19), -(1 << 19) - 1, 16777217,
                                           -16777215, INT32_MAX, INT32_MIN, 3, -1};
            faces[i].faceWidth = wide[v.Next() % (sizeof(wide) / sizeof(wide[0]))];
        }
    }
}

float PlainDistance(const float* a, const float* b) {
    const double dx = static_cast<double>(a[0]) - static_cast<double>(b[0]);
    const double dy = static_cast<double>(a[1]) - static_cast<double>(b[1]);
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

// The face graph as first filled: cleared, then each pair measured once, the
// lower vertex first, and stored on both sides.
void PlainFaceGraph(const FaceInfo* faces, int32_t n, GraphMatrix& g) {
    std::memset(&g, 0, sizeof(g));
    g.vertexNum = n;
    g.edgeNum = n * (n - 1);
    for (int32_t i = 0; i < n; ++i) {
        g.vertex[i] = i;
        for (int32_t k = i + 1; k < n; ++k) {
            g.edge[i][k] = g.edge[k][i] = PlainDistance(faces[i].faceCenter, faces[k].faceCenter);
        }
    }
}

// Every byte of the face graph, the cleared rest included, from whatever an
// earlier frame left, against the plain fill here and the library's
// pair-by-pair fill (FrameFaceCloseness); the intimacy and closeness from
// the plain graph; with each kernel of the tiles in turn.
TEST(FastPaths3, FaceGraphMatchesThePairByPairFill) {
    SetDebugLines(false);
    Values v(1405);
    FrameComposition fc;
    FrameComposition pairByPair;
    FaceInfo faces[kGraphMaxVertex];
    // Each kernel of the whole-pixel tiles this machine runs, in turn.
    std::vector<kyvora::FaceTileKernel> kernels;
    for (kyvora::FaceTileKernel k : {kyvora::FaceTileKernel::kSse2, kyvora::FaceTileKernel::kAvx}) {
        if (kyvora::FaceTileKernelRuns(k)) kernels.push_back(k);
    }
    if (kernels.empty()) kernels.push_back(kyvora::FaceTileKernel::kSse2);  // no tiles: the pair-by-pair fill
    for (int round = 0; round < 20000 * static_cast<int>(kernels.size()); ++round) {
        const kyvora::FaceTileKernel kernel = kernels[static_cast<size_t>(round) % kernels.size()];
        ASSERT_EQ(kyvora::UseFaceTileKernel(kernel), kyvora::FaceTileKernelRuns(kernel));
        const int32_t n = 2 + static_cast<int32_t>(v.Next() % (kGraphMaxVertex - 1));
        RandomFaces(v, faces, n);
        if (round % 7 == 0) {
            static const float odd[] = {kNaN, -kInf, 0.5f, 16777216.0f, -16777216.0f, 2147483648.0f};
            faces[v.Next() % n].faceCenter[v.Next() % 2] = odd[v.Next() % (sizeof(odd) / sizeof(odd[0]))];
        }
        GraphMatrix want;
        PlainFaceGraph(faces, n, want);
        float intimacy = 1.0f;
        float closeness = 1.0f;
        fc.FrameFaceIntimacyAndCloseness(faces, n, intimacy, closeness);
        ASSERT_TRUE(SameGraph(fc.mFaceGraphMatrix, want))
            << "n " << n << " round " << round << " kernel " << static_cast<int>(kernel);
        (void)pairByPair.FrameFaceCloseness(faces, n);
        ASSERT_TRUE(SameGraph(fc.mFaceGraphMatrix, pairByPair.mFaceGraphMatrix)) << "n " << n << " round " << round;
        ASSERT_TRUE(SameBits(closeness, PlainAvgMinSpanningTreeEdge(want, n))) << "n " << n << " round " << round;
        ASSERT_TRUE(SameBits(intimacy, fc.FrameFaceIntimacy(faces, n))) << "n " << n << " round " << round;
    }
    // Back to the kernel the library takes by itself.
    (void)kyvora::UseFaceTileKernel(kernels.back());
}

// The object graph filled first and its tree run beside the face graph's
// leave the results and both graphs of the measures taken one after the
// other, from any earlier state of the graphs.
TEST(FastPaths3, DeferredObjectTreeMatchesTheWholeMeasure) {
    SetDebugLines(false);
    Values v(1403);
    FrameComposition plain;
    FrameComposition fast;
    ObjectInfo objects[kGraphMaxVertex + 2];
    FaceInfo faces[kGraphMaxVertex + 2];
    int deferred = 0;
    for (int32_t objectNum = 0; objectNum <= kGraphMaxVertex + 2; ++objectNum) {
        for (int32_t faceNum = 0; faceNum <= kGraphMaxVertex + 2; ++faceNum) {
            for (int round = 0; round < 6; ++round) {
                RandomObjects(v, objects, objectNum);
                RandomFaces(v, faces, faceNum);
                kytest::LogCapture cap;
                const float objectWant = plain.FrameObjectPostionCloseness(objects, objectNum);
                float intimacyWant = 1.0f;
                float closenessWant = 1.0f;
                plain.FrameFaceIntimacyAndCloseness(faces, faceNum, intimacyWant, closenessWant);

                float objectGot = 1.0f;
                const int32_t pending = fast.FillObjectPositionGraph(objects, objectNum, objectGot) ? objectNum : 0;
                deferred += (pending > 0) ? 1 : 0;
                EXPECT_EQ(pending > 0, objectNum >= 2 && objectNum <= kGraphMaxVertex);
                float intimacyGot = 1.0f;
                float closenessGot = 1.0f;
                fast.FrameFaceIntimacyAndCloseness(faces, faceNum, intimacyGot, closenessGot, pending, objectGot);
                const std::string at = std::to_string(objectNum) + "/" + std::to_string(faceNum) + " round " +
                                       std::to_string(round);
                ASSERT_TRUE(SameBits(objectGot, objectWant)) << at << ": " << objectGot << " vs " << objectWant;
                ASSERT_TRUE(SameBits(intimacyGot, intimacyWant)) << at;
                ASSERT_TRUE(SameBits(closenessGot, closenessWant)) << at;
                ASSERT_TRUE(SameGraph(fast.mObjectGraphMatrix, plain.mObjectGraphMatrix)) << at;
                ASSERT_TRUE(SameGraph(fast.mFaceGraphMatrix, plain.mFaceGraphMatrix)) << at;
                ASSERT_EQ(cap.Count(), 0u) << cap.Dump();
            }
        }
    }
    EXPECT_GT(deferred, 1000);
}

// The non-debug lines of a run with the debug lines on, which the debug-off
// run must write too.
std::vector<std::string> LinesAbove(const std::vector<kytest::LogLine>& lines, int prio) {
    std::vector<std::string> out;
    for (const kytest::LogLine& l : lines) {
        if (l.prio > prio) out.push_back(l.tag + " " + l.msg);
    }
    return out;
}

// Full frames with 0..10 main persons and 0..10 main animals, their key
// points and boxes moved at random (coinciding subjects now and then): the
// driver with the debug lines off (both trees together) gives the record,
// the graphs and the non-debug lines of the driver with them on (each
// measure in turn).
TEST(FastPaths3, WholeFrameWithAndWithoutTheDebugLines) {
    std::unique_ptr<kysample::SampleFrame> f = kysample::MakeFullFrame(640, 480);
    kyvora::FrameInfoAssessment on;
    kyvora::FrameInfoAssessment off;
    ASSERT_EQ(on.Init(KY_SCENE_MODE_DEFAULT), KY_OK);
    ASSERT_EQ(off.Init(KY_SCENE_MODE_DEFAULT), KY_OK);
    std::mt19937 rng(1404);
    auto input = std::make_unique<AlgoInput>();
    int withTrees = 0;
    for (int round = 0; round < 300; ++round) {
        std::memcpy(static_cast<void*>(input.get()), &f->in, sizeof(AlgoInput));
        AlgoInput& in = *input;
        in.object.personCnt = (round == 0) ? KY_MAX_PERSON : static_cast<int32_t>(rng() % (KY_MAX_PERSON + 1));
        in.object.animalCnt = (round == 0) ? KY_MAX_ANIMAL : static_cast<int32_t>(rng() % (KY_MAX_ANIMAL + 1));
        const bool same = rng() % 5 == 0;  // every subject at one place
        for (int32_t i = 0; round > 0 && i < KY_MAX_PERSON; ++i) {
            const int32_t dx = same ? 0 : static_cast<int32_t>(rng() % 41) - 20;
            const int32_t dy = same ? 0 : static_cast<int32_t>(rng() % 41) - 20;
            for (KyKeyPoint& kp : in.object.person[i].bodyKPoints) {
                kp.x = same ? 100.0f : kp.x + static_cast<float>(dx) + static_cast<float>(rng() % 8) * 0.125f;
                kp.y = same ? 100.0f : kp.y + static_cast<float>(dy);
                if (rng() % 50 == 0) kp.x = kNaN;
            }
            KyBox& fb = in.object.person[i].faceBox;
            fb.x1 += dx;
            fb.x2 += dx + static_cast<int32_t>(rng() % 3);
            fb.y1 += dy;
            fb.y2 += dy;
        }
        for (int32_t i = 0; round > 0 && i < KY_MAX_ANIMAL; ++i) {
            KyAnimal& a = in.object.animal[i];
            const int32_t dx = same ? 0 : static_cast<int32_t>(rng() % 41) - 20;
            a.faceBox.x1 += dx;
            a.faceBox.x2 += dx + static_cast<int32_t>(rng() % 3);
            a.bodyBox.x1 += dx;
            a.bodyBox.x2 += dx + static_cast<int32_t>(rng() % 3);
        }

        kytest::Info recordOn;
        kytest::Info recordOff;
        int32_t codeOn = 0;
        int32_t codeOff = 0;
        std::vector<kytest::LogLine> linesOn;
        std::vector<kytest::LogLine> linesOff;
        {
            auto copy = std::make_unique<AlgoInput>(in);
            SetDebugLines(true);
            kytest::LogCapture cap;
            codeOn = on.IntegrateInfoAssessment(*copy, recordOn.rec());
            SetDebugLines(false);
            linesOn = cap.Lines();
        }
        {
            auto copy = std::make_unique<AlgoInput>(in);
            kytest::LogCapture cap;
            codeOff = off.IntegrateInfoAssessment(*copy, recordOff.rec());
            linesOff = cap.Lines();
        }
        ASSERT_EQ(codeOn, codeOff) << "round " << round;
        const int32_t subjects = recordOn.rec().mainPersonCnt + recordOn.rec().mainObjectCnt;
        const int32_t faces = recordOn.rec().faceNum + recordOn.rec().mainObjectCnt;
        withTrees += (subjects >= 2 && faces >= 2) ? 1 : 0;
        ASSERT_EQ(LinesAbove(linesOff, ANDROID_LOG_DEBUG), LinesAbove(linesOn, ANDROID_LOG_DEBUG)) << "round " << round;
        EXPECT_FALSE(linesOn.empty());
        IntegrateInfo a;
        IntegrateInfo b;
        std::memcpy(static_cast<void*>(&a), &recordOn.rec(), sizeof(IntegrateInfo));
        std::memcpy(static_cast<void*>(&b), &recordOff.rec(), sizeof(IntegrateInfo));
        kytest::MaskPointers(a);
        kytest::MaskPointers(b);
        ASSERT_EQ(std::memcmp(&a, &b, sizeof(IntegrateInfo)), 0) << "round " << round;
        ASSERT_TRUE(SameGraph(on.frameComposition.mObjectGraphMatrix, off.frameComposition.mObjectGraphMatrix))
            << "round " << round;
        ASSERT_TRUE(SameGraph(on.frameComposition.mFaceGraphMatrix, off.frameComposition.mFaceGraphMatrix))
            << "round " << round;
    }
    EXPECT_GT(withTrees, 150);
}

}  // namespace
