// KYParamConfig::Init under a private device root: the file chosen by scene
// mode, the decrypt path with a test double of the component, the fallback
// to the plain file with its exact log lines, and the hand-over of a loaded
// file through KyAlgoInit, also with the reference component.
#include <android/log.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <kyvora/kyvora.h>

#include "config/ConfigFixture.h"
#include "config/KYParamConfig.h"
#include "engine/Kyvora.h"
#include "records/LabelTables.h"
#include "support/CommonInternalSwitch.h"
#include "support/LogCapture.h"
#include "support/Records.h"

namespace {

using kytest::DeviceRoot;
using kytest::EnvVar;
using kytest::FullConfig;
using kytest::SetKey;

// The messages of the configuration unit, in order.
std::vector<std::string> ConfigLines(const kytest::LogCapture& cap) {
    // Lines of other units are dropped by their tag, so a test can compare the whole list at once.
    // Each entry is the priority as a number, a space and the message, the same form that Line
    // builds for the expected side.
    std::vector<std::string> out;
    for (const kytest::LogLine& l : cap.Lines()) {
        if (l.tag == "KyvoraParamConfig") out.push_back(std::to_string(l.prio) + " " + l.msg);
    }
    return out;
}

// Serves as the failure text of ExpectLines: when the counts differ, the report shows the lines
// that were really written.
std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& l : v) s += l + "\n";
    return s;
}

// Compares line by line; an expected line ending in '*' matches by prefix.
void ExpectLines(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    // The count is checked first because the loop below indexes got by the positions of want. A
    // failing ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ(got.size(), want.size()) << Join(got);
    for (size_t i = 0; i < want.size(); ++i) {
        // The empty check must come before back(), which is undefined on an empty string.
        if (!want[i].empty() && want[i].back() == '*') {
            // The star itself is not compared, hence size() - 1. An expected "... Ptr:*" accepts
            // any address after "Ptr:", and a line shorter than the prefix still fails.
            EXPECT_EQ(got[i].compare(0, want[i].size() - 1, want[i], 0, want[i].size() - 1), 0)
                << "line " << i << ": " << got[i];
        } else {
            EXPECT_EQ(got[i], want[i]) << "line " << i;
        }
    }
}

// One line as ConfigLines gives it: priority, then the message.
std::string Line(int prio, const std::string& func, int line, const std::string& text) {
    // Function name and number go into the compared text through LinePrefix, so the right message
    // logged under another function or number fails too.
    return std::to_string(prio) + " " + kytest::LogCapture::LinePrefix(func, line) + text;
}
std::string Debug(const std::string& func, int line, const std::string& text) {
    return Line(ANDROID_LOG_DEBUG, func, line, text);
}
std::string Info(const std::string& func, int line, const std::string& text) {
    return Line(ANDROID_LOG_INFO, func, line, text);
}
std::string Warn(const std::string& func, int line, const std::string& text) {
    return Line(ANDROID_LOG_WARN, func, line, text);
}
std::string Err(const std::string& func, int line, const std::string& text) {
    return Line(ANDROID_LOG_ERROR, func, line, text);
}

// gtest builds a new fixture object for each test, so each one starts with its own device root and
// without a mode or text set for the double. Tests that want no component simply install none.
class ConfigLoader : public ::testing::Test {
protected:
    // The switches are cleared on both sides of a test because
    // StartUpPrintsTheLoadedParametersWithPrintLog ends with one of them turned on.
    void SetUp() override { kytest::SetSwitchProps(false, false, false); }
    void TearDown() override { kytest::SetSwitchProps(false, false, false); }

