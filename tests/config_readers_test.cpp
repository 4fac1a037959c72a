// The document walk and the section readers of KYParamConfig on parsed
// documents: text conversions, missing and extra elements, the two action
// lists, the scene maps and the parameter print-out.
#include <android/log.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/ConfigFixture.h"
#include "config/KYParamConfig.h"
#include "records/LabelTables.h"
#include "support/CommonInternalSwitch.h"
#include "support/LogCapture.h"

namespace {

using kyvora::KYParamConfig;
using kytest::FullConfig;
using kytest::Replace;
using kytest::SetKey;

int32_t Walk(KYParamConfig& cfg, const std::string& xml) {
    // Entities are resolved and white space is kept, so a value can arrive with line breaks around
    // it, and the number conversions have to cope with them. A failed parse is reported, but the
    // walk still runs.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    EXPECT_EQ(doc.Parse(xml.c_str(), xml.size()), tinyxml2::XML_SUCCESS) << doc.ErrorStr();
    return cfg.ReadConfigXml(doc);
}

// True when the reader wrote exactly this line (whole text, priority, tag).
bool HasExact(const kytest::LogCapture& cap, int prio, const std::string& func, int line, const std::string& text) {
    // Searches all positions, so this proves that a line was written but not when. The tests that
    // care about order compare the full list instead.
    const std::string msg = kytest::LogCapture::LinePrefix(func, line) + text;
    for (const kytest::LogLine& l : cap.Lines()) {
        if (l.prio == prio && l.tag == "KyvoraParamConfig" && l.msg == msg) return true;
    }
    return false;
}

// The "config Value failure" line of a missing name.
bool HasMissing(const kytest::LogCapture& cap, const std::string& name) {
    // The same line is logged for a missing section, a key without text and a class count out of
    // range, so the name in it is what tells the cases apart.
    return HasExact(cap, ANDROID_LOG_INFO, "CheckConfigValue", 240, "config Value failure " + name + "!");
}

// Adds the line breaks of an indented file around the list; they must not count as places in it.
std::string ListSection(const std::string& inner) { return "\n" + inner + "\n  "; }

// ---- conversions ------------------------------------------------------------

TEST(ConfigConversion, IntLikeAtoiWithSaturation) {
    // clean tells whether the text was one whole number, with white space allowed around it.
    // "12abc" still gives 12 but is not clean, and "0x10" stops at the x and gives 0. A number
    // that is too large is clamped and stays clean; only the trailing x makes the last row
    // unclean.
    struct Row {
        const char* text;
        int32_t value;
        bool clean;
        bool inRange;  // atoi's result is defined and must agree
    } rows[] = {
        {"12", 12, true, true},
        {"  -7", -7, true, true},
        {"+5", 5, true, true},
        {"\n\t 42 \n", 42, true, true},
        {"0.5", 0, false, true},
        {"12abc", 12, false, true},
        {"abc", 0, false, true},
        {"", 0, false, true},
        {"- 5", 0, false, true},
        {"0x10", 0, false, true},
        {"2147483647", INT32_MAX, true, true},
        {"-2147483648", INT32_MIN, true, true},
        {"2147483648", INT32_MAX, true, false},
        {"-2147483649", INT32_MIN, true, false},
        {"99999999999999999999999999", INT32_MAX, true, false},
        {"-99999999999999999999999999x", INT32_MIN, false, false},
    };
    for (const Row& r : rows) {
        // Starts as the opposite of the expected answer, so a conversion that does not write the
        // flag fails.
        bool clean = !r.clean;
        EXPECT_EQ(kyvora::ConfigTextToInt(r.text, &clean), r.value) << '"' << r.text << '"';
        EXPECT_EQ(clean, r.clean) << '"' << r.text << '"';
        if (r.inRange) {
            // The second argument is optional; without it the value must be the same.
            EXPECT_EQ(kyvora::ConfigTextToInt(r.text), std::atoi(r.text)) << '"' << r.text << '"';
        }
    }
    // Null stands for a key without text and counts as 0.
    EXPECT_EQ(kyvora::ConfigTextToInt(nullptr), 0);
}

// The results must be finite, which is where the conversion leaves strtof: nan becomes 0 and is
// not clean, while "inf" and "1e39" become FLT_MAX with their sign and count as clean. "1e-50" is
// too small for a float and keeps what strtof gives.
TEST(ConfigConversion, FloatLikeStrtofFinite) {
    struct Row {
        const char* text;
        bool clean;
        bool likeStrtof;  // the result equals strtof's
        float value;      // when not likeStrtof
    } rows[] = {
        {"0.8", true, true, 0},        {" 1e-3", true, true, 0},     {".5", true, true, 0},
        {"-2.25 ", true, true, 0},     {"0x1p3", true, true, 0},     {"12abc", false, true, 0},
        {"1e-50", true, true, 0},      {"abc", false, false, 0.0f},  {"", false, false, 0.0f},
        {"nan", false, false, 0.0f},   {"-nan", false, false, 0.0f}, {"1e39", true, false, FLT_MAX},
        {"-1e39", true, false, -FLT_MAX}, {"inf", true, false, FLT_MAX}, {"-infinity", true, false, -FLT_MAX},
    };
    for (const Row& r : rows) {
        bool clean = !r.clean;
        const float got = kyvora::ConfigTextToFloat(r.text, &clean);
        const float want = r.likeStrtof ? std::strtof(r.text, nullptr) : r.value;
        // Compares the bits, since == would take -0 for 0; "-nan", for one, must give a plain
        // positive zero.
        EXPECT_EQ(std::memcmp(&got, &want, sizeof(float)), 0) << '"' << r.text << "\" gave " << got;
        EXPECT_EQ(clean, r.clean) << '"' << r.text << '"';
    }
    EXPECT_EQ(kyvora::ConfigTextToFloat(nullptr), 0.0f);
}

// ---- the whole document -----------------------------------------------------

// Every key of the three parameter groups holds its built-in default.
void ExpectDefaultGroups(const KYParamConfig& cfg) {
    // The groups are compared as raw bytes, so a field added to one of them is covered without a
    // change here. A failure therefore names the group, not the key.
    const kyvora::KyvoraBasicParams b = kyvora::DefaultBasicParams();
    EXPECT_EQ(std::memcmp(&cfg.basicParams, &b, sizeof(b)), 0);
    const kyvora::IntegrateInfoAlgoParams ip = kyvora::DefaultIntegrateInfoAlgoParams();
    EXPECT_EQ(std::memcmp(&cfg.integrateInfoParams, &ip, sizeof(ip)), 0);
    const kyvora::FrameChooseCompAlgoParams fp = kyvora::DefaultFrameChooseCompAlgoParams();
    EXPECT_EQ(std::memcmp(&cfg.frameChooseCompParams, &fp, sizeof(fp)), 0);
}

// The shipped examples/tuning/KYConfig_AC.xml is the built-in parameter set:
// read back, every group, both lists and all three maps equal the built-in
// ones, so loading it changes no answer.
TEST(ConfigWalk, ShippedDefaultsFileIsTheBuiltInSet) {
    KYParamConfig cfg;
    // The later checks mean nothing for a file that was read only in part, hence the ASSERT.
    ASSERT_EQ(Walk(cfg, kytest::ReadText(std::string(KYVORA_SOURCE_DIR) + "/examples/tuning/KYConfig_AC.xml")), 1);
    ExpectDefaultGroups(cfg);
    const kyvora::IntegrateInfoAlgoParams ip = kyvora::DefaultIntegrateInfoAlgoParams();
    const kyvora::ActionConfList person = kyvora::DefaultActionConfList();
    const kyvora::ActionConfList animal = kyvora::DefaultAnimalActionConfList();
    // The places up to the class counts (the engine hands over no others).
    for (int i = 0; i < ip.actionClsNum; ++i) EXPECT_EQ(cfg.confList.conf[i], person.conf[i]) << i;
    for (int i = 0; i < ip.actionAnimalClsNum; ++i) EXPECT_EQ(cfg.animalConfList.conf[i], animal.conf[i]) << i;
    // Comparing whole maps also catches an id that the file has too many, not only one that is
    // missing or changed.
    EXPECT_EQ(cfg.sceneThemeMaps.sceneCategoryPriority, kyvora::LabelTables::DefaultScenePriority());
    EXPECT_EQ(cfg.sceneThemeMaps.captureCapability, kyvora::LabelTables::DefaultCaptureCapability());
    EXPECT_EQ(cfg.sceneThemeMaps.themeCategoryPriority, kyvora::LabelTables::DefaultThemePriority());
}

TEST(ConfigWalk, FullFileReadsEveryValue) {
    KYParamConfig cfg;
    kytest::LogCapture cap;
    ASSERT_EQ(Walk(cfg, FullConfig()), 1) << cap.Dump();
    // A complete file must be read without a single log line, under any tag.
    EXPECT_EQ(cap.Count(), 0u) << cap.Dump();

    // The fixture holds the built-in defaults for every key.
    ExpectDefaultGroups(cfg);
    // The three key tables hold 112 keys together. A key added to a table changes this sum and
    // must also go into the fixture and the tuning files, because one missing key fails the load.
    EXPECT_EQ(kyvora::BasicParamKeys().count + kyvora::IntegrateInfoParamKeys().count +
                  kyvora::FrameChooseCompParamKeys().count,
              112u);

    const float person[8] = {0.0f, 0.5f, 0.7f, 0.9f, 0.6f, 0.9f, 0.9f, 0.5f};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(cfg.confList.conf[i], person[i]) << i;
    // Places behind the eight that were read stay 0 and do not get a default.
    for (int i = 8; i < kyvora::kConfListSize; ++i) EXPECT_EQ(cfg.confList.conf[i], 0.0f) << i;
    EXPECT_EQ(cfg.animalConfList.conf[0], 0.7f);
    EXPECT_EQ(cfg.animalConfList.conf[1], 0.0f);

    EXPECT_EQ(cfg.sceneThemeMaps.sceneCategoryPriority.size(), 33u);
    EXPECT_EQ(cfg.sceneThemeMaps.captureCapability.size(), 33u);
    EXPECT_EQ(cfg.sceneThemeMaps.themeCategoryPriority.size(), 14u);
    // Together with the sizes checked above, this loop shows that the map equals the built-in one.
    for (const auto& e : kyvora::LabelTables::DefaultScenePriority()) {
        EXPECT_EQ(cfg.sceneThemeMaps.sceneCategoryPriority.at(e.first), e.second) << e.first;
    }
    // These numbers are written out so that a wrong entry in the built-in table cannot pass just
    // because the fixture has the same one.
    EXPECT_EQ(cfg.sceneThemeMaps.sceneCategoryPriority.at(111), 10);
    EXPECT_EQ(cfg.sceneThemeMaps.captureCapability.at(18), 1);
    EXPECT_EQ(cfg.sceneThemeMaps.themeCategoryPriority.at(122), 4);
}

TEST(ConfigWalk, RootMustBeTheFirstElement) {
    const std::string full = FullConfig();
    const size_t rootAt = full.find("<KYParamConfig>");
    ASSERT_NE(rootAt, std::string::npos);
    // Cut off before the root, so that each row can put its own text in front of it.
    const std::string body = full.substr(rootAt);
    struct Row {
        const char* what;
        std::string xml;
        int32_t result;
    } rows[] = {
        {"declaration and comment first", "<?xml version=\"1.0\"?>\n<!-- c -->\n" + body, 1},
        {"misnamed root", Replace(Replace(body, "<KYParamConfig>", "<KyParamConfig>"), "</KYParamConfig>",
                                  "</KyParamConfig>"),
         0},
        {"another element first", "<Other/>\n" + body, 0},
    };
    for (const Row& r : rows) {
        KYParamConfig cfg;
        kytest::LogCapture cap;
        EXPECT_EQ(Walk(cfg, r.xml), r.result) << r.what;
        // The error line must appear exactly when the walk answers 0. In the second row the root
        // differs only in the case of one letter, so names are compared with their case.
        EXPECT_EQ(HasExact(cap, ANDROID_LOG_ERROR, "ReadConfigXml", 172, "load KYParamConfig config file fail!"),
                  r.result == 0)
            << r.what << "\n"
            << cap.Dump();
    }
}

TEST(ConfigWalk, AnyOrderExtraElementsFirstOfSameName) {
    std::string xml = FullConfig();
    // Move the basic section behind the scene section, reverse two keys,
    // add unknown elements and attributes, and a second section and key of
    // the same names with other values.
    const size_t b = xml.find("  <KyvoraBasicParams>");
    const std::string close = "</KyvoraBasicParams>\n";
    // The end lies behind the closing tag and its line break, so the section can be cut out and
    // put back as whole lines.
    const size_t e = xml.find(close) + close.size();
    std::string basic = xml.substr(b, e - b);
    // Must come before the other edits: b and e are positions in the unchanged text.
    xml.erase(b, e - b);
    basic = Replace(basic, "<simTimeMin>500</simTimeMin>", "<Unknown x=\"1\">7</Unknown><simTimeMin>600</simTimeMin>");
    // The key is taken out here and added again as 20000 behind all the others, so simTimeMin now
    // comes before simTimeMax with further keys between them.
    basic = Replace(basic, "<simTimeMax>10000</simTimeMax>", "");
    basic = Replace(basic, "</KyvoraBasicParams>",
                    "<simTimeMax>20000</simTimeMax><simTimeMin>1</simTimeMin></KyvoraBasicParams>");
    // Puts the moved section last, followed by a second one of the same name whose simTimeMin is
    // 2.
    xml = Replace(xml, "</KYParamConfig>",
                  basic + "<KyvoraBasicParams><simTimeMin>2</simTimeMin></KyvoraBasicParams><Extra/></KYParamConfig>");
    xml = Replace(xml, "<IntegrateInfoAlgoParams>", "<IntegrateInfoAlgoParams note=\"x\"><!-- tuned --><Extra>1</Extra>");

    KYParamConfig cfg;
    kytest::LogCapture cap;
    ASSERT_EQ(Walk(cfg, xml), 1) << cap.Dump();
    // The first match wins on both levels: 600 is the first key in the first section, 1 a later
    // key of that section, and 2 stands in the second section.
    EXPECT_EQ(cfg.basicParams.simTimeMin, 600);
    EXPECT_EQ(cfg.basicParams.simTimeMax, 20000);
    EXPECT_EQ(cfg.basicParams.hammingDisThd, 40);
    EXPECT_EQ(cfg.integrateInfoParams.actionClsNum, 8);
}

TEST(ConfigWalk, MissingKeyStopsItsSectionAndTheLoad) {
    KYParamConfig cfg;
    kytest::LogCapture cap;
    // clarityThdShot becomes 51 because the default 50 would not show whether the value came from
    // the file.
    const std::string xml = kytest::RemoveKey(SetKey(FullConfig(), "clarityThdShot", "51"), "clarityThdVideo");
    EXPECT_EQ(Walk(cfg, xml), 0);
    EXPECT_TRUE(HasMissing(cap, "clarityThdVideo")) << cap.Dump();
    // Keys before it hold file values, keys after it are not read.
    EXPECT_EQ(cfg.frameChooseCompParams.clarityThdShot, 51.0f);
    // The fields start at 0 and not at their defaults, here 40. After a failed walk the object is
    // a mix of file values and zeros, so it must not be used as a parameter set.
    EXPECT_EQ(cfg.frameChooseCompParams.faceClarityThdBack, 0.0f);
    EXPECT_EQ(cfg.frameChooseCompParams.sameSceneClarityThd, 0);
    // The later sections are not read.
    EXPECT_EQ(cfg.confList.conf[1], 0.0f);
    EXPECT_TRUE(cfg.sceneThemeMaps.sceneCategoryPriority.empty());
}

TEST(ConfigWalk, FrontNightKeysAreReadEarly) {
    // A missing nightLuxIndexThdFront stops the section before the static
    // thresholds of the back camera are read.
    KYParamConfig cfg;
    kytest::LogCapture cap;
    // nightExpoTimeThdFront is read before the missing key and holds its file value; the static
    // threshold comes after it and stays 0. Moving the front keys in the reading order breaks one
    // of the two checks.
    EXPECT_EQ(Walk(cfg, kytest::RemoveKey(FullConfig(), "nightLuxIndexThdFront")), 0);
    EXPECT_EQ(cfg.frameChooseCompParams.nightExpoTimeThdFront, 10000);
    EXPECT_EQ(cfg.frameChooseCompParams.staticPersonExpoTimeThdBack, 0);
    EXPECT_TRUE(HasMissing(cap, "nightLuxIndexThdFront")) << cap.Dump();
}

TEST(ConfigWalk, MissingSectionAndMapElement) {
    struct Row {
        // One name of each kind: an action list, a scene map and a parameter group. A missing map
        // fails the load, while a missing label inside a map is only skipped, as
        // MissingOrEmptyLabelIsSkipped shows.
        const char* name;
    } rows[] = {{"AnimalActionAssesmentAlgoParams"}, {"ThemeCategoryPriority"}, {"KyvoraBasicParams"}};
    for (const Row& r : rows) {
        KYParamConfig cfg;
        kytest::LogCapture cap;
        EXPECT_EQ(Walk(cfg, kytest::RemoveKey(FullConfig(), r.name)), 0) << r.name;
        EXPECT_TRUE(HasMissing(cap, r.name)) << cap.Dump();
    }
}

TEST(ConfigWalk, ValueTexts) {
    std::string xml = FullConfig();
    xml = SetKey(xml, "closenessThd", "0.5");
    xml = SetKey(xml, "simTimeMin", "12abc");
    // The entity is the character 6, so the text reads 600 once the parser has resolved it.
    xml = SetKey(xml, "simTimeMax", "&#54;00");
    xml = SetKey(xml, "hammingDisThd", "\n   33  \n");
    xml = SetKey(xml, "similarThd", "0.65xyz");
    xml = SetKey(xml, "symmetryScoreThd", "none");
    xml = SetKey(xml, "mainPersonNumMax", "<![CDATA[6]]>");
    KYParamConfig cfg;
    // A text that is no clean number does not fail the load: what can be read is used, and "none"
    // counts as 0.
    ASSERT_EQ(Walk(cfg, xml), 1);
    // An integer key takes the part before the point, so 0.5 becomes 0.
    EXPECT_EQ(cfg.frameChooseCompParams.closenessThd, 0);
    EXPECT_EQ(cfg.basicParams.simTimeMin, 12);
    EXPECT_EQ(cfg.basicParams.simTimeMax, 600);
    EXPECT_EQ(cfg.basicParams.hammingDisThd, 33);
    EXPECT_EQ(cfg.basicParams.similarThd, 0.65f);
    EXPECT_EQ(cfg.basicParams.symmetryScoreThd, 0.0f);
    // A CDATA block is text of the key like any other.
    EXPECT_EQ(cfg.integrateInfoParams.mainPersonNumMax, 6);
}

TEST(ConfigWalk, KeyWithoutTextFailsLikeMissing) {
    // In the last form the 5 belongs to a child element and not to the key itself, so the key
    // counts as having no text.
    for (const char* empty : {"<delSimThdAdd/>", "<delSimThdAdd></delSimThdAdd>", "<delSimThdAdd><x>5</x></delSimThdAdd>"}) {
        KYParamConfig cfg;
        kytest::LogCapture cap;
        EXPECT_EQ(Walk(cfg, Replace(FullConfig(), "<delSimThdAdd>5</delSimThdAdd>", empty)), 0) << empty;
        EXPECT_TRUE(HasMissing(cap, "delSimThdAdd")) << empty << cap.Dump();
        // Shows where the section stopped: this key is read before delSimThdAdd and has its value,
        // similarThd after it is still 0.
        EXPECT_EQ(cfg.basicParams.hammingDisThdAdd, 5);
        EXPECT_EQ(cfg.basicParams.similarThd, 0.0f);
    }
}

// ---- action lists -----------------------------------------------------------

std::string Actions(int n, float first = 0.11f) {
    // Entry i is first + 0.01 * i with the six decimals of to_string, so entry 2 is "0.130000" by
    // default. Neighbours differ, which makes a shifted place visible.
    std::string s;
    for (int i = 0; i < n; ++i) s += "<Action value=\"" + std::to_string(first + 0.01f * i) + "\"/>";
    return s;
}

// Elements beyond the count are ignored, too few fail the load, and a count of 0 needs none. 25 is
// the largest count accepted; 26 is refused in CountsOutsideTheListRoomAreRefused.
TEST(ConfigLists, CountTakesExactlyThatManyElements) {
    struct Row {
        int count;
        int elements;
        int32_t result;
    } rows[] = {{3, 8, 1}, {8, 10, 1}, {8, 8, 1}, {8, 7, 0}, {0, 0, 1}, {25, 25, 1}, {25, 24, 0}};
    for (const Row& r : rows) {
        std::string xml = SetKey(FullConfig(), "actionClsNum", std::to_string(r.count));
        xml = kytest::SetSection(xml, "ActionAssesmentAlgoParams", ListSection(Actions(r.elements)));
        KYParamConfig cfg;
        kytest::LogCapture cap;
        EXPECT_EQ(Walk(cfg, xml), r.result) << r.count << "/" << r.elements;
        for (int i = 0; i < kyvora::kConfListSize; ++i) {
            // The expected number goes through the same text with six decimals, because the direct
            // sum can differ from it in the last bits. Entries read before the missing one stay:
            // with 8/7 the places 0 to 6 are filled although the walk fails.
            const float want = (i < r.count && i < r.elements) ? std::strtof(std::to_string(0.11f + 0.01f * i).c_str(), nullptr) : 0.0f;
            EXPECT_EQ(cfg.confList.conf[i], want) << r.count << "/" << r.elements << " entry " << i;
        }
        EXPECT_EQ(HasExact(cap, ANDROID_LOG_ERROR, "ReadActionAssAlgoParams", 996, "get actionLv2Elt error!"),
                  r.result == 0)
            << cap.Dump();
    }
}

TEST(ConfigLists, PositionsCountEveryElementButNoComment) {
    // Four elements for a count of 4, with a comment among them. If the comment took a place, 0.75
    // would be pushed out of the list.
    const std::string inner =
        "<Action value=\"0.25\"/><!-- between --><Other value=\"0.9\"/><Action/>"
        "<Action value=\"0.75\" extra=\"1\">text</Action>";
    std::string xml = SetKey(FullConfig(), "actionClsNum", "4");
    xml = kytest::SetSection(xml, "ActionAssesmentAlgoParams", ListSection(inner));
    KYParamConfig cfg;
    kytest::LogCapture cap;
    ASSERT_EQ(Walk(cfg, xml), 1) << cap.Dump();
    EXPECT_EQ(cfg.confList.conf[0], 0.25f);
    EXPECT_EQ(cfg.confList.conf[1], 0.0f);  // another name takes the place
    EXPECT_EQ(cfg.confList.conf[2], 0.5f);  // Action without value
    EXPECT_EQ(cfg.confList.conf[3], 0.75f);
    // The log gives the position among the elements, here 2. An Action without a value gets 0.5
    // and does not fail the load.
    EXPECT_TRUE(HasExact(cap, ANDROID_LOG_ERROR, "ReadActionAssAlgoParams", 1003, "no param value: 2.")) << cap.Dump();
}

TEST(ConfigLists, AnimalListLines) {
    // The count asks for three elements and only two are there. Place 0 takes 0.5 with an error
    // line, and the walk fails only at the missing third element.
    std::string xml = SetKey(FullConfig(), "actionAnimalClsNum", "3");
    xml = kytest::SetSection(xml, "AnimalActionAssesmentAlgoParams", ListSection("<Action/><Action value=\"0.3\"/>"));
    KYParamConfig cfg;
    kytest::LogCapture cap;
    EXPECT_EQ(Walk(cfg, xml), 0);
    EXPECT_TRUE(HasExact(cap, ANDROID_LOG_ERROR, "ReadAnimalActionAssAlgoParams", 1026, "no param value: 0."))
        << cap.Dump();
    EXPECT_TRUE(HasExact(cap, ANDROID_LOG_ERROR, "ReadAnimalActionAssAlgoParams", 1019, "get actionLv2Elt error!"))
        << cap.Dump();
    EXPECT_EQ(cfg.animalConfList.conf[0], 0.5f);
    EXPECT_EQ(cfg.animalConfList.conf[1], 0.3f);
}

TEST(ConfigLists, CountsOutsideTheListRoomAreRefused) {
    struct Row {
        const char* key;
        const char* value;
    } rows[] = {{"actionClsNum", "26"}, {"actionClsNum", "-1"}, {"actionAnimalClsNum", "26"},
                {"actionAnimalClsNum", "99999999999"}};
    // Thirty elements are supplied, more than each count but the last asks for, so a count such as
    // 26 is refused for its own size and not for a lack of elements. The eleven-digit count is
    // clamped to INT32_MAX by the conversion and refused in the same way.
    for (const Row& r : rows) {
        std::string xml = SetKey(FullConfig(), r.key, r.value);
        xml = kytest::SetSection(xml, "ActionAssesmentAlgoParams", ListSection(Actions(30)));
        xml = kytest::SetSection(xml, "AnimalActionAssesmentAlgoParams", ListSection(Actions(30)));
        KYParamConfig cfg;
        kytest::LogCapture cap;
        EXPECT_EQ(Walk(cfg, xml), 0) << r.key << "=" << r.value;
        EXPECT_TRUE(HasMissing(cap, r.key)) << cap.Dump();
        // The section stops at the count: the next key is not read.
        EXPECT_EQ(cfg.integrateInfoParams.backAreaRatio, 0.0f);
        EXPECT_EQ(cfg.confList.conf[0], 0.0f);
    }
}

// ---- scene maps -------------------------------------------------------------

TEST(ConfigMaps, MissingOrEmptyLabelIsSkipped) {
    std::string xml = FullConfig();
    const size_t capAt = xml.find("<CaptureCapability>");
    ASSERT_NE(capAt, std::string::npos);
    // Drop "oldBuildings" and empty "cat" inside CaptureCapability only.
    std::string head = xml.substr(0, capAt);
    // Both maps use the same labels, so the edits are made only in the part that starts at
    // CaptureCapability.
    std::string tail = xml.substr(capAt);
    tail = Replace(tail, "<oldBuildings>1</oldBuildings>", "");
    tail = Replace(tail, "<cat>0</cat>", "<cat/>");
    KYParamConfig cfg;
    kytest::LogCapture cap;
    ASSERT_EQ(Walk(cfg, head + tail), 1) << cap.Dump();
    EXPECT_TRUE(HasMissing(cap, "oldBuildings")) << cap.Dump();
    EXPECT_TRUE(HasMissing(cap, "cat")) << cap.Dump();
    // Exactly the two changed labels are reported, and the walk still answers 1.
    EXPECT_EQ(cap.Find("config Value failure").size(), 2u) << cap.Dump();
    // Skipped means that there is no entry at all, not one with priority 0. That leaves 33 - 2 =
    // 31 entries, and id 18 is still in the other map with its 7.
    EXPECT_EQ(cfg.sceneThemeMaps.captureCapability.count(18), 0u);
    EXPECT_EQ(cfg.sceneThemeMaps.captureCapability.count(11), 0u);
    EXPECT_EQ(cfg.sceneThemeMaps.captureCapability.size(), 31u);
    EXPECT_EQ(cfg.sceneThemeMaps.sceneCategoryPriority.at(18), 7);
}

TEST(ConfigMaps, EachWalkStartsFromZero) {
    // A walk that fails after filling a map, then a walk of a text that lacks
    // one label and one list entry: nothing of the first walk remains.
    KYParamConfig cfg;
    std::string first = SetKey(FullConfig(), "blueSky", "99");
    // The first 0.9 of the fixture stands at place 3 of the person list.
    first = Replace(first, "<Action value=\"0.9\"/>", "<Action value=\"0.33\"/>");
    // The theme map is read after the lists and the scene map, so the first walk fails only when
    // those already hold 0.33 and 99.
    first = kytest::RemoveKey(first, "ThemeCategoryPriority");
    EXPECT_EQ(Walk(cfg, first), 0);
    EXPECT_EQ(cfg.sceneThemeMaps.sceneCategoryPriority.at(2), 99);
    EXPECT_EQ(cfg.confList.conf[3], 0.33f);

    std::string second = Replace(FullConfig(), "<blueSky>11</blueSky>", "");
    second = Replace(second, "<Action value=\"0.9\"/>", "<Other/>");
    EXPECT_EQ(Walk(cfg, second), 1);
    // Without clearing, the 99 of the first walk would still be here. The missing blueSky label
    // does not fail the second walk.
    EXPECT_EQ(cfg.sceneThemeMaps.sceneCategoryPriority.count(2), 0u);
    // An element with another name leaves its place unwritten, so the 0.33 would remain unless the
    // list is set to zero at the start of a walk.
    EXPECT_EQ(cfg.confList.conf[3], 0.0f);
    EXPECT_EQ(cfg.sceneThemeMaps.themeCategoryPriority.size(), 14u);
}

// ---- print-out --------------------------------------------------------------

class PrintParamsTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends the test early, so the switch does not stay on for later
    // tests.
    void TearDown() override { kyvora::GetCommonInternalSwitch().printLog.store(0); }
};

