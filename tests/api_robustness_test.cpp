// Regression tests for faults the fuzz targets and sanitizer runs found,
// each rebuilt in code as a host would send it.
#include <kyvora/kyvora.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "support/LogCapture.h"
#include "support/Records.h"

namespace {

class Robustness : public ::testing::Test {
protected:
    void SetUp() override { Start(false, false, false); }
    void TearDown() override {
        if (handle != nullptr) KyAlgoDeInit(handle);
        handle = nullptr;
        kytest::SetSwitchProps(false, false, false);
        void* h = nullptr;
        if (KyAlgoInit(&h, 72) == 1 && h != nullptr) KyAlgoDeInit(h);
    }
    void Start(bool bypass, bool printLog, bool isDump) {
        if (handle != nullptr) KyAlgoDeInit(handle);
        handle = nullptr;
        kytest::SetSwitchProps(bypass, printLog, isDump);
        ASSERT_EQ(KyAlgoInit(&handle, 72), 1);
        ASSERT_NE(handle, nullptr);
    }
    void* handle = nullptr;
};

// isDump on and no thumbnail: there is nothing to copy, so no dump buffer
// may be handed to the host (it would hold width x height uninitialised
// bytes; with a large declared size the allocation alone exhausted memory).
TEST_F(Robustness, NoDumpBufferWithoutAThumbnail) {
    Start(false, false, true);
    struct Case {
        int32_t width, height;
    };
    for (const Case c : {Case{240, 120}, Case{46341, 46341}, Case{2147483647, 2147483647}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        kytest::Frame f(0, 0);
        f.in().width = c.width;
        f.in().height = c.height;
        f.in().thumbnail = nullptr;
        kytest::Info info;
        kytest::LogCapture cap;
        EXPECT_EQ(KyAlgoIntegrateInfo(handle, f.input.get(), info.info.get()), -3);
        EXPECT_EQ(info.rec().dumpImage, nullptr);
        EXPECT_TRUE(cap.Has("AHash12x12 verfied failed")) << cap.Dump();
    }
    // With a thumbnail the copy is still made.
    kytest::Frame f(240, 120, 77);
    kytest::Info info;
    ASSERT_EQ(KyAlgoIntegrateInfo(handle, f.input.get(), info.info.get()), 1);
    ASSERT_NE(info.rec().dumpImage, nullptr);
    EXPECT_EQ(std::memcmp(info.rec().dumpImage, f.luma.data(), f.luma.size()), 0);
}

}  // namespace