    // Holds for scene modes that choose the NN file, so not for 72. It is the first line Init logs
    // while printLog is off; with printLog on, the scene mode line comes before it.
    std::string PathLine() const { return Info("Init", 55, "KYParamConfig config file path " + root.NN() + "."); }
    // Installs the double and sets its answer for the Init calls that follow. The double reads the
    // environment at every call, so a second UseDouble in the same test changes the answer. A text
    // is needed for "text" and "bit3" only.
    void UseDouble(const std::string& mode, const std::string& text = "") {
        root.InstallComponent(QUILLET_DOUBLE_SO);
        // The old setting goes first: its destructor unsets the variable.
        mode_.reset();
        // Cleared even when the new mode brings no text, so the text of an earlier call does not
        // stay in the environment.
        text_.reset();
        // reset(new ...) constructs the new object before it destroys the old one. Without the two
        // empty resets above, the old destructor would run last and unset the value just set.
        mode_.reset(new EnvVar("QUILLET_DOUBLE_MODE", mode));
        if (!text.empty()) {
            kytest::WriteText(root.Root() + "/decrypted.txt", text);
            text_.reset(new EnvVar("QUILLET_DOUBLE_TEXT", root.Root() + "/decrypted.txt"));
        }
    }

    // Declared first and therefore destroyed last: the variables, one of which can name a file
    // under this root, are unset before the root object goes.
    DeviceRoot root;
    std::unique_ptr<EnvVar> mode_;
    std::unique_ptr<EnvVar> text_;
};

// The two files differ in simTimeMin, 720 against 100, so the value read proves which file was
// used and not only which path was stored. Of these rows only 72 takes the AC file; its neighbour
// 73, 0 and -1 take NN.
TEST_F(ConfigLoader, SceneModeChoosesTheFile) {
    root.WriteAC(SetKey(FullConfig(), "simTimeMin", "720"));
    root.WriteNN(SetKey(FullConfig(), "simTimeMin", "100"));
    struct Row {
        int32_t mode;
        const char* file;
        int32_t simTimeMin;
    } rows[] = {{72, "KYConfig_AC.xml", 720}, {0, "KYConfig_NN.xml", 100}, {-1, "KYConfig_NN.xml", 100},
                {73, "KYConfig_NN.xml", 100}};
    for (const Row& r : rows) {
        kyvora::KYParamConfig cfg;
        kytest::LogCapture cap;
        EXPECT_EQ(cfg.Init(r.mode), 1);
        EXPECT_EQ(cfg.cameraSceneMode, r.mode);
        // configPath keeps the path as it is on a device, while the log line checked below names
        // the same file under the private root.
        EXPECT_EQ(cfg.configPath, std::string("/odm/etc/camera/semanticEngine/Kyvora/") + r.file);
        EXPECT_TRUE(cfg.IsXMLConfigLoaded()) << cap.Dump();
        EXPECT_EQ(cfg.basicParams.simTimeMin, r.simTimeMin) << r.mode;
        EXPECT_TRUE(cap.Has("KYParamConfig config file path " + root.ConfigDir() + "/" + r.file + "."))
            << cap.Dump();
        // The same choice through the exported start-up call.
        void* handle = nullptr;
        // The two ASSERTs end the whole test, not just this row, because the cast below would
        // otherwise read through a null handle.
        ASSERT_EQ(KyAlgoInit(&handle, r.mode), KY_OK);
        ASSERT_NE(handle, nullptr);
        // The exported handle is the Kyvora object itself, so the cast shows the value that the
        // engine took over from the file.
        EXPECT_EQ(static_cast<kyvora::Kyvora*>(handle)->mSimTimeMin, r.simTimeMin) << r.mode;
        EXPECT_EQ(KyAlgoDeInit(handle), KY_OK);
    }
}

// With no component installed, loading it fails and Init goes straight to the plain file. The two
// warnings are part of a successful load: isLoaded and isInit both end at 1.
TEST_F(ConfigLoader, NoComponentPlainFileGood) {
    root.WriteNN(FullConfig());
    kyvora::KYParamConfig cfg;
    kytest::LogCapture cap;
    ASSERT_EQ(cfg.Init(0), 1);
    EXPECT_EQ(cfg.isLoaded, 1);
    EXPECT_EQ(cfg.isInit, 1);
    // The dlopen entry ends in a space and has no star, so nothing may follow the path in the log,
    // not even a loader error text.
    ExpectLines(ConfigLines(cap), {
                                      PathLine(),
                                      Warn("GetDecryptBuffer", 142, "dlopen failed: " + root.ComponentPath() + " "),
                                      Warn("Init", 64, "GetDecryptBuffer Fail! Load noEncypt xml"),
                                      Info("Init", 90, "Load xml success!"),
                                  });
}

