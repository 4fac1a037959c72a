// Recovery of a known configuration: the recovery stream is labelled with
// the decisions the library makes under a changed configuration (a higher
// face-score minimum, a lower closeness threshold); from the defaults the
// search reaches full agreement, and its file, loaded by the library,
// reproduces every labelled decision.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "Data.h"
#include "DeviceRoot.h"
#include "Evaluator.h"
#include "FileUtil.h"
#include "Params.h"
#include "Replay.h"
#include "Search.h"

namespace {

const std::string kRecovery = std::string(KYVORA_SOURCE_DIR) + "/tests/tune/data/recovery.jsonl";

class TuneSearch : public testing::Test {
protected:
    static void SetUpTestSuite() { tune::SilenceLibrary(); }
};

// Labels every frame with the decisions made under values.
size_t LabelWith(const tune::ConfigTemplate& tpl, std::vector<tune::StreamData>& data,
                 const std::vector<double>& values) {
    tune::EvalOptions eo;
    eo.workers = 2;
    tune::Evaluator ev(tpl, data, eo);
    std::string error;
    EXPECT_TRUE(ev.SetBase(values, error)) << error;
    const std::vector<tune::Evaluation> r = ev.Run({values}, nullptr);
    EXPECT_TRUE(r[0].ok) << r[0].error;
    size_t kept = 0;
    for (size_t i = 0; i < data[0].frames.size(); ++i) {
        const replay::FrameOutcome& o = r[0].streams[0][i].outcome;
        replay::FrameLabel& l = data[0].labels[i];
        l.present = true;
        l.keep = o.keeper;
        l.best = o.keeper && o.best;
        kept += o.keeper ? 1 : 0;
    }
    return kept;
}

TEST_F(TuneSearch, RecoversAKnownConfiguration) {
    tune::ConfigTemplate tpl;
    tpl.LoadDefaults();
    std::vector<tune::StreamData> data;
    data.push_back(tune::LoadStream(kRecovery, ""));
    std::vector<double> truth = tpl.StartValues();
    truth[static_cast<size_t>(tpl.Find("faceScoreMin"))] = 2.7;
    truth[static_cast<size_t>(tpl.Find("closenessThd"))] = 95;
    const size_t kept = LabelWith(tpl, data, truth);
    ASSERT_GT(kept, 10u);
    ASSERT_LT(kept, data[0].frames.size() - 10) << "the changed configuration must drop frames";

    tune::EvalOptions eo;
    eo.workers = 4;
    tune::Evaluator ev(tpl, data, eo);
    std::vector<tune::ParamDef> defs;
    const std::vector<int> active = tune::SelectParams(tpl, "", defs);
    std::atomic<bool> stop{false};
    const tune::SearchResult res = tune::Search(ev, defs, active, tpl.StartValues(), tune::SearchOptions{}, stop, {});
    ASSERT_TRUE(res.error.empty()) << res.error;
    for (size_t i = 0; i < defs.size(); ++i)
        if (res.chosen.values[i] != res.start.values[i])
            std::printf("DEBUG %s %g -> %g\n", defs[i].name.c_str(), res.start.values[i], res.chosen.values[i]);
    std::printf("DEBUG bestfit %g searched %zu evals\n", res.bestFit.ev.fitObjective, res.searched.size());
    // The defaults keep every frame: far from the labels.
    EXPECT_LT(res.start.ev.fit.KeepF1(), 0.9);
    EXPECT_EQ(res.chosen.ev.fit.KeepF1(), 1.0);
    EXPECT_EQ(res.chosen.ev.fit.BestHitRate(), 1.0);
    EXPECT_EQ(res.chosen.ev.fit.labelled, data[0].frames.size());

    // The written file, started by the library through a device root and
    // replayed by the shared host code, makes every labelled decision.
    const std::string file = testing::TempDir() + "/recovered_KYConfig_AC.xml";
    std::string error;
    ASSERT_TRUE(replay::WriteText(file, tpl.Render(res.chosen.values), error)) << error;
    replay::DeviceRoot root;
    ASSERT_TRUE(root.Create(file, "", 72, error)) << error;
    replay::StreamReader reader;
    ASSERT_TRUE(reader.Open(kRecovery, error)) << error;
    replay::RunResult run;
    ASSERT_TRUE(replay::Run(reader, replay::RunOptions{}, run, error, {})) << error;
    ASSERT_EQ(run.frames.size(), data[0].frames.size());
    for (size_t i = 0; i < run.frames.size(); ++i) {
        EXPECT_EQ(run.frames[i].keeper, data[0].labels[i].keep) << "frame " << i;
        if (run.frames[i].keeper) {
            EXPECT_EQ(run.frames[i].best, data[0].labels[i].best) << "frame " << i;
        }
    }
}

// Candidates that change only choose / similar / compare values reuse the
// records integrated under the base, and give the same answers as a fresh
// integration would.
TEST_F(TuneSearch, ReusedRecordsGiveTheAnswersOfAFreshIntegration) {
    tune::ConfigTemplate tpl;
    tpl.LoadDefaults();
    std::vector<tune::StreamData> data;
    data.push_back(tune::LoadStream(kRecovery, ""));
    LabelWith(tpl, data, tpl.StartValues());
    std::vector<double> base = tpl.StartValues();
    base[static_cast<size_t>(tpl.Find("smileConf"))] = 0.9;  // integration reads it
    std::vector<double> cand = base;
    cand[static_cast<size_t>(tpl.Find("faceScoreMin"))] = 2.8;
    cand[static_cast<size_t>(tpl.Find("closenessThd"))] = 80;

    tune::EvalOptions eo;
    eo.workers = 2;
    tune::Evaluator reuse(tpl, data, eo);
    std::string error;
    ASSERT_TRUE(reuse.SetBase(base, error)) << error;
    const tune::Evaluation a = reuse.Run({cand}, nullptr)[0];
    EXPECT_EQ(reuse.Integrations(), 0u) << "the candidate should not integrate again";

    tune::Evaluator fresh(tpl, data, eo);
    ASSERT_TRUE(fresh.SetBase(tpl.StartValues(), error)) << error;
    const tune::Evaluation b = fresh.Run({cand}, nullptr)[0];
    EXPECT_EQ(fresh.Integrations(), 1u) << "a candidate with other integration values integrates itself";
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(a.signature, b.signature);
    for (size_t i = 0; i < data[0].frames.size(); ++i) {
        EXPECT_EQ(a.streams[0][i].outcome.keeper, b.streams[0][i].outcome.keeper) << i;
        EXPECT_EQ(a.streams[0][i].score, b.streams[0][i].score) << i;
    }
}

// Whole runs go to the check part; the chosen configuration never scores
// below the start on it.
TEST_F(TuneSearch, HoldoutKeepsTheCheckPartFromGettingWorse) {
    tune::ConfigTemplate tpl;
    tpl.LoadDefaults();
    std::vector<tune::StreamData> data;
    data.push_back(tune::LoadStream(kRecovery, ""));
    std::vector<double> truth = tpl.StartValues();
    truth[static_cast<size_t>(tpl.Find("faceScoreMin"))] = 2.7;
    LabelWith(tpl, data, truth);
    tune::SplitHoldout(data, 0.3, 1);
    size_t fit = 0, check = 0;
    for (size_t i = 0; i < data[0].frames.size(); ++i) {
        EXPECT_NE(data[0].fit[i], data[0].check[i]) << "frame " << i << " must be in exactly one part";
        fit += data[0].fit[i];
        check += data[0].check[i];
    }
    EXPECT_GE(check, 10u);
    EXPECT_GE(fit, 25u);
    tune::EvalOptions eo;
    eo.workers = 4;
    tune::Evaluator ev(tpl, data, eo);
    std::vector<tune::ParamDef> defs;
    const std::vector<int> active = tune::SelectParams(tpl, "faceScoreMin,smileConf,closenessThd", defs);
    std::atomic<bool> stop{false};
    const tune::SearchResult res = tune::Search(ev, defs, active, tpl.StartValues(), tune::SearchOptions{}, stop, {});
    ASSERT_TRUE(res.error.empty()) << res.error;
    EXPECT_GE(res.chosen.ev.checkObjective, res.start.ev.checkObjective);
    EXPECT_GT(res.chosen.ev.fitObjective, res.start.ev.fitObjective);
}

}  // namespace
