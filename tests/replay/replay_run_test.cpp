// kyvora-replay's run around the library: the configuration is checked
// before any frame, the library's reasons reach the output, the grouping
// policies differ where they should, and no input or earlier output is ever
// overwritten (bad paths, interrupted runs, full disks).
#include <gtest/gtest.h>

#include <algorithm>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>
#include <map>
#include <set>
#include <thread>

#include "RunTool.h"

namespace {

using nlohmann::json;
using replaytest::Example;
using replaytest::ReadText;
using replaytest::Replay;
using replaytest::TempDir;
using replaytest::ToolResult;
using replaytest::WriteText;
namespace fs = std::filesystem;

// Runs kyvora-replay as a user would, on example streams and on altered copies in temporary
// directories, and judges it by its exit code, stderr, the table on stdout and the JSON it writes.
// Many tests are driven by a table of cases: a struct holds one case, its name becomes the test's
// name, and one test body serves the whole table. Throughout, exit code 0 stands for a finished
// run, 2 for input or options that were refused and 1 for output that could not be written. Tests
// of refused or interrupted runs also compare the directory before and after.
std::string TuningConfig() { return ReadText(std::string(KYVORA_SOURCE_DIR) + "/examples/tuning/KYConfig_AC.xml"); }

// Cuts one element out of the text, from its opening tag through its closing tag, and leaves the
// rest as it was. The text comes back unchanged when either tag is not found. Only the first
// element of that name is removed.
std::string Without(std::string xml, const std::string& key) {
    const size_t a = xml.find("<" + key + ">");
    const std::string close = "</" + key + ">";
    const size_t b = xml.find(close, a);
    if (a == std::string::npos || b == std::string::npos) return xml;
    return xml.erase(a, b + close.size() - a);
}

// Counts the direct entries of dir, hidden ones included; a subdirectory counts as one whatever it
// holds. Comparing two counts shows an added or removed entry but not a changed file, so tests
// that care about contents read those separately.
size_t Files(const fs::path& dir) { return std::distance(fs::directory_iterator(dir), fs::directory_iterator()); }

// ---- the configuration is checked before the run ---------------------------------

struct ConfigCase {
    // Also used as the gtest parameter name, so it may hold only letters, digits and underscores
    // and must be unique within its table.
    const char* name;
    std::string text;
    std::string reason;  // part of the message
};

// The texts are built during static initialization, before main, because TuningConfig reads a
// file. Each reason is searched for as a part of stderr, so two cases can share one broken text
// and check different parts of the same message: BrokenXml the kind of error,
// BrokenXmlNamesTheLine the line number.
const ConfigCase kBadConfigs[] = {
    {"BrokenXml", "<KYParamConfig>\n<KyvoraBasicParams>\n</KYParamConfig>\n", "not valid XML"},
    {"BrokenXmlNamesTheLine", "<KYParamConfig>\n<KyvoraBasicParams>\n</KYParamConfig>\n", "Line number=2"},
    {"EmptyFile", "", "not valid XML"},
    {"MissingKey", Without(TuningConfig(), "faceScoreMin"), "<faceScoreMin> is missing"},
    {"ActionCountOutOfRange", [] {
         // Only the opening tag and the old value are replaced; the closing tag stays where it
         // was. The result is <actionClsNum>40</actionClsNum>, still well-formed XML, so the file
         // can be refused only for the value and not for its syntax.
         std::string x = TuningConfig();
         const size_t a = x.find("<actionClsNum>");
         return x.replace(a, x.find("</actionClsNum>") - a, "<actionClsNum>40");
     }(),
     "<actionClsNum> is missing, empty or out of range"},
    {"WrongRoot", "<Other/>\n", "first element is not <KYParamConfig>"},
    {"PgmImage", std::string("P5\n4 4\n255\n") + std::string(16, '\x7f'), "not valid XML"},
};

// gtest finds this overload by the argument's type, so it must stay in the same namespace as the
// struct. A failure then prints the case's name instead of a dump of the object's bytes.
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class ReplayBadConfigTest : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ReplayBadConfigTest, StopsBeforeAnyFrameWithTheReason) {
    const ConfigCase& c = GetParam();
    // Two directories keep the checks apart: dir takes the input, the outputs and Run's capture
    // files, while tmp is handed to the tool as TMPDIR and gets nothing from the test. Whatever is
    // found in tmp afterwards was left there by the tool.
    TempDir dir, tmp;
    WriteText(dir / "bad.xml", c.text);
    ToolResult r = Replay({Example("family"), "--config", (dir / "bad.xml").string(), "--json",
                           (dir / "o.json").string(), "--report", (dir / "o.html").string()},
                          dir.path(), {"TMPDIR=" + tmp.path().string()});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("was not loaded by the library"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;  // no frame was run
    EXPECT_FALSE(fs::exists(dir / "o.json"));
    EXPECT_FALSE(fs::exists(dir / "o.html"));
    EXPECT_TRUE(fs::is_empty(tmp.path()));  // the device root is gone
}

INSTANTIATE_TEST_SUITE_P(Configs, ReplayBadConfigTest, ::testing::ValuesIn(kBadConfigs),
                         [](const ::testing::TestParamInfo<ConfigCase>& i) { return std::string(i.param.name); });

// Works out the digest with OpenSSL directly, so the value the tool reports is compared with one
// that does not come from the tool. SHA-256 gives 32 bytes, hence 64 hex digits.
std::string Sha256Hex(const std::string& text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), md, &n, EVP_sha256(), nullptr);
    std::string hex;
    char b[3];
    for (unsigned int i = 0; i < n; ++i) {
        // Two digits and the terminator fill b exactly. The zero padding matters: byte 10 must
        // become "0a", since a bare "a" would shorten the string and shift every digit after it.
        std::snprintf(b, sizeof b, "%02x", md[i]);
        hex += b;
    }
    return hex;
}

