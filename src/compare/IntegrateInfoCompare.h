// The rules that decide from IntegrateInfo records whether a frame is a
// keeper (choose) and which of two frames is better (compare).
#ifndef KYVORA_COMPARE_INTEGRATEINFOCOMPARE_H
#define KYVORA_COMPARE_INTEGRATEINFOCOMPARE_H

#include <cstdint>

#include <kyvora/kyvora.h>

#include "config/ParamGroups.h"

namespace kyvora {

class IntegrateInfoCompare {
public:
    IntegrateInfoCompare();
    virtual ~IntegrateInfoCompare();

    int32_t Init(int32_t cameraSceneMode);
    int32_t DeInit();
    void SetParams(const FrameChooseCompAlgoParams& params);
    void SetSceneMaps(const CategoryMap& sceneCategoryPriority, const CategoryMap& captureCapability,
                      const CategoryMap& themeCategoryPriority);

    // ---- choose and compare rules (declared with their implementations) ----

    // front set
    int32_t nightExpoTimeThdFront;
    int32_t nightLuxIndexThdFront;
    int32_t staticPersonExpoTimeThdFront;
    int32_t staticAnimalExpoTimeThdFront;
    int32_t staticSceneExpoTimeThdFront;
    int32_t actionPersonExpoTimeThdFront;
    int32_t actionAnimalExpoTimeThdFront;
    float clarityThdFront;
    float faceClarityThdFront;
    // back set
    int32_t nightExpoTimeThdBack;
    int32_t nightLuxIndexThdBack;
    int32_t staticPersonExpoTimeThdBack;
    int32_t staticAnimalExpoTimeThdBack;
    int32_t staticSceneExpoTimeThdBack;
    int32_t actionPersonExpoTimeThdBack;
    int32_t actionAnimalExpoTimeThdBack;
    float clarityThdBack;
    float faceClarityThdBack;
    // current set: scratch copies of the front or back values
    int32_t staticPersonExpoTimeThd = 0;
    int32_t staticAnimalExpoTimeThd = 0;
    int32_t staticSceneExpoTimeThd = 0;
    int32_t actionPersonExpoTimeThd = 0;
    int32_t actionAnimalExpoTimeThd = 0;
    int32_t nightExpoTimeThd = 0;
    int32_t nightLuxIndexThd = 0;
    float clarityThd = 0.0f;
    // mode thresholds
    float clarityThdShot;
    float clarityThdVideo;
    float faceClarityThd = 0.0f;  // scratch
    float faceScoreMin;
    float faceScoreScaleThd;
    int32_t closenessThd;
    float multiStdThd;
    float comMultStd;
    // compare thresholds
    int32_t clarityDiffThd;
    int32_t mainPersonDiffThd;
    int32_t vaildNoMainDiffThd;
    int32_t noVaildNoMainDiffThd;
    float faceScoreDiffThd;
    float compositionKPointDisDiffThd;
    float compositionCenterDisDiffThd;
    int32_t compositionTLineDisDiffThd;
    int32_t compositionDLineDisDiffThd;
    float compositionClosenessDiffThd;
    float compositionMultStdDiffThd;
    float actionScoreDiffThd;
    float sceneClarityWeight;
    float clsClarityWeight;
    float peopleClarityWeight;
    int32_t sameSceneClarityThd;

    CategoryMap SceneCategoryPriority;
    CategoryMap CaptureCapability;
    CategoryMap ThemeCategoryPriority;

    int32_t mCameraSceneMode = -1;
};

}  // namespace kyvora

#endif
