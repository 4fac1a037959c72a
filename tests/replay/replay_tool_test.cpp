// kyvora-replay end to end: the examples give the keepers, groups and best
// moments that their frames call for; bad input is refused with a message
// naming stream, line and field, exit code 2 and no output file; the options
// reach the library.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <set>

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

struct ExampleRun {
    ToolResult tool;
    json doc;
};

ExampleRun RunExample(const std::string& name, const TempDir& dir, std::vector<std::string> extra = {}) {
    ExampleRun r;
    const fs::path out = dir / (name + ".json");
    std::vector<std::string> args = {Example(name), "--json", out.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    r.tool = Replay(args, dir.path());
    if (fs::exists(out)) r.doc = json::parse(ReadText(out));
    return r;
}

std::vector<int> Keepers(const json& doc) {
    std::vector<int> k;
    for (const auto& f : doc["frames"])
        if (f["keeper"].get<bool>()) k.push_back(f["index"].get<int>());
    return k;
}

std::vector<std::vector<int>> Groups(const json& doc) {
    std::vector<std::vector<int>> g;
    for (const auto& grp : doc["groups"]) g.push_back(grp["frames"].get<std::vector<int>>());
    return g;
}

// ---- the examples -------------------------------------------------------------

struct ExampleCase {
    const char* name;
    std::vector<int> keepers;
    std::vector<std::vector<int>> groups;  // each in rank order, best first
    const char* chooseCls;                 // of every keeper
};

// family (parent 1 and child 2, both main persons in every frame):
//  - 0 child's eyes closed, 5 parent's eyes closed: the eyes rule makes the
//    group photo and the static portrait illegal, so nothing can be chosen;
//  - 1 parent's yaw 60 is outside the accepted pose (45): not decorous, the
//    same two checks fail;
//  - 2, 3, 4 are legal parent-and-child group photos: chosen as parentChild.
//  All keepers share mainPersonID 1, so the static similarity rule puts them
//  in one group without looking at the hashes. They are ranked by face score
//  (all GP_ChildAdult, so the automatic comparison asks the compare rules,
//  where the face scores differ by more than 0.15):
//  3 both smile (0.9), frontal, eyes open: 1 + 0.9 + 1 = 2.9 for each face;
//  2 parent smiles (0.85) = 2.85, child yaw 30 is accepted but not positive:
//    pose score (1 + (1 - 30/45) * 0.7 + 1) / 3 = 0.744, no smile: 1.744;
//    weighted by face area (594 / 1428): (2.85 + 0.416 * 1.744) / 1.416 = 2.53;
//  4 nobody smiles: 1 + 0 + 1 = 2.0. So 3, 2, 4; frame 3 is the best moment.
//
// jump (one person, JUMP confidences as the action recogniser gave them):
//  - 0, 5, 8 have the feet outside the picture (portrait type upper body) and
//    3 has the head outside (head point missing): JUMP needs a full body, so
//    the action is illegal and the sport frame is rejected;
//  - 1, 2, 4, 6, 7 show the whole body: chosen as jump with the confidence
//    as score (0.56, 0.95, 0.75, 0.7, 0.9).
//  Sport frames of one action class are near-duplicates while less than
//  500 ms apart: 2 (100 ms) and 4 (300 ms) join 1; 6 comes 1400 ms after 1
//  and opens a group that 7 (100 ms) joins. Within a group the action scores
//  differ by more than 0.15, so the higher score is better:
//  0.95 > 0.75 > 0.56 and 0.9 > 0.7.
//
// cat (one cat, no persons):
//  - 0, 1, 5, 6 show the cat's face from the front inside the centre region:
//    a legal static animal, chosen as animal;
//  - 2 the face is turned away (one side's key points not found): not
//    decorous, illegal; 3 the camera moves (gyro): the environment fails;
//    4 the face centre is beyond 5/6 of the width: no main animal.
//  Without main persons similarity is judged on the hashes: the cat moved by
//  3 pixels between 0 and 1 and by 2 between 5 and 6 (shifted hash distances
//  7 and 0, score above 0.8), while 5 sits far from 0 (distance 39; the
//  generator checks these distances). Within a pair the composition differs
//  by far less than its thresholds, so the clarity decides (difference
//  above 10): 1 (88) over 0 (70), 5 (80) over 6 (65).
const ExampleCase kExamples[] = {
    {"family", {2, 3, 4}, {{3, 2, 4}}, "parentChild"},
    {"jump", {1, 2, 4, 6, 7}, {{2, 4, 1}, {7, 6}}, "jump"},
    {"cat", {0, 1, 5, 6}, {{1, 0}, {5, 6}}, "animal"},
};

void PrintTo(const ExampleCase& c, std::ostream* os) { *os << c.name; }

class ReplayExampleTest : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ReplayExampleTest, KeepersGroupsAndBestMoments) {
    const ExampleCase& c = GetParam();
    TempDir dir;
    ExampleRun r = RunExample(c.name, dir);
    ASSERT_EQ(r.tool.exitCode, 0) << r.tool.err;
    EXPECT_EQ(Keepers(r.doc), c.keepers);
    EXPECT_EQ(Groups(r.doc), c.groups);
    std::set<int> best;
    for (const auto& g : c.groups) best.insert(g.front());
    for (const auto& f : r.doc["frames"]) {
        const int i = f["index"].get<int>();
        EXPECT_EQ(f["integrateRc"].get<int>(), 1) << "frame " << i;
        EXPECT_EQ(f["bestMoment"].get<bool>(), best.count(i) == 1) << "frame " << i;
        if (f["keeper"].get<bool>()) EXPECT_EQ(f["choose"]["chooseClsName"], c.chooseCls) << "frame " << i;
        else EXPECT_EQ(f["choose"]["chooseCls"], 0) << "frame " << i;
    }
    EXPECT_EQ(r.doc["summary"]["keepers"].get<size_t>(), c.keepers.size());
    EXPECT_EQ(r.doc["summary"]["bestMoments"].get<size_t>(), c.groups.size());
    const std::string summary = "frames " + std::to_string(r.doc["frames"].size()) + ", keepers " +
                                std::to_string(c.keepers.size()) + ", groups " + std::to_string(c.groups.size()) +
                                ", best moments " + std::to_string(c.groups.size());
    EXPECT_NE(r.tool.out.find(summary), std::string::npos) << r.tool.out;
}

