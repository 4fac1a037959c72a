// The face and body rules of the animal-action legality check, for all
// action animals at once and without a branch per rule. The check answers
// legal through this when every animal keeps its rules; only when one does
// not it walks the animals rule by rule for the line of the first broken one.
#ifndef KYVORA_ASSESSMENT_ACTIONANIMALRULES_H
#define KYVORA_ASSESSMENT_ACTIONANIMALRULES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "assessment/Lanes.h"
#include "records/ObjectInfo.h"
#include "support/CompilerHints.h"

namespace kyvora {

// The centre region [cxLo, cxHi] x [cyLo, cyHi] and the crop region
// [bxLo, bxHi] x [byLo, byHi] of the frame.
struct ActionAnimalRegions {
    float cxLo, cyLo, bxLo, byLo;
    float cxHi, cyHi, bxHi, byHi;
};

namespace lanes {

// x1, y1, x2, y2 of a box in float32 (each rounded as static_cast<float>).
inline F4 BoxCorners(const KyBox& b) {
    I4 v;
    std::memcpy(&v, &b, sizeof(v));
    return __builtin_convertvector(v, F4);
}

// (x1 + x2) / 2 and (y1 + y2) / 2 in lanes 0 and 1, the same sums taken the
// other way round (the same values) in lanes 2 and 3.
inline F4 BoxCentre(F4 c) {
    const F4 swapped = {c[2], c[3], c[0], c[1]};
    return (c + swapped) / Splat4(2.0f);
}

// The first corners (x1, y1) of boxes a and b, or with corner 1 their
// second corners (x2, y2), as x_a, y_a, x_b, y_b in float32: two 8-byte
// reads and one conversion.
inline F4 TwoCorners(const KyBox& a, const KyBox& b, int corner) {
    static_assert(offsetof(KyBox, y1) == offsetof(KyBox, x1) + 4 && offsetof(KyBox, x2) == offsetof(KyBox, x1) + 8 &&
                      offsetof(KyBox, y2) == offsetof(KyBox, x1) + 12,
                  "the corners in a row");
    typedef int64_t L2 __attribute__((vector_size(16)));
    const size_t at = offsetof(KyBox, x1) + (corner != 0 ? 8u : 0u);
    int64_t first = 0;
    int64_t second = 0;
    std::memcpy(&first, reinterpret_cast<const unsigned char*>(&a) + at, sizeof(first));
    std::memcpy(&second, reinterpret_cast<const unsigned char*>(&b) + at, sizeof(second));
    const L2 both = {first, second};
    return __builtin_convertvector(reinterpret_cast<I4>(both), F4);
}

}  // namespace lanes

// True exactly when every one of the cnt animals keeps its rules: with a
// face, the face box's centre inside the centre region and x1 >= bxLo,
// y1 >= byLo, x2 <= bxHi, y2 <= byHi; with a body, the body box's centre
// inside the centre region (the comparisons of the rule-by-rule walk).
inline bool ActionAnimalsKeepTheRules(const ObjectInfo* animals, int32_t cnt, const ActionAnimalRegions& g) {
    using lanes::F4;
    using lanes::I4;
    const F4 faceLo = {g.cxLo, g.cyLo, g.bxLo, g.byLo};
    const F4 faceHi = {g.cxHi, g.cyHi, g.bxHi, g.byHi};
    const F4 bodyLo = {g.cxLo, g.cyLo, g.cxLo, g.cyLo};
    const F4 bodyHi = {g.cxHi, g.cyHi, g.cxHi, g.cyHi};
    // An animal with face and body in one step: lanes 0 and 1 the face's,
    // 2 and 3 the body's x and y. Both centres against the centre region, the
    // face's corners against the crop region; the body's corner lanes have no
    // bound (every corner, a converted int, is finite). The centres are
    // compared doubled: a sum s of two converted ints is a whole number of
    // magnitude at most 2^32, so s / 2 is exact and s / 2 >= lo exactly when
    // s >= 2 lo; a bound that doubles past the largest float becomes an
    // infinity of its sign, which no centre passes (or every one does) as it
    // would not pass the bound itself. These animals' values are all finite,
    // none NaN, so all of them pass a lower bound exactly when their least
    // does, and an upper bound when their largest does: the least and largest
    // are kept over the animals and compared once at the end (the least
    // twice-centre still +inf when no animal had face and body).
    const float inf = std::numeric_limits<float>::infinity();
    const F4 twiceLo = F4{g.cxLo, g.cyLo, g.cxLo, g.cyLo} * lanes::Splat4(2.0f);
    const F4 twiceHi = F4{g.cxHi, g.cyHi, g.cxHi, g.cyHi} * lanes::Splat4(2.0f);
    const F4 cornerLo = {g.bxLo, g.byLo, -inf, -inf};
    const F4 cornerHi = {g.bxHi, g.byHi, inf, inf};
    F4 leastTwice = lanes::Splat4(inf);
    F4 mostTwice = lanes::Splat4(-inf);
    F4 leastFirst = lanes::Splat4(inf);
    F4 mostSecond = lanes::Splat4(-inf);
    I4 kept = {-1, -1, -1, -1};
    for (int32_t i = 0; i < cnt; ++i) {
        const ObjectInfo& r = animals[i];
        if (KY_LIKELY(r.hasFace != 0 && r.hasBody != 0)) {
            const F4 first = lanes::TwoCorners(r.faceBox, r.bodyBox, 0);
            const F4 second = lanes::TwoCorners(r.faceBox, r.bodyBox, 1);
            const F4 twice = first + second;
            // As minps and maxps with the running value first: no copy of it.
            leastTwice = leastTwice < twice ? leastTwice : twice;
            mostTwice = mostTwice > twice ? mostTwice : twice;
            leastFirst = leastFirst < first ? leastFirst : first;
            mostSecond = mostSecond > second ? mostSecond : second;
            continue;
        }
        if (r.hasFace != 0) {
            const F4 box = lanes::BoxCorners(r.faceBox);
            const F4 mid = lanes::BoxCentre(box);
            const F4 low = {mid[0], mid[1], box[0], box[1]};
            const F4 high = {mid[0], mid[1], box[2], box[3]};
            kept &= (low >= faceLo) & (high <= faceHi);
        }
        if (r.hasBody != 0) {
            const F4 mid = lanes::BoxCentre(lanes::BoxCorners(r.bodyBox));
            kept &= (mid >= bodyLo) & (mid <= bodyHi);
        }
    }
    if (leastTwice[0] != inf) {
        kept &= (leastTwice >= twiceLo) & (mostTwice <= twiceHi) & (leastFirst >= cornerLo) & (mostSecond <= cornerHi);
    }
    return lanes::Bits4(kept) == 0xfu;
}

}  // namespace kyvora

#endif
