// Host stand-ins: an in-process property store with bionic's contract, and
// the device root under which the library's device paths are opened.
#include "kyvora_host.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#define KYH_EXPORT __attribute__((visibility("default")))

namespace {

constexpr size_t kPropNameMax = 256;  // longest accepted name, without NUL

// One mutex guards both the property map and the device root. Being function-local, all three are
// built on first use, so calls made during static initialisation still work.
std::mutex& Lock() {
    static std::mutex m;
    return m;
}

std::map<std::string, std::string>& Store() {
    static std::map<std::string, std::string> s;
    return s;
}

std::string& Root() {
    static std::string r;
    return r;
}

}  // namespace

extern "C" KYH_EXPORT int __system_property_get(const char* name, char* value) {
    if (value == nullptr) return 0;
    // Terminated before the lookup, so a null or unknown name still leaves an empty string in the
    // buffer.
    value[0] = '\0';
    if (name == nullptr) return 0;
    std::lock_guard<std::mutex> g(Lock());
    auto it = Store().find(name);
    if (it == Store().end()) return 0;
    size_t n = it->second.size();
    if (n > PROP_VALUE_MAX - 1) n = PROP_VALUE_MAX - 1;
    std::memcpy(value, it->second.data(), n);
    value[n] = '\0';
    return static_cast<int>(n);
}

extern "C" KYH_EXPORT int __system_property_set(const char* name, const char* value) {
    if (name == nullptr || value == nullptr) return -1;
    size_t nameLen = std::strlen(name);
    if (nameLen == 0 || nameLen > kPropNameMax) return -1;
    if (std::strlen(value) >= PROP_VALUE_MAX) return -1;
    std::lock_guard<std::mutex> g(Lock());
    // An empty value removes the entry; a later get returns 0 and an empty string, as for a name
    // never set.
    if (value[0] == '\0') {
        Store().erase(name);
    } else {
        Store()[name] = value;
    }
    return 0;
}

extern "C" KYH_EXPORT int kyvora_host_set_device_root(const char* dir) {
    std::lock_guard<std::mutex> g(Lock());
    if (dir == nullptr || dir[0] == '\0') {
        Root().clear();
        return 0;
    }
    if (dir[0] != '/') return -1;
    std::string r(dir);
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    // A bare "/" is stored as no root, since joining it would double the slash: "///" is trimmed
    // to "/", then cleared.
    Root() = (r == "/") ? std::string() : r;
    return 0;
}

extern "C" KYH_EXPORT int kyvora_host_device_path(const char* devicePath, char* out, size_t outSize) {
    if (devicePath == nullptr) return -1;
    std::string path;
    {
        std::lock_guard<std::mutex> g(Lock());
        // Plain joining, so devicePath must bring its own leading slash: "/tmp/r" and "/sys/a"
        // give "/tmp/r/sys/a".
        path = Root().empty() ? std::string(devicePath) : Root() + devicePath;
    }
    if (path.size() > 0x7fffffff) return -1;
    int len = static_cast<int>(path.size());
    // The length excludes the NUL, and a short buffer stays untouched: that 12-character path
    // needs outSize 13.
    if (out == nullptr || outSize < path.size() + 1) return len;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return len;
}
