/*
 * Maps a device path to the path to open, on the host by asking for the length first and then
 * fetching the text.
 */
#include "support/Platform.h"

#include <vector>

namespace kyvora {

std::string DevicePath(const std::string& devicePath) {
#ifdef __ANDROID__
    return devicePath;
#else
    int need = kyvora_host_device_path(devicePath.c_str(), nullptr, 0);
    if (need < 0) return devicePath;
    std::vector<char> buf(static_cast<size_t>(need) + 1);
    // A length that differs from the first answer falls back to the input path.
    if (kyvora_host_device_path(devicePath.c_str(), buf.data(), buf.size()) != need) return devicePath;
    return std::string(buf.data(), static_cast<size_t>(need));
#endif
}

}  // namespace kyvora
