// The parameter set as read from the device's XML configuration file, and
// its loader. Its groups start at zero and mean nothing until isLoaded is 1.
//
// The implementation is split: KYParamConfig.cpp (Init, the decrypt path and
// the two parse paths) and KYParamConfigReaders.cpp (the document walk, the
// section readers, the text conversions and the print-out).
#ifndef KYVORA_CONFIG_KYPARAMCONFIG_H
#define KYVORA_CONFIG_KYPARAMCONFIG_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "records/ParamGroups.h"
#include "support/Status.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace kyvora {

// Device path of the decrypt component and the name of its one function.
extern const char* const kDecryptLibPath;  // "/vendor/lib64/libQuillet.so"
extern const char* const kDecryptSymbol;   // "DecryptFile"

// The decrypt component's function. Only the lowest bit of the answer counts
// (declared as a byte so any answer the component gives can be read).
using DecryptFileFn = unsigned char (*)(const char* moduleName, const char* filePath, uint8_t** buffer,
                                        uint32_t* size);

// One key of a scalar section: its file name and the group field it fills
// (exactly one of the two member pointers is set).
template <class Group>
struct ParamKey {
    const char* name;
    int32_t Group::*intField;
    float Group::*floatField;
};

template <class Group>
struct ParamKeyTable {
    const ParamKey<Group>* keys;
    size_t count;
};

// The keys of each scalar section in reading order.
ParamKeyTable<KyvoraBasicParams> BasicParamKeys();
ParamKeyTable<IntegrateInfoAlgoParams> IntegrateInfoParamKeys();
ParamKeyTable<FrameChooseCompAlgoParams> FrameChooseCompParamKeys();

// Element text to int: leading blanks, optional sign, decimal digits; the
// first other character ends the number, no digits give 0. Saturates at the
// 32-bit range. *clean (when given) tells whether the whole text, up to
// trailing blanks, was the number.
int32_t ConfigTextToInt(const char* text, bool* clean = nullptr);
// Element text to float, like strtof on the leading part. Text without a
// number (NaN included) gives 0; a magnitude beyond the float range
// saturates at +-FLT_MAX. *clean as above.
float ConfigTextToFloat(const char* text, bool* clean = nullptr);

class KYParamConfig {
public:
    KYParamConfig();
    virtual ~KYParamConfig();

    // Chooses the file by scene mode (KY_SCENE_MODE_DEFAULT: AC file, else NN), loads it through
    // the decrypt component or as plain XML; answers 1 in every case.
    // isLoaded tells whether the file was read in full.
    int32_t Init(int32_t cameraSceneMode);
    int32_t DeInit();
    // Debug print-out of selected parameters (only with printLog on).
    void PrintParams();

    bool IsXMLConfigLoaded() const { return isLoaded == 1 && isInit == 1; }
    KyvoraBasicParams GetBasicParams() const { return basicParams; }
    IntegrateInfoAlgoParams GetIntegrateInfoAlgoParams() const { return integrateInfoParams; }
    FrameChooseCompAlgoParams GetFrameChooseCompAlgoParams() const { return frameChooseCompParams; }
    ActionConfList GetActionAssAlgoParams() const { return confList; }
    ActionConfList GetAnimalActionAssAlgoParams() const { return animalConfList; }
    SceneThemeMaps GetSceneThemeParams() const { return sceneThemeMaps; }

    // ---- loading steps (KYParamConfig.cpp) ----
    // Asks the decrypt component for the plain text of the file at path.
    // 1 with *buffer (owned by the caller, release with ReleaseDecryptBuffer)
    // and *size set, else 0.
    int32_t GetDecryptBuffer(const std::string& path, uint8_t** buffer, uint32_t* size);
    // Releases a buffer handed out by the decrypt component (single-object
    // deallocation, as the component's contract requires). Null is ignored.
    static void ReleaseDecryptBuffer(uint8_t* buffer);
    // Parses exactly size bytes and walks the document; 1 or 0.
    int32_t GetXMLConfigDecrypt(const uint8_t* buffer, uint32_t size);
    // Loads the plain file at path and walks it; 1 or 0.
    int32_t GetXMLConfigOrigin(const std::string& path);

    // ---- document walk and readers (KYParamConfigReaders.cpp) ----
    // Resets the parameter block, then reads the six sections in order;
    // 1 when all six were read.
    int32_t ReadConfigXml(const tinyxml2::XMLDocument& doc);
    // True when elt exists and is named name; else logs the name.
    static bool CheckConfigValue(const tinyxml2::XMLElement* elt, const char* name);
    int32_t ReadBasicParams(const tinyxml2::XMLElement* section);
    int32_t ReadIntegrateInfoAlgoParams(const tinyxml2::XMLElement* section);
    int32_t ReadFrameChooseCompAlgoParams(const tinyxml2::XMLElement* section);
    int32_t ReadActionAssAlgoParams(const tinyxml2::XMLElement* section);
    int32_t ReadAnimalActionAssAlgoParams(const tinyxml2::XMLElement* section);
    int32_t ReadSceneThemeParams(const tinyxml2::XMLElement* section);
    static void ReadCategoryMap(const tinyxml2::XMLElement* elt, const std::map<int32_t, std::string>& labels,
                                CategoryMap& map);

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
    SceneThemeMaps sceneThemeMaps;

private:
    void ResetParams();
};

}  // namespace kyvora

#endif
