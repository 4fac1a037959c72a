// Reference decrypt component (libQuillet.so) for the host: DecryptFile
// answers the plain text of a configuration file stored in the format of
// QuilletFormat.h.
//
// Key location: the file named by the environment variable QUILLET_KEY_FILE
// when it is set and not empty, else "libQuillet.key" in the directory this
// component was loaded from. There is no built-in key.
//
// Contract: on success *buffer holds *size bytes of plain text (no NUL added)
// allocated with ::operator new(size), which the caller releases with the
// single-object ::operator delete. On any failure the answer is false and
// *buffer and *size are left as the caller set them.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "QuilletFormat.h"

#define QUILLET_EXPORT __attribute__((visibility("default")))

extern "C" QUILLET_EXPORT bool DecryptFile(const char* moduleName, const char* filePath, uint8_t** buffer,
                                           uint32_t* size);

namespace {

std::string KeyFilePath() {
    const char* env = std::getenv("QUILLET_KEY_FILE");
    if (env != nullptr && env[0] != '\0') return env;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DecryptFile), &info) == 0 || info.dli_fname == nullptr) return "";
    std::string self(info.dli_fname);
    size_t slash = self.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
    return dir + "/libQuillet.key";
}

}  // namespace

extern "C" QUILLET_EXPORT bool DecryptFile(const char* moduleName, const char* filePath, uint8_t** buffer,
                                           uint32_t* size) {
    if (moduleName == nullptr || filePath == nullptr || buffer == nullptr || size == nullptr) return false;
    try {
        const std::string keyPath = KeyFilePath();
        if (keyPath.empty()) return false;
        quillet::Key key{};
        std::string err;
        if (!quillet::ReadKeyFile(keyPath, key, err)) return false;
        std::vector<uint8_t> stored;
        std::vector<uint8_t> plain;
        bool ok = quillet::ReadFile(filePath, stored, quillet::kMaxFileSize, err) &&
                  quillet::Decrypt(stored.data(), stored.size(), key, plain, err);
        quillet::Wipe(key.data(), key.size());
        if (!ok) return false;
        // ::operator new never answers null for size 0, so an empty text is
        // still a buffer the caller owns.
        void* out = ::operator new(plain.size(), std::nothrow);
        if (out == nullptr) {
            quillet::Wipe(plain.data(), plain.size());
            return false;
        }
        if (!plain.empty()) std::memcpy(out, plain.data(), plain.size());
        quillet::Wipe(plain.data(), plain.size());
        *buffer = static_cast<uint8_t*>(out);
        *size = static_cast<uint32_t>(plain.size());
        return true;
    } catch (...) {
        return false;
    }
}
