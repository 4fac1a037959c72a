// Subject record (person, animal or other object) built by the assessment
// driver and completed by the truncation and composition measures.
#ifndef KYVORA_RECORDS_OBJECTINFO_H
#define KYVORA_RECORDS_OBJECTINFO_H

#include <cstdint>

#include <kyvora/kyvora.h>

namespace kyvora {

// Indices of ObjectInfo::truncationType.
enum TruncationIndex { kTruncHead = 0, kTruncAnkle = 1, kTruncKnee = 2, kTruncElbow = 3, kTruncWrist = 4 };

struct ObjectInfo {
    int32_t objectID = 0;
    int32_t objectCls = 0;
    int32_t otherValue = 0;  // 32-bit value carried along from the other-object list
    uint8_t hasFace = 0;
    uint8_t hasBody = 0;
    uint8_t isFaceDecorous = 0;
    uint8_t isOpenEye = 0;
    int32_t faceWidth = 0;
    float faceArea = 0.0f;
    float bodyArea = 0.0f;
    KyBox faceBox = {0, 0, 0, 0, 0};
    KyBox bodyBox = {0, 0, 0, 0, 0};
    KyKeyPoint bodyKPoints[KY_BODY_KPOINT_NUM] = {};
    int32_t portraitType = 0;
    uint8_t truncationType[5] = {0, 0, 0, 0, 0};
    float massPoint[2] = {0.0f, 0.0f};
    // Composition distances of this subject (written by the composition measures).
    float interestPointsDis[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float centerDis = 0.0f;
    float thirdLinesDis[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float diagonalLinesDis[2] = {0.0f, 0.0f};
};

}  // namespace kyvora

#endif
