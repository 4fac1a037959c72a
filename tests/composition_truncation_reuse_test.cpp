// The person truncation verdicts kept within a frame and the quiet judgement
// with the debug lines off (one person at a time and four at once), held
// against the single checks run person by person (the loop
// TruncationTypeForPerson ran before it kept verdicts).
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "assessment/FrameInfoAssessment.h"
#include "composition/FrameComposition.h"
#include "composition/TruncationBatch.h"
#include "composition/TruncationPoints.h"
#include "support/CommonInternalSwitch.h"
#include "support/CpuFeatures.h"
#include "support/LogCapture.h"
#include "support/Records.h"
#include "support/SampleFrames.h"

namespace {

using kyvora::FrameComposition;
using kyvora::ObjectInfo;

constexpr size_t kKeyBytes = kyvora::trunc::PersonMemo::kKeyBytes;

// The single checks, person by person, as the loop ran them before.
void ReferenceRun(FrameComposition& ref, ObjectInfo* persons, int32_t count, int32_t W, int32_t H) {
    ref.mFrameWidth = W;
    ref.mFrameHeight = H;
    if (persons == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        ObjectInfo& p = persons[i];
        p.portraitType = ref.GetPersonPortraitType(p);
        ref.mTruncationType[kyvora::kTruncHead] = ref.GetPersonTruncationTypeForHead(p) ? 1 : 0;
        ref.mTruncationType[kyvora::kTruncAnkle] = ref.GetPersonTruncationTypeForAnkle(p) ? 1 : 0;
        ref.mTruncationType[kyvora::kTruncKnee] = ref.GetPersonTruncationTypeForKnee(p) ? 1 : 0;
        ref.mTruncationType[kyvora::kTruncElbow] = ref.GetPersonTruncationTypeForElbow(p) ? 1 : 0;
        ref.mTruncationType[kyvora::kTruncWrist] = ref.GetPersonTruncationTypeForWrist(p) ? 1 : 0;
        for (int t = 0; t < 5; ++t) p.truncationType[t] = ref.mTruncationType[t];
    }
}

float NanWithPayload(uint32_t payload) {
    const uint32_t bits = 0x7FC00000u | (payload & 0x003FFFFFu);
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

unsigned char* KeyBytes(ObjectInfo& p) { return reinterpret_cast<unsigned char*>(&p) + offsetof(ObjectInfo, bodyBox); }

// Random persons around the borders of the frame, with the awkward values
// of every field now and then.
class PersonMaker {
public:
    explicit PersonMaker(uint32_t seed) : rng_(seed) {}

    uint32_t Next() { return rng_(); }

    float Coord(int32_t extent) {
        static const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                                    NanWithPayload(0x1234),
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(),
                                    0.0f,
                                    -0.0f,
                                    3e9f,
                                    -3e9f,
                                    2147483648.0f,
                                    -2147483648.0f,
                                    2147483520.0f,
                                    1e-40f,
                                    0.999f};
        if (rng_() % 10 == 0) return odd[rng_() % (sizeof(odd) / sizeof(odd[0]))];
        std::uniform_real_distribution<float> d(-60.0f, static_cast<float>(extent) + 60.0f);
        return d(rng_);
    }

    float Conf(float kPConf) {
        switch (rng_() % 9) {
            case 0: return kPConf;
            case 1: return kPConf - 5e-7f;
            case 2: return kPConf + 5e-7f;
            case 3: return std::nextafter(kPConf, -1.0f);
            case 4: return std::numeric_limits<float>::quiet_NaN();
            case 5: return 0.0f;
            case 6: return -0.0f;
            default: return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng_);
        }
    }

    int32_t Edge(int32_t near, bool odd) {
        static const int32_t extremes[] = {0, -1, 1, INT32_MAX, INT32_MIN, 32767, -32768};
        if (odd) return extremes[rng_() % (sizeof(extremes) / sizeof(extremes[0]))];
        return near + static_cast<int32_t>(rng_() % 120) - 60;
    }

    ObjectInfo Person(int32_t W, int32_t H, float kPConf) {
        ObjectInfo p;
        const bool odd = rng_() % 12 == 0;
        p.bodyBox = KyBox{Edge(static_cast<int32_t>(rng_() % 2) * (W / 3), odd),
                          Edge(static_cast<int32_t>(rng_() % 2) * (H / 3), odd),
                          Edge(W - static_cast<int32_t>(rng_() % 2) * (W / 3), odd),
                          Edge(H - static_cast<int32_t>(rng_() % 2) * (H / 3), odd), static_cast<int32_t>(rng_())};
        // Each point confident, missing or near the threshold; whole parts
        // absent now and then so every portrait type turns up.
        const uint32_t absent = rng_();
        for (int k = 0; k < KY_BODY_KPOINT_NUM; ++k) {
            KyKeyPoint& q = p.bodyKPoints[k];
            q.x = Coord(W);
            q.y = Coord(H);
            q.conf = ((absent >> (k % 8)) & 1u) != 0 && (absent & 0x100u) != 0 ? 0.0f : Conf(kPConf);
        }
        return p;
    }

    // A copy differing in one byte of the key, or in the sign of a zero,
    // or in the payload of a NaN.
    ObjectInfo NearCopy(const ObjectInfo& src) {
        ObjectInfo p = src;
        unsigned char* key = KeyBytes(p);
        const size_t floatAt = sizeof(KyBox) + 4 * (rng_() % (KY_BODY_KPOINT_NUM * 3));
        switch (rng_() % 4) {
            case 0: key[rng_() % kKeyBytes] ^= static_cast<unsigned char>(1u << (rng_() % 8)); break;
            case 1: {
                float f;
                std::memcpy(&f, key + floatAt, sizeof(f));
                f = (f == 0.0f) ? -f : 0.0f;  // +0 <-> -0, or a zero where there was none
                std::memcpy(key + floatAt, &f, sizeof(f));
                break;
            }
            case 2: {
                float f;
                std::memcpy(&f, key + floatAt, sizeof(f));
                uint32_t bits;
                std::memcpy(&bits, &f, sizeof(bits));
                f = NanWithPayload(std::isnan(f) ? (bits + 1u) : (rng_() | 1u));
                std::memcpy(key + floatAt, &f, sizeof(f));
                break;
            }
            default: {
                // the box's x1 one pixel over
                p.bodyBox.x1 = static_cast<int32_t>(static_cast<uint32_t>(p.bodyBox.x1) + 1u);
                break;
            }
        }
        return p;
    }

private:
    std::mt19937 rng_;
};

struct ParamSet {
    float kPConf, marginW, marginH, first, second, third;
};

void Apply(kyvora::IntegrateInfoAlgoParams& p, const ParamSet& s) {
    p.kPConf = s.kPConf;
    p.personTrunMarginW = s.marginW;
    p.personTrunMarginH = s.marginH;
    p.kPDisRatioFirst = s.first;
    p.kPDisRatioSecond = s.second;
    p.kPDisRatioThird = s.third;
}

void ExpectSameVerdicts(const ObjectInfo* got, const ObjectInfo* want, int32_t n, const std::string& where) {
    for (int32_t i = 0; i < n; ++i) {
        ASSERT_EQ(got[i].portraitType, want[i].portraitType) << where << " person " << i;
        for (int t = 0; t < 5; ++t)
            ASSERT_EQ(got[i].truncationType[t], want[i].truncationType[t])
                << where << " person " << i << " check " << t;
    }
}

void ExpectSameState(const FrameComposition& got, const FrameComposition& want, const std::string& where) {
    ASSERT_EQ(got.mPortraitType, want.mPortraitType) << where;
    for (int t = 0; t < 5; ++t) ASSERT_EQ(got.mTruncationType[t], want.mTruncationType[t]) << where << " check " << t;
    ASSERT_EQ(got.mFrameWidth, want.mFrameWidth) << where;
    ASSERT_EQ(got.mFrameHeight, want.mFrameHeight) << where;
}