INSTANTIATE_TEST_SUITE_P(Examples, ReplayExampleTest, ::testing::ValuesIn(kExamples),
                         [](const ::testing::TestParamInfo<ExampleCase>& i) { return std::string(i.param.name); });

// The jump scores are the recogniser's confidences, and the table shows one
// row a frame with the keeper's class and the best-moment mark.
TEST(ReplayTool, TableRowsMatchTheJsonDocument) {
    TempDir dir;
    ExampleRun r = RunExample("jump", dir);
    ASSERT_EQ(r.tool.exitCode, 0) << r.tool.err;
    const float scores[] = {0.56f, 0.95f, 0.75f, 0.7f, 0.9f};
    const int keepers[] = {1, 2, 4, 6, 7};
    for (int k = 0; k < 5; ++k) {
        const json& f = r.doc["frames"][keepers[k]];
        EXPECT_EQ(f["choose"]["score"].get<float>(), scores[k]);
        EXPECT_EQ(f["integrateInfo"]["actionCls"], 1);  // JUMP
        EXPECT_EQ(f["integrateInfo"]["isActionPersonLegal"], 1);
        EXPECT_EQ(f["integrateInfo"]["confList"].size(), 8u);
    }
    std::istringstream table(r.tool.out);
    std::string line;
    std::getline(table, line);
    EXPECT_NE(line.find("chooseCls"), std::string::npos);
    int rows = 0;
    while (std::getline(table, line) && line.rfind("frames ", 0) != 0) {
        std::istringstream row(line);
        int index = 0, fileLine = 0;
        long long timeMs = 0;
        std::string keep, cls, score, scene, autoCls, dist, group, rank, best;
        row >> index >> fileLine >> timeMs >> keep >> cls >> score >> scene >> autoCls >> dist >> group >> rank >> best;
        const json& f = r.doc["frames"][index];
        EXPECT_EQ(index, rows);
        EXPECT_EQ(fileLine, rows + 1);
        EXPECT_EQ(timeMs, f["frameTimeMs"].get<long long>());
        EXPECT_EQ(keep, f["keeper"].get<bool>() ? "yes" : "no");
        EXPECT_EQ(cls, f["choose"]["chooseClsName"].get<std::string>());
        EXPECT_EQ(best == "*", f["bestMoment"].get<bool>()) << line;
        EXPECT_EQ(group, f["group"].is_null() ? "-" : std::to_string(f["group"].get<int>())) << line;
        EXPECT_NE(line.find(f["why"].get<std::string>()), std::string::npos) << line;
        ++rows;
    }
    EXPECT_EQ(rows, 9);
    EXPECT_NE(r.tool.out.find("time per frame"), std::string::npos);
}

