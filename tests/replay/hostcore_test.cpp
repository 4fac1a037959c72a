// The shared host steps on their own: records integrated on one handle give
// the same choose, grouping and ranking on another (what kyvora-tune does
// when a candidate configuration leaves the integration alone), the log
// capture keeps each thread's lines to itself, and the name tables follow
// the public header.
#include <gtest/gtest.h>
#include <kyvora/kyvora.h>

#include <android/log.h>
#include <kyvora_host.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LogTrace.h"
#include "Names.h"
#include "Replay.h"
#include "RunTool.h"
#include "Stream.h"

namespace {

using namespace replay;

std::vector<Frame> ReadAll(const std::string& path) {
    StreamReader reader;
    std::string error;
    EXPECT_TRUE(reader.Open(path, error)) << error;
    std::vector<Frame> frames;
    Frame f;
    while (reader.Next(f)) {
        frames.push_back(std::move(f));
        frames.back().Bind();
        f = Frame{};
    }
    return frames;
}

TEST(HostCore, RecordsFromOneHandleServeAnother) {
    for (const char* name : {"family", "jump", "cat"}) {
        SCOPED_TRACE(name);
        RunOptions opt;
        // The whole run in one go, for reference.
        StreamReader reader;
        std::string error;
        ASSERT_TRUE(reader.Open(replaytest::Example(name), error));
        RunResult ref;
        ASSERT_TRUE(replay::Run(reader, opt, ref, error, nullptr)) << error;

        // Integrate on handle A and keep the records.
        const std::vector<Frame> frames = ReadAll(replaytest::Example(name));
        std::vector<Integrated> kept(frames.size());
        CallStats stats;
        {
            Engine a;
            ASSERT_TRUE(a.Start(opt.sceneMode, error)) << error;
            for (size_t i = 0; i < frames.size(); ++i) IntegrateOnly(a.Handle(), frames[i], opt, kept[i], stats);
        }
        // Choose, group and rank on handle B.
        Engine b;
        ASSERT_TRUE(b.Start(opt.sceneMode, error)) << error;
        std::vector<size_t> keepers;
        for (size_t i = 0; i < frames.size(); ++i) {
            ASSERT_EQ(kept[i].rc, ref.frames[i].integrateRc);
            const ChooseOutcome c = Choose(b.Handle(), *kept[i].record, opt, stats);
            EXPECT_EQ(c.keeper, ref.frames[i].keeper) << "frame " << i;
            EXPECT_EQ(c.result.chooseCls, ref.frames[i].choose.chooseCls) << "frame " << i;
            if (c.keeper) keepers.push_back(i);
        }
        const RecordOf record = [&](size_t i) { return kept[i].record.get(); };
        const std::vector<std::vector<size_t>> groups = Group(b.Handle(), keepers, record, opt, stats);
        ASSERT_EQ(groups.size(), ref.groups.size());
        for (size_t g = 0; g < groups.size(); ++g)
            EXPECT_EQ(Rank(b.Handle(), groups[g], record, opt, stats), ref.groups[g].frames) << "group " << g;
        EXPECT_EQ(stats.failures, 0u);
    }
}

// Two threads, each with its own handle and capture: each sees the lines of
// its own calls only (the family frames are group photos, the cat frames
// static animals).
TEST(HostCore, TraceCaptureIsPerThread) {
    LogTrace::Install(ANDROID_LOG_SILENT);
    __system_property_set("vendor.Kyvora.printLog", "1");
    RunOptions opt;
    opt.trace = true;
    auto worker = [&](const char* name, std::vector<std::string>* functions) {
        const std::vector<Frame> frames = ReadAll(replaytest::Example(name));
        std::string error;
        Engine e;
        if (!e.Start(opt.sceneMode, error)) return;
        CallStats stats;
        for (int round = 0; round < 20; ++round) {
            for (size_t i = 0; i < frames.size(); ++i) {
                Integrated in;
                FrameResult fr = Integrate(e.Handle(), frames[i], i, opt, in, stats);
                for (const Trace* t : {&fr.integrateTrace, &fr.chooseTrace})
                    for (const TraceLine& l : *t) functions->push_back(l.function + ": " + l.text);
            }
        }
    };
    std::vector<std::string> family, cat;
    std::thread t1(worker, "family", &family), t2(worker, "cat", &cat);
    t1.join();
    t2.join();
    __system_property_set("vendor.Kyvora.printLog", "");
    auto has = [](const std::vector<std::string>& v, const std::string& text) {
        for (const std::string& s : v)
            if (s.find(text) != std::string::npos) return true;
        return false;
    };
    ASSERT_FALSE(family.empty());
    ASSERT_FALSE(cat.empty());
    EXPECT_TRUE(has(family, "ChooseVantleFrame: GroupPhoto for Parent and Child"));
    EXPECT_FALSE(has(cat, "GroupPhoto for Parent and Child is Suitable"));
    EXPECT_TRUE(has(cat, "ChooseInAnimalScene: Main object count (animal)"));
    EXPECT_FALSE(has(family, "ChooseInAnimalScene"));
}

TEST(HostCore, TraceLinePrefix) {
    struct Case {
        const char* message;
        const char* function;
        int line;
        const char* text;
    };
    const Case cases[] = {
        {"Kyvora_Similar<661>: A and B are similar.\n", "Similar", 661, "A and B are similar."},
        {"Kyvora_Init<90>: Load xml success!", "Init", 90, "Load xml success!"},
        {"no prefix here", "", 0, "no prefix here"},
        {"Kyvora_Broken<x1>: text", "", 0, "Kyvora_Broken<x1>: text"},
        {"Kyvora_<5>: empty function", "", 0, "Kyvora_<5>: empty function"},
    };
    for (const Case& c : cases) {
        const TraceLine l = ParseTraceLine(ANDROID_LOG_DEBUG, "Tag", c.message);
        EXPECT_EQ(l.function, c.function) << c.message;
        EXPECT_EQ(l.line, c.line) << c.message;
        EXPECT_EQ(l.text, c.text) << c.message;
        EXPECT_EQ(l.tag, "Tag");
    }
}

// Every scene label of the header's table maps to its id and back; codes
// built from the header's bases name the action they stand for.
TEST(HostCore, NamesFollowTheHeader) {
#define KY_TEST_SCENE(id, label)                        \
    {                                                   \
        int32_t got = -1;                               \
        EXPECT_TRUE(SceneIdForLabel(label, got));       \
        EXPECT_EQ(got, id);                             \
        EXPECT_EQ(SceneLabel(id), label);               \
        EXPECT_TRUE(IsSceneId(id));                     \
    }
    KY_SCENE_LABELS(KY_TEST_SCENE)
#undef KY_TEST_SCENE
    int32_t id = 0;
    EXPECT_FALSE(SceneIdForLabel("beach", id));
    EXPECT_FALSE(IsSceneId(99));
    EXPECT_EQ(SceneLabel(99), "99");
    EXPECT_EQ(ChooseClsName(KY_CHOOSE_CLS_ACTION_BASE + KY_ACTION_JUMP), "jump");
    EXPECT_EQ(ChooseClsName(KY_CHOOSE_CLS_ACTION_BASE + KY_ACTION_STRETCH), "stretch");
    EXPECT_EQ(ChooseClsName(KY_CHOOSE_CLS_ACTION_BASE + KY_ACTION_STRETCH + 1), "17");
    EXPECT_EQ(AutoClsName(KY_AUTO_CLS_ACTION_BASE + KY_ACTION_RUN), "run");
    EXPECT_EQ(AutoClsName(KY_AUTO_CLS_OTHER_ACTION), "otherAction");
    EXPECT_EQ(AssistClsName(KY_ASSIST_CLS_NONE), "none");
    EXPECT_EQ(ActionClsName(KY_ACTION_TURNAROUND), "turnAround");
}

}  // namespace
