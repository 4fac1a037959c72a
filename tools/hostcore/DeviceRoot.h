// A temporary device root: a directory standing for the device's file
// system, holding the configuration file (and the decrypt component and its
// key) where the library looks for them; removed again with the object.
#ifndef KYVORA_HOSTCORE_DEVICEROOT_H
#define KYVORA_HOSTCORE_DEVICEROOT_H

#include <cstdint>
#include <string>

namespace replay {

class DeviceRoot {
public:
    DeviceRoot() = default;
    DeviceRoot(const DeviceRoot&) = delete;
    DeviceRoot& operator=(const DeviceRoot&) = delete;
    ~DeviceRoot();

    // Makes an empty root under $TMPDIR (or /tmp); false with a reason.
    bool Make(std::string& error);
    // Copies a file, or writes text, to a device path inside the root.
    bool PlaceFile(const std::string& from, const std::string& devicePath, std::string& error);
    bool PlaceText(const std::string& text, const std::string& devicePath, std::string& error);
    // Makes this root the library's device root (process-wide).
    bool Activate(std::string& error);
    // Removes the root (and deactivates it); also done by the destructor.
    void Remove();

    // Make, then the configuration file for the scene mode as a copy of
    // config, optionally the decrypt component (and its key) as copies of
    // decryptLib (and keyFile), then Activate.
    bool Create(const std::string& config, const std::string& decryptLib, int32_t sceneMode, std::string& error,
                const std::string& keyFile = std::string());

    const std::string& Root() const { return mRoot; }
    // The device path of the configuration file for a scene mode:
    // .../KYConfig_AC.xml for the default mode, .../KYConfig_NN.xml else.
    static std::string ConfigDevicePath(int32_t sceneMode);
    // Where the library loads the decrypt component from, and where that
    // component looks for its key (beside itself).
    static const char* DecryptLibDevicePath();
    static const char* DecryptKeyDevicePath();

private:
    std::string mRoot;
    bool mActive = false;
};

}  // namespace replay

#endif
