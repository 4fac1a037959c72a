// Helpers shared by the fuzz targets and the seed generator: the input
// layout of the frame target and direct switch control (quiet logging and
// the release of the host's buffers come with the sample data, support/).
#ifndef KYVORA_FUZZ_FUZZCOMMON_H
#define KYVORA_FUZZ_FUZZCOMMON_H

#include <android/log.h>
#include <kyvora/kyvora.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/CommonInternalSwitch.h"
#include "support/Records.h"
#include "support/SampleFrames.h"

namespace kyfuzz {

// Frame target input: kCtrlSize control bytes, then the AlgoInput record
// (short inputs are padded with zeros), then a pool of float32 values that
// fill the confidence lists in entry order.
constexpr size_t kCtrlSize = 4;
enum CtrlFlags : uint8_t {
    kWithholdThumbnail = 1u << 0,  // thumbnail null even when the size is small
    kBypass = 1u << 1,
    kPrintLog = 1u << 2,
    kIsDump = 1u << 3,
    kModeNN = 1u << 4,         // the handle started with a mode other than 72
    kAskQuestions = 1u << 5,   // choose, compare and similar on the result
    kShutterLag = 1u << 6,     // host field isShutterLagFrame
    kKeepShutterRef = 1u << 7  // host field keepShutterLagRef
};
// Largest thumbnail the harness allocates (width x height bytes); larger
// declared sizes get a null thumbnail.
constexpr int64_t kMaxThumbnail = 1 << 20;
// Longest confidence list the harness allocates; longer declared lists get null.
constexpr int32_t kMaxConfList = 4096;

inline void SetSwitches(bool bypass, bool printLog, bool isDump) {
    kyvora::CommonInternalSwitch& s = kyvora::GetCommonInternalSwitch();
    s.bypass.store(bypass ? 1 : 0, std::memory_order_relaxed);
    s.printLog.store(printLog ? 1 : 0, std::memory_order_relaxed);
    s.isDump.store(isDump ? 1 : 0, std::memory_order_relaxed);
}

// Reads float32 values from a byte pool in order; past its end, a fixed
// sequence of plausible confidences.
class FloatPool {
public:
    FloatPool(const uint8_t* p, size_t n) : mData(p), mSize(n) {}
    float Next() {
        if (mPos + sizeof(float) <= mSize) {
            float v;
            std::memcpy(&v, mData + mPos, sizeof(v));
            mPos += sizeof(float);
            return v;
        }
        return 0.1f * static_cast<float>((mFallback++) % 11);
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
    unsigned mFallback = 0;
};

// The luma pattern of a fuzzed thumbnail, chosen by two control bytes.
inline uint8_t LumaAt(int32_t x, int32_t y, uint8_t a, uint8_t b) {
    const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
    const uint32_t block = (b & 15u) + 1u;
    return static_cast<uint8_t>(ux * (a & 7u) + uy * ((a >> 3) & 7u) + (((ux / block) ^ (uy / block)) & 1u) * (b & 0xf0u));
}

// Owned buffers behind the pointers of one fuzzed AlgoInput.
struct FrameBuffers {
    std::vector<uint8_t> luma;
    std::vector<std::vector<float>> lists;
};

// Replaces the record's pointers by buffers of exactly the declared sizes
// (or null where the declared size is unusable or too large).
inline void AttachBuffers(AlgoInput& in, uint8_t flags, uint8_t a, uint8_t b, FloatPool& pool, FrameBuffers& buf) {
    const int32_t w = in.width, h = in.height;
    uint8_t* thumb = nullptr;
    if ((flags & kWithholdThumbnail) == 0 && w > 0 && h > 0 &&
        static_cast<int64_t>(w) * static_cast<int64_t>(h) <= kMaxThumbnail) {
        buf.luma.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) buf.luma[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = LumaAt(x, y, a, b);
        thumb = buf.luma.data();
    }
    std::memcpy(&in.thumbnail, &thumb, sizeof(thumb));
    buf.lists.reserve(KY_MAX_ACTION + KY_MAX_ANIMAL_ACTION);
    auto list = [&](int32_t n) -> float* {
        if (n < 1 || n > kMaxConfList) return nullptr;
        buf.lists.emplace_back(static_cast<size_t>(n));
        std::vector<float>& v = buf.lists.back();
        for (float& f : v) f = pool.Next();
        return v.data();
    };
    for (int i = 0; i < KY_MAX_ACTION; ++i) {
        float* p = list(in.action.entry[i].clsNum);
        std::memcpy(&in.action.entry[i].confList, &p, sizeof(p));
    }
    for (int i = 0; i < KY_MAX_ANIMAL_ACTION; ++i) {
        float* p = list(in.animalAction.entry[i].clsNum);
        std::memcpy(&in.animalAction.entry[i].confList, &p, sizeof(p));
    }
}

// Runs the sample frames through one handle as a host would: integrate each,
// choose it, compare and test it against the one before. Used after a
// configuration was loaded, so every parameter value reaches its consumers.
inline void RunSampleFrames(void* handle, const kysample::SampleFrames& frames) {
    std::vector<IntegrateInfo> infos(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        IntegrateInfo& r = infos[i];
        std::memset(&r, 0, sizeof(r));
        r.isShutterLagFrame = (i == 1) ? 1 : 0;
        KyAlgoIntegrateInfo(handle, &frames[i]->in, &r);
        for (int32_t type : {0, 4, 5}) {
            ChooseResult c{0.0f, 0};
            KyAlgoChoose(handle, &r, &c, type);
        }
        if (i > 0) {
            for (int32_t mode : {0, 1, 3, 4}) {
                int32_t better = 0;
                KyAlgoCompare(handle, &infos[i - 1], &r, &better, mode);
            }
            uint8_t similar = 0;
            int32_t distance = 0;
            KyAlgoSimilar(handle, &infos[i - 1], &r, &similar, &distance, 1, static_cast<uint8_t>(i & 1));
            KyAlgoSimilar(handle, &infos[i - 1], &r, &similar, &distance, 0, 0);
        }
    }
    for (IntegrateInfo& r : infos) kytest::FreeHostBuffers(r);
}

}  // namespace kyfuzz

#endif
