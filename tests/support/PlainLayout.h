// The centre, third-line and diagonal distance measures and the spread written out in their
// first form: the references the composition fast-path tests hold the library's
// forms against.
#ifndef KYVORA_TESTS_SUPPORT_PLAINLAYOUT_H
#define KYVORA_TESTS_SUPPORT_PLAINLAYOUT_H

#include <cmath>
#include <cstdint>

#include "records/ObjectInfo.h"

namespace kysample {

// The weight of record i as first written.
inline float PlainWeight(const kyvora::ObjectInfo* objects, int32_t i) {
    // Written as a negated test so that a NaN area takes the neutral weight 1 as well as a zero or
    // negative one.
    const float area = objects[i].bodyArea;
    if (!(area > 0.0f)) return 1.0f;
    // Weights are relative to record 0, so a smaller body weighs more: areas 0.2 for record 0 and
    // 0.1 for record 1 give record 1 weight 2.
    return objects[0].bodyArea / area;
}

// Stores each record's own distance in centerDis and returns their weighted sum over n. The
// divisor is the record count, not the sum of weights, and n must be at least 1. A frame without
// area returns 9999 and leaves the records untouched.
inline float PlainCenterToObjectDis(kyvora::ObjectInfo* objects, int32_t n, int32_t height, int32_t width) {
    if (height < 1 || width < 1) return 9999.0f;
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        kyvora::ObjectInfo& o = objects[i];
        // Offsets are fractions of the frame: a mass point at (180, 60) in a 240 x 120 frame gives
        // qx 0.25, qy 0 and distance 0.25.
        const float qx = (o.massPoint[0] - W / 2.0f) / W;
        const float qy = (o.massPoint[1] - H / 2.0f) / H;
        // Squares, sum and root are taken in double and rounded to float once; rounding earlier
        // could change the last bit of the result.
        o.centerDis = static_cast<float>(std::sqrt(static_cast<double>(qx) * static_cast<double>(qx) +
                                                   static_cast<double>(qy) * static_cast<double>(qy)));
        sum += PlainWeight(objects, i) * o.centerDis;
    }
    return sum / static_cast<float>(n);
}

inline float PlainRulesOfThirdToObjectDis(kyvora::ObjectInfo* objects, int32_t n, int32_t height, int32_t width) {
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    // Two horizontal lines come first, then two vertical ones, which is why slots 0 and 1 are
    // measured against y and slots 2 and 3 against x. A 240 x 120 frame gives 40, 80, 80, 160.
    const float lines[4] = {H / 3.0f, 2.0f * H / 3.0f, W / 3.0f, 2.0f * W / 3.0f};
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        kyvora::ObjectInfo& o = objects[i];
        o.thirdLinesDis[0] = std::fabs(o.massPoint[1] - lines[0]);
        o.thirdLinesDis[1] = std::fabs(o.massPoint[1] - lines[1]);
        o.thirdLinesDis[2] = std::fabs(o.massPoint[0] - lines[2]);
        o.thirdLinesDis[3] = std::fabs(o.massPoint[0] - lines[3]);
        float dis = o.thirdLinesDis[0];
        // Distances stay in pixels: for those lines, point (100, 50) stores 10, 30, 20, 60 and
        // contributes 10 times its weight.
        for (int k = 1; k < 4; ++k) {
            if (o.thirdLinesDis[k] < dis) dis = o.thirdLinesDis[k];
        }
        sum += PlainWeight(objects, i) * dis;
    }
    return sum / static_cast<float>(n);
}

inline float PlainRulesOfDiagonalToObjectDis(kyvora::ObjectInfo* objects, int32_t n, int32_t height, int32_t width) {
    const double Wd = width;
    const double Hd = height;
    // D is the divisor of the point-to-line formula, so width and height must not both be zero.
    const double D = std::sqrt(Wd * Wd + Hd * Hd);
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        kyvora::ObjectInfo& o = objects[i];
        const double mx = o.massPoint[0];
        const double my = o.massPoint[1];
        // Slot 0 measures to the diagonal through (0, 0), slot 1 to the one through (W, 0). With W
        // 30, H 40 and D 50, point (30, 0) gives 24 and 0.
        o.diagonalLinesDis[0] = static_cast<float>(std::fabs(mx * Hd - my * Wd) / D);
        o.diagonalLinesDis[1] = static_cast<float>(std::fabs(Wd * Hd - mx * Hd - my * Wd) / D);
        const float dis = (o.diagonalLinesDis[1] < o.diagonalLinesDis[0]) ? o.diagonalLinesDis[1] : o.diagonalLinesDis[0];
        sum += PlainWeight(objects, i) * dis;
    }
    return sum / static_cast<float>(n);
}

// The standard deviation of values[0..count), count >= 3, as first written.
inline float PlainMassStdDeviation(const float* values, int32_t count) {
    float sum = 0.0f;
    for (int32_t i = 0; i < count; ++i) sum += values[i];
    const float mean = sum / static_cast<float>(count);
    float sq = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const float diff = values[i] - mean;
        // The running total goes back to float after each term, so the order of the values and
        // this rounding are part of the result.
        sq = static_cast<float>(static_cast<double>(sq) + static_cast<double>(diff) * static_cast<double>(diff));
    }
    // Divides by count, not count - 1: values 1, 2, 3 give sqrt(2 / 3), about 0.816.
    return std::sqrt(sq / static_cast<float>(count));
}

// The spread (pair count 2) as first written: pair left alone for n <= 2.
inline void PlainSpread(const kyvora::ObjectInfo* objects, int32_t n, int32_t height, int32_t width, float* pair) {
    // Tested before the frame size, so two records in an empty frame still leave pair as the
    // caller set it.
    if (n <= 2) return;
    if (height < 1 || width < 1) {
        pair[0] = pair[1] = 1.0f;
        return;
    }
    // The cap matches the two local arrays; with n = 25, records 20 to 24 have no influence.
    const int32_t count = (n > 20) ? 20 : n;
    float xs[20];
    float ys[20];
    for (int32_t i = 0; i < count; ++i) {
        xs[i] = objects[i].massPoint[0] / static_cast<float>(width);
        ys[i] = objects[i].massPoint[1] / static_cast<float>(height);
    }
    pair[0] = PlainMassStdDeviation(xs, count);
    pair[1] = PlainMassStdDeviation(ys, count);
}

}  // namespace kysample

#endif
