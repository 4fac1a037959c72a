/*
 * Recreates absolute device paths below a temporary directory and points the library at it. Create
 * makes the directory, copies the files in and activates last, so the library is switched over
 * only once they are in place. A non-empty mRoot means that a directory is owned, and mActive that
 * the library was told to use it; Remove undoes both.
 */
#include "DeviceRoot.h"

#include <kyvora/kyvora.h>
#include <kyvora_host.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "FileUtil.h"

namespace replay {

namespace fs = std::filesystem;

std::string DeviceRoot::ConfigDevicePath(int32_t sceneMode) {
    return std::string("/odm/etc/camera/semanticEngine/Kyvora/") +
           (sceneMode == KY_SCENE_MODE_DEFAULT ? "KYConfig_AC.xml" : "KYConfig_NN.xml");
}

const char* DeviceRoot::DecryptLibDevicePath() { return "/vendor/lib64/libQuillet.so"; }
const char* DeviceRoot::DecryptKeyDevicePath() { return "/vendor/lib64/libQuillet.key"; }

bool DeviceRoot::Make(std::string& error) {
    // Drops a root made earlier, so one object owns at most one directory.
    Remove();
    const char* tmpdir = std::getenv("TMPDIR");
    // A relative TMPDIR is passed over, which keeps mRoot an absolute path.
    std::string base = (tmpdir != nullptr && tmpdir[0] == '/') ? tmpdir : "/tmp";
    std::string templ = base + "/kyvora-root-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer with a terminating
    // zero.
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        error = "cannot create a temporary device root in " + base + ": " + std::strerror(errno);
        return false;
    }
    mRoot = name.data();
    return true;
}

bool DeviceRoot::PlaceFile(const std::string& from, const std::string& devicePath, std::string& error) {
    std::error_code ec;
    // The strings are joined before the path is made, because the / operator of fs::path would
    // drop mRoot in front of an absolute devicePath. Make must have succeeded first: with an empty
    // mRoot this would name the host's own path.
    const fs::path to = fs::path(mRoot + devicePath);
    fs::create_directories(to.parent_path(), ec);
    if (!ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        error = "cannot copy '" + from + "' into the device root: " + ec.message();
        return false;
    }
    return true;
}

bool DeviceRoot::PlaceText(const std::string& text, const std::string& devicePath, std::string& error) {
    std::error_code ec;
    const fs::path to = fs::path(mRoot + devicePath);
    fs::create_directories(to.parent_path(), ec);
    if (ec) {
        error = "cannot create " + to.parent_path().string() + ": " + ec.message();
        return false;
    }
    return WriteText(to.string(), text, error);
}

bool DeviceRoot::Activate(std::string& error) {
    if (kyvora_host_set_device_root(mRoot.c_str()) != 0) {
        error = "the library refused the device root " + mRoot;
        return false;
    }
    mActive = true;
    return true;
}

bool DeviceRoot::Create(const std::string& config, const std::string& decryptLib, int32_t sceneMode,
                        std::string& error, const std::string& keyFile) {
    // After a failure in a later step the directory and the files copied so far stay until Remove
    // or the destructor.
    if (!Make(error)) return false;
    if (!PlaceFile(config, ConfigDevicePath(sceneMode), error)) return false;
    if (!decryptLib.empty() && !PlaceFile(decryptLib, DecryptLibDevicePath(), error)) return false;
    if (!keyFile.empty()) {
        if (!PlaceFile(keyFile, DecryptKeyDevicePath(), error)) return false;
        chmod((mRoot + DecryptKeyDevicePath()).c_str(), 0600);
    }
    return Activate(error);
}

void DeviceRoot::Remove() {
    if (mRoot.empty()) return;
    // The library lets go of the root before the directory disappears.
    if (mActive) kyvora_host_set_device_root(nullptr);
    mActive = false;
    // With an error code a failed deletion does not throw, which matters because the destructor
    // comes through here.
    std::error_code ec;
    fs::remove_all(mRoot, ec);
    mRoot.clear();
}

DeviceRoot::~DeviceRoot() { Remove(); }

}  // namespace replay