const ParamSet kParamSets[] = {
    {0.3f, 40.0f, 40.0f, 0.04f, 0.02f, 0.04f},  // the defaults' kind of values
    {0.5f, 20.0f, 30.0f, 0.1f, 0.05f, 0.08f},
    {1e-6f, 40.0f, 40.0f, 0.04f, 0.02f, 0.04f},
    {0.0f, 0.0f, 40.0f, 0.04f, 0.04f, 0.02f},
    {-0.0f, 40.0f, -0.0f, 0.04f, 0.02f, 0.04f},
    {std::numeric_limits<float>::quiet_NaN(), 40.0f, 40.0f, 0.04f, 0.02f, 0.04f},
    {0.3f, 40.0f, 40.0f, 1.0f, 0.5f, 0.25f},
};

const int32_t kSizes[][2] = {{640, 480}, {1920, 1080}, {1080, 1920}, {800, 480},
                             {640, 600}, {0, 0},       {1, 1},       {INT32_MAX, INT32_MIN}};
constexpr uint32_t kCommonSizes = 5;
constexpr uint32_t kAllSizes = sizeof(kSizes) / sizeof(kSizes[0]);

// Frames of action persons then main persons (copies of the action persons
// in another order, near copies, repeats within the list and new ones), with
// parameter and frame size changes: every verdict and the state left behind
// equal the single checks'.
TEST(TruncationReuse, VerdictsAndStateEqualTheSingleChecks) {
    kyvora::GetCommonInternalSwitch().printLog.store(0);
    PersonMaker mk(20261223);
    FrameComposition fc;
    FrameComposition ref;
    ParamSet ps = kParamSets[0];
    int64_t reused = 0;
    int64_t nearCopies = 0;
    int64_t nearCopiesJudgedOtherwise = 0;
    ObjectInfo prevMains[KY_MAX_PERSON];
    int32_t prevCount = 0;
    for (int frame = 0; frame < 4000; ++frame) {
        const std::string where = "frame " + std::to_string(frame);
        if (mk.Next() % 4 == 0) {
            ps = kParamSets[mk.Next() % (sizeof(kParamSets) / sizeof(kParamSets[0]))];
            // one byte of one parameter now and then
            if (mk.Next() % 3 == 0) {
                float* f = &ps.kPConf + mk.Next() % 6;
                uint32_t bits;
                std::memcpy(&bits, f, sizeof(bits));
                bits ^= 1u << (mk.Next() % 32);
                std::memcpy(f, &bits, sizeof(bits));
            }
            if (mk.Next() % 2 == 0) {
                kyvora::IntegrateInfoAlgoParams p = fc.mParams;
                Apply(p, ps);
                fc.SetParams(p);
            } else {
                Apply(fc.mParams, ps);  // written directly, as some callers do
            }
        }
        ref.mParams = fc.mParams;
        const int32_t* size = (mk.Next() % 10 == 0) ? kSizes[mk.Next() % kAllSizes] : kSizes[mk.Next() % kCommonSizes];
        int32_t W = size[0];
        int32_t H = size[1];
        const int32_t W0 = (W > 0 && W < 5000) ? W : 640;
        const int32_t H0 = (H > 0 && H < 5000) ? H : 480;

        ObjectInfo actions[KY_MAX_ACTION];
        // Now and then the persons of the last frame again, after a
        // parameter or size change and without a new frame in between.
        const bool again = prevCount > 0 && mk.Next() % 4 == 0;
        const int32_t na = again ? prevCount : static_cast<int32_t>(mk.Next() % (KY_MAX_ACTION + 1));
        for (int32_t i = 0; i < na; ++i) actions[i] = again ? prevMains[i] : mk.Person(W0, H0, fc.mParams.kPConf);
        ObjectInfo mains[KY_MAX_PERSON];
        const int32_t nm = static_cast<int32_t>(mk.Next() % (KY_MAX_PERSON + 1));
        std::vector<int32_t> nearCopyOf(static_cast<size_t>(nm), -1);
        for (int32_t i = 0; i < nm; ++i) {
            const uint32_t kind = mk.Next() % 8;
            if (na > 0 && kind < 4) {
                mains[i] = actions[mk.Next() % static_cast<uint32_t>(na)];
            } else if (na > 0 && kind < 6) {
                const int32_t src = static_cast<int32_t>(mk.Next() % static_cast<uint32_t>(na));
                mains[i] = mk.NearCopy(actions[src]);
                nearCopyOf[static_cast<size_t>(i)] = src;
            } else if (i > 0 && kind == 6) {
                mains[i] = mains[mk.Next() % static_cast<uint32_t>(i)];
            } else {
                mains[i] = mk.Person(W0, H0, fc.mParams.kPConf);
            }
            // stale outputs from an earlier frame must not matter
            mains[i].portraitType = static_cast<int32_t>(mk.Next() % 7);
            mains[i].truncationType[mk.Next() % 5] = 1;
        }

        if (mk.Next() % (again ? 2 : 8) != 0) fc.BeginTruncationFrame();  // and sometimes a frame that does not say so
        ObjectInfo wantActions[KY_MAX_ACTION];
        std::memcpy(static_cast<void*>(wantActions), actions, sizeof(actions));
        ASSERT_EQ(fc.TruncationTypeForPerson(actions, na, W, H), 1);
        ReferenceRun(ref, wantActions, na, W, H);
        ExpectSameVerdicts(actions, wantActions, na, where + " actions");
        ExpectSameState(fc, ref, where + " actions");

        const int32_t actionW = W;
        const int32_t actionH = H;
        if (mk.Next() % 8 == 0) {  // another frame size for the main persons
            const int32_t* other = kSizes[mk.Next() % kAllSizes];
            W = other[0];
            H = other[1];
        }
        std::memcpy(static_cast<void*>(prevMains), mains, sizeof(mains));
        prevCount = nm;
        const int32_t before = fc.mTruncationMemo.Count();
        ObjectInfo wantMains[KY_MAX_PERSON];
        std::memcpy(static_cast<void*>(wantMains), mains, sizeof(mains));
        ASSERT_EQ(fc.TruncationTypeForPerson(mains, nm, W, H), 1);
        ReferenceRun(ref, wantMains, nm, W, H);
        ExpectSameVerdicts(mains, wantMains, nm, where + " mains");
        ExpectSameState(fc, ref, where + " mains");
        if (fc.mTruncationMemo.Count() >= before) reused += nm - (fc.mTruncationMemo.Count() - before);

        // How often a near copy was judged otherwise than its original: the
        // test is only worth something if that happens.
        if (W == actionW && H == actionH) {
            for (int32_t i = 0; i < nm; ++i) {
                const int32_t src = nearCopyOf[static_cast<size_t>(i)];
                if (src < 0) continue;
                ++nearCopies;
                if (mains[i].portraitType != actions[src].portraitType ||
                    std::memcmp(mains[i].truncationType, actions[src].truncationType, 5) != 0) {
                    ++nearCopiesJudgedOtherwise;
                }
            }
        }
    }
    // Reuse did happen, and near copies did get other verdicts.
    EXPECT_GT(reused, 1000);
    EXPECT_GT(nearCopies, 1000);
    EXPECT_GT(nearCopiesJudgedOtherwise, 50);
}

