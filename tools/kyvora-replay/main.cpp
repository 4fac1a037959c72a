// kyvora-replay: replays a recorded frame stream through the library, the
// way a capture host drives it, and shows which frames it keeps, how it
// groups them into near-duplicate runs and which frame of each run is best,
// with the library's own reason for every decision.
//
// Exit codes: 0 done; 1 the library could not start or an output could not
// be written; 2 bad input (stream, image, configuration file, labels or
// option); 130 / 143 stopped by SIGINT / SIGTERM (nothing half-written left).
#include <android/log.h>
#include <kyvora/kyvora.h>
#include <kyvora_host.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ConfigProbe.h"
#include "DeviceRoot.h"
#include "LabelFile.h"
#include "FileUtil.h"
#include "LogTrace.h"
#include "Names.h"
#include "Output.h"
#include "Replay.h"
#include "Report.h"
#include "Stream.h"
#include "Why.h"

namespace {

using namespace replay;

// Prefix of the tool's own stderr messages and first word of the --version output.
const char* const kTool = "kyvora-replay";

// A raw string, so the JSON quotes below need no escaping; a closing parenthesis directly followed
// by a double quote would end it early, so new examples must not contain that pair.
const char* const kFooter = R"(
Examples:
  kyvora-replay examples/family/stream.jsonl
  kyvora-replay examples/jump/stream.jsonl --json jump.json --report jump.html
  kyvora-replay stream.jsonl --config KYConfig_AC.xml
  kyvora-replay stream.jsonl --config enc.xml --decrypt-lib libQuillet.so --key k.key
  kyvora-replay stream.jsonl --json - | jq '.frames[] | .why'
  kyvora-replay stream.jsonl --scene-mode 99 --choose-type 4 --compare-mode 4

The stream is JSON Lines, one object a frame, with the field names of the
public records; absent fields are 0. For example:
  {"frameTimeMs": 1000, "currentFrameTime": 1000000000, "exposureTime": 5000,
   "luxIndex": 150, "clarity": 80, "thumbnail": "f000.pgm",
   "object": {"person": [{"personID": 1, "hasFace": true, "isOpenEye": true,
                          "faceBox": [100, 40, 140, 90], "bodyBox": [80, 30, 170, 230]}]},
   "scene": ["people"], "label": {"keep": true, "best": false}}
thumbnail is an 8-bit grayscale PGM (P5) or PNG, relative to the stream file;
its size gives width and height. label (optional) is a person's verdict; the
table and JSON then show whether the library agrees.

Exit codes: 0 done, 1 the library could not start or an output could not be
written, 2 bad input, 130/143 interrupted (SIGINT/SIGTERM).)";

// The one thing the signal handler touches. volatile sig_atomic_t is the type the language lets a
// handler write while ordinary code reads it; 0 means no signal has arrived.
volatile sig_atomic_t g_signal = 0;

// Records the signal and returns. Cleaning up here would call functions that are not allowed in a
// handler, so the work is left to CheckStop() on the normal path.
void OnSignal(int sig) { g_signal = sig; }

// Not derived from std::exception, so neither the StreamError handler in Main() nor the general
// handler in main() takes it for an input error or a failure.
struct Stopped {
    int sig;
};

// Turns a recorded signal into an exception, so the stack unwinds and destructors such as
// ~Report() remove what was written so far. Long loops must call this regularly, since nothing
// else ends the run after the handlers are installed.
void CheckStop() {
    if (g_signal != 0) throw Stopped{g_signal};
}

// --log names.
bool LogPriority(const std::string& name, int& prio) {
    // Names match exactly and in lower case. "none" maps to ANDROID_LOG_SILENT, which ranks above
    // the priorities of real log lines, so the less-than test in Echo() drops them all.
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
    // prio is left as it was, so the caller's default survives an unknown name.
    return false;
}

// Returns the exit code so that callers can write "return Bad(...)": the message and code 2 stay
// paired, and leaving by return lets local objects clean up, which exit() would not.
int Bad(const std::string& msg) {
    std::fprintf(stderr, "%s: %s\n", kTool, msg.c_str());
    return 2;
}

// The counterpart of Bad() for start-up and output failures, where the user's input is not to
// blame.
int Fail(const std::string& msg) {
    std::fprintf(stderr, "%s: %s\n", kTool, msg.c_str());
    return 1;
}

// Echoes lines that were captured while echo was off, as liblog writes them.
void Echo(const Trace& t, int minPriority) {
    for (const TraceLine& l : t) {
        if (l.priority < minPriority) continue;
        std::string msg = l.function.empty() ? l.text
                                             : "Kyvora_" + l.function + "<" + std::to_string(l.line) + ">: " + l.text;
        // The file and line slots stay empty because function and line are already part of the
        // message text.
        struct __android_logger_data d = {sizeof(__android_logger_data), -1, l.priority, l.tag.c_str(), nullptr, 0};
        __android_log_stderr_logger(&d, msg.c_str());
    }
}

