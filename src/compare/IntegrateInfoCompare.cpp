#define KY_LOG_TAG "IntegrateInfoCompareAlgo"
#include "compare/IntegrateInfoCompare.h"

#include "support/Log.h"

namespace kyvora {

IntegrateInfoCompare::IntegrateInfoCompare() { SetParams(DefaultFrameChooseCompAlgoParams()); }

IntegrateInfoCompare::~IntegrateInfoCompare() = default;

int32_t IntegrateInfoCompare::Init(int32_t cameraSceneMode) {
    mCameraSceneMode = cameraSceneMode;
    KY_LOGI(40, "IntegrateInfoCompare cameraSceneMode %d %d.", cameraSceneMode, cameraSceneMode);
    return kOk;
}

int32_t IntegrateInfoCompare::DeInit() { return kOk; }

void IntegrateInfoCompare::SetParams(const FrameChooseCompAlgoParams& p) {
    nightExpoTimeThdFront = p.nightExpoTimeThdFront;
    nightLuxIndexThdFront = p.nightLuxIndexThdFront;
    staticPersonExpoTimeThdFront = p.staticPersonExpoTimeThdFront;
    staticAnimalExpoTimeThdFront = p.staticAnimalExpoTimeThdFront;
    staticSceneExpoTimeThdFront = p.staticSceneExpoTimeThdFront;
    actionPersonExpoTimeThdFront = p.actionPersonExpoTimeThdFront;
    actionAnimalExpoTimeThdFront = p.actionAnimalExpoTimeThdFront;
    clarityThdFront = p.clarityThdFront;
    faceClarityThdFront = p.faceClarityThdFront;
    nightExpoTimeThdBack = p.nightExpoTimeThdBack;
    nightLuxIndexThdBack = p.nightLuxIndexThdBack;
    staticPersonExpoTimeThdBack = p.staticPersonExpoTimeThdBack;
    staticAnimalExpoTimeThdBack = p.staticAnimalExpoTimeThdBack;
    staticSceneExpoTimeThdBack = p.staticSceneExpoTimeThdBack;
    actionPersonExpoTimeThdBack = p.actionPersonExpoTimeThdBack;
    actionAnimalExpoTimeThdBack = p.actionAnimalExpoTimeThdBack;
    clarityThdBack = p.clarityThdBack;
    faceClarityThdBack = p.faceClarityThdBack;
    clarityThdShot = p.clarityThdShot;
    clarityThdVideo = p.clarityThdVideo;
    faceScoreMin = p.faceScoreMin;
    faceScoreScaleThd = p.faceScoreScaleThd;
    closenessThd = p.closenessThd;
    multiStdThd = p.multiStdThd;
    comMultStd = p.comMultStd;
    clarityDiffThd = p.clarityDiffThd;
    mainPersonDiffThd = p.mainPersonDiffThd;
    vaildNoMainDiffThd = p.vaildNoMainDiffThd;
    noVaildNoMainDiffThd = p.noVaildNoMainDiffThd;
    faceScoreDiffThd = p.faceScoreDiffThd;
    compositionKPointDisDiffThd = p.compositionKPointDisDiffThd;
    compositionCenterDisDiffThd = p.compositionCenterDisDiffThd;
    compositionTLineDisDiffThd = p.compositionTLineDisDiffThd;
    compositionDLineDisDiffThd = p.compositionDLineDisDiffThd;
    compositionClosenessDiffThd = p.compositionClosenessDiffThd;
    compositionMultStdDiffThd = p.compositionMultStdDiffThd;
    actionScoreDiffThd = p.actionScoreDiffThd;
    sceneClarityWeight = p.sceneClarityWeight;
    clsClarityWeight = p.clsClarityWeight;
    peopleClarityWeight = p.peopleClarityWeight;
    sameSceneClarityThd = p.sameSceneClarityThd;
}

void IntegrateInfoCompare::SetSceneMaps(const CategoryMap& scenePriority, const CategoryMap& capture,
                                        const CategoryMap& themePriority) {
    if (&scenePriority != &SceneCategoryPriority) SceneCategoryPriority = scenePriority;
    if (&capture != &CaptureCapability) CaptureCapability = capture;
    if (&themePriority != &ThemeCategoryPriority) ThemeCategoryPriority = themePriority;
}

}  // namespace kyvora
