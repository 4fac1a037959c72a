// Eight host threads, each with its own handle, integrate frames and choose,
// compare and test similarity in a loop, while a ninth thread keeps creating
// and releasing handles of its own with the printLog and isDump properties
// changing under it. Each worker's answers must equal a single-threaded run
// of the same call sequence: handles share nothing but the switches, and the
// switches change no result. Built with ThreadSanitizer in the test command.
#include <kyvora/kyvora.h>

#include <android/log.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kyvora_host.h"
#include "support/LogCapture.h"
#include "support/Records.h"
#include "support/SampleFrames.h"

namespace {

constexpr int kWorkers = 8;
constexpr int kRounds = 30;

std::atomic<long> g_lines{0};

// Counts lines instead of printing them (debug lines come and go with printLog).
void CountingLogger(const struct __android_logger_data*, const char*) { g_lines.fetch_add(1, std::memory_order_relaxed); }

// Everything one round of one worker answers, pointers left out.
struct Answers {
    std::vector<int32_t> codes;
    std::vector<uint8_t> records;  // the integrated records with pointer slots zeroed
    std::vector<float> lists;      // the confList / animalConfList contents
    std::vector<int32_t> values;   // compare results, similar outputs, choose classes
    std::vector<float> scores;     // choose scores
};

// One round: integrate every frame into its own record, then ask every
// question on every pair. Records are freed as a host frees them.
void RunRound(void* handle, const kysample::SampleFrames& frames, Answers& out,
              std::string& error) {
    const size_t n = frames.size();
    std::vector<kytest::Info> infos(n);
    for (size_t i = 0; i < n; ++i) {
        IntegrateInfo& rec = infos[i].rec();
        rec.isShutterLagFrame = (i == 2) ? 1 : 0;
        out.codes.push_back(KyAlgoIntegrateInfo(handle, &frames[i]->in, &rec));
        if (rec.dumpImage != nullptr) {
            const kysample::SampleFrame& f = *frames[i];
            if (std::memcmp(rec.dumpImage, f.luma.data(), f.luma.size()) != 0) error = "dump copy differs from the luma plane";
        }
        if (rec.confList != nullptr) {
            for (int32_t k = 0; k < rec.actionClsNum; ++k) out.lists.push_back(rec.confList[k]);
        }
        if (rec.animalConfList != nullptr) {
            for (int32_t k = 0; k < rec.actionAnimalClsNum; ++k) out.lists.push_back(rec.animalConfList[k]);
        }
        IntegrateInfo masked;
        std::memcpy(&masked, &rec, sizeof(masked));
        kytest::MaskPointers(masked);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&masked);
        out.records.insert(out.records.end(), b, b + sizeof(masked));
    }
    for (size_t i = 0; i < n; ++i) {
        for (int32_t type : {0, 3, 4, 5, 9}) {
            ChooseResult r{0.5f, 77};
            out.codes.push_back(KyAlgoChoose(handle, infos[i].info.get(), &r, type));
            out.scores.push_back(r.score);
            out.values.push_back(r.chooseCls);
        }
    }
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            for (int32_t mode : {0, 1, 3, 4}) {
                int32_t better = 0;
                out.codes.push_back(KyAlgoCompare(handle, infos[i].info.get(), infos[j].info.get(), &better, mode));
                out.values.push_back(better);
            }
            uint8_t similar = 9;
            int32_t distance = -7;
            out.codes.push_back(KyAlgoSimilar(handle, infos[i].info.get(), infos[j].info.get(), &similar, &distance,
                                              static_cast<uint8_t>(i & 1), static_cast<uint8_t>(j & 1)));
            out.values.push_back(similar);
            out.values.push_back(distance);
        }
    }
}

void RunAll(void* handle, const kysample::SampleFrames& frames, Answers& out,
            std::string& error) {
    for (int round = 0; round < kRounds; ++round) RunRound(handle, frames, out, error);
}

bool Same(const Answers& a, const Answers& b) {
    if (a.lists.size() != b.lists.size() || a.scores.size() != b.scores.size()) return false;
    // Floats compared bit for bit.
    return a.codes == b.codes && a.records == b.records && a.values == b.values &&
           std::memcmp(a.lists.data(), b.lists.data(), a.lists.size() * sizeof(float)) == 0 &&
           std::memcmp(a.scores.data(), b.scores.data(), a.scores.size() * sizeof(float)) == 0;
}