// A list met again in the order it was judged, as the main persons follow
// the action persons in a full frame, whole or in part: from another
// place on, cut short, run past the kept entries (with new persons, or
// with the persons the frame before kept there), broken by a near copy, a
// new person or a person out of turn, and the same list a third time.
// Verdicts, state and the number of entries as the single checks and
// one-by-one keeping give.
TEST(TruncationReuse, ListsMetAgainInOrderEqualTheSingleChecks) {
    kyvora::GetCommonInternalSwitch().printLog.store(0);
    PersonMaker mk(1224);
    FrameComposition fc;
    FrameComposition ref;
    Apply(fc.mParams, kParamSets[0]);
    ref.mParams = fc.mParams;
    enum Break { kNone, kNearCopy, kNew, kOutOfTurn };
    struct Case {
        int32_t na;    // action persons, judged first
        int32_t from;  // the main list starts at this action person
        int32_t nm;    // main persons, taken in turn (past the last: new ones)
        Break brk;     // what stands at main person at
        int32_t at;
        bool again;  // the action persons of the case before (past them as well)
    };
    const Case cases[] = {
        {10, 0, 10, kNone, 0, false},      {10, 0, 10, kNearCopy, 4, false}, {10, 0, 10, kNew, 9, false},
        {10, 0, 10, kOutOfTurn, 3, false}, {10, 3, 7, kNone, 0, false},      {10, 0, 6, kNone, 0, false},
        {6, 0, 10, kNone, 0, false},       {10, 5, 10, kNone, 0, false},     {10, 0, 10, kNearCopy, 0, false},
        {1, 0, 1, kNone, 0, false},        {4, 0, 10, kOutOfTurn, 5, false}, {10, 9, 1, kNone, 0, false},
        {10, 0, 10, kOutOfTurn, 0, false}, {0, 0, 5, kNone, 0, false},       {10, 2, 10, kNew, 2, false},
        {10, 0, 10, kNone, 0, false},      {6, 0, 10, kNone, 0, true},       {3, 1, 9, kNearCopy, 5, true},
    };
    ObjectInfo before[KY_MAX_ACTION];
    for (int round = 0; round < 40; ++round) {
        for (size_t ci = 0; ci < sizeof(cases) / sizeof(cases[0]); ++ci) {
            const Case& cs = cases[ci];
            const std::string where = "round " + std::to_string(round) + " case " + std::to_string(ci);
            ObjectInfo actions[KY_MAX_ACTION];
            for (int32_t i = 0; i < KY_MAX_ACTION; ++i) {
                actions[i] = cs.again ? before[i] : mk.Person(640, 480, fc.mParams.kPConf);
            }
            std::memcpy(static_cast<void*>(before), actions, sizeof(actions));
            ObjectInfo mains[KY_MAX_PERSON];
            for (int32_t i = 0; i < cs.nm; ++i) {
                const int32_t a = cs.from + i;
                const bool taken = a < cs.na || (cs.again && a < KY_MAX_ACTION);
                mains[i] = taken ? actions[a] : mk.Person(640, 480, fc.mParams.kPConf);
            }
            if (cs.brk != kNone && cs.at < cs.nm) {
                const int32_t a = cs.from + cs.at;
                if (cs.brk == kNearCopy && a < cs.na) mains[cs.at] = mk.NearCopy(actions[a]);
                if (cs.brk == kNew) mains[cs.at] = mk.Person(640, 480, fc.mParams.kPConf);
                if (cs.brk == kOutOfTurn && cs.na > 0) mains[cs.at] = actions[(a + 3) % cs.na];
            }
            fc.BeginTruncationFrame();
            ObjectInfo wantActions[KY_MAX_ACTION];
            std::memcpy(static_cast<void*>(wantActions), actions, sizeof(actions));
            ASSERT_EQ(fc.TruncationTypeForPerson(actions, cs.na, 640, 480), 1);
            ReferenceRun(ref, wantActions, cs.na, 640, 480);
            ExpectSameVerdicts(actions, wantActions, cs.na, where + " actions");
            // the main list, then the same list once more
            std::vector<std::string> keys;
            for (int32_t i = 0; i < cs.na; ++i) {
                keys.emplace_back(reinterpret_cast<const char*>(KeyBytes(actions[i])), kKeyBytes);
            }
            for (int pass = 0; pass < 2; ++pass) {
                for (ObjectInfo& m : mains) m.portraitType = static_cast<int32_t>(mk.Next() % 7);  // stale outputs
                ObjectInfo wantMains[KY_MAX_PERSON];
                std::memcpy(static_cast<void*>(wantMains), mains, sizeof(mains));
                ASSERT_EQ(fc.TruncationTypeForPerson(mains, cs.nm, 640, 480), 1);
                ReferenceRun(ref, wantMains, cs.nm, 640, 480);
                ExpectSameVerdicts(mains, wantMains, cs.nm, where + " mains " + std::to_string(pass));
                ExpectSameState(fc, ref, where + " mains " + std::to_string(pass));
                for (int32_t i = 0; i < cs.nm; ++i) {
                    const std::string key(reinterpret_cast<const char*>(KeyBytes(mains[i])), kKeyBytes);
                    bool kept = false;
                    for (const std::string& k : keys) kept = kept || k == key;
                    if (!kept) keys.push_back(key);
                }
                ASSERT_EQ(fc.mTruncationMemo.Count(), static_cast<int32_t>(keys.size())) << where;
            }
        }
    }
}

constexpr float kSpan = 4194304.0f;  // 2^22

// Persons for the four-lane form: mostly on whole or half pixels near the
// borders (ties of distances and edges), now and then a value at or just
// beyond 2^22, a NaN or an infinity.
class SpanPersonMaker {
public:
    explicit SpanPersonMaker(uint32_t seed) : rng_(seed) {}

    float Coord(int32_t extent) {
        static const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                                    NanWithPayload(77),
                                    -0.0f,
                                    0.0f,
                                    -0.5f,
                                    0.999f,
                                    -0.999f,
                                    kSpan,
                                    -kSpan,
                                    std::nextafter(kSpan, 0.0f),
                                    std::nextafter(kSpan, 1e30f),
                                    kSpan + 1.0f,
                                    std::nextafter(kSpan + 1.0f, 0.0f),
                                    -std::nextafter(kSpan, 1e30f),
                                    std::numeric_limits<float>::infinity(),
                                    3e9f};
        const uint32_t r = rng_() % 64;
        if (r == 0) return odd[rng_() % (sizeof(odd) / sizeof(odd[0]))];
        if (r < 40) {
            const int32_t base = (rng_() % 2 == 0) ? 0 : extent - 30;
            return static_cast<float>(base + static_cast<int32_t>(rng_() % 40) - 8) + ((rng_() % 2 == 0) ? 0.0f : 0.5f);
        }
        return std::uniform_real_distribution<float>(-10.0f, static_cast<float>(extent) + 10.0f)(rng_);
    }

    int32_t Edge(int32_t near) {
        static const int32_t odd[] = {0, -1, 4194304, -4194304, 4194305, -4194305, INT32_MAX, INT32_MIN};
        if (rng_() % 40 == 0) return odd[rng_() % (sizeof(odd) / sizeof(odd[0]))];
        return near + static_cast<int32_t>(rng_() % 60) - 30;
    }

    float Conf(float kPConf) {
        switch (rng_() % 10) {
            case 0: return kPConf;
            case 1: return kPConf - 1e-6f;
            case 2: return kPConf + 1e-6f;
            case 3: return std::nextafter(kPConf - 1e-6f, -1.0f);
            case 4: return std::nextafter(kPConf, -1.0f);
            case 5: return std::numeric_limits<float>::quiet_NaN();
            case 6: return 0.0f;
            case 7: return (rng_() % 2 == 0) ? 0.1f : 0.95f;
            default: return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng_);
        }
    }

    ObjectInfo Person(int32_t W, int32_t H, float kPConf) {
        ObjectInfo p;
        p.bodyBox = KyBox{Edge(static_cast<int32_t>(rng_() % 2) * (W / 3)), Edge(static_cast<int32_t>(rng_() % 2) * (H / 3)),
                          Edge(W - static_cast<int32_t>(rng_() % 2) * (W / 3)),
                          Edge(H - static_cast<int32_t>(rng_() % 2) * (H / 3)), static_cast<int32_t>(rng_())};
        const uint32_t absent = rng_();
        for (int k = 0; k < KY_BODY_KPOINT_NUM; ++k) {
            KyKeyPoint& q = p.bodyKPoints[k];
            q.x = Coord(W);
            q.y = Coord(H);
            q.conf = ((absent >> (k % 8)) & 1u) != 0 && (absent & 0x300u) == 0x300u ? 0.0f : Conf(kPConf);
        }
        return p;
    }

    uint32_t Next() { return rng_(); }

private:
    std::mt19937 rng_;
};

// Whether the four-lane form has to take p: every coordinate it reads of
// magnitude below 2^22 + 1 (it truncates them), every box edge of
// magnitude up to 2^22.
bool InSpan(const ObjectInfo& p) {
    const int used[] = {KY_HEAD_POINT,   KY_NECK_POINT,   KY_ELBOW_POINT_L, KY_ELBOW_POINT_R, KY_WRIST_POINT_L,
                        KY_WRIST_POINT_R, KY_KNEE_POINT_L, KY_KNEE_POINT_R,  KY_ANKLE_POINT_L, KY_ANKLE_POINT_R};
    for (int k : used) {
        for (float v : {p.bodyKPoints[k].x, p.bodyKPoints[k].y}) {
            if (!(std::fabs(v) < kSpan + 1.0f)) return false;
        }
    }
    for (int32_t e : {p.bodyBox.x1, p.bodyBox.y1, p.bodyBox.x2, p.bodyBox.y2}) {
        if (e < -4194304 || e > 4194304) return false;
    }
    return true;
}

