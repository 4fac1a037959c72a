// More composition measures rewritten for speed, against their
// straightforward versions, bit for bit (and line for line with the debug
// switch on), on random inputs with ties, NaN, infinities, signed zeros and
// huge values, 0..20 subjects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "composition/FrameComposition.h"
#include "composition/LayoutKernels.h"
#include "support/CommonInternalSwitch.h"
#include "support/LogCapture.h"
#include "support/PlainFaceScore.h"
#include "support/PlainInterestPoints.h"
#include "support/PlainLayout.h"
#include "support/SafeMath.h"
#include "support/Tolerance.h"

namespace {

using kyvora::FaceInfo;
using kyvora::FrameComposition;
using kyvora::GraphMatrix;
using kyvora::kGraphMaxVertex;
using kyvora::ObjectInfo;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// memcmp is stricter than == in one way and looser in another: 0.0f and -0.0f count as different,
// while a NaN equals another NaN of the same bits. A dropped sign on a zero is therefore a failure
// here.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// Equal bits, or both NaN: when both operands of a sum or product are NaN
// the sign of the result follows the operand order the compiler picks for
// the one-by-one line, which may differ between the library's and this
// file's compilation of the same line (seen in the ThreadSanitizer build).
bool SameValue(float a, float b) { return SameBits(a, b) || (std::isnan(a) && std::isnan(b)); }

// Values for coordinates: a wide range, a small grid (ties, coinciding
// points), or now and then an odd one.
class Values {
public:
    // Each test passes a fixed seed, so a failing round number can be reached again. The integers
    // of mt19937 are the same with every standard library, but the floats drawn in Coord depend on
    // the library's uniform_real_distribution.
    explicit Values(uint32_t seed) : rng_(seed) {}
    uint32_t Next() { return rng_(); }
    float Coord(int kind) {
        static const float odd[] = {kNaN, -kNaN, kInf, -kInf, 0.0f, -0.0f, 3e38f, -3e38f, 1e-40f, 16777217.0f};
        // Four values per axis leave only 16 places for a point, so with 17 or more points some
        // must coincide, and equal distances are common with far fewer.
        if (kind == 1) return static_cast<float>(rng_() % 4);
        // About one draw in five is odd. 3e38f overflows float as soon as two are added or one is
        // squared, 1e-40f is subnormal, and 16777217 is 2^24 + 1, which as a float rounds to
        // 16777216.
        if (kind == 2 && rng_() % 5 == 0) return odd[rng_() % (sizeof(odd) / sizeof(odd[0]))];
        return std::uniform_real_distribution<float>(-100.0f, 2100.0f)(rng_);
    }

private:
    std::mt19937 rng_;
};

// The lines written while f runs, with the debug switch on.
template <typename F>
std::vector<kytest::LogLine> LinesOf(F f) {
    // The switch goes on before the capture and is set to 0 afterwards, not back to its earlier
    // value, so a caller finds it off whatever it was before. The lines are read while the capture
    // is still alive.
    kyvora::GetCommonInternalSwitch().printLog.store(1);
    kytest::LogCapture cap;
    f();
    kyvora::GetCommonInternalSwitch().printLog.store(0);
    return cap.Lines();
}

// ---- mass points of persons -----------------------------------------------

// The masks and sums as first written: each point tested against the mask
// and the threshold, branch by branch; types outside 0..4 take the box centre.
void PlainMassPointForPerson(ObjectInfo* persons, int32_t count, float kPConf) {
    // The row is the portrait type and the column the key point. A person of type 0 with points 0
    // and 1 at (0, 0) and (10, 5), both confident, gets the mean (5, 2.5); type 4 draws on points
    // 1 to 7, 10 and 11.
    static const int32_t mask[5][KY_BODY_KPOINT_NUM] = {
        {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0},
    };
    for (int32_t n = 0; n < count; ++n) {
        ObjectInfo& p = persons[n];
        const KyBox& b = p.bodyBox;
        // Each corner becomes a float before the addition, because two int32 values near INT32_MAX
        // would overflow as integers. This centre stands unless the key points below replace it.
        float x = (static_cast<float>(b.x1) + static_cast<float>(b.x2)) * 0.5f;
        float y = (static_cast<float>(b.y1) + static_cast<float>(b.y2)) * 0.5f;
        if (p.portraitType >= 0 && p.portraitType <= 4) {
            int32_t taken = 0;
            float sumX = 0.0f;
            float sumY = 0.0f;
            // The points are added in ascending index order. Float addition is not associative, so
            // a faster form that sums in another order could differ in the last bit and fail the
            // comparison.
            for (int i = 0; i < KY_BODY_KPOINT_NUM; ++i) {
                const KyKeyPoint& kp = p.bodyKPoints[i];
                if (mask[p.portraitType][i] != 0 && kyvora::cmp::Reaches(kp.conf, kPConf)) {
                    sumX += kp.x;
                    sumY += kp.y;
                    ++taken;
                }
            }
            // With no point taken the division would be 0 / 0; the box centre set above is kept
            // instead.
            if (taken > 0) {
                x = sumX / static_cast<float>(taken);
                y = sumY / static_cast<float>(taken);
            }
        }
        p.massPoint[0] = x;
        p.massPoint[1] = y;
    }
}

TEST(FastPaths2, PersonMassPointsMatchTheMaskedSums) {
    Values v(7);
    // The offsets of 5e-7 and 2e-6 put confidences just beside the threshold at two distances,
    // where a tolerant comparison and a plain >= can disagree. NaN and the infinities go through
    // the same test.
    const float confs[] = {0.3f, 0.3f - 5e-7f, 0.3f + 5e-7f, 0.3f - 2e-6f, kNaN, -kInf, kInf, 0.0f, -0.0f, 1.0f};
    FrameComposition fc;
    fc.mParams.kPConf = 0.3f;
    for (int round = 0; round < 6000; ++round) {
        const int kind = round % 3;
        const int32_t count = static_cast<int32_t>(v.Next() % 11);
        ObjectInfo fast[10];
        ObjectInfo plain[10];
        for (int32_t n = 0; n < count; ++n) {
            ObjectInfo& p = fast[n];
            // Of the nine types drawn, -1, 5, 6 and 7 have no mask row and must end at the box
            // centre, so about four persons in nine take that branch.
            p.portraitType = static_cast<int32_t>(v.Next() % 9) - 1;  // -1 .. 7
            for (KyKeyPoint& kp : p.bodyKPoints) {
                kp.x = v.Coord(kind);
                kp.y = v.Coord(kind);
                kp.conf = (v.Next() % 2 == 0) ? confs[v.Next() % 10] : static_cast<float>(v.Next() % 1000) / 999.0f;
            }
            // These reach x2 only, and only for kind 2. Added to x1 as integers, INT32_MAX would
            // overflow, and 16777217 has no exact float, so the moment of conversion shows in the
            // result.
            const int32_t big[] = {0, 1, -1, INT32_MAX, INT32_MIN, 16777217};
            p.bodyBox = {static_cast<int32_t>(v.Next() % 900), static_cast<int32_t>(v.Next() % 900),
                         (kind == 2) ? big[v.Next() % 6] : static_cast<int32_t>(v.Next() % 900),
                         static_cast<int32_t>(v.Next() % 900), 0};
            // The plain version writes both coordinates for every person, so a person the fast
            // form skipped would still hold -1 and stand out.
            p.massPoint[0] = p.massPoint[1] = -1.0f;
            plain[n] = p;
        }
        ASSERT_EQ(fc.MassPointForPerson(fast, count), kyvora::kOk);
        PlainMassPointForPerson(plain, count, fc.mParams.kPConf);
        for (int32_t n = 0; n < count; ++n) {
            ASSERT_TRUE(SameBits(fast[n].massPoint[0], plain[n].massPoint[0])) << round << " person " << n;
            ASSERT_TRUE(SameBits(fast[n].massPoint[1], plain[n].massPoint[1])) << round << " person " << n;
        }
        // With the debug switch on the logged form runs: the same points.
        ObjectInfo logged[10];
        for (int32_t n = 0; n < count; ++n) logged[n] = fast[n];
        (void)LinesOf([&] { (void)fc.MassPointForPerson(logged, count); });
        for (int32_t n = 0; n < count; ++n) {
            ASSERT_TRUE(SameBits(logged[n].massPoint[0], fast[n].massPoint[0])) << round << " person " << n;
            ASSERT_TRUE(SameBits(logged[n].massPoint[1], fast[n].massPoint[1])) << round << " person " << n;
        }
    }
}

TEST(FastPaths2, PersonMassPointLinesStayTheSame) {
    // Every key point line of each person, then the person's line.
    FrameComposition fc;
    // One person for each way through: types 0 and 4 have a mask row, type 6 has none and goes by
    // its box.
    ObjectInfo persons[3];
    persons[0].portraitType = 0;
    persons[1].portraitType = 4;
    persons[2].portraitType = 6;
    for (ObjectInfo& p : persons) {
        for (int i = 0; i < KY_BODY_KPOINT_NUM; ++i) p.bodyKPoints[i] = {10.0f * i, 5.0f * i, 0.9f};
    }
    const std::vector<kytest::LogLine> lines = LinesOf([&] { (void)fc.MassPointForPerson(persons, 3); });
    // A person with a mask row writes a line for each key point, whether or not the mask takes it,
    // and then a line of its own. Type 6 writes only its own line, which makes two sets of key
    // point lines and three person lines.
    ASSERT_EQ(lines.size(), static_cast<size_t>(2 * KY_BODY_KPOINT_NUM + 3));
    EXPECT_EQ(lines[0].msg.rfind(kytest::LogCapture::LinePrefix("GetMassFromKeyPoints", 61), 0), 0u) << lines[0].msg;
    // The index is that of person 0's own line, straight after its key point lines. The last line
    // belongs to the person of type 6 and carries another number, 87 instead of 82, because the
    // box centre is reported from a different place. rfind with position 0 tests for a prefix.
    EXPECT_EQ(lines[KY_BODY_KPOINT_NUM].msg.rfind(kytest::LogCapture::LinePrefix("MassPointForPerson", 82), 0), 0u);
    EXPECT_EQ(lines.back().msg.rfind(kytest::LogCapture::LinePrefix("MassPointForPerson", 87), 0), 0u);
}

// Persons whose confidences lie on, just beside and far from the floor of
// kPConf, with points at odd values; the types -1 .. 7.
void DrawPersons(Values& v, int kind, float kPConf, ObjectInfo* persons, int32_t count) {
    // The floor and the float directly beneath it are neighbours, so a form that is wrong by a
    // single step of the last bit takes a point too many or too few. The same is tried around
    // kPConf itself, which need not equal its floor.
    const float floor = kyvora::trunc::ReachesFloor(kPConf);
    const float near[] = {floor, std::nextafter(floor, -kInf), std::nextafter(floor, kInf), kPConf,
                          std::nextafter(kPConf, -kInf), kNaN, -kInf, kInf, 0.0f, -0.0f};
    for (int32_t n = 0; n < count; ++n) {
        ObjectInfo& p = persons[n];
        p = ObjectInfo{};
        p.portraitType = static_cast<int32_t>(v.Next() % 9) - 1;
        // Now and then all points confident, or none.
        const uint32_t all = v.Next() % 8;
        for (KyKeyPoint& kp : p.bodyKPoints) {
            kp.x = v.Coord(kind);
            kp.y = v.Coord(kind);
            if (all == 0) {
                // The value 1 counts as confident only while the threshold is not above it, and
                // the -1 below is refused only while the threshold is not under it. The caller
                // also draws with thresholds such as infinity and -2, where the two roles change.
                kp.conf = 1.0f;
            } else if (all == 1) {
                kp.conf = -1.0f;
            } else {
                kp.conf = (v.Next() % 2 == 0) ? near[v.Next() % 10] : static_cast<float>(v.Next() % 1000) / 999.0f;
            }
        }
        p.bodyBox = {static_cast<int32_t>(v.Next() % 900), static_cast<int32_t>(v.Next() % 900),
                     static_cast<int32_t>(v.Next() % 900), static_cast<int32_t>(v.Next() % 900), 0};
        p.massPoint[0] = p.massPoint[1] = -1.0f;
    }
}

TEST(FastPaths2, PersonMassPointFormsMatchTheMaskedSums) {
    // Each form on its own, and MassPointForPerson with the threshold set
    // through the group (its floor held) and written over it (not held).
    Values v(11);
    const float thresholds[] = {0.3f, 0.5f, 0.0f, -0.0f, 1e-7f, -2.0f, 1.0f, kInf, -kInf, kNaN};
    const kyvora::graph::Kernel kernels[] = {kyvora::graph::Kernel::kPortable, kyvora::graph::Kernel::kSse2,
                                             kyvora::graph::Kernel::kAvx};
    for (int round = 0; round < 4000; ++round) {
        const int kind = round % 3;
        // Three kinds and ten thresholds have no common factor, so each pairing comes up once in
        // every 30 rounds.
        const float kPConf = thresholds[round % 10];
        const int32_t count = static_cast<int32_t>(v.Next() % 11);
        ObjectInfo drawn[10];
        DrawPersons(v, kind, kPConf, drawn, count);
        ObjectInfo plain[10];
        // The mass points are written in place, so each form starts from its own copy of the same
        // draw and cannot see what another form left behind.
        std::copy(drawn, drawn + count, plain);
        PlainMassPointForPerson(plain, count, kPConf);
        // plain is captured by reference, so the check follows whatever it holds at the time of
        // the call; it is recomputed below once the threshold changes. A failed ASSERT leaves only
        // this lambda, not the test, and the form name in the message tells which call it was.
        const auto expectPlain = [&](const ObjectInfo* got, const char* form) {
            for (int32_t n = 0; n < count; ++n) {
                ASSERT_TRUE(SameValue(got[n].massPoint[0], plain[n].massPoint[0])) << form << round << " person " << n;
                ASSERT_TRUE(SameValue(got[n].massPoint[1], plain[n].massPoint[1])) << form << round << " person " << n;
            }
        };
        for (const kyvora::graph::Kernel kernel : kernels) {
            ObjectInfo fast[10];
            std::copy(drawn, drawn + count, fast);
            // The kernel gets both the threshold and its floor, and the two have to belong
            // together; here the floor is worked out afresh from the same kPConf.
            kyvora::layout::PersonMassPoints(kernel, fast, count, kPConf, kyvora::trunc::ReachesFloor(kPConf));
            expectPlain(fast, "kernel ");
        }
        FrameComposition fc;
        kyvora::IntegrateInfoAlgoParams params = fc.mParams;
        params.kPConf = kPConf;
        fc.SetParams(params);
        ObjectInfo held[10];
        std::copy(drawn, drawn + count, held);
        ASSERT_EQ(fc.MassPointForPerson(held, count), kyvora::kOk);
        expectPlain(held, "held ");
        // Writing the field directly goes past SetParams, so a floor held there still belongs to
        // the old threshold. In round 0 the old value is 0.3 and the new one 0.5: a confidence of
        // 0.4 would pass by the old floor but must be refused now.
        fc.mParams.kPConf = thresholds[(round + 1) % 10];
        std::copy(drawn, drawn + count, held);
        ASSERT_EQ(fc.MassPointForPerson(held, count), kyvora::kOk);
        std::copy(drawn, drawn + count, plain);
        PlainMassPointForPerson(plain, count, fc.mParams.kPConf);
        expectPlain(held, "written over ");
    }
}

// ---- face intimacy ---------------------------------------------------------

float PlainDistance(const float a[2], const float b[2]) {
    // The differences and squares are taken in double: 3e38 squared is about 9e76, far beyond
    // float but well within double. Only the root is narrowed, so one rounding to float decides
    // the result.
    const double dx = static_cast<double>(a[0]) - static_cast<double>(b[0]);
    const double dy = static_cast<double>(a[1]) - static_cast<double>(b[1]);
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

// FrameFaceIntimacy as first written: every pair measured, the largest kept.
float PlainIntimacy(const FaceInfo* faces, int32_t count) {
    // No face and a single face both get the fixed value, since there is no pair to measure.
    if (count < 2) return 85.0f;
    float sumW = 0.0f;
    float maxD = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        sumW += static_cast<float>(faces[i].faceWidth);
        for (int32_t k = i + 1; k < count; ++k) {
            const float d = PlainDistance(faces[i].faceCenter, faces[k].faceCenter);
            // A comparison with NaN is false, so a pair with a NaN distance never becomes the
            // largest. If every pair is NaN, maxD stays 0 and the ratio below is 0.
            if (d > maxD) maxD = d;
        }
    }
    float r = (maxD > 0.0f) ? sumW / maxD : 0.0f;
    // Above 0.8 the ratio grows at a sixth of its rate, but it is not capped: widths summing to
    // 600 at a distance of 200 give 3.0, then 2.2 / 6 + 0.8, and a result of about 116.67. A ratio
    // that counts as near 0.8 is left alone, because subtracting and adding 0.8 could change its
    // bits.
    if (r >= 0.8f && !kyvora::cmp::Near(r, 0.8f)) r = (r - 0.8f) / 6.0f + 0.8f;
    return r * 100.0f;
}

TEST(FastPaths2, IntimacyTakesTheLargestDistanceOfThePairs) {
    Values v(77);
    FrameComposition fc;
    for (int32_t n = 0; n <= kGraphMaxVertex; ++n) {
        for (int round = 0; round < 400; ++round) {
            const int kind = round % 3;
            FaceInfo faces[kGraphMaxVertex];
            for (int32_t i = 0; i < n; ++i) {
                faces[i].faceCenter[0] = v.Coord(kind);
                faces[i].faceCenter[1] = v.Coord(kind);
                // Widths of INT32_MAX would overflow an integer sum at the second face; the sum
                // has to be kept in float, in the order of the faces.
                faces[i].faceWidth = (kind == 2 && v.Next() % 7 == 0) ? INT32_MAX : static_cast<int32_t>(v.Next() % 300);
            }
            // All points alike now and then: every distance 0 (or NaN).
            if (round % 50 == 49) {
                // This happens in rounds 49, 99, 149 and so on, which fall on different kinds, so
                // the shared centre can be an ordinary point or an odd one. The ratio has to come
                // out as 0 with no division by the zero distance.
                for (int32_t i = 1; i < n; ++i) std::memcpy(faces[i].faceCenter, faces[0].faceCenter, sizeof(float) * 2);
            }
            float intimacy = -1.0f;
            float closeness = -1.0f;
            fc.FrameFaceIntimacyAndCloseness(faces, n, intimacy, closeness);
            ASSERT_TRUE(SameBits(intimacy, PlainIntimacy(faces, n)))
                << "n " << n << " round " << round << ": " << intimacy << " vs " << PlainIntimacy(faces, n);
        }
    }
}

// ---- face graph square roots ------------------------------------------------

// The double root of x, kept from being narrowed to the float root (which
// a compiler may do for a double made from a float, by the very rule
// tested below).
float RoundedDoubleRoot(float x) {
    volatile double wide = static_cast<double>(x);
    const double d = wide;
    return static_cast<float>(std::sqrt(d));
}

// The rule the face graph relies on: for a float x, the float square root
// equals the double square root rounded to float. Every integer up to 2^24,
// and floats of every exponent (subnormals, up to the largest).
TEST(FastPaths2, FloatRootOfAFloatIsTheRoundedDoubleRoot) {
    // The rule holds because a double carries 53 bits, more than twice the 24 of a float plus two,
    // so rounding the root twice gives the same float as rounding it once. The loop stops at 2^24,
    // the end of the range in which every integer has an exact float.
    for (uint32_t v = 0; v <= (1u << 24); ++v) {
        const float x = static_cast<float>(v);
        ASSERT_TRUE(SameBits(std::sqrt(x), RoundedDoubleRoot(x))) << v;
    }
    std::mt19937 rng(2424);
    for (int round = 0; round < 4000000; ++round) {
        // Drawing the bit pattern instead of a value spreads the samples evenly over the
        // exponents, where a uniform draw would almost never reach the small ones. The mask clears
        // the sign bit, as the root of a negative number is NaN; infinity stays in.
        const uint32_t bits = rng() & 0x7FFFFFFFu;  // every non-negative float, NaN left out
        float x;
        std::memcpy(&x, &bits, sizeof(x));
        if (std::isnan(x)) continue;
        ASSERT_TRUE(SameBits(std::sqrt(x), RoundedDoubleRoot(x))) << bits;
    }
}

// Face centres on whole or half pixels (every block of squared distances a
// float value, the float roots taken), wide ones (the double roots), and
// squared distances about 2^24, where blocks mix both.
TEST(FastPaths2, FaceGraphDistancesMatchThePlainOnes) {
    Values v(2525);
    FrameComposition fc;
    for (int32_t n = 2; n <= kGraphMaxVertex; ++n) {
        for (int round = 0; round < 400; ++round) {
            // Kind 2 sits on the edge where float stops holding every integer. Offsets of 2896 on
            // both axes give 16773632, just under 2^24 = 16777216, while 2896 and 2897 give
            // 16779425, an odd number above it that no float can hold.
            const int kind = round % 5;
            FaceInfo faces[kGraphMaxVertex];
            for (int32_t i = 0; i < n; ++i) {
                for (int c = 0; c < 2; ++c) {
                    float x;
                    if (kind == 0) {
                        x = static_cast<float>(static_cast<int32_t>(v.Next() % 4000) - 1000);
                    } else if (kind == 1) {
                        x = static_cast<float>(static_cast<int32_t>(v.Next() % 8000) - 4000) * 0.5f;
                    } else if (kind == 2) {
                        // distances near 2^12 on each axis: squares about 2^24
                        x = static_cast<float>((v.Next() % 2) * 2896 + v.Next() % 9);
                    } else if (kind == 3) {
                        // Offsets of up to 65535 have squares of about 4.3e9, which need more than
                        // the 24 bits of a float, so many of these sums exist exactly only in
                        // double.
                        x = static_cast<float>(v.Next() % 65536) * ((v.Next() % 2) ? 1.0f : 0.25f);
                    } else {
                        x = v.Coord(2);
                    }
                    faces[i].faceCenter[c] = x;
                }
                faces[i].faceWidth = static_cast<int32_t>(v.Next() % 200);
            }
            // Zero initialisation supplies the diagonal, which the pair loop never writes. The
            // comparison below covers both triangles and the diagonal, so the library's graph must
            // be symmetric with +0.0 from each face to itself.
            GraphMatrix plain{};
            for (int32_t i = 0; i < n; ++i) {
                for (int32_t k = i + 1; k < n; ++k) {
                    plain.edge[i][k] = plain.edge[k][i] = PlainDistance(faces[i].faceCenter, faces[k].faceCenter);
                }
            }
            float intimacy = 0.0f;
            float closeness = 0.0f;
            fc.FrameFaceIntimacyAndCloseness(faces, n, intimacy, closeness);
            for (int32_t i = 0; i < n; ++i) {
                for (int32_t k = 0; k < n; ++k) {
                    ASSERT_TRUE(SameBits(fc.mFaceGraphMatrix.edge[i][k], plain.edge[i][k]))
                        << "n " << n << " round " << round << " pair " << i << "," << k << ": "
                        << fc.mFaceGraphMatrix.edge[i][k] << " vs " << plain.edge[i][k];
                }
            }
            // The tree step is the library's own, run on the plain table, so a mismatch points at
            // the distances or at how the combined call uses them. The graph is compared before
            // the next call, because FrameFaceCloseness fills the same member again.
            ASSERT_TRUE(SameBits(closeness, fc.AvgMinSpanningTreeEdge(plain, n))) << "n " << n << " round " << round;
            ASSERT_TRUE(SameBits(fc.FrameFaceCloseness(faces, n), closeness)) << "n " << n << " round " << round;
        }
    }
}

// ---- interest point distances ----------------------------------------------

using kysample::PlainInterestPointsDis;
using kysample::PlainCenterToObjectDis;
using kysample::PlainRulesOfDiagonalToObjectDis;
using kysample::PlainRulesOfThirdToObjectDis;
using kysample::PlainWeight;

TEST(FastPaths2, InterestPointDistancesShareTheirQuotients) {
    Values v(4242);
    // Each pair is width, then height, while the measures take the height first, hence wh[1],
    // wh[0] in the calls. Zero and negative sides are included so that the results for unusable
    // frames have to agree too.
    const int32_t sizes[][2] = {{640, 480}, {1920, 1080}, {480, 640}, {1, 1}, {0, 480}, {640, 0},
                                {0, 0},     {-5, 7},      {4000, 3}, {INT32_MAX, 1}, {3, INT32_MIN}};
    constexpr int kSizes = sizeof(sizes) / sizeof(sizes[0]);
    FrameComposition fc;
    for (int round = 0; round < 20000; ++round) {
        const int kind = round % 3;
        const int32_t n = 1 + static_cast<int32_t>(v.Next() % 20);
        const int32_t* wh = sizes[v.Next() % kSizes];
        ObjectInfo a[20];
        ObjectInfo b[20];
        for (int32_t i = 0; i < n; ++i) {
            a[i].massPoint[0] = v.Coord(kind);
            a[i].massPoint[1] = v.Coord(kind);
            if (v.Next() % 8 == 0) {
                // on an interest point: distances of exactly 0 and ties
                a[i].massPoint[0] = (v.Next() % 2) ? wh[0] / 3.0f : 0.0f;
                a[i].massPoint[1] = a[i].massPoint[0];
            }
            a[i].bodyArea = (kind == 2 && v.Next() % 6 == 0) ? kNaN : static_cast<float>(v.Next() % 50000);
            // The copy is taken once all inputs are set. Both versions write their four distances
            // into the objects, so each needs its own array for the results to be compared
            // afterwards.
            b[i] = a[i];
        }
        const float want = PlainInterestPointsDis(b, n, wh[1], wh[0]);
        const float got = fc.InterestPointsToObjectDis(a, n, wh[1], wh[0]);
        ASSERT_TRUE(SameValue(got, want)) << round << ": " << got << " vs " << want;
        for (int32_t i = 0; i < n; ++i) {
            for (int k = 0; k < 4; ++k) {
                ASSERT_TRUE(SameValue(a[i].interestPointsDis[k], b[i].interestPointsDis[k]))
                    << round << " object " << i << " point " << k << ": " << a[i].interestPointsDis[k] << " vs "
                    << b[i].interestPointsDis[k];
            }
        }
    }
}

// ---- centre, third lines, diagonals, spread ---------------------------------

TEST(FastPaths2, CompositionDistancesMatchTheOneByOneLoops) {
    Values v(1717);
    const int32_t sizes[][2] = {{640, 480}, {1920, 1080}, {480, 640}, {1, 1},     {0, 480},
                                {640, 0},   {-5, 7},      {4000, 3}, {INT32_MAX, 1}, {3, INT32_MIN}};
    constexpr int kSizes = sizeof(sizes) / sizeof(sizes[0]);
    // Areas act on how much an object counts, so zero, negative, NaN and infinite values are mixed
    // in. 3e38f makes a float sum overflow as soon as two of them meet, and 1000 is listed twice
    // to give equal areas more often.
    const float areas[] = {0.0f, -0.0f, -5.0f, kNaN, kInf, -kInf, 3e38f, 1e-40f, 1000.0f, 1000.0f};
    FrameComposition fc;
    for (int round = 0; round < 20000; ++round) {
        const int kind = round % 3;
        const int32_t n = 1 + static_cast<int32_t>(v.Next() % 22);
        const int32_t* wh = sizes[v.Next() % kSizes];
        std::vector<ObjectInfo> a(static_cast<size_t>(n));
        for (ObjectInfo& o : a) {
            o.massPoint[0] = v.Coord(kind);
            o.massPoint[1] = v.Coord(kind);
            if (v.Next() % 8 == 0) o.massPoint[0] = static_cast<float>(wh[0]) / 2.0f;  // on the centre line
            o.bodyArea = (v.Next() % 3 == 0) ? areas[v.Next() % 10] : static_cast<float>(v.Next() % 50000);
        }
        std::vector<ObjectInfo> b = a;
        ASSERT_TRUE(SameValue(fc.CenterToObjectDis(a.data(), n, wh[1], wh[0]),
                              PlainCenterToObjectDis(b.data(), n, wh[1], wh[0])))
            << round;
        ASSERT_TRUE(SameValue(fc.RulesOfThirdToObjectDis(a.data(), n, wh[1], wh[0]),
                              PlainRulesOfThirdToObjectDis(b.data(), n, wh[1], wh[0])))
            << round;
        ASSERT_TRUE(SameValue(fc.RulesOfDiagonalToObjectDis(a.data(), n, wh[1], wh[0]),
                              PlainRulesOfDiagonalToObjectDis(b.data(), n, wh[1], wh[0])))
            << round;
        // The returned values are compared for every frame size, but the distances stored in the
        // objects only when both sides are at least 1. For other sizes this test asks nothing of
        // those fields.
        if (wh[0] >= 1 && wh[1] >= 1) {
            for (int32_t i = 0; i < n; ++i) {
                const ObjectInfo& x = a[static_cast<size_t>(i)];
                const ObjectInfo& y = b[static_cast<size_t>(i)];
                ASSERT_TRUE(SameValue(x.centerDis, y.centerDis)) << round << " object " << i;
                for (int k = 0; k < 4; ++k) ASSERT_TRUE(SameBits(x.thirdLinesDis[k], y.thirdLinesDis[k])) << round;
                for (int k = 0; k < 2; ++k) {
                    ASSERT_TRUE(SameBits(x.diagonalLinesDis[k], y.diagonalLinesDis[k]))
                        << round << " object " << i << ": " << x.diagonalLinesDis[k] << " vs " << y.diagonalLinesDis[k];
                }
            }
        }
        // Both pairs start at the same odd value, so if one version leaves an entry unwritten the
        // other must do so as well. The call has to return kOk for the unusable sizes too.
        float got[2] = {-7.0f, -7.0f};
        float want[2] = {-7.0f, -7.0f};
        ASSERT_EQ(fc.MultiObjectPositionStdDeviation(a.data(), n, wh[1], wh[0], got, 2), kyvora::kOk);
        kysample::PlainSpread(b.data(), n, wh[1], wh[0], want);
        ASSERT_TRUE(SameValue(got[0], want[0]) && SameValue(got[1], want[1]))
            << round << ": " << got[0] << "," << got[1] << " vs " << want[0] << "," << want[1];
    }
}

float PlainCenterDisPersonFor99(const ObjectInfo* persons, int32_t count, int32_t height, int32_t width) {
    // With no person or no usable frame the result is the distance from the centre of a unit
    // square to its corner, sqrt(0.25 + 0.25), the largest a point inside the frame can have.
    if (count < 1 || height < 1 || width < 1) return 0.7071068f;
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    float sumX = 0.0f;
    float sumY = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const KyBox b = persons[i].bodyBox;
        // Each edge is divided before the two are added; dividing the sum instead would round
        // differently and break the bit comparison.
        sumX += (static_cast<float>(b.x1) / W + static_cast<float>(b.x2) / W) * 0.5f;
        sumY += (static_cast<float>(b.y1) / H + static_cast<float>(b.y2) / H) * 0.5f;
    }
    // A single box from (0, 0) to (320, 240) in a 640 by 480 frame has its centre at 0.25 on both
    // axes, so both offsets are -0.25 and the result is sqrt(0.125), about 0.354.
    const float dx = sumX / static_cast<float>(count) - 0.5f;
    const float dy = sumY / static_cast<float>(count) - 0.5f;
    return std::sqrt(dx * dx + dy * dy);
}