TEST_F(ConfigLoader, StartLineWithPrintLog) {
    root.WriteNN(FullConfig());
    // KYParamConfig is used alone here, so the switch is stored directly instead of being set
    // through the properties before a KyAlgoInit.
    kyvora::GetCommonInternalSwitch().printLog.store(1);
    kyvora::KYParamConfig cfg;
    kytest::LogCapture cap;
    cfg.Init(-1);
    // Reset before the checks, since a failing ASSERT returns at once and would skip a reset
    // placed after it.
    kyvora::GetCommonInternalSwitch().printLog.store(0);
    const auto lines = ConfigLines(cap);
    // Guards the two index accesses below. Lines after the second are of no interest here; the
    // order of the first two is.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], Debug("Init", 49, "KYParamConfig cameraSceneMode -1 -1."));
    EXPECT_EQ(lines[1], PathLine());
}

// Init answers 1 even though nothing could be read, so its result says nothing about the load.
// isInit tells that Init ran; isLoaded and IsXMLConfigLoaded tell whether file values are there.
TEST_F(ConfigLoader, MissingFileLeavesNothingLoaded) {
    kyvora::KYParamConfig cfg;
    kytest::LogCapture cap;
    EXPECT_EQ(cfg.Init(0), 1);
    EXPECT_EQ(cfg.isLoaded, 0);
    EXPECT_EQ(cfg.isInit, 1);
    EXPECT_FALSE(cfg.IsXMLConfigLoaded());
    EXPECT_FALSE(cap.Has("Load xml success!"));
    // Number 67 belongs to the branch where no decrypted buffer was obtained. When decrypted text
    // was there but could not be used, the same words come from 79, as in
    // DecryptedKeyMissingPlainNotXml.
    EXPECT_TRUE(cap.HasLine("Init", 67, ANDROID_LOG_ERROR, "Load xml error!")) << cap.Dump();
}

// The double answers 0 and no NN file is written, so both sources fail. The list fixes the order:
// refusal, switch to the plain file, failure of the plain file, final error.
TEST_F(ConfigLoader, RefusedDecryptionPlainFileMissing) {
    UseDouble("refuse");
    kyvora::KYParamConfig cfg;
    kytest::LogCapture cap;
    ASSERT_EQ(cfg.Init(0), 1);
    EXPECT_EQ(cfg.isLoaded, 0);
    EXPECT_EQ(cfg.isInit, 1);
    ExpectLines(ConfigLines(cap), {
                                      PathLine(),
                                      Info("GetDecryptBuffer", 153, "GetrQuilletInterface Sucess."),
                                      Warn("GetDecryptBuffer", 158, "DecryptFile " + root.NN() + " Failed!,"),
                                      Warn("Init", 64, "GetDecryptBuffer Fail! Load noEncypt xml"),
                                      Err("GetXMLConfigOrigin", 108, "load KYParamConfig config file path fail!"),
                                      Err("Init", 67, "Load xml error!"),
                                  });
}

// Decryption itself works here, but its text lacks one key and the plain file is no XML. The log
// names the missing key first, then the failed decrypted load, and only then tries the plain file.
TEST_F(ConfigLoader, DecryptedKeyMissingPlainNotXml) {
    const std::string text = kytest::RemoveKey(FullConfig(), "simTimeMax");
    UseDouble("text", text);
    root.WriteNN("this is <not xml");
    kyvora::KYParamConfig cfg;
    kytest::LogCapture cap;
    ASSERT_EQ(cfg.Init(0), 1);
    EXPECT_EQ(cfg.isLoaded, 0);
    ExpectLines(ConfigLines(cap), {
                                      PathLine(),
                                      Info("GetDecryptBuffer", 153, "GetrQuilletInterface Sucess."),
                                      Info("GetDecryptBuffer", 161, "Decrypt " + root.NN() + " Sucess. Ptr:*"),
                                      Info("CheckConfigValue", 240, "config Value failure simTimeMax!"),
                                      Err("GetXMLConfigDecrypt", 131, "GetXMLConfigDecrypt Fail."),
                                      Err("Init", 76, "GetXMLConfigDecrypt Fail! Load noEncypt xml"),
                                      Err("GetXMLConfigOrigin", 108, "load KYParamConfig config file path fail!"),
                                      Err("Init", 79, "Load xml error!"),
                                  });
    // The star in the expected list hides the end of the decrypt line, so the size is checked
    // apart: it must be the byte count of the text that the double handed out.
    const std::string size = " Size:" + std::to_string(text.size());
    // Index 2 is the line with the pointer and the size, the third entry of the list above.
    const std::string decrypt = ConfigLines(cap)[2];
    EXPECT_EQ(decrypt.compare(decrypt.size() - size.size(), size.size(), size), 0) << decrypt;
}