// For each input of a verdict in turn: a person whose verdict that input
// alone changes, judged before and after the change without a new frame;
// once a person of any kind, once one the lane form takes.
TEST(TruncationReuse, EachInputChangeIsSeen) {
    kyvora::GetCommonInternalSwitch().printLog.store(0);
    struct Inputs {
        int32_t W, H;
        ParamSet ps;
    };
    const Inputs base{640, 480, {0.3f, 40.0f, 40.0f, 0.04f, 0.02f, 0.04f}};
    const char* names[] = {"width", "height", "kPConf", "marginW", "marginH", "first", "second", "third"};
    auto changed = [&](int field) {
        Inputs in = base;
        switch (field) {
            case 0: in.W = 1000; break;
            case 1: in.H = 700; break;
            case 2: in.ps.kPConf = 0.6f; break;
            case 3: in.ps.marginW = 8.0f; break;
            case 4: in.ps.marginH = 8.0f; break;
            case 5: in.ps.first = 0.3f; break;
            case 6: in.ps.second = 0.2f; break;
            default: in.ps.third = 0.3f; break;
        }
        return in;
    };
    auto judge = [](FrameComposition& fc, const Inputs& in, ObjectInfo p, bool plain) {
        Apply(fc.mParams, in.ps);
        ObjectInfo one[1] = {p};
        if (plain) {
            ReferenceRun(fc, one, 1, in.W, in.H);
        } else {
            fc.TruncationTypeForPerson(one, 1, in.W, in.H);
        }
        return one[0];
    };
    auto same = [](const ObjectInfo& a, const ObjectInfo& b) {
        return a.portraitType == b.portraitType && std::memcmp(a.truncationType, b.truncationType, 5) == 0;
    };
    PersonMaker mk(1234);
    SpanPersonMaker spanMk(1234);
    for (int field = 0; field < 16; ++field) {
        const bool inSpan = field >= 8;
        const Inputs other = changed(field % 8);
        FrameComposition ref;
        bool found = false;
        for (int tries = 0; tries < 200000 && !found; ++tries) {
            const ObjectInfo p = inSpan ? spanMk.Person(640, 480, 0.3f) : mk.Person(640, 480, 0.3f);
            if (inSpan && !InSpan(p)) continue;
            const ObjectInfo before = judge(ref, base, p, true);
            const ObjectInfo after = judge(ref, other, p, true);
            if (same(before, after)) continue;
            found = true;
            FrameComposition fc;
            fc.BeginTruncationFrame();
            EXPECT_TRUE(same(judge(fc, base, p, false), before)) << names[field % 8] << " " << inSpan;
            EXPECT_TRUE(same(judge(fc, other, p, false), after)) << names[field % 8] << " " << inSpan;
            EXPECT_TRUE(same(judge(fc, base, p, false), before)) << names[field % 8] << " " << inSpan;
        }
        EXPECT_TRUE(found) << "no person whose verdict " << names[field % 8] << " changes " << inSpan;
    }
}

// The state left by a call with no persons, no count or a negative count.
TEST(TruncationReuse, EmptyCallsLeaveTheStateOfThePlainRun) {
    kyvora::GetCommonInternalSwitch().printLog.store(0);
    PersonMaker mk(7);
    FrameComposition fc;
    FrameComposition ref;
    ObjectInfo p[2] = {mk.Person(640, 480, 0.3f), mk.Person(640, 480, 0.3f)};
    ObjectInfo q[2] = {p[0], p[1]};
    fc.TruncationTypeForPerson(p, 2, 640, 480);
    ReferenceRun(ref, q, 2, 640, 480);
    ExpectSameState(fc, ref, "two persons");
    struct Row {
        bool null;
        int32_t count;
        int32_t W, H;
    } rows[] = {{true, 2, 1920, 1080}, {false, 0, 100, 200}, {false, -3, 300, 400}, {false, 1, 640, 480}};
    for (const Row& r : rows) {
        EXPECT_EQ(fc.TruncationTypeForPerson(r.null ? nullptr : p, r.count, r.W, r.H), 1);
        ReferenceRun(ref, r.null ? nullptr : q, r.count, r.W, r.H);
        ExpectSameState(fc, ref, "count " + std::to_string(r.count));
        ExpectSameVerdicts(p, q, 2, "count " + std::to_string(r.count));
    }
}

std::vector<std::string> Messages(const kytest::LogCapture& cap) {
    std::vector<std::string> v;
    for (const kytest::LogLine& l : cap.Lines()) v.push_back(std::to_string(l.prio) + " " + l.tag + " " + l.msg);
    return v;
}

// With the debug lines on, every judged person writes its lines, also when
// the same persons were judged (and kept) earlier in the frame with the lines
// off; with them off nothing is written.
TEST(TruncationReuse, DebugLinesAreThoseOfThePlainRun) {
    PersonMaker mk(99);
    std::vector<ObjectInfo> persons;
    for (int i = 0; i < 10; ++i) persons.push_back(mk.Person(640, 480, 0.3f));
    persons[3] = persons[1];  // a repeat within the list
    std::vector<ObjectInfo> reversed(persons.rbegin(), persons.rend());

    // Plain: a new composition per call, lines on from the start.
    std::vector<std::string> plainLines;
    std::vector<ObjectInfo> plainOut;
    {
        FrameComposition fc;
        std::vector<ObjectInfo> a = persons, m = reversed;
        kyvora::GetCommonInternalSwitch().printLog.store(1);
        kytest::LogCapture cap;
        fc.TruncationTypeForPerson(a.data(), 10, 640, 480);
        fc.TruncationTypeForPerson(m.data(), 10, 640, 480);
        kyvora::GetCommonInternalSwitch().printLog.store(0);
        plainLines = Messages(cap);
        plainOut = m;
        EXPECT_EQ(cap.FindLine("TruncationTypeForPerson", 96).size(), 20u) << cap.Dump();
        EXPECT_GE(cap.FindLine("GetPersonTruncationTypeForHead", 151).size() +
                      cap.FindLine("GetPersonTruncationTypeForHead", 140).size(),
                  20u);
    }
    // Kept: the same frame first judged with the lines off, then again with
    // them on; the verdicts are all kept by then.
    FrameComposition fc;
    {
        kytest::LogCapture cap;
        std::vector<ObjectInfo> a = persons, m = reversed;
        fc.BeginTruncationFrame();
        fc.TruncationTypeForPerson(a.data(), 10, 640, 480);
        fc.TruncationTypeForPerson(m.data(), 10, 640, 480);
        EXPECT_EQ(cap.Count(), 0u) << cap.Dump();
        EXPECT_EQ(fc.mTruncationMemo.Count(), 9);  // ten persons, one of them twice
        ExpectSameVerdicts(m.data(), plainOut.data(), 10, "lines off");
    }
    {
        std::vector<ObjectInfo> a = persons, m = reversed;
        kyvora::GetCommonInternalSwitch().printLog.store(1);
        kytest::LogCapture cap;
        fc.TruncationTypeForPerson(a.data(), 10, 640, 480);
        fc.TruncationTypeForPerson(m.data(), 10, 640, 480);
        kyvora::GetCommonInternalSwitch().printLog.store(0);
        EXPECT_EQ(Messages(cap), plainLines);
        ExpectSameVerdicts(m.data(), plainOut.data(), 10, "lines on");
    }
}

