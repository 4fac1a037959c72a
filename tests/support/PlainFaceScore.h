// The average face score and the base score of a face written out in their
// first forms: the reference the face score tests hold the library against.
#ifndef KYVORA_TESTS_SUPPORT_PLAINFACESCORE_H
#define KYVORA_TESTS_SUPPORT_PLAINFACESCORE_H

#include <cmath>
#include <cstdint>

#include "composition/FrameComposition.h"
#include "records/FaceInfo.h"
#include "support/SafeMath.h"
#include "support/Tolerance.h"

namespace kysample {

// GetBaseFaceScore as first written, without its lines.
inline float PlainBaseFaceScore(const kyvora::IntegrateInfoAlgoParams& p, const kyvora::FaceInfo& face) {
    using kyvora::cmp::Reaches;
    if (face.hasFace == 0 || face.isDecorous == 0) return 0.0f;
    const bool smiling = Reaches(face.smileScore, p.smileConf);
    const float smileTerm = smiling ? face.smileScore : 0.0f;
    float openEyeTerm = 0.0f;
    if (face.isOpenEye != 0) {
        openEyeTerm = 1.0f;
    } else if (face.isFacePosePositive != 0) {
        // The second threshold counts only for a score that also reaches smileConf: with smileConf
        // 0.9 and facePositiveSmileMinThd 0.1, a score of 0.5 still takes the no-smile lambda.
        openEyeTerm = (smiling && Reaches(face.smileScore, p.facePositiveSmileMinThd))
                          ? p.facePositiveNoSmileLambda
                          : p.facePositiveNoSmileNoOpenEyeLambda;
    } else {
        openEyeTerm = (smiling && Reaches(face.smileScore, p.faceSideSmileMinThd)) ? p.faceSideSmileNoOpenEyeLambda
                                                                                   : p.faceSideNoSmileNoOpenEyeLambda;
    }
    // The parentheses fix the order of the float additions; another order could round differently.
    // Decorous 0.5, smile 0.75 and open eyes give 0.5 + (0.75 + 1) = 2.25.
    return face.decorousScore + (smileTerm + openEyeTerm);
}

// CalculateFaceAreaStd as first written, for n >= 1, without its line.
inline float PlainFaceAreaStd(const kyvora::FaceInfo* faces, int32_t n) {
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i) sum += faces[i].faceArea;
    const float mean = sum / static_cast<float>(n);
    float sq = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float diff = faces[i].faceArea - mean;
        // Squares and adds in double but rounds the running sum to float at each step; a sum kept
        // in double could differ in its last bits.
        sq = static_cast<float>(static_cast<double>(sq) + static_cast<double>(diff) * static_cast<double>(diff));
    }
    const float var = sq / static_cast<float>(n);
    const float sigma = std::sqrt(var);
    // The variance divides by n, so areas 1 and 3 give mean 2, sigma 1 and a limit of -1. No value
    // lies more than sqrt(n - 1) sigmas from the mean, so, rounding aside, a face can fall below
    // the limit only among more than 10.
    return mean - 3.0f * sigma;
}

// FrameAvgFaceScore as first written.
inline float PlainAvgFaceScore(kyvora::FrameComposition& fc, const kyvora::FaceInfo* faces, int32_t faceNum,
                               int32_t mainPersonCnt, int32_t validNoMainNum, int32_t noValidNoMainNum) {
    if (faces == nullptr || faceNum < 1) return 0.0f;
    const float areaThd = PlainFaceAreaStd(faces, faceNum);
    kyvora::FaceInfo kept[10];
    int32_t keptNum = 0;
    for (int32_t i = 0; i < faceNum && keptNum < 10; ++i) {
        const float area = faces[i].faceArea;
        // Equal areas give sigma 0 and a limit at the area itself, where the strict test fails;
        // the tolerance is what keeps those faces.
        if (area > areaThd || kyvora::cmp::Within(area - areaThd, kyvora::cmp::kFaceFilterTolerance)) {
            kept[keptNum++] = faces[i];
        }
    }
    float average = 0.0f;
    // The first face in the list sets the weight scale, kept or not. If its area isn't positive,
    // the average stays 0 and the penalties still apply.
    const float A = faces[0].faceArea;
    if (A > 0.0f && keptNum > 0) {
        float sum = 0.0f;
        float weightSum = 0.0f;
        for (int32_t i = 0; i < keptNum; ++i) {
            const float w = kept[i].faceArea / A;
            sum += w * PlainBaseFaceScore(fc.mParams, kept[i]);
            weightSum += w;
        }
        if (weightSum > 0.0f) average = sum / weightSum;
    }
    // Negative when faces outnumber main persons, which flips the sign of this term: 2 persons and
    // 3 faces give -1.
    const int32_t mainNoFace = kyvora::WrapSub(mainPersonCnt, faceNum);
    const float penalty = fc.mParams.faceMainNoFacePenaltytermThd * static_cast<float>(mainNoFace) +
                          fc.mParams.faceVaildNoMainPenaltytermThd * static_cast<float>(validNoMainNum) +
                          fc.mParams.faceNoVaildNoMainPenaltytermThd * static_cast<float>(noValidNoMainNum);
    return average - penalty;
}

}  // namespace kysample

#endif
