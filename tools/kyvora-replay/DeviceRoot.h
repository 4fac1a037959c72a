// A temporary device root holding a configuration file where the library
// looks for it, removed again when the object goes.
#ifndef KYVORA_REPLAY_DEVICEROOT_H
#define KYVORA_REPLAY_DEVICEROOT_H

#include <cstdint>
#include <string>

namespace replay {

class DeviceRoot {
public:
    DeviceRoot() = default;
    DeviceRoot(const DeviceRoot&) = delete;
    DeviceRoot& operator=(const DeviceRoot&) = delete;
    ~DeviceRoot();

    // Lays out <root>/odm/etc/camera/semanticEngine/Kyvora/KYConfig_AC.xml
    // (scene mode 72) or KYConfig_NN.xml (every other mode) as a copy of
    // config, and optionally <root>/vendor/lib64/libQuillet.so as a copy of
    // decryptLib, then makes root the library's device root.
    bool Create(const std::string& config, const std::string& decryptLib, int32_t sceneMode, std::string& error);
    const std::string& Root() const { return mRoot; }
    // The device path of the configuration file for a scene mode.
    static std::string ConfigDevicePath(int32_t sceneMode);

private:
    std::string mRoot;
};

}  // namespace replay

#endif
