#define KY_LOG_TAG "FrameInfoAssessmentAlgo"
#include "assessment/FrameInfoAssessment.h"

#include "api/Log.h"

namespace kyvora {

FrameInfoAssessment::FrameInfoAssessment() {
    const IntegrateInfoAlgoParams p = DefaultIntegrateInfoAlgoParams();
    effectivePersonBodyRatioMinFront = p.effectivePersonBodyRatioMinFront;
    effectivePersonFaceRatioMinFront = p.effectivePersonFaceRatioMinFront;
    effectivePersonFaceRatioMaxFront = p.effectivePersonFaceRatioMaxFront;
    effectiveAnimalFaceRatioMinFront = p.effectiveAnimalFaceRatioMinFront;
    effectiveAnimalFaceRatioMaxFront = p.effectiveAnimalFaceRatioMaxFront;
    effectivePersonBodyRatioMinBack = p.effectivePersonBodyRatioMinBack;
    effectivePersonFaceRatioMinBack = p.effectivePersonFaceRatioMinBack;
    effectivePersonFaceRatioMaxBack = p.effectivePersonFaceRatioMaxBack;
    effectiveAnimalFaceRatioMinBack = p.effectiveAnimalFaceRatioMinBack;
    effectiveAnimalFaceRatioMaxBack = p.effectiveAnimalFaceRatioMaxBack;
    centerMarginCheckeredNumW = p.centerMarginCheckeredNumW;
    centerMarginCheckeredNumH = p.centerMarginCheckeredNumH;
    centerObjectMarginCheckeredNumW = p.centerObjectMarginCheckeredNumW;
    centerObjectMarginCheckeredNumH = p.centerObjectMarginCheckeredNumH;
    cropMarginNumW = p.cropMarginNumW;
    cropMarginNumH = p.cropMarginNumH;
    objectCropMarginNumW = p.objectCropMarginNumW;
    objectCropMarginNumH = p.objectCropMarginNumH;
    centerMarginIllegalW = p.centerMarginIllegalW;
    centerMarginIllegalH = p.centerMarginIllegalH;
    cropMarginIllegalW = p.cropMarginIllegalW;
    cropMarginIllegalH = p.cropMarginIllegalH;
    mActionClsNum = p.actionClsNum;
    mActionAnimalClsNum = p.actionAnimalClsNum;
    const ActionConfList person = DefaultActionConfList();
    const ActionConfList animal = DefaultAnimalActionConfList();
    for (int i = 0; i < kConfListSize; ++i) {
        actionConfThd[i] = person.conf[i];
        animalActionConfThd[i] = animal.conf[i];
    }
    mainPersonNumMax = p.mainPersonNumMax;
    mainPersonNumMaxGP = p.mainPersonNumMaxGP;
    smileConf = p.smileConf;
    backAreaRatio = p.backAreaRatio;
    personTopK = p.personTopK;
    personBodyRatioMin = effectivePersonBodyRatioMinBack;
    personFaceRatioMin = effectivePersonFaceRatioMinBack;
    personFaceRatioMax = effectivePersonFaceRatioMaxBack;
    animalFaceRatioMin = effectiveAnimalFaceRatioMinBack;
    animalFaceRatioMax = effectiveAnimalFaceRatioMaxBack;
}

FrameInfoAssessment::~FrameInfoAssessment() = default;

int32_t FrameInfoAssessment::Init(int32_t cameraSceneMode) {
    int32_t ret = frameComposition.Init(cameraSceneMode);
    if (ret != 1) {
        KY_LOGE(27, "FrameComposition Init Error.");
        return 0;
    }
    mCameraSceneMode = cameraSceneMode;
    KY_LOGI(31, "FrameInfoAssessment cameraSceneMode %d %d.", cameraSceneMode, cameraSceneMode);
    return 1;
}

int32_t FrameInfoAssessment::DeInit() {
    int32_t ret = frameComposition.DeInit();
    if (ret != 1) {
        KY_LOGE(39, "FrameComposition DeInit error! %d", ret);
        return 0;
    }
    return 1;
}

void FrameInfoAssessment::SetParams(const IntegrateInfoAlgoParams& p) {
    effectivePersonBodyRatioMinFront = p.effectivePersonBodyRatioMinFront;
    effectivePersonFaceRatioMinFront = p.effectivePersonFaceRatioMinFront;
    effectivePersonFaceRatioMaxFront = p.effectivePersonFaceRatioMaxFront;
    effectiveAnimalFaceRatioMinFront = p.effectiveAnimalFaceRatioMinFront;
    effectiveAnimalFaceRatioMaxFront = p.effectiveAnimalFaceRatioMaxFront;
    effectivePersonBodyRatioMinBack = p.effectivePersonBodyRatioMinBack;
    effectivePersonFaceRatioMinBack = p.effectivePersonFaceRatioMinBack;
    effectivePersonFaceRatioMaxBack = p.effectivePersonFaceRatioMaxBack;
    effectiveAnimalFaceRatioMinBack = p.effectiveAnimalFaceRatioMinBack;
    effectiveAnimalFaceRatioMaxBack = p.effectiveAnimalFaceRatioMaxBack;
    centerMarginCheckeredNumW = p.centerMarginCheckeredNumW;
    centerMarginCheckeredNumH = p.centerMarginCheckeredNumH;
    centerObjectMarginCheckeredNumW = p.centerObjectMarginCheckeredNumW;
    centerObjectMarginCheckeredNumH = p.centerObjectMarginCheckeredNumH;
    cropMarginNumW = p.cropMarginNumW;
    cropMarginNumH = p.cropMarginNumH;
    objectCropMarginNumW = p.objectCropMarginNumW;
    objectCropMarginNumH = p.objectCropMarginNumH;
    centerMarginIllegalW = p.centerMarginIllegalW;
    centerMarginIllegalH = p.centerMarginIllegalH;
    cropMarginIllegalW = p.cropMarginIllegalW;
    cropMarginIllegalH = p.cropMarginIllegalH;
    mActionClsNum = p.actionClsNum;
    mActionAnimalClsNum = p.actionAnimalClsNum;
    mainPersonNumMax = p.mainPersonNumMax;
    mainPersonNumMaxGP = p.mainPersonNumMaxGP;
    smileConf = p.smileConf;
    backAreaRatio = p.backAreaRatio;
    personTopK = p.personTopK;
    frameComposition.SetParams(p);
}

void FrameInfoAssessment::SetActionConfLists(const ActionConfList& personList, const ActionConfList& animalList) {
    // The counts come from the configuration; never copy past the 25 places.
    for (int i = 0; i < mActionClsNum && i < kConfListSize; ++i) actionConfThd[i] = personList.conf[i];
    for (int i = 0; i < mActionAnimalClsNum && i < kConfListSize; ++i) animalActionConfThd[i] = animalList.conf[i];
}

void FrameInfoAssessment::SetSceneThemeParams(const CategoryMap& scenePriority, const CategoryMap& capture,
                                              const CategoryMap& themePriority) {
    if (&scenePriority != &sceneCategoryPriority) sceneCategoryPriority = scenePriority;
    if (&capture != &captureCapability) captureCapability = capture;
    if (&themePriority != &themeCategoryPriority) themeCategoryPriority = themePriority;
}

}  // namespace kyvora

namespace kyvora {

// Placeholder until the driver lands: assesses nothing.
int32_t FrameInfoAssessment::IntegrateInfoAssessment(AlgoInput& input, IntegrateInfo& info) {
    (void)input;
    (void)info;
    return 1;
}

}  // namespace kyvora