TEST(FastPaths2, PersonCentreDistanceMatchesTheOneByOneQuotients) {
    Values v(3131);
    const int32_t coords[] = {0, 1, -1, 16777217, -16777217, INT32_MAX, INT32_MIN, 640, 479};
    const int32_t sizes[][2] = {{640, 480}, {1920, 1080}, {3, 7}, {1, 1}, {0, 5}, {5, 0}, {INT32_MAX, INT32_MAX}};
    FrameComposition fc;
    for (int round = 0; round < 20000; ++round) {
        const int32_t n = static_cast<int32_t>(v.Next() % 12);
        const int32_t* wh = sizes[v.Next() % 7];
        ObjectInfo persons[11];
        for (int32_t i = 0; i < n; ++i) {
            int32_t c[4];
            for (int32_t& x : c) {
                // The corners are drawn independently, so x2 can lie left of x1 and a box can
                // reach far outside the frame; the formula needs no order between them.
                x = (round % 3 == 2 && v.Next() % 3 == 0) ? coords[v.Next() % 9] : static_cast<int32_t>(v.Next() % 2000);
            }
            persons[i].bodyBox = {c[0], c[1], c[2], c[3], 0};
        }
        const float want = PlainCenterDisPersonFor99(persons, n, wh[1], wh[0]);
        const float got = fc.CenterDisPersonFor99(persons, n, wh[1], wh[0]);
        // Plain bit equality is enough here: the coordinates are integers and the sides at least 1
        // past the guard, so every quotient is finite and no NaN can arise.
        ASSERT_TRUE(SameBits(got, want)) << round << ": " << got << " vs " << want;
    }
}

