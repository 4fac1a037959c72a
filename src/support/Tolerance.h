// Tolerant float comparisons of the rules: the difference is taken in
// float32, the tolerance is 1e-6 (compared in double).
#ifndef KYVORA_SUPPORT_TOLERANCE_H
#define KYVORA_SUPPORT_TOLERANCE_H

#include <cmath>

namespace kyvora {
namespace cmp {

inline bool Near(float v, float t) { return static_cast<double>(std::fabs(v - t)) < 1e-6; }
// v is greater than t or within 1e-6 of it ("reaches", "is beyond").
inline bool Reaches(float v, float t) { return v > t || Near(v, t); }
// v is below t or within 1e-6 of it.
inline bool AtMost(float v, float t) { return v < t || Near(v, t); }

}  // namespace cmp
}  // namespace kyvora

#endif
