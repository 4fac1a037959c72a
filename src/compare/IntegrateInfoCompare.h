// The rules that decide from IntegrateInfo records whether a frame is a
// keeper (choose) and which of two frames is better (compare).
#ifndef KYVORA_COMPARE_INTEGRATEINFOCOMPARE_H
#define KYVORA_COMPARE_INTEGRATEINFOCOMPARE_H

#include <cmath>
#include <cstdint>
#include <string>

#include <kyvora/kyvora.h>

#include "records/ParamGroups.h"
#include "support/Status.h"
#include "support/Tolerance.h"

namespace kyvora {

// Answer of an inner compare step that leaves the decision to the next one.
constexpr int32_t kUndecided = 0;

class IntegrateInfoCompare {
public:
    IntegrateInfoCompare();
    virtual ~IntegrateInfoCompare();

    int32_t Init(int32_t cameraSceneMode);
    int32_t DeInit();
    void SetParams(const FrameChooseCompAlgoParams& params);
    void SetSceneMaps(const SceneThemeMaps& maps);

    // ---- choose rules ----
    // Each answers 1, or -3 for a null record or result (or a failing scene
    // rule). A few paths answer 1 without writing the result.
    int32_t ChooseVantleFrame(const ::IntegrateInfo* integrateInfo, ChooseResult* result);
    int32_t ChooseVantleFrameFor99Shot(const ::IntegrateInfo* integrateInfo, ChooseResult* result);
    int32_t ChooseVantleFrameFor99Video(const ::IntegrateInfo* integrateInfo, ChooseResult* result);
    // Use the current threshold set chosen by the calling entry rule.
    int32_t ChooseInPersonScene(const ::IntegrateInfo* integrateInfo, ChooseResult* result);
    int32_t ChooseInAnimalScene(const ::IntegrateInfo* integrateInfo, ChooseResult* result);

    // ---- compare rules: -1 A better, 1 B better, 0 no decision, -3 null ----
    int32_t CompareVantleFrame(const ::IntegrateInfo* a, const ::IntegrateInfo* b, std::string& reasonText);
    int32_t CompareVantleFrameFor99(const ::IntegrateInfo* a, const ::IntegrateInfo* b, std::string& reasonText);
    int32_t CompareInSport(const ::IntegrateInfo* a, const ::IntegrateInfo* b, std::string& reasonText);
    int32_t CompareInStatic(const ::IntegrateInfo* a, const ::IntegrateInfo* b, std::string& reasonText);
    int32_t CompareComposition(const ::IntegrateInfo* a, const ::IntegrateInfo* b);
    // No null answer of its own: a null record gives 0 (no decision).
    int32_t CompareCompositionBaseMertic(const ::IntegrateInfo* a, const ::IntegrateInfo* b);
    // Weighted clarity and symmetry of two frames: -1 when A's score is
    // higher or ties within 1e-6, else 1.
    int32_t CompareReferClarity(float symmetryScoreA, float symmetryScoreB, float clarityA, float clarityB,
                                float weight) const;

    // Copies the current threshold set from the front or back values.
    void SelectThresholds(const ::IntegrateInfo* integrateInfo);
    // CaptureCapability holds sceneCls with the value 1.
    bool HasCaptureCapability(int32_t sceneCls) const;

    // The parameter group the rules read.
    FrameChooseCompAlgoParams mParams;
    // current set: scratch copies of the group's front or back values
    int32_t staticPersonExpoTimeThd = 0;
    int32_t staticAnimalExpoTimeThd = 0;
    int32_t staticSceneExpoTimeThd = 0;
    int32_t actionPersonExpoTimeThd = 0;
    int32_t actionAnimalExpoTimeThd = 0;
    int32_t nightExpoTimeThd = 0;
    int32_t nightLuxIndexThd = 0;
    float clarityThd = 0.0f;
    float faceClarityThd = 0.0f;
    // The scene maps (the rules read the scene priorities and capture capability).
    SceneThemeMaps mSceneMaps;

    int32_t mCameraSceneMode = -1;
};

}  // namespace kyvora

#endif
