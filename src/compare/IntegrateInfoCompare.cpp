// Holds the setup half of the comparer: the parameter group and the scene maps are copied in here,
// and the choose and compare rules read those copies on later calls.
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

void IntegrateInfoCompare::SetParams(const FrameChooseCompAlgoParams& p) { mParams = p; }

void IntegrateInfoCompare::SetSceneMaps(const SceneThemeMaps& maps) {
    // Passing the object's own maps back in changes nothing.
    if (&maps != &mSceneMaps) mSceneMaps = maps;
}

}  // namespace kyvora
