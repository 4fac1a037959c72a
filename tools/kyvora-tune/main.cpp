// kyvora-tune: finds the configuration that agrees best with streams in
// which people labelled the frames they would keep and the best frame of
// each run, writes it as a complete configuration file, and reports what
// changed and why.
//
// Exit codes: 0 done (also when full agreement is out of reach); 1 the
// library could not start or an output could not be written; 2 bad input;
// 130 / 143 stopped by SIGINT / SIGTERM after writing the best so far.
#include <kyvora/kyvora.h>
#include <kyvora_host.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

#include "Data.h"
#include "DeviceRoot.h"
#include "Evaluator.h"
#include "FileUtil.h"
#include "Params.h"
#include "QuilletFormat.h"
#include "Report.h"
#include "Search.h"

namespace {

// Handed to tune::Search as its stop request. Nothing clears it, so a signal that arrives while
// the evaluator is being built is still set when the search starts.
std::atomic<bool> g_stop{false};
// Number of the last signal caught, 0 when there was none. Main reads it after the outputs are
// written to work out the exit code.
std::atomic<int> g_signal{0};

// The first Ctrl-C ends the search and keeps the best so far; a second one
// ends the program at once.
void OnSignal(int sig) {
    // Stored before g_stop, so code that sees the stop flag also finds the signal number.
    g_signal.store(sig);
    g_stop.store(true);
    // Resets this signal alone. After one Ctrl-C, a first SIGTERM still comes through here and
    // replaces the number in g_signal, so the exit code becomes 143 instead of 130.
    std::signal(sig, SIG_DFL);
}

// Shown below the option list by --help. The label fields, default weights and --params syntax are
// restated here by hand, so they have to change together with the code that reads them.
const char* const kFooter = R"(
Examples:
  kyvora-tune examples/labelled/stream.jsonl --out KYConfig_AC.xml
  kyvora-tune a.jsonl b.jsonl --holdout 0.3 --json report.json --html report.html
  kyvora-tune clip.jsonl --labels clip.labels.jsonl --params smileConf,faceScoreMin=0:3
  kyvora-tune clip.jsonl --config start.xml --out tuned.xml --encrypt --key tuned.key

Labels: a stream line may carry "label": {"keep": true|false, "best": true};
or give --labels FILE per stream (in stream order) with JSON lines
{"frame": N, "keep": ..., "best": ..., "run": R} (N is the 0-based frame index;
optional "frameTimeMs"/"thumbnail" must match the frame; an optional first
line {"stream": "name.jsonl", "frames": N} names the stream).
Objective: keep * keepF1 + best * bestHitRate + purity * groupPurity
(--weights, default 1,1,0). --params takes names or name=LO:HI items,
"all" first to keep every parameter, or @FILE with one item a line.)";

// Prints the reason and answers exit code 2, so a check in Main can report and leave in one return
// statement.
int Bad(const std::string& msg) {
    std::fprintf(stderr, "kyvora-tune: %s\n", msg.c_str());
    return 2;
}
// Counterpart of Bad with exit code 1, for an evaluator or search that fails after the input was
// accepted.
int Fail(const std::string& msg) {
    std::fprintf(stderr, "kyvora-tune: %s\n", msg.c_str());
    return 1;
}