// The start-up lines a run without a configuration file always gives: no
// decrypt component, no file, defaults in use.
bool ExpectedWithoutConfig(const TraceLine& l) {
    // The texts are compared with what the library logs, odd spelling included. Correcting
    // "noEncypt" here would stop the match, and the line would show up on every run without a
    // configuration file.
    return l.function == "GetDecryptBuffer" || l.text.find("Load noEncypt xml") != std::string::npos ||
           l.text.find("config file path fail") != std::string::npos ||
           l.text.find("Load xml error") != std::string::npos ||
           l.text.find("Use Ordinary Params") != std::string::npos;
}

// The start-up lines of a plain configuration file: no decrypt component
// in the device root, so the library reads the file as it is.
bool ExpectedForPlainFile(const TraceLine& l) {
    // Narrower than ExpectedWithoutConfig() on purpose of the caller's case: with a file given, a
    // line such as "Load xml error" is news to the user and must still be shown.
    return l.function == "GetDecryptBuffer" || l.text.find("Load noEncypt xml") != std::string::npos;
}

// Returns 0 for "no usable width": stdout is not a terminal, the query fails, or the terminal
// reports 20 columns or fewer.
size_t TerminalWidth() {
    if (isatty(STDOUT_FILENO) == 0) return 0;
    struct winsize ws {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 20) return ws.ws_col;
    return 0;
}

// Deleter for Spool. A tmpfile() file is deleted by the C library when it is closed, so closing is
// all the cleanup a spool needs.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};
using Spool = std::unique_ptr<std::FILE, FileCloser>;

// Throws instead of returning null, because a null Spool means "this output was not asked for"
// further down. The exception reaches main() and ends the run with code 1.
Spool NewSpool() {
    Spool s(std::tmpfile());
    if (!s) throw std::runtime_error(std::string("cannot create a temporary file: ") + std::strerror(errno));
    return s;
}

