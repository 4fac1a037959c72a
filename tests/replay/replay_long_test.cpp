// A stream of 10,000 frames, built from the example frames at a 33 ms
// cadence: the tool runs through it, every frame gets the same choose answer
// as its original, and no library buffer is left behind.
#include <gtest/gtest.h>
#include <kyvora/kyvora.h>
#include <kyvora_host.h>
#include <malloc.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "Replay.h"
#include "RunTool.h"
#include "Stream.h"

namespace {

using nlohmann::json;
using replaytest::Example;
using replaytest::ReadText;
using replaytest::TempDir;
using replaytest::WriteText;
namespace fs = std::filesystem;

constexpr int kFrames = 10000;

// The keepers of each example (see replay_tool_test.cpp for why).
const std::map<std::string, std::set<int>> kKeepers = {
    {"family", {2, 3, 4}}, {"jump", {1, 2, 4, 6, 7}}, {"cat", {0, 1, 5, 6}}};

struct Source {
    std::string example;
    int index;
    json frame;
};

std::vector<Source> ExampleFrames() {
    std::vector<Source> all;
    for (const char* name : {"family", "jump", "cat"}) {
        std::istringstream in(ReadText(Example(name)));
        std::string line;
        int i = 0;
        while (std::getline(in, line)) {
            json f = json::parse(line);
            f["thumbnail"] = std::string(KYVORA_SOURCE_DIR) + "/examples/" + name + "/" + f["thumbnail"].get<std::string>();
            all.push_back({name, i++, f});
        }
    }
    return all;
}

// Writes the long stream; returns for each frame whether it should be kept.
std::vector<bool> WriteLongStream(const fs::path& path, int frames) {
    const std::vector<Source> src = ExampleFrames();
    std::string text;
    std::vector<bool> keep;
    for (int i = 0; i < frames; ++i) {
        const Source& s = src[static_cast<size_t>(i) % src.size()];
        json f = s.frame;
        f["frameTimeMs"] = 1000 + 33LL * i;
        f["currentFrameTime"] = (1000 + 33LL * i) * 1000000LL;
        text += f.dump() + "\n";
        keep.push_back(kKeepers.at(s.example).count(s.index) == 1);
    }
    WriteText(path, text);
    return keep;
}

TEST(ReplayLong, TenThousandFramesEndToEnd) {
    TempDir dir;
    const std::vector<bool> keep = WriteLongStream(dir / "long.jsonl", kFrames);
    replaytest::ToolResult r =
        replaytest::Replay({(dir / "long.jsonl").string(), "--json", (dir / "long.json").string()}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    json doc = json::parse(ReadText(dir / "long.json"));
    ASSERT_EQ(doc["frames"].size(), static_cast<size_t>(kFrames));
    size_t keepers = 0;
    for (int i = 0; i < kFrames; ++i) {
        const json& f = doc["frames"][i];
        ASSERT_EQ(f["integrateRc"], 1) << "frame " << i;
        ASSERT_EQ(f["keeper"].get<bool>(), keep[i]) << "frame " << i;
        keepers += keep[i] ? 1 : 0;
    }
    EXPECT_EQ(doc["summary"]["keepers"].get<size_t>(), keepers);
    EXPECT_EQ(doc["summary"]["failedCalls"], 0);
    EXPECT_NE(r.out.find("frames 10000, keepers " + std::to_string(keepers)), std::string::npos);
}

size_t HeapInUse() { return mallinfo2().uordblks; }

#ifdef KYVORA_REPLAY_SANITIZED
#define SKIP_WITHOUT_MALLINFO() GTEST_SKIP() << "the sanitizer's allocator does not report through mallinfo2"
#else
#define SKIP_WITHOUT_MALLINFO() (void)0
#endif

size_t RunInProcess(const fs::path& stream) {
    replay::StreamReader reader;
    std::string error;
    EXPECT_TRUE(reader.Open(stream.string(), error)) << error;
    replay::RunResult result;
    EXPECT_TRUE(replay::Run(reader, replay::RunOptions{}, result, error, nullptr)) << error;
    return result.frames.size();
}

// The heap in use after a run over 10,000 frames is what it was before: the
// confidence buffers the library hands over with every frame (two a frame)
// were all freed. A first run takes the one-time allocations of the runtime
// and of the library (logging, locale, allocator bookkeeping).
TEST(ReplayLong, EveryLibraryBufferIsFreed) {
    SKIP_WITHOUT_MALLINFO();
    TempDir dir;
    WriteLongStream(dir / "long.jsonl", kFrames);
    EXPECT_EQ(RunInProcess(dir / "long.jsonl"), static_cast<size_t>(kFrames));
    const size_t before = HeapInUse();
    EXPECT_EQ(RunInProcess(dir / "long.jsonl"), static_cast<size_t>(kFrames));
    const size_t after = HeapInUse();
    EXPECT_LE(after, before + 4096) << "heap grew by " << (after - before) << " bytes";
}

// With isDump on the library also hands over a copy of every thumbnail;
// those are freed as well.
TEST(ReplayLong, DumpImagesAreFreed) {
    SKIP_WITHOUT_MALLINFO();
    TempDir dir;
    WriteLongStream(dir / "dump.jsonl", 1000);
    ASSERT_EQ(__system_property_set("vendor.Kyvora.isDump", "1"), 0);
    EXPECT_EQ(RunInProcess(dir / "dump.jsonl"), 1000u);
    const size_t before = HeapInUse();
    EXPECT_EQ(RunInProcess(dir / "dump.jsonl"), 1000u);
    const size_t after = HeapInUse();
    __system_property_set("vendor.Kyvora.isDump", "");
    EXPECT_LE(after, before + 4096) << "heap grew by " << (after - before) << " bytes";
}

// The measure above can see a leak of that kind: integrating the same number
// of frames without freeing the buffers raises the heap in use by at least
// the two buffers a frame.
TEST(ReplayLong, HeapMeasureSeesUnfreedBuffers) {
    SKIP_WITHOUT_MALLINFO();
    void* handle = nullptr;
    ASSERT_EQ(KyAlgoInit(&handle, 72), 1);
    std::vector<uint8_t> luma(240 * 180, 100);
    std::unique_ptr<AlgoInput> in(new AlgoInput);
    std::memset(in.get(), 0, sizeof(AlgoInput));
    in->thumbnail = luma.data();
    in->width = 240;
    in->height = 180;
    std::unique_ptr<IntegrateInfo> info(new IntegrateInfo);
    std::vector<void*> held;
    held.reserve(2 * kFrames);
    const size_t before = HeapInUse();
    for (int i = 0; i < kFrames; ++i) {
        std::memset(info.get(), 0, sizeof(IntegrateInfo));
        ASSERT_EQ(KyAlgoIntegrateInfo(handle, in.get(), info.get()), 1);
        held.push_back(info->confList);
        held.push_back(info->animalConfList);
    }
    const size_t after = HeapInUse();
    for (void* p : held) std::free(p);
    KyAlgoDeInit(handle);
    EXPECT_GE(after - before, static_cast<size_t>(kFrames) * 2 * 16);
}

}  // namespace
