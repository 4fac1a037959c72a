// The shared label-file reader (tools/hostcore/LabelFile.h).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "LabelFile.h"

namespace {

// Describes a stream of three frames for the label files to be checked against. The third has no
// thumbnail, so a label that names one for it has to be refused.
replay::LabelTarget Target() {
    replay::LabelTarget t;
    // The label files name only stream.jsonl and are still accepted, so the directory part is not
    // compared.
    t.stream = "/data/shots/stream.jsonl";
    t.frames = 3;
    t.frameTimeMs = {1000, 1150, 1300};
    t.thumbnails = {"f00.pgm", "f01.pgm", ""};
    return t;
}

std::string File(const std::string& name, const std::string& text) {
    const std::string p = testing::TempDir() + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which writes the text out
    // before the path is returned.
    std::ofstream(p) << text;
    return p;
}

TEST(TuneLabels, ReadsFramesRunsAndChecksTheStream) {
    const std::string p = File("ok.labels",
                               "{\"stream\": \"stream.jsonl\", \"frames\": 3}\n"
                               "\n"
                               "{\"frame\": 2, \"keep\": false}\n"
                               "{\"frame\": 0, \"best\": true, \"run\": 4, \"frameTimeMs\": 1000, \"thumbnail\": "
                               "\"f00.pgm\"}\n");
    // The file labels frame 2 before frame 0 and has a blank line. The result has one entry per
    // stream frame, placed by frame index and not by line order.
    const std::vector<replay::FrameLabel> l = replay::ReadLabelFile(p, Target());
    ASSERT_EQ(l.size(), 3u);
    // The line gives only best, and keep follows from it.
    EXPECT_TRUE(l[0].present && l[0].keep && l[0].best);
    EXPECT_EQ(l[0].run, 4);
    EXPECT_FALSE(l[1].present);
    EXPECT_TRUE(l[2].present);
    EXPECT_FALSE(l[2].keep);
    EXPECT_EQ(l[2].run, -1);
}

TEST(TuneLabels, RefusesWithLineAndReason) {
    // Each text breaks one rule, and the expected words are a part of the message. Where they
    // begin with :1: or :2:, the reported line number is checked too.
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"{\"frame\": 3, \"keep\": true}\n", ":1: frame 3 does not exist"},
        {"{\"frame\": -1, \"keep\": true}\n", "frame: must be a frame index"},
        {"{\"keep\": true}\n", "frame: missing"},
        {"{\"frame\": 0}\n", "keep: missing"},
        {"{\"frame\": 0, \"keep\": \"yes\"}\n", "keep: must be true or false"},
        {"{\"frame\": 0, \"keep\": false, \"best\": true}\n", "a best frame is a frame to keep"},
        {"{\"frame\": 0, \"keep\": true}\n{\"frame\": 0, \"keep\": false}\n", ":2: frame 0 is labelled twice"},
        {"{\"frame\": 0, \"keep\": true, \"colour\": 2}\n", "unknown field colour"},
        {"{\"stream\": \"other.jsonl\"}\n", "the labels are for stream other.jsonl, not stream.jsonl"},
        {"{\"stream\": \"stream.jsonl\", \"frames\": 9}\n", "a stream of 9 frames"},
        {"{\"frame\": 1, \"keep\": true, \"frameTimeMs\": 1300}\n", "a label file for another stream?"},
        {"{\"frame\": 2, \"keep\": true, \"thumbnail\": \"f02.pgm\"}\n", "shows no thumbnail"},
        {"{\"frame\": 0, \"keep\": true, \"run\": 1.5}\n", "run: must be a run number"},
        {"[1, 2]\n", "not a JSON object"},
        {"{\"frame\": 0,\n", "not a JSON object"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string p = File("bad" + std::to_string(n++) + ".labels", c.text);
        try {
            replay::ReadLabelFile(p, Target());
            // Reaching this line means no exception was thrown. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << c.text << " accepted";
        } catch (const replay::LabelError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.text << " -> " << e.what();
            // rfind with position 0 can match only at the start of the message, so this is a
            // prefix test.
            EXPECT_EQ(std::string(e.what()).rfind(p, 0), 0u) << "the message starts with the file: " << e.what();
        }
    }
    // An unreadable file raises the same exception type as bad content, so callers need a single
    // handler.
    EXPECT_THROW(replay::ReadLabelFile(testing::TempDir() + "/no-such.labels", Target()), replay::LabelError);
}

}  // namespace
