// The action class scores without branches and four classes side by side
// against the plain loop, bit for bit, on random lists with confidences at
// the threshold, NaN, infinities and signed zeros, from an empty list to ten
// entries; the one- and four-lane "reaches" tests against cmp::Reaches at the edges of
// the tolerance and the reached classes of a kept row against the class by
// class test; the kept confidences of the action persons against the
// plain copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "assessment/ClassScore.h"
#include "assessment/FrameInfoAssessment.h"
#include "support/PlainClassScore.h"
#include "support/Records.h"

namespace {

using kysample::PlainClassScore;

// Compares the stored bytes, not the values: a NaN matches a NaN with the same bits, where ==
// would refuse it, and 0.0f differs from -0.0f, where == would accept them.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

TEST(AssessmentFastPaths, ClassScoreMatchesThePlainLoop) {
    // The fixed seed repeats the same generator sequence on each run, so the round number printed
    // by a failing assertion is enough to find the case again. The numbers a distribution makes
    // from that sequence are up to the standard library.
    std::mt19937 rng(77);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[] = {nan, inf, -inf, -0.0f, 0.0f, 0.5f, 0.5f - 5e-7f, 0.5f + 5e-7f, 3e38f, -1.0f};
    std::uniform_real_distribution<float> conf(0.0f, 1.0f);
    const float thresholds[] = {0.5f, 0.0f, -0.0f, 1.0f, nan};
    for (int round = 0; round < 20000; ++round) {
        const int32_t n = static_cast<int32_t>(rng() % 11);
        const int32_t cls = 1 + static_cast<int32_t>(rng() % 25);
        // One buffer, the lists at odd byte offsets (the host's need not be aligned).
        std::vector<unsigned char> buf(static_cast<size_t>(n) * (cls * sizeof(float) + 3) + 8);
        std::vector<const float*> lists(static_cast<size_t>(n));
        // Starting at 1 and moving on by cls * 4 + 3 bytes takes the lists through all four
        // alignments of a float. With cls = 3 the step is 15, so the lists start at 1, 16, 31 and
        // 46, which are 1, 0, 3 and 2 modulo 4.
        size_t at = 1;
        for (int32_t e = 0; e < n; ++e) {
            lists[static_cast<size_t>(e)] = reinterpret_cast<const float*>(buf.data() + at);
            for (int32_t c = 0; c < cls; ++c) {
                const float v = (rng() % 4 == 0) ? odd[rng() % (sizeof(odd) / sizeof(odd[0]))] : conf(rng);
                // The address may not be aligned for a float, so the value goes in as bytes; a
                // plain store through a float pointer would be undefined there.
                std::memcpy(buf.data() + at + static_cast<size_t>(c) * sizeof(float), &v, sizeof(float));
            }
            at += cls * sizeof(float) + 3;
        }
        const int32_t k = static_cast<int32_t>(rng() % static_cast<uint32_t>(cls));
        const float thr = thresholds[rng() % 5];
        // The two results start from different values, so a call that leaves its output unwritten
        // shows up as a mismatch instead of passing by chance.
        int32_t wantReached = -1;
        int32_t gotReached = -2;
        // For n = 0 the vector is empty and its data() may be null, so both forms must give their
        // result without reading a list.
        const float want = PlainClassScore(lists.data(), n, k, thr, &wantReached);
        const float got = kyvora::ClassScore(lists.data(), n, k, thr, &gotReached);
        ASSERT_TRUE(SameBits(got, want)) << round << ": " << got << " vs " << want;
        ASSERT_EQ(gotReached, wantReached) << round;
    }
}

// Random host lists of cls confidences each, at odd byte offsets of one buffer.
struct HostLists {
    // Owns the bytes that the pointers in lists refer to. The object must outlive each use of
    // those pointers, and a copy of it would still point into the buffer of the original.
    std::vector<unsigned char> buf;
    std::vector<const float*> lists;
    // The buffer gets its full size before the first pointer is taken, since a later resize could
    // move it and leave lists dangling. The generator comes by reference, so successive objects
    // draw different lists.
    HostLists(std::mt19937& rng, int32_t n, int32_t cls) : buf(static_cast<size_t>(n) * (cls * sizeof(float) + 3) + 8) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        const float odd[] = {nan,          -nan,         inf,          -inf,         -0.0f, 0.0f,  0.5f,
                             0.5f - 5e-7f, 0.5f + 5e-7f, 0.5f - 1e-6f, 0.5f + 1e-6f, 3e38f, -1.0f, 1.0f};
        std::uniform_real_distribution<float> conf(0.0f, 1.0f);
        size_t at = 1;
        for (int32_t e = 0; e < n; ++e) {
            lists.push_back(reinterpret_cast<const float*>(buf.data() + at));
            for (int32_t c = 0; c < cls; ++c) {
                const float v = (rng() % 4 == 0) ? odd[rng() % (sizeof(odd) / sizeof(odd[0]))] : conf(rng);
                std::memcpy(buf.data() + at + static_cast<size_t>(c) * sizeof(float), &v, sizeof(float));
            }
            at += cls * sizeof(float) + 3;
        }
    }
};