TEST(ReplayRun, LoadedConfigurationIsRecorded) {
    TempDir dir;
    WriteText(dir / "c.xml", TuningConfig());
    ToolResult r = Replay({Example("cat"), "--config", (dir / "c.xml").string(), "--json", (dir / "o.json").string(),
                           "--prop", "vendor.Kyvora.isDump=0"},
                          dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json opt = json::parse(ReadText(dir / "o.json"))["options"];
    EXPECT_TRUE(opt["configLoaded"].get<bool>());
    // The hash is taken over the file's exact bytes, so a change of whitespace alone gives another
    // value.
    EXPECT_EQ(opt["configSha256"], Sha256Hex(TuningConfig()));
    EXPECT_EQ(opt["libraryVersion"], "VERSION v3.0.5");
    EXPECT_EQ(opt["sceneMode"], 72);
    EXPECT_EQ(opt["props"], json::array({"vendor.Kyvora.isDump=0"}));
    EXPECT_EQ(opt["actionClsNum"], 8);
    EXPECT_EQ(opt["actionAnimalClsNum"], 1);
    // Without --config: built-in defaults, said once on stderr.
    ToolResult plain = Replay({Example("cat"), "--json", (dir / "p.json").string()}, dir.path());
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    // The whole of stderr is compared, not a part of it: without a configuration file this one
    // line is all that may appear, and lines of the library would fail the test.
    EXPECT_EQ(plain.err, "kyvora-replay: no configuration file: built-in defaults\n");
    EXPECT_FALSE(json::parse(ReadText(dir / "p.json"))["options"]["configLoaded"].get<bool>());
    // The library's own lines about it stay available.
    ToolResult info = Replay({Example("cat"), "--log", "info"}, dir.path());
    EXPECT_NE(info.err.find("dlopen failed"), std::string::npos) << info.err;
    EXPECT_NE(info.err.find("Load xml error!"), std::string::npos) << info.err;
}

// What stderr shows at start-up with --config: a plain file that loads
// gives one line of the tool's own, a file that does not load only the
// tool's reason; the library's lines come with --log.
struct StartupCase {
    const char* name;
    bool good;                          // the tuning file, else broken XML
    std::vector<std::string> extra;     // more options
    // The placeholder DIR stands for the temporary directory, whose path is known only when the
    // test runs; the test body fills it in.
    std::vector<std::string> has;       // parts stderr must show
    // These are compared as written, without the DIR replacement that the wanted parts get.
    std::vector<std::string> hasNot;    // ... and must not
    int exitCode;
};

// The parts are chosen to tell the tool's lines from the library's: "dlopen", "Load xml error" and
// the like come from the library and may show only when --log asks for them. With --log none even
// the tool's own "loaded" line has to be gone.
const StartupCase kStartups[] = {
    {"LoadedSaysSo", true, {}, {"kyvora-replay: configuration file 'DIR/c.xml' loaded\n"}, {"dlopen", "noEncypt"}, 0},
    {"LoadedLogInfoShowsTheLibrary", true, {"--log", "info"}, {"dlopen failed", "Load noEncypt xml", "loaded\n"}, {}, 0},
    {"LoadedLogNoneIsSilent", true, {"--log", "none"}, {}, {"loaded", "dlopen"}, 0},
    {"RefusedGivesOnlyTheReason", false, {}, {"was not loaded by the library: not valid XML"},
     {"dlopen", "Load xml error", "Use Ordinary Params", "config file path fail"}, 2},
    {"RefusedLogWarnShowsTheLibrary", false, {"--log", "warn"}, {"Load xml error", "was not loaded by the library"}, {}, 2},
};

void PrintTo(const StartupCase& c, std::ostream* os) { *os << c.name; }

class ReplayConfigStartupTest : public ::testing::TestWithParam<StartupCase> {};

TEST_P(ReplayConfigStartupTest, StderrShowsWhatTheUserNeeds) {
    const StartupCase& c = GetParam();
    TempDir dir;
    // The bad file is a tag that is never closed, so the XML parser itself refuses it and no check
    // of single keys is reached.
    WriteText(dir / "c.xml", c.good ? TuningConfig() : std::string("<notxml"));
    std::vector<std::string> args = {Example("cat"), "--config", (dir / "c.xml").string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ToolResult r = Replay(args, dir.path());
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // Swaps the first DIR for the real path, so 'DIR/c.xml' becomes the name under the temporary
    // directory. The 3 is the length of the placeholder. A text without it comes back as it is,
    // which is why every wanted part can go through here.
    auto expand = [&](std::string s) {
        const size_t at = s.find("DIR");
        return at == std::string::npos ? s : s.replace(at, 3, dir.path().string());
    };
    for (const std::string& h : c.has) EXPECT_NE(r.err.find(expand(h)), std::string::npos) << h << " in\n" << r.err;
    for (const std::string& h : c.hasNot) EXPECT_EQ(r.err.find(h), std::string::npos) << h << " in\n" << r.err;
    // Without extra options exactly one line is allowed, whether the file loads or not. Counting
    // line ends also catches an unexpected line that none of the hasNot parts names.
    if (c.extra.empty()) {
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Startup, ReplayConfigStartupTest, ::testing::ValuesIn(kStartups),
                         [](const ::testing::TestParamInfo<StartupCase>& i) { return std::string(i.param.name); });

TEST(ReplayRun, DecryptLibraryNeedsAKey) {
    TempDir dir;
    WriteText(dir / "plain.xml", TuningConfig());
    const std::string key = (dir / "k.key").string();
    // The key and the encrypted file are made afresh by the configuration tool, and each step is
    // asserted: if one failed, the runs below would stop for another reason than the one they
    // test.
    ASSERT_EQ(replaytest::Run({KYVORA_CONFIG_TOOL_PATH, "keygen", key}, dir.path()).exitCode, 0);
    ASSERT_EQ(replaytest::Run({KYVORA_CONFIG_TOOL_PATH, "encrypt", "--key", key, (dir / "plain.xml").string(),
                               (dir / "enc.xml").string()},
                              dir.path())
                  .exitCode,
              0);
    // Neither --key nor the environment entry names a key file here, so the tool has to stop with
    // code 2 and tell the user both ways to supply one.
    ToolResult none = Replay({Example("family"), "--config", (dir / "enc.xml").string(), "--decrypt-lib",
                              KYVORA_QUILLET_PATH},
                             dir.path(), {"QUILLET_KEY_FILE="});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(none.err.find("--key FILE or set QUILLET_KEY_FILE"), std::string::npos) << none.err;
    // The same encrypted file with its own key must load. This run shows that the refusals before
    // and after it come from the key and not from the file or the decrypt library.
    ToolResult withKey = Replay({Example("family"), "--config", (dir / "enc.xml").string(), "--decrypt-lib",
                                 KYVORA_QUILLET_PATH, "--key", key, "--json", (dir / "o.json").string()},
                                dir.path(), {"QUILLET_KEY_FILE="});
    ASSERT_EQ(withKey.exitCode, 0) << withKey.err;
    const json opt = json::parse(ReadText(dir / "o.json"))["options"];
    EXPECT_TRUE(opt["configLoaded"].get<bool>());
    EXPECT_TRUE(opt["decrypted"].get<bool>());
    // The wrong key: the file cannot be decrypted, so it is not loaded.
    const std::string other = (dir / "other.key").string();
    ASSERT_EQ(replaytest::Run({KYVORA_CONFIG_TOOL_PATH, "keygen", other}, dir.path()).exitCode, 0);
    ToolResult wrong = Replay({Example("family"), "--config", (dir / "enc.xml").string(), "--decrypt-lib",
                               KYVORA_QUILLET_PATH, "--key", other},
                              dir.path());
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_NE(wrong.err.find("could not decrypt"), std::string::npos) << wrong.err;
}

// ---- why ------------------------------------------------------------------------------

TEST(ReplayRun, EveryDecisionSaysWhy) {
    TempDir dir;
    ToolResult r = Replay({Example("family"), "--json", (dir / "o.json").string()}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json doc = json::parse(ReadText(dir / "o.json"));
    EXPECT_EQ(doc["schemaVersion"], 2);
    const json& f = doc["frames"];
    // Frame 0: the child's eyes are closed; 1: the parent's yaw is outside the pose range.
    EXPECT_NE(f[0]["why"].get<std::string>().find("Close Their Eyes"), std::string::npos) << f[0]["why"];
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the text begins with these words. The plain find used nearby would accept them anywhere in
    // the sentence.
    EXPECT_EQ(f[0]["why"].get<std::string>().rfind("not kept", 0), 0u);
    EXPECT_NE(f[1]["why"].get<std::string>().find("not all Decorous"), std::string::npos) << f[1]["why"];
    EXPECT_EQ(f[3]["why"].get<std::string>().rfind("kept: parentChild", 0), 0u) << f[3]["why"];
    // The deciding line is in the choose call's trace, with its function and line.
    bool found = false;
    // The trace may hold several lines, so it is enough that one of them matches in function, line
    // and level together. The line number is the one inside the library's log prefix: moving that
    // log statement in the library's source changes the 104 expected here.
    for (const json& l : f[3]["trace"]["choose"])
        found = found || (l["function"] == "ChooseVantleFrame" && l["line"] == 104 && l["level"] == "D");
    EXPECT_TRUE(found) << f[3]["trace"]["choose"].dump();
    EXPECT_FALSE(f[3]["trace"]["integrate"].empty());
    // Names beside numbers.
    EXPECT_EQ(f[3]["integrateInfo"]["sceneClsName"], "child");
    EXPECT_EQ(f[3]["integrateInfo"]["autoClsName"], "GP_ChildAdult");
    EXPECT_EQ(f[3]["integrateInfo"]["assistClsName"], "persons");
    EXPECT_EQ(f[3]["choose"]["chooseClsName"], "parentChild");
    // The group's best frame won on the face score.
    EXPECT_NE(doc["groups"][0]["why"].get<std::string>().find("frame 3 over 2"), std::string::npos)
        << doc["groups"][0]["why"];
    EXPECT_NE(doc["groups"][0]["why"].get<std::string>().find("faceScore"), std::string::npos);
    // The table carries the same why.
    EXPECT_NE(r.out.find(f[0]["why"].get<std::string>()), std::string::npos) << r.out;
    // printLog switched off by the user: no traces, the why falls back to the record.
    ToolResult off = Replay({Example("family"), "--prop", "vendor.Kyvora.printLog=0", "--json",
                             (dir / "off.json").string()},
                            dir.path());
    ASSERT_EQ(off.exitCode, 0) << off.err;
    const json o = json::parse(ReadText(dir / "off.json"));
    EXPECT_FALSE(o["frames"][3].contains("trace"));
    // The whole sentence is compared because with logging off there is no library line to quote:
    // the name of the class and the score come from the frame's record.
    EXPECT_EQ(o["frames"][3]["why"], "kept: parentChild, score 1");
}

// ---- grouping policies ---------------------------------------------------------------

// Gray 240 x 180 images whose average hash is a given bit pattern: each of
// the 12 x 12 cells of the hashed centre is 200 (bit 1) or 50 (bit 0), half
// of them ones, so every cell is clearly above or below the mean.
std::string HashImage(const std::vector<int>& bits) {
    // The hashed centre is 12 cells of 12 pixels across and 12 cells of 9 pixels down, which is
    // 144 x 108. Starting at (48, 36) it ends before column 192 and row 144, leaving the same
    // margin on opposite sides of the 240 x 180 image.
    const int w = 240, h = 180, x0 = 48, y0 = 36, cw = 12, ch = 9;
    std::string s = "P5\n240 180\n255\n";
    // The margin keeps this middle gray. It lies outside the hashed cells, so it has no part in
    // the mean that decides the bits.
    std::string px(static_cast<size_t>(w * h), '\x80');
    for (int cy = 0; cy < 12; ++cy)
        for (int cx = 0; cx < 12; ++cx)
            for (int y = 0; y < ch; ++y)
                for (int x = 0; x < cw; ++x)
                    px[static_cast<size_t>((y0 + cy * ch + y) * w + x0 + cx * cw + x)] = bits[cy * 12 + cx] ? '\xc8' : '\x32';
    return s + px;
}

// Flips n ones and n zeros, taken from the given pools of positions.
std::vector<int> Flip(std::vector<int> bits, std::vector<int>& ones, std::vector<int>& zeros, int n) {
    // The bits are a copy, but the pools are the caller's and lose each position used, so a second
    // call with the same pools flips other bits. Each round clears a one and sets a zero: n = 10
    // changes 20 bits and leaves the number of ones, and so the mean, unchanged. Both pools must
    // hold at least n positions, as nothing checks for an empty one.
    for (int i = 0; i < n; ++i) {
        bits[ones.back()] = 0;
        ones.pop_back();
        bits[zeros.back()] = 1;
        zeros.pop_back();
    }
    return bits;
}

struct PolicyCase {
    const char* name;
    // Decides which distance is 20 and which is 40, and with that which policies put the third
    // frame into the first group.
    bool thirdNearFirst;  // the third frame is near the first (else near the second)
    const char* policy;
    // Indices rise within each group here; the test sorts what the tool reports before it
    // compares.
    std::vector<std::vector<int>> groups;  // frame indices per group, in frame order
};

// A, B 20 bits apart (similar: score (144 - 20) / 144 > 0.8); the third frame
// 20 bits from one of them and 40 from the other (not similar).
const PolicyCase kPolicies[] = {
    {"SlowDriftFirst", false, "first", {{0, 1}, {2}}},  {"SlowDriftLast", false, "last", {{0, 1, 2}}},
    {"SlowDriftAny", false, "any", {{0, 1, 2}}},        {"BackToStartFirst", true, "first", {{0, 1, 2}}},
    {"BackToStartLast", true, "last", {{0, 1}, {2}}},   {"BackToStartAny", true, "any", {{0, 1, 2}}},
};

void PrintTo(const PolicyCase& c, std::ostream* os) { *os << c.name; }

class ReplayGroupPolicyTest : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(ReplayGroupPolicyTest, GroupsAsThePolicySays) {
    const PolicyCase& c = GetParam();
    TempDir dir;
    // The fixed seed gives the same images on every run with the same standard library, so a
    // failure can be repeated.
    std::mt19937 rng(7);
    std::vector<int> a(144, 0), order(144);
    for (int i = 0; i < 144; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    // The first 72 of the shuffled positions become ones, exactly half of the 144 cells, as
    // HashImage needs for a mean midway between its two gray values.
    for (int i = 0; i < 72; ++i) a[order[i]] = 1;
    std::vector<int> ones, zeros;
    // The pools are sorted by the bits of a and stay right for b as well: Flip takes out the
    // positions it changed, and the ones that remain have the same value in both patterns.
    for (int i = 0; i < 144; ++i) (a[i] ? ones : zeros).push_back(i);
    const std::vector<int> b = Flip(a, ones, zeros, 10);
    // The pools no longer hold the positions that made b, so these 20 changes are all new. Built
    // on a, the third image is 20 bits from a and 20 + 20 = 40 from b; built on b it is the other
    // way round. A distance of 40 scores (144 - 40) / 144 = 0.72, below the 0.8 that counts as
    // similar.
    const std::vector<int> third = Flip(c.thirdNearFirst ? a : b, ones, zeros, 10);
    WriteText(dir / "a.pgm", HashImage(a));
    WriteText(dir / "b.pgm", HashImage(b));
    WriteText(dir / "c.pgm", HashImage(third));
    // The cat example's first frame (a legal static animal) over each image.
    std::string catLine;
    std::getline(std::istringstream(ReadText(Example("cat"))), catLine);
    std::string stream;
    int t = 1000;
    // All three lines carry the same detection data, so the frames differ only in image and time,
    // and a difference in grouping can come only from the policy. The bare file names are found
    // beside the stream, not in the working directory.
    for (const char* img : {"a.pgm", "b.pgm", "c.pgm"}) {
        json f = json::parse(catLine);
        f["thumbnail"] = img;
        f["frameTimeMs"] = t;
        t += 400;
        stream += f.dump() + "\n";
    }
    WriteText(dir / "s.jsonl", stream);
    ToolResult r = Replay({(dir / "s.jsonl").string(), "--group", c.policy, "--json", (dir / "o.json").string()},
                          dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json doc = json::parse(ReadText(dir / "o.json"));
    EXPECT_EQ(doc["options"]["group"], c.policy);
    std::vector<std::vector<int>> groups;
    for (const json& g : doc["groups"]) {
        std::vector<int> m = g["frames"].get<std::vector<int>>();
        // The order inside a group is a matter of ranking, not of grouping, so it is taken out
        // before the comparison with the expected members.
        std::sort(m.begin(), m.end());
        groups.push_back(m);
    }
    EXPECT_EQ(groups, c.groups);
    // The distances are those built into the images.
    EXPECT_EQ(doc["frames"][1]["similarity"]["distance"], 20);
    const json& s = doc["frames"][2]["similarity"];
    // The distance reported is the one to the frame the policy compares with: frame 0 for first,
    // frame 1 for last, and for any whichever is near, which is always 20. For SlowDriftFirst that
    // is 40, reported although the frame was then not similar.
    const int expected = std::string(c.policy) == "first" ? (c.thirdNearFirst ? 20 : 40)
                         : std::string(c.policy) == "last" ? (c.thirdNearFirst ? 40 : 20)
                                                           : 20;
    EXPECT_EQ(s["distance"], expected) << s.dump();
    // The index of the compared frame, also when the two were not similar: BackToStartLast reports
    // frame 1 at distance 40 and still opens a new group. The condition covers the two ways to end
    // at frame 0; all other cases compare with frame 1.
    EXPECT_EQ(s["similarTo"], std::string(c.policy) == "first" || (std::string(c.policy) == "any" && c.thirdNearFirst) ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Policies, ReplayGroupPolicyTest, ::testing::ValuesIn(kPolicies),
                         [](const ::testing::TestParamInfo<PolicyCase>& i) { return std::string(i.param.name); });

// ---- labels ---------------------------------------------------------------------------

// The labels count as kyvora-tune counts them (one shared definition): best
// implies keep; a best label is hit when the frame is its group's best.
TEST(ReplayRun, LabelsGiveAgreement) {
    TempDir dir;
    // jump keeps 1, 2, 4, 6, 7; best moments 2 and 7.
    WriteText(dir / "l.jsonl", "{\"stream\": \"stream.jsonl\", \"frames\": 9}\n"
                               "{\"frame\": 0, \"keep\": false}\n{\"frame\": 1, \"keep\": false}\n"
                               "{\"frame\": 2, \"keep\": true, \"best\": true, \"frameTimeMs\": 1200}\n"
                               "{\"frame\": 6, \"best\": true, \"run\": 2}\n");
    ToolResult r = Replay({Example("jump"), "--labels", (dir / "l.jsonl").string(), "--json", (dir / "o.json").string()},
                          dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json doc = json::parse(ReadText(dir / "o.json"));
    const json& f = doc["frames"];
    EXPECT_TRUE(f[0]["keepAgrees"].get<bool>());
    // Frame 1 is labelled as not to be kept but the tool keeps it, the one disagreement on keep in
    // this file.
    EXPECT_FALSE(f[1]["keepAgrees"].get<bool>());
    EXPECT_TRUE(f[2]["bestHit"].get<bool>());
    // The tool keeps frame 6, so its keep label agrees, but the best of that group is frame 7: the
    // best label is missed while the keep label is met.
    EXPECT_FALSE(f[6]["bestHit"].get<bool>());
    EXPECT_TRUE(f[6]["label"]["keep"].get<bool>());
    EXPECT_EQ(f[6]["label"]["run"], 2);
    // An unlabelled frame still has a label field, set to null, but no keepAgrees field at all. A
    // reader of the JSON has to test for the first by value and for the second by presence.
    EXPECT_TRUE(f[3]["label"].is_null());
    EXPECT_FALSE(f[3].contains("keepAgrees"));
    const json& a = doc["summary"]["agreement"];
    // Four labels count: frames 2 and 6 are wanted and kept, frame 1 is kept but not wanted, frame
    // 0 is neither. Precision is 2 / 3 and recall 2 / 2, so F1 is 2 * 0.667 * 1 / 1.667 = 0.8.
    // Frame 6 has no keep field and counts as wanted because it is marked best.
    EXPECT_EQ(a["labelled"], 4);
    EXPECT_EQ(a["truePositives"], 2);
    EXPECT_EQ(a["falsePositives"], 1);
    EXPECT_EQ(a["trueNegatives"], 1);
    EXPECT_FLOAT_EQ(a["keepF1"].get<float>(), 0.8f);
    EXPECT_EQ(a["bestLabelled"], 2);
    EXPECT_EQ(a["bestHit"], 1);
    EXPECT_NE(r.out.find("labels: 4 frames; keep precision 0.667, recall 1.000, F1 0.800; best moments hit 1 of 2"),
              std::string::npos)
        << r.out;
    // The agree column.
    std::istringstream table(r.out);
    std::string line;
    std::map<int, std::string> agree;
    // Drops the heading line; the loop then reads rows until the totals line, which begins with
    // "frames ".
    std::getline(table, line);
    while (std::getline(table, line) && line.rfind("frames ", 0) != 0) {
        std::istringstream row(line);
        std::vector<std::string> tok;
        std::string t;
        while (row >> t) tok.push_back(t);
        // frame line time keep cls score scene autoCls dist group rank [best] agree why...
        const size_t at = tok[11] == "*" ? 12 : 11;
        // A group's best row has an extra "*" after the rank, which moves the agree column from
        // word 11 to word 12. Words are split on blanks, so a new column placed before agree, or a
        // blank inside a value there, would shift these positions.
        agree[std::stoi(tok[0])] = tok[at];
    }
    EXPECT_EQ(agree[0], "ok");
    EXPECT_EQ(agree[1], "keep!");
    // The label column names the first thing that is wrong, if anything: "keep!" for frame 1 and
    // "best!" for frame 6, which was rightly kept. Frame 3 has no label and shows a dash.
    EXPECT_EQ(agree[2], "ok");
    EXPECT_EQ(agree[3], "-");
    EXPECT_EQ(agree[6], "best!");
}

// Label files: kyvora-replay and kyvora-tune read them with the one shared
// reader, so both accept the same files and refuse the same ones with the
// same reason. Each file is given to both tools on the same stream.
struct LabelFileCase {
    const char* name;
    std::string labels;
    std::string message;  // empty: accepted
    // Written as the value of a "label" field into that line, so it is a complete JSON object.
    // Empty leaves the stream as it is.
    std::string stream = "";  // a replacement for line 2 (frame 1) of the jump example
};

// Accepted files must mark frame 2 as best, because the test reads that label back for every case
// without a message. The example has frames 0 to 8, so 9 is the first index that does not exist. A
// message names the file at fault with its line counted from 1: l.jsonl for the label file,
// stream.jsonl for labels already in the stream.
const LabelFileCase kLabelFiles[] = {
    {"HeaderRunTimeThumbnail",
     "{\"stream\": \"stream.jsonl\", \"frames\": 9}\n"
     "{\"frame\": 1, \"keep\": true, \"run\": 4, \"frameTimeMs\": 1100, \"thumbnail\": \"f01.pgm\"}\n"
     "{\"frame\": 2, \"best\": true, \"run\": 4}\n",
     ""},
    {"BestAloneImpliesKeep", "{\"frame\": 2, \"best\": true}\n{\"frame\": 0, \"keep\": false, \"best\": false}\n", ""},
    {"FrameNotInStream", "{\"frame\": 9, \"keep\": true}\n", "l.jsonl:1: frame 9 does not exist ("},
    {"OtherStreamByName", "{\"stream\": \"other.jsonl\"}\n{\"frame\": 1, \"keep\": true}\n",
     "l.jsonl:1: the labels are for stream other.jsonl, not stream.jsonl"},
    {"OtherStreamByCount", "{\"stream\": \"stream.jsonl\", \"frames\": 12}\n", "l.jsonl:1: the labels are for a stream of 12 frames"},
    {"HeaderUnknownField", "{\"stream\": \"stream.jsonl\", \"fps\": 30}\n", "l.jsonl:1: unknown field fps"},
    {"OtherStreamByTime", "{\"frame\": 1, \"keep\": true, \"frameTimeMs\": 5}\n", "l.jsonl:1: frame 1 has frameTimeMs 1100 in"},
    {"OtherStreamByThumbnail", "{\"frame\": 1, \"keep\": true, \"thumbnail\": \"f07.pgm\"}\n",
     "l.jsonl:1: frame 1 shows f01.pgm in"},
    {"BestNotKept", "{\"frame\": 1, \"keep\": false, \"best\": true}\n",
     "l.jsonl:1: best: a best frame is a frame to keep (keep is false)"},
    {"KeepMissing", "{\"frame\": 1}\n", "l.jsonl:1: keep: missing"},
    {"BadRun", "{\"frame\": 1, \"keep\": true, \"run\": -1}\n", "l.jsonl:1: run: must be a run number (0 or more)"},
    {"UnknownField", "{\"frame\": 1, \"keep\": true, \"sharp\": 1}\n", "l.jsonl:1: unknown field sharp"},
    {"Twice", "{\"frame\": 1, \"keep\": true}\n{\"frame\": 1, \"keep\": false}\n", "l.jsonl:2: frame 1 is labelled twice"},
    {"StreamLabelledAlready", "{\"frame\": 1, \"keep\": true}\n",
     "stream.jsonl: the stream lines carry labels already; --labels would replace them", "{\"keep\": true}"},
    {"StreamBestNotKept", "{\"frame\": 1, \"keep\": true}\n",
     "stream.jsonl:2: label: a best frame is a frame to keep (keep is false)", "{\"keep\": false, \"best\": true}"},
};

void PrintTo(const LabelFileCase& c, std::ostream* os) { *os << c.name; }

// The stderr line that holds text, without the tool's name in front.
std::string ReasonLine(const std::string& err, const std::string& text) {
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(text) == std::string::npos) continue;
        // Only the first ": " is cut, which ends the tool's name; the file name, line number and
        // reason behind it stay, including further colons. This lets the lines of two differently
        // named tools be compared as equal text.
        const size_t colon = line.find(": ");
        return colon == std::string::npos ? line : line.substr(colon + 2);
    }
    // The fallback carries the whole of stderr, so a comparison that fails on it shows what the
    // tool said instead.
    return "(no line with '" + text + "' in: " + err + ")";
}

class ReplayLabelFileTest : public ::testing::TestWithParam<LabelFileCase> {};

TEST_P(ReplayLabelFileTest, ReadAsKyvoraTuneReadsIt) {
    const LabelFileCase& c = GetParam();
    TempDir dir;
    const fs::path src = fs::path(Example("jump")).parent_path();
    // The nine thumbnails f00.pgm to f08.pgm go beside the copied stream, because its lines name
    // them without a directory.
    for (int i = 0; i < 9; ++i) fs::copy_file(src / ("f0" + std::to_string(i) + ".pgm"), dir / ("f0" + std::to_string(i) + ".pgm"));
    std::string text = ReadText(src / "stream.jsonl");
    if (!c.stream.empty()) {
        // Frame 1's line gets a label of its own.
        const size_t start = text.find('\n') + 1, end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        // The last brace closes the line's outer object, so the label becomes one of its own
        // fields. A search from the front would stop at a nested object.
        line.insert(line.rfind('}'), ", \"label\": " + c.stream);
        text.replace(start, end - start, line);
    }
    WriteText(dir / "stream.jsonl", text);
    WriteText(dir / "l.jsonl", c.labels);
    const std::string stream = (dir / "stream.jsonl").string(), labels = (dir / "l.jsonl").string();
    ToolResult r = Replay({stream, "--labels", labels, "--json", (dir / "o.json").string()}, dir.path());
    // Only the exit code and the message of kyvora-tune matter here, so a budget of 1 and a single
    // job are enough. It gets the same stream and label paths as the replay run, since the
    // messages contain file names and are compared as text.
    ToolResult t = replaytest::Run({KYVORA_TUNE_PATH, stream, "--labels", labels, "--budget", "1", "--jobs", "1", "--quiet"},
                       dir.path());
    EXPECT_EQ(r.exitCode, c.message.empty() ? 0 : 2) << r.err;
    EXPECT_EQ(t.exitCode, r.exitCode) << t.err;
    if (c.message.empty()) {
        const json doc = json::parse(ReadText(dir / "o.json"));
        // Both accepted files mark frame 2 as best, and one of them does so without saying keep;
        // the label in the output must carry both.
        EXPECT_TRUE(doc["frames"][2]["label"]["best"].get<bool>());
        EXPECT_TRUE(doc["frames"][2]["label"]["keep"].get<bool>());
        return;
    }
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The first check ties the reason to the table; this one ties the two tools to each other over
    // the full line, so a difference outside the expected part fails as well.
    EXPECT_EQ(ReasonLine(r.err, c.message), ReasonLine(t.err, c.message));
    EXPECT_FALSE(fs::exists(dir / "o.json"));
}

INSTANTIATE_TEST_SUITE_P(Labels, ReplayLabelFileTest, ::testing::ValuesIn(kLabelFiles),
                         [](const ::testing::TestParamInfo<LabelFileCase>& i) { return std::string(i.param.name); });

// A stream line's label carries a run as a label file's line does.
TEST(ReplayRun, StreamLabelCarriesRun) {
    TempDir dir;
    const fs::path src = fs::path(Example("jump")).parent_path();
    for (int i = 0; i < 9; ++i) fs::copy_file(src / ("f0" + std::to_string(i) + ".pgm"), dir / ("f0" + std::to_string(i) + ".pgm"));
    std::string text = ReadText(src / "stream.jsonl");
    const size_t end = text.find('\n');
    std::string first = text.substr(0, end);
    // Drops the closing brace of the first line, adds the label and closes both objects again.
    // What follows is taken from end on and starts with the line break, so the other lines join on
    // unchanged.
    const std::string good = first.substr(0, first.rfind('}')) + ", \"label\": {\"keep\": true, \"run\": 3}}";
    WriteText(dir / "s.jsonl", good + text.substr(end));
    ToolResult r = Replay({(dir / "s.jsonl").string(), "--json", (dir / "o.json").string()}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json doc = json::parse(ReadText(dir / "o.json"));
    EXPECT_EQ(doc["frames"][0]["label"]["run"], 3);
    // The same line with text where the run number belongs. The error names the field by its path
    // in the stream line, label.run, where a label file says just run.
    const std::string bad = first.substr(0, first.rfind('}')) + ", \"label\": {\"keep\": true, \"run\": \"a\"}}";
    WriteText(dir / "s.jsonl", bad + text.substr(end));
    r = Replay({(dir / "s.jsonl").string()}, dir.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("s.jsonl:1: label.run: expected a run number (0 or more)"), std::string::npos) << r.err;
}

// ---- outputs --------------------------------------------------------------------------

struct ClashCase {
    const char* name;
    const char* option;
    const char* target;  // which input the output names
};

// Each case aims one output option at one of the five inputs; every input is the target once.
const ClashCase kClashes[] = {
    {"JsonIsTheStream", "--json", "stream"},       {"ReportIsTheConfig", "--report", "config"},
    {"JsonIsTheDecryptLib", "--json", "lib"},      {"JsonLinesIsTheLabels", "--json-lines", "labels"},
    {"ReportIsTheKey", "--report", "key"},
};

void PrintTo(const ClashCase& c, std::ostream* os) { *os << c.name; }

class ReplayOutputClashTest : public ::testing::TestWithParam<ClashCase> {};

TEST_P(ReplayOutputClashTest, RefusedAndNothingOverwritten) {
    const ClashCase& c = GetParam();
    TempDir dir;
    fs::copy_file(Example("cat"), dir / "s.jsonl");
    for (const char* f : {"f00.pgm", "f01.pgm", "f02.pgm", "f03.pgm", "f04.pgm", "f05.pgm", "f06.pgm"})
        fs::copy_file(std::string(KYVORA_SOURCE_DIR) + "/examples/cat/" + f, dir / f);
    WriteText(dir / "c.xml", TuningConfig());
    fs::copy_file(KYVORA_QUILLET_PATH, dir / "lib.so");
    // This key does not have to decrypt anything: the run is expected to end with the message
    // about the clash, and the configuration beside it is plain text.
    WriteText(dir / "k.key", "00\n");
    WriteText(dir / "l.jsonl", "{\"frame\": 0, \"keep\": true}\n");
    const std::map<std::string, fs::path> paths = {{"stream", dir / "s.jsonl"}, {"config", dir / "c.xml"},
                                                   {"lib", dir / "lib.so"},     {"key", dir / "k.key"},
                                                   {"labels", dir / "l.jsonl"}};
    const fs::path target = paths.at(c.target);
    const std::string before = ReadText(target);
    // Named through another path to the same file.
    const std::string via = (dir / "." / target.filename()).string();
    ToolResult r = Replay({(dir / "s.jsonl").string(), "--config", (dir / "c.xml").string(), "--decrypt-lib",
                           (dir / "lib.so").string(), "--key", (dir / "k.key").string(), "--labels",
                           (dir / "l.jsonl").string(), c.option, via},
                          dir.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("not overwriting it"), std::string::npos) << r.err;
    // Reads the target through its plain name and compares every byte, so a file emptied by being
    // opened for writing would be noticed too.
    EXPECT_EQ(ReadText(target), before);
}

INSTANTIATE_TEST_SUITE_P(Clashes, ReplayOutputClashTest, ::testing::ValuesIn(kClashes),
                         [](const ::testing::TestParamInfo<ClashCase>& i) { return std::string(i.param.name); });

// The thumbnails a stream names are inputs as well: known only once their
// line is read, they are checked before any output is renamed into place.
struct ThumbClashCase {
    const char* name;
    const char* option;
    const char* output;  // relative to the copy of the example
    const char* text;    // expected in the message
};

// The first two outputs reach a thumbnail by another spelling of its path. In the last case the
// output is not a thumbnail itself, but the page cat.html owns the folder cat_files, and the test
// puts frame 2's thumbnail there.
const ThumbClashCase kThumbClashes[] = {
    {"JsonIsAThumbnail", "--json", "./f00.pgm", "names an input, the thumbnail of"},
    {"JsonLinesIsALaterThumbnail", "--json-lines", "sub/../f03.pgm", "names an input, the thumbnail of"},
    {"ReportIsAThumbnail", "--report", "f01.pgm", "names an input, the thumbnail of"},
    {"ReportFilesHoldAThumbnail", "--report", "cat.html", "which the report replaces"},
};

void PrintTo(const ThumbClashCase& c, std::ostream* os) { *os << c.name; }

class ReplayThumbnailClashTest : public ::testing::TestWithParam<ThumbClashCase> {};

TEST_P(ReplayThumbnailClashTest, RefusedAndNothingWritten) {
    const ThumbClashCase& c = GetParam();
    TempDir dir;
    const fs::path src = fs::path(Example("cat")).parent_path();
    // The folder stays empty but has to exist, or the path sub/../f03.pgm could not be resolved.
    fs::create_directories(dir / "sub");
    fs::create_directories(dir / "cat_files");
    std::string stream;
    for (const char* f : {"f00.pgm", "f01.pgm", "f02.pgm", "f03.pgm", "f04.pgm", "f05.pgm", "f06.pgm"})
        fs::copy_file(src / f, dir / f);
    // The report case: frame 2's thumbnail lives in the report's cat_files/.
    fs::rename(dir / "f02.pgm", dir / "cat_files" / "f02.pgm");
    std::string text = ReadText(src / "stream.jsonl");
    const size_t at = text.find("\"f02.pgm\"");
    ASSERT_NE(at, std::string::npos);
    // The 9 covers the name with both quotes. The assertion above guards this step: replacing at a
    // position that was not found would throw.
    text.replace(at, 9, "\"cat_files/f02.pgm\"");
    WriteText(dir / "s.jsonl", text);
    const auto before = Files(dir.path());
    // Holds the contents of every file at any depth. The count alone would miss a thumbnail
    // overwritten in place, and the contents alone would miss a file that was added.
    std::map<fs::path, std::string> contents;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        if (e.is_regular_file()) contents[e.path()] = ReadText(e.path());

    ToolResult r = Replay({(dir / "s.jsonl").string(), c.option, (dir / c.output).string()}, dir.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
    EXPECT_EQ(Files(dir.path()), before);
    for (const auto& f : contents) EXPECT_EQ(ReadText(f.first), f.second) << f.first;
    // Files counts cat_files as one entry, so a file added inside it has to be looked for here:
    // only f02.pgm may be there.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "cat_files"), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(Thumbnails, ReplayThumbnailClashTest, ::testing::ValuesIn(kThumbClashes),
                         [](const ::testing::TestParamInfo<ThumbClashCase>& i) { return std::string(i.param.name); });

// A long stream's report puts its files in FILE_files/ and marks the folder
// as its own; a later report replaces only such a folder.
struct FilesDirCase {
    const char* name;
    const char* before;  // "none", "report" (an earlier run's), "folder" (the user's), "file"
    int exitCode;
};

const FilesDirCase kFilesDirs[] = {
    {"NoFolder", "none", 0},
    {"EarlierReportsFolder", "report", 0},
    {"UsersFolder", "folder", 2},
    {"UsersFile", "file", 2},
};

void PrintTo(const FilesDirCase& c, std::ostream* os) { *os << c.name; }

class ReplayReportFilesTest : public ::testing::TestWithParam<FilesDirCase> {};

TEST_P(ReplayReportFilesTest, ReplacesOnlyAReportsOwnFolder) {
    const FilesDirCase& c = GetParam();
    TempDir dir;
    std::string line;
    std::getline(std::istringstream(ReadText(Example("cat"))), line);
    json f = json::parse(line);
    f["thumbnail"] = std::string(KYVORA_SOURCE_DIR) + "/examples/cat/f00.pgm";
    std::string stream;
    for (int i = 0; i < 320; ++i) {  // past the frames a page embeds
        f["frameTimeMs"] = 1000 + 33 * i;
        stream += f.dump() + "\n";
    }
    WriteText(dir / "s.jsonl", stream);
    // The report case runs this same command twice, so the second run meets the page and the
    // folder of the first.
    const std::vector<std::string> args = {(dir / "s.jsonl").string(), "--report", (dir / "r.html").string()};
    const fs::path files = dir / "r_files";
    const std::string b = c.before;
    if (b == "report") {
        ASSERT_EQ(Replay(args, dir.path()).exitCode, 0);
        // An extra file inside the earlier report's folder shows whether the folder is replaced as
        // a whole. If new files were only written over the old ones, it would still be there.
        WriteText(files / "stale.txt", "from before\n");
    } else if (b == "folder") {
        fs::create_directories(files);
        // This folder has the right name but not the .kyvora-report mark, which is what makes it
        // the user's and not the tool's.
        WriteText(files / "mine.txt", "keep me\n");
    } else if (b == "file") {
        WriteText(files, "keep me\n");
    }
    ToolResult r = Replay(args, dir.path());
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.exitCode == 0) {
        EXPECT_TRUE(fs::is_regular_file(files / ".kyvora-report"));
        EXPECT_FALSE(fs::exists(files / "stale.txt"));
        EXPECT_TRUE(fs::is_regular_file(dir / "r.html"));
        return;
    }
    EXPECT_NE(r.err.find("'" + files.string() + "' exists and was not written by kyvora-replay"), std::string::npos)
        << r.err;
    // No page may be left without its files: the refusal must leave the whole report undone, not
    // only the folder.
    EXPECT_FALSE(fs::exists(dir / "r.html"));
    EXPECT_EQ(ReadText(b == "file" ? files : files / "mine.txt"), "keep me\n");
    if (b == "folder") {
        EXPECT_EQ(std::distance(fs::directory_iterator(files), fs::directory_iterator()), 1);
    }
    EXPECT_EQ(Files(dir.path()), 2u);  // s.jsonl and r_files: no temporary folder left
}

INSTANTIATE_TEST_SUITE_P(ReportFiles, ReplayReportFilesTest, ::testing::ValuesIn(kFilesDirs),
                         [](const ::testing::TestParamInfo<FilesDirCase>& i) { return std::string(i.param.name); });

// The drawing is in thumbnail pixels: over a thumbnail wider than the card
// its labels and lines are scaled up by the card's shrink, so they keep
// their size on screen; a card-sized thumbnail is drawn as it is.
TEST(ReplayRun, ReportLabelsKeepTheirSizeOnWideThumbnails) {
    TempDir dir;
    std::string wide = "P5\n720 540\n255\n";
    // The wide image is one flat gray of 720 x 540 pixels, matching the header above. Its content
    // has no part in the test, only its width.
    wide.append(720 * 540, '\x80');
    WriteText(dir / "wide.pgm", wide);
    fs::copy_file(fs::path(Example("family")).parent_path() / "f00.pgm", dir / "small.pgm");
    WriteText(dir / "s.jsonl", "{\"frameTimeMs\": 1000, \"thumbnail\": \"small.pgm\"}\n"
                               "{\"frameTimeMs\": 1033, \"thumbnail\": \"wide.pgm\"}\n");
    ToolResult r = Replay({(dir / "s.jsonl").string(), "--report", (dir / "r.html").string()}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string page = ReadText(dir / "r.html");
    std::vector<std::string> svgs;
    // Takes the text of each opening svg tag up to its closing bracket, in page order, so entry 0
    // belongs to the small thumbnail and entry 1 to the wide one. Starting the next search one
    // character further on avoids finding the same tag again.
    for (size_t at = page.find("<svg viewBox="); at != std::string::npos; at = page.find("<svg viewBox=", at + 1))
        svgs.push_back(page.substr(at, page.find('>', at) - at));
    ASSERT_EQ(svgs.size(), 2u) << page;
    // A card-sized thumbnail gets no scale at all; the style sheet's var(--s,1) then falls back to
    // 1.
    EXPECT_EQ(svgs[0].find("--s:"), std::string::npos) << svgs[0];
    const size_t s = svgs[1].find("--s:");
    ASSERT_NE(s, std::string::npos) << svgs[1];
    // 720 thumbnail pixels in a card about 240 px wide.
    EXPECT_NEAR(std::stod(svgs[1].substr(s + 4)), 3.0, 0.1);
    // The rule that uses the scale: with 3 the text is 27 thumbnail pixels high, and shrinking 720
    // pixels to 240 brings it back to 9 on screen.
    EXPECT_NE(page.find("text{font-size:calc(9px*var(--s,1))"), std::string::npos);
}

TEST(ReplayRun, JsonToStdoutAndJsonLines) {
    TempDir dir;
    ToolResult r = Replay({Example("jump"), "--json", "-", "--json-lines", (dir / "l.jsonl").string()}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json doc = json::parse(r.out);  // nothing but the document on stdout
    EXPECT_EQ(doc["frames"].size(), 9u);
    // With the document on stdout the totals line moves to stderr; otherwise it would break the
    // JSON.
    EXPECT_NE(r.err.find("frames 9, keepers 5, groups 2"), std::string::npos) << r.err;
    std::istringstream in(ReadText(dir / "l.jsonl"));
    std::string line;
    std::vector<std::string> types;
    std::vector<int> frames;
    while (std::getline(in, line)) {
        const json j = json::parse(line);
        types.push_back(j["type"]);
        if (j["type"] == "frame") {
            frames.push_back(j["frame"]["index"]);
            EXPECT_EQ(j["frame"]["keeper"], doc["frames"][frames.back()]["keeper"]);
            EXPECT_EQ(j["frame"]["group"], doc["frames"][frames.back()]["group"]);
            // A frame's line goes out while its group is still open, and a rank is known only once
            // the group is complete. The document written at the end has it.
            EXPECT_FALSE(j["frame"].contains("rank"));
        }
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(types.front(), "run");
    EXPECT_EQ(types.back(), "summary");
    // Group 1 closes when frame 6 opens group 2, before frame 6's record.
    const auto firstGroup = std::find(types.begin(), types.end(), "group") - types.begin();
    // The run record is entry 0 and frames 0 to 5 take entries 1 to 6, so the first group's record
    // is entry 7. Group 2 has no later frame to close it and is written at the end of the stream,
    // before the summary.
    EXPECT_EQ(firstGroup, 1 + 6);
    EXPECT_EQ(std::count(types.begin(), types.end(), "group"), 2);
}

TEST(ReplayRun, FullDiskFailsWithAMessage) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    // Every write to /dev/full fails as if the disk had no space left, so the error path runs
    // without filling a real disk.
    ToolResult json = Replay({Example("cat"), "--json", "/dev/full"}, dir.path());
    EXPECT_EQ(json.exitCode, 1);
    EXPECT_NE(json.err.find("cannot write '/dev/full': No space left on device"), std::string::npos) << json.err;
    // Run sends stdout to a capture file, so a shell is needed to point it at /dev/full instead.
    // With exec the tool takes the shell's place, and the exit code seen is the tool's own.
    ToolResult table = replaytest::Run({"/bin/sh", "-c", std::string("exec ") + KYVORA_REPLAY_PATH + " " +
                                                             Example("cat") + " > /dev/full"},
                                       dir.path());
    EXPECT_EQ(table.exitCode, 1);
    EXPECT_NE(table.err.find("cannot write the table"), std::string::npos) << table.err;
}

TEST(ReplayRun, ActionListLengthMustMatchTheLoadedCount) {
    struct Case {
        const char* example;
        const char* list;  // "action" or "animalAction"
        json confList;
        std::string message;
    };
    // Neither run names a configuration, so the counts 8 and 1 are those of the built-in defaults.
    // One list is shorter and the other longer than its count: 5 instead of 8 and 3 instead of 1.
    const Case cases[] = {
        {"jump", "action", json::array({0.5, 0.1, 0.1, 0.1, 0.1}),
         ":1: action.entry[0].confList: 5 entries, the loaded configuration has 8 person action classes "
         "(actionClsNum)"},
        {"cat", "animalAction", json::array({0.5, 0.2, 0.1}),
         ":1: animalAction.entry[0].confList: 3 entries, the loaded configuration has 1 animal action classes "
         "(actionAnimalClsNum)"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string line;
        std::istringstream in(ReadText(Example(c.example)));
        std::getline(in, line);
        json f = json::parse(line);
        // The new stream lies in a temporary directory without images, so the thumbnail is named
        // by its full path.
        f["thumbnail"] = std::string(KYVORA_SOURCE_DIR) + "/examples/" + c.example + "/" + f["thumbnail"].get<std::string>();
        if (std::string(c.list) == "action") {
            f["action"]["entry"][0]["confList"] = c.confList;
        } else {
            // The nested braces build an array with one object that has the single field confList,
            // which is what the message calls entry[0].confList. The whole animalAction object is
            // replaced, while the other branch changes only one list in place.
            f["animalAction"] = {{"isAnimalSport", true}, {"entry", json::array({{{"confList", c.confList}}})}};
        }
        WriteText(dir / "s.jsonl", f.dump() + "\n");
        ToolResult r = Replay({(dir / "s.jsonl").string()}, dir.path());
        EXPECT_EQ(r.exitCode, 2) << c.list;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(ReplayRun, BypassIsStated) {
    TempDir dir;
    ToolResult r = Replay({Example("cat"), "--prop", "vendor.Kyvora.bypass=1", "--json", (dir / "o.json").string()},
                          dir.path());
    // Bypass is a finished run, not an error: the code is 0 and the outputs are written, but the
    // table and the frame's why must both say that there was no handle.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("bypass on: the library handed out no handle"), std::string::npos) << r.out;
    const json doc = json::parse(ReadText(dir / "o.json"));
    EXPECT_TRUE(doc["options"]["bypass"].get<bool>());
    EXPECT_NE(doc["frames"][0]["why"].get<std::string>().find("the library handed out no handle"), std::string::npos);
}

TEST(ReplayRun, VersionNamesToolAndLibrary) {
    TempDir dir;
    ToolResult r = Replay({"--version"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "kyvora-replay 3.0.5\nlibrary VERSION v3.0.5\n");
}

// A long stream out of the cat example's frames, 33 ms apart.
void WriteCatStream(const fs::path& path, int frames) {
    std::vector<json> src;
    std::istringstream in(ReadText(Example("cat")));
    std::string line;
    while (std::getline(in, line)) {
        json f = json::parse(line);
        f["thumbnail"] = std::string(KYVORA_SOURCE_DIR) + "/examples/cat/" + f["thumbnail"].get<std::string>();
        src.push_back(f);
    }
    std::string text;
    for (int i = 0; i < frames; ++i) {
        // Starts over at the first example frame when the last is used up. Only the time is set
        // anew, so the frames keep rising in time: frame 7, the first repeat of the seven, gets
        // 1000 + 33 * 7 = 1231.
        json f = src[static_cast<size_t>(i) % src.size()];
        f["frameTimeMs"] = 1000 + 33 * i;
        text += f.dump() + "\n";
    }
    WriteText(path, text);
}

// Peak RSS of one run of the tool (the test process itself stays small).
long PeakRssKb(const std::vector<std::string>& args, const fs::path& dir) {
    const pid_t pid = fork();
    if (pid == 0) {
        // From here to execv this is the child. The argument pointers refer to args, which the
        // child has as its own copy, and the list must end with a null pointer.
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit ends the child at once, without the exit handlers
        // and buffered output copied from the test process, and 127 makes the parent's check fail.
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    // wait4 reports the resources of this one child. getrusage with RUSAGE_CHILDREN would give the
    // largest of all children waited for so far, so a small run after a big one would show the big
    // one's peak.
    wait4(pid, &status, 0, &ru);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    (void)dir;
    // On Linux this value is in kilobytes, the unit the caller's limit is written in.
    return ru.ru_maxrss;
}

// The run is streamed: ten times the frames take about the same memory
// (only the current group's records and small per-frame marks are kept).
TEST(ReplayRun, MemoryDoesNotGrowWithTheStream) {
#ifdef KYVORA_REPLAY_SANITIZED
    GTEST_SKIP() << "the sanitizers' allocator keeps freed memory in quarantine";
#endif
    TempDir dir;
    WriteCatStream(dir / "short.jsonl", 2000);
    WriteCatStream(dir / "long.jsonl", 20000);
    // Both runs use the same options and the same output file, so they differ only in the stream.
    // Logging is off, which leaves the library's trace lines out of the records.
    auto args = [&](const char* stream) {
        return std::vector<std::string>{KYVORA_REPLAY_PATH, (dir / stream).string(), "--json",
                                        (dir / "o.json").string(), "--prop", "vendor.Kyvora.printLog=0"};
    };
    const long shortKb = PeakRssKb(args("short.jsonl"), dir.path());
    const long longKb = PeakRssKb(args("long.jsonl"), dir.path());
    // Both runs wrote o.json and the long one came last, so this confirms that the second
    // measurement really covered all 20,000 frames. At about 8 KB a frame, keeping the 18,000
    // extra ones would take some 140 MB against the 8 MB allowed below.
    EXPECT_EQ(json::parse(ReadText(dir / "o.json"))["frames"].size(), 20000u);
    // 18,000 more frames; kept whole they would add far more than 8 MB
    // (each frame's JSON is about 2 KB, its record 6 KB).
    EXPECT_LT(longKb, shortKb + 8 * 1024) << "2,000 frames " << shortKb << " KB, 20,000 frames " << longKb << " KB";
}

// On a terminal a progress line goes to stderr (run under script(1) for a pty).
TEST(ReplayRun, ProgressLineOnATerminal) {
    if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "script(1) not found";
    TempDir dir;
    WriteCatStream(dir / "s.jsonl", 1000);
    // Only stdout is sent to /dev/null; stderr stays on the terminal that script provides. A
    // progress line can therefore show up only because stderr is a terminal.
    const std::string cmd = std::string(KYVORA_REPLAY_PATH) + " " + (dir / "s.jsonl").string() +
                            " --json " + (dir / "o.json").string() + " --prop vendor.Kyvora.printLog=0 >/dev/null";
    // script copies what appears on its terminal to its own stdout, so the tool's stderr is found
    // in r.out. The e flag passes on the command's exit code, and the last argument discards the
    // recording.
    ToolResult r = replaytest::Run({"/usr/bin/script", "-qec", cmd, "/dev/null"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\rkyvora-replay: frame 500 of 1000"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\rkyvora-replay: frame 1000 of 1000"), std::string::npos);
    // Not on a pipe.
    ToolResult piped = Replay({(dir / "s.jsonl").string(), "--prop", "vendor.Kyvora.printLog=0"}, dir.path());
    // Run gives the tool a plain file as stderr, so the same stream must produce no progress line.
    EXPECT_EQ(piped.err.find("frame 500 of"), std::string::npos) << piped.err;
}

// ---- interruption ---------------------------------------------------------------------

struct SignalCase {
    const char* name;
    int sig;
    int exitCode;
};

// The codes follow the shell's rule of 128 plus the signal number: SIGINT is 2 and gives 130,
// SIGTERM is 15 and gives 143.
const SignalCase kSignals[] = {{"Sigint", SIGINT, 130}, {"Sigterm", SIGTERM, 143}};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class ReplaySignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(ReplaySignalTest, CleansUpAndKeepsEarlierOutputs) {
    const SignalCase& c = GetParam();
    TempDir dir, tmp;
    // A long stream out of one example frame.
    std::string line;
    std::getline(std::istringstream(ReadText(Example("cat"))), line);
    json f = json::parse(line);
    f["thumbnail"] = std::string(KYVORA_SOURCE_DIR) + "/examples/cat/f00.pgm";
    std::string stream;
    // The stream has to be long enough for the run to be still busy when the signal arrives; a run
    // that had already finished would return 0 and replace the earlier outputs.
    for (int i = 0; i < 50000; ++i) {
        f["frameTimeMs"] = 1000 + 33 * i;
        stream += f.dump() + "\n";
    }
    WriteText(dir / "s.jsonl", stream);
    WriteText(dir / "c.xml", TuningConfig());
    // These two stand for the results of a previous run. l.jsonl is left out on purpose of the
    // setup: an output that did not exist before must not exist after the interruption.
    WriteText(dir / "o.json", "earlier\n");
    WriteText(dir / "o.html", "earlier\n");
    const size_t files = Files(dir.path());
    std::vector<std::string> argv = {KYVORA_REPLAY_PATH, (dir / "s.jsonl").string(), "--config",
                                     (dir / "c.xml").string(), "--json", (dir / "o.json").string(), "--report",
                                     (dir / "o.html").string(), "--json-lines", (dir / "l.jsonl").string()};
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which is not changed after this, so they stay
    // valid for the spawn.
    for (auto& a : argv) args.push_back(&a[0]);
    args.push_back(nullptr);
    const std::string tmpEnv = "TMPDIR=" + tmp.path().string();
    // The child's whole environment is this one entry; nothing is inherited from the test process.
    std::vector<char*> envp = {const_cast<char*>(tmpEnv.c_str()), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    // The tool's stderr goes to tmp and not to dir, so that it does not disturb the count of
    // entries in dir. It has to be removed before tmp is checked for being empty.
    posix_spawn_file_actions_addopen(&fa, 2, (tmp.path() / "err").c_str(), O_WRONLY | O_CREAT, 0644);
    pid_t pid = 0;
    // The helper Run cannot be used here because it returns only after the child has ended, and
    // this test needs the process id while the tool is still running.
    ASSERT_EQ(posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    // Wait until the run is under way: the report's FILE_files directory
    // appears beside the page (long stream).
    for (int i = 0; i < 400 && !fs::exists(dir / "l.jsonl") && Files(dir.path()) == files; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above waits at most 400 * 10 ms, about 4 seconds, for the first sign of output;
    // this pause then lets the run get well into the stream.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, c.sig);
    int status = 0;
    waitpid(pid, &status, 0);
    // The tool must catch the signal, clean up and exit by itself. Ended by the signal's default
    // action it would have had no chance to remove its temporary files, and there would be no exit
    // code to compare.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << ReadText(tmp.path() / "err");
    // The old text proves that nothing was written into the final files while the run was under
    // way.
    EXPECT_EQ(ReadText(dir / "o.json"), "earlier\n");
    EXPECT_EQ(ReadText(dir / "o.html"), "earlier\n");
    EXPECT_EQ(Files(dir.path()), files);  // no temporary output, no o_files/, no l.jsonl
    fs::remove(tmp.path() / "err");
    EXPECT_TRUE(fs::is_empty(tmp.path()));  // the device root is gone
}

INSTANTIATE_TEST_SUITE_P(Signals, ReplaySignalTest, ::testing::ValuesIn(kSignals),
                         [](const ::testing::TestParamInfo<SignalCase>& i) { return std::string(i.param.name); });

}  // namespace
