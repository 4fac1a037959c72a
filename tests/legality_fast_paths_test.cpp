// The animal-action rules for all animals at once against the rule-by-rule
// walk, and the whole animal-action check (verdict and its one line) against
// the walk, on random animals near and across the region edges, with huge
// coordinates, empty and degenerate regions (margins 0, negative, NaN).
#include <android/log.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "assessment/ActionAnimalRules.h"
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
        const float odd[] = {
            0.0f,   -0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
            1e-30f, 1.0f,  2.0f};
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

}  // namespace
