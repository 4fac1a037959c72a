#define KY_LOG_TAG "KyvoraParamConfig"
#include "config/KYParamConfig.h"

#include <dlfcn.h>
#include <tinyxml2.h>

#include <new>

#include "support/Log.h"
#include "support/Platform.h"

namespace kyvora {

const char* const kDecryptLibPath = "/vendor/lib64/libQuillet.so";
const char* const kDecryptSymbol = "DecryptFile";

namespace {

// Closes the decrypt component on every way out of GetDecryptBuffer.
class LibraryHandle {
public:
    explicit LibraryHandle(void* h) : mHandle(h) {}
    ~LibraryHandle() {
        if (mHandle != nullptr) dlclose(mHandle);
    }
    LibraryHandle(const LibraryHandle&) = delete;
    LibraryHandle& operator=(const LibraryHandle&) = delete;
    void* get() const { return mHandle; }

private:
    void* mHandle;
};

// Owns a buffer handed out by the decrypt component.
class DecryptBuffer {
public:
    DecryptBuffer() = default;
    ~DecryptBuffer() { KYParamConfig::ReleaseDecryptBuffer(mData); }
    DecryptBuffer(const DecryptBuffer&) = delete;
    DecryptBuffer& operator=(const DecryptBuffer&) = delete;
    uint8_t* mData = nullptr;
    uint32_t mSize = 0;
};

}  // namespace

KYParamConfig::KYParamConfig() = default;

KYParamConfig::~KYParamConfig() = default;

int32_t KYParamConfig::Init(int32_t mode) {
    cameraSceneMode = mode;
    KY_LOGD(49, "KYParamConfig cameraSceneMode %d %d.", mode, mode);
    configPath += (mode == KY_SCENE_MODE_DEFAULT) ? configFileAC : configFileNN;
    // The path actually opened (on the host, under the device root).
    const std::string path = DevicePath(configPath);
    KY_LOGI(55, "KYParamConfig config file path %s.", path.c_str());

    int32_t outcome = kFailed;
    DecryptBuffer decrypted;
    if (GetDecryptBuffer(path, &decrypted.mData, &decrypted.mSize) == kOk) {
        if (GetXMLConfigDecrypt(decrypted.mData, decrypted.mSize) == kOk) {
            outcome = kOk;
        } else {
            KY_LOGE(76, "GetXMLConfigDecrypt Fail! Load noEncypt xml");
            if (GetXMLConfigOrigin(path) == kOk) {
                outcome = kOk;
            } else {
                KY_LOGE(79, "Load xml error!");
            }
        }
    } else {
        KY_LOGW(64, "GetDecryptBuffer Fail! Load noEncypt xml");
        if (GetXMLConfigOrigin(path) == kOk) {
            outcome = kOk;
        } else {
            KY_LOGE(67, "Load xml error!");
        }
    }
    isLoaded = outcome;
    isInit = 1;
    if (outcome == kOk) {
        KY_LOGI(90, "Load xml success!");
    }
    return kOk;  // the decrypted buffer is released on the way out
}

int32_t KYParamConfig::DeInit() { return kOk; }

int32_t KYParamConfig::GetDecryptBuffer(const std::string& path, uint8_t** buffer, uint32_t* size) {
    if (buffer == nullptr || size == nullptr) return kFailed;
    *buffer = nullptr;
    *size = 0;
    const std::string libPath = DevicePath(kDecryptLibPath);
    LibraryHandle lib(dlopen(libPath.c_str(), RTLD_NOW));
    if (lib.get() == nullptr) {
        KY_LOGW(142, "dlopen failed: %s ", libPath.c_str());
        return kFailed;
    }
    void* sym = dlsym(lib.get(), kDecryptSymbol);
    if (sym == nullptr) {
        KY_LOGW(150, "dlsym failed: %s ", kDecryptSymbol);
        return kFailed;
    }
    DecryptFileFn decryptFile = reinterpret_cast<DecryptFileFn>(sym);
    KY_LOGI(153, "GetrQuilletInterface Sucess.");

    uint8_t* out = nullptr;
    uint32_t outSize = 0;
    const unsigned char ok = decryptFile(KY_LOG_MODULE, path.c_str(), &out, &outSize);
    if ((ok & 1u) == 0) {
        // A refusing component keeps whatever it may have put into out.
        KY_LOGW(158, "DecryptFile %s Failed!,", path.c_str());
        return kFailed;
    }
    KY_LOGI(161, "Decrypt %s Sucess. Ptr:%p Size:%u", path.c_str(), static_cast<void*>(out), outSize);
    *buffer = out;
    *size = outSize;
    return kOk;  // the heap buffer outlives the component, closed by lib
}

void KYParamConfig::ReleaseDecryptBuffer(uint8_t* buffer) {
    // Single-object deallocation: the component allocates with the matching
    // ::operator new(size). A delete expression on a byte pointer would pass
    // a size of 1 to the sized deallocation function, which is wrong for a
    // block of many bytes.
    ::operator delete(static_cast<void*>(buffer));
}

int32_t KYParamConfig::GetXMLConfigDecrypt(const uint8_t* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) {
        KY_LOGW(121, "GetXMLConfigDecrypt Fail. Please check Input. xmlBuffer:%p, bufferLen:%lu",
                static_cast<const void*>(buffer), static_cast<unsigned long>(size));
        return kFailed;
    }
    try {
        tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
        if (doc.Parse(reinterpret_cast<const char*>(buffer), static_cast<size_t>(size)) != tinyxml2::XML_SUCCESS) {
            KY_LOGE(127, "load KYParamConfig config file path fail!");
            return kFailed;
        }
        if (ReadConfigXml(doc) != kOk) {
            KY_LOGE(131, "GetXMLConfigDecrypt Fail.");
            return kFailed;
        }
    } catch (const std::bad_alloc&) {
        // Out of memory while parsing: the text counts as unreadable.
        KY_LOGE(127, "load KYParamConfig config file path fail!");
        return kFailed;
    }
    return kOk;
}

int32_t KYParamConfig::GetXMLConfigOrigin(const std::string& path) {
    try {
        tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
        if (doc.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) {
            KY_LOGE(108, "load KYParamConfig config file path fail!");
            return kFailed;
        }
        if (ReadConfigXml(doc) != kOk) {
            KY_LOGE(112, "GetXMLConfig Fail.");
            return kFailed;
        }
    } catch (const std::bad_alloc&) {
        KY_LOGE(108, "load KYParamConfig config file path fail!");
        return kFailed;
    }
    return kOk;
}

}  // namespace kyvora
