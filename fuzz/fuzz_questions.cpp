// KyAlgoChoose (every type), KyAlgoCompare (every mode, both orders, on one
// handle across calls so the assist modes carry their remembered values from
// input to input) and KyAlgoSimilar (every flag combination) on arbitrary
// IntegrateInfo bytes. The records sit in heap blocks of exactly 6075 bytes,
// so a read past the record is reported; the calls must not change them.
#include <kyvora/kyvora.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "FuzzCommon.h"

namespace {

void* g_handle72 = nullptr;
void* g_handleNN = nullptr;

// Input: 2 control bytes, then record A and record B (padded with zeros).
constexpr size_t kCtrl = 2;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kytest::QuietLogs();
    kyfuzz::SetSwitches(false, false, false);
    if (KyAlgoInit(&g_handle72, 72) != 1 || KyAlgoInit(&g_handleNN, 5) != 1) __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kCtrl) return 0;
    const uint8_t flags = data[0], extra = data[1];
    data += kCtrl;
    size -= kCtrl;
    std::unique_ptr<IntegrateInfo> a(new IntegrateInfo), b(new IntegrateInfo);
    std::memset(a.get(), 0, sizeof(IntegrateInfo));
    std::memset(b.get(), 0, sizeof(IntegrateInfo));
    const size_t na = size < sizeof(IntegrateInfo) ? size : sizeof(IntegrateInfo);
    std::memcpy(a.get(), data, na);
    const size_t rest = size - na;
    std::memcpy(b.get(), data + na, rest < sizeof(IntegrateInfo) ? rest : sizeof(IntegrateInfo));
    std::unique_ptr<IntegrateInfo> a0(new IntegrateInfo), b0(new IntegrateInfo);
    std::memcpy(a0.get(), a.get(), sizeof(IntegrateInfo));
    std::memcpy(b0.get(), b.get(), sizeof(IntegrateInfo));

    kyfuzz::SetSwitches(flags & kyfuzz::kBypass, flags & kyfuzz::kPrintLog, false);
    void* handle = (flags & kyfuzz::kModeNN) ? g_handleNN : g_handle72;
    for (int32_t type : {0, 1, 2, 3, 4, 5, 6, -1}) {
        ChooseResult r{0.0f, 0};
        KyAlgoChoose(handle, a.get(), &r, type);
        KyAlgoChoose(handle, b.get(), &r, type);
    }
    for (int32_t mode : {0, 1, 2, 3, 4, 5, 6, -1}) {
        int32_t better = 0;
        KyAlgoCompare(handle, a.get(), b.get(), &better, mode);
        KyAlgoCompare(handle, b.get(), a.get(), &better, mode);
        KyAlgoCompare(handle, a.get(), a.get(), &better, mode);
    }
    for (uint8_t f = 0; f < 4; ++f) {
        uint8_t similar = 0;
        int32_t distance = 0;
        // Only the lowest bit of each flag counts; the others come from the input.
        const uint8_t useTime = static_cast<uint8_t>((extra & 0xfe) | (f & 1));
        const uint8_t relax = static_cast<uint8_t>((extra & 0xfc) | ((f >> 1) & 1));
        KyAlgoSimilar(handle, a.get(), b.get(), &similar, &distance, useTime, relax);
        KyAlgoSimilar(handle, b.get(), a.get(), &similar, &distance, useTime, relax);
    }
    kyfuzz::SetSwitches(false, false, false);
    // The questions only read their records.
    if (std::memcmp(a.get(), a0.get(), sizeof(IntegrateInfo)) != 0 ||
        std::memcmp(b.get(), b0.get(), sizeof(IntegrateInfo)) != 0)
        __builtin_trap();
    return 0;
}
