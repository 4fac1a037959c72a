// The composition measures that were rewritten for speed, against their
// straightforward versions, bit for bit, on random inputs with ties, NaN,
// infinities and signed zeros.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "composition/FrameComposition.h"
#include "composition/TruncationPoints.h"
#include "support/CommonInternalSwitch.h"
#include "support/LogCapture.h"
#include "support/PlainInterestPoints.h"
#include "support/PlainSpanningTree.h"

namespace {

using kyvora::FaceInfo;
using kyvora::FrameComposition;
using kyvora::ObjectInfo;
using kyvora::GraphMatrix;
using kyvora::kGraphMaxVertex;

// Comparing bytes tells +0 from -0, which == treats as equal, and lets a NaN match a NaN with the
// same sign and payload, which == refuses.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

using kysample::PlainAvgMinSpanningTreeEdge;

// Both forms get the same matrix and vertex count, and n runs from 0 to three past
// kGraphMaxVertex, so they must also agree on empty graphs and on counts larger than the matrix.
// One FrameComposition serves every round, so a result that depended on an earlier call would show
// up as a mismatch.
TEST(FastPaths, SpanningTreeMatchesThePlainPrim) {
    std::mt19937 rng(14);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 1.0f is listed twice, so equal edge weights turn up more often and the order in which ties
    // are broken is put to the test.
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
                    // Kind 2 replaces every distance, kind 3 about one in five. Cells [i][k] and
                    // [k][i] are drawn separately, so these graphs need not be symmetric and their
                    // diagonal need not be 0. Swapping the two indices in either form could
                    // therefore change the result.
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

// The distance of the graph as first written, one pair at a time.
float PlainDistance(const float a[2], const float b[2]) {
    // Widening before the subtraction keeps the squares in range: a difference of 3e38 squares to
    // about 9e76, which a double holds but a float turns into infinity. The only rounding to float
    // is the one on return, so doing any step in float could change the last bit.
    const double dx = static_cast<double>(a[0]) - static_cast<double>(b[0]);
    const double dy = static_cast<double>(a[1]) - static_cast<double>(b[1]);
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

// Random centres: wide, on a small grid (ties and coinciding points), or
// with odd values (NaN, infinities, signed zeros, huge) mixed in.
void RandomPoints(std::mt19937& rng, int kind, int32_t n, float (*pts)[2]) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[] = {nan, inf, -inf, -0.0f, 0.0f, 3e38f, -3e38f, 1e-40f};
    std::uniform_real_distribution<float> wide(-100.0f, 4000.0f);
    for (int32_t i = 0; i < n; ++i) {
        for (int c = 0; c < 2; ++c) {
            float v = (kind == 1) ? static_cast<float>(rng() % 5) : wide(rng);
            // The draw is made per coordinate, so a point can have a NaN x beside an ordinary y.
            if (kind == 2 && rng() % 6 == 0) v = odd[rng() % (sizeof(odd) / sizeof(odd[0]))];
            pts[i][c] = v;
        }
    }
}

// The same points go in as face centres and as object mass points, so both calls must give the one
// expected average and leave the same graph in their own member. fc is kept across rounds, so
// every cell of the n x n part has to be rewritten by each call; cells outside that part are not
// compared.
TEST(FastPaths, ClosenessGraphsMatchThePlainDistances) {
    std::mt19937 rng(1414);
    FrameComposition fc;
    for (int32_t n = 2; n <= kGraphMaxVertex; ++n) {
        for (int round = 0; round < 300; ++round) {
            float pts[kGraphMaxVertex][2];
            RandomPoints(rng, round % 3, n, pts);
            FaceInfo faces[kGraphMaxVertex];
            ObjectInfo objects[kGraphMaxVertex];
            GraphMatrix plain{};
            for (int32_t i = 0; i < n; ++i) {
                faces[i].faceCenter[0] = objects[i].massPoint[0] = pts[i][0];
                faces[i].faceCenter[1] = objects[i].massPoint[1] = pts[i][1];
            }
            for (int32_t i = 0; i < n; ++i) {
                // The diagonal is set, not computed: a point with a NaN or infinite coordinate
                // would have a NaN distance to itself, while the graph must hold +0 there.
                plain.edge[i][i] = 0.0f;
                // One computed value fills both cells, so the expected graph is symmetric to the
                // bit.
                for (int32_t k = i + 1; k < n; ++k) plain.edge[i][k] = plain.edge[k][i] = PlainDistance(pts[i], pts[k]);
            }
            const float want = PlainAvgMinSpanningTreeEdge(plain, n);
            ASSERT_TRUE(SameBits(fc.FrameFaceCloseness(faces, n), want)) << "n " << n << " round " << round;
            ASSERT_TRUE(SameBits(fc.FrameObjectPostionCloseness(objects, n), want)) << "n " << n << " round " << round;
            for (int32_t i = 0; i < n; ++i) {
                for (int32_t k = 0; k < n; ++k) {
                    ASSERT_TRUE(SameBits(fc.mFaceGraphMatrix.edge[i][k], plain.edge[i][k])) << i << "," << k;
                    ASSERT_TRUE(SameBits(fc.mObjectGraphMatrix.edge[i][k], plain.edge[i][k])) << i << "," << k;
                }
            }
        }
    }
}

// The combined call has to match the two single calls in everything they leave behind: both
// results, the whole face graph and the log lines in their order. Each round makes two new
// FrameComposition objects, so neither can pick up state from the other or from an earlier round.
TEST(FastPaths, IntimacyAndClosenessTogetherMatchTheTwoCalls) {
    std::mt19937 rng(2014);
    kyvora::GetCommonInternalSwitch().printLog.store(1);
    for (int32_t n = 0; n <= kGraphMaxVertex + 2; ++n) {
        for (int round = 0; round < 60; ++round) {
            // The arrays are two longer than kGraphMaxVertex because n goes that far here; with
            // the graph's own size the fill loop would write past their end.
            float pts[kGraphMaxVertex + 2][2];
            RandomPoints(rng, round % 3, n, pts);
            FaceInfo faces[kGraphMaxVertex + 2];
            for (int32_t i = 0; i < n; ++i) {
                faces[i].faceCenter[0] = pts[i][0];
                faces[i].faceCenter[1] = pts[i][1];
                faces[i].faceWidth = static_cast<int32_t>(rng() % 400);
            }
            FrameComposition apart;
            FrameComposition together;
            std::vector<kytest::LogLine> apartLines;
            float wantIntimacy;
            float wantCloseness;
            {
                // The inner scope ends this capture before the second one is made, so the two are
                // not alive together. The lines are copied out first because they are needed after
                // cap is gone.
                kytest::LogCapture cap;
                // Intimacy comes first, then closeness. The log lines are compared by position, so
                // swapping these calls would change the order the combined call is held to.
                wantIntimacy = apart.FrameFaceIntimacy(faces, n);
                wantCloseness = apart.FrameFaceCloseness(faces, n);
                apartLines = cap.Lines();
            }
            kytest::LogCapture cap;
            float intimacy = -1.0f;
            float closeness = -1.0f;
            together.FrameFaceIntimacyAndCloseness(faces, n, intimacy, closeness);
            ASSERT_TRUE(SameBits(intimacy, wantIntimacy)) << "n " << n << " round " << round;
            ASSERT_TRUE(SameBits(closeness, wantCloseness)) << "n " << n << " round " << round;
            // This covers the whole struct, including cells beyond n, and not just the part the
            // current faces use.
            ASSERT_EQ(std::memcmp(&apart.mFaceGraphMatrix, &together.mFaceGraphMatrix, sizeof(GraphMatrix)), 0);
            const std::vector<kytest::LogLine> lines = cap.Lines();
            // The sizes must agree before the loop, which indexes both vectors by the same i.
            // Inside it EXPECT is used, so one run reports every line that differs.
            ASSERT_EQ(lines.size(), apartLines.size()) << cap.Dump();
            for (size_t i = 0; i < lines.size(); ++i) {
                EXPECT_EQ(lines[i].prio, apartLines[i].prio);
                EXPECT_EQ(lines[i].tag, apartLines[i].tag);
                EXPECT_EQ(lines[i].msg, apartLines[i].msg);
            }
        }
    }
    // The switch is reached through a getter and outlives this test, so it is set to 0 once the
    // log lines are no longer needed.
    kyvora::GetCommonInternalSwitch().printLog.store(0);
}

// The truncation point helpers as first written: candidates in arrays,
// early returns.
int32_t PlainFrameDis(int32_t px, int32_t py, int32_t W, int32_t H) {
    // The start value is also a ceiling: a point more than 32767 from all four borders still gives
    // 32767. In a 640 x 480 frame, point (600, 100) has candidates 600, 100, 40 and 380 and gives
    // 40; a point left of the frame at x = -5 gives a negative result.
    int64_t d = 32767;
    // The subtraction is done in 64 bits because W = INT32_MIN with px = INT32_MAX gives
    // -4294967295, which int32 cannot hold.
    const int64_t cand[4] = {px, py, static_cast<int64_t>(W) - px, static_cast<int64_t>(H) - py};
    for (int64_t c : cand) {
        if (c < d) d = c;
    }
    // Only the lower end needs a clamp, since d starts at 32767 and can only go down.
    if (d < INT32_MIN) d = INT32_MIN;
    return static_cast<int32_t>(d);
}

// A point that reaches the threshold beats one below it; in the remaining cases the smaller frame
// distance decides. With distances 40 and 25 b is taken, with 25 and 25 a is, because the last
// comparison is strict.
kyvora::trunc::PointChoice PlainChoosePoints(const KyKeyPoint& a, const KyKeyPoint& b, float kPConf, int32_t W,
                                             int32_t H) {
    const bool ca = kyvora::cmp::Reaches(a.conf, kPConf);
    const bool cb = kyvora::cmp::Reaches(b.conf, kPConf);
    // This is a test of its own and not the negation of ca: a NaN confidence is not below the
    // threshold, so it does not count as missing here.
    const bool ma = a.conf < kPConf;
    const bool mb = b.conf < kPConf;
    const int32_t ax = kyvora::TruncToInt32(a.x), ay = kyvora::TruncToInt32(a.y);
    const int32_t bx = kyvora::TruncToInt32(b.x), by = kyvora::TruncToInt32(b.y);
    const int32_t da = PlainFrameDis(ax, ay, W, H);
    const int32_t db = PlainFrameDis(bx, by, W, H);
    // The order matters when this condition and the next both hold: a is then taken, whatever the
    // distances are.
    if (ca && mb) return {da, ax, ay};
    if (ma && cb) return {db, bx, by};
    if (db < da) return {db, bx, by};
    return {da, ax, ay};
}

// Returns 1 when the smallest of eight differences belongs to x2 or y2, else 0. The first of equal
// differences wins: for point (10, 90) and box (0, 0, 100, 100) the value 10 occurs at positions
// 0, 1, 6 and 7, position 0 is kept and the result is 0.
int32_t PlainClosestEdge(int32_t px, int32_t py, const KyBox& box) {
    const int64_t v[8] = {std::llabs(static_cast<int64_t>(px) - box.x1), std::llabs(static_cast<int64_t>(px) - box.y1),
                          std::llabs(static_cast<int64_t>(px) - box.x2), std::llabs(static_cast<int64_t>(px) - box.y2),
                          std::llabs(static_cast<int64_t>(py) - box.x1), std::llabs(static_cast<int64_t>(py) - box.y1),
                          std::llabs(static_cast<int64_t>(py) - box.x2), std::llabs(static_cast<int64_t>(py) - box.y2)};
    // Differences of 32767 or more are not taken. If all eight are that large, pos stays -1 and
    // the result is 0.
    int64_t minV = 32767;
    int32_t pos = -1;
    for (int32_t i = 0; i < 8; ++i) {
        if (v[i] < minV) {
            minV = v[i];
            pos = i;
        }
    }
    return (pos == 2 || pos == 3 || pos == 6 || pos == 7) ? 1 : 0;
}

// Three rounds in four use ordinary coordinates and sizes, the fourth mixes in values at the edges
// of int32 and of the 32767 ceiling. All draws come from one fixed seed, so the round number in a
// failure message is enough to find the case again.
TEST(FastPaths, TruncationPointHelpersMatchThePlainForms) {
    std::mt19937 rng(4141);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 2147483648.0f is the first float too large for int32 and 2147483520.0f the last one below
    // it, so both sides of the conversion limit are tried.
    const float oddCoord[] = {nan, inf, -inf, -0.0f, 3e9f, -3e9f, 2147483648.0f, -2147483648.0f, 2147483520.0f, 0.5f};
    const int32_t extremes[] = {0, 1, -1, 32767, 32768, -32768, INT32_MAX, INT32_MIN};
    std::uniform_real_distribution<float> coord(-300.0f, 2300.0f);
    std::uniform_real_distribution<float> conf(0.0f, 1.0f);
    // Taking the table by reference keeps its array type; passed by value it would decay to a
    // pointer and sizeof would no longer give the number of entries.
    auto pick = [&rng](const auto& table) { return table[rng() % (sizeof(table) / sizeof(table[0]))]; };
    for (int round = 0; round < 200000; ++round) {
        const bool odd = round % 4 == 3;
        KyKeyPoint p[2];
        for (KyKeyPoint& k : p) {
            k.x = (odd && rng() % 3 == 0) ? pick(oddCoord) : coord(rng);
            k.y = (odd && rng() % 3 == 0) ? pick(oddCoord) : coord(rng);
            // near the threshold: confident, missing, or both within 1e-6
            const float t = 0.5f;
            const int c = static_cast<int>(rng() % 5);
            // Two draws in five lie 5e-7 either side of the threshold, inside the 1e-6 band, and
            // one sits exactly on it. t has to stay equal to the 0.5f passed to both ChoosePoints
            // forms, or these cases miss the border.
            k.conf = (c == 0) ? t : (c == 1) ? t - 5e-7f : (c == 2) ? t + 5e-7f : (c == 3) ? nan : conf(rng);
        }
        const int32_t W = odd ? pick(extremes) : static_cast<int32_t>(rng() % 2000);
        const int32_t H = odd ? pick(extremes) : static_cast<int32_t>(rng() % 2000);
        const kyvora::trunc::PointChoice want = PlainChoosePoints(p[0], p[1], 0.5f, W, H);
        const kyvora::trunc::PointChoice got = kyvora::trunc::ChoosePoints(p[0], p[1], 0.5f, W, H);
        ASSERT_EQ(got.frameDis, want.frameDis) << round;
        ASSERT_EQ(got.refX, want.refX) << round;
        ASSERT_EQ(got.refY, want.refY) << round;
        KyBox box;
        // The four values are drawn independently, so x2 may be less than x1 and y2 less than y1;
        // both forms must agree on such boxes too.
        box.x1 = odd ? pick(extremes) : static_cast<int32_t>(rng() % 2000) - 100;
        box.y1 = odd ? pick(extremes) : static_cast<int32_t>(rng() % 2000) - 100;
        box.x2 = odd ? pick(extremes) : static_cast<int32_t>(rng() % 2000) - 100;
        box.y2 = odd ? pick(extremes) : static_cast<int32_t>(rng() % 2000) - 100;
        box.extra = 0;
        ASSERT_EQ(kyvora::trunc::ClosestEdge(want.refX, want.refY, box), PlainClosestEdge(want.refX, want.refY, box))
            << round;
        // In odd rounds the helpers also get extreme points directly, in combinations that the
        // chosen reference point might not produce.
        const int32_t qx = odd ? pick(extremes) : want.refX;
        const int32_t qy = odd ? pick(extremes) : want.refY;
        ASSERT_EQ(kyvora::trunc::FrameDis(qx, qy, W, H), PlainFrameDis(qx, qy, W, H)) << round;
        ASSERT_EQ(kyvora::trunc::ClosestEdge(qx, qy, box), PlainClosestEdge(qx, qy, box)) << round;
    }
}

// A person's mass point and the interest point distances as first written.
kyvora::MassPoint PlainMass(const ObjectInfo& person, const int32_t* mask, float kPConf) {
    int32_t count = 0;
    float sumX = 0.0f;
    float sumY = 0.0f;
    for (int i = 0; i < KY_BODY_KPOINT_NUM; ++i) {
        const KyKeyPoint kp = person.bodyKPoints[i];
        // Summing in float and in index order is part of the expected result: float addition
        // rounds at each step, so another order could change the last bits.
        if (mask[i] != 0 && kyvora::cmp::Reaches(kp.conf, kPConf)) {
            sumX += kp.x;
            sumY += kp.y;
            ++count;
        }
    }
    // Without this check a person with no counted key point would divide zero by zero; the middle
    // of the body box is returned instead.
    if (count > 0) return {sumX / static_cast<float>(count), sumY / static_cast<float>(count)};
    // The corners become float before they are added, so the sum cannot overflow int32 and the
    // half is kept: x1 = 100 and x2 = 301 give 200.5.
    return {(static_cast<float>(person.bodyBox.x1) + static_cast<float>(person.bodyBox.x2)) * 0.5f,
            (static_cast<float>(person.bodyBox.y1) + static_cast<float>(person.bodyBox.y2)) * 0.5f};
}

using kysample::PlainInterestPointsDis;

// Every third round mixes odd values into the key points. Sums can then overflow to infinity or
// become NaN, and the results must still agree bit for bit.
TEST(FastPaths, MassPointsMatchThePlainSums) {
    std::mt19937 rng(41);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[] = {nan, inf, -inf, -0.0f, 0.0f, 3e38f, -3e38f};
    std::uniform_real_distribution<float> coord(-50.0f, 2000.0f);
    std::uniform_real_distribution<float> conf(0.0f, 1.0f);
    FrameComposition fc;
    fc.mParams.kPConf = 0.3f;
    for (int round = 0; round < 20000; ++round) {
        ObjectInfo p;
        int32_t mask[KY_BODY_KPOINT_NUM];
        for (int i = 0; i < KY_BODY_KPOINT_NUM; ++i) {
            const bool oddOne = round % 3 == 2 && rng() % 4 == 0;
            // The 7 here and on the next line is the length of odd and has to change with it.
            p.bodyKPoints[i].x = oddOne ? odd[rng() % 7] : coord(rng);
            p.bodyKPoints[i].y = (round % 3 == 2 && rng() % 4 == 0) ? odd[rng() % 7] : coord(rng);
            // One confidence in five is exactly kPConf as set above, so the border case of the
            // threshold comes up all the time.
            p.bodyKPoints[i].conf = (rng() % 5 == 0) ? 0.3f : conf(rng);
            mask[i] = static_cast<int32_t>(rng() % 2);
        }
        p.bodyBox = {static_cast<int32_t>(rng() % 900), static_cast<int32_t>(rng() % 900),
                     static_cast<int32_t>(rng() % 900), static_cast<int32_t>(rng() % 900), 0};
        const kyvora::MassPoint want = PlainMass(p, mask, fc.mParams.kPConf);
        const kyvora::MassPoint got = fc.GetMassFromKeyPoints(p, mask);
        ASSERT_TRUE(SameBits(got.x, want.x) && SameBits(got.y, want.y)) << round;
    }
}

// Equal bits, or both NaN. When both terms of a sum are NaN, the sign of the
// result follows the operand order the compiler picks, which can differ
// between two compilations of the same lines (the library's and this
// file's); the library keeps its one-by-one lines for every NaN.
bool SameValue(float a, float b) { return SameBits(a, b) || (std::isnan(a) && std::isnan(b)); }

// Besides the returned value, the four distances written into every record are compared, since a
// wrong one might not show in the combined result.
TEST(FastPaths, InterestPointDistancesMatchThePlainLoop) {
    std::mt19937 rng(42);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[] = {nan, -nan, inf, -inf, -0.0f, 3e38f};
    std::uniform_real_distribution<float> coord(-100.0f, 2100.0f);
    // Entries are width then height, while both measures take height first, hence wh[1], wh[0] in
    // the calls. Zero and negative sizes are included, so the two forms must agree on those frames
    // as well.
    const int32_t sizes[][2] = {{640, 480}, {1920, 1080}, {1, 1}, {0, 480}, {640, 0}, {0, 0}, {-5, 7}, {4000, 3}};
    FrameComposition fc;
    for (int round = 0; round < 3000; ++round) {
        const int32_t n = 1 + static_cast<int32_t>(rng() % 20);
        ObjectInfo a[20];
        ObjectInfo b[20];
        for (int32_t i = 0; i < n; ++i) {
            for (int c = 0; c < 2; ++c) {
                a[i].massPoint[c] = (round % 4 == 3 && rng() % 3 == 0) ? odd[rng() % 6] : coord(rng);
            }
            a[i].bodyArea = static_cast<float>(rng() % 50000);
            // The copy is made before either measure runs. Each one writes interestPointsDis into
            // the records it is given, so sharing one array would compare the values with
            // themselves.
            b[i] = a[i];
        }
        const int32_t* wh = sizes[rng() % 8];
        const float want = PlainInterestPointsDis(b, n, wh[1], wh[0]);
        const float got = fc.InterestPointsToObjectDis(a, n, wh[1], wh[0]);
        ASSERT_TRUE(SameValue(got, want)) << round << ": " << got << " vs " << want << " size " << wh[0] << "x" << wh[1];
        for (int32_t i = 0; i < n; ++i) {
            for (int k = 0; k < 4; ++k) ASSERT_TRUE(SameValue(a[i].interestPointsDis[k], b[i].interestPointsDis[k]));
        }
    }
}

}  // namespace