// A KYParamConfig element inside another root is not accepted, so the decrypted text is rejected
// at 172 and the plain file is read. Its 321 differs from the built-in 500, which shows that the
// value comes from that file.
TEST_F(ConfigLoader, DecryptedRootMisnamedPlainGood) {
    UseDouble("text", "<Other><KYParamConfig/></Other>");
    root.WriteNN(SetKey(FullConfig(), "simTimeMin", "321"));
    kyvora::KYParamConfig cfg;
    kytest::LogCapture cap;
    ASSERT_EQ(cfg.Init(0), 1);
    EXPECT_EQ(cfg.isLoaded, 1);
    EXPECT_EQ(cfg.basicParams.simTimeMin, 321);
    ExpectLines(ConfigLines(cap), {
                                      PathLine(),
                                      Info("GetDecryptBuffer", 153, "GetrQuilletInterface Sucess."),
                                      Info("GetDecryptBuffer", 161, "Decrypt " + root.NN() + " Sucess. Ptr:*"),
                                      Err("ReadConfigXml", 172, "load KYParamConfig config file fail!"),
                                      Err("GetXMLConfigDecrypt", 131, "GetXMLConfigDecrypt Fail."),
                                      Err("Init", 76, "GetXMLConfigDecrypt Fail! Load noEncypt xml"),
                                      Info("Init", 90, "Load xml success!"),
                                  });
}

// The plain file is no XML on purpose: a fallback to it could not load anything, so 555 can only
// come from the decrypted text.
TEST_F(ConfigLoader, DecryptedTextIsUsedAndTheContractKept) {
    UseDouble("text", SetKey(FullConfig(), "simTimeMin", "555"));
    // The double appends one line for each call, so the single line expected at the end also
    // proves that one Init calls the component once.
    EnvVar trace("QUILLET_DOUBLE_TRACE", root.Root() + "/trace.txt");
    root.WriteNN("not xml either");
    kyvora::KYParamConfig cfg;
    kytest::LogCapture cap;
    ASSERT_EQ(cfg.Init(0), 1);
    EXPECT_EQ(cfg.isLoaded, 1);
    EXPECT_EQ(cfg.basicParams.simTimeMin, 555);
    ExpectLines(ConfigLines(cap), {
                                      PathLine(),
                                      Info("GetDecryptBuffer", 153, "GetrQuilletInterface Sucess."),
                                      Info("GetDecryptBuffer", 161, "Decrypt " + root.NN() + " Sucess. Ptr:*"),
                                      Info("Init", 90, "Load xml success!"),
                                  });
    // Module word, the path opened, buffer and size cleared before the call.
    EXPECT_EQ(kytest::ReadText(root.Root() + "/trace.txt"), "Kyvora|" + root.NN() + "|1|1\n");
}

