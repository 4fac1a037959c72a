// The engine behind every handle: owns the parameter configuration, the
// per-frame assessment and the choose and compare rules, and keeps its own
// similarity thresholds and the two remembered values of the assist modes.
//
// The implementation is split by concern: Kyvora.cpp (lifecycle and
// parameter hand-over), KyvoraFrame.cpp (frame integration, average hash,
// similarity) and KyvoraModes.cpp (comparison and choose modes).
#ifndef KYVORA_ENGINE_KYVORA_H
#define KYVORA_ENGINE_KYVORA_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include <kyvora/kyvora.h>

#include "assessment/FrameInfoAssessment.h"
#include "compare/IntegrateInfoCompare.h"
#include "config/KYParamConfig.h"
#include "support/Status.h"

namespace kyvora {

extern const char* const kKyvoraVersion;  // KYVORA_VERSION_TEXT

// The remembered shutter-frame class of mode V1 when there is no reference:
// one above the assist classes.
constexpr int32_t kNoShutterLagCls = KY_ASSIST_CLS_NONE + 1;

class Kyvora {
public:
    Kyvora();
    virtual ~Kyvora();

    // 1 on success, 0 when a sub-object fails to start (those started before
    // it are torn down again).
    int32_t Init(int32_t cameraSceneMode);
    // Runs all three tear-downs; 1 only when all three answered 1.
    int32_t DeInit();

    // Frame integration: 1 success, 0 failure, -3 null pointer.
    int32_t IntegrateInfo(const AlgoInput* input, ::IntegrateInfo* integrateInfo);
    // 12x12 average hash of a luma plane: 0 on success, -1 on failure.
    static int32_t AHash12x12(const uint8_t* src, int32_t width, int32_t height, int32_t* hash);
    // AHash12x12's checks of its arguments, with its error line when they fail.
    static bool HashAccepted(const uint8_t* src, const int32_t* hash, int32_t width, int32_t height);
    // Near-duplicate judgement: 1 success, -3 null pointer.
    int32_t Similar(const ::IntegrateInfo* a, const ::IntegrateInfo* b, uint8_t* isSimilar, int32_t* distance,
                    bool useTimeInterval, bool relaxThreshold);

    // Comparison modes: *result -1 (A better) or 1; answer 1 or -3.
    int32_t AutoCompareV2(const ::IntegrateInfo* a, const ::IntegrateInfo* b, int32_t* result);
    int32_t AssistCompareV1(const ::IntegrateInfo* a, const ::IntegrateInfo* b, int32_t* result);
    int32_t AssistCompareV2(const ::IntegrateInfo* a, const ::IntegrateInfo* b, int32_t* result);
    int32_t Compare(const ::IntegrateInfo* a, const ::IntegrateInfo* b, int32_t* result);

    // Choose modes: answer 1 or -3.
    int32_t Choose(const ::IntegrateInfo* info, ChooseResult* result);
    int32_t ChooseFor99Shot(const ::IntegrateInfo* info, ChooseResult* result);
    int32_t ChooseFor99Video(const ::IntegrateInfo* info, ChooseResult* result);

    int64_t mSimTimeMin = 500;
    int64_t mSimTimeMax = 10000;
    int32_t mHammingDisThd = 40;
    int32_t mHammingDisThdAdd = 5;
    int32_t mDelSimThdAdd = 5;
    float mSimilarThd = 0.8f;
    float mSceneClarityWeight = 0.5f;
    float mSymmetryScoreThd = 50.0f;
    int32_t mCameraSceneMode = -1;
    bool mPrintParams = true;
    // Starts at kNoShutterLagCls, the value mode V1 stores when there is no reference.
    int32_t mShutterLagCls = kNoShutterLagCls;
    int64_t mShutterLagTime = 0;
    KYParamConfig mParamConfig;
    FrameInfoAssessment mFrameInfoAssessment;
    IntegrateInfoCompare mIntegrateInfoCompare;
    // The record every frame's input is copied into: one per engine, so a
    // frame allocates nothing for it. Zero when made; bytes a frame does not
    // copy keep what earlier frames left there.
    std::unique_ptr<AlgoInput> mInputCopy;
    // A frame whose read part of the input takes at least this many bytes is
    // copied whole; below it only the read part is copied.
    size_t mWholeCopyBytes = sizeof(AlgoInput) * 7 / 10;

    // Hands the loaded parameter set (or the default scene maps) to the
    // sub-objects. Called by Init; public so the hand-over can be tested.
    void GetKYXMLConfigParams();

    // ---- frame integration and similarity helpers (KyvoraFrame.cpp) ----
    // The private copy of the input for this call, in the engine's own record
    // (made by Init, or here when Init has not run). It takes the fixed
    // fields and the counts, then, by the counts it copied, the entries the
    // assessment reads (all ten person action entries with isSport); a frame
    // that reads most of the record gets all of it. No byte of the input is
    // read twice. A front-camera angle is turned by 180 degrees. Null after
    // an error line when it cannot be made. Calls on one engine do not overlap.
    AlgoInput* TakeInputCopy(const AlgoInput& input);
    // The frame facts of the copy into info, with isSymmetric and the cleared field.
    void CopyFrameFacts(const AlgoInput& copy, ::IntegrateInfo* info) const;
    // The debug line listing a finished record.
    static void LogIntegrateInfo(const ::IntegrateInfo& info);
    // Shifted hash distance of the two records' hashes.
    static int32_t HashDistanceOf(const ::IntegrateInfo& a, const ::IntegrateInfo& b);
    // The two rule sets of Similar; each answers isSimilar and writes
    // *distance only when it compares the hashes.
    uint8_t SimilarSceneMode72(const ::IntegrateInfo& a, const ::IntegrateInfo& b, int32_t* distance) const;
    uint8_t SimilarGeneral(const ::IntegrateInfo& a, const ::IntegrateInfo& b, int32_t* distance,
                           bool useTimeInterval, bool relaxThreshold) const;
};

}  // namespace kyvora

#endif
