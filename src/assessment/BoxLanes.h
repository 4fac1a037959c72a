// The box tests of the subject classification (is a face or body box placed
// inside the frame's windows) and the face record's centre, in SSE2 lanes
// where the target has them, else one value at a time. Both forms give the
// same bits: the lanes take the very float operations of the plain form
// (the sums of two int32 are exact in double, so rounding them to float once
// is the conversion of the 64-bit sum to float).
#ifndef KYVORA_ASSESSMENT_BOXLANES_H
#define KYVORA_ASSESSMENT_BOXLANES_H

#include <cstdint>
#include <cstring>

#include <kyvora/kyvora.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kyvora {
namespace boxlanes {

// [lo, hi] of a centre or crop window along one side.
struct Window {
    float lo;
    float hi;
};

// The windows a box is held to: its centre in (centreW, centreH), its
// corners in (cropW, cropH).
struct Windows {
    Window centreW, centreH;
    Window cropW, cropH;
};

// ---- the plain forms ----------------------------------------------------------

// Box centre as a float: the 64-bit sum of the two sides, to float, halved.
inline float PlainCentreX(const KyBox& b) { return static_cast<float>(static_cast<int64_t>(b.x1) + b.x2) / 2.0f; }
inline float PlainCentreY(const KyBox& b) { return static_cast<float>(static_cast<int64_t>(b.y1) + b.y2) / 2.0f; }

// Box centre in integer arithmetic, rounded toward zero, then as floats.
inline void PlainIntCentre(const KyBox& box, float centre[2]) {
    centre[0] = static_cast<float>((static_cast<int64_t>(box.x1) + box.x2) / 2);
    centre[1] = static_cast<float>((static_cast<int64_t>(box.y1) + box.y2) / 2);
}

// Centre within the closed centre windows and every corner within the
// closed crop windows.
inline bool PlainPlacedClosed(const KyBox& b, const Windows& w) {
    const float cx = PlainCentreX(b);
    const float cy = PlainCentreY(b);
    if (!(cx >= w.centreW.lo && cx <= w.centreW.hi)) return false;
    if (!(cy >= w.centreH.lo && cy <= w.centreH.hi)) return false;
    return static_cast<float>(b.y1) >= w.cropH.lo && static_cast<float>(b.y2) <= w.cropH.hi &&
           static_cast<float>(b.x1) >= w.cropW.lo && static_cast<float>(b.x2) <= w.cropW.hi;
}

// The same with open windows.
inline bool PlainPlacedOpen(const KyBox& b, const Windows& w) {
    const float cx = PlainCentreX(b);
    const float cy = PlainCentreY(b);
    const float x1 = static_cast<float>(b.x1);
    const float y1 = static_cast<float>(b.y1);
    const float x2 = static_cast<float>(b.x2);
    const float y2 = static_cast<float>(b.y2);
    return cx > w.centreW.lo && cx < w.centreW.hi && cy > w.centreH.lo && cy < w.centreH.hi && x1 > w.cropW.lo &&
           x2 < w.cropW.hi && y1 > w.cropH.lo && y2 < w.cropH.hi;
}

// ---- the lane forms -------------------------------------------------------------

#if defined(__SSE2__)

// The windows as the lanes compare them: (cx, cy, x1, y1) against the low
// bounds, (cx, cy, x2, y2) against the high ones.
struct LaneWindows {
    __m128 lo;
    __m128 hi;
};
inline LaneWindows LaneWindowsOf(const Windows& w) {
    return LaneWindows{_mm_setr_ps(w.centreW.lo, w.centreH.lo, w.cropW.lo, w.cropH.lo),
                       _mm_setr_ps(w.centreW.hi, w.centreH.hi, w.cropW.hi, w.cropH.hi)};
}

// What the tests read of a box: the sums x1 + x2 and y1 + y2 (exact in
// double) and the four sides as floats.
struct Geometry {
    __m128d sums;
    __m128 sides;  // x1, y1, x2, y2
};
inline Geometry GeometryOf(const KyBox& b) {
    __m128i v;
    static_assert(sizeof(KyBox) >= sizeof(v), "the four sides in one read");
    std::memcpy(&v, &b, sizeof(v));
    const __m128d lo = _mm_cvtepi32_pd(v);
    const __m128d hi = _mm_cvtepi32_pd(_mm_unpackhi_epi64(v, v));
    return Geometry{_mm_add_pd(lo, hi), _mm_cvtepi32_ps(v)};
}

// (cx, cy, x1, y1) and (cx, cy, x2, y2).
inline void Pairs(const Geometry& g, __m128& low, __m128& high) {
    const __m128 centre = _mm_mul_ps(_mm_cvtpd_ps(g.sums), _mm_set1_ps(0.5f));
    low = _mm_movelh_ps(centre, g.sides);
    high = _mm_shuffle_ps(centre, g.sides, _MM_SHUFFLE(3, 2, 1, 0));
}

inline bool PlacedClosed(const Geometry& g, const LaneWindows& w) {
    __m128 low;
    __m128 high;
    Pairs(g, low, high);
    return _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(low, w.lo), _mm_cmple_ps(high, w.hi))) == 0xF;
}
inline bool PlacedOpen(const Geometry& g, const LaneWindows& w) {
    __m128 low;
    __m128 high;
    Pairs(g, low, high);
    return _mm_movemask_ps(_mm_and_ps(_mm_cmpgt_ps(low, w.lo), _mm_cmplt_ps(high, w.hi))) == 0xF;
}

// PlainIntCentre: the halved sums (exact) truncated toward zero, which fit
// in int32, then as floats.
inline void IntCentre(const Geometry& g, float centre[2]) {
    const __m128 c = _mm_cvtepi32_ps(_mm_cvttpd_epi32(_mm_mul_pd(g.sums, _mm_set1_pd(0.5))));
    _mm_storel_pi(reinterpret_cast<__m64*>(centre), c);
}

#else  // one value at a time

struct LaneWindows {
    Windows w;
};
inline LaneWindows LaneWindowsOf(const Windows& w) { return LaneWindows{w}; }
struct Geometry {
    KyBox box;
};
inline Geometry GeometryOf(const KyBox& b) { return Geometry{b}; }
inline bool PlacedClosed(const Geometry& g, const LaneWindows& w) { return PlainPlacedClosed(g.box, w.w); }
inline bool PlacedOpen(const Geometry& g, const LaneWindows& w) { return PlainPlacedOpen(g.box, w.w); }
inline void IntCentre(const Geometry& g, float centre[2]) { PlainIntCentre(g.box, centre); }

#endif

}  // namespace boxlanes
}  // namespace kyvora

#endif