// Both modes answer 1, so GetDecryptBuffer logs success. The answer is turned down one step later,
// by the input check of GetXMLConfigDecrypt, for a length of 0 in one mode and a null buffer with
// length 5 in the other. The plain file is then read as after any unusable text.
TEST_F(ConfigLoader, EmptyOrNullAnswerFallsBackToPlain) {
    for (const char* mode : {"empty", "nullbuf"}) {
        UseDouble(mode);
        root.WriteNN(FullConfig());
        kyvora::KYParamConfig cfg;
        kytest::LogCapture cap;
        ASSERT_EQ(cfg.Init(0), 1);
        EXPECT_EQ(cfg.isLoaded, 1) << mode;
        // The buffer of the "empty" mode is not null and its address varies, so that warning needs
        // a star. The null pointer has a fixed text, so the other warning is compared whole.
        const bool empty = std::strcmp(mode, "empty") == 0;
        ExpectLines(ConfigLines(cap),
                    {
                        PathLine(),
                        Info("GetDecryptBuffer", 153, "GetrQuilletInterface Sucess."),
                        Info("GetDecryptBuffer", 161, "Decrypt " + root.NN() + " Sucess. Ptr:*"),
                        Warn("GetXMLConfigDecrypt", 121,
                             empty ? "GetXMLConfigDecrypt Fail. Please check Input. xmlBuffer:*"
                                   : "GetXMLConfigDecrypt Fail. Please check Input. xmlBuffer:(nil), bufferLen:5"),
                        Err("Init", 76, "GetXMLConfigDecrypt Fail! Load noEncypt xml"),
                        Info("Init", 90, "Load xml success!"),
                    });
        // The star also hid the length, which is therefore looked for on its own.
        if (empty) {
            EXPECT_TRUE(cap.Has(", bufferLen:0")) << cap.Dump();
        }
    }
}

// The answer 2 is binary 10 and counts as a refusal although it is not zero; 3 is binary 11 and
// counts as success. A plain test for non-zero would accept both.
TEST_F(ConfigLoader, OnlyTheLowestBitOfTheAnswerCounts) {
    root.WriteNN(SetKey(FullConfig(), "simTimeMin", "111"));
    {
        UseDouble("bit2");
        kyvora::KYParamConfig cfg;
        kytest::LogCapture cap;
        cfg.Init(0);
        EXPECT_TRUE(cap.Has("DecryptFile " + root.NN() + " Failed!,")) << cap.Dump();
        EXPECT_EQ(cfg.basicParams.simTimeMin, 111);
    }
    {
        // The double hands out 333 while the plain file holds 111, so the value tells which source
        // was used.
        UseDouble("bit3", SetKey(FullConfig(), "simTimeMin", "333"));
        kyvora::KYParamConfig cfg;
        kytest::LogCapture cap;
        cfg.Init(0);
        EXPECT_TRUE(cap.Has("Decrypt " + root.NN() + " Sucess.")) << cap.Dump();
        EXPECT_EQ(cfg.basicParams.simTimeMin, 333);
    }
}

// The library loads but the lookup of DecryptFile fails, which is logged at 150 instead of the 142
// of a failed dlopen. From there the way is the same as without a component.
TEST_F(ConfigLoader, ComponentWithoutTheSymbol) {
    root.InstallComponent(QUILLET_NOSYM_SO);
    root.WriteNN(FullConfig());
    kyvora::KYParamConfig cfg;
    kytest::LogCapture cap;
    ASSERT_EQ(cfg.Init(0), 1);
    EXPECT_EQ(cfg.isLoaded, 1);
    ExpectLines(ConfigLines(cap), {
                                      PathLine(),
                                      Warn("GetDecryptBuffer", 150, "dlsym failed: DecryptFile "),
                                      Warn("Init", 64, "GetDecryptBuffer Fail! Load noEncypt xml"),
                                      Info("Init", 90, "Load xml success!"),
                                  });
}

// ---- hand-over through KyAlgoInit --------------------------------------------

kyvora::Kyvora* Start(void*& handle, int32_t mode) {
    // Cleared first, so a start that stores no handle gives null, which the callers check before
    // use. ASSERT cannot stand in a function that returns a value, hence the EXPECT. The caller
    // releases the handle with KyAlgoDeInit.
    handle = nullptr;
    EXPECT_EQ(KyAlgoInit(&handle, mode), KY_OK);
    return static_cast<kyvora::Kyvora*>(handle);
}

