// Evaluations per second of kyvora-tune's evaluator on a 1,000-frame
// labelled set (the recovery stream of the tests, twenty times), with eight
// workers: candidates that change only choose / similar / compare values
// (the records integrated under the base are reused) and candidates that
// change a value integration reads (every frame integrated again).
//
//   build/bin/bench_tune
//   build/bin/bench_tune --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Data.h"
#include "Evaluator.h"
#include "Params.h"

namespace {

struct Set {
    tune::ConfigTemplate tpl;
    std::vector<tune::StreamData> data;
    Set() {
        tune::SilenceLibrary();
        tpl.LoadDefaults();
        for (int i = 0; i < 20; ++i) {
            data.push_back(tune::LoadStream(std::string(KYVORA_SOURCE_DIR) + "/tests/tune/data/recovery.jsonl", ""));
            for (auto& l : data.back().labels) {
                l.present = true;
                l.keep = true;
            }
            data.back().fit.assign(data.back().frames.size(), 1);
            data.back().check.assign(data.back().frames.size(), 0);
        }
    }
};

Set& TheSet() {
    static Set s;
    return s;
}

// A batch of 64 candidates moving one parameter around its default.
std::vector<std::vector<double>> Batch(const tune::ConfigTemplate& tpl, const char* name, double lo, double hi) {
    std::vector<std::vector<double>> b;
    const size_t k = static_cast<size_t>(tpl.Find(name));
    for (int i = 0; i < 64; ++i) {
        std::vector<double> v = tpl.StartValues();
        v[k] = tune::Quantize(tpl.Params()[k], lo + (hi - lo) * i / 63.0);
        b.push_back(v);
    }
    return b;
}

void Evaluate(benchmark::State& state, const char* name, double lo, double hi) {
    Set& s = TheSet();
    tune::EvalOptions eo;
    eo.workers = static_cast<int>(state.range(0));
    tune::Evaluator ev(s.tpl, s.data, eo);
    std::string error;
    if (!ev.SetBase(s.tpl.StartValues(), error)) state.SkipWithError(error.c_str());
    const auto batch = Batch(s.tpl, name, lo, hi);
    for (auto _ : state) benchmark::DoNotOptimize(ev.Run(batch, nullptr));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * batch.size()));
    state.counters["frames"] = 1000;
}

void BM_EvaluateReusingRecords(benchmark::State& state) { Evaluate(state, "faceScoreMin", 1.0, 3.0); }
void BM_EvaluateIntegrating(benchmark::State& state) { Evaluate(state, "smileConf", 0.5, 0.95); }

BENCHMARK(BM_EvaluateReusingRecords)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EvaluateIntegrating)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