// ---- average face score ----------------------------------------------------

using kysample::PlainAvgFaceScore;

TEST(FastPaths2, AverageFaceScoreReadsTheKeptFacesInPlace) {
    Values v(99);
    const float areas[] = {0.05f, 0.05f, 0.02f, 0.0f, -0.0f, kNaN, kInf, 1e-7f, 3e38f, 0.3f};
    FrameComposition fc;
    for (int round = 0; round < 4000; ++round) {
        const int32_t n = static_cast<int32_t>(v.Next() % 21);
        FaceInfo faces[20];
        for (int32_t i = 0; i < n; ++i) {
            FaceInfo& f = faces[i];
            f.faceID = static_cast<int32_t>(v.Next() % 100);
            f.hasFace = static_cast<uint8_t>(v.Next() % 4 != 0);
            f.isDecorous = static_cast<uint8_t>(v.Next() % 4 != 0);
            f.isOpenEye = static_cast<uint8_t>(v.Next() % 2);
            f.isFacePosePositive = static_cast<uint8_t>(v.Next() % 2);
            f.smileScore = static_cast<float>(v.Next() % 100) / 99.0f;
            f.decorousScore = (round % 5 == 4 && v.Next() % 4 == 0) ? kNaN : static_cast<float>(v.Next() % 100) / 99.0f;
            // A face is dropped when its area lies below the mean less three standard deviations.
            // One tiny face among equal ones gets there only with eleven or more faces in all, so
            // a part of these rounds filters and the others keep everything.
            f.faceArea = (v.Next() % 3 == 0) ? areas[v.Next() % 10] : static_cast<float>(v.Next() % 1000) / 5000.0f;
            // Mostly one size with a few far below: those are filtered out
            // and the faces after them move up.
            if (round % 2 == 1) f.faceArea = (v.Next() % 6 == 0) ? static_cast<float>(v.Next() % 3) * 1e-4f : 0.04f;
        }
        // The count of main persons is drawn apart from the number of faces, so there are rounds
        // with more persons than faces and rounds with fewer.
        const int32_t mainCnt = static_cast<int32_t>(v.Next() % 12);
        const int32_t validNoMain = static_cast<int32_t>(v.Next() % 4);
        const int32_t noValid = static_cast<int32_t>(v.Next() % 4);
        const float want = PlainAvgFaceScore(fc, faces, n, mainCnt, validNoMain, noValid);
        const float got = fc.FrameAvgFaceScore(faces, n, mainCnt, validNoMain, noValid);
        ASSERT_TRUE(SameValue(got, want)) << round << ": " << got << " vs " << want;
    }
}