TEST_F(PrintParamsTest, OffWritesNothing) {
    KYParamConfig cfg;
    ASSERT_EQ(Walk(cfg, FullConfig()), 1);
    kyvora::GetCommonInternalSwitch().printLog.store(0);
    // Created after the walk, so that only lines of PrintParams can be counted.
    kytest::LogCapture cap;
    cfg.PrintParams();
    EXPECT_EQ(cap.Count(), 0u) << cap.Dump();
}

TEST_F(PrintParamsTest, OnWritesFourteenLinesAndTheList) {
    // Limits the print-out to three list entries; with the fixture's count of 8 there would be
    // eight.
    std::string xml = SetKey(FullConfig(), "actionClsNum", "3");
    xml = SetKey(xml, "simTimeMin", "700");
    xml = SetKey(xml, "faceScoreMin", "1.25");
    KYParamConfig cfg;
    ASSERT_EQ(Walk(cfg, xml), 1);
    kyvora::GetCommonInternalSwitch().printLog.store(1);
    kytest::LogCapture cap;
    cfg.PrintParams();
    // Each pair is the logged number and the text, in the order of writing. 1166 occurs three
    // times, once per list entry, and floats are printed with six decimals, so 1.25 appears as
    // 1.250000.
    const std::pair<int, const char*> want[] = {
        {1147, "KYParamConfig Params Print Start!"},
        {1148, "KYParamConfig - Basic >> simTimeMin: 700"},
        {1150, "KYParamConfig - IntegrateInfo >> facePosePitchRange: 20"},
        {1151, "KYParamConfig - IntegrateInfo >> facePoseYawRange: 20"},
        {1152, "KYParamConfig - IntegrateInfo >> facePoseRollRange: 30"},
        {1153, "KYParamConfig - IntegrateInfo >> actionClsNum: 3"},
        {1154, "KYParamConfig - IntegrateInfo >> mainPersonNumMax: 4"},
        {1156, "KYParamConfig - Composition >> nightExpoTimeThdBack: 10000"},
        {1157, "KYParamConfig - Composition >> nightLuxIndexThdBack: 310"},
        {1158, "KYParamConfig - Composition >> nightLuxIndexThdFront: 350"},
        {1160, "KYParamConfig - Composition >> actionPersonExpoTimeThd: 10101"},
        {1161, "KYParamConfig - Composition >> clarityThdBack: 60.000000"},
        {1162, "KYParamConfig - Composition >> faceClarityThdBack: 40.000000"},
        {1163, "KYParamConfig - Composition >> faceScoreMin: 1.250000"},
        {1166, "KYParamConfig - ActionAss >> confList: [0  0.000000]"},
        {1166, "KYParamConfig - ActionAss >> confList: [1  0.500000]"},
        {1166, "KYParamConfig - ActionAss >> confList: [2  0.700000]"},
    };
    const auto lines = cap.Lines();
    // Equal sizes are needed before the loop, which indexes want by the positions of the captured
    // lines.
    ASSERT_EQ(lines.size(), sizeof(want) / sizeof(want[0])) << cap.Dump();
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].msg, kytest::LogCapture::LinePrefix("PrintParams", want[i].first) + want[i].second);
        EXPECT_EQ(lines[i].prio, ANDROID_LOG_DEBUG);
        EXPECT_EQ(lines[i].tag, "KyvoraParamConfig");
    }
}

}  // namespace
