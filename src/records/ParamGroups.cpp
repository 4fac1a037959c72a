/*
 * Builds the built-in parameter groups and returns them by value. Each function starts from a
 * zeroed or empty local and fills it by field name, so the order of the struct's fields does not
 * matter here. The three scalar groups get an explicit value for every field, the confidence lists
 * leave their tail at zero, and the scene maps come from LabelTables. No function depends on
 * another, so they may be called in any order.
 */
#include "records/ParamGroups.h"

#include "records/LabelTables.h"

namespace kyvora {

KyvoraBasicParams DefaultBasicParams() {
    // The braces zero the group first, so a field added to the struct but not assigned here reads
    // as 0 instead of an indeterminate value.
    KyvoraBasicParams p{};
    p.simTimeMin = 500;
    p.simTimeMax = 10000;
    p.hammingDisThd = 40;
    p.hammingDisThdAdd = 5;
    p.delSimThdAdd = 5;
    p.similarThd = 0.8f;
    p.symmetryScoreThd = 50.0f;
    return p;
}

IntegrateInfoAlgoParams DefaultIntegrateInfoAlgoParams() {
    IntegrateInfoAlgoParams p{};
    p.effectivePersonBodyRatioMinBack = 0.03654f;
    p.effectivePersonFaceRatioMinBack = 0.00227f;
    // Only the upper face ratios differ between the Back and Front sets: 0.25 here against 0.5
    // there, for persons and animals alike.
    p.effectivePersonFaceRatioMaxBack = 0.25f;
    p.effectiveAnimalFaceRatioMinBack = 0.00465f;
    p.effectiveAnimalFaceRatioMaxBack = 0.25f;
    p.effectivePersonBodyRatioMinFront = 0.03654f;
    p.effectivePersonFaceRatioMinFront = 0.00227f;
    p.effectivePersonFaceRatioMaxFront = 0.5f;
    p.effectiveAnimalFaceRatioMinFront = 0.00465f;
    p.effectiveAnimalFaceRatioMaxFront = 0.5f;
    p.centerMarginCheckeredNumW = 8.0f;
    p.centerMarginCheckeredNumH = 8.0f;
    p.centerObjectMarginCheckeredNumW = 6.0f;
    p.centerObjectMarginCheckeredNumH = 6.0f;
    p.cropMarginNumW = 15.0f;
    p.cropMarginNumH = 15.0f;
    p.objectCropMarginNumW = 10.0f;
    p.objectCropMarginNumH = 10.0f;
    p.centerMarginIllegalW = 15.0f;
    p.centerMarginIllegalH = 15.0f;
    p.cropMarginIllegalW = 30.0f;
    p.cropMarginIllegalH = 30.0f;
    p.actionClsNum = 8;
    p.actionAnimalClsNum = 1;
    p.mainPersonNumMax = 4;
    p.mainPersonNumMaxGP = 8;
    p.backAreaRatio = 0.4f;
    p.facePosePitchBase = 0;
    p.facePoseYawBase = 0;
    p.facePoseRollBase0 = 0;
    p.facePoseRollBase90 = 90;
    p.facePoseRollBase180 = 180;
    // Holds 90, the same as the 90 base, so the number in the field's name must not be read as its
    // value.
    p.facePoseRollBase270 = 90;
    // Each range lies below its Max partner: 20, 20 and 30 against 45.
    p.facePosePitchRange = 20;
    p.facePoseYawRange = 20;
    p.facePoseRollRange = 30;
    p.facePosePitchRangeMax = 45;
    p.facePoseYawRangeMax = 45;
    p.facePoseRollRangeMax = 45;
    p.facePositiveSmileMinThd = 0.95f;
    p.facePositiveNoSmileLambda = 0.4f;
    p.facePositiveNoSmileNoOpenEyeLambda = 0.1f;
    p.facePositiveSmileNoOpenEyeLambda = 0.4f;
    p.faceSideSmileMinThd = 0.8f;
    p.faceSideLambda = 0.7f;
    p.faceSideNoSmileLambda = 0.8f;
    p.faceSideNoSmileNoOpenEyeLambda = 0.2f;
    p.faceSideSmileNoOpenEyeLambda = 0.6f;
    p.faceMainNoFacePenaltytermThd = 0.5f;
    p.faceVaildNoMainPenaltytermThd = 0.3f;
    p.faceNoVaildNoMainPenaltytermThd = 0.1f;
    p.faceStatusFirst = 30;
    p.faceStatusSecond = 70;
    p.faceStatusThird = 100;
    p.facePoseDecorousThd = 0.7f;
    p.personTopK = 3;
    p.kPConf = 0.5f;
    p.smileConf = 0.8f;
    p.animalFaceDecorousThd = 0.5f;
    p.personTrunMarginH = 40.0f;
    p.personTrunMarginW = 40.0f;
    // These three ratios fall from first to third, unlike the faceStatus values, which rise from
    // 30 to 100.
    p.kPDisRatioFirst = 0.0667f;
    p.kPDisRatioSecond = 0.05f;
    p.kPDisRatioThird = 0.04f;
    return p;
}

FrameChooseCompAlgoParams DefaultFrameChooseCompAlgoParams() {
    FrameChooseCompAlgoParams p{};
    p.nightExpoTimeThdBack = 10000;
    p.nightLuxIndexThdBack = 310;
    p.staticPersonExpoTimeThdBack = 10000;
    p.staticAnimalExpoTimeThdBack = 10000;
    p.staticSceneExpoTimeThdBack = 10000;
    // Lies just above the static limit of 10000 in the Back set but well below the 20000 of the
    // Front set; the action limits themselves are the same in both.
    p.actionPersonExpoTimeThdBack = 10101;
    p.actionAnimalExpoTimeThdBack = 5000;
    p.nightExpoTimeThdFront = 10000;
    p.nightLuxIndexThdFront = 350;
    p.staticPersonExpoTimeThdFront = 20000;
    p.staticAnimalExpoTimeThdFront = 20000;
    p.staticSceneExpoTimeThdFront = 20000;
    p.actionPersonExpoTimeThdFront = 10101;
    p.actionAnimalExpoTimeThdFront = 5000;
    p.clarityThdBack = 60.0f;
    p.clarityThdFront = 50.0f;
    p.clarityThdShot = 50.0f;
    p.clarityThdVideo = 55.0f;
    p.faceClarityThdBack = 40.0f;
    p.faceClarityThdFront = 40.0f;
    p.faceScoreMin = 1.5f;
    p.faceScoreScaleThd = 0.6f;
    p.closenessThd = 350;
    p.multiStdThd = 0.3f;
    p.comMultStd = 0.24f;
    p.clarityDiffThd = 10;
    p.mainPersonDiffThd = 1;
    p.vaildNoMainDiffThd = 1;
    p.noVaildNoMainDiffThd = 2;
    p.faceScoreDiffThd = 0.15f;
    p.compositionKPointDisDiffThd = 0.15f;
    p.compositionCenterDisDiffThd = 0.2f;
    p.compositionTLineDisDiffThd = 15;
    p.compositionDLineDisDiffThd = 10;
    p.compositionClosenessDiffThd = 20.0f;
    p.compositionMultStdDiffThd = 0.08f;
    p.actionScoreDiffThd = 0.15f;
    p.sceneClarityWeight = 0.5f;
    p.clsClarityWeight = 0.5f;
    p.peopleClarityWeight = 0.5f;
    p.sameSceneClarityThd = 10;
    return p;
}

ActionConfList DefaultActionConfList() {
    ActionConfList l{};
    // Nine values fill places 0 to 8. The loop bound repeats the array length, so a longer array
    // needs both changed. Places 9 to 24 keep the zero from l{}.
    const float head[9] = {0.0f, 0.5f, 0.7f, 0.9f, 0.6f, 0.9f, 0.9f, 0.5f, 0.9f};
    for (int i = 0; i < 9; ++i) l.conf[i] = head[i];
    return l;
}

ActionConfList DefaultAnimalActionConfList() {
    ActionConfList l{};
    // Only places 0 to 2 are set, so reading place 3 gives 0.
    l.conf[0] = 0.7f;
    l.conf[1] = 0.7f;
    l.conf[2] = 0.7f;
    return l;
}

SceneThemeMaps DefaultSceneThemeMaps() {
    // Needs no braces, since the three maps construct themselves empty.
    SceneThemeMaps m;
    // Copies the table's contents, so edits to the result never reach the shared constant map.
    m.sceneCategoryPriority = LabelTables::DefaultScenePriority();
    m.captureCapability = LabelTables::DefaultCaptureCapability();
    m.themeCategoryPriority = LabelTables::DefaultThemePriority();
    return m;
}

}  // namespace kyvora
