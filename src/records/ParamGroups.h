// The three scalar parameter groups, named after their configuration file
// sections. Fields are in file-key order and bear the file keys' names.
// A value-initialised group is all zero (the loader's starting state); the
// Default* functions give the built-in defaults every consumer starts from.
#ifndef KYVORA_RECORDS_PARAMGROUPS_H
#define KYVORA_RECORDS_PARAMGROUPS_H

#include <cstdint>
#include <map>

namespace kyvora {

// Sets the length of ActionConfList::conf, so valid places run from 0 to 24.
constexpr int kConfListSize = 25;

using CategoryMap = std::map<int32_t, int32_t>;

// No member has an initialiser, so a plain local declaration leaves the fields indeterminate.
// Write p{} to get zeroes, or start from the Default function's result.
struct KyvoraBasicParams {
    int32_t simTimeMin;
    int32_t simTimeMax;
    int32_t hammingDisThd;
    int32_t hammingDisThdAdd;
    int32_t delSimThdAdd;
    float similarThd;
    float symmetryScoreThd;
};

// The first ten fields are five Back limits followed by the same five Front limits. A limit added
// to one half needs its partner, and both need a value in DefaultIntegrateInfoAlgoParams, or they
// stay 0 there.
struct IntegrateInfoAlgoParams {
    float effectivePersonBodyRatioMinBack;
    float effectivePersonFaceRatioMinBack;
    float effectivePersonFaceRatioMaxBack;
    float effectiveAnimalFaceRatioMinBack;
    float effectiveAnimalFaceRatioMaxBack;
    float effectivePersonBodyRatioMinFront;
    float effectivePersonFaceRatioMinFront;
    float effectivePersonFaceRatioMaxFront;
    float effectiveAnimalFaceRatioMinFront;
    float effectiveAnimalFaceRatioMaxFront;
    float centerMarginCheckeredNumW;
    float centerMarginCheckeredNumH;
    float centerObjectMarginCheckeredNumW;
    float centerObjectMarginCheckeredNumH;
    float cropMarginNumW;
    float cropMarginNumH;
    float objectCropMarginNumW;
    float objectCropMarginNumH;
    float centerMarginIllegalW;
    float centerMarginIllegalH;
    float cropMarginIllegalW;
    float cropMarginIllegalH;
    int32_t actionClsNum;
    int32_t actionAnimalClsNum;
    int32_t mainPersonNumMax;
    int32_t mainPersonNumMaxGP;
    float backAreaRatio;
    // Pose bases and ranges are whole numbers; a fractional value assigned to one is cut toward
    // zero, so 20.5 becomes 20.
    int32_t facePosePitchBase;
    int32_t facePoseYawBase;
    int32_t facePoseRollBase0;
    int32_t facePoseRollBase90;
    int32_t facePoseRollBase180;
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
    int32_t personTopK;
    float kPConf;
    float smileConf;
    float animalFaceDecorousThd;
    float personTrunMarginH;
    float personTrunMarginW;
    float kPDisRatioFirst;
    float kPDisRatioSecond;
    float kPDisRatioThird;
};

// The exposure time and lux limits are seven Back fields followed by seven matching Front fields,
// all integers. Clarity has Shot and Video limits besides Back and Front, while face clarity has
// only the latter two.
struct FrameChooseCompAlgoParams {
    int32_t nightExpoTimeThdBack;
    int32_t nightLuxIndexThdBack;
    int32_t staticPersonExpoTimeThdBack;
    int32_t staticAnimalExpoTimeThdBack;
    int32_t staticSceneExpoTimeThdBack;
    int32_t actionPersonExpoTimeThdBack;
    int32_t actionAnimalExpoTimeThdBack;
    int32_t nightExpoTimeThdFront;
    int32_t nightLuxIndexThdFront;
    int32_t staticPersonExpoTimeThdFront;
    int32_t staticAnimalExpoTimeThdFront;
    int32_t staticSceneExpoTimeThdFront;
    int32_t actionPersonExpoTimeThdFront;
    int32_t actionAnimalExpoTimeThdFront;
    float clarityThdBack;
    float clarityThdFront;
    float clarityThdShot;
    float clarityThdVideo;
    float faceClarityThdBack;
    float faceClarityThdFront;
    float faceScoreMin;
    float faceScoreScaleThd;
    int32_t closenessThd;
    float multiStdThd;
    float comMultStd;
    int32_t clarityDiffThd;
    int32_t mainPersonDiffThd;
    int32_t vaildNoMainDiffThd;
    int32_t noVaildNoMainDiffThd;
    float faceScoreDiffThd;
    float compositionKPointDisDiffThd;
    float compositionCenterDisDiffThd;
    // The two line-distance differences are integers while the key-point and centre ones are
    // float; a fraction such as 0.15 would be stored here as 0.
    int32_t compositionTLineDisDiffThd;
    int32_t compositionDLineDisDiffThd;
    float compositionClosenessDiffThd;
    float compositionMultStdDiffThd;
    float actionScoreDiffThd;
    // The three weights default to 0.5 each and so add up to 1.5; the defaults are not shares of
    // one whole.
    float sceneClarityWeight;
    float clsClarityWeight;
    float peopleClarityWeight;
    int32_t sameSceneClarityThd;
};

// A confidence list of one action section (25 places).
struct ActionConfList {
    // A plain array with no stored length or bounds check: an index must stay below kConfListSize,
    // and a place holding 0 cannot be told from one that was not set.
    float conf[kConfListSize];
};

// The three scene maps of the "SceneThemeParams" section.
struct SceneThemeMaps {
    // The three maps need not share keys: by default id 118 has an entry in both priority maps but
    // none in captureCapability.
    CategoryMap sceneCategoryPriority;
    CategoryMap captureCapability;
    CategoryMap themeCategoryPriority;
};

// Reads no file and keeps no state: a later call gives the built-in values again, whatever was
// changed in an earlier result.
KyvoraBasicParams DefaultBasicParams();
IntegrateInfoAlgoParams DefaultIntegrateInfoAlgoParams();
FrameChooseCompAlgoParams DefaultFrameChooseCompAlgoParams();
ActionConfList DefaultActionConfList();
ActionConfList DefaultAnimalActionConfList();
// The built-in tables of the scene label vocabulary.
SceneThemeMaps DefaultSceneThemeMaps();

}  // namespace kyvora

#endif
