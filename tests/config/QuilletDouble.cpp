// Test double of the decrypt component. Its answer is set through the
// environment (read at every call):
//   QUILLET_DOUBLE_MODE   refuse | empty | text | nullbuf | bit2 | bit3
//   QUILLET_DOUBLE_TEXT   file whose bytes "text" and "bit3" hand out
//   QUILLET_DOUBLE_TRACE  file to which each call appends one line:
//                         module|path|buffer preset null|size preset 0
// Handed-out buffers are allocated with ::operator new(size), exactly size
// bytes with no NUL after them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#define DOUBLE_EXPORT __attribute__((visibility("default")))

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

bool ReadAll(const std::string& path, std::string& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
    std::fclose(f);
    return true;
}

}  // namespace

// Declared with a byte answer so the "only the lowest bit counts" cases can
// answer 2 and 3.
extern "C" DOUBLE_EXPORT unsigned char DecryptFile(const char* moduleName, const char* filePath, uint8_t** buffer,
                                                   uint32_t* size) {
    const std::string trace = Env("QUILLET_DOUBLE_TRACE");
    if (!trace.empty()) {
        FILE* t = std::fopen(trace.c_str(), "a");
        if (t != nullptr) {
            std::fprintf(t, "%s|%s|%d|%d\n", moduleName ? moduleName : "(null)", filePath ? filePath : "(null)",
                         buffer != nullptr && *buffer == nullptr, size != nullptr && *size == 0);
            std::fclose(t);
        }
    }
    const std::string mode = Env("QUILLET_DOUBLE_MODE");
    if (mode == "refuse") return 0;
    if (mode == "bit2") return 2;
    if (mode == "empty") {
        *buffer = static_cast<uint8_t*>(::operator new(0));
        *size = 0;
        return 1;
    }
    if (mode == "nullbuf") {
        *buffer = nullptr;
        *size = 5;
        return 1;
    }
    if (mode == "text" || mode == "bit3") {
        std::string text;
        if (!ReadAll(Env("QUILLET_DOUBLE_TEXT"), text)) return 0;
        uint8_t* out = static_cast<uint8_t*>(::operator new(text.size()));
        std::memcpy(out, text.data(), text.size());
        *buffer = out;
        *size = static_cast<uint32_t>(text.size());
        return mode == "bit3" ? 3 : 1;
    }
    return 0;
}
