// The configuration reader on arbitrary bytes, through the decrypted-buffer
// path (the buffer a decrypt component hands back: any bytes, no NUL at the
// end). When the document is accepted, the values are handed to a running
// engine exactly as at start-up (with the parameter print-out on) and the
// sample frames are integrated, chosen, compared and tested with them.
#include <kyvora/kyvora.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "FuzzCommon.h"
#include "engine/Kyvora.h"

namespace {

kysample::SampleFrames* g_frames = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kytest::QuietLogs();
    kyfuzz::SetSwitches(false, false, false);
    g_frames = new kysample::SampleFrames(kysample::MakeSampleFrames());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xffffffffu) return 0;
    // The buffer exactly as large as the text, so any read past it is caught.
    std::unique_ptr<uint8_t[]> buf(new uint8_t[size > 0 ? size : 1]);
    if (size > 0) std::memcpy(buf.get(), data, size);
    const int32_t mode = (size > 0 && (data[size - 1] & 1)) ? 5 : 72;

    std::unique_ptr<kyvora::Kyvora> engine(new (std::nothrow) kyvora::Kyvora);
    if (!engine || engine->Init(mode) != 1) __builtin_trap();
    kyvora::KYParamConfig& cfg = engine->mParamConfig;
    const int32_t ok = cfg.GetXMLConfigDecrypt(size > 0 ? buf.get() : nullptr, static_cast<uint32_t>(size));
    if (ok != 0 && ok != 1) __builtin_trap();
    if (ok == 1) {
        cfg.isLoaded = 1;
        cfg.isInit = 1;
        kyfuzz::SetSwitches(false, true, false);
        engine->GetKYXMLConfigParams();
        kyfuzz::SetSwitches(false, (size & 1) != 0, (size & 2) != 0);
        kyfuzz::RunSampleFrames(engine.get(), *g_frames);
        kyfuzz::SetSwitches(false, false, false);
    }
    engine->DeInit();
    return 0;
}
