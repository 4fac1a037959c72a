// kyvora-tune on the command line: the labelled example reaches full
// agreement, unsatisfiable labels end with the best reachable agreement and
// exit 0, bad input exits 2 with a clear message, and the written file
// (plain or encrypted) passes kyvora-config check and loads in KyAlgoInit.
#include <android/log.h>
#include <gtest/gtest.h>
#include <kyvora/kyvora.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "DeviceRoot.h"
#include "FileUtil.h"
#include "LogTrace.h"

namespace {

// The source path comes from the build as a macro, so the tests find the examples whatever
// directory they are started in. kExample is built from this string and must stay below it, since
// constants in one file are initialised in order.
const std::string kSrc = KYVORA_SOURCE_DIR;
const std::string kExample = kSrc + "/examples/labelled/stream.jsonl";

// The code stays -1 unless the process ended by a normal exit, so a crash can match neither the 0
// nor the 2 that the tests expect.
struct Result {
    int code = -1;
    std::string out, err;
};

// A file that is missing or cannot be opened gives an empty string, not a failure. Callers use
// that: an empty result is how a test notices that an output was not written.
std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The directory is made on the first call and shared by all tests in the process. Tests therefore
// use different file names, or remove a leftover before writing to it.
std::string Dir() {
    static const std::string d = [] {
        std::string t = testing::TempDir() + "/kytune-XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs a writable buffer that ends in a
        // zero byte; the string itself is copied first and the zero is added by hand.
        std::vector<char> b(t.begin(), t.end());
        b.push_back(0);
        return std::string(mkdtemp(b.data()));
    }();
    return d;
}

// Runs the tool through the shell and collects its exit code and both output streams. The
// arguments are pasted in unquoted, so paths with spaces would be split. Each call overwrites the
// same two capture files, which is why their text is copied into the result before returning.
Result Tune(const std::string& args) {
    Result r;
    const std::string out = Dir() + "/stdout", err = Dir() + "/stderr";
    // Four workers are the default here, but only if the caller names no count, so the option is
    // not given twice. The search is for plain text, so the form --jobs=-2 is found as well.
    const std::string jobs = args.find("--jobs") == std::string::npos ? " --jobs 4 " : " ";
    const std::string cmd = std::string(KYTUNE_EXE) + jobs + args + " >" + out + " 2>" + err;
    const int st = std::system(cmd.c_str());
    // std::system returns a wait status, not an exit code: it must be unpacked, and only after
    // checking that the process exited by itself.
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
}

// The stream is closed when the function returns, so the whole text is in the file before a child
// process opens it. An existing file is replaced.
void Write(const std::string& path, const std::string& text) {
    std::ofstream o(path);
    o << text;
}

// The example's lines without labels, their thumbnails linked into the
// test directory, so that streams can be put together there.
std::vector<nlohmann::json> ExampleFrames() {
    std::vector<nlohmann::json> v;
    std::ifstream in(kExample);
    std::string line;
    while (std::getline(in, line)) {
        nlohmann::json j = nlohmann::json::parse(line);
        j.erase("label");
        const std::string thumb = j["thumbnail"].get<std::string>();
        const std::string link = Dir() + "/" + thumb;
        // Several tests call this with the same directory, and symlink fails if the name is
        // already taken, so only the first call makes each link.
        if (access(link.c_str(), F_OK) != 0) {
            EXPECT_EQ(symlink((kSrc + "/examples/labelled/" + thumb).c_str(), link.c_str()), 0) << link;
        }
        v.push_back(j);
    }
    return v;
}

std::string Lines(const std::vector<nlohmann::json>& frames) {
    std::string s;
    // dump() without an indent puts the whole object on one line, which the one-object-per-line
    // stream format needs.
    for (const auto& j : frames) s += j.dump() + "\n";
    return s;
}

TEST(TuneCli, LabelledExampleReachesFullAgreementFromTheDefaults) {
    const std::string json = Dir() + "/example.json", html = Dir() + "/example.html";
    const Result r = Tune(kExample + " --json " + json + " --html " + html);
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(Slurp(json));
    // The defaults must disagree with some label, otherwise the perfect figures below would show
    // nothing about the search.
    EXPECT_LT(j["before"]["fit"]["keepF1"].get<double>(), 1.0);
    EXPECT_EQ(j["after"]["fit"]["keepF1"].get<double>(), 1.0);
    EXPECT_EQ(j["after"]["fit"]["bestHitRate"].get<double>(), 1.0);
    // With the default weights the objective is the keep F1 plus the best hit rate here: 1.0 + 1.0
    // = 2.0.
    EXPECT_EQ(j["after"]["fit"]["objective"].get<double>(), 2.0);
    EXPECT_TRUE(j["unmatched"].empty());
    ASSERT_FALSE(j["flipped"].empty());
    // Each keep flip names the library's verdict before and after.
    for (const auto& f : j["flipped"]) {
        // The list can also hold frames whose keep verdict is unchanged; those are skipped, since
        // a reason on both sides is asked only of keep flips.
        if (f["before"]["keep"] == f["after"]["keep"]) continue;
        EXPECT_FALSE(f["before"]["reason"].empty()) << f.dump();
        EXPECT_FALSE(f["after"]["reason"].empty()) << f.dump();
    }
    EXPECT_NE(r.out.find("every labelled frame agrees"), std::string::npos) << r.out;
    // The page names the change and shows the flipped frames with their thumbnails.
    const std::string page = Slurp(html);
    EXPECT_NE(page.find("<td>smileConf</td>"), std::string::npos);
    // The thumbnails are embedded in the page as data, so the page can be moved without the image
    // files.
    EXPECT_NE(page.find("src=\"data:image/bmp;base64,Qk"), std::string::npos);
}

// Two copies of one frame, one labelled keep and one drop: no configuration
// can agree with both.
TEST(TuneCli, UnsatisfiableLabelsGiveTheBestReachableAndTheUnmatchedFrames) {
    std::vector<nlohmann::json> f = ExampleFrames();
    std::vector<nlohmann::json> s = {f[0], f[0], f[1], f[4]};
    s[0]["label"] = {{"keep", true}};
    s[1]["label"] = {{"keep", false}};
    s[2]["label"] = {{"keep", true}};
    s[3]["label"] = {{"keep", false}};  // the blink
    const std::string stream = Dir() + "/twins.jsonl", json = Dir() + "/twins.json";
    Write(stream, Lines(s));
    const Result r = Tune(stream + " --json " + json);
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(Slurp(json));
    // With one twin wrong and the other two labels met, keeping both twins gives 2 true and 1
    // false keep, F1 = 4/5; dropping both gives 1 true and 1 missed, F1 = 2/3. Neither reaches
    // 1.0.
    EXPECT_LT(j["after"]["fit"]["keepF1"].get<double>(), 1.0);
    EXPECT_GE(j["after"]["fit"]["objective"].get<double>(), j["before"]["fit"]["objective"].get<double>());
    ASSERT_EQ(j["unmatched"].size(), 1u) << j["unmatched"].dump();
    const size_t frame = j["unmatched"][0]["frame"].get<size_t>();
    // Which twin ends up unmatched depends on whether the search settles on keeping or dropping
    // them, so either index is right.
    EXPECT_TRUE(frame == 0 || frame == 1) << frame;
    EXPECT_NE(r.out.find("labelled frames that still disagree: 1"), std::string::npos) << r.out;
}

// The search is the same whatever the number of workers.
TEST(TuneCli, ResultDoesNotDependOnTheWorkerCount) {
    std::string changed[2];
    const int jobs[2] = {1, 3};
    for (int k = 0; k < 2; ++k) {
        const std::string json = Dir() + "/jobs" + std::to_string(jobs[k]) + ".json";
        const Result r = Tune(kExample + " --restarts 1 --jobs " + std::to_string(jobs[k]) + " --json " + json);
        ASSERT_EQ(r.code, 0) << r.err;
        const nlohmann::json j = nlohmann::json::parse(Slurp(json));
        // The number of evaluations is compared along with the result, so two runs that reach the
        // same values by searches of different length would still fail.
        changed[k] = j["changed"].dump() + j["after"].dump() + j["search"]["evaluations"].dump();
    }
    EXPECT_EQ(changed[0], changed[1]);
}

TEST(TuneCli, BudgetBoundsTheEvaluations) {
    const std::string json = Dir() + "/budget.json";
    const Result r = Tune(kExample + " --budget 25 --json " + json);
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(Slurp(json));
    // The budget is an upper limit, so a count below 25 is accepted, but the report must say that
    // the budget ended the search. Even a search cut short may not return something worse than its
    // start.
    EXPECT_LE(j["search"]["evaluations"].get<size_t>(), 25u);
    EXPECT_TRUE(j["search"]["budgetUsedUp"].get<bool>());
    EXPECT_GE(j["after"]["fit"]["objective"].get<double>(), j["before"]["fit"]["objective"].get<double>());
}

TEST(TuneCli, BadInputExitsTwoWithAClearMessage) {
    const std::vector<nlohmann::json> f = ExampleFrames();
    const std::string stream = Dir() + "/plain.jsonl";
    // This stream has three frames, 0 to 2, and no labels of its own, so every label comes from a
    // file given with --labels. Passing the stream alone is therefore the case with no labelled
    // frame.
    Write(stream, Lines({f[0], f[1], f[2]}));
    const std::string lab = Dir() + "/lab";
    Write(lab + "1", "{\"frame\": 7, \"keep\": true}\n");
    Write(lab + "2", "{\"stream\": \"other.jsonl\"}\n{\"frame\": 0, \"keep\": true}\n");
    Write(lab + "3", "{\"frame\": 1, \"keep\": true, \"frameTimeMs\": 99999}\n");
    Write(lab + "4", "{\"frame\": 0, \"keep\": false, \"best\": true}\n");
    Write(lab + "5", "{\"frame\": 0, \"keep\": true, \"colour\": 1}\n");
    const std::string ok = " --labels " + lab + "6";
    // This label file is valid. The cases that use it can fail only through their option or their
    // stream path, not through the labels.
    Write(lab + "6", "{\"frame\": 0, \"keep\": true}\n");
    const struct {
        std::string args, says;
    } cases[] = {
        {stream + " --labels " + lab + "1", "frame 7 does not exist"},
        {stream + " --labels " + lab + "2", "the labels are for stream other.jsonl"},
        {stream + " --labels " + lab + "3", "a label file for another stream"},
        {stream + " --labels " + lab + "4", "a best frame is a frame to keep"},
        {stream + " --labels " + lab + "5", "unknown field colour"},
        {stream + ok + " --params noSuchParam", "no parameter named 'noSuchParam'"},
        {stream + ok + " --params smileConf=0:1.5", "outside the valid values of smileConf"},
        {stream + ok + " --params actionClsNum", "class count"},
        {stream, "no labelled frame"},
        {Dir() + "/missing.jsonl" + ok, "missing.jsonl"},
        {stream + ok + " --holdout 1.5", "--holdout"},
        {stream + ok + " --encrypt --out " + Dir() + "/x.xml", "--encrypt needs --key"},
        {stream + ok + " --no-such-option", "no-such-option"},
        {stream + ok + " --jobs=-2", "--jobs"},
    };
    // Bad input has a fixed form: exit code 2, the reason on stderr and nothing on stdout, so a
    // caller reading stdout never takes half a report for a result.
    for (const auto& c : cases) {
        const Result r = Tune(c.args);
        EXPECT_EQ(r.code, 2) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\nstderr: " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.args << ": nothing is reported for bad input";
    }
}

TEST(TuneCli, NeverOverwritesWithoutForce) {
    const std::string out = Dir() + "/exists_KYConfig_AC.xml";
    Write(out, "keep me");
    const Result r = Tune(kExample + " --out " + out);
    EXPECT_EQ(r.code, 2);
    // Comparing the content, not just the exit code, shows that the file was not emptied or partly
    // written before the refusal.
    EXPECT_EQ(Slurp(out), "keep me");
}

// No output may replace an input (stream, labels, thumbnails, --config) or
// another output, --force or not; nothing is written.
TEST(TuneCli, OutputsNeverReplaceInputs) {
    const std::vector<nlohmann::json> f = ExampleFrames();
    const std::string stream = Dir() + "/inputs.jsonl", lab = Dir() + "/inputs.labels";
    Write(stream, Lines({f[0], f[1], f[4]}));
    Write(lab, "{\"frame\": 0, \"keep\": true}\n");
    const std::string base = stream + " --labels " + lab;
    // This path is the link in the test directory, not the image in the source tree, so the tool
    // has to recognise an input that is reached through a link.
    const std::string thumb = Dir() + "/" + f[0]["thumbnail"].get<std::string>();
    const std::string config = Dir() + "/start.xml";
    // The start configuration is copied first, so the case that names it as output with --force
    // works on the copy.
    Write(config, Slurp(kSrc + "/examples/tuning/KYConfig_AC.xml"));
    // Each case names an existing input as an output, except the last, where two outputs collide.
    // There the paths differ as text, same.out and ./same.out, so comparing the strings alone
    // would not find the clash.
    const struct {
        std::string args, says;
    } cases[] = {
        {base + " --json " + stream, "names an input (stream"},
        {base + " --html " + lab, "names an input (--labels"},
        {base + " --json " + thumb, "names an input (thumbnail"},
        {base + " --config " + config + " --out " + config + " --force", "names an input (--config"},
        {base + " --json " + Dir() + "/same.out --html " + Dir() + "/./same.out", "name the same file"},
    };
    const std::string before = Slurp(stream) + Slurp(lab) + Slurp(config);
    for (const auto& c : cases) {
        const Result r = Tune(c.args);
        EXPECT_EQ(r.code, 2) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\nstderr: " << r.err;
    }
    EXPECT_EQ(Slurp(stream) + Slurp(lab) + Slurp(config), before);
    // The refusal must come before any output is opened: a file created and left empty would be
    // found here.
    EXPECT_EQ(access((Dir() + "/same.out").c_str(), F_OK), -1);
}

// Whether KyAlgoInit read the file at the device root: the library says so
// on its error line when it falls back to the built-in parameters.
bool LibraryLoads(const std::string& config, const std::string& decryptLib, const std::string& key) {
    // The log hook has to be in place before KyAlgoInit runs, because the log is the only sign of
    // a fallback that this check reads.
    replay::LogTrace::Install(ANDROID_LOG_SILENT);
    replay::DeviceRoot root;
    std::string error;
    // Scene mode 72 is passed both here and to KyAlgoInit. The two must match, since the mode
    // decides which configuration file name the library looks for.
    EXPECT_TRUE(root.Create(config, decryptLib, 72, error, key)) << error;
    replay::Trace lines;
    void* h = nullptr;
    {
        replay::LogTrace::Capture cap;
        // Init returns 1 even when the configuration cannot be read, because the library then goes
        // on with its built-in values. The return value therefore can't answer the question, and
        // the captured lines are searched instead.
        EXPECT_EQ(KyAlgoInit(&h, 72), 1);
        lines = cap.Take();
    }
    if (h != nullptr) KyAlgoDeInit(h);
    for (const auto& l : lines)
        if (l.text.find("Use Ordinary Params") != std::string::npos) return false;
    return true;
}

TEST(TuneCli, OutputRoundTripsThroughConfigCheckAndTheLibrary) {
    const std::string out = Dir() + "/KYConfig_AC.xml";
    // A leftover from an earlier pass would make the tool refuse to write, since --force is not
    // given.
    std::remove(out.c_str());
    const Result r = Tune(kExample + " --out " + out);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string log = Dir() + "/check.txt";
    const int st = std::system((std::string(KYCONFIG_EXE) + " check " + out + " >" + log + " 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << Slurp(log);
    const std::string check = Slurp(log);
    EXPECT_NE(check.find("RESULT: " + out + " loads"), std::string::npos) << check;
    EXPECT_NE(check.find("smileConf"), std::string::npos);
    // Without a changed value the file could load and still prove nothing, as it would equal the
    // built-in parameters.
    EXPECT_NE(check.find("* changed"), std::string::npos) << "the tuned value should differ from the default";
    EXPECT_TRUE(LibraryLoads(out, "", ""));

    // A scene mode other than 72 reads the _NN file: a directory gets that name.
    const std::string dir = Dir() + "/nn";
    ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
    const Result nn = Tune(kExample + " --scene-mode 99 --out " + dir);
    ASSERT_EQ(nn.code, 0) << nn.err;
    // A missing file reads as empty, so this checks both the generated name and that something was
    // written.
    EXPECT_FALSE(Slurp(dir + "/KYConfig_NN.xml").empty());
}

TEST(TuneCli, EncryptedOutputLoadsThroughTheReferenceComponent) {
    const std::string key = Dir() + "/tune.key", out = Dir() + "/enc_KYConfig_AC.xml";
    std::remove(key.c_str());
    std::remove(out.c_str());
    ASSERT_EQ(std::system((std::string(KYCONFIG_EXE) + " keygen " + key + " >/dev/null").c_str()), 0);
    const Result r = Tune(kExample + " --out " + out + " --encrypt --key " + key);
    ASSERT_EQ(r.code, 0) << r.err;
    // The root element's name must not be readable in the output; finding it would mean the file
    // was not encrypted.
    EXPECT_EQ(Slurp(out).find("<KYParamConfig"), std::string::npos) << "written in plain text";
    // The device root needs both the component and the key file used for writing. The same file
    // without them must fall back, which shows that this success comes from decryption.
    EXPECT_TRUE(LibraryLoads(out, QUILLET_LIB, key));
    // Without the component the library cannot read it.
    EXPECT_FALSE(LibraryLoads(out, "", ""));
}

}  // namespace
