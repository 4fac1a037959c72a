// The tolerant float comparisons of the whole library, in one definition:
// the difference is taken in float32 and its magnitude compared, in double,
// with the tolerance. A value "reaches" a threshold when it is greater or
// within 1e-6 of it. Where a rule names another tolerance it is a named
// constant below and goes through the same Within.
#ifndef KYVORA_SUPPORT_TOLERANCE_H
#define KYVORA_SUPPORT_TOLERANCE_H

#include <cmath>

namespace kyvora {
namespace cmp {

// The tolerance of "reaches", "is beyond", "at most" and "equal within".
constexpr double kTolerance = 1e-6;
// The face filter of the face score keeps the faces whose area is above the
// area threshold or within this of it.
constexpr double kFaceFilterTolerance = 1e-5;
// A face or box area within this of 0 counts as no area (the float32 epsilon
// as the rules write it, 1.1920929e-7).
constexpr double kAreaTolerance = 1.1920929e-7;

// |d| < tol, with d a float32 difference.
inline bool Within(float d, double tol) { return static_cast<double>(std::fabs(d)) < tol; }
// v within 1e-6 of t.
inline bool Near(float v, float t) { return Within(v - t, kTolerance); }
// v is greater than t or within 1e-6 of it ("reaches", "is beyond").
inline bool Reaches(float v, float t) { return v > t || Near(v, t); }
// v is below t or within 1e-6 of it.
inline bool AtMost(float v, float t) { return v < t || Near(v, t); }

}  // namespace cmp
}  // namespace kyvora

#endif
