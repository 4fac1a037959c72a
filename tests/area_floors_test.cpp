// The one-compare area checks against the plain ones (below 0, or within the
// tolerance of 0 in double): on every float32 within a million steps of each
// floor and of 0 on both sides, on random bit patterns (NaN of every sign and
// payload, infinities, subnormals) and on integer areas at the int32 limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "assessment/AreaFloors.h"

namespace {

using kyvora::areafloor::PlainIllegal;

float FromBits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof(f));
    return f;
}
uint32_t BitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

struct Floor {
    const char* name;
    double tolerance;
    bool (*fast)(float);
};
bool Tol(float a) { return kyvora::areafloor::Illegal(a); }
bool Area(float a) { return kyvora::areafloor::IllegalArea(a); }
const Floor kFloors[] = {{"1e-6", kyvora::cmp::kTolerance, Tol}, {"area", kyvora::cmp::kAreaTolerance, Area}};

TEST(AreaFloors, OneCompareAsThePlainCheck) {
    std::mt19937 rng(31);
    for (const Floor& f : kFloors) {
        int illegal = 0;
        int legal = 0;
        // Around the floors and around 0, both signs.
        const float centres[] = {kyvora::areafloor::kTolerance, kyvora::areafloor::kArea, 0.0f};
        for (float c : centres) {
            for (uint32_t sign : {0u, 0x80000000u}) {
                const uint32_t base = BitsOf(c) | sign;
                for (int64_t k = -1000000; k <= 1000000; ++k) {
                    const int64_t u = static_cast<int64_t>(base) + k;
                    if (u < 0 || u > 0xFFFFFFFFll) continue;
                    const float a = FromBits(static_cast<uint32_t>(u));
                    const bool want = PlainIllegal(a, f.tolerance);
                    ASSERT_EQ(f.fast(a), want) << f.name << " " << std::hexfloat << a;
                    (want ? illegal : legal) += 1;
                }
            }
        }
        for (int k = 0; k < 2000000; ++k) {
            const float a = FromBits(static_cast<uint32_t>(rng()));
            ASSERT_EQ(f.fast(a), PlainIllegal(a, f.tolerance)) << f.name << " " << std::hexfloat << a;
        }
        const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                             -std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::denorm_min(),
                             -0.0f,
                             1.0f,
                             3e38f};
        for (float a : odd) EXPECT_EQ(f.fast(a), PlainIllegal(a, f.tolerance)) << f.name << " " << a;
        EXPECT_GT(illegal, 1000000) << f.name;
        EXPECT_GT(legal, 1000000) << f.name;
    }
}

// lanes::Reaches1, which the share tests use: values and thresholds at and
// beside each other, so that the difference falls on both sides of the
// tolerance; odd values on either side.
TEST(AreaFloors, ReachesAsTheToleranceCompare) {
    std::mt19937 rng(5);
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         0.0f,
                         -0.0f,
                         3e38f,
                         -3e38f,
                         1e-7f};
    int near = 0;
    for (int k = 0; k < 4000000; ++k) {
        const float t = (k % 16 == 0) ? odd[rng() % 8] : FromBits(static_cast<uint32_t>(rng() % 0x3F800000u));
        float v = t;
        switch (rng() % 4) {
            case 0: v = FromBits(BitsOf(t) + static_cast<uint32_t>(rng() % 40000) - 20000u); break;
            case 1: v = t + FromBits(static_cast<uint32_t>(rng() % 0x36000000u)) * ((rng() & 1) ? 1.0f : -1.0f); break;
            case 2: v = odd[rng() % 8]; break;
            default: break;
        }
        const bool want = kyvora::cmp::Reaches(v, t);
        ASSERT_EQ(kyvora::lanes::Reaches1(v, t), want) << std::hexfloat << v << " " << t;
        if (want && !(v > t)) near += 1;
    }
    EXPECT_GT(near, 100000);
    // Differences of exactly the floor and the float32 below it.
    const float f = kyvora::areafloor::kTolerance;
    const float below = std::nextafter(f, 0.0f);
    for (float t : {0.0f, 1.0f, -2.5f}) {
        for (float v : {t - f, t - below, t + f, t - 2 * f}) {
            EXPECT_EQ(kyvora::lanes::Reaches1(v, t), kyvora::cmp::Reaches(v, t)) << std::hexfloat << v << " " << t;
        }
    }
}

TEST(AreaFloors, IntegerAreaAsItsFloatCheck) {
    const int32_t lo = std::numeric_limits<int32_t>::min();
    const int32_t hi = std::numeric_limits<int32_t>::max();
    auto plain = [](int32_t a) {
        return a < 0 || kyvora::cmp::Within(static_cast<float>(a), kyvora::cmp::kAreaTolerance);
    };
    for (int32_t a = -100000; a <= 100000; ++a) ASSERT_EQ(kyvora::areafloor::IllegalArea(a), plain(a)) << a;
    for (int32_t a : {lo, lo + 1, hi, hi - 1, 1 << 24, (1 << 24) + 1})
        EXPECT_EQ(kyvora::areafloor::IllegalArea(a), plain(a)) << a;
}

}  // namespace