// Each changed value differs from the built-in one, so a value that is not handed over shows up as
// its default. ExpectTuned holds the expected results; change the two together.
std::string TunedConfig() {
    std::string xml = FullConfig();
    xml = SetKey(xml, "simTimeMin", "700");
    xml = SetKey(xml, "similarThd", "0.65");
    xml = SetKey(xml, "facePosePitchRange", "25");
    xml = SetKey(xml, "facePoseRollBase180", "170");
    xml = SetKey(xml, "mainPersonNumMax", "3");
    xml = SetKey(xml, "actionClsNum", "3");
    xml = SetKey(xml, "faceClarityThdBack", "33.5");
    xml = SetKey(xml, "clarityThdShot", "44");
    xml = SetKey(xml, "sceneClarityWeight", "0.3");
    xml = SetKey(xml, "food", "2");  // SceneCategoryPriority of id 4
    // Four entries for an actionClsNum of 3: the last one, 0.99, must not reach the engine, where
    // place 3 keeps its default 0.9.
    xml = kytest::SetSection(xml, "ActionAssesmentAlgoParams",
                             "<Action value=\"0.1\"/><Action value=\"0.2\"/><Action value=\"0.3\"/>"
                             "<Action value=\"0.99\"/>");
    return xml;
}

void ExpectTuned(const kyvora::Kyvora& e) {
    EXPECT_EQ(e.mSimTimeMin, 700);
    EXPECT_EQ(e.mSimilarThd, 0.65f);                                        // similarity threshold
    EXPECT_EQ(e.mFrameInfoAssessment.frameComposition.mParams.facePosePitchRange, 25);  // face threshold
    EXPECT_EQ(e.mFrameInfoAssessment.frameComposition.mRollCentre90, -90);
    // The engine keeps the centre with its sign turned: the 170 given as facePoseRollBase180
    // becomes -170.
    EXPECT_EQ(e.mFrameInfoAssessment.frameComposition.mRollCentre180, -170);
    EXPECT_EQ(e.mFrameInfoAssessment.mParams.mainPersonNumMax, 3);
    EXPECT_EQ(e.mIntegrateInfoCompare.mParams.faceClarityThdBack, 33.5f);
    EXPECT_EQ(e.mIntegrateInfoCompare.mParams.clarityThdShot, 44.0f);  // choose threshold
    EXPECT_EQ(e.mIntegrateInfoCompare.mParams.sceneClarityWeight, 0.3f);
    // The weight has two consumers, the comparison parameters and the engine itself, and both must
    // receive it.
    EXPECT_EQ(e.mSceneClarityWeight, 0.3f);
    // Three list entries from the file, the later ones keep their defaults.
    const float person[9] = {0.1f, 0.2f, 0.3f, 0.9f, 0.6f, 0.9f, 0.9f, 0.5f, 0.9f};
    // After reading, the list of KYParamConfig holds zeros behind its count. The engine may copy
    // only the first three places; a copy of the whole list would put zeros over the defaults from
    // place 3 on.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(e.mFrameInfoAssessment.actionConfThd.conf[i], person[i]) << i;
    // Two parts of the engine hold scene maps of their own, so both are checked; at() throws if
    // the id is missing.
    EXPECT_EQ(e.mFrameInfoAssessment.mSceneMaps.sceneCategoryPriority.at(4), 2);
    EXPECT_EQ(e.mIntegrateInfoCompare.mSceneMaps.sceneCategoryPriority.at(4), 2);
    EXPECT_EQ(e.mIntegrateInfoCompare.mSceneMaps.sceneCategoryPriority.size(), 33u);
}

TEST_F(ConfigLoader, LoadedValuesReachEveryConsumer) {
    root.WriteNN(TunedConfig());
    void* handle = nullptr;
    kytest::LogCapture cap;
    kyvora::Kyvora* e = Start(handle, 0);
    ASSERT_NE(e, nullptr);
    ExpectTuned(*e);
    EXPECT_FALSE(cap.Has("Use Ordinary Params")) << cap.Dump();
    EXPECT_EQ(KyAlgoDeInit(handle), KY_OK);
}

