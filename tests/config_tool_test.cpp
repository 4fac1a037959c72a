// kyvora-config as a user runs it: check verdicts and reports, the
// encrypt/decrypt round trip, and its errors for bad files and keys.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "config/ConfigFixture.h"

#if defined(KYVORA_CONFIG_TOOL)

namespace {

using kytest::FullConfig;
using kytest::SetKey;

// Each test puts its input into the fixture's scratch directory, runs the tool through a shell
// with RunTool, and checks the exit code and fragments of the captured text. The codes expected
// here are 0 for success, 1 for a refused or failed job and 2 for a wrong command line. LineOf
// cuts one key's row out of a report, so that an expectation about that key cannot be met by text
// in another row.
struct Result {
    int code;
    std::string out;
};

Result RunTool(const std::string& args) {
    // Folding stderr into stdout lets r.out hold error messages as well as reports. The shell
    // splits args at blanks, so one string can carry several arguments, and a path in it must not
    // contain a blank.
    const std::string cmd = std::string(KYVORA_CONFIG_TOOL) + " " + args + " 2>&1";
    // No exit status is negative, so -1 fails the checks on code when the command could not be
    // started.
    Result r{-1, ""};
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) r.out.append(buf, n);
    const int st = pclose(p);
    // WEXITSTATUS means something only after a normal exit; an end by signal becomes -1 as well.
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// The report line of a key (first line that starts with two blanks and it).
std::string LineOf(const std::string& out, const std::string& key) {
    // The newline ties the key to the start of a row, and the blank after it keeps a longer key
    // with the same beginning from matching.
    size_t at = out.find("\n  " + key + " ");
    if (at == std::string::npos) return "";
    // The search starts past the newline just matched, or it would find that one again. In a last
    // row without a newline, end is npos and substr stops at the end of the text.
    size_t end = out.find('\n', at + 1);
    return out.substr(at + 1, end - at - 1);
}

class ConfigTool : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = root.Root() + "/" + name;
        kytest::WriteText(path, text);
        return path;
    }
    kytest::DeviceRoot root;  // only a scratch directory here
};

