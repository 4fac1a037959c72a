// kyvora-fuzz-seeds: writes the seed corpora of the fuzz targets.
//
//   kyvora-fuzz-seeds --seeds DIR   DIR/{integrate,questions,config_bytes,config_file}/ and DIR/config.dict
#include <kyvora/kyvora.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "FuzzCommon.h"
#include "support/ConfigTemplate.h"
#include "support/SampleFrames.h"

namespace {

// Writes seeds in the byte layouts the fuzz targets parse, so a change to a target's input layout
// has to be repeated here. Seeds works in stages: sample frames with their confidence lists, pairs
// of integrated records, configuration documents, edit scripts, and last a dictionary of element
// names. The first write that fails ends the run with 1, leaving the files already written in
// place.
bool WriteFile(const std::string& path, const void* data, size_t n) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(data, 1, n, f) == n;
    // The close comes first in the condition so that the file is closed even after a short write.
    // It also counts as a failure itself, since buffered data may only reach the disk then.
    return std::fclose(f) == 0 && ok;
}

int Seeds(const std::string& dir) {
    kytest::QuietLogs();
    // The empty suffix comes first because the subdirectories need DIR to exist. Results are
    // ignored: an existing directory is fine, and a missing one shows up as a failed write.
    for (const char* sub : {"", "/integrate", "/questions", "/config_bytes", "/config_file"})
        mkdir((dir + sub).c_str(), 0755);
    auto frames = kysample::MakeSampleFrames();
    int n = 0;

    // Frame target: control bytes, the record, the confidence lists in entry order.
    const uint8_t variants[] = {kyfuzz::kAskQuestions, kyfuzz::kAskQuestions | kyfuzz::kModeNN,
                                kyfuzz::kAskQuestions | kyfuzz::kPrintLog | kyfuzz::kIsDump | kyfuzz::kShutterLag,
                                kyfuzz::kWithholdThumbnail | kyfuzz::kIsDump};
    for (const auto& f : frames) {
        // The size in bytes equals the number of variants only because the elements are uint8_t.
        // Eight frames with four variants give 32 seeds.
        for (size_t v = 0; v < sizeof(variants); ++v) {
            // After the flags come the two luma pattern bytes and the extra byte. 0x1b gives a
            // slope of 3 in both directions, and 0x35 a checkerboard of 6-pixel blocks that adds
            // 48.
            std::vector<uint8_t> bytes = {variants[v], 0x1b, 0x35, 0x02};
            const uint8_t* rec = reinterpret_cast<const uint8_t*>(&f->in);
            // The pointer bytes copied here mean nothing in another process; the target overwrites
            // them with its own buffers.
            bytes.insert(bytes.end(), rec, rec + sizeof(AlgoInput));
            // Person lists must precede animal lists, because AttachBuffers draws its floats in
            // that order. The jump frame adds 2 * 8 floats, 64 bytes.
            for (const auto* lists : {&f->personConf, &f->animalConf})
                for (const auto& l : *lists) {
                    const uint8_t* p = reinterpret_cast<const uint8_t*>(l.data());
                    bytes.insert(bytes.end(), p, p + l.size() * sizeof(float));
                }
            if (!WriteFile(dir + "/integrate/" + f->name + "-" + std::to_string(v), bytes.data(), bytes.size())) return 1;
            ++n;
        }
    }

    // Questions target: pairs of integrated records.
    void* h = nullptr;
    if (KyAlgoInit(&h, 72) != 1 || h == nullptr) return 1;
    std::vector<IntegrateInfo> infos = kysample::IntegrateSamples(h, frames, nullptr);
    for (size_t i = 0; i < infos.size(); ++i) {
        // Pairs a record with itself, its neighbour and one three further on, wrapping at the end:
        // with 8 records, 6 goes with 6, 7 and 1.
        for (size_t j : {i, (i + 1) % infos.size(), (i + 3) % infos.size()}) {
            for (uint8_t flags : {uint8_t(0), uint8_t(kyfuzz::kModeNN | kyfuzz::kPrintLog)}) {
                std::vector<uint8_t> bytes = {flags, 0x01};
                const uint8_t* a = reinterpret_cast<const uint8_t*>(&infos[i]);
                const uint8_t* b = reinterpret_cast<const uint8_t*>(&infos[j]);
                // Both records go in at full size, since the target starts record B right after
                // sizeof(IntegrateInfo) bytes.
                bytes.insert(bytes.end(), a, a + sizeof(IntegrateInfo));
                bytes.insert(bytes.end(), b, b + sizeof(IntegrateInfo));
                const std::string name = "pair-" + std::to_string(i) + "-" + std::to_string(j) + "-" + std::to_string(flags);
                if (!WriteFile(dir + "/questions/" + name, bytes.data(), bytes.size())) return 1;
                ++n;
            }
        }
    }
    for (IntegrateInfo& r : infos) kytest::FreeHostBuffers(r);
    KyAlgoDeInit(h);

    // Configuration: the complete document and a few near variants.
    const kysample::XmlNode tmpl = kysample::ConfigTemplate();
    const std::string full = kysample::ToXml(tmpl);
    std::vector<std::pair<std::string, std::string>> docs = {{"complete.xml", full}};
    {
        kysample::XmlNode t = tmpl;
        t.kids.pop_back();
        docs.emplace_back("no-scene-section.xml", kysample::ToXml(t));
    }
    {
        kysample::XmlNode t = tmpl;
        // Relies on the second child of the root being the section with these counts; in another
        // section the loop would change nothing and report nothing.
        for (kysample::XmlNode& e : t.kids[1].kids)  // the class counts at the room of the lists
            if (e.name == "actionClsNum" || e.name == "actionAnimalClsNum") e.text = "25";
        docs.emplace_back("full-lists.xml", kysample::ToXml(t));
    }
    {
        kysample::XmlNode t = tmpl;
        t.name = "Other";
        docs.emplace_back("wrong-root.xml", kysample::ToXml(t));
    }
    for (const auto& d : docs) {
        if (!WriteFile(dir + "/config_bytes/" + d.first, d.second.data(), d.second.size())) return 1;
        ++n;
    }
    // File target: edit scripts (byte 0: file and switches, then operations).
    const std::vector<std::vector<uint8_t>> scripts = {
        {0x00},
        {0x01},
        {0x06},
        {0x02, 0x04, 23, 0, 1, 0x00},          // an extreme actionClsNum
        {0x00, 0x00, 30, 0, 2, '4', '0'},       // a new value in the integrate-info section
        {0x03, 0x01, 2, 0, 0},                  // a deleted key
        {0x00, 0x07, 120, 0, 0, 0x07, 121, 0, 0},  // swapped entries
        {0x00, 0x05, 10, 0, 12, '<', '!', '-', '-', ' ', 'x', ' ', '-', '-', '>', ' ', ' '},
    };
    // In the script 3, 1, 2, 0, 0 the first byte picks mode 5 with printLog, then operation 1
    // deletes node 2 with an empty payload.
    for (size_t i = 0; i < scripts.size(); ++i) {
        if (!WriteFile(dir + "/config_file/script-" + std::to_string(i), scripts[i].data(), scripts[i].size())) return 1;
        ++n;
    }
    // Dictionary: every element name of the document, bare and as tags.
    std::vector<std::string> names;
    kysample::CollectNames(tmpl, names);
    std::string dict = "kw_value=\" value=\\\"\"\nkw_decl=\"<?xml version=\\\"1.0\\\"?>\"\nkw_comment=\"<!--\"\n";
    int k = 0;
    // Names go in unescaped, so they must hold no quote or backslash. The counter keeps the keys
    // unique: the first name yields n0, o0 and c0.
    for (const std::string& s : names) {
        dict += "n" + std::to_string(k) + "=\"" + s + "\"\n";
        dict += "o" + std::to_string(k) + "=\"<" + s + ">\"\n";
        dict += "c" + std::to_string(k) + "=\"</" + s + ">\"\n";
        ++k;
    }
    if (!WriteFile(dir + "/config.dict", dict.data(), dict.size())) return 1;
    // Three words per name plus the three fixed ones set before the loop.
    std::printf("wrote %d seeds and %zu dictionary words into %s\n", n, names.size() * 3 + 3, dir.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The count is tested first, so both arguments exist when they are read. Wrong usage returns
    // 2, which a script can tell from the 1 of a failed run.
    if (argc == 3 && std::strcmp(argv[1], "--seeds") == 0) return Seeds(argv[2]);
    std::fprintf(stderr, "usage: %s --seeds DIR\n", argv[0]);
    return 2;
}