TEST(ReplayTool, JsonCarriesTheRecordFieldsByName) {
    TempDir dir;
    ExampleRun r = RunExample("family", dir);
    ASSERT_EQ(r.tool.exitCode, 0) << r.tool.err;
    EXPECT_EQ(r.doc["stream"], Example("family"));
    EXPECT_EQ(r.doc["options"]["sceneMode"], 72);
    const json& info = r.doc["frames"][3]["integrateInfo"];
    EXPECT_EQ(info["width"], 240);
    EXPECT_EQ(info["height"], 180);
    EXPECT_EQ(info["mainPersonCnt"], 2);
    EXPECT_EQ(info["isGPForParentChildLegal"], 1);
    EXPECT_EQ(info["autoCls"], 16);      // GP_ChildAdult
    EXPECT_EQ(info["sceneCls"], 107);    // "child" ranks before "people"
    EXPECT_NEAR(info["faceScore"].get<float>(), 2.9f, 1e-5);
    EXPECT_EQ(info["aHash"].get<std::string>().size(), 144u);
    EXPECT_EQ(r.doc["frames"][3]["group"], 1);
    EXPECT_EQ(r.doc["frames"][3]["rank"], 1);
    EXPECT_TRUE(r.doc["frames"][0]["group"].is_null());
    // The frames after a group's first were compared with its latest member
    // (the default policy).
    EXPECT_EQ(r.doc["options"]["group"], "last");
    EXPECT_TRUE(r.doc["frames"][4]["similarity"]["isSimilar"].get<bool>());
    EXPECT_EQ(r.doc["frames"][4]["similarity"]["similarTo"], 3);
    EXPECT_TRUE(r.doc["frames"][2]["similarity"].is_null());
}

// ---- bad input ------------------------------------------------------------------

const char* const kGoodLine = R"({"frameTimeMs": 1000, "thumbnail": "ok.pgm"})";

std::string Pgm(int w, int h, int maxval) {
    std::string s = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n" + std::to_string(maxval) + "\n";
    s.append(static_cast<size_t>(w * h * (maxval > 255 ? 2 : 1)), '\x40');
    return s;
}

void WritePng(const fs::path& p, int w, int h, png_uint_32 format) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(w);
    img.height = static_cast<png_uint_32>(h);
    img.format = format;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 7);
    ASSERT_NE(png_image_write_to_file(&img, p.c_str(), 0, px.data(), 0, nullptr), 0);
}

// A PNG whose header says 16-bit gray; the tool refuses it from the header.
std::string Png16Header() {
    std::string s("\x89PNG\r\n\x1a\n", 8);
    s += std::string("\0\0\0\x0d", 4) + "IHDR";
    s += std::string("\0\0\0\x18\0\0\0\x18", 8);  // 24 x 24
    s += std::string("\x10\0\0\0\0", 5);          // depth 16, gray
    s += std::string("\0\0\0\0", 4);              // CRC (not checked before the refusal)
    return s;
}

struct BadCase {
    const char* name;
    std::string line;   // line 2 of the stream
    std::string field;  // expected field in the message ("" for a malformed line)
    std::string text;   // expected part of the message
};