// The 17 lines are 14 fixed ones and one for each of the three list entries that actionClsNum
// allows. The print-out happens inside KyAlgoInit, so the switch must be set before that call.
TEST_F(ConfigLoader, StartUpPrintsTheLoadedParametersWithPrintLog) {
    root.WriteNN(TunedConfig());
    for (bool printLog : {false, true}) {
        kytest::SetSwitchProps(false, printLog, false);
        void* handle = nullptr;
        kytest::LogCapture cap;
        ASSERT_EQ(KyAlgoInit(&handle, 0), KY_OK);
        EXPECT_EQ(cap.Find("Kyvora_PrintParams<").size(), printLog ? 17u : 0u) << cap.Dump();
        if (printLog) {
            EXPECT_TRUE(cap.HasLine("PrintParams", 1148, ANDROID_LOG_DEBUG, "KYParamConfig - Basic >> simTimeMin: 700"))
                << cap.Dump();
            EXPECT_TRUE(cap.HasLine("PrintParams", 1166, ANDROID_LOG_DEBUG,
                                    "KYParamConfig - ActionAss >> confList: [2  0.300000]"))
                << cap.Dump();
        }
        EXPECT_EQ(KyAlgoDeInit(handle), KY_OK);
    }
}

// The load is all or nothing for the engine. The removed key belongs to the frame choice group,
// yet a tuned value of another group, such as simTimeMin 700, must not get through either.
TEST_F(ConfigLoader, OneMissingKeyLeavesEveryGroupAtItsDefault) {
    root.WriteNN(kytest::RemoveKey(TunedConfig(), "sameSceneClarityThd"));
    void* handle = nullptr;
    kytest::LogCapture cap;
    kyvora::Kyvora* e = Start(handle, 0);
    ASSERT_NE(e, nullptr);
    kyvora::Kyvora fresh;  // the built-in defaults
    EXPECT_EQ(e->mSimTimeMin, fresh.mSimTimeMin);
    EXPECT_EQ(e->mSimilarThd, 0.8f);
    EXPECT_EQ(e->mSceneClarityWeight, 0.5f);
    EXPECT_EQ(e->mFrameInfoAssessment.frameComposition.mParams.facePosePitchRange, 20);
    EXPECT_EQ(e->mFrameInfoAssessment.frameComposition.mRollCentre180, -180);
    EXPECT_EQ(e->mFrameInfoAssessment.mParams.mainPersonNumMax, 4);
    EXPECT_EQ(e->mIntegrateInfoCompare.mParams.clarityThdShot, 50.0f);
    EXPECT_EQ(e->mIntegrateInfoCompare.mParams.faceClarityThdBack, 40.0f);
    // Compares the whole list in one step, including the places behind the class count.
    EXPECT_EQ(std::memcmp(&e->mFrameInfoAssessment.actionConfThd, &fresh.mFrameInfoAssessment.actionConfThd,
                          sizeof(fresh.mFrameInfoAssessment.actionConfThd)),
              0);
    EXPECT_EQ(e->mIntegrateInfoCompare.mSceneMaps.sceneCategoryPriority, kyvora::LabelTables::DefaultScenePriority());
    EXPECT_EQ(e->mFrameInfoAssessment.mSceneMaps.captureCapability, kyvora::LabelTables::DefaultCaptureCapability());
    EXPECT_TRUE(cap.Has("config Value failure sameSceneClarityThd!")) << cap.Dump();
    // Two messages go together here: the one above names the key, this one tells that the engine
    // runs on its built-in values.
    EXPECT_TRUE(cap.Has("Kyvora Read XMLConfig Params Failure, Use Ordinary Params.")) << cap.Dump();
    EXPECT_EQ(KyAlgoDeInit(handle), KY_OK);
}

// ---- the reference component -------------------------------------------------

#if defined(QUILLET_REF_SO) && defined(KYVORA_CONFIG_TOOL)

