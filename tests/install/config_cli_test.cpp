// kyvora-config's command line: --version, usage errors that say what was
// wrong, encrypt refusing a file the library would not load, check of an
// encrypted file without its plain text on disk, decrypt to standard output.
#include <dirent.h>
#include <gtest/gtest.h>
#include <kyvora/kyvora.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

struct Result {
    int code = -1;
    std::string out;  // stdout
    std::string err;  // stderr
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

class ConfigCli : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/kyvora-cli-test.XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
        // The tool's own scratch directories go here too, so that the test
        // can see that nothing is left behind.
        tmp_ = dir_ + "/tmp";
        ASSERT_EQ(mkdir(tmp_.c_str(), 0700), 0);
        key_ = Path("k.key");
        ASSERT_EQ(Run("keygen " + key_).code, 0);
        good_ = Path("good.xml");
        WriteText(good_, ReadText(KYVORA_EXAMPLE_CONFIG));
        ASSERT_FALSE(ReadText(good_).empty());
        bad_ = Path("bad.xml");
        WriteText(bad_, "<KYParamConfig><KyvoraBasicParams/></KYParamConfig>\n");
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    Result Run(const std::string& args, const std::string& env = "") const {
        const std::string out = Path("stdout.txt"), err = Path("stderr.txt");
        const std::string cmd = "cd '" + dir_ + "' && " + env + "TMPDIR='" + tmp_ + "' " + KYVORA_CONFIG_TOOL + " " + args +
                                " >'" + out + "' 2>'" + err + "'";
        Result r;
        const int st = std::system(cmd.c_str());
        r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.out = ReadText(out);
        r.err = ReadText(err);
        unlink(out.c_str());
        unlink(err.c_str());
        return r;
    }

    std::string dir_, tmp_, key_, good_, bad_;
};

TEST_F(ConfigCli, VersionNamesToolAndLibrary) {
    const Result r = Run("--version");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, std::string("kyvora-config ") + KYVORA_VERSION_STRING + "\nlibrary " + KYVORA_VERSION_TEXT + "\n");
}

TEST_F(ConfigCli, HelpListsEveryCommandAndOption) {
    const Result r = Run("--help");
    EXPECT_EQ(r.code, 0);
    for (const char* word : {"check", "encrypt", "decrypt", "keygen", "--key", "--decrypt-lib", "--force", "--version"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
}

TEST_F(ConfigCli, UsageErrorsSayWhatWasWrongFirst) {
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"", "no command given"},
        {"frobnicate x", "unknown command 'frobnicate'"},
        {"check", "check takes FILE, got 0 file names"},
        {"check a b", "check takes FILE, got 2 file names"},
        {"check --force a", "--force does not apply to check"},
        {"check --key", "--key needs a value"},
        {"encrypt a b", "encrypt needs --key KEYFILE"},
        {"encrypt --key k a", "encrypt takes IN and OUT, got 1 file name"},
        {"encrypt --key k a -", "encrypt writes a file, not standard output"},
        {"decrypt --key k --force a b", "--force does not apply to decrypt"},
        {"decrypt --key k --bogus a b", "unknown option '--bogus'"},
        {"keygen --key k x", "--key does not apply to keygen"},
    };
    for (const auto& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        const std::string first = r.err.substr(0, r.err.find('\n'));
        EXPECT_EQ(first, std::string("kyvora-config: ") + c.message) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find("\nusage:\n"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

TEST_F(ConfigCli, EncryptRefusesAFileTheLibraryWouldNotLoad) {
    const std::string enc = Path("bad.enc");
    Result r = Run("encrypt --key " + key_ + " " + bad_ + " " + enc);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(bad_ + " would not load"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
    // The library's own reason follows.
    EXPECT_NE(r.err.find("library: "), std::string::npos) << r.err;
    EXPECT_EQ(access(enc.c_str(), F_OK), -1) << "nothing written";

    r = Run("encrypt --force --key " + key_ + " " + bad_ + " " + enc);
    EXPECT_EQ(r.code, 0) << r.err;
    r = Run("decrypt --key " + key_ + " " + enc + " -");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, ReadText(bad_));
}

// OUT naming IN or the key file, by the same or another path, is refused
// with exit 2 before anything is written: the key and the source survive.
TEST_F(ConfigCli, OutputNamingAnInputIsRefused) {
    const std::string enc = Path("good.enc");
    ASSERT_EQ(Run("encrypt --key " + key_ + " " + good_ + " " + enc).code, 0);
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0700), 0);
    const struct {
        const char* cmd;
        std::string in, out;
        const char* names;
    } cases[] = {
        {"encrypt", good_, key_, "the key file"},
        {"encrypt", good_, Path("sub/../k.key"), "the key file"},
        {"encrypt", good_, good_, "IN"},
        {"encrypt", good_, "./good.xml", "IN"},
        {"decrypt", enc, enc, "IN"},
        {"decrypt", enc, Path("./good.enc"), "IN"},
        {"decrypt", enc, key_, "the key file"},
    };
    for (const auto& c : cases) {
        const std::string keyBefore = ReadText(key_), inBefore = ReadText(c.in);
        const auto entries = Entries(dir_);
        const Result r = Run(std::string(c.cmd) + " --key " + key_ + " " + c.in + " " + c.out);
        EXPECT_EQ(r.code, 2) << c.cmd << " " << c.out;
        EXPECT_EQ(r.err, "kyvora-config: OUT " + c.out + " names " + c.names + "; not overwriting it\n");
        EXPECT_EQ(ReadText(key_), keyBefore) << c.out;
        EXPECT_EQ(ReadText(c.in), inBefore) << c.out;
        EXPECT_EQ(Entries(dir_), entries) << c.out;
    }
}

// OUT is replaced by a new file renamed over it once the whole result
// exists (a second hard link keeps the earlier contents); a directory in the
// way fails the write and leaves no temporary file beside it.
TEST_F(ConfigCli, OutputIsWrittenThroughATemporaryName) {
    const std::string out = Path("out.enc"), link = Path("out.link");
    WriteText(out, "earlier\n");
    ASSERT_EQ(::link(out.c_str(), link.c_str()), 0);
    ASSERT_EQ(Run("encrypt --key " + key_ + " " + good_ + " " + out).code, 0);
    EXPECT_NE(ReadText(out), "earlier\n");
    EXPECT_EQ(ReadText(link), "earlier\n");
    ASSERT_EQ(mkdir(Path("adir").c_str(), 0700), 0);
    const auto entries = Entries(dir_);
    const Result r = Run("decrypt --key " + key_ + " " + out + " " + Path("adir"));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    EXPECT_EQ(Entries(dir_), entries);
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    const mode_t mask = umask(022);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
}

TEST_F(ConfigCli, DecryptToStandardOutput) {
    const std::string enc = Path("good.enc");
    ASSERT_EQ(Run("encrypt --key " + key_ + " " + good_ + " " + enc).code, 0);
    const Result r = Run("decrypt --key " + key_ + " " + enc + " -");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, ReadText(good_));
    EXPECT_EQ(access(Path("-").c_str(), F_OK), -1) << "no file named -";
}