// In the frame assessment the main persons that repeat the action persons
// take their kept verdicts, and those equal the single checks'.
TEST(TruncationReuse, TheFullFrameJudgesEachPersonOnce) {
    kyvora::GetCommonInternalSwitch().printLog.store(0);
    for (const int32_t* size : {kSizes[0], kSizes[1]}) {
        std::unique_ptr<kysample::SampleFrame> f = kysample::MakeFullFrame(size[0], size[1]);
        kyvora::FrameInfoAssessment fa;
        ASSERT_EQ(fa.Init(KY_SCENE_MODE_DEFAULT), KY_OK);
        kytest::Info info;
        for (int round = 0; round < 2; ++round) {
            info.FreeBuffers();
            ASSERT_EQ(fa.IntegrateInfoAssessment(f->in, info.rec()), KY_OK);
            ASSERT_EQ(+info.rec().mainPersonCnt, KY_MAX_PERSON);  // a packed field: copied
            ASSERT_EQ(+f->in.action.count, KY_MAX_ACTION);
            // ten action persons kept; the ten main persons added none
            EXPECT_EQ(fa.frameComposition.mTruncationMemo.Count(), KY_MAX_ACTION) << "round " << round;
            FrameComposition ref;
            ref.mParams = fa.frameComposition.mParams;
            ObjectInfo want[KY_MAX_PERSON];
            std::memcpy(static_cast<void*>(want), fa.mainPersons, sizeof(want));
            ReferenceRun(ref, want, KY_MAX_PERSON, size[0], size[1]);
            ExpectSameVerdicts(fa.mainPersons, want, KY_MAX_PERSON, "main persons");
            ExpectSameState(fa.frameComposition, ref, "main persons");
        }
    }
}

// ---- the point helpers of the quiet judgement against the plain ones ----

TEST(TruncationReuse, ConfidenceMasksEqualConfidentAndMissing) {
    std::mt19937 rng(515);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float thresholds[] = {0.3f, 0.5f, 1e-6f, 0.0f, -0.0f, 1.0f, nan, inf, -inf, 1e-40f, 3e38f};
    for (int round = 0; round < 100000; ++round) {
        const float t = (round % 3 == 0) ? std::uniform_real_distribution<float>(-1.0f, 2.0f)(rng)
                                         : thresholds[rng() % (sizeof(thresholds) / sizeof(thresholds[0]))];
        KyKeyPoint kp[KY_BODY_KPOINT_NUM];
        for (KyKeyPoint& q : kp) {
            q.x = 1.0f;
            q.y = 2.0f;
            const float odd[] = {t, nan, inf, -inf, 0.0f, -0.0f, 1e-40f, -3e38f};
            switch (rng() % 6) {
                case 0: q.conf = std::nextafter(t, -inf) - static_cast<float>(rng() % 20) * 1e-7f; break;
                case 1: q.conf = t + static_cast<float>(static_cast<int>(rng() % 41) - 20) * 5e-8f; break;
                case 2: q.conf = odd[rng() % 8]; break;
                default: q.conf = std::uniform_real_distribution<float>(-0.5f, 1.5f)(rng); break;
            }
        }
        uint32_t conf = 0xFFFFFFFFu, miss = 0xFFFFFFFFu;
        kyvora::trunc::ConfidenceMasks(kp, t, conf, miss);
        for (int i = 0; i < KY_BODY_KPOINT_NUM; ++i) {
            ASSERT_EQ(((conf >> i) & 1u) != 0, kyvora::trunc::Confident(kp[i], t)) << round << " point " << i;
            ASSERT_EQ(((miss >> i) & 1u) != 0, kyvora::trunc::Missing(kp[i], t)) << round << " point " << i;
        }
        ASSERT_EQ(conf >> KY_BODY_KPOINT_NUM, 0u);
        ASSERT_EQ(miss >> KY_BODY_KPOINT_NUM, 0u);
    }
}

TEST(TruncationReuse, TruncCoordEqualsTruncToInt32) {
    std::mt19937 rng(77);
    const float table[] = {std::numeric_limits<float>::quiet_NaN(),
                           -std::numeric_limits<float>::quiet_NaN(),
                           NanWithPayload(1),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           0.0f,
                           -0.0f,
                           -0.99f,
                           0.99f,
                           2147483648.0f,
                           -2147483648.0f,
                           2147483520.0f,
                           -2147483520.0f,
                           std::nextafter(-2147483648.0f, -3e9f),
                           3e38f,
                           -3e38f,
                           1e-40f};
    for (float v : table) ASSERT_EQ(kyvora::trunc::TruncCoord(v), kyvora::TruncToInt32(v)) << v;
    for (int round = 0; round < 200000; ++round) {
        uint32_t bits = static_cast<uint32_t>(rng());
        float v;
        std::memcpy(&v, &bits, sizeof(v));
        ASSERT_EQ(kyvora::trunc::TruncCoord(v), kyvora::TruncToInt32(v)) << v;
    }
}

TEST(TruncationReuse, PairwiseClosestEdgeEqualsTheLoop) {
    std::mt19937 rng(31337);
    const int32_t extremes[] = {0, 1, -1, 32766, 32767, 32768, -32767, INT32_MAX, INT32_MIN};
    for (int round = 0; round < 300000; ++round) {
        // small ranges make ties between the eight distances common
        const int32_t span = (round % 3 == 0) ? 6 : 2000;
        auto val = [&]() {
            return (rng() % 16 == 0) ? extremes[rng() % 9] : static_cast<int32_t>(rng() % span) - span / 4;
        };
        const int32_t px = val(), py = val();
        const KyBox box{val(), val(), val(), val(), 0};
        ASSERT_EQ(kyvora::trunc::ClosestEdgePairwise(px, py, box), kyvora::trunc::ClosestEdge(px, py, box))
            << round << ": " << px << "," << py << " box " << box.x1 << "," << box.y1 << "," << box.x2 << "," << box.y2;
    }
}

TEST(TruncationReuse, ChooseKnownPointsEqualsChoosePoints) {
    PersonMaker mk(4242);
    const int32_t sizes[][2] = {{640, 480}, {0, 0}, {INT32_MAX, INT32_MIN}, {-5, 7}};
    for (int round = 0; round < 100000; ++round) {
        const float t = (round % 2 == 0) ? 0.5f : 1e-6f;
        const int32_t* s = sizes[round % 4];
        const ObjectInfo p = mk.Person(640, 480, t);
        const KyKeyPoint& a = p.bodyKPoints[round % KY_BODY_KPOINT_NUM];
        const KyKeyPoint& b = p.bodyKPoints[(round / 3) % KY_BODY_KPOINT_NUM];
        const kyvora::trunc::PointChoice want = kyvora::trunc::ChoosePoints(a, b, t, s[0], s[1]);
        const kyvora::trunc::PointChoice got =
            kyvora::trunc::ChooseKnownPoints(a, b, kyvora::trunc::Confident(a, t), kyvora::trunc::Confident(b, t),
                                             kyvora::trunc::Missing(a, t), kyvora::trunc::Missing(b, t), s[0], s[1]);
        ASSERT_EQ(got.frameDis, want.frameDis) << round;
        ASSERT_EQ(got.refX, want.refX) << round;
        ASSERT_EQ(got.refY, want.refY) << round;
    }
}

// ---- the four-lane judgement against the single checks ----

#if defined(KY_TRUNC_BATCH)
// The verdict the single checks give one person.
kyvora::trunc::PersonVerdict ReferenceVerdict(FrameComposition& ref, const ObjectInfo& person, int32_t W, int32_t H) {
    ObjectInfo one[1] = {person};
    ReferenceRun(ref, one, 1, W, H);
    return kyvora::trunc::PackVerdict(one[0].portraitType, one[0].truncationType);
}

