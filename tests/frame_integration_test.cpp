// Frame integration: the engine's private copy of the input, the
// front-camera angle turn, the copied frame facts, the debug copy of the
// thumbnail, the hash in the record, the failure paths and the debug line.
#include <android/log.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "support/CommonInternalSwitch.h"
#include "engine/Kyvora.h"
#include "kyvora_host.h"
#include "support/LogCapture.h"
#include "support/Records.h"

// ---- allocation control for this test program -----------------------------
// Every global allocation of the program passes through here, the library's
// included (it is linked statically). A test can make the next non-throwing
// allocation of one size fail, make the next throwing allocation throw, and
// see whether the block of one size was released again.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Armed by a test with an exact byte count and cleared by the non-throwing new as it fires, so one
// setting fails one allocation. Zero means off, which is why a request of zero bytes can never be
// made to fail this way.
size_t g_failNothrowSize = 0;
bool g_throwNext = false;
// Exact byte count to watch for, zero for off. The match is on size alone, so it suits a size few
// other allocations share, such as sizeof(AlgoInput).
size_t g_watchSize = 0;
// The latest block of the watched size. A second match replaces the first, so a test that wants to
// follow one block saves the pointer and puts it back before the release it expects.
void* g_watched = nullptr;
bool g_watchedFreed = false;

void* Allocate(size_t n) {
    // malloc(0) may answer null, which operator new would take for exhausted memory, so an empty
    // request gets one byte. The watch below still compares the size that was asked for.
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p != nullptr && g_watchSize != 0 && n == g_watchSize) {
        g_watched = p;
        g_watchedFreed = false;
    }
    return p;
}
void Release(void* p) {
    // The comparison comes before the free and goes by address only. Sizes play no part, because
    // most forms of delete do not receive one.
    if (p != nullptr && p == g_watched) g_watchedFreed = true;
    std::free(p);
}
}  // namespace

// Handles the throwing form: it answers a block or throws std::bad_alloc, never null. The watch
// applies here too because the block comes from Allocate, but g_failNothrowSize is not looked at.
void* operator new(size_t n) {
    if (g_throwNext) {
        // Cleared before the throw, so that allocations made while the exception is handled, and
        // all later ones, work again.
        g_throwNext = false;
        throw std::bad_alloc();
    }
    void* p = Allocate(n);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t n) { return operator new(n); }
// Only this form can be made to fail by size. It reports failure as null, the way callers of new
// (std::nothrow) expect, and it ignores g_throwNext.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    if (g_failNothrowSize != 0 && n == g_failNothrowSize) {
        // One shot: a second request of the same size right after this one succeeds.
        g_failNothrowSize = 0;
        return nullptr;
    }
    return Allocate(n);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
