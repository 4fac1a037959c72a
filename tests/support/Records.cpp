#include "support/Records.h"

#include <cstdlib>

#ifndef __ANDROID__
#include "kyvora_host.h"
#endif

namespace kytest {

Frame::Frame(int32_t width, int32_t height, uint8_t fill) : input(new AlgoInput) {
    std::memset(input.get(), 0, sizeof(AlgoInput));
    if (width > 0 && height > 0) luma.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
    input->width = width;
    input->height = height;
    input->thumbnail = luma.empty() ? nullptr : luma.data();
}

Info::Info() : info(new IntegrateInfo) { std::memset(info.get(), 0, sizeof(IntegrateInfo)); }

Info::~Info() { FreeBuffers(); }

void Info::FreeBuffers() {
    std::free(info->confList);
    std::free(info->animalConfList);
    std::free(info->dumpImage);
    info->confList = nullptr;
    info->animalConfList = nullptr;
    info->dumpImage = nullptr;
}

void SetSwitchProps(bool bypass, bool printLog, bool isDump) {
    __system_property_set("vendor.Kyvora.bypass", bypass ? "1" : "");
    __system_property_set("vendor.Kyvora.printLog", printLog ? "1" : "");
    __system_property_set("vendor.Kyvora.isDump", isDump ? "1" : "");
}

}  // namespace kytest
