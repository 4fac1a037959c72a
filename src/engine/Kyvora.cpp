// Brings the engine up and down and passes its settings on. Init makes the input record, starts
// the assessment, the comparison and the configuration in turn, and then has GetKYXMLConfigParams
// copy the loaded values into the engine's own thresholds and the first two objects. That
// hand-over comes last because it reads the configuration and writes to both of the others. DeInit
// undoes the three starts but leaves the input record and the thresholds as they are.
#define KY_LOG_TAG "KyvoraAlgo"
#include "engine/Kyvora.h"

#include <new>

#include "support/Log.h"

namespace kyvora {

const char* const kKyvoraVersion = KYVORA_VERSION_TEXT;

// Members are initialised in declaration order: thresholds first, then
// mParamConfig, mFrameInfoAssessment, mIntegrateInfoCompare; destruction
// runs in the reverse order.
Kyvora::Kyvora() = default;

Kyvora::~Kyvora() = default;

int32_t Kyvora::Init(int32_t cameraSceneMode) {
    mCameraSceneMode = cameraSceneMode;
    KY_LOGI(25, "Kyvora cameraSceneMode %d %d.", cameraSceneMode, cameraSceneMode);
    // A repeated Init reuses the record, which lives until the engine is destroyed. The nothrow
    // form turns a failed allocation into kFailed, at a point where no sub-object has been started
    // yet.
    if (mInputCopy == nullptr) {
        mInputCopy.reset(new (std::nothrow) AlgoInput());
        if (mInputCopy == nullptr) {
            KY_LOGE(120, "allocate input copy failed.");
            return kFailed;
        }
    }
    if (mFrameInfoAssessment.Init(cameraSceneMode) != kOk) {
        KY_LOGE(28, "FrameInfoAssessment Init Error.");
        return kFailed;
    }
    if (mIntegrateInfoCompare.Init(cameraSceneMode) != kOk) {
        KY_LOGE(33, "IntegrateInfoCompare Init Error.");
        mFrameInfoAssessment.DeInit();
        return kFailed;
    }
    if (mParamConfig.Init(cameraSceneMode) != kOk) {
        KY_LOGE(39, "KYParamConfig Init Error.");
        mFrameInfoAssessment.DeInit();
        mIntegrateInfoCompare.DeInit();
        return kFailed;
    }
    GetKYXMLConfigParams();
    KY_LOGI(45, "Kyvora Version %s.", kKyvoraVersion);
    return kOk;
}

void Kyvora::GetKYXMLConfigParams() {
    // Both flags must be 1. Otherwise only the default scene maps are handed over, the engine's
    // thresholds keep their present values (the header's defaults on a first Init), and Init still
    // returns kOk.
    if (mParamConfig.isInit == 1 && mParamConfig.isLoaded == 1) {
        if (mPrintParams) {
            mParamConfig.PrintParams();
        }
        const KyvoraBasicParams basic = mParamConfig.GetBasicParams();
        const IntegrateInfoAlgoParams integrate = mParamConfig.GetIntegrateInfoAlgoParams();
        const FrameChooseCompAlgoParams chooseComp = mParamConfig.GetFrameChooseCompAlgoParams();
        const ActionConfList personList = mParamConfig.GetActionAssAlgoParams();
        const ActionConfList animalList = mParamConfig.GetAnimalActionAssAlgoParams();
        const SceneThemeMaps maps = mParamConfig.GetSceneThemeParams();

        mSimTimeMin = static_cast<int64_t>(basic.simTimeMin);
        mSimTimeMax = static_cast<int64_t>(basic.simTimeMax);
        mHammingDisThd = basic.hammingDisThd;
        mHammingDisThdAdd = basic.hammingDisThdAdd;
        mDelSimThdAdd = basic.delSimThdAdd;
        mSimilarThd = basic.similarThd;
        mSymmetryScoreThd = basic.symmetryScoreThd;

        mFrameInfoAssessment.SetParams(integrate);
        mFrameInfoAssessment.SetActionConfLists(personList, animalList);
        mIntegrateInfoCompare.SetParams(chooseComp);
        mFrameInfoAssessment.SetSceneThemeParams(maps);
        mIntegrateInfoCompare.SetSceneMaps(maps);
        // The engine keeps its own copy of this weight, besides the one inside the set given to
        // the comparison object.
        mSceneClarityWeight = chooseComp.sceneClarityWeight;
        return;
    }
    const SceneThemeMaps maps = DefaultSceneThemeMaps();
    mFrameInfoAssessment.SetSceneThemeParams(maps);
    mIntegrateInfoCompare.SetSceneMaps(maps);
    KY_LOGE(96, "Kyvora Read XMLConfig Params Failure, Use Ordinary Params.");
}

int32_t Kyvora::DeInit() {
    // Only ever changed to kFailed, so a later success cannot hide an earlier error, and no
    // failure skips the remaining tear-downs.
    int32_t ok = kOk;
    int32_t ret = mFrameInfoAssessment.DeInit();
    if (ret != kOk) {
        KY_LOGE(53, "FrameInfoAssessment DeInit error! %d", ret);
        ok = kFailed;
    }
    ret = mIntegrateInfoCompare.DeInit();
    if (ret != kOk) {
        KY_LOGE(57, "IntegrateInfoCompare DeInit error! %d", ret);
        ok = kFailed;
    }
    ret = mParamConfig.DeInit();
    if (ret != kOk) {
        KY_LOGE(61, "KYParamConfig DeInit error! %d", ret);
        ok = kFailed;
    }
    return ok;
}

}  // namespace kyvora
