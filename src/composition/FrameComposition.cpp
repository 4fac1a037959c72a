#define KY_LOG_TAG "FrameCompositionAlgo"
#include "composition/FrameComposition.h"

#include "api/Log.h"

namespace kyvora {

FrameComposition::FrameComposition() { SetParams(DefaultIntegrateInfoAlgoParams()); }

FrameComposition::~FrameComposition() = default;

int32_t FrameComposition::Init(int32_t cameraSceneMode) {
    mCameraSceneMode = cameraSceneMode;
    KY_LOGI(29, "FrameComposition cameraSceneMode %d %d.", cameraSceneMode, cameraSceneMode);
    return 1;
}

int32_t FrameComposition::DeInit() { return 1; }

void FrameComposition::SetParams(const IntegrateInfoAlgoParams& p) {
    facePosePitchBase = p.facePosePitchBase;
    facePoseYawBase = p.facePoseYawBase;
    facePoseRollBase0 = p.facePoseRollBase0;
    // Negating a value of INT32_MIN would overflow; that value keeps its sign.
    facePoseRollBase90 = (p.facePoseRollBase90 == INT32_MIN) ? INT32_MIN : -p.facePoseRollBase90;
    facePoseRollBase180 = (p.facePoseRollBase180 == INT32_MIN) ? INT32_MIN : -p.facePoseRollBase180;
    facePoseRollBase270 = p.facePoseRollBase270;
    facePosePitchRange = p.facePosePitchRange;
    facePoseYawRange = p.facePoseYawRange;
    facePoseRollRange = p.facePoseRollRange;
    facePosePitchRangeMax = p.facePosePitchRangeMax;
    facePoseYawRangeMax = p.facePoseYawRangeMax;
    facePoseRollRangeMax = p.facePoseRollRangeMax;
    facePositiveSmileMinThd = p.facePositiveSmileMinThd;
    facePositiveNoSmileLambda = p.facePositiveNoSmileLambda;
    facePositiveNoSmileNoOpenEyeLambda = p.facePositiveNoSmileNoOpenEyeLambda;
    facePositiveSmileNoOpenEyeLambda = p.facePositiveSmileNoOpenEyeLambda;
    faceSideSmileMinThd = p.faceSideSmileMinThd;
    faceSideLambda = p.faceSideLambda;
    faceSideNoSmileLambda = p.faceSideNoSmileLambda;
    faceSideNoSmileNoOpenEyeLambda = p.faceSideNoSmileNoOpenEyeLambda;
    faceSideSmileNoOpenEyeLambda = p.faceSideSmileNoOpenEyeLambda;
    faceMainNoFacePenaltytermThd = p.faceMainNoFacePenaltytermThd;
    faceVaildNoMainPenaltytermThd = p.faceVaildNoMainPenaltytermThd;
    faceNoVaildNoMainPenaltytermThd = p.faceNoVaildNoMainPenaltytermThd;
    faceStatusFirst = p.faceStatusFirst;
    faceStatusSecond = p.faceStatusSecond;
    faceStatusThird = p.faceStatusThird;
    facePoseDecorousThd = p.facePoseDecorousThd;
    personTrunMarginH = p.personTrunMarginH;
    personTrunMarginW = p.personTrunMarginW;
    kPDisRatioFirst = p.kPDisRatioFirst;
    kPDisRatioSecond = p.kPDisRatioSecond;
    kPDisRatioThird = p.kPDisRatioThird;
    kPConf = p.kPConf;
    smileConf = p.smileConf;
    animalFaceDecorousThd = p.animalFaceDecorousThd;
}

}  // namespace kyvora