TEST(AssessmentFastPaths, AllClassScoresMatchThePlainLoop) {
    std::mt19937 rng(78);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float thresholds[] = {0.5f, 0.0f, -0.0f, 1.0f, nan, inf, -inf, 0.7f, 1e-7f};
    for (int round = 0; round < 20000; ++round) {
        const int32_t n = static_cast<int32_t>(rng() % 11);
        const int32_t cls = 1 + static_cast<int32_t>(rng() % 25);
        const HostLists h(rng, n, cls);
        float thr[25];
        // Each class draws a threshold of its own, so lanes worked on together carry different
        // thresholds, and one taken from a neighbouring class would show.
        for (float& t : thr) t = thresholds[rng() % (sizeof(thresholds) / sizeof(thresholds[0]))];
        float got[25];
        int32_t gotReached[25];
        // Fills the scores with a known byte pattern, so that the check after the comparison can
        // tell an untouched entry from a written one. With cls = 22, entries 22 to 24 must still
        // hold it.
        std::memset(got, 0xa5, sizeof(got));
        kyvora::ClassScores(h.lists.data(), n, cls, thr, got, gotReached);
        for (int32_t k = 0; k < cls; ++k) {
            int32_t wantReached = -1;
            const float want = PlainClassScore(h.lists.data(), n, k, thr[k], &wantReached);
            ASSERT_TRUE(SameBits(got[k], want)) << round << " class " << k << ": " << got[k] << " vs " << want;
            ASSERT_EQ(gotReached[k], wantReached) << round << " class " << k;
        }
        // Nothing past clsNum is written.
        for (int32_t k = cls; k < 25; ++k) {
            uint32_t bits;
            std::memcpy(&bits, &got[k], sizeof(bits));
            ASSERT_EQ(bits, 0xa5a5a5a5u) << round << " class " << k;
        }
    }
}

