// The point helpers of the person truncation checks: the frame distance of a
// key point, the choice between the two points of a pair, and the box edge
// nearest to the chosen point. Inline and free of arrays in memory, since
// each person asks for them up to five times per frame; a header so the
// tests can hold them against their first, loop-by-loop form.
#ifndef KYVORA_COMPOSITION_TRUNCATIONPOINTS_H
#define KYVORA_COMPOSITION_TRUNCATIONPOINTS_H

#include <cstdint>

#include "kyvora/kyvora.h"
#include "support/SafeMath.h"
#include "support/Tolerance.h"

#if defined(__GNUC__)
#define KY_TRUNC_INLINE inline __attribute__((always_inline))
#else
#define KY_TRUNC_INLINE inline
#endif

namespace kyvora {
namespace trunc {

constexpr int32_t kFrameDisMax = 32767;

// Confident: conf reaches kPConf. Missing: conf strictly below it (a point
// within 1e-6 below kPConf is both).
KY_TRUNC_INLINE bool Confident(const KyKeyPoint& p, float kPConf) { return cmp::Reaches(p.conf, kPConf); }
KY_TRUNC_INLINE bool Missing(const KyKeyPoint& p, float kPConf) { return p.conf < kPConf; }

KY_TRUNC_INLINE int64_t Min64(int64_t a, int64_t b) { return (b < a) ? b : a; }

// Distance in pixels of an integer point to the nearest frame border,
// capped at kFrameDisMax (the minimum of exact 64-bit values, so the order
// of the comparisons does not matter).
KY_TRUNC_INLINE int32_t FrameDis(int32_t px, int32_t py, int32_t W, int32_t H) {
    int64_t d = kFrameDisMax;
    d = Min64(d, px);
    d = Min64(d, py);
    d = Min64(d, static_cast<int64_t>(W) - px);
    d = Min64(d, static_cast<int64_t>(H) - py);
    if (d < INT32_MIN) d = INT32_MIN;
    return static_cast<int32_t>(d);
}

struct PointChoice {
    int32_t frameDis;
    int32_t refX;
    int32_t refY;
};

// Picks the point(s) of the pair (a, b): the confident one when only one is
// confident, else both, with the smaller frame distance (a on a tie).
KY_TRUNC_INLINE PointChoice ChoosePoints(const KyKeyPoint& a, const KyKeyPoint& b, float kPConf, int32_t W,
                                         int32_t H) {
    const bool ca = Confident(a, kPConf);
    const bool cb = Confident(b, kPConf);
    const bool ma = Missing(a, kPConf);
    const bool mb = Missing(b, kPConf);
    const int32_t ax = TruncToInt32(a.x), ay = TruncToInt32(a.y);
    const int32_t bx = TruncToInt32(b.x), by = TruncToInt32(b.y);
    const int32_t da = FrameDis(ax, ay, W, H);
    const int32_t db = FrameDis(bx, by, W, H);
    const bool takeB = !(ca && mb) && ((ma && cb) || db < da);
    PointChoice c;
    c.frameDis = takeB ? db : da;
    c.refX = takeB ? bx : ax;
    c.refY = takeB ? by : ay;
    return c;
}

KY_TRUNC_INLINE int64_t Abs64(int64_t v) { return (v < 0) ? -v : v; }

// 0 when the reference point lies closest to x1 or y1 of the box, 1 for x2
// or y2. The eight distances are taken in the order px-x1, px-y1, px-x2,
// px-y2, py-x1, py-y1, py-x2, py-y2; the first strictly smallest one below
// kFrameDisMax decides (none: 0).
KY_TRUNC_INLINE int32_t ClosestEdge(int32_t px, int32_t py, const KyBox& box) {
    int64_t minV = kFrameDisMax;
    int32_t side = 0;
    const int64_t x = px;
    const int64_t y = py;
    const int64_t v[8] = {Abs64(x - box.x1), Abs64(x - box.y1), Abs64(x - box.x2), Abs64(x - box.y2),
                          Abs64(y - box.x1), Abs64(y - box.y1), Abs64(y - box.x2), Abs64(y - box.y2)};
    for (int32_t i = 0; i < 8; ++i) {
        const bool lower = v[i] < minV;
        minV = lower ? v[i] : minV;
        side = lower ? ((i & 2) >> 1) : side;
    }
    return side;
}

}  // namespace trunc
}  // namespace kyvora

#undef KY_TRUNC_INLINE

#endif