// All the forms of delete end in Release, matching the forms of new above, which all take their
// block from malloc. A form that went elsewhere would escape the watch and could pair malloc with
// a foreign deallocator.
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace {

using kyvora::Kyvora;

// Fields of the packed records are compared by value (no reference to a
// misaligned member).
template <typename T>
T Val(T v) {
    return v;
}

// Reads the 12 x 12 hash as 144 values of 4 bytes, 576 in all. The bytes are copied from the
// field's offset because the record is packed and an int32_t pointer into it might be misaligned.
std::vector<int32_t> HashOf(const IntegrateInfo& r) {
    std::vector<int32_t> h(144);
    std::memcpy(h.data(), reinterpret_cast<const unsigned char*>(&r) + offsetof(IntegrateInfo, aHash), 576);
    return h;
}

// Plants a known value in all 144 cells before a frame. The hash itself gives 0 or 1, so tests
// fill with 3, 5 or 7: whatever still holds that value afterwards was not written.
void FillHash(IntegrateInfo& r, int32_t v) {
    const std::vector<int32_t> h(144, v);
    std::memcpy(reinterpret_cast<unsigned char*>(&r) + offsetof(IntegrateInfo, aHash), h.data(), 576);
}

class FrameIntegration : public ::testing::Test {
protected:
    // The switches live outside the engine and keep their values from test to test, so each test
    // starts by setting them. Tests that need a dump or debug lines turn them on after this Init
    // and the next frame follows them. A failed Init here is fatal, and gtest then skips the test
    // body.
    void SetUp() override {
        auto& sw = kyvora::GetCommonInternalSwitch();
        sw.printLog.store(0);
        sw.isDump.store(0);
        sw.bypass.store(0);
        kyvora_host_set_device_root("/nonexistent-kyvora-root");
        ASSERT_EQ(k.Init(KY_SCENE_MODE_DEFAULT), KY_OK);
    }
    void TearDown() override {
        auto& sw = kyvora::GetCommonInternalSwitch();
        sw.printLog.store(0);
        sw.isDump.store(0);
        // The watch is switched off here even when an ASSERT left a test early. Otherwise it would
        // go on recording blocks in the tests that follow.
        g_watchSize = 0;
        g_watched = nullptr;
        k.DeInit();
        kyvora_host_set_device_root(nullptr);
    }
    Kyvora k;
};

TEST_F(FrameIntegration, NullArgumentsAnswerMinus3) {
    kytest::LogCapture cap;
    kytest::Frame f;
    kytest::Info info;
    EXPECT_EQ(k.IntegrateInfo(nullptr, &info.rec()), KY_ERR_INPUT);
    EXPECT_EQ(k.IntegrateInfo(&f.in(), nullptr), KY_ERR_INPUT);
    // Both calls above must have logged, one line for each null argument, hence two lines. The
    // capture was started before them for that reason.
    const std::vector<kytest::LogLine> lines = cap.FindLine("IntegrateInfo", 114, "input ");
    ASSERT_EQ(lines.size(), 2u) << cap.Dump();
    EXPECT_EQ(lines[0].prio, ANDROID_LOG_ERROR);
    EXPECT_EQ(lines[0].tag, "KyvoraAlgo");
    EXPECT_NE(lines[0].msg.find(" is null!"), std::string::npos);
}

TEST_F(FrameIntegration, CopiesTheFrameFacts) {
    kytest::Frame f(240, 120, 100);
    AlgoInput& in = f.in();
    in.isFrontCamera = 0;
    in.exposureTime = 33333;
    in.luxIndex = 412.75f;
    in.hostValue64 = 0x0102030405060708LL;
    in.currentFrameTime = -987654321012345LL;
    in.frameTimeMs = 1234567890123LL;
    // Wider than the record's field, so that the narrowing shows: only the low 32 bits arrive, and
    // 0xFEDCBA9876543210 becomes 0x76543210.
    in.hostValue32 = static_cast<int64_t>(0xFEDCBA9876543210ULL);
    const uint8_t word[4] = {0xde, 0xad, 0xbe, 0xef};
    std::memcpy(in.hostWord, word, 4);
    in.isGyroMove = 1;
    in.clarity = 63.5f;
    in.symmetryScore = 50.5f;
    kytest::Info info;
    IntegrateInfo& r = info.rec();
    // Non-zero beforehand, so the 0 expected below proves that the engine wrote the field. The two
    // shutter lag fields are set for the opposite reason: they must come through unchanged.
    r.cleared = 0x5a5a;
    r.isShutterLagFrame = 1;
    r.keepShutterLagRef = 1;
    ASSERT_EQ(k.IntegrateInfo(&in, &r), KY_OK);
    EXPECT_EQ(Val(r.isFrontCamera), 0);
    EXPECT_EQ(Val(r.width), 240);
    EXPECT_EQ(Val(r.height), 120);
    EXPECT_EQ(Val(r.exposureTime), 33333);
    EXPECT_EQ(Val(r.luxIndex), 412);
    EXPECT_EQ(Val(r.hostValue64), 0x0102030405060708LL);
    EXPECT_EQ(Val(r.currentFrameTime), -987654321012345LL);
    EXPECT_EQ(Val(r.frameTimeMs), 1234567890123LL);
    EXPECT_EQ(static_cast<uint32_t>(r.hostValue32), 0x76543210u);
    EXPECT_EQ(std::memcmp(r.hostWord, word, 4), 0);
    EXPECT_EQ(Val(r.isGyroMove), 1);
    EXPECT_EQ(Val(r.clarity), 63.5f);
    EXPECT_EQ(Val(r.symmetryScore), 50.5f);
    EXPECT_EQ(Val(r.isSymmetric), 1);
    EXPECT_EQ(Val(r.cleared), 0);
    EXPECT_EQ(Val(r.isShutterLagFrame), 1) << "host fields are not touched";
    EXPECT_EQ(Val(r.keepShutterLagRef), 1);
    EXPECT_EQ(Val(r.dumpImage), nullptr) << "no dump with isDump off";
}

TEST_F(FrameIntegration, LuxIndexTruncatesTowardZero) {
    // The values tell truncation from its neighbours: 99.9 would round to 100, and -0.5 would
    // floor to -1. The value 1e9 fits an int32 and is exact as a float, while 3e9 lies above
    // 2147483647 and has to be clamped.
    const std::pair<float, int32_t> cases[] = {
        {99.9f, 99},     {-0.5f, 0},   {-99.9f, -99}, {0.0f, 0}, {1e9f, 1000000000},
        // No defined int32 value: saturated, NaN gives 0.
        {3e9f, std::numeric_limits<int32_t>::max()},
        {-1e20f, std::numeric_limits<int32_t>::min()},
        {std::nanf(""), 0},
    };
    for (const auto& c : cases) {
        kytest::Frame f;
        f.in().luxIndex = c.first;
        kytest::Info info;
        ASSERT_EQ(k.IntegrateInfo(&f.in(), &info.rec()), KY_OK);
        EXPECT_EQ(Val(info.rec().luxIndex), c.second) << c.first;
    }
}

TEST_F(FrameIntegration, SymmetryFlagIsStrictlyAboveTheThreshold) {
    // A score equal to the threshold of 50 does not count as symmetric. The float nearest to
    // 50.0001 is still distinct from 50, so it is a true case just above the limit.
    const std::pair<float, uint8_t> cases[] = {{49.9f, 0}, {50.0f, 0}, {50.0001f, 1}, {80.0f, 1}};
    for (const auto& c : cases) {
        kytest::Frame f;
        f.in().symmetryScore = c.first;
        kytest::Info info;
        // Neither 0 nor 1, so the cases that expect 0 also show that the flag is written and not
        // just left alone.
        info.rec().isSymmetric = 7;
        ASSERT_EQ(k.IntegrateInfo(&f.in(), &info.rec()), KY_OK);
        EXPECT_EQ(Val(info.rec().isSymmetric), c.second) << c.first;
    }
    // A score of 10.5 is above this threshold but below the default, so the flag can only become 1
    // if the member is consulted. The fixture builds a new engine for each test, so the change
    // ends here.
    k.mSymmetryScoreThd = 10.0f;
    kytest::Frame f;
    f.in().symmetryScore = 10.5f;
    kytest::Info info;
    ASSERT_EQ(k.IntegrateInfo(&f.in(), &info.rec()), KY_OK);
    EXPECT_EQ(Val(info.rec().isSymmetric), 1) << "the engine's threshold is used";
}

TEST_F(FrameIntegration, FrontCameraAngleTurnsOnTheCopyOnly) {
    struct Case {
        uint8_t front;
        int32_t angle, turned;
    };
    // With a non-zero front flag the expected angle is (angle + 180) % 360: 270 gives 450 and so
    // 90, and a flag of 2 counts like 1. The sum must be formed in 64 bits: the largest int32 plus
    // 180 is 2147483827, which leaves 307.
    const Case cases[] = {{1, 0, 180}, {1, 90, 270}, {1, 180, 0}, {1, 270, 90}, {0, 270, 270}, {0, 90, 90},
                          {2, 90, 270},
                          // Out of range for the exported function, still no overflow here.
                          {1, std::numeric_limits<int32_t>::max(), static_cast<int32_t>((int64_t{INT32_MAX} + 180) % 360)},
                          {1, -90, 90}};
    for (const Case& c : cases) {
        kytest::Frame f;
        f.in().isFrontCamera = c.front;
        f.in().angle = c.angle;
        // The pointer is to the engine's own record, which the engine keeps and fills again on the
        // next call. The test must not free it, and may change it only because the comparison
        // follows at once.
        AlgoInput* const copy = k.TakeInputCopy(f.in());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(Val(copy->angle), c.turned) << int(c.front) << " " << c.angle;
        // Apart from the angle the copy holds the input's bytes. This input is
        // zero past its counts, like a new engine's record, so the whole
        // records compare equal (tests/input_copy_test.cpp covers the rest).
        copy->angle = c.angle;
        EXPECT_EQ(std::memcmp(copy, &f.in(), sizeof(AlgoInput)), 0);
    }
}

TEST_F(FrameIntegration, TheHostRecordIsNeverWritten) {
    kytest::Frame f(240, 120, 50);
    // Front camera with a non-zero angle is the case in which the engine turns the angle, here
    // from 270 to 90. A turn made in place on the host's record would show in the comparisons
    // below.
    f.in().isFrontCamera = 1;
    f.in().angle = 270;
    f.in().object.personCnt = 1;
    f.in().object.person[0].hasFace = 1;
    f.in().object.person[0].faceBox = KyBox{100, 40, 140, 80, 0};
    f.in().object.person[0].faceArea = 0.5f;
    // Kept apart from the record's bytes because the record holds only a pointer to the thumbnail.
    // Comparing the record alone would miss a change to the pixels.
    const std::vector<uint8_t> lumaBefore = f.luma;
    std::vector<unsigned char> before(sizeof(AlgoInput));
    std::memcpy(before.data(), &f.in(), sizeof(AlgoInput));
    for (int32_t mode : {KY_SCENE_MODE_DEFAULT, 0}) {
        Kyvora e;
        ASSERT_EQ(e.Init(mode), KY_OK);
        kytest::Info info;
        EXPECT_EQ(e.IntegrateInfo(&f.in(), &info.rec()), KY_OK);
        EXPECT_EQ(Val(f.in().angle), 270);
        EXPECT_EQ(std::memcmp(before.data(), &f.in(), sizeof(AlgoInput)), 0) << "mode " << mode;
        EXPECT_EQ(f.luma, lumaBefore);
        EXPECT_EQ(Val(info.rec().isFrontCamera), 1);
    }
}

// The engine makes its one copy record at start-up; frames, successful or
// not, allocate no record; the record goes with the engine.
TEST_F(FrameIntegration, TheCopyIsMadeByInitAndReleasedWithTheEngine) {
    struct Case {
        int32_t width, height;
        int32_t answer;
    };
    // Set after the fixture's engine has made its own record, so that block is not the one being
    // followed.
    g_watchSize = sizeof(AlgoInput);
    void* made = nullptr;
    {
        g_watched = nullptr;
        Kyvora e;
        ASSERT_EQ(e.Init(KY_SCENE_MODE_DEFAULT), KY_OK);
        made = g_watched;
        ASSERT_NE(made, nullptr) << "Init makes the copy";
        // Success, and a failure at the hash.
        for (const Case& c : {Case{240, 120, KY_OK}, Case{11, 100, KY_ERR_HANDLE}}) {
            kytest::Frame f(c.width, c.height, 9);
            kytest::Info info;
            // Reset after the frame and info objects exist, so that nothing they allocate for
            // themselves is taken for an allocation by the engine.
            g_watched = nullptr;
            EXPECT_EQ(e.IntegrateInfo(&f.in(), &info.rec()), c.answer);
            EXPECT_EQ(g_watched, nullptr) << "a frame allocates no record";
        }
        // Release recognises a block by g_watched alone, and the loop above left that null.
        // Putting the saved address back lets the release of the record made by Init be noticed.
        g_watched = made;
        g_watchedFreed = false;
        e.DeInit();
    }
    // Checked after the scope has closed, so a release by DeInit and one by the destructor both
    // count.
    EXPECT_TRUE(g_watchedFreed) << "released with the engine";
}

TEST_F(FrameIntegration, AFailedCopyAllocationFailsTheStartOrTheCall) {
    {
        // At start-up: Init fails before any sub-object starts.
        kytest::LogCapture cap;
        // A new engine is needed, since the fixture's engine already owns its record and would
        // have nothing to allocate.
        Kyvora e;
        g_failNothrowSize = sizeof(AlgoInput);
        EXPECT_EQ(e.Init(KY_SCENE_MODE_DEFAULT), KY_ERR_HANDLE);
        // Disarms the failure in case nothing asked for that size. Left set, it would strike some
        // unrelated allocation in a later test, since TearDown does not clear it.
        g_failNothrowSize = 0;
        EXPECT_TRUE(cap.HasLine("Init", 120, ANDROID_LOG_ERROR, "allocate input copy failed.")) << cap.Dump();
        EXPECT_FALSE(cap.Has("Kyvora_Init<28>")) << cap.Dump();
    }
    {
        // An engine whose Init never ran makes its record with the first
        // frame; when that fails the call fails and writes nothing.
        kytest::Frame f;
        kytest::Info info;
        FillHash(info.rec(), 5);
        kytest::LogCapture cap;
        Kyvora e;
        // Armed last, once the frame, the info and the engine are built, so the failure falls on
        // the engine's allocation during the call.
        g_failNothrowSize = sizeof(AlgoInput);
        EXPECT_EQ(e.IntegrateInfo(&f.in(), &info.rec()), KY_ERR_HANDLE);
        g_failNothrowSize = 0;
        EXPECT_TRUE(cap.HasLine("IntegrateInfo", 120, ANDROID_LOG_ERROR, "allocate input copy failed.")) << cap.Dump();
        EXPECT_EQ(HashOf(info.rec()), std::vector<int32_t>(144, 5)) << "nothing written after a failed copy";
        // The width is among the fields written before the hash, so 0 here shows that the call
        // gave up even earlier than that.
        EXPECT_EQ(Val(info.rec().width), 0);
    }
}

TEST_F(FrameIntegration, TheHashLandsInTheRecord) {
    kytest::Frame f(240, 120, 10);
    // The right half of the region bright.
    for (int32_t y = 24; y < 96; ++y)
        for (int32_t x = 120; x < 192; ++x) f.luma[static_cast<size_t>(y) * 240 + x] = 200;
    kytest::Info info;
    FillHash(info.rec(), 7);
    ASSERT_EQ(k.IntegrateInfo(&f.in(), &info.rec()), KY_OK);
    std::vector<int32_t> expect(144);
    // Cells run row by row, so i % 12 is the column. The bright block is 72 pixels wide and fills
    // columns 6 to 11: cell 17 is column 5 and dark, cell 18 is column 6 and bright.
    for (int32_t i = 0; i < 144; ++i) expect[i] = (i % 12) >= 6 ? 1 : 0;
    EXPECT_EQ(HashOf(info.rec()), expect);
}

// A frame the assessment refuses (a sport frame without action entries)
// still carries its hash, and the engine's failure line comes last, after
// the assessment's own error line.
TEST_F(FrameIntegration, AFrameTheAssessmentFailsKeepsItsHash) {
    kytest::Frame f(240, 120, 10);
    for (int32_t y = 24; y < 96; ++y)
        for (int32_t x = 120; x < 192; ++x) f.luma[static_cast<size_t>(y) * 240 + x] = 200;
    f.in().action.isSport = 1;
    f.in().action.count = 0;
    kytest::Info info;
    FillHash(info.rec(), 7);
    kytest::LogCapture cap;
    // A refused hash gives the same answer code, so the code alone does not say which stage
    // failed. The finished hash and the log lines below settle that.
    ASSERT_EQ(k.IntegrateInfo(&f.in(), &info.rec()), KY_ERR_HANDLE);
    std::vector<int32_t> expect(144);
    for (int32_t i = 0; i < 144; ++i) expect[i] = (i % 12) >= 6 ? 1 : 0;
    EXPECT_EQ(HashOf(info.rec()), expect);
    const std::vector<kytest::LogLine> lines = cap.Lines();
    ASSERT_GE(lines.size(), 2u) << cap.Dump();
    EXPECT_NE(lines.front().msg.find("ActionInfo input"), std::string::npos) << cap.Dump();
    // rfind with position 0 tests whether the text starts with the prefix, without searching the
    // rest of the line.
    EXPECT_EQ(lines.back().msg.rfind(kytest::LogCapture::LinePrefix("IntegrateInfo", 175), 0), 0u) << cap.Dump();
}

TEST_F(FrameIntegration, UnusableThumbnailsFailAtTheHash) {
    struct Case {
        int32_t width, height;
        bool nullThumb;
    };
    // One side of 19 is refused even when the other is 100, so each side is tested alone. The null
    // thumbnail has a good size, which makes the pointer its only reason to fail.
    const Case cases[] = {{11, 100, false}, {19, 100, false}, {100, 19, false}, {240, 120, true}, {0, 0, false}};
    for (const Case& c : cases) {
        kytest::LogCapture cap;
        kytest::Frame f(c.width, c.height, 80);
        if (c.nullThumb) f.in().thumbnail = nullptr;
        kytest::Info info;
        FillHash(info.rec(), 3);
        EXPECT_EQ(k.IntegrateInfo(&f.in(), &info.rec()), KY_ERR_HANDLE) << c.width << "x" << c.height;
        EXPECT_TRUE(cap.HasLine("AHash12x12", 535, ANDROID_LOG_ERROR, "error: param src ")) << cap.Dump();
        const std::vector<kytest::LogLine> l168 = cap.FindLine("IntegrateInfo", 168, "AHash12x12 verfied failed");
        ASSERT_EQ(l168.size(), 1u) << cap.Dump();
        EXPECT_EQ(l168[0].prio, ANDROID_LOG_ERROR);
        // This and the two checks after it pin the order of the stages: frame facts first, then
        // the hash, then the assessment. A failure at the hash leaves the first done and the other
        // two untouched.
        EXPECT_EQ(HashOf(info.rec()), std::vector<int32_t>(144, 3)) << "the old hash stays";
        EXPECT_EQ(Val(info.rec().width), c.width) << "fields before the hash are written";
        EXPECT_EQ(Val(info.rec().confList), nullptr) << "the assessment did not run";
    }
}

TEST_F(FrameIntegration, DumpOnlyIntoANullSlot) {
    kyvora::GetCommonInternalSwitch().isDump.store(1);
    kytest::Frame f(240, 120, 0);
    // The values wrap at 256, so pixel 37 holds 259 - 256 = 3. Neighbouring bytes differ, and a
    // shifted or partly made copy would not compare equal.
    for (size_t i = 0; i < f.luma.size(); ++i) f.luma[i] = static_cast<uint8_t>(i * 7);
    kytest::Info info;
    ASSERT_EQ(k.IntegrateInfo(&f.in(), &info.rec()), KY_OK);
    uint8_t* first = info.rec().dumpImage;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::memcmp(first, f.luma.data(), f.luma.size()), 0);

    // A second frame into the same record keeps the first copy.
    kytest::Frame g(240, 120, 1);
    // The score lists were allocated with malloc for the host, which has to free them. They are
    // also set to null so that the reused record carries no stale pointers, while dumpImage stays
    // filled because that is what the next frame is tested against.
    std::free(info.rec().confList);
    std::free(info.rec().animalConfList);
    info.rec().confList = nullptr;
    info.rec().animalConfList = nullptr;
    ASSERT_EQ(k.IntegrateInfo(&g.in(), &info.rec()), KY_OK);
    EXPECT_EQ(Val(info.rec().dumpImage), first);
    EXPECT_EQ(std::memcmp(first, f.luma.data(), f.luma.size()), 0);

    // isDump off: no buffer.
    kyvora::GetCommonInternalSwitch().isDump.store(0);
    kytest::Info other;
    ASSERT_EQ(k.IntegrateInfo(&f.in(), &other.rec()), KY_OK);
    EXPECT_EQ(Val(other.rec().dumpImage), nullptr);
}

