// KyAlgoIntegrateInfo on a fuzzer-built AlgoInput: every byte of the record
// comes from the input; its pointers are replaced by buffers this harness
// owns (a thumbnail of exactly the declared size when that size is small,
// confidence lists of exactly their declared lengths). Both scene-mode
// families and every switch are reached through the control bytes. On a
// successful integration the record is also chosen, compared against a
// reference record and tested for similarity. Then the record is reused for
// a second frame after the host released this frame's lists (a record may be
// reused; the library must not look through the old frame's pointers).
#include <kyvora/kyvora.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzCommon.h"
#include "support/SampleFrames.h"

namespace {

void* g_handle72 = nullptr;
void* g_handleNN = nullptr;
IntegrateInfo* g_reference = nullptr;
kysample::SampleFrames* g_frames = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kytest::QuietLogs();
    kyfuzz::SetSwitches(false, false, false);
    if (KyAlgoInit(&g_handle72, 72) != 1 || KyAlgoInit(&g_handleNN, 5) != 1) __builtin_trap();
    // A reference record for the comparisons: a portrait frame.
    g_frames = new kysample::SampleFrames(kysample::MakeSampleFrames());
    g_reference = new IntegrateInfo;
    std::memset(g_reference, 0, sizeof(*g_reference));
    if (KyAlgoIntegrateInfo(g_handle72, &(*g_frames)[1]->in, g_reference) != 1) __builtin_trap();
    kytest::FreeHostBuffers(*g_reference);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kyfuzz::kCtrlSize) return 0;
    const uint8_t flags = data[0], a = data[1], b = data[2], extra = data[3];
    data += kyfuzz::kCtrlSize;
    size -= kyfuzz::kCtrlSize;

    std::unique_ptr<AlgoInput> in(new AlgoInput);
    std::memset(in.get(), 0, sizeof(AlgoInput));
    const size_t recordBytes = size < sizeof(AlgoInput) ? size : sizeof(AlgoInput);
    std::memcpy(in.get(), data, recordBytes);
    kyfuzz::FloatPool pool(data + recordBytes, size - recordBytes);
    kyfuzz::FrameBuffers buffers;
    kyfuzz::AttachBuffers(*in, flags, a, b, pool, buffers);

    // The record starts cleared, as the host is told to do, with the host fields set.
    std::unique_ptr<IntegrateInfo> info(new IntegrateInfo);
    std::memset(info.get(), 0, sizeof(IntegrateInfo));
    info->isShutterLagFrame = (flags & kyfuzz::kShutterLag) ? 1 : 0;
    info->keepShutterLagRef = (flags & kyfuzz::kKeepShutterRef) ? 1 : 0;
    info->validObjectCnt = extra & 3;
    info->peopleSpread = static_cast<float>(extra) * 0.01f;

    kyfuzz::SetSwitches(flags & kyfuzz::kBypass, flags & kyfuzz::kPrintLog, flags & kyfuzz::kIsDump);
    void* handle = (flags & kyfuzz::kModeNN) ? g_handleNN : g_handle72;
    const int32_t rc = KyAlgoIntegrateInfo(handle, in.get(), info.get());
    if (rc != 1 && rc != 0 && rc != -3) __builtin_trap();

    if (rc == 1 && (flags & kyfuzz::kAskQuestions)) {
        for (int32_t type : {0, 1, 2, 3, 4, 5, 6, -1}) {
            ChooseResult r{0.0f, 0};
            KyAlgoChoose(handle, info.get(), &r, type);
        }
        for (int32_t mode : {0, 1, 2, 3, 4, 5, 6, -1}) {
            int32_t better = 0;
            KyAlgoCompare(handle, info.get(), g_reference, &better, mode);
            KyAlgoCompare(handle, g_reference, info.get(), &better, mode);
        }
        uint8_t similar = 0;
        int32_t distance = 0;
        KyAlgoSimilar(handle, info.get(), g_reference, &similar, &distance, extra & 1, (extra >> 1) & 1);
        KyAlgoSimilar(handle, info.get(), info.get(), &similar, &distance, (extra >> 2) & 1, (extra >> 3) & 1);
    }
    // The host releases this frame's buffers and reuses the record.
    kytest::FreeHostBuffers(*info);
    buffers = kyfuzz::FrameBuffers();
    in.reset();
    const kysample::SampleFrame& next = *(*g_frames)[(extra >> 4) % g_frames->size()];
    KyAlgoIntegrateInfo(handle, &next.in, info.get());
    kyfuzz::SetSwitches(false, false, false);
    kytest::FreeHostBuffers(*info);
    return 0;
}