TEST(TruncationBatch, FourPersonsAtOnceEqualTheSingleChecks) {
    kyvora::GetCommonInternalSwitch().printLog.store(0);
    SpanPersonMaker mk(8080);
    FrameComposition ref;
    const int32_t sizes[][2] = {{640, 480}, {1920, 1080}, {1080, 1920}, {0, 0}, {1, 1}, {-640, 480}, {4194304, 4194304},
                                {-4194304, -4194304}};
    int64_t done = 0;
    int64_t leftOver = 0;
    int64_t takenOutOfSpan = 0;
    int64_t flagsSet[5] = {};
    int64_t flagsClear[5] = {};
    int64_t types[7] = {};
#if defined(KY_TRUNC_VEX)
    const bool vex = kyvora::cpu::HasAvx();
    int64_t vexRounds = 0;
#endif
    for (int round = 0; round < 60000; ++round) {
        ParamSet ps = kParamSets[static_cast<size_t>(round) % (sizeof(kParamSets) / sizeof(kParamSets[0]))];
        const int32_t* size = (round % 5 == 0) ? sizes[mk.Next() % 8] : sizes[mk.Next() % 3];
        const int32_t W = size[0];
        const int32_t H = size[1];
        if (round % 2 == 0) {
            // A ratio bound a float tolerance (or a step more or less) from
            // the ratio of a small frame distance.
            const float r0 = static_cast<float>(static_cast<int32_t>(mk.Next() % 40)) / static_cast<float>(H);
            float t = (mk.Next() % 2 == 0) ? r0 - kyvora::trunc::kToleranceFloat : r0 + kyvora::trunc::kToleranceFloat;
            for (uint32_t k = mk.Next() % 3; k > 0; --k) t = std::nextafter(t, (mk.Next() % 2 == 0) ? -1.0f : 1.0f);
            (&ps.first)[mk.Next() % 3] = t;
        }
        Apply(ref.mParams, ps);
        ASSERT_TRUE(kyvora::trunc::BatchFrameFits(W, H));
        const int32_t W0 = (W > 0 && W < 5000) ? W : 640;
        const int32_t H0 = (H > 0 && H < 5000) ? H : 480;
        ObjectInfo p[4];
        for (ObjectInfo& q : p) q = mk.Person(W0, H0, ps.kPConf);
        if (round % 7 == 0) p[3] = p[0];  // the same person in two lanes
        const ObjectInfo* four[4] = {&p[0], &p[1], &p[2], &p[3]};
        kyvora::trunc::PersonVerdict got[4];
        const kyvora::trunc::QuietContext ctx = kyvora::trunc::MakeQuietContext(
            ref.mParams, W, H, kyvora::trunc::BoundsOf(kyvora::trunc::InputsOf(ref.mParams, W, H)));
        // Every other round the lanes' words are also copied out, lane 3
        // into lane 0's place when it holds the same person.
        constexpr size_t kSlot = kyvora::trunc::PersonMemo::kSlotBytes;
        unsigned char copied[4][kSlot];
        std::memset(copied, 0xA5, sizeof(copied));
        unsigned char* places[4] = {copied[0], copied[1], copied[2], (round % 7 == 0) ? copied[0] : copied[3]};
        const bool copying = round % 2 == 1;
        const uint32_t mask = kyvora::trunc::JudgeFourQuietly(four, ctx, got, copying ? places : nullptr);
        if (copying) {
            for (int l = 0; l < 4; ++l) {
                ASSERT_EQ(std::memcmp(places[l], KeyBytes(p[l]), kSlot), 0) << "round " << round << " lane " << l;
            }
        }
#if defined(KY_TRUNC_VEX)
        if (vex) {
            // The three-operand form: the same lanes taken, the same
            // verdicts in them, the same words copied out.
            std::memset(copied, 0x5A, sizeof(copied));
            kyvora::trunc::PersonVerdict gotVex[4];
            const uint32_t maskVex =
                kyvora::trunc::JudgeFourQuietlyVex(four, ctx, gotVex, copying ? places : nullptr);
            ASSERT_EQ(maskVex, mask) << "round " << round;
            for (int l = 0; l < 4; ++l) {
                if (((mask >> l) & 1u) != 0) {
                    ASSERT_EQ(gotVex[l], got[l]) << "round " << round << " lane " << l;
                }
                if (copying) {
                    ASSERT_EQ(std::memcmp(places[l], KeyBytes(p[l]), kSlot), 0) << "round " << round << " lane " << l;
                }
            }
            ++vexRounds;
        }
#endif
        for (int l = 0; l < 4; ++l) {
            // Every person in span is taken; one out of span only where the
            // points out of span are of a part no lane asks for.
            const bool taken = ((mask >> l) & 1u) != 0;
            if (InSpan(p[l])) {
                ASSERT_TRUE(taken) << "round " << round << " lane " << l;
            }
            if (!taken) {
                ++leftOver;
                continue;
            }
            if (!InSpan(p[l])) ++takenOutOfSpan;
            ++done;
            const kyvora::trunc::PersonVerdict want = ReferenceVerdict(ref, p[l], W, H);
            ASSERT_EQ(got[l], want) << "round " << round << " lane " << l << " frame " << W << "x" << H;
            for (int t = 0; t < 5; ++t) (kyvora::trunc::VerdictFlag(want, t) ? flagsSet : flagsClear)[t] += 1;
            types[kyvora::trunc::VerdictPortraitType(want)] += 1;
        }
    }
    // Both forms, every flag both ways and every portrait type turned up.
    EXPECT_GT(done, 100000);
    EXPECT_GT(leftOver, 1000);
    EXPECT_GT(takenOutOfSpan, 100);
    for (int t = 0; t < 5; ++t) {
        EXPECT_GT(flagsSet[t], 500) << "flag " << t;
        EXPECT_GT(flagsClear[t], 500) << "flag " << t;
    }
    for (int type = 0; type < 7; ++type) EXPECT_GT(types[type], 200) << "type " << type;
#if defined(KY_TRUNC_VEX)
    if (vex) {
        EXPECT_EQ(vexRounds, 60000);
    }
#endif
}
#endif

// Long lists with repeats near and across the chunks of 32, frame sizes in
// and beyond the four-lane span, calls without a new frame so the memo
// fills: verdicts and state as the single checks', and the memo holding
// what it holds when each person is judged and kept in turn.
TEST(TruncationBatch, ListsWithRepeatsEqualTheSingleChecksAndKeepTheSameEntries) {
    kyvora::GetCommonInternalSwitch().printLog.store(0);
    SpanPersonMaker mk(4711);
    FrameComposition fc;
    FrameComposition ref;
    std::vector<std::string> plainKeys;  // the keys kept, in order
    kyvora::trunc::VerdictInputs plainInputs{};
    bool plainBound = false;
    const int32_t sizes[][2] = {{640, 480}, {1920, 1080}, {4194305, 480}, {640, -4194305}, {INT32_MAX, INT32_MIN}};
    int64_t repeats = 0;
    for (int call = 0; call < 3000; ++call) {
        if (call % 3 == 0) {
            fc.BeginTruncationFrame();
            plainKeys.clear();
        }
        Apply(fc.mParams, kParamSets[static_cast<size_t>(call / 50) % (sizeof(kParamSets) / sizeof(kParamSets[0]))]);
        ref.mParams = fc.mParams;
        const int32_t* size = sizes[(call % 11 == 0) ? mk.Next() % 5 : mk.Next() % 2];
        const int32_t W = size[0];
        const int32_t H = size[1];
        const int32_t n = static_cast<int32_t>((call % 4 == 0) ? mk.Next() % 80 : mk.Next() % 12);
        std::vector<ObjectInfo> persons(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t kind = mk.Next() % 8;
            const bool repeat = i > 0 && kind < 2;
            const bool nearCopy = i > 0 && kind == 2;  // another key, mostly with the same tag
            ObjectInfo& p = persons[static_cast<size_t>(i)];
            p = (repeat || nearCopy) ? persons[mk.Next() % static_cast<uint32_t>(i)] : mk.Person(640, 480, fc.mParams.kPConf);
            if (nearCopy) KeyBytes(p)[8 + mk.Next() % (kKeyBytes - 8)] ^= 0x10;
            if (repeat) ++repeats;
            p.portraitType = static_cast<int32_t>(mk.Next() % 7);  // stale outputs
        }
        std::vector<ObjectInfo> want = persons;
        ASSERT_EQ(fc.TruncationTypeForPerson(persons.data(), n, W, H), 1);
        ReferenceRun(ref, want.data(), n, W, H);
        const std::string where = "call " + std::to_string(call);
        ExpectSameVerdicts(persons.data(), want.data(), n, where);
        ExpectSameState(fc, ref, where);
        // each person judged and kept in turn, in a plain list of keys (no
        // list of persons, no binding)
        if (persons.data() != nullptr) {
            const kyvora::trunc::VerdictInputs in{W, H, fc.mParams.kPConf, fc.mParams.personTrunMarginW,
                                                  fc.mParams.personTrunMarginH, fc.mParams.kPDisRatioFirst,
                                                  fc.mParams.kPDisRatioSecond, fc.mParams.kPDisRatioThird};
            if (!plainBound || std::memcmp(&in, &plainInputs, sizeof(in)) != 0) plainKeys.clear();
            plainInputs = in;
            plainBound = true;
        }
        for (int32_t i = 0; i < n; ++i) {
            const std::string key(reinterpret_cast<const char*>(KeyBytes(want[static_cast<size_t>(i)])), kKeyBytes);
            bool kept = false;
            for (const std::string& k : plainKeys) kept = kept || k == key;
            if (!kept && plainKeys.size() < static_cast<size_t>(kyvora::trunc::PersonMemo::kCapacity)) {
                plainKeys.push_back(key);
            }
        }
        ASSERT_EQ(fc.mTruncationMemo.Count(), static_cast<int32_t>(plainKeys.size())) << where;
        for (int32_t i = 0; i < n; ++i) {
            const ObjectInfo& q = want[static_cast<size_t>(i)];
            const std::string key(reinterpret_cast<const char*>(KeyBytes(want[static_cast<size_t>(i)])), kKeyBytes);
            bool kept = false;
            for (const std::string& k : plainKeys) kept = kept || k == key;
            const kyvora::trunc::PersonVerdict* v = fc.mTruncationMemo.Find(q);
            ASSERT_EQ(v != nullptr, kept) << where << " person " << i;
            if (v != nullptr) {
                ASSERT_EQ(*v, kyvora::trunc::PackVerdict(q.portraitType, q.truncationType)) << where << " person " << i;
            }
        }
    }
    EXPECT_GT(repeats, 2000);
}