std::string Persons(int n) {
    std::string s = R"({"thumbnail": "ok.pgm", "object": {"person": [)";
    for (int i = 0; i < n; ++i) s += std::string(i ? ", " : "") + "{\"personID\": " + std::to_string(i) + "}";
    return s + "]}}";
}

const BadCase kBadCases[] = {
    {"UnknownField", R"({"thumbnail": "ok.pgm", "clarty": 80})", "clarty", "unknown field"},
    {"UnknownNestedField", R"({"thumbnail": "ok.pgm", "object": {"person": [{"personID": 1, "faceBx": [1, 2, 3, 4]}]}})",
     "object.person[0].faceBx", "unknown field"},
    {"StringForInteger", R"({"thumbnail": "ok.pgm", "exposureTime": "fast"})", "exposureTime",
     "expected a 32-bit integer, got a string"},
    {"FractionForInteger", R"({"thumbnail": "ok.pgm", "angle": 90.5})", "angle", "expected a 32-bit integer"},
    {"IntegerOutOfRange", R"({"thumbnail": "ok.pgm", "exposureTime": 3000000000})", "exposureTime",
     "value 3000000000 is outside the range of a 32-bit integer"},
    {"StringForFlag", R"({"thumbnail": "ok.pgm", "isGyroMove": "yes"})", "isGyroMove", "expected true or false"},
    {"ObjectForNumber", R"({"thumbnail": "ok.pgm", "clarity": {"v": 1}})", "clarity", "expected a number"},
    {"TooManyPersons", Persons(11), "object.person", "11 entries, the record has room for 10"},
    {"TooManySceneLabels", R"({"thumbnail": "ok.pgm", "scene": [2, 3, 4, 5, 6, 7]})", "scene",
     "6 entries, the record has room for 5"},
    {"TooManyKeyPoints",
     R"({"thumbnail": "ok.pgm", "object": {"person": [{"bodyKPoints": [[1,1,1],[1,1,1],[1,1,1],[1,1,1],[1,1,1],[1,1,1],[1,1,1],[1,1,1],[1,1,1],[1,1,1],[1,1,1],[1,1,1],[1,1,1],[1,1,1],[1,1,1]]}]}})",
     "object.person[0].bodyKPoints", "15 entries, the record has room for 14"},
    {"TooManyActions",
     R"({"thumbnail": "ok.pgm", "action": {"isSport": true, "entry": [{},{},{},{},{},{},{},{},{},{},{}]}})",
     "action.entry", "11 entries, the record has room for 10"},
    {"CountDisagrees", R"({"thumbnail": "ok.pgm", "object": {"personCnt": 2, "person": [{"personID": 1}]}})",
     "object.personCnt", "count 2 does not match the 1 entries"},
    {"BoxX2BelowX1", R"({"thumbnail": "ok.pgm", "object": {"person": [{"faceBox": [50, 10, 40, 30]}]}})",
     "object.person[0].faceBox", "x2 40 is below x1 50"},
    {"BoxY2BelowY1", R"({"thumbnail": "ok.pgm", "object": {"animal": [{"bodyBox": {"x1": 1, "y1": 20, "x2": 5, "y2": 4}}]}})",
     "object.animal[0].bodyBox", "y2 4 is below y1 20"},
    {"ShortBox", R"({"thumbnail": "ok.pgm", "object": {"other": [{"box": [1, 2, 3]}]}})", "object.other[0].box",
     "a box needs 4 values"},
    {"UnknownSceneLabel", R"({"thumbnail": "ok.pgm", "scene": [{"label": "beach"}]})", "scene[0].label",
     "unknown scene label \"beach\""},
    {"MissingImage", R"({"thumbnail": "missing.pgm"})", "thumbnail", "cannot open"},
    {"SixteenBitPgm", R"({"thumbnail": "deep.pgm"})", "thumbnail", "not an 8-bit image (PGM maxval 65535)"},
    {"SixteenBitPng", R"({"thumbnail": "deep.png"})", "thumbnail", "not an 8-bit image (PNG bit depth 16)"},
    {"ColourPng", R"({"thumbnail": "rgb.png"})", "thumbnail", "not a grayscale image"},
    {"TruncatedPgm", R"({"thumbnail": "short.pgm"})", "thumbnail", "truncated PGM file"},
    {"NotAnImage", R"({"thumbnail": "notes.txt"})", "thumbnail", "not a PGM (P5) or PNG image"},
    // Only a regular file is read, and no more than its header's size says.
    {"ThumbnailIsADevice", R"({"thumbnail": "/dev/zero"})", "thumbnail",
     "not a regular file (a device, FIFO or socket): '/dev/zero'"},
    {"ThumbnailIsAFifo", R"({"thumbnail": "fifo"})", "thumbnail", "not a regular file (a device, FIFO or socket)"},
    {"PgmWithBytesAfterTheRaster", R"({"thumbnail": "long.pgm"})", "thumbnail",
     "PGM file has 1048576 bytes after its 24 x 24 raster"},
    {"PngLargerThanItsSize", R"({"thumbnail": "long.png"})", "thumbnail",
     "PNG file larger than a 24 x 24 image can be"},
    {"WidthDisagrees", R"({"thumbnail": "ok.pgm", "width": 30})", "width", "width 30 differs from the thumbnail's 24"},
    {"FieldGivenTwice", R"({"thumbnail": "ok.pgm", "object": {"person": [{"yaw": 5, "yaw": 50}]}})", "yaw",
     "field given twice"},
    {"MalformedLine", R"({"frameTimeMs": 1000,)", "", "malformed line"},
    {"NumberBeyondDouble", R"({"thumbnail": "ok.pgm", "clarity": 1e400})", "clarity",
     "number 1e400 is beyond the range of a double"},
    {"UnknownSceneId", R"({"thumbnail": "ok.pgm", "scene": [99]})", "scene[0]", "unknown scene class id 99"},
    {"ThumbnailIsADirectory", R"({"thumbnail": "adir"})", "thumbnail", "cannot read '"},
    {"WidthWithoutThumbnail", R"({"width": 24})", "thumbnail", "missing: the frame gives a width but no thumbnail"},
    {"LabelNotBoolean", R"({"thumbnail": "ok.pgm", "label": {"keep": 1}})", "label.keep", "expected true or false"},
    {"LabelUnknownPart", R"({"thumbnail": "ok.pgm", "label": {"keep": true, "sharp": true}})", "label.sharp",
     "unknown field"},
    {"NotAnObject", R"([1, 2, 3])", "frame", "expected an object, got an array"},
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class ReplayBadInputTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(ReplayBadInputTest, NamesStreamLineAndFieldAndWritesNothing) {
    const BadCase& c = GetParam();
    TempDir dir;
    WriteText(dir / "ok.pgm", Pgm(24, 24, 255));
    WriteText(dir / "deep.pgm", Pgm(24, 24, 65535));
    WriteText(dir / "short.pgm", Pgm(24, 24, 255).substr(0, 100));
    WriteText(dir / "deep.png", Png16Header());
    WritePng(dir / "rgb.png", 24, 24, PNG_FORMAT_RGB);
    WriteText(dir / "notes.txt", "just text\n");
    fs::create_directories(dir / "adir");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    WriteText(dir / "long.pgm", Pgm(24, 24, 255) + std::string(1 << 20, '\0'));
    WritePng(dir / "long.png", 24, 24, PNG_FORMAT_GRAY);
    WriteText(dir / "long.png", ReadText(dir / "long.png") + std::string(2 << 20, '\0'));
    const fs::path stream = dir / "s.jsonl";
    WriteText(stream, std::string(kGoodLine) + "\n" + c.line + "\n" + kGoodLine + "\n");
    const fs::path out = dir / "out.json";
    const size_t filesBefore = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());

    ToolResult r = Replay({stream.string(), "--json", out.string()}, dir.path());

    EXPECT_EQ(r.exitCode, 2);
    const std::string where = stream.string() + ":2: " + (c.field.empty() ? "" : c.field + ": ");
    EXPECT_NE(r.err.find(where + c.text), std::string::npos) << "expected '" << where << c.text << "' in\n" << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_FALSE(fs::exists(out));
    // No temporary output either.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), filesBefore);
}

