// kyvora-replay: replays a recorded frame stream through the library, the
// way a capture host drives it, and shows which frames it keeps, how it
// groups them into near-duplicate runs and which frame of each run is best.
//
// Exit codes: 0 done; 1 the library could not start or an output could not
// be written; 2 bad input (stream, image, configuration file or option).
#include <android/log.h>
#include <kyvora/kyvora.h>
#include <kyvora_host.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "DeviceRoot.h"
#include "FileUtil.h"
#include "Names.h"
#include "Output.h"
#include "Replay.h"
#include "Stream.h"

namespace {

const char* const kFooter = R"(
Examples:
  kyvora-replay examples/family/stream.jsonl
  kyvora-replay examples/jump/stream.jsonl --json jump.json
  kyvora-replay stream.jsonl --config KYConfig_AC.xml
  kyvora-replay stream.jsonl --prop vendor.Kyvora.printLog=1 2> traces.txt
  kyvora-replay stream.jsonl --scene-mode 99 --choose-type 4 --compare-mode 4

The stream is JSON Lines, one object a frame, with the field names of the
public records; absent fields are 0. For example:
  {"frameTimeMs": 1000, "currentFrameTime": 1000000000, "exposureTime": 5000,
   "luxIndex": 150, "clarity": 80, "thumbnail": "f000.pgm",
   "object": {"person": [{"personID": 1, "hasFace": true, "isOpenEye": true,
                          "faceBox": [100, 40, 140, 90], "bodyBox": [80, 30, 170, 230]}]},
   "scene": ["people"]}
thumbnail is an 8-bit grayscale PGM (P5) or PNG, relative to the stream file;
its size gives width and height.)";

// The library's log lines go through liblog, which on a workstation writes
// them to stderr; --log chooses the lowest priority shown.
bool LogPriority(const std::string& name, int& prio) {
    static const struct {
        const char* name;
        int prio;
    } kLevels[] = {{"debug", ANDROID_LOG_DEBUG}, {"info", ANDROID_LOG_INFO}, {"warn", ANDROID_LOG_WARN},
                   {"error", ANDROID_LOG_ERROR}, {"none", ANDROID_LOG_SILENT}};
    for (const auto& l : kLevels) {
        if (name == l.name) {
            prio = l.prio;
            return true;
        }
    }
    return false;
}

int Bad(const std::string& msg) {
    std::fprintf(stderr, "kyvora-replay: %s\n", msg.c_str());
    return 2;
}