TEST(AssessmentFastPaths, FourLaneReachesMatchesReaches) {
    using kyvora::lanes::F4;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float m = kyvora::lanes::kNearMax;
    // Differences on both sides of the tolerance, and plain values.
    std::vector<float> vals = {0.0f,           -0.0f,           nan,           -nan,          inf,    -inf,
                               1.0f,           -1.0f,           0.5f,          0.7f,          3e38f,  -3e38f,
                               1e-7f,          1e-6f,           -1e-6f,        2e-6f,         1e-45f, -1e-45f,
                               1.1754944e-38f, -1.1754942e-38f, 3.4028235e38f, -3.4028235e38f};
    for (float base : {m, 1e-6f, 0.5f, 0.7f, 1.0f}) {
        float up = base;
        float down = base;
        // Walks float by float away from the base in both directions, adding each value with both
        // signs. The first pass adds the base itself twice; after 24 passes the values reach 23
        // floats to either side, 96 entries per base.
        for (int i = 0; i < 24; ++i) {
            vals.push_back(up);
            vals.push_back(-up);
            vals.push_back(down);
            vals.push_back(-down);
            up = std::nextafter(up, inf);
            down = std::nextafter(down, 0.0f);
        }
    }
    std::mt19937 rng(79);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 200; ++i) vals.push_back(unit(rng));
    // The differences 0.7 +- a few 1e-7 around the threshold 0.7.
    for (int i = -40; i <= 40; ++i) vals.push_back(0.7f + static_cast<float>(i) * 5e-8f);
    size_t checked = 0;
    for (size_t a = 0; a < vals.size(); ++a) {
        // Takes the second operand four at a time and wraps at the end, so the last group is full
        // even when the size is no multiple of four. With 783 values the last group starts at 780
        // and its fourth lane takes value 0.
        for (size_t b = 0; b < vals.size(); b += 4) {
            F4 v;
            F4 t;
            for (int j = 0; j < 4; ++j) {
                v[j] = vals[a];
                t[j] = vals[(b + static_cast<size_t>(j)) % vals.size()];
            }
            // Also v and t swapped in lane 3.
            v[3] = t[3];
            // Must follow the line above, which still needs the old t[3]. The first operand is
            // read again from vals, so the swap needs no temporary.
            t[3] = vals[a];
            const kyvora::lanes::I4 got = kyvora::lanes::Reaches4(v, t);
            uint32_t want = 0;
            for (int j = 0; j < 4; ++j) {
                const bool w = kyvora::cmp::Reaches(v[j], t[j]);
                // A lane that holds is an all-ones mask, which reads as -1 in a signed integer,
                // not as 1.
                ASSERT_EQ(got[j], w ? -1 : 0) << v[j] << " vs " << t[j];
                ASSERT_EQ(kyvora::lanes::Reaches1(v[j], t[j]), w) << v[j] << " vs " << t[j];
                want |= w ? (1u << j) : 0u;
            }
            // Lane j becomes bit j: if lanes 0 and 2 hold, the result is 1 + 4 = 5.
            ASSERT_EQ(kyvora::lanes::Bits4(got), want);
            ++checked;
        }
    }
    // Keeps the test from passing on nothing, should the value list or the loops ever shrink. The
    // present lists give 783 * 196 groups.
    EXPECT_GT(checked, 10000u);
}

// The kept confidences of the action persons against the plain copy, for
// every class count the assessment takes (above and below the nine kept).
TEST(AssessmentFastPaths, KeptActionConfidencesMatchThePlainCopy) {
    std::mt19937 rng(80);
    for (int32_t cls = 1; cls <= 25; ++cls) {
        for (int32_t n : {1, 3, 10}) {
            // A new object for each case, so no confidences from an earlier count can pass for a
            // result of this one.
            std::unique_ptr<kyvora::FrameInfoAssessment> fa(new kyvora::FrameInfoAssessment());
            fa->mFrameWidth = 640;
            fa->mFrameHeight = 480;
            fa->mParams.actionClsNum = cls;
            // HostLists never produces 9.0f, so finding it afterwards means that the entry was not
            // written.
            for (auto& row : fa->actionPersonConf) std::fill(std::begin(row), std::end(row), 9.0f);
            const HostLists h(rng, n, cls);
            kytest::Frame frame(640, 480);
            frame.in().action.isSport = 1;
            frame.in().action.count = n;
            for (int32_t e = 0; e < n; ++e) {
                frame.in().action.entry[e].clsNum = cls;
                float* p = const_cast<float*>(h.lists[static_cast<size_t>(e)]);
                // Copies the pointer itself, not the confidences: the entry then refers to the
                // buffer of h, which must stay alive through the call below.
                std::memcpy(&frame.in().action.entry[e].confList, &p, sizeof(p));
            }
            kytest::Info info;
            ASSERT_EQ(fa->ActionInfoAssesmentForPerson(&frame.in(), &info.rec()), 1) << cls << "/" << n;
            for (int32_t e = 0; e < n; ++e) {
                for (int32_t c = 0; c < kyvora::FrameInfoAssessment::kActionConfKept; ++c) {
                    // Columns past the class count must be cleared to positive zero, not left at
                    // the 9.0f set above. With cls = 4, columns 0 to 3 are copied and the rest are
                    // zero; with cls = 25 only the first kActionConfKept are looked at.
                    const float want = c < cls ? kyvora::HostConf(h.lists[static_cast<size_t>(e)], c) : 0.0f;
                    ASSERT_TRUE(SameBits(fa->actionPersonConf[e][c], want)) << cls << "/" << n << " " << e << "," << c;
                }
            }
            for (int32_t e = n; e < 10; ++e)
                ASSERT_EQ(fa->actionPersonConf[e][0], 9.0f) << "entry " << e << " untouched";
        }
    }
}