TEST_F(ConfigTool, CheckFullFile) {
    const Result r = RunTool("check " + Write("full.xml", FullConfig()));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("RESULT: " + root.Root() + "/full.xml loads"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0 changed, 31 added, 0 missing, 0 notes"), std::string::npos) << r.out;
    // Every scalar is at its default; only the labels without a built-in
    // entry are marked as added.
    EXPECT_EQ(r.out.find("* changed"), std::string::npos) << r.out;
    // Compares the whole row, so the column widths of the report are fixed here too.
    EXPECT_EQ(LineOf(r.out, "similarThd"), "  similarThd                           0.8            default 0.8");
    EXPECT_NE(LineOf(r.out, "birthday (111)").find("+ added"), std::string::npos) << r.out;
}

TEST_F(ConfigTool, CheckMarksChangesAndNamesEveryMissingThing) {
    std::string xml = SetKey(FullConfig(), "similarThd", "0.65");
    xml = SetKey(xml, "closenessThd", "12abc");
    xml = kytest::RemoveKey(xml, "simTimeMax");
    xml = kytest::RemoveKey(xml, "clarityThdVideo");
    xml = kytest::Replace(xml, "<oldBuildings>7</oldBuildings>", "");
    const Result r = RunTool("check " + Write("tuned.xml", xml));
    EXPECT_EQ(r.code, 1) << r.out;
    const std::string similar = LineOf(r.out, "similarThd");
    EXPECT_NE(similar.find(" 0.65 "), std::string::npos) << r.out;
    EXPECT_NE(similar.find(" default 0.8 "), std::string::npos) << r.out;
    EXPECT_NE(similar.find("* changed"), std::string::npos) << r.out;
    // Changed are similarThd and closenessThd (now 12); missing are simTimeMax, clarityThdVideo
    // and the label oldBuildings; the note is for 12abc. Added stays at 31 as for the full file,
    // so the removed label counts only as missing.
    EXPECT_NE(r.out.find("2 changed, 31 added, 3 missing, 1 notes"), std::string::npos) << r.out;
    EXPECT_NE(LineOf(r.out, "simTimeMax").find("MISSING"), std::string::npos) << r.out;
    EXPECT_NE(LineOf(r.out, "clarityThdVideo").find("MISSING"), std::string::npos) << r.out;
    EXPECT_NE(LineOf(r.out, "oldBuildings (18)").find("missing label"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("note: text \"12abc\" read as 12 (int key)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("would not load"), std::string::npos) << r.out;
    // The library's own reason.
    EXPECT_NE(r.out.find("library: Kyvora_CheckConfigValue<240>: config Value failure simTimeMax!"),
              std::string::npos)
        << r.out;
}

TEST_F(ConfigTool, CheckRefusesWhatWouldNotLoad) {
    struct Row {
        const char* what;
        std::string xml;
        const char* says;
    } rows[] = {
        {"not xml", "<KYParamConfig>", "not valid XML"},
        {"wrong root", "<Other/>", "the first element must be <KYParamConfig>"},
        {"count too large", SetKey(FullConfig(), "actionClsNum", "26"), "actionClsNum 26 is outside 0..25"},
        {"short list", kytest::SetSection(FullConfig(), "ActionAssesmentAlgoParams", "<Action value=\"1\"/>"),
         "confList[1]"},
    };
    for (const Row& r : rows) {
        // The rows share one file name, so each run must follow its own Write.
        const Result res = RunTool("check " + Write("bad.xml", r.xml));
        EXPECT_EQ(res.code, 1) << r.what << "\n" << res.out;
        EXPECT_NE(res.out.find(r.says), std::string::npos) << r.what << "\n" << res.out;
    }
    const Result missing = RunTool("check " + root.Root() + "/absent.xml");
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.out.find("cannot open " + root.Root() + "/absent.xml"), std::string::npos) << missing.out;
}

TEST_F(ConfigTool, EncryptDecryptRoundTripAndKeyErrors) {
    const std::string key = root.Root() + "/k";
    ASSERT_EQ(RunTool("keygen " + key).code, 0);
    // The second call names the file the first one has just made.
    EXPECT_EQ(RunTool("keygen " + key).code, 1);  // never overwrites a key
    const std::string plain = Write("p.xml", FullConfig());
    const std::string enc = root.Root() + "/e.bin";
    const std::string back = root.Root() + "/b.xml";
    ASSERT_EQ(RunTool("encrypt --key " + key + " " + plain + " " + enc).code, 0);
    // Without this check, a tool that merely copied its input both ways would pass the round trip.
    EXPECT_NE(kytest::ReadText(enc), FullConfig());
    ASSERT_EQ(RunTool("decrypt --key " + key + " " + enc + " " + back).code, 0);
    EXPECT_EQ(kytest::ReadText(back), FullConfig());

    const std::string other = root.Root() + "/k2";
    ASSERT_EQ(RunTool("keygen " + other).code, 0);
    // A well-formed key that did not encrypt the file, so the refusal comes from authentication
    // and not from parsing the key.
    Result r = RunTool("decrypt --key " + other + " " + enc + " " + back);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("authentication failed: wrong key or damaged file"), std::string::npos) << r.out;

    // Here the key is right and the input is plain XML, so the file format is what gets refused.
    r = RunTool("decrypt --key " + key + " " + plain + " " + back);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("not an encrypted configuration file"), std::string::npos) << r.out;

    const std::string badKey = Write("bad.key", "0123 not hex\n");
    r = RunTool("encrypt --key " + badKey + " " + plain + " " + enc);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("64 hex digits"), std::string::npos) << r.out;

    r = RunTool("encrypt --key " + root.Root() + "/nokey " + plain + " " + enc);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("key file: cannot open"), std::string::npos) << r.out;
}

TEST_F(ConfigTool, Usage) {
    // In order: no command, check without a file, encrypt without --key, decrypt with one path too
    // few, and an unknown command.
    for (const char* args : {"", "check", "encrypt a b", "decrypt --key k a", "frobnicate x"}) {
        const Result r = RunTool(args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_NE(r.out.find("usage:"), std::string::npos) << r.out;
    }
}

}  // namespace

#endif