// check of an encrypted file: by the reference format in memory (--key) and
// through the decrypt component as the library does on the device
// (--decrypt-lib); the verdict equals that of the plain file, and no file
// other than the inputs exists afterwards.
TEST_F(ConfigCli, CheckEncryptedFileInMemory) {
    const std::string goodEnc = Path("good.enc"), badEnc = Path("bad.enc");
    ASSERT_EQ(Run("encrypt --key " + key_ + " " + good_ + " " + goodEnc).code, 0);
    ASSERT_EQ(Run("encrypt --force --key " + key_ + " " + bad_ + " " + badEnc).code, 0);
    const std::set<std::string> before = Entries(dir_);
    const std::string plainReport = Run("check " + good_).out;
    const std::string lib = std::string("--decrypt-lib ") + QUILLET_REF_SO;
    const struct {
        std::string args;
        int code;
    } cases[] = {
        {"check --key " + key_ + " " + goodEnc, 0},
        {"check " + lib + " --key " + key_ + " " + goodEnc, 0},
        {"check --key " + key_ + " " + badEnc, 1},
        {"check " + lib + " --key " + key_ + " " + badEnc, 1},
    };
    for (const auto& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out << r.err;
        const std::string file = c.args.substr(c.args.rfind(' ') + 1);
        EXPECT_NE(r.out.find("RESULT: " + file + (c.code == 0 ? " loads" : " would not load")), std::string::npos)
            << r.out;
        if (c.code == 0) {
            // Same report as for the plain file, but for the file name.
            std::string expected = plainReport;
            expected.replace(expected.rfind(good_), good_.size(), file);
            EXPECT_EQ(r.out, expected);
        }
    }
    EXPECT_EQ(Entries(dir_), before);
    EXPECT_EQ(Entries(tmp_), (std::set<std::string>{".", ".."}));
}

TEST_F(ConfigCli, CheckEncryptedFileWithWrongKeyFails) {
    const std::string enc = Path("good.enc"), other = Path("other.key");
    ASSERT_EQ(Run("encrypt --key " + key_ + " " + good_ + " " + enc).code, 0);
    ASSERT_EQ(Run("keygen " + other).code, 0);
    Result r = Run("check --key " + other + " " + enc);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("authentication failed"), std::string::npos) << r.err;
    r = Run(std::string("check --decrypt-lib ") + QUILLET_REF_SO + " --key " + other + " " + enc);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("refused it"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("library: "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("no --key given"), std::string::npos) << r.err;
    // Without --key and without a key beside the component, the message
    // says where the key was looked for and that it is not there.
    const std::string missing = Path("nowhere.key");
    r = Run(std::string("check --decrypt-lib ") + QUILLET_REF_SO + " " + enc, "QUILLET_KEY_FILE='" + missing + "' ");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("refused it"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no --key given, so the component looked for its own key (QUILLET_KEY_FILE=" + missing +
                         "), which cannot be read: No such file or directory"),
              std::string::npos)
        << r.err;
    // With the right key there, the same command loads the file.
    r = Run(std::string("check --decrypt-lib ") + QUILLET_REF_SO + " " + enc, "QUILLET_KEY_FILE='" + key_ + "' ");
    EXPECT_EQ(r.code, 0) << r.err;
    // A plain check of the encrypted file points to the options.
    r = Run("check " + enc);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("check it with --key KEYFILE"), std::string::npos) << r.out;
    EXPECT_EQ(Entries(tmp_), (std::set<std::string>{".", ".."}));
}

}  // namespace
