// Regression tests for faults the fuzz targets and sanitizer runs found,
// each rebuilt in code as a host would send it.
#include <kyvora/kyvora.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
        if (KyAlgoInit(&h, KY_SCENE_MODE_DEFAULT) == KY_OK && h != nullptr) KyAlgoDeInit(h);
    }
    void Start(bool bypass, bool printLog, bool isDump) {
        if (handle != nullptr) KyAlgoDeInit(handle);
        handle = nullptr;
        kytest::SetSwitchProps(bypass, printLog, isDump);
        ASSERT_EQ(KyAlgoInit(&handle, KY_SCENE_MODE_DEFAULT), KY_OK);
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
        EXPECT_EQ(KyAlgoIntegrateInfo(handle, f.input.get(), info.info.get()), KY_ERR_INPUT);
        const uint8_t* dump = info.rec().dumpImage;  // packed member: copied, not bound
        EXPECT_EQ(dump, nullptr);
        EXPECT_TRUE(cap.Has("AHash12x12 verfied failed")) << cap.Dump();
    }
    // With a thumbnail the copy is still made.
    kytest::Frame f(240, 120, 77);
    kytest::Info info;
    ASSERT_EQ(KyAlgoIntegrateInfo(handle, f.input.get(), info.info.get()), KY_OK);
    const uint8_t* dump = info.rec().dumpImage;
    ASSERT_NE(dump, nullptr);
    EXPECT_EQ(std::memcmp(dump, f.luma.data(), f.luma.size()), 0);
}

// A record may be reused for the next frame, and the host's confidence lists
// only live for the call that reads them. The record keeps the copied action
// entries (with the host's list addresses) and isSport stays set, so the next
// frame's action legality must not look through those addresses. Under
// AddressSanitizer a read through them is a use after free.
TEST_F(Robustness, ReusedRecordDoesNotReadTheLastFramesLists) {
    kytest::Frame sport(240, 120, 90);
    AlgoInput& in = sport.in();
    in.object.personCnt = 0;
    in.action.isSport = 1;
    in.action.count = 2;
    std::vector<float*> lists;
    for (int e = 0; e < 2; ++e) {
        float* l = static_cast<float*>(std::malloc(8 * sizeof(float)));
        ASSERT_NE(l, nullptr);
        for (int c = 0; c < 8; ++c) l[c] = (c == 1 || c == 7) ? 0.95f : 0.05f;
        KyPersonAction& a = in.action.entry[e];
        a.clsNum = 8;
        std::memcpy(&a.confList, &l, sizeof(l));
        a.person.personID = 40 + e;
        a.person.hasBody = 1;
        a.person.bodyBox = KyBox{20 + 100 * e, 5, 90 + 100 * e, 115, 0};
        lists.push_back(l);
    }
    kytest::Info info;
    ASSERT_EQ(KyAlgoIntegrateInfo(handle, sport.input.get(), info.info.get()), KY_OK);
    ASSERT_EQ(info.rec().isSport, 1);
    const int32_t actionPersonCnt = info.rec().actionPersonCnt;
    ASSERT_EQ(actionPersonCnt, 2);
    const int32_t actionCls = info.rec().actionCls;
    ASSERT_EQ(actionCls, 1);  // so the next frame's action legality walks the entries
    // The host is done with this frame: its lists and the library's buffers go.
    for (float* l : lists) std::free(l);
    info.FreeBuffers();

    kytest::Frame still(240, 120, 60);
    ASSERT_EQ(KyAlgoIntegrateInfo(handle, still.input.get(), info.info.get()), KY_OK);
    EXPECT_EQ(info.rec().isSport, 1);  // set-only flag, kept from the first frame
    ChooseResult r{0.0f, 0};
    EXPECT_EQ(KyAlgoChoose(handle, info.info.get(), &r, 0), KY_OK);
}

}  // namespace
