/*
 * Builds zeroed records on the heap, fills in a known person case, and releases or masks the
 * pointers a record carries. Buffers held by an IntegrateInfo come from malloc-style allocation
 * and go back through free, while a Frame's thumbnail belongs to its vector. The logging and
 * property helpers change process-wide state, so their effect outlasts the calling test.
 */
#include "support/Records.h"

#include <android/log.h>

#include <cstdlib>

#ifndef __ANDROID__
#include "kyvora_host.h"
#endif

namespace kytest {

Frame::Frame(int32_t width, int32_t height, uint8_t fill) : input(new AlgoInput) {
    std::memset(input.get(), 0, sizeof(AlgoInput));
    // Both sides are tested before the casts, because a negative size turned into size_t would ask
    // for a huge plane. The given sizes are stored regardless, with a null thumbnail.
    if (width > 0 && height > 0) luma.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
    input->width = width;
    input->height = height;
    input->thumbnail = luma.empty() ? nullptr : luma.data();
}

Info::Info() : info(new IntegrateInfo) { std::memset(info.get(), 0, sizeof(IntegrateInfo)); }

Info::~Info() { FreeBuffers(); }

void Info::FreeBuffers() { FreeHostBuffers(*info); }

// Nulling after the free makes a second call harmless, so a test may call FreeBuffers itself and
// still let the destructor run.
void FreeHostBuffers(IntegrateInfo& r) {
    std::free(r.confList);
    std::free(r.animalConfList);
    std::free(r.dumpImage);
    r.confList = nullptr;
    r.animalConfList = nullptr;
    r.dumpImage = nullptr;
}

// Nothing is freed here. Once masked, a record gives FreeHostBuffers only nulls, so keep the
// pointers elsewhere or free first.
void MaskPointers(IntegrateInfo& r) {
    std::memset(&r.dumpImage, 0, sizeof(r.dumpImage));
    std::memset(&r.confList, 0, sizeof(r.confList));
    std::memset(&r.animalConfList, 0, sizeof(r.animalConfList));
    for (int i = 0; i < KY_MAX_ACTION; ++i) std::memset(&r.actionEntry[i].confList, 0, sizeof(float*));
}

// Fields not set here keep their values, so start from a zeroed record.
void StaticPersonRecord(IntegrateInfo& r) {
    r.exposureTime = 5000;
    r.luxIndex = 100;
    r.clarity = 70.0f;
    r.faceClarity = 50.0f;
    r.faceNum = 1;
    r.mainPersonCnt = 1;
    r.validPersonCnt = 1;
    r.isStaticPersonLegal = 1;
    r.faceScore = 2.0f;
}

namespace {
void DropLine(const struct __android_logger_data*, const char*) {}
}  // namespace

void QuietLogs() {
    __android_log_set_logger(DropLine);
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
}

void SetSwitchProps(bool bypass, bool printLog, bool isDump) {
    __system_property_set("vendor.Kyvora.bypass", bypass ? "1" : "");
    __system_property_set("vendor.Kyvora.printLog", printLog ? "1" : "");
    __system_property_set("vendor.Kyvora.isDump", isDump ? "1" : "");
}

}  // namespace kytest