TEST_F(FrameIntegration, NoDumpBufferForAnEmptySize) {
    kyvora::GetCommonInternalSwitch().isDump.store(1);
    // The last pair has a positive product, (-2) * (-3) = 6, so a check on the product alone would
    // let it through. Both sides have to be positive before a buffer is made.
    const std::pair<int32_t, int32_t> sizes[] = {{0, 120}, {240, 0}, {-240, 120}, {240, -120}, {-2, -3}};
    for (const auto& s : sizes) {
        kytest::Frame f(240, 120, 1);
        // Only the stated size is changed. The thumbnail behind it remains a real 240 x 120 image,
        // so the size is the sole cause of the refusal.
        f.in().width = s.first;
        f.in().height = s.second;
        kytest::Info info;
        EXPECT_EQ(k.IntegrateInfo(&f.in(), &info.rec()), KY_ERR_HANDLE);
        EXPECT_EQ(Val(info.rec().dumpImage), nullptr) << s.first << "x" << s.second;
    }
}

// A null thumbnail with a plausible size: no dump buffer is made (there is
// nothing to copy), the hash refuses, nothing crashes.
TEST_F(FrameIntegration, NullThumbnailWithDumpOn) {
    kyvora::GetCommonInternalSwitch().isDump.store(1);
    kytest::Frame f(240, 120, 1);
    f.in().thumbnail = nullptr;
    kytest::Info info;
    kytest::LogCapture cap;
    EXPECT_EQ(k.IntegrateInfo(&f.in(), &info.rec()), KY_ERR_HANDLE);
    EXPECT_EQ(Val(info.rec().dumpImage), nullptr);
    EXPECT_TRUE(cap.HasLine("IntegrateInfo", 168, ANDROID_LOG_ERROR, "AHash12x12 verfied failed")) << cap.Dump();
    EXPECT_FALSE(cap.Has("<160>")) << cap.Dump();
}

