// Face record built by the assessment driver for each face of a main person
// (and for main animals in the intimacy and closeness inputs), read by the
// face measures.
#ifndef KYVORA_RECORDS_FACEINFO_H
#define KYVORA_RECORDS_FACEINFO_H

#include <cstdint>

#include <kyvora/kyvora.h>

namespace kyvora {

struct FaceInfo {
    int32_t faceID = 0;
    uint8_t hasFace = 0;
    uint8_t isSmile = 0;
    uint8_t isOpenEye = 0;
    uint8_t isDecorous = 0;
    uint8_t isFacePosePositive = 0;
    uint8_t isChild = 0;
    float smileScore = 0.0f;
    float decorousScore = 0.0f;
    float openEyeScore = 0.0f;
    float faceArea = 0.0f;
    float faceClarity = 0.0f;
    int32_t faceWidth = 0;
    float faceCenter[2] = {0.0f, 0.0f};
    KyBox faceBox = {0, 0, 0, 0, 0};
};

}  // namespace kyvora

#endif
