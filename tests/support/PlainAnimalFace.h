// A main animal's face record as the driver first built it (aside, then
// copied in), and a field-by-field comparison of face records: the
// reference the tests of the in-place records hold the driver against.
#ifndef KYVORA_TESTS_SUPPORT_PLAINANIMALFACE_H
#define KYVORA_TESTS_SUPPORT_PLAINANIMALFACE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "records/FaceInfo.h"
#include "records/ObjectInfo.h"

namespace kysample {

inline kyvora::FaceInfo PlainAnimalFace(const kyvora::ObjectInfo& a) {
    kyvora::FaceInfo f{};
    f.faceID = a.objectID;
    f.hasFace = a.hasFace;
    f.isDecorous = a.isFaceDecorous;
    f.faceArea = a.faceArea;
    f.faceWidth = a.faceWidth;
    f.faceBox = a.faceBox;
    f.faceCenter[0] = static_cast<float>((static_cast<int64_t>(a.faceBox.x1) + a.faceBox.x2) / 2);
    f.faceCenter[1] = static_cast<float>((static_cast<int64_t>(a.faceBox.y1) + a.faceBox.y2) / 2);
    return f;
}

// Every field of two face records alike, floats by their bits (the padding
// aside).
inline ::testing::AssertionResult SameFace(const kyvora::FaceInfo& a, const kyvora::FaceInfo& b) {
    auto bits = [](float x, float y) { return std::memcmp(&x, &y, sizeof(float)) == 0; };
    const bool same = a.faceID == b.faceID && a.hasFace == b.hasFace && a.isSmile == b.isSmile &&
                      a.isOpenEye == b.isOpenEye && a.isDecorous == b.isDecorous &&
                      a.isFacePosePositive == b.isFacePosePositive && a.isChild == b.isChild &&
                      bits(a.smileScore, b.smileScore) && bits(a.decorousScore, b.decorousScore) &&
                      bits(a.openEyeScore, b.openEyeScore) && bits(a.faceArea, b.faceArea) &&
                      bits(a.faceClarity, b.faceClarity) && a.faceWidth == b.faceWidth &&
                      bits(a.faceCenter[0], b.faceCenter[0]) && bits(a.faceCenter[1], b.faceCenter[1]) &&
                      std::memcmp(&a.faceBox, &b.faceBox, sizeof(KyBox)) == 0;
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "face " << a.faceID << " vs " << b.faceID;
}

}  // namespace kysample

#endif