int Main(int argc, char** argv) {
    CLI::App app{"Replays a recorded frame stream through libostrel_kyvora: which frames it keeps, how it "
                 "groups them into near-duplicate runs, and the best moment of each run."};
    app.footer(kFooter);
    std::string streamPath, configPath, decryptLib, jsonPath;
    std::vector<std::string> props;
    replay::RunOptions opt;
    app.add_option("stream", streamPath, "Frame stream (JSON Lines)")->required();
    app.add_option("--scene-mode", opt.sceneMode, "Camera scene mode handed to KyAlgoInit (72: default capture mode)")
        ->capture_default_str();
    app.add_option("--choose-type", opt.chooseType,
                   "KyAlgoChoose type: 0-3 default mode, 4 For99 shot, 5 For99 video")
        ->capture_default_str();
    app.add_option("--compare-mode", opt.compareMode,
                   "KyAlgoCompare mode for ranking: 0/2 automatic, 1 and 3 shutter-assisted, 4/5 For99")
        ->capture_default_str();
    app.add_flag("--use-time-interval", opt.useTimeInterval, "KyAlgoSimilar useTimeInterval flag");
    app.add_flag("--relax", opt.relax, "KyAlgoSimilar relaxThreshold flag");
    app.add_option("--config", configPath,
                   "Configuration file (plain or encrypted); read by the library at start-up from a temporary "
                   "device root")
        ->check(CLI::ExistingFile);
    app.add_option("--decrypt-lib", decryptLib,
                   "Decrypt library placed as /vendor/lib64/libQuillet.so in the device root (for an encrypted "
                   "--config)")
        ->check(CLI::ExistingFile)
        ->needs("--config");
    std::string groupPolicy = "last";
    app.add_option("--group", groupPolicy,
                   "Grouping policy: a keeper joins the current group when KyAlgoSimilar finds it similar to the "
                   "group's first frame (first), its latest member (last) or any member (any)")
        ->capture_default_str();
    app.add_option("--prop", props, "System property NAME=VALUE before start-up (repeatable), e.g. "
                                    "vendor.Kyvora.printLog=1 for the library's traces on stderr");
    app.add_option("--json", jsonPath, "Write every frame's result as JSON to this file");
    std::string logLevel;
    app.add_option("--log", logLevel,
                   "Lowest priority of the library's log lines on stderr: debug, info, warn, error or none "
                   "(default: debug when --prop sets vendor.Kyvora.printLog, else warn)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }

    if (!replay::ParseGroupPolicy(groupPolicy, opt.group))
        return Bad("--group wants first, last or any, got '" + groupPolicy + "'");

    bool printLog = false;
    for (const std::string& p : props) {
        const size_t eq = p.find('=');
        if (eq == 0 || eq == std::string::npos) return Bad("--prop wants NAME=VALUE, got '" + p + "'");
        const std::string name = p.substr(0, eq), value = p.substr(eq + 1);
        if (__system_property_set(name.c_str(), value.c_str()) != 0)
            return Bad("cannot set property '" + name + "' (name or value too long)");
        if (name == "vendor.Kyvora.printLog") printLog = !value.empty() && value != "0";
    }
    int logPrio = printLog ? ANDROID_LOG_DEBUG : ANDROID_LOG_WARN;
    if (!logLevel.empty() && !LogPriority(logLevel, logPrio))
        return Bad("--log wants debug, info, warn, error or none, got '" + logLevel + "'");
    __android_log_set_minimum_priority(logPrio);

    replay::StreamReader reader;
    std::string error;
    if (!reader.Open(streamPath, error)) return Bad(error);

    replay::DeviceRoot root;
    if (!configPath.empty()) {
        std::ifstream probe(configPath, std::ios::binary);
        if (!probe) return Bad("cannot read configuration file '" + configPath + "'");
        if (!root.Create(configPath, decryptLib, opt.sceneMode, error)) {
            std::fprintf(stderr, "kyvora-replay: %s\n", error.c_str());
            return 1;
        }
    }

    const bool showProgress = isatty(STDERR_FILENO) != 0;
    const size_t total = showProgress ? reader.CountFrames() : 0;
    bool progressShown = false;
    auto progress = [&](size_t done) {
        if (total < 500 || (done % 100 != 0 && done != total)) return;
        std::fprintf(stderr, "\rkyvora-replay: frame %zu of %zu", done, total);
        std::fflush(stderr);
        progressShown = true;
    };

    replay::RunResult result;
    try {
        if (!replay::Run(reader, opt, result, error, progress)) {
            std::fprintf(stderr, "kyvora-replay: %s\n", error.c_str());
            return 1;
        }
    } catch (const replay::StreamError& e) {
        if (progressShown) std::fputs("\n", stderr);
        return Bad(e.what());
    }
    if (progressShown) std::fputs("\r\033[K", stderr);

    if (!jsonPath.empty()) {
        replay::RunInfo info{streamPath, configPath, opt};
        if (!replay::WriteText(jsonPath, replay::JsonDocument(info, result), error)) {
            std::fprintf(stderr, "kyvora-replay: %s\n", error.c_str());
            return 1;
        }
    }
    replay::PrintTable(stdout, result);
    replay::PrintSummary(stdout, result);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Whatever goes wrong, the temporary device root is removed on the way
    // out and the tool ends with a message instead of an abort.
    try {
        return Main(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kyvora-replay: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "kyvora-replay: unexpected failure\n");
    }
    return 1;
}