int RunTool(const std::string& args) {
    // The shell splits this command, so a path in args must not contain spaces or shell
    // characters. The tool's output is dropped and only its exit code is used.
    const std::string cmd = std::string(KYVORA_CONFIG_TOOL) + " " + args + " >/dev/null 2>&1";
    const int st = std::system(cmd.c_str());
    // A tool ended by a signal, or a shell that could not be started, gives -1 and so cannot pass
    // for exit code 0.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Replaces the double by the reference component and stores the tuned configuration encrypted at
// the NN path. Each test thus starts with a matching pair of key and file.
class ReferenceComponent : public ConfigLoader {
protected:
    void SetUp() override {
        // This override hides the SetUp of the base class, which must be called by hand for the
        // switches to be cleared.
        ConfigLoader::SetUp();
        root.InstallComponent(QUILLET_REF_SO);
        // The key has to exist before the encrypt call that uses it. A failing ASSERT in SetUp
        // keeps gtest from running the test body.
        ASSERT_EQ(RunTool("keygen " + root.KeyPath()), 0);
        kytest::WriteText(root.Root() + "/plain.xml", TunedConfig());
        ASSERT_EQ(RunTool("encrypt --key " + root.KeyPath() + " " + root.Root() + "/plain.xml " + root.NN()), 0);
    }
};

TEST_F(ReferenceComponent, EncryptedFileRoundTrip) {
    // Makes sure that the stored file is not plain XML; otherwise the fallback could supply the
    // same values and hide a decryption that does not work.
    ASSERT_NE(kytest::ReadText(root.NN()).substr(0, 4), "<?xm");
    void* handle = nullptr;
    kytest::LogCapture cap;
    kyvora::Kyvora* e = Start(handle, 0);
    ASSERT_NE(e, nullptr);
    ExpectTuned(*e);
    EXPECT_TRUE(cap.Has("Decrypt " + root.NN() + " Sucess.")) << cap.Dump();
    EXPECT_FALSE(cap.Has("GetXMLConfigDecrypt Fail")) << cap.Dump();
    EXPECT_TRUE(cap.Has("Load xml success!")) << cap.Dump();
    EXPECT_EQ(KyAlgoDeInit(handle), KY_OK);
}

TEST_F(ReferenceComponent, WrongKeyOrChangedByteIsRefused) {
    const std::string stored = kytest::ReadText(root.NN());
    struct Row {
        const char* what;
        bool otherKey;
        size_t flip;  // byte to change, or npos
    } rows[] = {{"other key", true, std::string::npos},
                {"changed header", false, 6},
                {"changed text", false, stored.size() / 2},
                {"changed tag", false, stored.size() - 1}};
    for (const Row& r : rows) {
        // Each row starts from the stored bytes again, so the changes do not add up. XOR with 1
        // turns one bit and changes the byte whatever its value was.
        std::string bytes = stored;
        if (r.flip != std::string::npos) bytes[r.flip] = static_cast<char>(bytes[r.flip] ^ 0x01);
        kytest::WriteText(root.NN(), bytes);
        // Declared outside the if, so the variable stays set during Init and is unset at the end
        // of the row, before the next row needs the first key.
        std::unique_ptr<EnvVar> key;
        if (r.otherKey) {
            const std::string other = root.Root() + "/other.key";
            ASSERT_EQ(RunTool("keygen " + other), 0);
            key.reset(new EnvVar("QUILLET_KEY_FILE", other));
        }
        kyvora::KYParamConfig cfg;
        kytest::LogCapture cap;
        cfg.Init(0);
        // The component itself must refuse the file; a later failure of the XML reader would not
        // be enough. The fallback then meets the encrypted bytes as a plain file, so isLoaded
        // stays 0.
        EXPECT_TRUE(cap.Has("DecryptFile " + root.NN() + " Failed!,")) << r.what << cap.Dump();
        EXPECT_EQ(cfg.isLoaded, 0) << r.what;
    }
}

TEST_F(ReferenceComponent, KeyFileFromTheEnvironment) {
    const std::string moved = root.Root() + "/elsewhere.key";
    // Moving the key instead of copying it leaves the default place empty. The first Init must
    // fail and the second can only succeed through the variable.
    ASSERT_EQ(std::rename(root.KeyPath().c_str(), moved.c_str()), 0);
    {
        kyvora::KYParamConfig cfg;
        kytest::LogCapture cap;
        cfg.Init(0);
        EXPECT_EQ(cfg.isLoaded, 0);  // no key beside the component
    }
    EnvVar key("QUILLET_KEY_FILE", moved);
    kyvora::KYParamConfig cfg;
    cfg.Init(0);
    EXPECT_EQ(cfg.isLoaded, 1);
    EXPECT_EQ(cfg.basicParams.similarThd, 0.65f);
}

#endif

}  // namespace