TEST_F(FrameIntegration, NothingAtOrBeyondTheRecordEndIsWritten) {
    kyvora::GetCommonInternalSwitch().isDump.store(1);
    kyvora::GetCommonInternalSwitch().printLog.store(1);
    constexpr size_t kGuard = 512;
    for (int32_t mode : {KY_SCENE_MODE_DEFAULT, 3}) {
        std::vector<unsigned char> buf(sizeof(IntegrateInfo) + kGuard, 0);
        // The guard bytes directly follow the record and hold a non-zero pattern, so a stray zero
        // written past the end is noticed as well.
        std::memset(buf.data() + sizeof(IntegrateInfo), 0xA5, kGuard);
        IntegrateInfo* r = reinterpret_cast<IntegrateInfo*>(buf.data());
        // Dump and debug line are on, the size is odd on both sides and two persons are present,
        // so that many of the writers of the record run in one frame.
        kytest::Frame f(641, 479, 30);
        f.in().isFrontCamera = 1;
        f.in().object.personCnt = 2;
        f.in().object.person[0].hasFace = 1;
        f.in().object.person[0].hasBody = 1;
        f.in().object.person[0].faceBox = KyBox{200, 100, 300, 200, 0};
        f.in().object.person[0].bodyBox = KyBox{150, 80, 400, 470, 0};
        f.in().object.person[1].hasFace = 1;
        f.in().object.person[1].faceBox = KyBox{400, 100, 460, 160, 0};
        Kyvora e;
        ASSERT_EQ(e.Init(mode), KY_OK);
        kytest::LogCapture cap;
        EXPECT_EQ(e.IntegrateInfo(&f.in(), r), KY_OK) << cap.Dump();
        for (size_t i = 0; i < kGuard; ++i) {
            ASSERT_EQ(buf[sizeof(IntegrateInfo) + i], 0xA5) << "byte " << sizeof(IntegrateInfo) + i;
        }
        // The record lies in a plain byte buffer with no owner to release what it points to, so
        // the three buffers are freed by hand. One that was not made is null, and free accepts
        // that.
        std::free(r->confList);
        std::free(r->animalConfList);
        std::free(r->dumpImage);
    }
}

