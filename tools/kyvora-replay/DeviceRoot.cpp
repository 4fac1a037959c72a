/*
 * Builds a temporary directory tree laid out like the device's file system, copies a configuration
 * and optionally a library into it, and makes it the host library's device root. The destructor
 * takes back what Create got done, even when Create stopped half way.
 */
#include "DeviceRoot.h"

#include <kyvora_host.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace replay {

namespace fs = std::filesystem;

std::string DeviceRoot::ConfigDevicePath(int32_t sceneMode) {
    return std::string("/odm/etc/camera/semanticEngine/Kyvora/") +
           (sceneMode == 72 ? "KYConfig_AC.xml" : "KYConfig_NN.xml");
}

bool DeviceRoot::Create(const std::string& config, const std::string& decryptLib, int32_t sceneMode,
                        std::string& error) {
    const char* tmpdir = std::getenv("TMPDIR");
    // A relative TMPDIR such as "work" is ignored, since the root must be an absolute path.
    std::string base = (tmpdir != nullptr && tmpdir[0] == '/') ? tmpdir : "/tmp";
    std::string templ = base + "/kyvora-replay-XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        error = "cannot create a temporary device root in " + base + ": " + std::strerror(errno);
        return false;
    }
    // Stored before the copies, so that a failed copy still leaves the destructor a directory to
    // remove.
    mRoot = name.data();
    std::error_code ec;
    auto place = [&](const std::string& from, const std::string& devicePath) {
        // Joined as strings because devicePath starts with a slash; path's own / operator would
        // drop mRoot.
        const fs::path to = fs::path(mRoot + devicePath);
        fs::create_directories(to.parent_path(), ec);
        if (!ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            error = "cannot copy '" + from + "' into the device root: " + ec.message();
            return false;
        }
        return true;
    };
    if (!place(config, ConfigDevicePath(sceneMode))) return false;
    if (!decryptLib.empty() && !place(decryptLib, "/vendor/lib64/libQuillet.so")) return false;
    if (kyvora_host_set_device_root(mRoot.c_str()) != 0) {
        error = "the library refused the device root " + mRoot;
        return false;
    }
    return true;
}

DeviceRoot::~DeviceRoot() {
    if (mRoot.empty()) return;
    // Detached first, so the library never points at a deleted tree.
    kyvora_host_set_device_root(nullptr);
    std::error_code ec;
    fs::remove_all(mRoot, ec);
}

}  // namespace replay