// The bounds the lane form compares with: for thresholds of every kind and
// values around each bound and anywhere, Reaches(v, t) is v >= ReachesFloor(t)
// and AtMost(v, t) is v <= AtMostCeiling(t).
TEST(TruncationBatch, BoundsStandForTheTolerantComparisons) {
    std::mt19937 rng(2718);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float fixed[] = {0.3f, 0.04f, 0.02f, 0.5f, 1.0f, 0.0f, -0.0f, 1e-6f, -1e-6f, 5e-7f, 1e-40f, -1e-40f,
                           3e38f, -3e38f, inf, -inf, nan, 1e-7f, 2e-6f, 4194304.0f};
    auto random = [&rng]() {
        uint32_t bits = static_cast<uint32_t>(rng());
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        return f;
    };
    for (int round = 0; round < 3000; ++round) {
        const float t = (round < static_cast<int>(sizeof(fixed) / sizeof(fixed[0])))
                            ? fixed[round]
                            : ((round % 2 == 0) ? random() : std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng));
        const float floor = kyvora::trunc::ReachesFloor(t);
        const float ceiling = kyvora::trunc::AtMostCeiling(t);
        std::vector<float> values = {t, -t, 0.0f, -0.0f, inf, -inf, nan, floor, ceiling};
        for (float b : {floor, ceiling, t - 1e-6f, t + 1e-6f}) {
            float lo = b;
            float hi = b;
            for (int k = 0; k < 4; ++k) {
                lo = std::nextafter(lo, -inf);
                hi = std::nextafter(hi, inf);
                values.push_back(lo);
                values.push_back(hi);
            }
        }
        for (int k = 0; k < 40; ++k) values.push_back(random());
        for (int k = 0; k < 40; ++k) values.push_back(t + std::uniform_real_distribution<float>(-3e-6f, 3e-6f)(rng));
        for (float v : values) {
            if (std::isnan(v)) {
                EXPECT_FALSE(kyvora::cmp::Reaches(v, t));
                EXPECT_FALSE(kyvora::cmp::AtMost(v, t));
                continue;
            }
            ASSERT_EQ(kyvora::cmp::Reaches(v, t), v >= floor) << "t " << t << " v " << v << " floor " << floor;
            ASSERT_EQ(kyvora::cmp::AtMost(v, t), v <= ceiling) << "t " << t << " v " << v << " ceiling " << ceiling;
        }
    }
}

// For a float d, its magnitude as a double is below the tolerance exactly
// when it is at most the float tolerance.
TEST(TruncationBatch, FloatToleranceIsTheDoubleOne) {
    const float f = kyvora::trunc::kToleranceFloat;
    EXPECT_LT(static_cast<double>(f), kyvora::cmp::kTolerance);
    EXPECT_GE(static_cast<double>(std::nextafter(f, 1.0f)), kyvora::cmp::kTolerance);
    std::mt19937 rng(99);
    for (int i = 0; i < 200000; ++i) {
        uint32_t bits = (i % 2 == 0) ? static_cast<uint32_t>(rng()) : 0x35860000u + (static_cast<uint32_t>(rng()) & 0x3FFFFu);
        bits ^= (rng() % 2) << 31;
        float d;
        std::memcpy(&d, &bits, sizeof(d));
        ASSERT_EQ(kyvora::cmp::Within(d, kyvora::cmp::kTolerance), std::fabs(d) <= f) << d;
    }
}

