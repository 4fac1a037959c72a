// The animal-action rules for all animals at once against the rule-by-rule
// walk, and the whole animal-action check (verdict and its one line) against
// the walk, on random animals near and across the region edges, with huge
// coordinates, empty and degenerate regions (margins 0, negative, NaN). The
// person-action rules as class masks against the class-by-class rules, and
// the whole person-action check against the walk over persons and classes.
#include <android/log.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "assessment/ActionAnimalRules.h"
#include "assessment/ActionPersonRules.h"
#include "assessment/ClassScore.h"
#include "assessment/FrameInfoAssessment.h"
#include "support/CommonInternalSwitch.h"
#include "support/LogCapture.h"
#include "support/Records.h"

namespace {

using kyvora::ActionAnimalRegions;
using kyvora::ObjectInfo;

// The rule-by-rule walk: the line of the first broken rule, 1637 when none is.
int PlainAnimalLine(const ObjectInfo* animals, int32_t cnt, const ActionAnimalRegions& g) {
    for (int32_t i = 0; i < cnt; ++i) {
        const ObjectInfo& r = animals[i];
        if (r.hasFace != 0) {
            const KyBox b = r.faceBox;
            const float x = (static_cast<float>(b.x1) + static_cast<float>(b.x2)) / 2.0f;
            const float y = (static_cast<float>(b.y1) + static_cast<float>(b.y2)) / 2.0f;
            if (!(x >= g.cxLo && x <= g.cxHi) || !(y >= g.cyLo && y <= g.cyHi)) return 1614;
            if (!(static_cast<float>(b.x1) >= g.bxLo && static_cast<float>(b.x2) <= g.bxHi &&
                  static_cast<float>(b.y1) >= g.byLo && static_cast<float>(b.y2) <= g.byHi)) {
                return 1618;
            }
        }
        if (r.hasBody != 0) {
            const KyBox b = r.bodyBox;
            const float x = (static_cast<float>(b.x1) + static_cast<float>(b.x2)) / 2.0f;
            const float y = (static_cast<float>(b.y1) + static_cast<float>(b.y2)) / 2.0f;
            if (!(x >= g.cxLo && x <= g.cxHi) || !(y >= g.cyLo && y <= g.cyHi)) return 1632;
        }
    }
    return 1637;
}

// Regions as the check takes them: [len / div, len - len / div] in float32.
ActionAnimalRegions Regions(int32_t w, int32_t h, float cw, float ch, float bw, float bh) {
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    return ActionAnimalRegions{fw / cw,      fh / ch,      fw / bw,      fh / bh,
                               fw - fw / cw, fh - fh / ch, fw - fw / bw, fh - fh / bh};
}

struct RandomAnimals {
    std::mt19937 rng;
    explicit RandomAnimals(uint32_t seed) : rng(seed) {}