TEST(FastPaths2, AverageFaceScoreLinesNameTheKeptFaces) {
    // Twelve faces of one size but the sixth, far below the others: it is
    // filtered out, and of the eleven left the first ten count.
    FrameComposition fc;
    FaceInfo faces[12];
    for (int i = 0; i < 12; ++i) {
        faces[i].faceID = 10 + i;
        faces[i].hasFace = 1;
        faces[i].isDecorous = 1;
        // Eleven areas of 0.04 and one of 0 have a mean of about 0.0367 and a deviation of about
        // 0.0111, which puts the threshold near 0.0035, above the zero area. With ten faces in all
        // it would be no higher than 0 and nothing would be dropped.
        faces[i].faceArea = (i == 5) ? 0.0f : 0.04f;
    }
    // The rest of the test rests on the sixth face being filtered, so that is made sure of first.
    ASSERT_LT(0.0f, fc.CalculateFaceAreaStd(faces, 12));
    const std::vector<kytest::LogLine> lines = LinesOf([&] { (void)fc.FrameAvgFaceScore(faces, 12, 12, 0, 0); });
    std::vector<std::string> scored;
    const std::string prefix = kytest::LogCapture::LinePrefix("FrameAvgFaceScore", 247);
    for (const kytest::LogLine& l : lines) {
        if (l.msg.rfind(prefix, 0) == 0) scored.push_back(l.msg.substr(prefix.size()));
    }
    // ID 15 is missing because that face was filtered, and 21 because it is the eleventh of those
    // kept. Reading the first ten of the unfiltered list would show 15 here and end at 19.
    const int ids[10] = {10, 11, 12, 13, 14, 16, 17, 18, 19, 20};
    ASSERT_EQ(scored.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        // The space after the number closes it, so that ID 10 would not also match a line for 100.
        const std::string head = "Person FrameAvgFaceScore faceID: " + std::to_string(ids[i]) + " ";
        EXPECT_EQ(scored[i].rfind(head, 0), 0u) << scored[i];
    }
}

}  // namespace
