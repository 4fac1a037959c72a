// The platform calls the library makes besides logging: system properties
// (bionic on Android, our host stand-in elsewhere) and the mapping of a device
// path to the path actually opened.
#ifndef KYVORA_SUPPORT_PLATFORM_H
#define KYVORA_SUPPORT_PLATFORM_H

#include <string>

#ifdef __ANDROID__
#include <sys/system_properties.h>
#else
#include "kyvora_host.h"
#endif

namespace kyvora {

// On Android the device path itself; on the host the path under the device
// root set with kyvora_host_set_device_root (unchanged when none is set).
std::string DevicePath(const std::string& devicePath);

}  // namespace kyvora

#endif
