// The area checks of the subject classification as one compare: an area is
// no area (below 0, or within a tolerance of 0 with the magnitude compared in
// double) exactly when it is below the smallest float32 whose double value
// reaches the tolerance; NaN is never below it, as it is neither below 0 nor
// within the tolerance. (Whether a value reaches a threshold within the
// tolerance is lanes::Reaches1.)
#ifndef KYVORA_ASSESSMENT_AREAFLOORS_H
#define KYVORA_ASSESSMENT_AREAFLOORS_H

#include <cstdint>

#include "assessment/Lanes.h"
#include "support/Tolerance.h"

namespace kyvora {
namespace areafloor {

// The plain form: below 0, or |area| within tolerance of 0.
inline bool PlainIllegal(float area, double tolerance) { return area < 0.0f || cmp::Within(area, tolerance); }

// The floors of the two tolerances, each with the float32 just below it.
constexpr float kTolerance = 0x1.0c6f7cp-20f;
static_assert(static_cast<double>(kTolerance) >= cmp::kTolerance && lanes::kNearMax == 0x1.0c6f7ap-20f,
              "the smallest float32 that reaches 1e-6, the next above the largest below it");
constexpr float kArea = 0x1.000002p-23f;
static_assert(static_cast<double>(kArea) >= cmp::kAreaTolerance && static_cast<double>(0x1p-23f) < cmp::kAreaTolerance,
              "the smallest float32 that reaches the area tolerance");

// PlainIllegal(area, cmp::kTolerance) and PlainIllegal(area, cmp::kAreaTolerance).
inline bool Illegal(float area) { return area < kTolerance; }
inline bool IllegalArea(float area) { return area < kArea; }
// PlainIllegal(float(area), cmp::kAreaTolerance) || area < 0 for an integer
// area: every integer from 1 on is at least 1 as a float.
inline bool IllegalArea(int32_t area) { return area < 1; }

}  // namespace areafloor
}  // namespace kyvora

#endif
