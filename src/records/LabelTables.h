// The constant vocabulary of scene classes and themes: labels that name them
// in the configuration file, and the built-in priority and capability maps
// used when no file was read. Built once, never changed.
#ifndef KYVORA_RECORDS_LABELTABLES_H
#define KYVORA_RECORDS_LABELTABLES_H

#include <cstdint>
#include <map>
#include <string>

namespace kyvora {

class LabelTables {
public:
    static const std::map<int32_t, std::string>& SceneLabels();
    static const std::map<int32_t, std::string>& ThemeLabels();
    static const std::map<int32_t, int32_t>& DefaultScenePriority();
    static const std::map<int32_t, int32_t>& DefaultCaptureCapability();
    static const std::map<int32_t, int32_t>& DefaultThemePriority();
};

// Scene class ids that rules single out.
constexpr int32_t kSceneChild = 107;
constexpr int32_t kSceneCasual = 118;
constexpr int32_t kSceneDynamicRhythm = 119;
constexpr int32_t kSceneRelaxedCheerful = 120;
constexpr int32_t kSceneLittleSad = 121;

}  // namespace kyvora

#endif