std::string BaseName(const std::string& p) {
    const size_t s = p.find_last_of('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

// stat follows symbolic links, so a link to a directory counts as one. A path that does not exist
// answers false and is then taken as a file name.
bool IsDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& p) { return access(p.c_str(), F_OK) == 0; }

// The thumbnail files a stream names (relative to the stream's directory).
std::vector<std::string> Thumbnails(const tune::StreamData& d) {
    std::vector<std::string> out;
    const size_t slash = d.path.find_last_of('/');
    // Relative names resolve against the stream's directory, not the working directory: in
    // "clips/a.jsonl" the thumbnail "t/1.jpg" becomes "clips/t/1.jpg". For a stream in the root
    // directory dir is empty, and the slash added below still gives "/t/1.jpg".
    const std::string dir = slash == std::string::npos ? "." : d.path.substr(0, slash);
    for (const auto& f : d.frames) {
        if (f->thumbnail.empty()) continue;
        const std::string p = f->thumbnail[0] == '/' ? f->thumbnail : dir + "/" + f->thumbnail;
        // Drops a repeat only when it directly follows its twin. A later repeat merely costs
        // another comparison in OutputClash.
        if (out.empty() || out.back() != p) out.push_back(p);
    }
    return out;
}

// Empty when no output names an input or another output; else the reason.
std::string OutputClash(const std::vector<std::pair<std::string, std::string>>& outputs,
                        const std::vector<std::pair<std::string, std::string>>& inputs) {
    namespace fs = std::filesystem;
    // Each output meets the inputs first and then the outputs before it, so a pair of outputs is
    // compared once. The first clash found is the one reported.
    for (size_t i = 0; i < outputs.size(); ++i) {
        const auto& o = outputs[i];
        for (const auto& in : inputs)
            if (replay::SameFile(o.second, in.second))
                return o.first + " " + o.second + " names an input (" + in.first + " " + in.second +
                       "); nothing written";
        // weakly_canonical also resolves paths whose last parts do not exist yet, as is common for
        // an output, so "r.json" and "./r.json" are found equal before either is written.
        std::error_code e1, e2;
        for (size_t j = 0; j < i; ++j)
            if (fs::weakly_canonical(fs::absolute(o.second), e1) ==
                fs::weakly_canonical(fs::absolute(outputs[j].second), e2))
                return o.first + " and " + outputs[j].first + " name the same file " + o.second;
    }
    return "";
}

// Works in a fixed order: check the options, read the key, load template and streams, compare
// outputs with inputs, search, then write. Whatever can refuse the input comes before the search,
// which may run long, so a mistyped option or an existing output file costs no search time.
int Main(int argc, char** argv) {
    CLI::App app{
        "Tunes libostrel_kyvora's configuration to agree with labelled frame streams: which frames a "
        "person would keep and the best frame of each run."};
    app.footer(kFooter);
    app.set_version_flag("--version",
                         std::string("kyvora-tune ") + KYVORA_VERSION_STRING + "\nlibrary " + KYVORA_VERSION_TEXT);
    std::vector<std::string> streams, labelFiles;
    std::string configPath, outPath, paramSelection, jsonPath, htmlPath, keyPath, weightText, group = "last";
    tune::EvalOptions eo;
    tune::SearchOptions so;
    double holdout = 0;
    bool encrypt = false, force = false, quiet = false, noPrune = false;
    long long budget = 0;
    app.add_option("streams", streams, "Labelled frame streams (JSON Lines)")->required();
    app.add_option("--labels", labelFiles, "Label file for each stream, in stream order");
    app.add_option("--config", configPath, "Start configuration (default: the built-in defaults)");
    app.add_option("--out", outPath,
                   "Write the tuned configuration here (a directory gets KYConfig_AC.xml, or KYConfig_NN.xml for "
                   "other scene modes)");
    app.add_flag("--force", force, "Replace an existing --out file");
    app.add_flag("--encrypt", encrypt, "Write --out encrypted for the reference decrypt component (needs --key)");
    app.add_option("--key", keyPath, "Key file for --encrypt (kyvora-config keygen)");
    app.add_option("--params", paramSelection, "Parameters to search: a,b=LO:HI,... or all,... or @FILE");
    // The bound variables must already hold their defaults here, since capture_default_str copies
    // the present value into the help text. Those of so and eo come from their own types.
    app.add_option("--budget", budget, "Stop after this many evaluations (0: no limit)")->capture_default_str();
    app.add_option("--restarts", so.restarts, "Restarts from perturbed best points")->capture_default_str();
    app.add_option("--seed", so.seed, "Seed of the restarts and of the holdout split")->capture_default_str();
    app.add_flag("--no-prune", noPrune, "Search every selected parameter, also those that change no decision");
    app.add_option("--holdout", holdout, "Fraction of labelled frames (whole streams or runs) kept for checking")
        ->capture_default_str();
    app.add_option("--weights", weightText, "Objective weights KEEP,BEST[,PURITY] (default 1,1,0)");
    app.add_option("--jobs", eo.workers, "Parallel workers (0: all cores)")->capture_default_str();
    app.add_option("--json", jsonPath, "Write the report as JSON");
    app.add_option("--html", htmlPath, "Write the report as an HTML page");
    app.add_flag("--quiet", quiet, "No progress line");
    app.add_option("--scene-mode", eo.sceneMode, "Camera scene mode for KyAlgoInit")->capture_default_str();
    app.add_option("--choose-type", eo.chooseType, "KyAlgoChoose type")->capture_default_str();
    app.add_option("--compare-mode", eo.compareMode, "KyAlgoCompare mode for ranking")->capture_default_str();
    app.add_flag("--use-time-interval", eo.useTimeInterval, "KyAlgoSimilar useTimeInterval flag");
    app.add_flag("--relax", eo.relax, "KyAlgoSimilar relaxThreshold flag");
    app.add_option("--group", group, "Grouping policy: first, last or any")->capture_default_str();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help, the version or the error. It answers 0 for --help and
        // --version; the various codes for real errors are folded into 2.
        const int rc = app.exit(e);
        return rc == 0 ? 0 : 2;
    }
    // budget is signed so that a negative number can be parsed and refused below. Until that check
    // it counts as 0 instead of wrapping to a huge size_t.
    so.budget = budget > 0 ? static_cast<size_t>(budget) : 0;
    so.prune = !noPrune;
    eo.group = group;
    if (group != "first" && group != "last" && group != "any") return Bad("--group must be first, last or any");
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(holdout >= 0 && holdout < 1)) return Bad("--holdout must be at least 0 and below 1");
    if (budget < 0) return Bad("--budget must be 0 or more");
    if (eo.workers < 0) return Bad("--jobs must be 0 (all cores) or a number of workers");
    if (so.restarts < 0) return Bad("--restarts must be 0 or more");
    if (encrypt && keyPath.empty()) return Bad("--encrypt needs --key FILE");
    // Refused because the file would otherwise be written as plain text although a key was given.
    if (!keyPath.empty() && !encrypt) return Bad("--key is only used with --encrypt");
    if (encrypt && outPath.empty()) return Bad("--encrypt needs --out");
    if (jsonPath == "-" && htmlPath == "-") return Bad("--json - and --html - cannot both write to stdout");
    if (outPath == "-") return Bad("--out needs a file name");
    // Labels pair with streams by position. The loading loop indexes labelFiles by stream number
    // and relies on the counts being equal.
    if (!labelFiles.empty() && labelFiles.size() != streams.size())
        return Bad("give one --labels file per stream (" + std::to_string(streams.size()) + " streams, " +
                   std::to_string(labelFiles.size()) + " label files)");
    if (!weightText.empty()) {
        // Starts from 1,1,0 so that a missing third number leaves purity at 0. sscanf answers how
        // many numbers it read: "2,1" gives 2 and the weights 2, 1, 0, while "2" alone gives 1 and
        // is refused.
        double w[3] = {1, 1, 0};
        int got = std::sscanf(weightText.c_str(), "%lf,%lf,%lf", &w[0], &w[1], &w[2]);
        if (got < 2 || w[0] < 0 || w[1] < 0 || w[2] < 0 || w[0] + w[1] + w[2] <= 0)
            return Bad("--weights must be KEEP,BEST[,PURITY] with non-negative numbers, not all 0");
        eo.weights.keep = w[0];
        eo.weights.best = w[1];
        eo.weights.purity = got == 3 ? w[2] : 0;
    }
    quillet::Key key{};
    // Read before the search, so a missing or malformed key file stops the run at once and not
    // when the result is ready.
    if (encrypt) {
        std::string err;
        if (!quillet::ReadKeyFile(keyPath, key, err)) return Bad(err);
    }
    const std::string wantName = eo.sceneMode == KY_SCENE_MODE_DEFAULT ? "KYConfig_AC.xml" : "KYConfig_NN.xml";
    if (!outPath.empty()) {
        // The directory case comes first so that the existence and clash checks see the final file
        // name: with a directory cfg and the default scene mode, "--out cfg" becomes
        // "cfg/KYConfig_AC.xml".
        if (IsDir(outPath)) outPath += "/" + wantName;
        if (Exists(outPath) && !force) return Bad(outPath + " exists; not overwriting it (--force replaces it)");
        // Only a note: the run goes on and writes the name that was asked for. File names other
        // than these two pass silently.
        const std::string base = BaseName(outPath);
        if ((base == "KYConfig_AC.xml" || base == "KYConfig_NN.xml") && base != wantName)
            std::fprintf(stderr, "kyvora-tune: note: scene mode %d reads %s, not %s\n", eo.sceneMode, wantName.c_str(),
                         base.c_str());
    }

    tune::ConfigTemplate tpl;
    std::vector<tune::StreamData> data;
    std::vector<tune::ParamDef> defs;
    std::vector<int> active;
    try {
        if (configPath.empty())
            tpl.LoadDefaults();
        else
            tpl.LoadFile(configPath);
        // Needs the loaded template. It fills defs as well as answering active, and both go to the
        // search together.
        active = tune::SelectParams(tpl, paramSelection, defs);
        for (size_t s = 0; s < streams.size(); ++s)
            data.push_back(tune::LoadStream(streams[s], labelFiles.empty() ? "" : labelFiles[s]));
    } catch (const std::exception& e) {
        return Bad(e.what());
    }
    {
        // No output may replace an input, found before any work is done.
        std::vector<std::pair<std::string, std::string>> outputs, inputs;
        // "-" is skipped because it stands for stdout, not a file. This check has to wait until
        // the streams are loaded, since they name the thumbnails, and --force does not lift it.
        if (!outPath.empty()) outputs.emplace_back("--out", outPath);
        if (!jsonPath.empty() && jsonPath != "-") outputs.emplace_back("--json", jsonPath);
        if (!htmlPath.empty() && htmlPath != "-") outputs.emplace_back("--html", htmlPath);
        for (const auto& s : streams) inputs.emplace_back("stream", s);
        for (const auto& l : labelFiles) inputs.emplace_back("--labels", l);
        if (!configPath.empty()) inputs.emplace_back("--config", configPath);
        if (!keyPath.empty()) inputs.emplace_back("--key", keyPath);
        if (!paramSelection.empty() && paramSelection[0] == '@') inputs.emplace_back("--params", paramSelection.substr(1));
        for (const auto& d : data)
            for (const auto& t : Thumbnails(d)) inputs.emplace_back("thumbnail", t);
        const std::string clash = OutputClash(outputs, inputs);
        if (!clash.empty()) return Bad(clash);
    }
    // Summed over all streams, so a stream without labels is accepted as long as another one has
    // some.
    size_t labelled = 0;
    for (const auto& d : data) labelled += d.Labelled();
    if (labelled == 0) return Bad("no labelled frame (add \"label\" to stream lines, or --labels FILE)");
    // Done before the evaluator is built, which takes data as the split left it.
    tune::SplitHoldout(data, holdout, so.seed);

    tune::SilenceLibrary();
    // Installed only now, so during loading and checking a Ctrl-C still ends the program at once;
    // there is no result to keep yet.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // The progress line redraws itself with terminal codes, so it is shown only when stderr
    // (descriptor 2) is a terminal and stays out of redirected logs.
    const bool tty = !quiet && isatty(2);

    // A pointer lets construction sit inside the try block while the evaluator lives on for the
    // search and the report.
    std::unique_ptr<tune::Evaluator> eval;
    try {
        eval.reset(new tune::Evaluator(tpl, data, eo));
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    auto progress = [&](const tune::SearchProgress& p) {
        if (!tty) return;
        std::fprintf(stderr, "\r\033[Kevaluations %zu  best fit objective %.3f  restart %d  step %.4f", p.evaluations,
                     p.bestFit, p.restart, p.step);
        std::fflush(stderr);
    };
    // The callback and g_stop are the search's only links back to this function while it runs.
    const tune::SearchResult res = tune::Search(*eval, defs, active, tpl.StartValues(), so, g_stop, progress);
    if (tty) std::fprintf(stderr, "\r\033[K");
    // Returns before anything is written, unlike an interruption, which falls through to the
    // normal output steps.
    if (!res.error.empty()) return Fail(res.error);
    if (res.stopped) std::fprintf(stderr, "kyvora-tune: interrupted; keeping the best configuration found so far\n");

    tune::Report report = tune::MakeReport(*eval, data, defs, res);
    report.weights = eo.weights;
    report.holdout = holdout;
    int rc = 0;
    if (!outPath.empty()) {
        const std::string text = tpl.Render(res.chosen.values);
        std::string err;
        bool ok;
        if (encrypt) {
            std::vector<uint8_t> enc;
            // The && keeps WriteText from touching the output when encryption fails. Ciphertext
            // may contain zero bytes, so the string is built from an iterator range, which keeps
            // the full length.
            ok = quillet::Encrypt(reinterpret_cast<const uint8_t*>(text.data()), text.size(), key, enc, err) &&
                 replay::WriteText(outPath, std::string(enc.begin(), enc.end()), err);
        } else {
            ok = replay::WriteText(outPath, text, err);
        }
        // A failed write does not end the run: the reports are still produced and rc carries the 1
        // to the end. report.out is set only on success, so the report names no file that could
        // not be written.
        if (!ok) {
            std::fprintf(stderr, "kyvora-tune: %s\n", err.c_str());
            rc = 1;
        } else {
            report.out = outPath;
            report.encrypted = encrypt;
        }
    }
    // The encryption above was the last use of the key.
    quillet::Wipe(key.data(), key.size());
    // "-" sends the JSON or HTML report to stdout instead of the text one.
    if (jsonPath != "-" && htmlPath != "-") std::fputs(tune::ReportText(report).c_str(), stdout);
    std::string err;
    if (!jsonPath.empty() && !replay::WriteText(jsonPath, tune::ReportJson(report), err)) {
        std::fprintf(stderr, "kyvora-tune: %s\n", err.c_str());
        rc = 1;
    }
    if (!htmlPath.empty() && !replay::WriteText(htmlPath, tune::ReportHtml(report), err)) {
        std::fprintf(stderr, "kyvora-tune: %s\n", err.c_str());
        rc = 1;
    }
    // Interrupted: the outputs are written, and the exit code says it was cut short.
    if (rc == 0 && res.stopped && g_signal.load() != 0) return 128 + g_signal.load();
    // A failed write keeps its 1 even after an interruption. Otherwise the return before this one
    // adds 128 to the signal number: SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143.
    return rc;
}

}  // namespace

// Exceptions that Main does not handle itself end here as a message and exit code 2, not as an
// abort.
int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kyvora-tune: %s\n", e.what());
        return 2;
    }
}