INSTANTIATE_TEST_SUITE_P(Classes, ReplayBadInputTest, ::testing::ValuesIn(kBadCases),
                         [](const ::testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

TEST(ReplayTool, BadInputLeavesAnEarlierOutputFileAlone) {
    TempDir dir;
    WriteText(dir / "ok.pgm", Pgm(24, 24, 255));
    WriteText(dir / "s.jsonl", std::string(kGoodLine) + "\n{\"clarity\": true}\n");
    WriteText(dir / "out.json", "earlier run\n");
    ToolResult r = Replay({(dir / "s.jsonl").string(), "--json", (dir / "out.json").string()}, dir.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(ReadText(dir / "out.json"), "earlier run\n");
}

TEST(ReplayTool, MissingStreamAndBadOptionsExitWith2) {
    TempDir dir;
    EXPECT_EQ(Replay({(dir / "none.jsonl").string()}, dir.path()).exitCode, 2);
    ToolResult isDir = Replay({dir.path().string()}, dir.path());
    EXPECT_EQ(isDir.exitCode, 2);
    EXPECT_NE(isDir.err.find("is a directory"), std::string::npos) << isDir.err;
    EXPECT_EQ(Replay({}, dir.path()).exitCode, 2);
    EXPECT_EQ(Replay({Example("cat"), "--scene-mode", "many"}, dir.path()).exitCode, 2);
    EXPECT_EQ(Replay({Example("cat"), "--prop", "vendor.Kyvora.printLog"}, dir.path()).exitCode, 2);
    EXPECT_EQ(Replay({Example("cat"), "--log", "loud"}, dir.path()).exitCode, 2);
    EXPECT_EQ(Replay({Example("cat"), "--config", (dir / "none.xml").string()}, dir.path()).exitCode, 2);
}

// An output that cannot be written fails the run (exit 1) and leaves no
// temporary file behind: here the output path is a directory, so the final
// rename fails after the temporary file was written.
TEST(ReplayTool, UnwritableJsonOutput) {
    TempDir dir;
    fs::create_directories(dir / "out");
    ToolResult r = Replay({Example("cat"), "--json", (dir / "out").string()}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_directory(dir / "out"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    ToolResult missing = Replay({Example("cat"), "--json", (dir / "nodir" / "o.json").string()}, dir.path());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot create a temporary file beside"), std::string::npos) << missing.err;
}

// An 8-bit gray PNG thumbnail works like a PGM; its size becomes the frame's.
TEST(ReplayTool, GrayPngThumbnail) {
    TempDir dir;
    WritePng(dir / "g.png", 40, 30, PNG_FORMAT_GRAY);
    WriteText(dir / "s.jsonl", R"({"frameTimeMs": 5, "thumbnail": "g.png"})" "\n");
    ToolResult r = Replay({(dir / "s.jsonl").string(), "--json", (dir / "o.json").string()}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    json doc = json::parse(ReadText(dir / "o.json"));
    EXPECT_EQ(doc["frames"][0]["integrateRc"], 1);
    EXPECT_EQ(doc["frames"][0]["integrateInfo"]["width"], 40);
    EXPECT_EQ(doc["frames"][0]["integrateInfo"]["height"], 30);
}

// PGM headers may carry comments; CRLF line ends and blank lines in the
// stream are accepted (line numbers still count every line).
TEST(ReplayTool, PgmCommentsCrlfAndBlankLines) {
    TempDir dir;
    std::string pgm = "P5\n# made by hand\n32 # width\n20\n255\n";
    pgm.append(32 * 20, '\x60');
    WriteText(dir / "c.pgm", pgm);
    WriteText(dir / "s.jsonl", "{\"thumbnail\": \"c.pgm\"}\r\n\r\n{\"thumbnail\": \"c.pgm\", \"frameTimeMs\": 40}\r\n");
    ToolResult r = Replay({(dir / "s.jsonl").string(), "--json", (dir / "o.json").string()}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    json doc = json::parse(ReadText(dir / "o.json"));
    ASSERT_EQ(doc["frames"].size(), 2u);
    EXPECT_EQ(doc["frames"][1]["line"], 3);
    EXPECT_EQ(doc["frames"][0]["integrateInfo"]["width"], 32);
    EXPECT_EQ(doc["frames"][0]["integrateInfo"]["height"], 20);
}

// A frame the library refuses is reported, not hidden: without a thumbnail
// the average hash cannot be computed, the engine fails the frame and
// KyAlgoIntegrateInfo answers -3.
TEST(ReplayTool, RefusedFrameIsReportedInTheTable) {
    TempDir dir;
    WriteText(dir / "ok.pgm", Pgm(24, 24, 255));
    WriteText(dir / "s.jsonl", std::string("{\"frameTimeMs\": 1}\n") + kGoodLine + "\n");
    ToolResult r = Replay({(dir / "s.jsonl").string(), "--json", (dir / "o.json").string()}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("(KyAlgoIntegrateInfo answered -3)"), std::string::npos) << r.out;
    json doc = json::parse(ReadText(dir / "o.json"));
    EXPECT_EQ(doc["frames"][0]["integrateRc"], -3);
    EXPECT_FALSE(doc["frames"][0]["keeper"].get<bool>());
    EXPECT_EQ(doc["frames"][1]["integrateRc"], 1);
}

// ---- options ----------------------------------------------------------------------

TEST(ReplayTool, PrintLogPropertyGivesTheLibraryTraces) {
    TempDir dir;
    const std::string trace = "Kyvora_IntegrateInfo<228>: ";  // the record line, debug only
    ToolResult quiet = Replay({Example("cat")}, dir.path());
    ASSERT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err.find(trace), std::string::npos);
    ToolResult loud = Replay({Example("cat"), "--prop", "vendor.Kyvora.printLog=1"}, dir.path());
    ASSERT_EQ(loud.exitCode, 0);
    EXPECT_NE(loud.err.find(trace), std::string::npos);
    EXPECT_EQ(loud.out, quiet.out.substr(0, quiet.out.find("time per frame")) +
                            loud.out.substr(loud.out.find("time per frame")));
    // --log none silences even the traces.
    ToolResult silent = Replay({Example("cat"), "--prop", "vendor.Kyvora.printLog=1", "--log", "none"}, dir.path());
    EXPECT_TRUE(silent.err.empty()) << silent.err;
}

TEST(ReplayTool, HelpShowsExamples) {
    TempDir dir;
    ToolResult r = Replay({"--help"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("Examples:"), std::string::npos);
    EXPECT_NE(r.out.find("--config"), std::string::npos);
}

// ---- --config -----------------------------------------------------------------------

std::string TuningConfig() { return ReadText(std::string(KYVORA_SOURCE_DIR) + "/examples/tuning/KYConfig_AC.xml"); }

std::string WithValue(std::string xml, const std::string& key, const std::string& value) {
    const std::string open = "<" + key + ">";
    const size_t a = xml.find(open);
    const size_t b = xml.find("</" + key + ">", a);
    if (a == std::string::npos || b == std::string::npos) return xml;
    return xml.replace(a + open.size(), b - a - open.size(), value);
}

TEST(ReplayConfig, DefaultValuesFileChangesNothing) {
    TempDir dir;
    WriteText(dir / "KYConfig.xml", TuningConfig());
    TempDir tmp;
    ExampleRun plain = RunExample("family", dir);
    ToolResult r = Replay({Example("family"), "--config", (dir / "KYConfig.xml").string(), "--log", "info", "--json",
                           (dir / "c.json").string()},
                          dir.path(), {"TMPDIR=" + tmp.path().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Load xml success!"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("/odm/etc/camera/semanticEngine/Kyvora/KYConfig_AC.xml"), std::string::npos);
    json doc = json::parse(ReadText(dir / "c.json"));
    EXPECT_EQ(Keepers(doc), Keepers(plain.doc));
    EXPECT_EQ(Groups(doc), Groups(plain.doc));
    // The temporary device root is gone again.
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// mainPersonNumMaxGP 1 forbids every group photo: the family frames 2, 3 and
// 4 are then chosen as two-person static portraits (they are legal static
// portraits: eyes open, poses accepted, no bystanders), scored by their face
// score, which also ranks them as before.
TEST(ReplayConfig, ThresholdChangeChangesTheAnswer) {
    TempDir dir;
    WriteText(dir / "KYConfig.xml", WithValue(TuningConfig(), "mainPersonNumMaxGP", "1"));
    ToolResult r = Replay({Example("family"), "--config", (dir / "KYConfig.xml").string(), "--json",
                           (dir / "c.json").string()},
                          dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    json doc = json::parse(ReadText(dir / "c.json"));
    EXPECT_EQ(Keepers(doc), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(Groups(doc), (std::vector<std::vector<int>>{{3, 2, 4}}));
    for (int i : {2, 3, 4}) {
        const json& f = doc["frames"][i];
        EXPECT_EQ(f["choose"]["chooseClsName"], "persons");
        EXPECT_EQ(f["integrateInfo"]["isGPForParentChildLegal"], 0);
        EXPECT_EQ(f["choose"]["score"].get<float>(), f["integrateInfo"]["faceScore"].get<float>());
    }
}

// An encrypted file is read through the decrypt library placed in the device
// root; it gives the same answer as the plain file.
TEST(ReplayConfig, EncryptedFileThroughTheDecryptLibrary) {
    TempDir dir;
    WriteText(dir / "plain.xml", WithValue(TuningConfig(), "mainPersonNumMaxGP", "1"));
    const std::string key = (dir / "k.key").string();
    ASSERT_EQ(replaytest::Run({KYVORA_CONFIG_TOOL_PATH, "keygen", key}, dir.path()).exitCode, 0);
    ASSERT_EQ(replaytest::Run({KYVORA_CONFIG_TOOL_PATH, "encrypt", "--key", key, (dir / "plain.xml").string(),
                               (dir / "enc.xml").string()},
                              dir.path())
                  .exitCode,
              0);
    ToolResult r = Replay({Example("family"), "--config", (dir / "enc.xml").string(), "--decrypt-lib",
                           KYVORA_QUILLET_PATH, "--log", "info", "--json", (dir / "c.json").string()},
                          dir.path(), {"QUILLET_KEY_FILE=" + key});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("GetrQuilletInterface Sucess."), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Load noEncypt xml"), std::string::npos) << r.err;
    json doc = json::parse(ReadText(dir / "c.json"));
    EXPECT_EQ(doc["frames"][3]["choose"]["chooseClsName"], "persons");
    EXPECT_EQ(Keepers(doc), (std::vector<int>{2, 3, 4}));
}

// Scene modes other than 72 read the NN file.
TEST(ReplayConfig, OtherSceneModesReadTheNNFile) {
    TempDir dir;
    WriteText(dir / "KYConfig.xml", TuningConfig());
    ToolResult r = Replay({Example("cat"), "--scene-mode", "99", "--config", (dir / "KYConfig.xml").string(), "--log",
                           "info"},
                          dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("/odm/etc/camera/semanticEngine/Kyvora/KYConfig_NN.xml"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Load xml success!"), std::string::npos);
}

// ---- leaks ---------------------------------------------------------------------------

// The whole tool under valgrind on one example, with the thumbnail copies of
// isDump on as well: no definite leak, no bad read.
TEST(ReplayTool, NoLeakUnderValgrind) {
    if (std::string(KYVORA_VALGRIND).empty()) GTEST_SKIP() << "valgrind not found";
    TempDir dir;
    ToolResult r = replaytest::Run({KYVORA_VALGRIND, "--leak-check=full", "--errors-for-leak-kinds=definite",
                                    "--error-exitcode=99", KYVORA_REPLAY_PATH, Example("jump"), "--json",
                                    (dir / "o.json").string(), "--log", "none", "--prop", "vendor.Kyvora.isDump=1"},
                                   dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
