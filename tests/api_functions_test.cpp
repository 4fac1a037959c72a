// The six exported functions as a host sees them: argument checks in order,
// return codes, log lines, bypass answers and dispatch.
#include <kyvora/kyvora.h>

#include <android/log.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kyvora_host.h"
#include "support/LogCapture.h"
#include "support/Records.h"

namespace {

// Gives each test a live handle created with all three switches off. The library takes up new
// switch values when KyAlgoInit runs, so setting the properties alone changes nothing until the
// next Init.
class Api : public ::testing::Test {
protected:
    void SetUp() override {
        kytest::SetSwitchProps(false, false, false);
        ASSERT_EQ(KyAlgoInit(&handle, KY_SCENE_MODE_DEFAULT), KY_OK);
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override {
        // The order matters: the switches go off first, because KyAlgoDeInit destroys nothing
        // while bypass is on and the handle released last would stay alive.
        kytest::SetSwitchProps(false, false, false);
        void* dummy = nullptr;
        KyAlgoInit(&dummy, KY_SCENE_MODE_DEFAULT);  // refresh the switches to all off
        KyAlgoDeInit(dummy);
        if (handle != nullptr) KyAlgoDeInit(handle);
    }
    // Refreshes the switches through a throw-away handle.
    void Refresh(bool bypass) {
        kytest::SetSwitchProps(bypass, false, false);
        void* h = nullptr;
        KyAlgoInit(&h, KY_SCENE_MODE_DEFAULT);
        // With bypass on, Init leaves h null and there is nothing to release; with bypass off it
        // fills h, which is freed here.
        if (h != nullptr) KyAlgoDeInit(h);
    }
    // Owned by the fixture. A test may pass it to KyAlgoDeInit only under bypass, since TearDown
    // releases it again.
    void* handle = nullptr;
};

TEST_F(Api, InitWithNullSlot) {
    kytest::LogCapture cap;
    EXPECT_EQ(KyAlgoInit(nullptr, KY_SCENE_MODE_DEFAULT), KY_ERR_HANDLE);
    // The number is part of the expected log line, like the "<87>:" searched for further down, so
    // it has to change together with the library's log statement.
    auto l = cap.FindLine("KyAlgoInit", 36, "KYAlgo_Init handle is nullptr");
    ASSERT_EQ(l.size(), 1u) << cap.Dump();
    EXPECT_EQ(l[0].prio, ANDROID_LOG_ERROR);
    EXPECT_EQ(l[0].tag, "OstrelAlgoAPI");
}

TEST_F(Api, InitAndDeInitLines) {
    kytest::LogCapture cap;
    // Init accepts a slot that already holds a non-null value.
    void* h = reinterpret_cast<void*>(0x1);
    ASSERT_EQ(KyAlgoInit(&h, 5), KY_OK);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(cap.HasLine("KyAlgoInit", 40, ANDROID_LOG_INFO, "enter KyAlgoInit()"));
    EXPECT_TRUE(cap.HasLine("Init", 25, ANDROID_LOG_INFO, "Kyvora cameraSceneMode 5 5."));
    EXPECT_TRUE(cap.HasLine("KyAlgoInit", 53, ANDROID_LOG_INFO, "KyAlgoInit Success, *handle"));
    cap.Clear();
    EXPECT_EQ(KyAlgoDeInit(h), KY_OK);
    // "(nil)" is how glibc prints a null pointer, although h was not null on entry. h is passed by
    // value, so the caller's copy keeps the old address and must not be used again.
    EXPECT_TRUE(cap.HasLine("KyAlgoDeInit", 75, ANDROID_LOG_INFO, "KyAlgoDeInit Success, handle:(nil)")) << cap.Dump();
    cap.Clear();
    EXPECT_EQ(KyAlgoDeInit(nullptr), KY_ERR_HANDLE);
    EXPECT_TRUE(cap.HasLine("KyAlgoDeInit", 65, ANDROID_LOG_ERROR, "KYAlgo_DeInit handle is nullptr"));
}

TEST_F(Api, IntegrateRangeChecks) {
    // One change to a fresh frame, the return code it must give and the number in the log line.
    // The message text is the same for every row, so the number is what tells which check refused
    // the frame.
    struct Row {
        const char* name;
        std::function<void(AlgoInput&)> set;
        int32_t expect;
        int line;
    };
    // Bad counts and angles return -3, the person, action, scene and angle group under 106 and the
    // animal and other group under 108. Faults in the sport lists are logged as errors too, but
    // return 0.
    const std::vector<Row> rows = {
        {"personCnt 11", [](AlgoInput& in) { in.object.personCnt = 11; }, -3, 106},
        {"personCnt -1", [](AlgoInput& in) { in.object.personCnt = -1; }, -3, 106},
        {"action.count -1", [](AlgoInput& in) { in.action.count = -1; }, -3, 106},
        {"action.count 11", [](AlgoInput& in) { in.action.count = 11; }, -3, 106},
        {"scene.cnt 6", [](AlgoInput& in) { in.scene.cnt = 6; }, -3, 106},
        {"angle 271", [](AlgoInput& in) { in.angle = 271; }, -3, 106},
        {"angle -90", [](AlgoInput& in) { in.angle = -90; }, -3, 106},
        {"animalCnt 11", [](AlgoInput& in) { in.object.animalCnt = 11; }, -3, 108},
        {"animalCnt -1", [](AlgoInput& in) { in.object.animalCnt = -1; }, -3, 108},
        {"otherCnt 12", [](AlgoInput& in) { in.object.otherCnt = 12; }, -3, 108},
        {"animalAction.count 11", [](AlgoInput& in) { in.animalAction.count = 11; }, -3, 108},
        {"animalAction.count -1", [](AlgoInput& in) { in.animalAction.count = -1; }, -3, 108},
        {"isSport with count 0", [](AlgoInput& in) { in.action.isSport = 1; }, 0, 112},
        {"isSport entry 0 clsNum 0",
         [](AlgoInput& in) {
             in.action.isSport = 1;
             in.action.count = 1;
         },
         0, 117},
        {"isSport entry 1 confList null",
         [](AlgoInput& in) {
             // Static because the list is read after this lambda has returned. Entry 0 must be
             // complete, with 8 classes and a list, so that the check passes it and stops at entry
             // 1, which has clsNum 8 but no list.
             static float conf[8] = {};
             in.action.isSport = 1;
             in.action.count = 2;
             in.action.entry[0].clsNum = 8;
             in.action.entry[0].confList = conf;
             in.action.entry[1].clsNum = 8;
         },
         0, 121},
        {"isAnimalSport with count 0", [](AlgoInput& in) { in.animalAction.isAnimalSport = 1; }, 0, 128},
        {"isAnimalSport clsNum 0",
         [](AlgoInput& in) {
             in.animalAction.isAnimalSport = 1;
             in.animalAction.count = 1;
         },
         0, 133},
        {"isAnimalSport confList null",
         [](AlgoInput& in) {
             in.animalAction.isAnimalSport = 1;
             in.animalAction.count = 1;
             // A clsNum of 1 gets past the check that logs 133, so the missing list is what
             // refuses the frame, under 137.
             in.animalAction.entry[0].clsNum = 1;
         },
         0, 137},
    };
    kytest::LogCapture cap;
    for (const Row& r : rows) {
        // A new frame and record for each row, so that no earlier row's change can cause the
        // refusal.
        kytest::Frame f;
        kytest::Info info;
        r.set(f.in());
        cap.Clear();
        EXPECT_EQ(KyAlgoIntegrateInfo(handle, f.input.get(), info.info.get()), r.expect) << r.name;
        auto lines = cap.FindLine("KyAlgoIntegrateInfo", r.line, "input parameter is err");
        ASSERT_EQ(lines.size(), 1u) << r.name << "\n" << cap.Dump();
        EXPECT_EQ(lines[0].prio, ANDROID_LOG_ERROR) << r.name;
        // For the rows that return 0, the code does not show the refusal; the error line and the
        // untouched confList do.
        EXPECT_TRUE(info.rec().confList == nullptr) << r.name << ": a refused frame must not reach the engine";
    }
    // The range line names the four values.
    kytest::Frame f;
    kytest::Info info;
    // Only personCnt is out of range. The values 11, 3, 2 and 90 all differ, so two swapped
    // arguments in the message would show.
    f.in().object.personCnt = 11;
    f.in().action.count = 3;
    f.in().scene.cnt = 2;
    f.in().angle = 90;
    cap.Clear();
    KyAlgoIntegrateInfo(handle, f.input.get(), info.info.get());
    EXPECT_TRUE(cap.Has("input->object.personCnt:11 input->action.count:3 input->scene.cnt 2 angle 90.")) << cap.Dump();
}

TEST_F(Api, IntegrateNullArguments) {
    kytest::Frame f;
    kytest::Info info;
    kytest::LogCapture cap;
    EXPECT_EQ(KyAlgoIntegrateInfo(nullptr, f.input.get(), info.info.get()), KY_ERR_HANDLE);
    EXPECT_TRUE(cap.HasLine("KyAlgoIntegrateInfo", 82, ANDROID_LOG_ERROR, "KYAlgo_IntegrateInfo handle is nullptr"));
    EXPECT_EQ(KyAlgoIntegrateInfo(handle, nullptr, info.info.get()), KY_ERR_INPUT);
    EXPECT_EQ(KyAlgoIntegrateInfo(handle, f.input.get(), nullptr), KY_ERR_INPUT);
    // One line for the null input and one for the null record; the null handle was logged under 82
    // and is not counted.
    EXPECT_EQ(cap.Find("<87>: kyvora ").size(), 2u) << cap.Dump();
}

TEST_F(Api, ChooseCompareSimilarNullArguments) {
    kytest::Info a, b;
    // The answers start at 0 and are checked at the end, so a refused call that still wrote a
    // class, a comparison or a similarity would be noticed.
    ChooseResult res{0.0f, 0};
    int32_t cmp = 0;
    uint8_t sim = 0;
    int32_t dist = 0;
    kytest::LogCapture cap;
    EXPECT_EQ(KyAlgoChoose(nullptr, a.info.get(), &res, 0), KY_ERR_HANDLE);
    EXPECT_EQ(KyAlgoChoose(handle, nullptr, &res, 0), KY_ERR_INPUT);
    EXPECT_EQ(KyAlgoChoose(handle, a.info.get(), nullptr, 0), KY_ERR_INPUT);
    EXPECT_TRUE(cap.HasLine("KyAlgoChoose", 160, ANDROID_LOG_ERROR, "KYAlgo_Choose handle is nullptr"));
    EXPECT_EQ(cap.FindLine("KyAlgoChoose", 166, "kyvora ").size(), 2u);
    EXPECT_EQ(KyAlgoCompare(nullptr, a.info.get(), b.info.get(), &cmp, 0), KY_ERR_HANDLE);
    EXPECT_EQ(KyAlgoCompare(handle, nullptr, b.info.get(), &cmp, 0), KY_ERR_INPUT);
    EXPECT_EQ(KyAlgoCompare(handle, a.info.get(), nullptr, &cmp, 0), KY_ERR_INPUT);
    EXPECT_EQ(KyAlgoCompare(handle, a.info.get(), b.info.get(), nullptr, 0), KY_ERR_INPUT);
    EXPECT_TRUE(cap.HasLine("KyAlgoCompare", 209, ANDROID_LOG_ERROR, "KYAlgo_Assist_Compare handle is nullptr."));
    // Three lines: one for each null record and one for the null result pointer.
    EXPECT_EQ(cap.FindLine("KyAlgoCompare", 216, "kyvora ").size(), 3u);
    EXPECT_EQ(KyAlgoSimilar(nullptr, a.info.get(), b.info.get(), &sim, &dist, 0, 0), KY_ERR_HANDLE);
    EXPECT_EQ(KyAlgoSimilar(handle, nullptr, b.info.get(), &sim, &dist, 0, 0), KY_ERR_INPUT);
    EXPECT_EQ(KyAlgoSimilar(handle, a.info.get(), b.info.get(), nullptr, &dist, 0, 0), KY_ERR_INPUT);
    EXPECT_EQ(KyAlgoSimilar(handle, a.info.get(), b.info.get(), &sim, nullptr, 0, 0), KY_ERR_INPUT);
    EXPECT_TRUE(cap.HasLine("KyAlgoSimilar", 259, ANDROID_LOG_ERROR, "KYAlgo_Similar handle is nullptr"));
    EXPECT_EQ(cap.FindLine("KyAlgoSimilar", 266, "kyvora ").size(), 3u);
    EXPECT_EQ(res.chooseCls, KY_CHOOSE_CLS_NONE);
    EXPECT_EQ(cmp, 0);
    EXPECT_EQ(sim, 0);
}

TEST_F(Api, BypassAnswers) {
    Refresh(true);
    kytest::LogCapture cap;
    // Init hands out no handle and leaves the slot as it was.
    void* slot = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(KyAlgoInit(&slot, KY_SCENE_MODE_DEFAULT), KY_OK);
    EXPECT_EQ(slot, reinterpret_cast<void*>(0x1234));
    // The bypass test comes before the slot check: without bypass the same null slot gives
    // KY_ERR_HANDLE.
    EXPECT_EQ(KyAlgoInit(nullptr, KY_SCENE_MODE_DEFAULT), KY_OK);
    EXPECT_TRUE(cap.HasLine("KyAlgoInit", 31, ANDROID_LOG_INFO, "KYAlgo_Init will bypass "));

    // IntegrateInfo still insists on a handle, then writes only its fixed values.
    kytest::Frame f;
    kytest::Info info;
    // Filling the record with 0xEE and keeping a copy makes a stray write visible in the byte
    // comparison below.
    std::memset(info.info.get(), 0xEE, sizeof(IntegrateInfo));
    IntegrateInfo before;
    std::memcpy(&before, info.info.get(), sizeof(before));
    EXPECT_EQ(KyAlgoIntegrateInfo(nullptr, f.input.get(), info.info.get()), KY_ERR_HANDLE);
    f.in().object.personCnt = 99;  // the range check comes after bypass
    EXPECT_EQ(KyAlgoIntegrateInfo(handle, f.input.get(), info.info.get()), KY_OK);
    IntegrateInfo& r = info.rec();
    // The unary plus makes a temporary copy, because the EXPECT macros bind references and a
    // packed member cannot be bound to one.
    EXPECT_EQ(+r.mainPersonCnt, 1);
    EXPECT_EQ(+r.interestPointsDis, 0.08749f);
    EXPECT_EQ(+r.centerDis, 0.166029f);
    EXPECT_EQ(+r.thirdLinesDis, 4.66665f);
    EXPECT_EQ(+r.diagonalLinesDis, 39.46668f);
    EXPECT_EQ(+r.faceScore, 2.81467f);
    EXPECT_EQ(+r.clarity, 70.92583f);
    EXPECT_EQ(+r.isGyroMove, 0);
    EXPECT_EQ(+r.isSport, 0);
    // Offset and length of the byte ranges bypass may write, 30 bytes in total. They follow the
    // layout of IntegrateInfo, so moving a field means updating them.
    const struct {
        size_t off, len;
    } written[] = {{907, 4}, {1307, 16}, {1291, 4}, {899, 4}, {773, 2}};
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&before);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(info.info.get());
    for (size_t i = 0; i < sizeof(IntegrateInfo); ++i) {
        bool isWritten = false;
        // The end is exclusive: {1307, 16} covers bytes 1307 to 1322, so byte 1310 is skipped and
        // byte 1323 must be unchanged.
        for (const auto& w : written) isWritten = isWritten || (i >= w.off && i < w.off + w.len);
        if (!isWritten) {
            ASSERT_EQ(a[i], b[i]) << "byte " << i << " changed in bypass";
        }
    }
    std::memset(info.info.get(), 0, sizeof(IntegrateInfo));  // the 0xEE pointers are not ours to free

