// The box tests of the subject classification and the face centre in lanes
// against their plain forms, bit for bit: boxes with sides at the int32
// limits, sums past 2^24 (where the float of a sum rounds), inverted boxes,
// and windows on the very centre or side (ties), NaN and infinite windows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "assessment/BoxLanes.h"

namespace {

using kyvora::boxlanes::Window;
using kyvora::boxlanes::Windows;

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

struct Draw {
    std::mt19937 rng;
    explicit Draw(uint32_t seed) : rng(seed) {}
    bool OneIn(uint32_t n) { return rng() % n == 0; }
    int32_t Side() {
        static const int32_t odd[] = {std::numeric_limits<int32_t>::min(),
                                      std::numeric_limits<int32_t>::max(),
                                      std::numeric_limits<int32_t>::min() + 1,
                                      std::numeric_limits<int32_t>::max() - 1,
                                      0,
                                      -1,
                                      1,
                                      (1 << 24) + 1,
                                      (1 << 25) + 3,
                                      -(1 << 24) - 1};
        switch (rng() % 4) {
            case 0: return odd[rng() % (sizeof(odd) / sizeof(odd[0]))];
            case 1: return static_cast<int32_t>(rng());
            case 2: return static_cast<int32_t>(rng() % (1u << 27)) - (1 << 26);
            default: return static_cast<int32_t>(rng() % 700) - 30;
        }
    }
    KyBox Box() {
        KyBox b{Side(), Side(), Side(), Side(), static_cast<int32_t>(rng())};
        if (OneIn(2)) {
            // A well-formed box of a frame.
            b.x1 = static_cast<int32_t>(rng() % 640);
            b.y1 = static_cast<int32_t>(rng() % 480);
            b.x2 = b.x1 + static_cast<int32_t>(rng() % 200);
            b.y2 = b.y1 + static_cast<int32_t>(rng() % 200);
        }
        return b;
    }
    // A bound near v: v itself (a tie), the floats beside it, or an odd value.
    float Near(float v) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        switch (rng() % 8) {
            case 0:
            case 1: return v;
            case 2: return std::nextafter(v, inf);
            case 3: return std::nextafter(v, -inf);
            case 4: return nan;
            case 5: return OneIn(2) ? inf : -inf;
            case 6: return v + static_cast<float>(static_cast<int32_t>(rng() % 41) - 20);
            default: return static_cast<float>(Side());
        }
    }
    Window Around(float lo, float hi) { return Window{Near(lo), Near(hi)}; }
};

// Windows that the box's centre and sides meet now and then exactly.
Windows WindowsFor(Draw& d, const KyBox& b) {
    const float cx = kyvora::boxlanes::PlainCentreX(b);
    const float cy = kyvora::boxlanes::PlainCentreY(b);
    if (d.OneIn(4)) {
        // The windows of a frame, as the driver makes them.
        const float W = static_cast<float>(1 + d.rng() % 2000);
        const float H = static_cast<float>(1 + d.rng() % 2000);
        const float n[] = {3.0f, 4.0f, 6.0f, 10.0f, 0.0f};
        const float a = n[d.rng() % 5];
        const float c = n[d.rng() % 5];
        return Windows{{W / a, W - W / a}, {H / a, H - H / a}, {W / c, W - W / c}, {H / c, H - H / c}};
    }
    return Windows{d.Around(cx - 10.0f, cx + 10.0f), d.Around(cy - 10.0f, cy + 10.0f),
                   d.Around(static_cast<float>(b.x1), static_cast<float>(b.x2)),
                   d.Around(static_cast<float>(b.y1), static_cast<float>(b.y2))};
}

TEST(BoxLanes, PlacedAsThePlainTests) {
    Draw d(2024);
    int closedIn = 0;
    int closedOut = 0;
    int openIn = 0;
    int openOut = 0;
    int closedOnly = 0;  // a tie the open test refuses
    for (int round = 0; round < 400000; ++round) {
        const KyBox b = d.Box();
        const Windows w = WindowsFor(d, b);
        const kyvora::boxlanes::Geometry g = kyvora::boxlanes::GeometryOf(b);
        const kyvora::boxlanes::LaneWindows lw = kyvora::boxlanes::LaneWindowsOf(w);
        const bool closed = kyvora::boxlanes::PlainPlacedClosed(b, w);
        const bool open = kyvora::boxlanes::PlainPlacedOpen(b, w);
        ASSERT_EQ(kyvora::boxlanes::PlacedClosed(g, lw), closed)
            << round << ": " << b.x1 << " " << b.y1 << " " << b.x2 << " " << b.y2;
        ASSERT_EQ(kyvora::boxlanes::PlacedOpen(g, lw), open)
            << round << ": " << b.x1 << " " << b.y1 << " " << b.x2 << " " << b.y2;
        (closed ? closedIn : closedOut) += 1;
        (open ? openIn : openOut) += 1;
        if (closed && !open) closedOnly += 1;
    }
    EXPECT_GT(closedIn, 10000);
    EXPECT_GT(closedOut, 10000);
    EXPECT_GT(openIn, 2000);
    EXPECT_GT(openOut, 10000);
    EXPECT_GT(closedOnly, 1000);
}

TEST(BoxLanes, IntegerCentreAsThePlainOne) {
    Draw d(7);
    for (int round = 0; round < 400000; ++round) {
        const KyBox b = d.Box();
        float plain[2];
        float lanes[2] = {-1.0f, -1.0f};
        kyvora::boxlanes::PlainIntCentre(b, plain);
        kyvora::boxlanes::IntCentre(kyvora::boxlanes::GeometryOf(b), lanes);
        ASSERT_TRUE(SameBits(plain[0], lanes[0]) && SameBits(plain[1], lanes[1]))
            << round << ": " << b.x1 << " " << b.y1 << " " << b.x2 << " " << b.y2;
    }
    // Sums at the limits and odd negative sums (rounded toward zero).
    const int32_t lo = std::numeric_limits<int32_t>::min();
    const int32_t hi = std::numeric_limits<int32_t>::max();
    const KyBox edges[] = {{lo, lo, lo, lo, 0}, {hi, hi, hi, hi, 0}, {lo, hi, hi, lo, 0},
                           {-3, -1, 0, 0, 0},   {-1, 1, -2, 2, 0},   {(1 << 24) + 1, 3, (1 << 24) + 2, -4, 0}};
    for (const KyBox& b : edges) {
        float plain[2];
        float lanes[2];
        kyvora::boxlanes::PlainIntCentre(b, plain);
        kyvora::boxlanes::IntCentre(kyvora::boxlanes::GeometryOf(b), lanes);
        EXPECT_TRUE(SameBits(plain[0], lanes[0]) && SameBits(plain[1], lanes[1])) << b.x1 << " " << b.y1;
    }
}

}  // namespace