TEST_F(FrameIntegration, PrintLogOffWritesNoLine) {
    // Capturing starts after the fixture's Init, so only lines written by the frame itself count.
    kytest::LogCapture cap;
    kytest::Frame f(320, 240, 60);
    kytest::Info info;
    ASSERT_EQ(k.IntegrateInfo(&f.in(), &info.rec()), KY_OK);
    EXPECT_EQ(cap.Count(), 0u) << cap.Dump();
}

TEST_F(FrameIntegration, DebugLineListsTheRecord) {
    kyvora::GetCommonInternalSwitch().printLog.store(1);
    kytest::LogCapture cap;
    kytest::Frame f(320, 240, 60);
    f.in().currentFrameTime = 9876543210123LL;
    f.in().exposureTime = 4321;
    // The debug line is expected to show 77, the truncated value from the result record, and not
    // the 77.7 of the input.
    f.in().luxIndex = 77.7f;
    kytest::Info info;
    ASSERT_EQ(k.IntegrateInfo(&f.in(), &info.rec()), KY_OK);
    const std::vector<kytest::LogLine> lines = cap.FindLine("IntegrateInfo", 228, "Kyvora integrateInfo");
    ASSERT_EQ(lines.size(), 1u) << cap.Dump();
    EXPECT_EQ(lines[0].prio, ANDROID_LOG_DEBUG);
    EXPECT_EQ(lines[0].tag, "KyvoraAlgo");
    const std::string& m = lines[0].msg;
    // The fields in their order.
    const char* order[] = {"[isSport: ",       "[isAnimalSport: ",  "[isActionPersonLegal: ",
                           "[isStaticPersonLegal: ", "[isGPForParentChildLegal: ", "[isGPForAnimalLegal: ",
                           "[isActionAnimalLegal: ", "[isStaticAnimalLegal: ",   "[currentFrameTime: 9876543210123]",
                           "[exposureTime: 4321]",  "[luxIndex: 77]",           "[symmetryScore: ",
                           "[clarity: ",            "[isGyroMove: ",            "[personCnt: ",
                           "[faceScore: ",          "{faceClarity: ",           "{faceCloseness: ",
                           "[compDis: ",            "[actionPersonCnt: ",       "[actionCls: ",
                           "[actionScore: ",        "[actionFaceScore: ",       "[mainObjectCnt: ",
                           "[actionAnimalCnt: ",    "[actionAnimalScore: ",     "[autoCls: ",
                           "[assistCls: ",          "[isTypicalScene: "};
    size_t at = 0;
    for (const char* part : order) {
        // Each search starts where the previous label was found, so a label that appears only
        // earlier in the line fails the test. That checks the order as well as the presence.
        const size_t next = m.find(part, at);
        ASSERT_NE(next, std::string::npos) << part << " after offset " << at << " in " << m;
        EXPECT_EQ(m[next - 1], '\t') << part;
        at = next;
    }
    // A frame without subjects still prints all five person counts, as zeros.
    EXPECT_NE(m.find("[personCnt: 0 0 0 0 0]"), std::string::npos) << m;
    EXPECT_NE(m.find("{0.000000 0.000000}]"), std::string::npos) << m;
}