    // The questions answer with fixed values, whatever the handle.
    ChooseResult res{0.0f, 0};
    EXPECT_EQ(KyAlgoChoose(nullptr, nullptr, &res, 0), KY_OK);
    EXPECT_EQ(res.score, 2.832726f);
    EXPECT_EQ(res.chooseCls, KY_CHOOSE_CLS_PERSON);
    int32_t cmp = 0;
    EXPECT_EQ(KyAlgoCompare(nullptr, nullptr, nullptr, &cmp, 3), KY_OK);
    EXPECT_EQ(cmp, -1);
    uint8_t sim = 0;
    // 77 must survive the call: bypass sets the similarity to 1 but leaves the distance alone.
    int32_t dist = 77;
    EXPECT_EQ(KyAlgoSimilar(nullptr, nullptr, nullptr, &sim, &dist, 0, 0), KY_OK);
    EXPECT_EQ(sim, 1);
    EXPECT_EQ(dist, 77);
    EXPECT_EQ(KyAlgoChoose(nullptr, nullptr, nullptr, 0), KY_OK) << "null result pointers are skipped";
    EXPECT_EQ(KyAlgoCompare(nullptr, nullptr, nullptr, nullptr, 0), KY_OK);
    EXPECT_EQ(KyAlgoSimilar(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), KY_OK);

    // DeInit destroys nothing in bypass; the handle stays usable afterwards.
    EXPECT_EQ(KyAlgoDeInit(handle), KY_OK);
    EXPECT_TRUE(cap.HasLine("KyAlgoDeInit", 60, ANDROID_LOG_INFO, "KYAlgo_DeInit will bypass "));
    // Turns bypass off again through a new Init, so that the fixture's handle can really be
    // released.
    Refresh(false);
}

}  // namespace