    // A coordinate about the frame, now and then on an edge or far outside.
    int32_t Coord(int32_t len) {
        const int32_t odd[] = {0,
                               1,
                               -1,
                               len,
                               len - 1,
                               len + 1,
                               len / 2,
                               std::numeric_limits<int32_t>::max(),
                               std::numeric_limits<int32_t>::min(),
                               (1 << 24) + 1,
                               -(1 << 24) - 3,
                               len / 30,
                               len / 3};
        if (rng() % 12 == 0) return odd[rng() % (sizeof(odd) / sizeof(odd[0]))];
        const int32_t span = len > 0 ? len : 1;
        return len / 6 + static_cast<int32_t>(rng() % static_cast<uint32_t>(span * 2 / 3 + 1));
    }
    KyBox Box(int32_t w, int32_t h) {
        int32_t x1 = Coord(w), x2 = Coord(w), y1 = Coord(h), y2 = Coord(h);
        if (rng() % 4 != 0 && x1 > x2) std::swap(x1, x2);
        if (rng() % 4 != 0 && y1 > y2) std::swap(y1, y2);
        return KyBox{x1, y1, x2, y2, static_cast<int32_t>(rng())};
    }
    void Fill(ObjectInfo* a, int32_t n, int32_t w, int32_t h) {
        for (int32_t i = 0; i < n; ++i) {
            a[i] = ObjectInfo();
            a[i].hasFace = static_cast<uint8_t>(rng() % 5 == 0 ? 0 : (rng() % 3 == 0 ? 2 + rng() % 200 : 1));
            a[i].hasBody = static_cast<uint8_t>(rng() % 5 == 0 ? 0 : 1);
            a[i].faceBox = Box(w, h);
            a[i].bodyBox = Box(w, h);
        }
    }
    float Margin() {
        // 3e-36 puts a region bound between half the largest float and the
        // largest (at 640 and 1920 wide), where twice the bound overflows.
        const float odd[] = {0.0f,
                             -0.0f,
                             -3.0f,
                             std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             1e-30f,
                             1.0f,
                             2.0f,
                             3e-36f,
                             -3e-36f};
        if (rng() % 10 == 0) return odd[rng() % (sizeof(odd) / sizeof(odd[0]))];
        return 3.0f + static_cast<float>(rng() % 60) / 2.0f;
    }
};

TEST(LegalityFastPaths, AnimalRulesAtOnceMatchTheWalk) {
    RandomAnimals r(91);
    const int32_t sizes[][2] = {{640, 480}, {1920, 1080}, {641, 479}, {0, 0}, {1, 1}, {4000, 3000}};
    int legal = 0;
    int broken[3] = {0, 0, 0};
    for (int round = 0; round < 40000; ++round) {
        const int32_t* s = sizes[r.rng() % 6];
        const ActionAnimalRegions g = Regions(s[0], s[1], r.Margin(), r.Margin(), r.Margin(), r.Margin());
        ObjectInfo animals[10];
        const int32_t cnt = static_cast<int32_t>(r.rng() % 11);
        r.Fill(animals, cnt, s[0], s[1]);
        const int want = PlainAnimalLine(animals, cnt, g);
        ASSERT_EQ(kyvora::ActionAnimalsKeepTheRules(animals, cnt, g), want == 1637) << round << " line " << want;
        if (want == 1637) ++legal;
        if (want == 1614) ++broken[0];
        if (want == 1618) ++broken[1];
        if (want == 1632) ++broken[2];
    }
    // Every outcome well represented.
    EXPECT_GT(legal, 2000);
    for (int b : broken) EXPECT_GT(b, 2000);
}

// The whole check: its one line and verdict are those of the walk, with the
// debug lines on and off.
TEST(LegalityFastPaths, AnimalActionCheckMatchesTheWalk) {
    RandomAnimals r(92);
    std::unique_ptr<kyvora::FrameInfoAssessment> fa(new kyvora::FrameInfoAssessment());
    kytest::Info info;
    int legal = 0;
    for (int round = 0; round < 6000; ++round) {
        const bool logOn = round % 2 == 0;
        kyvora::GetCommonInternalSwitch().printLog.store(logOn ? 1 : 0);
        fa->mFrameWidth = round % 7 == 0 ? 1920 : 640;
        fa->mFrameHeight = round % 7 == 0 ? 1080 : 480;
        fa->mParams.centerMarginIllegalW = r.Margin();
        fa->mParams.centerMarginIllegalH = r.Margin();
        fa->mParams.cropMarginIllegalW = r.Margin();
        fa->mParams.cropMarginIllegalH = r.Margin();
        r.Fill(fa->actionAnimals, 10, fa->mFrameWidth, fa->mFrameHeight);
        const int32_t counts[] = {0, 1, 3, 10, 11, -1, 500};
        const int32_t cnt = r.rng() % 2 == 0 ? 1 + static_cast<int32_t>(r.rng() % 10) : counts[r.rng() % 7];
        info.rec().isAnimalSport = 1;
        info.rec().actionAnimalCnt = cnt;
        const ActionAnimalRegions g =
            Regions(fa->mFrameWidth, fa->mFrameHeight, fa->mParams.centerMarginIllegalW,
                    fa->mParams.centerMarginIllegalH, fa->mParams.cropMarginIllegalW, fa->mParams.cropMarginIllegalH);
        const int want = PlainAnimalLine(fa->actionAnimals, cnt < 0 ? 0 : (cnt > 10 ? 10 : cnt), g);
        kytest::LogCapture cap;
        ASSERT_EQ(fa->IsActionAnimalLegal(&info.rec()), want == 1637) << round;
        if (want == 1637) ++legal;
        if (logOn) {
            const auto lines = cap.Lines();
            ASSERT_EQ(lines.size(), 1u) << round << cap.Dump();
            ASSERT_EQ(cap.FindLine("IsActionAnimalLegal", want).size(), 1u) << round << " want " << want << cap.Dump();
            EXPECT_EQ(lines[0].prio, ANDROID_LOG_DEBUG);
        } else {
            ASSERT_EQ(cap.Count(), 0u) << round << cap.Dump();
        }
    }
    kyvora::GetCommonInternalSwitch().printLog.store(0);
    EXPECT_GT(legal, 600);
    EXPECT_LT(legal, 5400);
}

// The rule of class c for person p as the check's walk applies it: the line
// of the broken rule, 0 when p keeps it (or class c has no rule).
int PlainPersonRuleLine(const ObjectInfo& p, int32_t c) {
    const uint8_t* t = p.truncationType;
    const bool anyTrunc = t[0] || t[1] || t[2] || t[3] || t[4];
    const bool upperTrunc = t[0] || t[3] || t[4];
    struct Upper {
        int32_t cls;
        int portraitLine;
        int truncLine;
    };
    const Upper upper[] = {{KY_ACTION_SPLASH, 1247, 1253},
                           {KY_ACTION_THROW, 1265, 1271},
                           {KY_ACTION_TABLETENNIS, 1301, 1307},
                           {KY_ACTION_BADMINTON, 1319, 1325},
                           {KY_ACTION_STRETCH, 1359, 1365}};
    if (c == KY_ACTION_JUMP || c == KY_ACTION_RUN) {
        if (p.portraitType != 3) return c == KY_ACTION_JUMP ? 1228 : 1281;
        if (anyTrunc) return c == KY_ACTION_JUMP ? 1236 : 1289;
        return 0;
    }
    for (const Upper& u : upper) {
        if (c != u.cls) continue;
        if (p.portraitType != 2 && p.portraitType != 3) return u.portraitLine;
        if (upperTrunc) return u.truncLine;
        return 0;
    }
    if (c == KY_ACTION_TURNAROUND) {
        if (p.portraitType == 4 || p.portraitType == 5 || p.portraitType == 6) return 1337;
        if (p.hasFace == 0 || p.isOpenEye == 0) return 1341;
        if (t[0] != 0) return 1346;
    }
    return 0;
}

// A person that mostly keeps every rule (full body, open-eyed face), now and
// then another portrait, a truncation or no face.
ObjectInfo RandomActionPerson(std::mt19937& rng) {
    ObjectInfo p;
    // Now and then a portrait type that is full-body in its low byte only.
    const int32_t oddTypes[] = {3 + 256, 3 - 256, 3 + (1 << 30), std::numeric_limits<int32_t>::min(),
                                std::numeric_limits<int32_t>::max()};
    p.portraitType = rng() % 3 == 0 ? static_cast<int32_t>(rng() % 9) - 1 : 3;  // -1..7
    if (rng() % 40 == 0) p.portraitType = oddTypes[rng() % 5];
    p.hasFace = static_cast<uint8_t>(rng() % 8 == 0 ? 0 : 1 + rng() % 2);
    p.isOpenEye = static_cast<uint8_t>(rng() % 8 == 0 ? 0 : (rng() % 4 == 0 ? 1 + rng() % 255 : 1));
    for (uint8_t& t : p.truncationType) t = static_cast<uint8_t>(rng() % 12 == 0 ? 1 + rng() % 255 : 0);
    return p;
}

TEST(LegalityFastPaths, PersonRuleMasksMatchTheClassRules) {
    std::mt19937 rng(93);
    for (int round = 0; round < 20000; ++round) {
        const ObjectInfo p = RandomActionPerson(rng);
        const uint32_t broken = kyvora::BrokenActionRules(p);
        for (int32_t c = 1; c <= 8; ++c) {
            ASSERT_EQ((broken >> c) & 1u, PlainPersonRuleLine(p, c) != 0 ? 1u : 0u)
                << round << " class " << c << " portrait " << p.portraitType;
        }
        ASSERT_EQ(broken & ~0x1feu, 0u);
        ASSERT_EQ(kyvora::KeepsEveryActionRule(p), broken == 0u) << round << " portrait " << p.portraitType;
    }
}

// Whether some person of a group breaks a rule, in one pass, against each
// person's own test; groups of 0 to 10, most keeping every rule.
TEST(LegalityFastPaths, SomePersonOffMatchesThePersonByPersonTest) {
    std::mt19937 rng(94);
    int off = 0;
    for (int round = 0; round < 20000; ++round) {
        ObjectInfo persons[10];
        const int32_t cnt = static_cast<int32_t>(rng() % 11);
        for (int32_t i = 0; i < cnt; ++i) {
            persons[i] = rng() % 4 == 0 ? RandomActionPerson(rng) : ObjectInfo();
            if (persons[i].portraitType == 0 && persons[i].hasFace == 0) {
                persons[i].portraitType = 3;  // a person that keeps every rule
                persons[i].hasFace = static_cast<uint8_t>(1 + rng() % 255);
                persons[i].isOpenEye = static_cast<uint8_t>(1 + rng() % 255);
            }
        }
        bool want = false;
        for (int32_t i = 0; i < cnt; ++i) want = want || !kyvora::KeepsEveryActionRule(persons[i]);
        ASSERT_EQ(kyvora::SomeActionRuleOff(persons, cnt), want) << round << " of " << cnt;
        if (want) ++off;
    }
    EXPECT_GT(off, 4000);
    EXPECT_LT(off, 16000);
}

// The open-eye rule the person checks share: broken exactly when one of the
// fz bystander faces or fm main faces has an open-eye byte of 0, whatever the
// other bytes (up to 255) and whatever the faces past the counts hold. Seen
// through the static-person check, whose first rule it is.
TEST(LegalityFastPaths, OpenEyeRuleMatchesTheFaceByFaceTest) {
    std::mt19937 rng(95);
    std::unique_ptr<kyvora::FrameInfoAssessment> fa(new kyvora::FrameInfoAssessment());
    fa->mFrameWidth = 640;
    fa->mFrameHeight = 480;
    kyvora::GetCommonInternalSwitch().printLog.store(1);
    int closed = 0;
    for (int round = 0; round < 4000; ++round) {
        const auto eye = [&rng]() { return static_cast<uint8_t>(rng() % 6 == 0 ? 0 : 1 + rng() % 255); };
        for (kyvora::FaceInfo& f : fa->mainFaces) f.isOpenEye = rng() % 2 == 0 ? 1 : eye();
        for (kyvora::FaceInfo& f : fa->validNoMainFaces) f.isOpenEye = rng() % 2 == 0 ? 1 : eye();
        const int32_t fm = 1 + static_cast<int32_t>(rng() % 10);
        const int32_t fz = static_cast<int32_t>(rng() % 11);
        bool want = false;
        for (int32_t i = 0; i < fm; ++i) want = want || fa->mainFaces[i].isOpenEye == 0;
        for (int32_t i = 0; i < fz; ++i) want = want || fa->validNoMainFaces[i].isOpenEye == 0;
        kytest::LogCapture cap;
        fa->IsStaticPersonLegal(1, 0, fm, fz);
        ASSERT_EQ(cap.FindLine("IsStaticPersonLegal", 1115).size(), want ? 1u : 0u) << round << cap.Dump();
        if (want) ++closed;
    }
    kyvora::GetCommonInternalSwitch().printLog.store(0);
    EXPECT_GT(closed, 800);
    EXPECT_LT(closed, 3200);
}

// The whole check: its one line and verdict are those of the walk over the
// persons and their reached classes, with the debug lines on and off.
TEST(LegalityFastPaths, PersonActionCheckMatchesTheWalk) {
    std::mt19937 rng(94);
    std::unique_ptr<kyvora::FrameInfoAssessment> fa(new kyvora::FrameInfoAssessment());
    kytest::Info info;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float odd[] = {nan, 0.5f, 0.5f - 5e-7f, 0.5f - 3e-6f, 1.0f, -0.0f, 0.0f};
    int legal = 0;
    for (int round = 0; round < 8000; ++round) {
        const bool logOn = round % 2 == 0;
        kyvora::GetCommonInternalSwitch().printLog.store(logOn ? 1 : 0);
        const int32_t clsNums[] = {1, 2, 5, 8, 8, 8, 9, 25};
        fa->mParams.actionClsNum = clsNums[rng() % 8];
        for (float& t : fa->actionConfThd.conf) t = rng() % 6 == 0 ? odd[rng() % 7] : 0.5f;
        for (int32_t i = 0; i < 10; ++i) {
            fa->actionPersons[i] = RandomActionPerson(rng);
            // About one reached class a person.
            for (float& v : fa->actionPersonConf[i]) v = rng() % 7 == 0 ? odd[rng() % 7] : 0.1f;
        }
        const int32_t counts[] = {0, 1, 4, 10, 11, -1, 300};
        const int32_t cnt = rng() % 2 == 0 ? 1 + static_cast<int32_t>(rng() % 10) : counts[rng() % 7];
        info.rec().isSport = 1;
        info.rec().actionCls = 1 + static_cast<int32_t>(rng() % 8);
        info.rec().actionPersonCnt = cnt;
        const int32_t persons = cnt < 0 ? 0 : (cnt > 10 ? 10 : cnt);
        const int32_t lastCls = std::min(fa->mParams.actionClsNum - 1, 8);
        int want = 1371;
        for (int32_t i = 0; i < persons && want == 1371; ++i) {
            for (int32_t c = 1; c <= lastCls; ++c) {
                if (!kyvora::cmp::Reaches(fa->actionPersonConf[i][c], fa->actionConfThd.conf[c])) continue;
                const int line = PlainPersonRuleLine(fa->actionPersons[i], c);
                if (line != 0) {
                    want = line;
                    break;
                }
            }
        }
        kytest::LogCapture cap;
        ASSERT_EQ(fa->IsActionPersonLegal(&info.rec()), want == 1371) << round;
        if (want == 1371) ++legal;
        if (logOn) {
            ASSERT_EQ(cap.Count(), 1u) << round << cap.Dump();
            ASSERT_EQ(cap.FindLine("IsActionPersonLegal", want).size(), 1u) << round << " want " << want << cap.Dump();
        } else {
            ASSERT_EQ(cap.Count(), 0u) << round << cap.Dump();
        }
    }
    kyvora::GetCommonInternalSwitch().printLog.store(0);
    EXPECT_GT(legal, 1000);
    EXPECT_LT(legal, 7000);
}

}  // namespace