// The first highest of eight scores against the class-by-class choice, from
// class 0 and from class 1, on scores with NaN, zeros of both signs,
// infinities, ties and values a bit apart.
TEST(AssessmentFastPaths, FirstHighestOfEightMatchesTheClassByClassChoice) {
    std::mt19937 rng(82);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[] = {nan,   -nan,  inf,    -inf,    0.0f,   -0.0f,           0.5f, std::nextafter(0.5f, 1.0f),
                         0.75f, 3e38f, 1e-45f, -1e-45f, -0.25f, 1.17549435e-38f, 1.0f};
    const size_t nOdd = sizeof(odd) / sizeof(odd[0]);
    std::uniform_real_distribution<float> unit(-0.5f, 1.0f);
    int chosen = 0;
    for (int round = 0; round < 100000; ++round) {
        float score[8];
        for (float& v : score) v = rng() % 3 == 0 ? odd[rng() % nOdd] : unit(rng);
        // Ties now and then.
        if (rng() % 3 == 0) score[rng() % 8] = score[rng() % 8];
        // Starting at 1 leaves class 0 out of the choice, so a high score there must not win.
        const int32_t first = static_cast<int32_t>(rng() % 2);
        int32_t wantCls = -1;
        float want = -1.0f;
        kysample::PlainChosenClass(score, 8, first, &wantCls, &want);
        int32_t gotCls = -2;
        float got = -2.0f;
        kyvora::FirstHighestOfEight(score, first, &gotCls, &got);
        ASSERT_EQ(gotCls, wantCls) << round;
        ASSERT_TRUE(SameBits(got, want)) << round << ": " << got << " vs " << want;
        if (wantCls != 0) ++chosen;
    }
    // Makes sure the random scores lead to a class other than 0 in more than half of the rounds;
    // otherwise a form that kept answering 0 could agree too easily.
    EXPECT_GT(chosen, 50000);
}

// The reached classes of a kept row against the plain class-by-class test.
TEST(AssessmentFastPaths, ReachedClassesMatchTheClassByClassTest) {
    std::mt19937 rng(81);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[] = {nan,          -nan,         inf,  -inf,  -0.0f, 0.0f, 0.5f,        0.5f - 5e-7f,
                         0.5f + 5e-7f, 0.5f - 2e-6f, 1.0f, 3e38f, -1.0f, 0.7f, 0.7f - 1e-6f};
    const size_t nOdd = sizeof(odd) / sizeof(odd[0]);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 50000; ++round) {
        float row[9];
        float thr[25];
        for (float& v : row) v = rng() % 3 == 0 ? odd[rng() % nOdd] : unit(rng);
        for (float& v : thr) v = rng() % 3 == 0 ? odd[rng() % nOdd] : unit(rng);
        // A confidence on its threshold, or just off it, now and then.
        if (rng() % 2 == 0) {
            // Draws from classes 1 to 8, since the test below never looks at class 0.
            const size_t c = 1 + rng() % 8;
            // Moves one float up or down from the threshold. An infinite threshold stepped towards
            // its own sign stays as it is, which gives the exact tie, and a NaN stays a NaN.
            row[c] = std::nextafter(thr[c], rng() % 2 == 0 ? inf : -inf);
        }
        // The cast comes before the subtraction, so that 0 - 2 is -2 and does not wrap around as
        // unsigned. For a last class below 1 the loop does not run and the expected set is empty.
        const int32_t lastCls = static_cast<int32_t>(rng() % 11) - 2;  // -2..8
        uint32_t want = 0;
        for (int32_t c = 1; c <= lastCls; ++c) {
            // Class c sets bit c, and bit 0 stays clear. With lastCls = 3 and classes 1 and 3
            // reached, the set is 2 + 8 = 10.
            if (kyvora::cmp::Reaches(row[c], thr[c])) want |= 1u << c;
        }
        ASSERT_EQ(kyvora::ReachedClasses(row, thr, lastCls), want) << round << " lastCls " << lastCls;
    }
}

}  // namespace
