// The interest-point distance measure written out in its first form: the
// reference both composition fast-path tests hold the library's form against.
#ifndef KYVORA_TESTS_SUPPORT_PLAININTERESTPOINTS_H
#define KYVORA_TESTS_SUPPORT_PLAININTERESTPOINTS_H

#include <cmath>
#include <cstdint>

#include "records/ObjectInfo.h"

namespace kysample {

// The four points are the feet of the perpendiculars from the corners to the diagonals. For 400 by
// 300, D is 500, a 240, b 180 and c 43200, so X2 = 144, Y2 = 108, X1 = 256 and Y1 = 192. Needs n
// of at least 1 and non-zero sizes, since it divides by them.
inline float PlainInterestPointsDis(kyvora::ObjectInfo* objects, int32_t n, int32_t height, int32_t width) {
    const double Wd = width;
    const double Hd = height;
    const double D = std::sqrt(Wd * Wd + Hd * Hd);
    const float a = static_cast<float>(Wd * Hd / D);
    const float b = static_cast<float>(Hd * Hd / D);
    const float c = a * b;
    const float X2 = c / static_cast<float>(height);
    const float Y2 = c / static_cast<float>(width);
    const float X1 = static_cast<float>(width) - X2;
    const float Y1 = static_cast<float>(height) - Y2;
    const float px[4] = {X1, X1, X2, X2};
    const float py[4] = {Y1, Y2, Y1, Y2};
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        kyvora::ObjectInfo& o = objects[i];
        const double mx = o.massPoint[0];
        const double my = o.massPoint[1];
        float dis = 0.0f;
        for (int k = 0; k < 4; ++k) {
            const double dx = (mx - px[k]) / Wd;
            const double dy = (my - py[k]) / Hd;
            // Stored in the caller's object as well as used here, so the call changes its input.
            o.interestPointsDis[k] = static_cast<float>(std::sqrt(dx * dx + dy * dy));
            if (k == 0 || o.interestPointsDis[k] < dis) dis = o.interestPointsDis[k];
        }
        const float area = o.bodyArea;
        // Smaller objects weigh more: a first area of 200 against 50 gives 4. The total is later
        // divided by n, not by the sum of weights.
        const float w = (area > 0.0f) ? objects[0].bodyArea / area : 1.0f;
        sum += w * dis;
    }
    return sum / static_cast<float>(n);
}

}  // namespace kysample

#endif
