// The parameter set as read from the device's XML configuration file, and
// its loader. Its groups start at zero and mean nothing until isLoaded is 1.
#ifndef KYVORA_CONFIG_KYPARAMCONFIG_H
#define KYVORA_CONFIG_KYPARAMCONFIG_H

#include <cstdint>
#include <string>

#include "config/ParamGroups.h"

namespace kyvora {

class KYParamConfig {
public:
    KYParamConfig();
    virtual ~KYParamConfig();

    // Chooses the file by scene mode (72: AC file, else NN), loads it when it
    // can; answers 1 in every case. isLoaded tells whether the file was read
    // in full.
    int32_t Init(int32_t cameraSceneMode);
    int32_t DeInit();
    // Writes every parameter as debug lines (only with printLog on).
    void PrintParams();

    bool IsXMLConfigLoaded() const { return isLoaded == 1 && isInit == 1; }
    KyvoraBasicParams GetBasicParams() const { return basicParams; }
    IntegrateInfoAlgoParams GetIntegrateInfoAlgoParams() const { return integrateInfoParams; }
    FrameChooseCompAlgoParams GetFrameChooseCompAlgoParams() const { return frameChooseCompParams; }
    ActionConfList GetActionAssAlgoParams() const { return confList; }
    ActionConfList GetAnimalActionAssAlgoParams() const { return animalConfList; }
    void GetSceneThemeParams(CategoryMap& scenePriority, CategoryMap& capture, CategoryMap& themePriority) const {
        scenePriority = SceneCategoryPriority;
        capture = CaptureCapability;
        themePriority = ThemeCategoryPriority;
    }

    int32_t cameraSceneMode = -1;
    int32_t isLoaded = 0;
    int32_t isInit = 0;
    std::string configPath = "/odm/etc/camera/semanticEngine/Kyvora/";
    std::string configFileAC = "KYConfig_AC.xml";
    std::string configFileNN = "KYConfig_NN.xml";
    KyvoraBasicParams basicParams{};
    IntegrateInfoAlgoParams integrateInfoParams{};
    FrameChooseCompAlgoParams frameChooseCompParams{};
    ActionConfList confList{};
    ActionConfList animalConfList{};
    CategoryMap SceneCategoryPriority;
    CategoryMap CaptureCapability;
    CategoryMap ThemeCategoryPriority;
};

}  // namespace kyvora

#endif