// Checks options and paths, sets properties, probes the configuration with a throwaway engine,
// then runs the frames once. A frame's rank is known only when its group closes, so rows and JSON
// go to spools with the rank left open and are completed from ranks in a second pass. The order
// matters: properties and device root must be in place before the library starts, and the checks
// of inputs against outputs must come before anything is written.
int Main(int argc, char** argv) {
    CLI::App app{"Replays a recorded frame stream through libostrel_kyvora: which frames it keeps, how it "
                 "groups them into near-duplicate runs, the best moment of each run, and why."};
    app.footer(kFooter);
    app.set_version_flag("--version", std::string(), "Print the tool and library versions and exit");  // answered below
    std::string streamPath, configPath, decryptLib, keyPath, jsonPath, jsonLinesPath, reportPath, labelsPath;
    std::vector<std::string> props;
    RunOptions opt;
    app.add_option("stream", streamPath, "Frame stream (JSON Lines)");
    // The numeric options write straight into opt, so the defaults shown in the help are the ones
    // RunOptions holds.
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
    std::string groupPolicy = "last";
    app.add_option("--group", groupPolicy,
                   "Grouping policy: a keeper joins the current group when KyAlgoSimilar finds it similar to the "
                   "group's first frame (first), its latest member (last) or any member (any)")
        ->capture_default_str();
    app.add_option("--config", configPath,
                   "Configuration file (plain or encrypted); checked, then read by the library at start-up from a "
                   "temporary device root; a file the library does not load stops the run (exit 2)");
    // CLI11 enforces the needs() chain: --key requires --decrypt-lib, which in turn requires
    // --config.
    app.add_option("--decrypt-lib", decryptLib,
                   "Decrypt library placed as /vendor/lib64/libQuillet.so in the device root (for an encrypted "
                   "--config)")
        ->needs("--config");
    app.add_option("--key", keyPath,
                   "Key file of the decrypt library, placed beside it in the device root (default: "
                   "$QUILLET_KEY_FILE)")
        ->needs("--decrypt-lib");
    app.add_option("--prop", props, "System property NAME=VALUE before start-up (repeatable), e.g. "
                                    "vendor.Kyvora.printLog=1 to see the library's traces on stderr");
    app.add_option("--json", jsonPath, "Write the run as one JSON document to this file ('-': stdout)");
    app.add_option("--json-lines", jsonLinesPath,
                   "Write one JSON object per frame as it is processed, and one per group as it closes "
                   "('-': stdout)");
    app.add_option("--report", reportPath, "Write an HTML report (self-contained; long streams put thumbnails "
                                           "and traces in FILE_files/ beside it)");
    app.add_option("--labels", labelsPath,
                   "Labels as JSON Lines {\"frame\": N, \"keep\": bool, \"best\": bool, \"run\": R} (N 0-based), "
                   "as kyvora-tune reads them, for a stream without labels of its own");
    std::string logLevel;
    app.add_option("--log", logLevel,
                   "Lowest priority of the library's log lines on stderr: debug, info, warn, error or none "
                   "(default: debug when --prop sets vendor.Kyvora.printLog, else warn)");
    bool noTrace = false;
    app.add_flag("--no-trace", noTrace,
                 "Leave the library's lines out of the JSON and the report (the why lines stay; "
                 "--prop vendor.Kyvora.printLog=0 switches the lines off altogether, for speed)");
    // CLI11 derives the help and version requests from ParseError, so their handlers must come
    // first; otherwise --help and --version would end with code 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion&) {
        // The version text comes from the library's own start-up line, so a probe is run with
        // logging captured and nothing echoed. The compiled-in text is used when no such line was
        // found.
        LogTrace::Install(ANDROID_LOG_SILENT);
        const ConfigProbe p = ProbeConfig(KY_SCENE_MODE_DEFAULT, std::string());
        std::printf("%s %s\nlibrary %s\n", kTool, KYVORA_VERSION_STRING,
                    p.versionLine.empty() ? KYVORA_VERSION_TEXT : p.versionLine.c_str());
        return 0;
    } catch (const CLI::ParseError& e) {
        // Prints CLI11's message, but its return value is dropped: the tool promises 2 for any bad
        // option.
        app.exit(e);
        return 2;
    }
    // The option is not declared as required to CLI11, so a missing stream is reported here, in
    // the tool's own format.
    if (streamPath.empty()) return Bad("a stream is required (see --help)");
    if (!ParseGroupPolicy(groupPolicy, opt.group)) return Bad("--group wants first, last or any, got '" + groupPolicy + "'");
    // Two JSON outputs mixed on one stdout could not be told apart by a reader.
    if (jsonPath == "-" && jsonLinesPath == "-") return Bad("--json and --json-lines cannot both write to stdout");
    if (reportPath == "-") return Bad("--report needs a file name");

    // Inputs must be readable files; no output may name one of them (or
    // another output).
    struct Input {
        const char* what;
        std::string path;
    };
    const char* envKey = std::getenv("QUILLET_KEY_FILE");
    // The environment variable is a fallback: --key wins, and without --decrypt-lib it is ignored.
    // Filling keyPath here, before the input list is built, puts that file through the same checks
    // as one given by option.
    if (!decryptLib.empty() && keyPath.empty() && envKey != nullptr && envKey[0] != '\0') keyPath = envKey;
    const Input inputs[] = {{"stream", streamPath}, {"configuration file", configPath},
                            {"decrypt library", decryptLib}, {"key file", keyPath}, {"labels file", labelsPath}};
    for (const Input& in : inputs) {
        if (in.path.empty()) continue;
        // stat() comes first to report a missing file with its errno. Directories need a test of
        // their own because access() with R_OK succeeds on a readable directory.
        struct stat st {};
        if (stat(in.path.c_str(), &st) != 0)
            return Bad(std::string("cannot read ") + in.what + " '" + in.path + "': " + std::strerror(errno));
        if (S_ISDIR(st.st_mode)) return Bad(std::string("the ") + in.what + " '" + in.path + "' is a directory");
        if (access(in.path.c_str(), R_OK) != 0)
            return Bad(std::string("cannot read ") + in.what + " '" + in.path + "': " + std::strerror(errno));
    }
    std::string reportFiles;
    if (!reportPath.empty()) {
        // "run.html" gives "run_files" and "run" also gives "run_files". A bare ".html" has no
        // stem to keep, so it fails the length test and gives ".html_files".
        reportFiles = reportPath;
        if (reportFiles.size() > 5 && reportFiles.compare(reportFiles.size() - 5, 5, ".html") == 0)
            reportFiles.resize(reportFiles.size() - 5);
        reportFiles += "_files";
    }
    const Input outputs[] = {{"--json", jsonPath}, {"--json-lines", jsonLinesPath}, {"--report", reportPath}};
    // Compares each real output with the inputs and with the other outputs before any file is
    // opened for writing. Empty paths and "-" name no file and are skipped.
    for (const Input& out : outputs) {
        if (out.path.empty() || out.path == "-") continue;
        for (const Input& in : inputs) {
            if (in.path.empty()) continue;
            // Equal text settles the matter at once; SameFile() is asked when the two paths are
            // spelled differently.
            if (out.path == in.path || SameFile(out.path, in.path))
                return Bad(std::string(out.what) + " '" + out.path + "' names the " + in.what + "; not overwriting it");
            // The slash is part of the prefix, so with "run_files" the input "run_files/a.jsonl"
            // is refused while "run_files2/a.jsonl" is not. LiesIn() is asked when the text does
            // not show it.
            if (!reportFiles.empty() && (in.path.compare(0, reportFiles.size() + 1, reportFiles + "/") == 0 ||
                                         LiesIn(in.path, reportFiles)))
                return Bad(std::string("the ") + in.what + " '" + in.path + "' lies in the report's " + reportFiles +
                           "/, which the report replaces");
        }
        for (const Input& other : outputs) {
            // Compares addresses, not paths, to skip the entry itself: two options with the same
            // path must still be caught.
            if (&other == &out || other.path.empty() || other.path == "-") continue;
            if (out.path == other.path || SameFile(out.path, other.path))
                return Bad(std::string(out.what) + " and " + other.what + " name the same file '" + out.path + "'");
        }
    }
    // Must follow the environment fallback above, or a key given by QUILLET_KEY_FILE would be
    // reported as absent.
    if (!decryptLib.empty() && keyPath.empty())
        return Bad("--decrypt-lib needs the component's key: give --key FILE or set QUILLET_KEY_FILE");

    // Properties first: the library reads its switches at start-up.
    bool userPrintLog = false, printLogSet = false;
    for (const std::string& p : props) {
        // Splits at the first '=', so "a=b=c" sets a to "b=c" and "a=" sets an empty value. "=b"
        // and "a" are refused.
        const size_t eq = p.find('=');
        if (eq == 0 || eq == std::string::npos) return Bad("--prop wants NAME=VALUE, got '" + p + "'");
        const std::string name = p.substr(0, eq), value = p.substr(eq + 1);
        if (__system_property_set(name.c_str(), value.c_str()) != 0)
            return Bad("cannot set property '" + name + "' (name or value too long)");
        if (name == "vendor.Kyvora.printLog") {
            // Kept apart from userPrintLog so that "not mentioned" and "switched off" differ. An
            // empty value or "0" counts as off; with repeated settings the last one decides.
            printLogSet = true;
            userPrintLog = !value.empty() && value != "0";
        }
    }
    // LogPriority() overwrites this default only when it knows the name given with --log.
    int echo = userPrintLog ? ANDROID_LOG_DEBUG : ANDROID_LOG_WARN;
    if (!logLevel.empty() && !LogPriority(logLevel, echo))
        return Bad("--log wants debug, info, warn, error or none, got '" + logLevel + "'");
    // The reasons come from the library's debug lines: printLog goes on for
    // the run unless the user switched it off; stderr still shows only what
    // the user asked for.
    opt.trace = !(printLogSet && !userPrintLog);
    // --no-trace affects the written output alone. opt.trace stays on, because the why texts are
    // drawn from the captured lines.
    const bool traceOut = opt.trace && !noTrace;
    if (opt.trace) __system_property_set("vendor.Kyvora.printLog", "1");
    // Silent for now: start-up lines are captured and then echoed selectively below. The user's
    // level is set once the run's engine has started.
    LogTrace::Install(ANDROID_LOG_SILENT);

    // --labels: the one label reader kyvora-tune uses, checked against the
    // whole stream (frame count, times, thumbnails) before the run.
    std::string error;
    std::vector<FrameLabel> fileLabels;
    if (!labelsPath.empty()) {
        // A reader of its own, because this pass consumes the whole stream; the run below opens
        // the file again from the start.
        StreamReader scan;
        if (!scan.Open(streamPath, error)) return Bad(error);
        LabelTarget target;
        target.stream = streamPath;
        bool streamLabelled = false;
        try {
            Frame f;
            while (scan.Next(f)) {
                const FrameLabel l = LabelOf(f.label);
                // A contradictory label is refused here, before the label file is read. The frame
                // loop repeats the test for runs without --labels.
                if (l.best && !l.keep)
                    throw StreamError(streamPath, f.line, "label", "a best frame is a frame to keep (keep is false)");
                // One labelled line anywhere in the stream is enough to refuse --labels, hence the
                // running OR over all frames.
                streamLabelled = streamLabelled || l.present;
                const int64_t ms = f.input->frameTimeMs;  // a packed field: read by value
                target.frameTimeMs.push_back(ms);
                target.thumbnails.push_back(f.thumbnail);
            }
            if (streamLabelled)
                return Bad(streamPath + ": the stream lines carry labels already; --labels would replace them");
            // ReadLabelFile() gets the frame count together with the times and thumbnails, all in
            // stream order, so entry N describes frame N.
            target.frames = target.frameTimeMs.size();
            fileLabels = ReadLabelFile(labelsPath, target);
        } catch (const StreamError& e) {
            return Bad(e.what());
        } catch (const LabelError& e) {
            return Bad(e.what());
        }
    }

    // The reader for the run itself.
    StreamReader reader;
    if (!reader.Open(streamPath, error)) return Bad(error);

    RunInfo info;
    info.stream = streamPath;
    info.config = configPath;
    info.decryptLib = decryptLib;
    info.options = opt;
    info.props = props;
    info.labels = labelsPath;

    // Declared before the engine and so destroyed after it: the files the library was started with
    // outlive every engine in this function.
    DeviceRoot root;
    if (!configPath.empty()) {
        // An empty hash is the failure sign of Sha256File(), with the reason in error.
        info.configSha256 = Sha256File(configPath, error);
        if (info.configSha256.empty()) return Bad(error);
        // Must be done before ProbeConfig(), since the library reads the configuration at
        // start-up. Without --config no device root is created.
        if (!root.Create(configPath, decryptLib, opt.sceneMode, error, keyPath)) return Fail(error);
        // The component finds the key beside itself in the device root.
        if (!keyPath.empty()) unsetenv("QUILLET_KEY_FILE");
    }

    // A throwaway engine first: the configuration must load before any
    // frame is run, and its class counts check the streams' lists.
    info.probe = ProbeConfig(opt.sceneMode, configPath);
    // Start-up lines that only restate what the tool says itself stay off
    // stderr unless --log info (or lower) asks for them.
    const bool configRefused =
        !configPath.empty() && info.probe.started && !info.probe.loaded && !info.probe.bypassed;
    // Everything captured goes to Echo(), which still applies the user's level, when start-up
    // failed or when info or debug lines were asked for. The later branches hold lines back.
    if (!info.probe.started || echo <= ANDROID_LOG_INFO) {
        Echo(info.probe.initTrace, echo);
    } else if (configPath.empty()) {
        Trace shown;
        for (const TraceLine& l : info.probe.initTrace)
            if (!ExpectedWithoutConfig(l)) shown.push_back(l);
        Echo(shown, echo);
        if (echo != ANDROID_LOG_SILENT) std::fprintf(stderr, "%s: no configuration file: built-in defaults\n", kTool);
    } else if (configRefused) {
        // The tool's reason below says it; the library's lines on request.
        if (!logLevel.empty() || userPrintLog) Echo(info.probe.initTrace, echo);
    } else {
        Trace shown;
        // With a decrypt library in place nothing is filtered: a failed decryption would then show
        // as the very lines that are normal for a plain file.
        for (const TraceLine& l : info.probe.initTrace)
            if (!(decryptLib.empty() && ExpectedForPlainFile(l))) shown.push_back(l);
        Echo(shown, echo);
    }
    if (!configPath.empty() && info.probe.loaded && echo != ANDROID_LOG_SILENT)
        std::fprintf(stderr, "%s: configuration file '%s' loaded\n", kTool, configPath.c_str());
    // Start-up failure is tested before the configuration, because without a started engine the
    // load state says nothing about the file.
    if (!info.probe.started) return Fail("KyAlgoInit failed for scene mode " + std::to_string(opt.sceneMode));
    if (!configPath.empty() && !info.probe.loaded && !info.probe.bypassed)
        return Bad("configuration file '" + configPath + "' was not loaded by the library: " + info.probe.reason);
    // A bypassed library does not count as having refused the file: the run goes on and the
    // summary is told about the bypass.
    info.bypassed = info.probe.bypassed;
    if (info.bypassed) std::fprintf(stderr, "%s: bypass on: the library hands out no handle\n", kTool);

    // From here on SIGINT and SIGTERM just set the flag, and the run ends at the next CheckStop().
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    const bool showProgress = isatty(STDERR_FILENO) != 0;
    // Counting reads through the stream, so it is done only for the progress display or the
    // report, which needs the number to choose between embedded and separate thumbnails. Otherwise
    // total is 0.
    const size_t total = (showProgress || !reportPath.empty()) ? reader.CountFrames() : 0;
    bool progressShown = false;
    auto progress = [&](size_t done, const char* what) {
        // Silent without a terminal or below 500 frames, then drawn at every hundredth frame and
        // the last: a stream of 1250 frames updates at 100, 200 and so on up to 1200, and at 1250.
        if (!showProgress || total < 500 || (done % 100 != 0 && done != total)) return;
        std::fprintf(stderr, "\r%s: %s %zu of %zu", kTool, what, done, total);
        std::fflush(stderr);
        progressShown = true;
    };
    // Erases the progress line, so that the next message does not land on its remains. Does
    // nothing if no progress was drawn.
    auto endProgress = [&]() {
        if (progressShown) std::fputs("\r\033[K", stderr);
        progressShown = false;
    };

    // A folder of the report's name is replaced only when a report wrote it.
    if (!reportPath.empty() && total > kEmbedFrames && !FilesDirReplaceable(reportFiles, error)) return Bad(error);

    // Outputs: nothing reaches a final path before the run is complete.
    const bool stdoutTaken = jsonPath == "-" || jsonLinesPath == "-";
    Spool rows = NewSpool();
    // The two JSON spools stay null without --json, and the code below tests them for null to know
    // whether records are wanted.
    Spool frameJson = jsonPath.empty() ? Spool() : NewSpool();
    Spool groupJson = jsonPath.empty() ? Spool() : NewSpool();
    AtomicWriter lines;
    if (!jsonLinesPath.empty()) {
        if (!lines.Open(jsonLinesPath, error)) return Fail(error);
        // The run record goes first, so someone reading the lines as they come knows the options
        // before the first frame.
        lines.Write("{\"type\":\"run\",\"schemaVersion\":2,\"stream\":" + nlohmann::json(streamPath).dump() +
                    ",\"options\":" + OptionsJson(info) + "}\n");
    }
    Report report;
    if (!reportPath.empty() && !report.Open(reportPath, total, traceOut, error)) return Fail(error);

    Engine engine;
    Trace runInit;
    {
        // The capture lives just for this block, so it takes in the lines of engine start-up and
        // none of the frames.
        LogTrace::Capture cap;
        const bool ok = engine.Start(opt.sceneMode, error);
        runInit = cap.Take();
        if (!ok) return Fail(error);
    }
    // The run's own start-up confirms the load.
    {
        ConfigProbe again;
        ReadInitTrace(runInit, configPath, again);
        // Only the load state is taken from the real start. The version line and class counts stay
        // as the probe found them, and the frame loop checks against those counts.
        info.probe.loaded = again.loaded;
        info.probe.decrypted = again.decrypted;
    }
    LogTrace::SetEchoPriority(echo);
    void* handle = engine.Handle();

    // One entry per frame, in stream order, so a frame's index is also its index here and in the
    // spooled records.
    std::vector<FinalRank> ranks;
    std::vector<GroupResult> groups;  // frames and compares; the traces are dropped once written
    std::vector<std::string> groupWhy;
    Totals totals;
    CallStats& stats = totals.stats;
    // Holds the records of the open group; closeGroup() drops them after ranking, so memory
    // follows the size of a group and not of the stream.
    std::map<size_t, std::unique_ptr<IntegrateInfo>> records;  // the current group's keepers
    // at() throws for a frame that is not held, so a record used after its group closed ends the
    // run with an error instead of reading nothing.
    const RecordOf recordOf = [&](size_t i) { return records.at(i).get(); };
    Grouper grouper(handle, opt, stats);
    std::vector<size_t> labelledBest;

    // Ranks a finished group, writes its record and frees its members' records. It must run while
    // those records are still held and after each member has its entry in ranks.
    auto closeGroup = [&](const std::vector<size_t>& members) {
        GroupResult g;
        g.frames = Rank(handle, members, recordOf, opt, stats, &g.compares);
        // Groups close in the order they opened, so the count of closed groups is this group's
        // 0-based number.
        const size_t gi = groups.size();
        for (size_t r = 0; r < g.frames.size(); ++r) {
            // Rank() returns frame indices with the best first. If g.frames is {7, 5, 6}, frame 7
            // gets rank 1 and the best mark, frame 5 rank 2 and frame 6 rank 3.
            FinalRank& fr = ranks[g.frames[r]];
            fr.group = static_cast<int32_t>(gi);
            fr.rank = static_cast<int32_t>(r + 1);
            fr.best = r == 0;
        }
        // GroupWhy() and GroupJson() are given the whole result, so both must run before the
        // compares are cleared below.
        const std::string why = GroupWhy(g);
        if (groupJson) PutRecord(groupJson.get(), GroupJson(gi, g, why));
        if (lines.IsOpen()) lines.Write("{\"type\":\"group\",\"group\":" + GroupJson(gi, g, why) + "}\n");
        for (size_t m : members) records.erase(m);
        g.compares.clear();
        groups.push_back(std::move(g));
        groupWhy.push_back(why);
    };

    try {
        Frame frame;
        Integrated integrated;
        size_t index = 0;
        // A stream may name one thumbnail many times; the set limits the path checks to the first
        // use.
        std::set<std::string> thumbsChecked;
        while (reader.Next(frame)) {
            CheckStop();
            // The thumbnails are inputs too; they become known only now, still
            // before any output reaches its final name.
            if (!frame.thumbnailPath.empty() && thumbsChecked.insert(frame.thumbnailPath).second) {
                const std::string& thumb = frame.thumbnailPath;
                const std::string where = streamPath + ":" + std::to_string(frame.line);
                for (const Input& out : outputs) {
                    if (out.path.empty() || out.path == "-") continue;
                    if (out.path == thumb || SameFile(out.path, thumb))
                        return Bad(std::string(out.what) + " '" + out.path + "' names an input, the thumbnail of " +
                                   where + "; not overwriting it");
                }
                if (!reportFiles.empty() && LiesIn(thumb, reportFiles))
                    return Bad("the thumbnail '" + thumb + "' of " + where + " lies in the report's " + reportFiles +
                               "/, which the report replaces");
            }
            // The stream's own label is checked first, then replaced by the one from --labels. No
            // label is lost by that, since a labelled stream was refused earlier when --labels is
            // given.
            FrameLabel label = LabelOf(frame.label);
            if (label.best && !label.keep)
                throw StreamError(streamPath, frame.line, "label", "a best frame is a frame to keep (keep is false)");
            if (!labelsPath.empty() && index < fileLabels.size()) label = fileLabels[index];
            // The action lists must have the length the engine was started with.
            auto checkLists = [&](bool on, bool known, int32_t count, int32_t room, const std::vector<float>* lists,
                                  int32_t expected, const char* field, const char* what) {
                // Nothing to compare when the frame does not use its action lists or the probe
                // could not learn the class count.
                if (!on || !known) return;
                // The count comes from the stream, so room caps it at the capacity of the array.
                // With 5 classes expected and lists of 5, 5 and 4 entries, the error names
                // entry[2].confList and reports 4 entries.
                for (int32_t e = 0; e < count && e < room; ++e) {
                    const size_t n = lists[e].size();
                    if (static_cast<int64_t>(n) != expected)
                        throw StreamError(streamPath, frame.line,
                                          std::string(field) + ".entry[" + std::to_string(e) + "].confList",
                                          std::to_string(n) + " entries, the loaded configuration has " +
                                              std::to_string(expected) + " " + what);
                }
            };
            checkLists(frame.input->action.isSport != 0, info.probe.personCountKnown, frame.input->action.count,
                       KY_MAX_ACTION, frame.personConf, info.probe.actionClsNum, "action",
                       "person action classes (actionClsNum)");
            checkLists(frame.input->animalAction.isAnimalSport != 0, info.probe.animalCountKnown,
                       frame.input->animalAction.count, KY_MAX_ANIMAL_ACTION, frame.animalConf,
                       info.probe.actionAnimalClsNum, "animalAction", "animal action classes (actionAnimalClsNum)");

            FrameResult fr = Integrate(handle, frame, index, opt, integrated, stats);
            // Added for rejected frames as well, and before grouping: closeGroup() and the second
            // pass over the spools both index this vector by frame.
            ranks.emplace_back();
            ranks.back().keeper = fr.keeper;
            ranks.back().failed = fr.integrateRc != KY_OK || fr.chooseRc != KY_OK;
            ranks.back().label = label;
            if (fr.keeper) {
                ++totals.keepers;
                // The record must be stored before Add(), which fetches records through recordOf.
                records[index] = std::move(integrated.record);
                // A copy, because Add() changes the current group and the old member list is
                // needed to close it.
                const std::vector<size_t> before = grouper.Current();
                bool opened = false;
                fr.similarity = grouper.Add(index, recordOf, opened);
                // Groups() is a count, so the first keeper, with a count of 1, gets group 0.
                fr.group = static_cast<int>(grouper.Groups()) - 1;
                ranks.back().group = fr.group;
                // Closing waits until Add() has finished comparing with the old members. Just the
                // frames in before are erased, so the new keeper's record stays for its own group.
                // For the first keeper before is empty and there is nothing to close.
                if (opened && !before.empty()) closeGroup(before);
            }
            std::string why;
            // Comes after grouping so that the texts can include the similarity result and group
            // set in fr.
            FrameTexts t = FrameJson(fr, info, traceOut, label);
            if (fr.integrateRc != KY_OK) {
                // A frame the library refused says so in the row itself.
            }
            if (frame.image == nullptr && frame.input->width == 0) {
                t.why += "; the frame has no thumbnail";
            }
            // Spooled rather than printed, as the rank column cannot be filled until the group
            // closes.
            PutRecord(rows.get(), TableRow(fr, t.simWhy.empty() ? t.why : t.why + "; " + t.simWhy));
            if (frameJson) PutRecord(frameJson.get(), t.json);
            if (lines.IsOpen()) {
                // Works on a copy; the spooled text keeps its mark for ExpandJson(). Without the
                // mark the object is still open, so the text added below supplies the group and
                // closes both the frame and the outer object.
                std::string j = t.json;
                j.pop_back();  // the rank mark: the rank is not known yet
                // Groups are 1-based in this output: group 0 is written as 1, and a negative group
                // as null.
                lines.Write("{\"type\":\"frame\",\"frame\":" + j + ",\"group\":" +
                            (fr.group >= 0 ? std::to_string(fr.group + 1) : "null") + "}}\n");
            }
            if (!reportPath.empty() && !report.AddFrame(fr, frame, t.why, t.simWhy, error)) return Fail(error);
            ++index;
            progress(index, "frame");
        }
        CheckStop();
        // The other groups were closed by the arrival of the next one; the last has no successor
        // and is closed here. The test covers a stream without keepers.
        if (!grouper.Current().empty()) closeGroup(grouper.Current());
        totals.frames = index;
        totals.groups = groups.size();
        {
            std::vector<FrameLabel> ls;
            std::vector<FrameOutcome> os;
            ls.reserve(ranks.size());
            os.reserve(ranks.size());
            // Done after the last group closed, because r.best is not final before that. Both
            // vectors stay parallel, one entry per frame.
            for (const FinalRank& r : ranks) {
                ls.push_back(r.label);
                os.push_back(FrameOutcome{r.keeper, r.group, r.best});
            }
            totals.agreement = Agree(ls, os);
        }
    } catch (const StreamError& e) {
        endProgress();
        return Bad(e.what());
    }
    endProgress();

    // The --json document, assembled from the spooled frames.
    if (!jsonPath.empty()) {
        AtomicWriter w;
        if (!w.Open(jsonPath, error)) return Fail(error);
        w.Write("{\"schemaVersion\":2,\"tool\":\"kyvora-replay " KYVORA_VERSION_STRING "\",\"stream\":" +
                nlohmann::json(streamPath).dump() + ",\n\"options\":" + OptionsJson(info) + ",\n\"frames\":[\n");
        std::rewind(frameJson.get());
        std::string rec;
        // Records come back in the order they were written, so i is the frame index and picks the
        // matching entry of ranks.
        for (size_t i = 0; GetRecord(frameJson.get(), rec); ++i) {
            CheckStop();
            // The separator goes before each record but the first, which keeps the array valid for
            // zero or one frame.
            w.Write((i ? ",\n" : "") + ExpandJson(rec, ranks[i]));
            progress(i + 1, "writing JSON, frame");
        }
        w.Write("\n],\n\"groups\":[\n");
        std::rewind(groupJson.get());
        for (size_t i = 0; GetRecord(groupJson.get(), rec); ++i) w.Write((i ? ",\n" : "") + rec);
        w.Write("\n],\n\"summary\":" + SummaryJson(totals) + "}\n");
        CheckStop();
        if (!w.Commit(error)) return Fail(error);
        endProgress();
    }
    if (lines.IsOpen()) {
        // Must be the last line, since the file is committed right after it.
        lines.Write("{\"type\":\"summary\",\"summary\":" + SummaryJson(totals) + "}\n");
        if (!lines.Commit(error)) return Fail(error);
    }
    if (!reportPath.empty()) {
        CheckStop();
        if (!report.Finish(info, ranks, groups, groupWhy, totals, error)) return Fail(error);
    }

    // The table (stdout, unless JSON goes there: then the summary goes to stderr).
    std::FILE* out = stdoutTaken ? stderr : stdout;
    if (!stdoutTaken) {
        const size_t width = TerminalWidth();
        std::fprintf(out, "%s\n", TableHeader().c_str());
        std::rewind(rows.get());
        std::string rec;
        for (size_t i = 0; GetRecord(rows.get(), rec); ++i) {
            CheckStop();
            std::fprintf(out, "%s\n", ExpandRow(rec, ranks[i], width).c_str());
        }
    }
    std::fputs(SummaryText(totals, info.bypassed).c_str(), out);
    // Uses the load state of the run's own start, so it also speaks up when a bypassed library did
    // not load the file.
    if (!info.probe.loaded && !configPath.empty())
        std::fprintf(out, "configuration %s was not loaded\n", configPath.c_str());
    // Output is buffered, so a full disk or closed pipe may show up only at the flush; ferror()
    // catches an earlier failed write. EIO stands in when errno gives no cause, which would
    // otherwise print as success.
    if (std::fflush(out) != 0 || std::ferror(out))
        return Fail(std::string("cannot write the table: ") + std::strerror(errno != 0 ? errno : EIO));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Whatever goes wrong, the temporary device root and outputs are removed
    // on the way out and the tool ends with a message instead of an abort.
    try {
        return Main(argc, argv);
    } catch (const Stopped& s) {
        std::fprintf(stderr, "\n%s: stopped by %s; no output written\n", kTool, s.sig == SIGINT ? "SIGINT" : "SIGTERM");
        // The shell convention for death by signal: SIGINT is 2 and gives 130, SIGTERM is 15 and
        // gives 143.
        return 128 + s.sig;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", kTool, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: unexpected failure\n", kTool);
    }
    // Reached from the last two handlers alone; the normal path and the signal path return above.
    return 1;
}