// Through the exported functions: two integrated frames of one scene are
// near-duplicates, a different scene is not.
TEST(FrameIntegrationApi, IntegrateThenSimilar) {
    kyvora_host_set_device_root("/nonexistent-kyvora-root");
    // This test runs without the fixture, so it sets the device root and the switches itself,
    // before the engine is created.
    kytest::SetSwitchProps(false, false, false);
    void* h = nullptr;
    ASSERT_EQ(KyAlgoInit(&h, KY_SCENE_MODE_DEFAULT), KY_OK);
    ASSERT_NE(h, nullptr);
    // Draws a checkerboard of 20 and 220 whose tile size depends on the seed: 40 x 30 for seed 0
    // and 79 x 51 for seed 3. At x = 50, y = 10 the first gives 1 + 0, odd and so 220, the other 0
    // + 0 and so 20.
    auto frame = [](int32_t seed) {
        kytest::Frame f(640, 480, 0);
        for (int32_t y = 0; y < 480; ++y)
            for (int32_t x = 0; x < 640; ++x)
                f.luma[static_cast<size_t>(y) * 640 + x] =
                    static_cast<uint8_t>(((x / (40 + seed * 13)) + (y / (30 + seed * 7))) % 2 ? 220 : 20);
        return f;
    };
    kytest::Frame a = frame(0), b = frame(0), c = frame(3);
    // Pixel (320, 240) lies in a dark tile, since 8 + 8 is even, and goes from 20 to 84. The
    // frames are then not identical, yet the hash has to stay the same and the distance 0.
    b.luma[640 * 240 + 320] ^= 0x40;  // one pixel differs
    kytest::Info ia, ib, ic;
    ASSERT_EQ(KyAlgoIntegrateInfo(h, &a.in(), &ia.rec()), KY_OK);
    ASSERT_EQ(KyAlgoIntegrateInfo(h, &b.in(), &ib.rec()), KY_OK);
    ASSERT_EQ(KyAlgoIntegrateInfo(h, &c.in(), &ic.rec()), KY_OK);
    // Start values that are no valid answers, so a call that returns success without writing its
    // outputs is caught.
    uint8_t similar = 9;
    int32_t distance = -1;
    ASSERT_EQ(KyAlgoSimilar(h, &ia.rec(), &ib.rec(), &similar, &distance, 0, 0), KY_OK);
    EXPECT_EQ(similar, 1);
    EXPECT_EQ(distance, 0);
    ASSERT_EQ(KyAlgoSimilar(h, &ia.rec(), &ic.rec(), &similar, &distance, 0, 0), KY_OK);
    EXPECT_EQ(similar, 0);
    EXPECT_GT(distance, 28);
    EXPECT_EQ(KyAlgoDeInit(h), KY_OK);
    kyvora_host_set_device_root(nullptr);
}

}  // namespace
