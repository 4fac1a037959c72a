#define KY_LOG_TAG "KyvoraParamConfig"
#include "config/KYParamConfig.h"

#include "api/Log.h"
#include "support/Platform.h"

namespace kyvora {

KYParamConfig::KYParamConfig() = default;

KYParamConfig::~KYParamConfig() = default;

int32_t KYParamConfig::Init(int32_t mode) {
    cameraSceneMode = mode;
    KY_LOGD(49, "KYParamConfig cameraSceneMode %d %d.", mode, mode);
    configPath += (mode == 72) ? configFileAC : configFileNN;
    KY_LOGI(55, "KYParamConfig config file path %s.", DevicePath(configPath).c_str());
    // Reading the file is not built yet: the engine runs on its defaults.
    isLoaded = 0;
    isInit = 1;
    return 1;
}

int32_t KYParamConfig::DeInit() { return 1; }

void KYParamConfig::PrintParams() {}

}  // namespace kyvora