void RefreshSwitches() {
    void* h = nullptr;
    if (KyAlgoInit(&h, KY_SCENE_MODE_DEFAULT) == KY_OK && h != nullptr) KyAlgoDeInit(h);
}

TEST(ApiConcurrency, HandlesOnManyThreadsAgreeWithOneThread) {
    __android_log_set_logger(CountingLogger);
    __android_log_set_minimum_priority(ANDROID_LOG_DEBUG);
    kytest::SetSwitchProps(false, false, false);
    RefreshSwitches();

    // The reference: the same call sequence on one thread, switches off.
    // Each worker uses its own copy of the frames (the host owns its input).
    std::vector<kysample::SampleFrames> frames(kWorkers + 1);
    for (auto& f : frames) f = kysample::MakeSampleFrames();
    Answers reference;
    std::string refError;
    {
        void* h = nullptr;
        ASSERT_EQ(KyAlgoInit(&h, KY_SCENE_MODE_DEFAULT), KY_OK);
        ASSERT_NE(h, nullptr);
        RunAll(h, frames[kWorkers], reference, refError);
        KyAlgoDeInit(h);
    }
    ASSERT_EQ(refError, "");
    ASSERT_FALSE(reference.codes.empty());
    // The frames are valid: every call of the reference run succeeded, so
    // the workers below are compared on real work, not on early refusals.
    for (size_t i = 0; i < reference.codes.size(); ++i) ASSERT_EQ(reference.codes[i], 1) << "call " << i;

    std::atomic<int> running{kWorkers};
    std::atomic<int> started{0};
    std::atomic<long> lifecycles{0};
    std::atomic<long> dumpRounds{0};
    std::vector<Answers> answers(kWorkers);
    std::vector<std::string> errors(kWorkers);
    std::vector<int32_t> initCodes(kWorkers, 0);

    std::thread churn([&] {
        // Keeps starting and stopping engines of its own (both file choices:
        // mode 72 and a For99 mode) with the switch properties changing.
        long i = 0;
        while (running.load() > 0 || i < 20) {
            const bool printLog = (i % 3) == 1;
            const bool isDump = (i % 4) >= 2;
            kytest::SetSwitchProps(false, printLog, isDump);
            if (isDump) dumpRounds.fetch_add(1);
            void* h = nullptr;
            if (KyAlgoInit(&h, (i & 1) ? 72 : 5) == 1 && h != nullptr) {
                ChooseResult r{0.0f, 0};
                kytest::Info info;
                KyAlgoChoose(h, info.info.get(), &r, 0);
                KyAlgoDeInit(h);
                lifecycles.fetch_add(1);
            }
            ++i;
        }
    });

    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            void* h = nullptr;
            initCodes[w] = KyAlgoInit(&h, KY_SCENE_MODE_DEFAULT);
            started.fetch_add(1);
            if (initCodes[w] == 1 && h != nullptr) {
                RunAll(h, frames[w], answers[w], errors[w]);
                KyAlgoDeInit(h);
            }
            running.fetch_sub(1);
        });
    }
    for (auto& t : workers) t.join();
    churn.join();

    kytest::SetSwitchProps(false, false, false);
    RefreshSwitches();

    EXPECT_GE(lifecycles.load(), 20);
    EXPECT_GT(dumpRounds.load(), 0);
    for (int w = 0; w < kWorkers; ++w) {
        SCOPED_TRACE("worker " + std::to_string(w));
        EXPECT_EQ(initCodes[w], 1);
        EXPECT_EQ(errors[w], "");
        EXPECT_TRUE(Same(answers[w], reference));
    }
}

// A log capture may start while another thread writes lines: the capture
// must not take its own lock around liblog's (a lock-order inversion that
// ThreadSanitizer reports and that can deadlock).
TEST(ApiConcurrency, LogCaptureStartsWhileAnotherThreadLogs) {
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    std::thread writer([&] {
        while (!stop.load()) {
            KyAlgoDeInit(nullptr);  // one error line per call
            calls.fetch_add(1);
            // A short pause lets a waiting capture take liblog's lock (and
            // keeps the test quick under Valgrind's one-thread-at-a-time run).
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    while (calls.load() == 0) std::this_thread::yield();
    long seen = 0;
    for (int i = 0; i < 200; ++i) {
        kytest::LogCapture cap;
        KyAlgoDeInit(nullptr);
        seen += cap.Has("KYAlgo_DeInit handle is nullptr") ? 1 : 0;
    }
    stop.store(true);
    writer.join();
    EXPECT_EQ(seen, 200);
}

}  // namespace