// Floats equal bit for bit, or both NaN.
bool SameFloat(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// The context the memo gives for the inputs it is bound to is the one each
// call made from the parameters and the frame size, through every change of
// them and back.
TEST(TruncationReuse, BoundContextIsThePerCallContext) {
    kyvora::trunc::PersonMemo memo;
    std::mt19937 rng(31);
    for (int round = 0; round < 400; ++round) {
        const ParamSet& ps = kParamSets[rng() % (sizeof(kParamSets) / sizeof(kParamSets[0]))];
        const int32_t* size = kSizes[rng() % kAllSizes];
        const int32_t W = size[0];
        const int32_t H = size[1];
        const kyvora::trunc::VerdictInputs in{W, H, ps.kPConf, ps.marginW, ps.marginH, ps.first, ps.second, ps.third};
        memo.Bind(in);
        const kyvora::trunc::QuietContext& c = memo.Context();
        const std::string where = "round " + std::to_string(round);
        ASSERT_EQ(c.W, W) << where;
        ASSERT_EQ(c.H, H) << where;
        ASSERT_TRUE(SameFloat(c.kPConf, ps.kPConf)) << where;
        ASSERT_TRUE(SameFloat(c.Hf, static_cast<float>(H))) << where;
        ASSERT_TRUE(SameFloat(c.mX, static_cast<float>(W) / ps.marginW)) << where;
        ASSERT_TRUE(SameFloat(c.mY, static_cast<float>(H) / ps.marginH)) << where;
        ASSERT_TRUE(SameFloat(c.ratioFirst, ps.first)) << where;
        ASSERT_TRUE(SameFloat(c.ratioSecond, ps.second)) << where;
        ASSERT_TRUE(SameFloat(c.ratioThird, ps.third)) << where;
        ASSERT_TRUE(SameFloat(c.bounds.confFloor, kyvora::trunc::ReachesFloor(ps.kPConf))) << where;
        ASSERT_TRUE(SameFloat(c.bounds.firstCeiling, kyvora::trunc::AtMostCeiling(ps.first))) << where;
        ASSERT_TRUE(SameFloat(c.bounds.secondCeiling, kyvora::trunc::AtMostCeiling(ps.second))) << where;
        ASSERT_TRUE(SameFloat(c.bounds.thirdCeiling, kyvora::trunc::AtMostCeiling(ps.third))) << where;
    }
}

// Keys written into the free slots and made entries in turn: a repeat of a
// key kept before or just made takes that entry and its verdict, and the
// keys after it move down, so the entries are the first of each key in
// order, as one Add after another would leave them.
TEST(TruncationReuse, CommittedSlotsKeepTheFirstOfEachKeyInOrder) {
    PersonMaker mk(77);
    const kyvora::trunc::VerdictInputs in{640, 480, 0.3f, 40.0f, 40.0f, 0.04f, 0.02f, 0.04f};
    ObjectInfo q[5];
    for (ObjectInfo& p : q) p = mk.Person(640, 480, 0.3f);
    q[4] = q[3];
    KeyBytes(q[4])[kKeyBytes - 1] ^= 0x01;  // the same tag, another key
    struct Case {
        std::vector<int> kept;   // added before, in order
        std::vector<int> slots;  // then written into the slots from Count() on
    };
    const Case cases[] = {
        {{}, {0, 1, 0, 2, 1, 3}},  {{}, {0, 0, 0, 0}}, {{2}, {2, 0, 2, 1}},
        {{0, 1}, {3, 4, 3, 4, 0}}, {{}, {4, 3, 4, 3}},
    };
    for (size_t ci = 0; ci < sizeof(cases) / sizeof(cases[0]); ++ci) {
        const Case& cs = cases[ci];
        kyvora::trunc::PersonMemo memo;
        memo.Bind(in);
        std::vector<int> plain;  // the persons kept, in order, and their verdicts
        std::vector<kyvora::trunc::PersonVerdict> plainVerdicts;
        auto verdictOf = [](size_t order) {
            return static_cast<kyvora::trunc::PersonVerdict>(0x100u * (order % 7) + (order % 32));
        };
        for (int k : cs.kept) {
            plainVerdicts.push_back(verdictOf(plain.size()));
            memo.Add(q[k], plainVerdicts.back());
            plain.push_back(k);
        }
        const int32_t base = memo.Count();
        for (size_t s = 0; s < cs.slots.size(); ++s) {
            std::memcpy(memo.Slot(base + static_cast<int32_t>(s)), KeyBytes(q[cs.slots[s]]),
                        kyvora::trunc::PersonMemo::kSlotBytes);
        }
        for (size_t s = 0; s < cs.slots.size(); ++s) {
            const int k = cs.slots[s];
            int32_t want = -1;
            for (size_t j = 0; j < plain.size(); ++j) {
                if (plain[j] == k) want = static_cast<int32_t>(j);
            }
            if (want < 0) {
                want = static_cast<int32_t>(plain.size());
                plain.push_back(k);
                plainVerdicts.push_back(verdictOf(10 + s));
            }
            const int32_t got = memo.Commit(base + static_cast<int32_t>(s), verdictOf(10 + s));
            ASSERT_EQ(got, want) << "case " << ci << " slot " << s;
        }
        ASSERT_EQ(memo.Count(), static_cast<int32_t>(plain.size())) << "case " << ci;
        for (size_t j = 0; j < plain.size(); ++j) {
            const kyvora::trunc::PersonVerdict* v = memo.Find(q[plain[j]]);
            ASSERT_NE(v, nullptr) << "case " << ci << " entry " << j;
            EXPECT_EQ(*v, plainVerdicts[j]) << "case " << ci << " entry " << j;
            EXPECT_EQ(memo.Verdict(static_cast<int32_t>(j)), plainVerdicts[j]) << "case " << ci << " entry " << j;
        }
    }
}

// A list met again in order, in both forms of the run of key compares (16
// bytes at a time, and 32 where the processor has AVX2): the run stops at
// the first person whose key differs from its kept entry's in any one bit,
// goes on past changes of the bytes after the key, and stops at the kept
// entries' end; as a plain byte compare of key after key finds.
TEST(TruncationReuse, RunsOfKeptKeysEqualThePlainCompare) {
    PersonMaker mk(4242);
    const kyvora::trunc::VerdictInputs in{640, 480, 0.3f, 40.0f, 40.0f, 0.04f, 0.02f, 0.04f};
    bool forms[2] = {false, false};
#if defined(KY_TRUNC_WIDE)
    forms[1] = kyvora::cpu::HasAvx2();
#endif
    int64_t stopped = 0;
    int64_t whole = 0;
    for (int round = 0; round < 4000; ++round) {
        const int kept = static_cast<int>(mk.Next() % (kyvora::trunc::PersonMemo::kCapacity + 1));
        std::vector<ObjectInfo> q(static_cast<size_t>(kept));
        for (ObjectInfo& o : q) o = mk.Person(640, 480, 0.3f);
        // the list: the kept persons from the first on, maybe a new one past them
        const int n = 1 + static_cast<int>(mk.Next() % static_cast<uint32_t>(kept + 2));
        std::vector<ObjectInfo> list(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) list[static_cast<size_t>(i)] = (i < kept) ? q[static_cast<size_t>(i)] : mk.Person(640, 480, 0.3f);
        for (ObjectInfo& o : list) {
            o.portraitType = static_cast<int32_t>(mk.Next());  // past the key: never counts
            o.truncationType[0] = static_cast<uint8_t>(mk.Next());
        }
        if (mk.Next() % 4 != 0) {
            // one bit of one key changed
            const size_t at = mk.Next() % static_cast<size_t>(n);
            KeyBytes(list[at])[mk.Next() % kKeyBytes] ^= static_cast<unsigned char>(1u << (mk.Next() % 8));
        }
        int want = 0;
        while (want < n && want < kept &&
               std::memcmp(KeyBytes(list[static_cast<size_t>(want)]), KeyBytes(q[static_cast<size_t>(want)]), kKeyBytes) == 0) {
            ++want;
        }
        (want < n ? stopped : whole) += 1;
        for (int f = 0; f < 2; ++f) {
            if (f == 1 && !forms[1]) continue;
            kyvora::trunc::PersonMemo memo;
            memo.Bind(in);
            for (ObjectInfo& o : q) memo.Add(o, 0);
            int32_t first = -1;
            const int32_t got = memo.TakeRun(list.data(), n, first, f == 1);
            ASSERT_EQ(got, want) << "round " << round << " form " << f << " kept " << kept << " n " << n;
            ASSERT_EQ(first, 0) << "round " << round << " form " << f;
        }
    }
    EXPECT_GT(stopped, 1000);
    EXPECT_GT(whole, 300);
}

// The memory of verdicts on its own: exact bytes, its inputs, its capacity.
TEST(TruncationReuse, MemoKeysOnEveryByteAndItsInputs) {
    PersonMaker mk(5);
    kyvora::trunc::PersonMemo memo;
    const kyvora::trunc::VerdictInputs in{640, 480, 0.3f, 40.0f, 40.0f, 0.04f, 0.02f, 0.04f};
    memo.Bind(in);
    ObjectInfo p = mk.Person(640, 480, 0.3f);
    const uint8_t flags[5] = {1, 0, 1, 0, 1};
    const kyvora::trunc::PersonVerdict v = kyvora::trunc::PackVerdict(3, flags);
    memo.Add(p, v);
    ASSERT_NE(memo.Find(p), nullptr);
    EXPECT_EQ(kyvora::trunc::VerdictPortraitType(*memo.Find(p)), 3);
    for (int t = 0; t < 5; ++t) EXPECT_EQ(kyvora::trunc::VerdictFlag(*memo.Find(p), t), flags[t]);
    // every single byte of the key counts; the outputs of the record do not
    for (size_t b = 0; b < kKeyBytes; ++b) {
        ObjectInfo q = p;
        KeyBytes(q)[b] ^= 0x80;
        EXPECT_EQ(memo.Find(q), nullptr) << "byte " << b;
    }
    ObjectInfo r = p;
    r.portraitType = 6;
    r.truncationType[0] = 0;
    r.bodyArea = 123.0f;
    EXPECT_NE(memo.Find(r), nullptr);
    // the same inputs keep the entries, any other byte in them forgets them
    memo.Bind(in);
    EXPECT_EQ(memo.Count(), 1);
    for (size_t b = 0; b < sizeof(in); ++b) {
        memo.Bind(in);
        memo.Add(p, v);
        kyvora::trunc::VerdictInputs other = in;
        reinterpret_cast<unsigned char*>(&other)[b] ^= 0x01;
        memo.Bind(other);
        EXPECT_EQ(memo.Count(), 0) << "input byte " << b;
        EXPECT_EQ(memo.Find(p), nullptr);
    }
    // full: further persons are judged but not kept
    memo.Bind(in);
    memo.Clear();
    std::vector<ObjectInfo> many;
    for (int i = 0; i < kyvora::trunc::PersonMemo::kCapacity + 5; ++i) many.push_back(mk.Person(640, 480, 0.3f));
    for (const ObjectInfo& q : many) memo.Add(q, v);
    EXPECT_EQ(memo.Count(), kyvora::trunc::PersonMemo::kCapacity);
    EXPECT_NE(memo.Find(many[0]), nullptr);
    EXPECT_EQ(memo.Find(many.back()), nullptr);
}

}  // namespace
