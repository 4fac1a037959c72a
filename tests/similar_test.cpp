// The shifted hash distance (packed form against the element-wise
// definition) and the similarity rules of scene mode 72 and of the other
// scene modes.
#include <android/log.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/CommonInternalSwitch.h"
#include "engine/HashDistance.h"
#include "engine/Kyvora.h"
#include "support/LogCapture.h"
#include "support/Records.h"
#include "support/SampleHashes.h"

namespace {

using kyvora::HashDistance;
using kyvora::Kyvora;
using kysample::Hash;
using kysample::RandomHash;
using kysample::ReferenceDistance;

// A negative position gives the empty hash, which lets the edge table use -1 as its "no bit set"
// entry.
Hash Single(int32_t pos) {
    Hash h(144, 0);
    if (pos >= 0) h[pos] = 1;
    return h;
}

// The list keeps the numeric order of the Kernel values. The test below relies on that when it
// expects the portable kernel in front and the best one at the back.
std::vector<HashDistance::Kernel> DistanceKernels() {
    std::vector<HashDistance::Kernel> out;
    for (int32_t k = 0; k < HashDistance::kKernelCount; ++k) {
        if (HashDistance::KernelAvailable(static_cast<HashDistance::Kernel>(k))) {
            out.push_back(static_cast<HashDistance::Kernel>(k));
        }
    }
    return out;
}

// Bit i of the packed words is entry i, as Packed describes.
HashDistance::Packed PackedByHand(const Hash& h) {
    HashDistance::Packed p{{0, 0, 0}};
    // Entry 65 goes to bit 1 of word 1, and entry 143 to bit 15 of word 2, so the upper 48 bits of
    // the last word stay zero.
    for (size_t i = 0; i < 144; ++i) p.w[i / 64] |= static_cast<uint64_t>(h[i] & 1) << (i % 64);
    return p;
}

// Holds every way of computing the distance against ReferenceDistance. The reference is worked out
// separately for each argument order, so symmetry is not assumed. Both hashes must hold only 0 and
// 1, since Pack has to accept them. A failed ASSERT leaves this helper only, and the calling test
// goes on with its next pair.
void ExpectSameD(const Hash& a, const Hash& b) {
    const int32_t ref = ReferenceDistance(a, b);
    ASSERT_EQ(HashDistance::Distance(a.data(), b.data()), ref);
    ASSERT_EQ(HashDistance::Distance(b.data(), a.data()), ReferenceDistance(b, a));
    HashDistance::Packed pa, pb;
    ASSERT_TRUE(HashDistance::Pack(a.data(), &pa));
    ASSERT_TRUE(HashDistance::Pack(b.data(), &pb));
    ASSERT_EQ(HashDistance::PackedDistance(pa, pb), ref);
    for (HashDistance::Kernel k : DistanceKernels()) {
        ASSERT_EQ(HashDistance::PackedDistanceWith(k, pa, pb), ref) << HashDistance::KernelName(k);
        ASSERT_EQ(HashDistance::PackedDistanceWith(k, pb, pa), ReferenceDistance(b, a)) << HashDistance::KernelName(k);
    }
    ASSERT_EQ(HashDistance::ElementwiseDistance(a.data(), b.data()), ref);
}

TEST(HashDistance, TheMachinesKernelsAreOffered) {
    const std::vector<HashDistance::Kernel> kernels = DistanceKernels();
    ASSERT_FALSE(kernels.empty());
    EXPECT_EQ(kernels.front(), HashDistance::Kernel::kPortable);
#if defined(__aarch64__)
    EXPECT_TRUE(HashDistance::KernelAvailable(HashDistance::Kernel::kCountInstruction));
    EXPECT_FALSE(HashDistance::KernelAvailable(HashDistance::Kernel::kAvx2));
#endif
    // BestKernel must name the last available kernel, so a new Kernel value has to be placed in
    // the enum by preference.
    EXPECT_EQ(HashDistance::BestKernel(), kernels.back());
    for (HashDistance::Kernel k : kernels) std::printf("distance kernel %s\n", HashDistance::KernelName(k));
}

// Both packers against the packing by hand, and both refuse a hash with one
// entry other than 0 or 1 at any place, whatever its bits.
TEST(HashDistance, PackingMatchesTheLayoutAndRefusesOtherValues) {
    std::mt19937 rng(13);
    // Several of these look like 0 or 1 when only part of the entry is read: 0x100 has a zero low
    // byte, 0x10000 a zero low half, and 0x10001 a low half of 1. A packer that tests less than
    // the full 32 bits would accept them.
    const int32_t others[] = {2, 3, -1, 0x100, 0x10000, 0x10001, std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int32_t>::min() + 1, std::numeric_limits<int32_t>::max()};
    // One spare byte in front, so the entries lie at an odd address as in a packed record.
    std::vector<unsigned char> buf(1 + 576);
    for (int n = 0; n < 300; ++n) {
        // The first two rounds take the all-zero and all-one hashes. Later ones vary the second
        // argument from 0.05 to 0.85, for instance 0.25 at n = 2.
        const Hash h = n == 0 ? Hash(144, 0) : n == 1 ? Hash(144, 1) : RandomHash(rng, (n % 9 + 0.5) / 10.0);
        std::memcpy(buf.data() + 1, h.data(), 576);
        const HashDistance::Packed want = PackedByHand(h);
        // The two results start with different non-zero words, so a packer that skips a word or
        // merges its bits into the old content gives a mismatch.
        HashDistance::Packed got{{1, 2, 3}}, plain{{4, 5, 6}};
        ASSERT_TRUE(HashDistance::PackBytes(buf.data() + 1, &got));
        ASSERT_TRUE(HashDistance::PackBytesPortable(buf.data() + 1, &plain));
        for (int w = 0; w < 3; ++w) {
            EXPECT_EQ(got.w[w], want.w[w]) << "word " << w;
            EXPECT_EQ(plain.w[w], want.w[w]) << "word " << w;
        }
        Hash bad = h;
        // The 300 rounds reach each of the 144 positions at least twice. As the table of bad
        // values has 9 entries and 9 divides 144, position p is paired with others[p % 9] each
        // time.
        const size_t at = static_cast<size_t>(n) % 144;
        bad[at] = others[static_cast<size_t>(n) % (sizeof(others) / sizeof(others[0]))];
        std::memcpy(buf.data() + 1, bad.data(), 576);
        // A refusal must also leave the output as it was, so the words start with known values
        // that are read back after both calls.
        HashDistance::Packed untouched{{7, 8, 9}};
        EXPECT_FALSE(HashDistance::PackBytes(buf.data() + 1, &untouched)) << "entry " << at << " = " << bad[at];
        EXPECT_FALSE(HashDistance::PackBytesPortable(buf.data() + 1, &untouched)) << "entry " << at;
        EXPECT_EQ(untouched.w[0], 7u);
        EXPECT_EQ(untouched.w[2], 9u);
    }
}

// Every kernel on every shift: b is a copied from k places on with a few
// flips, so shift k (either way) holds the minimum and its count and scale
// decide D.
TEST(HashDistance, EveryKernelOnEveryShift) {
    std::mt19937 rng(17);
    for (int32_t k = 0; k < 72; ++k) {
        // The step depends on k to limit the number of pairs: k = 0 tries 0 to 11 flips, k = 1 the
        // even counts up to 10, and k = 2 the counts 0, 3, 6 and 9.
        for (int32_t flips = 0; flips < 12; flips += 1 + k % 3) {
            const Hash a = RandomHash(rng, 0.5);
            Hash b = RandomHash(rng, 0.5);
            for (int32_t i = 0; i < 144 - k; ++i) b[i] = a[i + k];
            // Flips stay within the first 144 - k entries, the part that shift k compares. The
            // same place can be drawn twice and flip back, so flips is an upper bound on the
            // mismatches, not their exact number.
            for (int32_t f = 0; f < flips; ++f) b[rng() % static_cast<uint32_t>(144 - k)] ^= 1;
            ExpectSameD(a, b);
            // Swapping the arguments moves the matching shift to the other direction, so both
            // halves of the shift search are used.
            ExpectSameD(b, a);
        }
    }
}

TEST(HashDistance, MatchesTheDefinitionOnRandomPairs) {
    std::mt19937 rng(7);
    for (double density : {0.02, 0.1, 0.3, 0.5, 0.7, 0.9, 0.98}) {
        for (int n = 0; n < 400; ++n) {
            const Hash a = RandomHash(rng, density);
            // Odd rounds pair hashes of like density, and even rounds pair opposite ones, such as
            // 0.02 with 0.98, so both small and large distances occur.
            const Hash b = RandomHash(rng, n % 2 ? density : 1.0 - density);
            ExpectSameD(a, b);
            // A near copy: a few flipped bits.
            Hash c = a;
            for (int f = 0; f < n % 9; ++f) c[rng() % 144] ^= 1;
            ExpectSameD(a, c);
        }
    }
}

TEST(HashDistance, MatchesTheDefinitionOnAdversarialPairs) {
    const Hash zero(144, 0), one(144, 1);
    ExpectSameD(zero, zero);
    ExpectSameD(one, one);
    ExpectSameD(zero, one);
    // Complementary hashes: the shift k = 1 scales 143 mismatches by the
    // float32 144 / 143 to 143.99998, so D is 143, not 144.
    EXPECT_EQ(HashDistance::Distance(zero.data(), one.data()), 143);
    EXPECT_EQ(HashDistance::Distance(one.data(), one.data()), 0);
    // Single bits at word edges (63/64, 127/128), row edges (11/12, ...) and
    // the sequence ends, against each other and against empty and full hashes.
    const int32_t edges[] = {-1, 0, 1, 11, 12, 23, 24, 62, 63, 64, 65, 71, 72, 73,
                             83, 84, 126, 127, 128, 129, 131, 132, 142, 143};
    for (int32_t p : edges) {
        // This runs all 576 ordered pairs of the 24 positions. With p = -1 one side is the empty
        // hash, which covers a lone bit against nothing.
        for (int32_t q : edges) ExpectSameD(Single(p), Single(q));
        Hash inv = Single(p);
        // Turns the single set bit into a single hole in a full hash. For p = -1 there is no hole,
        // and the result is the full hash itself.
        for (int32_t& v : inv) v ^= 1;
        ExpectSameD(inv, one);
        ExpectSameD(inv, zero);
        ExpectSameD(inv, Single(p));
    }
    // Alternating and block patterns.
    Hash alt(144), blocks(144), rows(144);
    for (int32_t i = 0; i < 144; ++i) {
        alt[i] = i & 1;
        // Runs of 7 line up neither with the rows of 12 nor with the 64-bit words, so run borders
        // fall at many different offsets within a word.
        blocks[i] = (i / 7) & 1;
        rows[i] = (i / 12) & 1;
    }
    ExpectSameD(alt, zero);
    ExpectSameD(alt, blocks);
    ExpectSameD(rows, blocks);
    ExpectSameD(rows, alt);
}

// b[i] = a[i + k] for i below 144 - k: D is 0 whatever the last k entries of b hold.
TEST(HashDistance, ShiftedCopiesGiveZero) {
    std::mt19937 rng(11);
    for (int32_t k = 0; k < 72; ++k) {
        for (int rep = 0; rep < 5; ++rep) {
            const Hash a = RandomHash(rng, 0.5);
            // b starts out random so that its last k entries, which the loop below does not
            // overwrite, hold arbitrary values.
            Hash b = RandomHash(rng, 0.5);
            for (int32_t i = 0; i < 144 - k; ++i) b[i] = a[i + k];
            EXPECT_EQ(HashDistance::Distance(a.data(), b.data()), 0) << "k " << k;
            // The reversed call must find the same alignment by shifting the other way.
            EXPECT_EQ(HashDistance::Distance(b.data(), a.data()), 0) << "k " << k;
            ExpectSameD(a, b);
        }
    }
}

// Shift 0 compares all 144 entries without scaling, which is the Hamming distance. As D is the
// minimum over the shifts, it can only be equal or lower.
TEST(HashDistance, NeverAboveTheHammingDistance) {
    std::mt19937 rng(5);
    for (int n = 0; n < 500; ++n) {
        const Hash a = RandomHash(rng, 0.5), b = RandomHash(rng, 0.5);
        int32_t hamming = 0;
        for (int32_t i = 0; i < 144; ++i) hamming += a[i] != b[i];
        EXPECT_LE(HashDistance::Distance(a.data(), b.data()), hamming);
    }
}

// Entries other than 0 and 1 (a host record the library did not fill) take
// the element-wise form and still answer as the definition does.
TEST(HashDistance, OtherEntryValuesFollowTheDefinition) {
    std::mt19937 rng(3);
    for (int n = 0; n < 200; ++n) {
        Hash a(144), b(144);
        for (int32_t i = 0; i < 144; ++i) {
            // Gives values from -2 to 2. Three of the five lie outside 0 and 1, so among 144 draws
            // from a fixed seed there is an entry that makes Pack refuse the hash.
            a[i] = static_cast<int32_t>(rng() % 5) - 2;
            b[i] = static_cast<int32_t>(rng() % 2);
        }
        HashDistance::Packed p;
        EXPECT_FALSE(HashDistance::Pack(a.data(), &p));
        EXPECT_EQ(HashDistance::Distance(a.data(), b.data()), ReferenceDistance(a, b));
    }
    // Extreme values: no overflow, and a difference of 2^32 cannot be a minimum.
    Hash big(144, std::numeric_limits<int32_t>::max()), small(144, std::numeric_limits<int32_t>::min());
    // Each entry differs by 2^32 - 1, which does not fit in int32_t, so the difference and its sum
    // over the entries need a wider type to arrive at the expected 144.
    EXPECT_EQ(HashDistance::Distance(big.data(), small.data()), 144);
    // The temporary hashes live until the end of the full expression, so the pointers from data()
    // stay valid during the call.
    EXPECT_EQ(ReferenceDistance(Hash(144, 3), Hash(144, 0)), HashDistance::Distance(Hash(144, 3).data(), Hash(144, 0).data()));
    EXPECT_EQ(HashDistance::Distance(big.data(), big.data()), 0);
}

// ---- similarity rules -----------------------------------------------------

// A hash against the empty hash with distance exactly target (found by a
// seeded search, checked with the definition).
Hash HashAtDistance(int32_t target) {
    // The seed depends only on target, so a given distance yields the same hash wherever it is
    // asked for. Target 28 is searched with seed 869.
    std::mt19937 rng(static_cast<uint32_t>(target) * 31u + 1u);
    const Hash zero(144, 0);
    std::vector<int32_t> order(144);
    for (int32_t i = 0; i < 144; ++i) order[i] = i;
    // Sets entries one by one in shuffled order and returns at the first exact hit. Against the
    // empty hash another set entry cannot lower D, so once D has jumped over target the rest of
    // this order is useless and a new one is drawn. There is no other exit: a target that no order
    // can reach would loop forever.
    for (;;) {
        std::shuffle(order.begin(), order.end(), rng);
        Hash h(144, 0);
        for (int32_t pos : order) {
            h[pos] = 1;
            const int32_t d = ReferenceDistance(zero, h);
            if (d == target) return h;
            if (d > target) break;
        }
    }
}

// Copies bytes to the member's offset, so no int32_t pointer into the record is formed and its
// alignment does not matter. h must hold 144 entries.
void SetHash(IntegrateInfo& r, const Hash& h) {
    std::memcpy(reinterpret_cast<unsigned char*>(&r) + offsetof(IntegrateInfo, aHash), h.data(), 144 * sizeof(int32_t));
}

// Two records that both carry the empty hash, so their distance is 0 until a test replaces one of
// the hashes.
struct Pair {
    kytest::Info a, b;
    Pair() {
        SetHash(a.rec(), Hash(144, 0));
        SetHash(b.rec(), Hash(144, 0));
    }
};

// The log switch is reached through a global accessor and outlives the fixture, so it is turned on
// for each test and off again afterwards. The Kyvora object is a member, and gtest builds a new
// fixture for each test, so changed thresholds and scene modes do not carry over.
class SimilarTest : public ::testing::Test {
protected:
    void SetUp() override { kyvora::GetCommonInternalSwitch().printLog.store(1); }
    void TearDown() override { kyvora::GetCommonInternalSwitch().printLog.store(0); }
    // Runs Similar; distance starts at -7 so an untouched one is visible.
    int32_t Run(Pair& p, bool useTimeInterval = false, bool relax = false) {
        // 9 is neither of the two answers, so a call that returns KY_OK without setting the flag
        // fails both the 0 and the 1 checks.
        similar = 9;
        distance = -7;
        return k.Similar(&p.a.rec(), &p.b.rec(), &similar, &distance, useTimeInterval, relax);
    }
    Kyvora k;
    uint8_t similar = 9;
    int32_t distance = -7;
};

using SimilarMode72 = SimilarTest;
using SimilarGeneral = SimilarTest;

// The two records and the two output pointers are each passed as null once. All four calls share
// one error line, which is why four entries with the same number are expected.
TEST_F(SimilarTest, NullRecordsAreRefused) {
    kytest::LogCapture cap;
    Pair p;
    EXPECT_EQ(k.Similar(nullptr, &p.b.rec(), &similar, &distance, false, false), KY_ERR_INPUT);
    EXPECT_EQ(k.Similar(&p.a.rec(), nullptr, &similar, &distance, false, false), KY_ERR_INPUT);
    EXPECT_EQ(k.Similar(&p.a.rec(), &p.b.rec(), nullptr, &distance, false, false), KY_ERR_INPUT);
    EXPECT_EQ(k.Similar(&p.a.rec(), &p.b.rec(), &similar, nullptr, false, false), KY_ERR_INPUT);
    const std::vector<kytest::LogLine> lines = cap.FindLine("Similar", 598, "integrateInfoA ");
    ASSERT_EQ(lines.size(), 4u) << cap.Dump();
    EXPECT_EQ(lines[0].prio, ANDROID_LOG_ERROR);
    EXPECT_EQ(lines[0].tag, "KyvoraAlgo");
    EXPECT_NE(lines[0].msg.find(" is null!\n"), std::string::npos);
    // Three of the four calls had a valid flag pointer, and none of them may write through it.
    EXPECT_EQ(similar, 9);
}

TEST_F(SimilarMode72, SportFlagsMustAgree) {
    k.mCameraSceneMode = KY_SCENE_MODE_DEFAULT;
    struct Case {
        uint8_t sportA, sportB, animalA, animalB;
        int line;
        const char* text;
    };
    // The last row has agreeing sport flags and still expects the animal sport line, so that
    // comparison must come before the sport rule can accept the pair. In the second row the animal
    // flags agree and the sport flags alone decide.
    const Case cases[] = {
        {1, 0, 0, 0, 610, "Similar: A or B is not Sport, are not similar."},
        {0, 1, 1, 1, 610, "Similar: A or B is not Sport, are not similar."},
        {0, 0, 1, 0, 615, "Similar: A or B is not Animal Sport, are not similar."},
        {1, 1, 0, 1, 615, "Similar: A or B is not Animal Sport, are not similar."},
    };
    for (const Case& c : cases) {
        // A fresh capture for each row lets the line count at the end refer to this one call.
        kytest::LogCapture cap;
        Pair p;  // identical hashes, equal times: similar by every later rule
        p.a.rec().isSport = c.sportA;
        p.b.rec().isSport = c.sportB;
        p.a.rec().isAnimalSport = c.animalA;
        p.b.rec().isAnimalSport = c.animalB;
        ASSERT_EQ(Run(p), KY_OK);
        EXPECT_EQ(similar, 0);
        // The pair is turned down before any hash is compared, so the distance output keeps its
        // start value.
        EXPECT_EQ(distance, -7);
        const std::vector<kytest::LogLine> found = cap.FindLine("Similar", c.line, c.text);
        ASSERT_EQ(found.size(), 1u) << cap.Dump();
        EXPECT_EQ(found[0].prio, ANDROID_LOG_DEBUG);
        EXPECT_EQ(cap.Count(), 1u) << cap.Dump();
    }
}

// Once the flags agree, sport frames are judged by time alone, with an extra class test for
// isSport. Neither the hash nor the distance output is involved.
TEST_F(SimilarMode72, SportFramesByActionClassAndInterval) {
    k.mCameraSceneMode = KY_SCENE_MODE_DEFAULT;
    struct Case {
        uint8_t sport, animal;
        int32_t clsA, clsB;
        int64_t timeA, timeB;
        uint8_t similar;
        int line;          // 0: no line
        const char* text;  // the start of the line's text
    };
    const int64_t kMin = std::numeric_limits<int64_t>::min(), kMax = std::numeric_limits<int64_t>::max();
    // currentFrameTime counts nanoseconds, while the limit and the logged interval are in
    // milliseconds. A gap of 499999999 is cut to 499 and passes the limit of 500; 500000000 gives
    // exactly 500 and does not. The first two rows swap the times to show that only the size of
    // the gap counts.
    const Case cases[] = {
        {1, 0, 3, 3, 1000, 1000 + 499999999, 1, 630, "Similar timeInterval 499 < mSimTimeMin, A and B are similar."},
        {1, 0, 3, 3, 1000 + 499999999, 1000, 1, 630, "Similar timeInterval 499 < mSimTimeMin"},
        {1, 0, 3, 3, 1000, 1000 + 500000000, 0, 0, nullptr},
        {1, 0, 3, 4, 1000, 1000, 0, 622, "Similar A and B have different types of sport, are not similar."},
        // Both sport and animal sport: the sport rule, with its class test.
        {1, 1, 3, 4, 1000, 1000, 0, 622, ""},
        // Animal sport: no class test, its own line.
        {0, 1, 3, 4, 1000, 1000 + 499999999, 1, 644, "Similar timeInterval 499 < mSimTimeMin, A and B are similar."},
        {0, 1, 3, 3, 1000, 1000 + 500000000, 0, 0, nullptr},
        // Time stamps at the ends of the 64-bit range: no overflow.
        {1, 0, 3, 3, kMin, kMax, 0, 0, nullptr},
        {1, 0, 3, 3, kMax, kMin, 0, 0, nullptr},
        {1, 0, 3, 3, -1, 0, 1, 630, "Similar timeInterval 0 < mSimTimeMin"},
        {1, 0, 3, 3, kMin, kMin + 499999999, 1, 630, "Similar timeInterval 499 < mSimTimeMin"},
        // Flags count as set when non-zero.
        {2, 0, 3, 3, 0, 0, 1, 630, ""},
    };
    for (const Case& c : cases) {
        kytest::LogCapture cap;
        Pair p;
        p.a.rec().isSport = c.sport;
        // For the row with flag 2 the other record gets 1. The pair must still count as agreeing,
        // so the flags have to be compared as set or unset and not by value.
        p.b.rec().isSport = c.sport == 2 ? 1 : c.sport;
        p.a.rec().isAnimalSport = p.b.rec().isAnimalSport = c.animal;
        p.a.rec().actionCls = c.clsA;
        p.b.rec().actionCls = c.clsB;
        p.a.rec().currentFrameTime = c.timeA;
        p.b.rec().currentFrameTime = c.timeB;
        SetHash(p.b.rec(), Hash(144, 1));  // the hash plays no part
        ASSERT_EQ(Run(p), KY_OK);
        EXPECT_EQ(similar, c.similar) << c.timeA << " " << c.timeB;
        EXPECT_EQ(distance, -7);
        if (c.text != nullptr) {
            // The text is matched as a prefix, so a row with an empty string checks only the
            // function, the line number and the priority.
            EXPECT_TRUE(cap.HasLine("Similar", c.line, ANDROID_LOG_DEBUG, c.text)) << cap.Dump();
            EXPECT_EQ(cap.Count(), 1u) << cap.Dump();
        } else {
            EXPECT_EQ(cap.Count(), 0u) << cap.Dump();
        }
    }
}

TEST_F(SimilarMode72, NonPositiveTimeMinNeverPasses) {
    k.mCameraSceneMode = KY_SCENE_MODE_DEFAULT;
    // A gap is at least 0, so none is below a limit of zero or less. The most negative limit also
    // catches a comparison done in unsigned arithmetic, where it would become 2^63 and let every
    // small gap pass.
    for (int64_t min : {int64_t{0}, int64_t{-1}, std::numeric_limits<int64_t>::min()}) {
        k.mSimTimeMin = min;
        Pair p;
        p.a.rec().isSport = p.b.rec().isSport = 1;
        ASSERT_EQ(Run(p), KY_OK);
        EXPECT_EQ(similar, 0) << min;
    }
}

TEST_F(SimilarMode72, MainIdentitiesDecideWithoutTheHash) {
    k.mCameraSceneMode = KY_SCENE_MODE_DEFAULT;
    struct Case {
        int32_t cntA, cntB, faceA, faceB, personA, personB;
        bool byIdentity;
    };
    // Identity decides when both counts are non-zero and either the face or the person matches.
    // Row one matches by person, row two by face, row three by neither. A zero count on one side
    // blocks the rule even with equal IDs, while -1 counts as present and IDs of 0 can match.
    const Case cases[] = {
        {1, 1, 5, 6, 9, 9, true},  {2, 1, 5, 5, 8, 9, true},   {1, 1, 5, 6, 8, 9, false},
        {0, 1, 5, 5, 9, 9, false}, {1, 0, 5, 5, 9, 9, false},  {-1, 3, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        kytest::LogCapture cap;
        Pair p;
        SetHash(p.b.rec(), Hash(144, 1));  // D 143: never similar by hash
        p.a.rec().mainPersonCnt = c.cntA;
        p.b.rec().mainPersonCnt = c.cntB;
        p.a.rec().mainFaceID = c.faceA;
        p.b.rec().mainFaceID = c.faceB;
        p.a.rec().mainPersonID = c.personA;
        p.b.rec().mainPersonID = c.personB;
        ASSERT_EQ(Run(p), KY_OK);
        if (c.byIdentity) {
            EXPECT_EQ(similar, 1);
            EXPECT_EQ(distance, -7);
            // The message is compared as it is logged, spelling and spacing included, so this text
            // may change only together with the one in Similar.
            const std::string text =
                "Similar mainFaceID or mianPersonID, A and B are similar. mainfaceID :A= " + std::to_string(c.faceA) +
                " B= " + std::to_string(c.faceB) + ", mainPersonID :A= " + std::to_string(c.personA) +
                " B= " + std::to_string(c.personB);
            EXPECT_TRUE(cap.HasLine("Similar", 661, ANDROID_LOG_DEBUG, text)) << cap.Dump();
        } else {
            EXPECT_EQ(similar, 0);
            EXPECT_EQ(distance, 143);  // empty against full hash
        }
    }
}

TEST_F(SimilarMode72, StaticFramesByScore) {
    k.mCameraSceneMode = KY_SCENE_MODE_DEFAULT;
    struct Case {
        int32_t d;
        uint8_t similar;
        const char* score;
    };
    // score = (144 - D) / 144 must be above 0.8: D <= 28.
    const Case cases[] = {{0, 1, "1.000000"}, {28, 1, "0.805556"}, {29, 0, "0.798611"}, {143, 0, "0.006944"}};
    for (const Case& c : cases) {
        kytest::LogCapture cap;
        Pair p;
        // The other record keeps the empty hash from Pair, which is the hash HashAtDistance
        // measures from, so D equals c.d.
        SetHash(p.b.rec(), HashAtDistance(c.d));
        p.a.rec().currentFrameTime = 0;
        p.b.rec().currentFrameTime = 1;  // time plays no part
        ASSERT_EQ(Run(p), KY_OK);
        EXPECT_EQ(distance, c.d);
        EXPECT_EQ(similar, c.similar) << c.d;
        EXPECT_TRUE(cap.HasLine("Similar", 670, ANDROID_LOG_DEBUG,
                                std::string("Similar score between A and B is ") + c.score + "."))
            << cap.Dump();
    }
}

// These modes read frameTimeMs, already in milliseconds, instead of currentFrameTime. The expected
// distance shows how far each row gets: -7 means a rule stopped it before the hash, while 0 or 143
// means the hash was compared.
TEST_F(SimilarGeneral, TimeGapWithUseTimeInterval) {
    k.mCameraSceneMode = 0;
    struct Case {
        int64_t timeA, timeB;
        bool useTime;
        uint8_t sport;
        bool identical;
        uint8_t similar;
        int32_t distance;
    };
    const int64_t kMin = std::numeric_limits<int64_t>::min(), kMax = std::numeric_limits<int64_t>::max();
    const Case cases[] = {
        // Below mSimTimeMin: similar at once, whatever else the frames hold.
        {1000, 1499, true, 1, false, 1, -7},
        {1499, 1000, true, 1, false, 1, -7},
        // From 500 to 10000 the later rules decide.
        {1000, 1500, true, 1, true, 0, -7},
        {1000, 1500, true, 0, true, 1, 0},
        {0, 10000, true, 0, true, 1, 0},
        {10000, 0, true, 0, false, 0, 143},
        // Above mSimTimeMax: not similar even for identical hashes.
        {0, 10001, true, 0, true, 0, -7},
        {kMin, kMax, true, 0, true, 0, -7},
        {kMax, kMin, true, 0, true, 0, -7},
        // Without useTimeInterval the gap plays no part.
        {0, 10001, false, 0, true, 1, 0},
        {1000, 1001, false, 0, false, 0, 143},
        {kMin, kMax, false, 0, true, 1, 0},
    };
    for (const Case& c : cases) {
        Pair p;
        p.a.rec().frameTimeMs = c.timeA;
        p.b.rec().frameTimeMs = c.timeB;
        // Only the first record gets the flag. At a gap of 499 the pair is similar despite it, so
        // the lower time limit is tested before the sport rule; at 500 the same flag makes the
        // pair not similar.
        p.a.rec().isSport = c.sport;
        if (!c.identical) SetHash(p.b.rec(), Hash(144, 1));
        ASSERT_EQ(Run(p, c.useTime), KY_OK);
        EXPECT_EQ(similar, c.similar) << c.timeA << " " << c.timeB << " " << c.useTime;
        EXPECT_EQ(distance, c.distance) << c.timeA << " " << c.timeB << " " << c.useTime;
    }
}

TEST_F(SimilarGeneral, NegativeTimeThresholds) {
    k.mCameraSceneMode = 0;
    Pair p;
    // A gap of 0 is not below -5, so the early acceptance is skipped and the empty hashes decide
    // with D = 0.
    k.mSimTimeMin = -5;  // no gap is below it
    ASSERT_EQ(Run(p, true), KY_OK);
    EXPECT_EQ(distance, 0) << "gap 0 goes on to the hash";
    EXPECT_EQ(similar, 1);
    // mSimTimeMin is still -5 here because k is kept between the two runs. The gap of 0 now
    // exceeds the upper limit and the pair is refused before the hash.
    k.mSimTimeMax = -1;  // every gap is above it
    ASSERT_EQ(Run(p, true), KY_OK);
    EXPECT_EQ(similar, 0);
    EXPECT_EQ(distance, -7);
}

TEST_F(SimilarGeneral, SportAnimalSportAndSceneClassStopEarly) {
    k.mCameraSceneMode = 1;
    struct Case {
        uint8_t sportA, sportB, animalA, animalB;
        int32_t sceneA, sceneB;
        int line;
        const char* text;
    };
    // Unlike in the default mode, one set flag is enough to refuse the pair, even when both
    // records carry it, as rows one and three show. Different scene classes also refuse it, but
    // without a log line.
    const Case cases[] = {
        {1, 1, 0, 0, 118, 118, 697, "Similar: A or B is not Sport, are not similar."},
        {0, 3, 0, 0, 118, 118, 697, "Similar: A or B is not Sport, are not similar."},
        {0, 0, 1, 1, 118, 118, 702, "Similar: A or B is not Animal Sport, are not similar."},
        {0, 0, 0, 1, 118, 118, 702, "Similar: A or B is not Animal Sport, are not similar."},
        {0, 0, 0, 0, 118, 119, 0, nullptr},
    };
    for (const Case& c : cases) {
        kytest::LogCapture cap;
        Pair p;
        p.a.rec().isSport = c.sportA;
        p.b.rec().isSport = c.sportB;
        p.a.rec().isAnimalSport = c.animalA;
        p.b.rec().isAnimalSport = c.animalB;
        p.a.rec().sceneCls = c.sceneA;
        p.b.rec().sceneCls = c.sceneB;
        ASSERT_EQ(Run(p), KY_OK);
        EXPECT_EQ(similar, 0);
        EXPECT_EQ(distance, -7);
        if (c.text != nullptr) {
            EXPECT_TRUE(cap.HasLine("Similar", c.line, ANDROID_LOG_DEBUG, c.text)) << cap.Dump();
        }
        EXPECT_EQ(cap.Count(), c.text != nullptr ? 1u : 0u) << cap.Dump();
    }
}

TEST_F(SimilarGeneral, ThresholdByClassAndRelaxation) {
    k.mCameraSceneMode = 5;
    struct Case {
        int32_t scene;
        bool relax;
        int32_t limit;  // similar exactly when D < limit
    };
    // The limit starts at 45, drops by 5 for the classes 118, 120 and 121, and rises by 5 with
    // relax. Class 120 with relax is therefore back at 45. The classes 117 and 122 pin the two
    // ends of the stricter range.
    const Case cases[] = {{1, false, 45},   {117, false, 45}, {118, false, 40}, {120, false, 40},
                          {121, false, 40}, {122, false, 45}, {1, true, 50},    {120, true, 45}};
    for (const Case& c : cases) {
        // Testing both sides of the limit fixes the comparison as strict: with a limit of 45, D =
        // 44 is similar and D = 45 is not.
        for (int32_t d : {c.limit - 1, c.limit}) {
            Pair p;
            p.a.rec().sceneCls = p.b.rec().sceneCls = c.scene;
            // The hash is set on the first record here, while HashAtDistance measured it as the
            // second argument, so the check below also needs D to be equal in both orders.
            SetHash(p.a.rec(), HashAtDistance(d));
            ASSERT_EQ(Run(p, false, c.relax), KY_OK);
            EXPECT_EQ(distance, d);
            EXPECT_EQ(similar, d < c.limit ? 1 : 0) << "scene " << c.scene << " relax " << c.relax << " D " << d;
        }
    }
}

TEST_F(SimilarGeneral, ThresholdSumDoesNotOverflow) {
    k.mCameraSceneMode = 5;
    // Adding the relaxation of 5 to this value in int32_t would overflow. A wrapped, negative sum
    // would turn down the distance of 143.
    k.mHammingDisThd = std::numeric_limits<int32_t>::max();
    Pair p;
    SetHash(p.a.rec(), Hash(144, 1));
    ASSERT_EQ(Run(p, false, true), KY_OK);
    EXPECT_EQ(similar, 1) << "a huge threshold stays huge";
}

TEST_F(SimilarGeneral, DistanceLineOnlyWithoutUseTimeInterval) {
    k.mCameraSceneMode = 5;
    {
        kytest::LogCapture cap;
        Pair p;
        // The classes must be equal, or the pair would be refused before the distance is computed
        // and logged.
        p.a.rec().sceneCls = p.b.rec().sceneCls = 7;
        // One time needs more than 32 bits and the other is negative, so a narrowed or unsigned
        // format would show in the message.
        p.a.rec().currentFrameTime = 123456789012345;
        p.b.rec().currentFrameTime = -5;
        SetHash(p.a.rec(), HashAtDistance(17));
        ASSERT_EQ(Run(p), KY_OK);
        const std::vector<kytest::LogLine> lines = cap.Lines();
        ASSERT_EQ(lines.size(), 1u) << cap.Dump();
        EXPECT_EQ(lines[0].prio, ANDROID_LOG_DEBUG);
        EXPECT_EQ(cap.FindLine("Similar", 715).size(), 1u) << lines[0].msg;
        // Each fragment includes the characters around its number, so " 17," does not match a
        // value such as 170.
        for (const char* part : {" 17,", " 123456789012345 ", " -5,", " 7 B 7."}) {
            EXPECT_NE(lines[0].msg.find(part), std::string::npos) << part << " in " << lines[0].msg;
        }
    }
    {
        kytest::LogCapture cap;
        Pair p;
        // The gap of 600 lies between the limits of 500 and 10000, so this run does reach the
        // hash, as the distance of 0 confirms, and still must not log.
        p.b.rec().frameTimeMs = 600;
        ASSERT_EQ(Run(p, true), KY_OK);
        EXPECT_EQ(distance, 0);
        EXPECT_EQ(cap.Count(), 0u) << cap.Dump();
    }
}

TEST_F(SimilarTest, PrintLogOffWritesNoLine) {
    // Undoes the switch that SetUp turned on, before the first call to Similar.
    kyvora::GetCommonInternalSwitch().printLog.store(0);
    kytest::LogCapture cap;
    for (int32_t mode : {KY_SCENE_MODE_DEFAULT, 0}) {
        k.mCameraSceneMode = mode;
        Pair p;
        ASSERT_EQ(Run(p), KY_OK);
        // Only one record gets the flag, which takes the refusal path that logs in both modes.
        p.a.rec().isSport = 1;
        ASSERT_EQ(Run(p), KY_OK);
        // The flag has to be cleared again, or the sport check would end the third run before the
        // identity rule of the default mode is reached.
        p.a.rec().isSport = 0;
        p.a.rec().mainPersonCnt = p.b.rec().mainPersonCnt = 1;
        ASSERT_EQ(Run(p), KY_OK);
    }
    EXPECT_EQ(cap.Count(), 0u) << cap.Dump();
}

}  // namespace
