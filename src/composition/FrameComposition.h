// The measuring component of the per-frame assessment: face pose and face
// score, face clarity, intimacy and closeness, person truncation, and
// composition distances and mass statistics.
#ifndef KYVORA_COMPOSITION_FRAMECOMPOSITION_H
#define KYVORA_COMPOSITION_FRAMECOMPOSITION_H

#include <cstdint>

#include <kyvora/kyvora.h>

#include "assessment/FaceInfo.h"
#include "assessment/ObjectInfo.h"
#include "composition/GraphMatrix.h"
#include "config/ParamGroups.h"

namespace kyvora {

class FrameComposition {
public:
    FrameComposition();
    virtual ~FrameComposition();

    int32_t Init(int32_t cameraSceneMode);
    int32_t DeInit();
    // Copies the composition keys of the group; the roll centres for device
    // angles 90 and 180 are held negated.
    void SetParams(const IntegrateInfoAlgoParams& params);

    // ---- measures (declared with their implementations) ----

    // Parameter copies, named after their keys.
    int32_t facePosePitchBase;
    int32_t facePoseYawBase;
    int32_t facePoseRollBase0;
    int32_t facePoseRollBase90;   // held negated
    int32_t facePoseRollBase180;  // held negated
    int32_t facePoseRollBase270;
    int32_t facePosePitchRange;
    int32_t facePoseYawRange;
    int32_t facePoseRollRange;
    int32_t facePosePitchRangeMax;
    int32_t facePoseYawRangeMax;
    int32_t facePoseRollRangeMax;
    float facePositiveSmileMinThd;
    float facePositiveNoSmileLambda;
    float facePositiveNoSmileNoOpenEyeLambda;
    float facePositiveSmileNoOpenEyeLambda;
    float faceSideSmileMinThd;
    float faceSideLambda;
    float faceSideNoSmileLambda;
    float faceSideNoSmileNoOpenEyeLambda;
    float faceSideSmileNoOpenEyeLambda;
    float faceMainNoFacePenaltytermThd;
    float faceVaildNoMainPenaltytermThd;
    float faceNoVaildNoMainPenaltytermThd;
    int32_t faceStatusFirst;
    int32_t faceStatusSecond;
    int32_t faceStatusThird;
    float facePoseDecorousThd;
    float personTrunMarginH;
    float personTrunMarginW;
    float kPDisRatioFirst;
    float kPDisRatioSecond;
    float kPDisRatioThird;
    float kPConf;
    float smileConf;
    float animalFaceDecorousThd;

    int32_t mCameraSceneMode = -1;
    int32_t mFrameWidth = 0;
    int32_t mFrameHeight = 0;
    int32_t mPortraitType = 0;
    uint8_t mTruncationType[5] = {0, 0, 0, 0, 0};
    GraphMatrix mFaceGraphMatrix{};
    GraphMatrix mObjectGraphMatrix{};
    const float mFaceNumWeight[7] = {0.0f, 1.0f, 0.55f, 0.4f, 0.325f, 0.28f, 0.24f};
};

}  // namespace kyvora

#endif
