// kyvora-fuzz-seeds: writes the seed corpora of the fuzz targets, or prints a
// digest of the library's answers on the sample frames.
//
//   kyvora-fuzz-seeds --seeds DIR   DIR/{integrate,questions,config_bytes,config_file}/ and DIR/config.dict
//   kyvora-fuzz-seeds --digest      one line per answer (records hashed with their
//                                   pointer slots masked; floats as bit patterns)
//
// The digest is printed by the x86-64 and the AArch64 builds and compared
// byte for byte: the two architectures must give identical results.
#include <kyvora/kyvora.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ConfigTemplate.h"
#include "FuzzCommon.h"
#include "SampleFrames.h"

namespace {

bool WriteFile(const std::string& path, const void* data, size_t n) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(data, 1, n, f) == n;
    return std::fclose(f) == 0 && ok;
}

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

uint64_t Fnv(const void* p, size_t n, uint64_t h = 1469598103934665603ull) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

void MaskPointers(IntegrateInfo& r) {
    std::memset(&r.dumpImage, 0, sizeof(r.dumpImage));
    std::memset(&r.confList, 0, sizeof(r.confList));
    std::memset(&r.animalConfList, 0, sizeof(r.animalConfList));
    for (int i = 0; i < KY_MAX_ACTION; ++i) std::memset(&r.actionEntry[i].confList, 0, sizeof(float*));
}

// Integrates every sample frame on a handle of the given mode.
std::vector<IntegrateInfo> Integrate(void* h, const std::vector<std::unique_ptr<kysample::SampleFrame>>& frames,
                                     std::vector<int32_t>* codes) {
    std::vector<IntegrateInfo> out(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        std::memset(&out[i], 0, sizeof(IntegrateInfo));
        out[i].isShutterLagFrame = (i == 1) ? 1 : 0;
        const int32_t rc = KyAlgoIntegrateInfo(h, &frames[i]->in, &out[i]);
        if (codes != nullptr) codes->push_back(rc);
    }
    return out;
}

int Digest() {
    kyfuzz::QuietLogs();
    auto frames = kysample::MakeSampleFrames();
    for (int32_t mode : {72, 5}) {
        void* h = nullptr;
        if (KyAlgoInit(&h, mode) != 1 || h == nullptr) return 1;
        std::vector<int32_t> codes;
        std::vector<IntegrateInfo> infos = Integrate(h, frames, &codes);
        for (size_t i = 0; i < infos.size(); ++i) {
            IntegrateInfo m = infos[i];
            uint64_t lists = Fnv(nullptr, 0);
            if (m.confList != nullptr && m.actionClsNum > 0 && m.actionClsNum <= 25)
                lists = Fnv(m.confList, sizeof(float) * static_cast<size_t>(m.actionClsNum), lists);
            if (m.animalConfList != nullptr && m.actionAnimalClsNum > 0 && m.actionAnimalClsNum <= 25)
                lists = Fnv(m.animalConfList, sizeof(float) * static_cast<size_t>(m.actionAnimalClsNum), lists);
            MaskPointers(m);
            std::printf("mode %d integrate %s rc %d record %016" PRIx64 " lists %016" PRIx64
                        " faceScore %08x clarity %08x faceClarity %08x closeness %08x dis %08x %08x %08x %08x"
                        " action %d %08x sceneCls %d autoCls %d assistCls %d\n",
                        mode, frames[i]->name.c_str(), codes[i], Fnv(&m, sizeof(m)), lists, Bits(m.faceScore),
                        Bits(m.clarity), Bits(m.faceClarity), Bits(m.faceCloseness), Bits(m.interestPointsDis),
                        Bits(m.centerDis), Bits(m.thirdLinesDis), Bits(m.diagonalLinesDis), m.actionCls,
                        Bits(m.actionScore), m.sceneCls, m.autoCls, m.assistCls);
        }
        for (size_t i = 0; i < infos.size(); ++i) {
            for (int32_t type : {0, 1, 2, 3, 4, 5, 6, -1}) {
                ChooseResult r{0.25f, 99};
                const int32_t rc = KyAlgoChoose(h, &infos[i], &r, type);
                std::printf("mode %d choose %zu type %d rc %d score %08x cls %d\n", mode, i, type, rc, Bits(r.score),
                            r.chooseCls);
            }
        }
        for (size_t i = 0; i < infos.size(); ++i) {
            for (size_t j = 0; j < infos.size(); ++j) {
                for (int32_t cm : {0, 1, 2, 3, 4, 5}) {
                    int32_t better = 0;
                    const int32_t rc = KyAlgoCompare(h, &infos[i], &infos[j], &better, cm);
                    std::printf("mode %d compare %zu %zu cm %d rc %d better %d\n", mode, i, j, cm, rc, better);
                }
                for (uint8_t f = 0; f < 4; ++f) {
                    uint8_t similar = 9;
                    int32_t distance = -1;
                    const int32_t rc =
                        KyAlgoSimilar(h, &infos[i], &infos[j], &similar, &distance, f & 1, (f >> 1) & 1);
                    std::printf("mode %d similar %zu %zu f %u rc %d similar %u distance %d\n", mode, i, j, f, rc,
                                similar, distance);
                }
            }
        }
        for (IntegrateInfo& r : infos) kyfuzz::FreeHostBuffers(r);
        KyAlgoDeInit(h);
    }
    return 0;
}

int Seeds(const std::string& dir) {
    kyfuzz::QuietLogs();
    for (const char* sub : {"", "/integrate", "/questions", "/config_bytes", "/config_file"})
        mkdir((dir + sub).c_str(), 0755);
    auto frames = kysample::MakeSampleFrames();
    int n = 0;

    // Frame target: control bytes, the record, the confidence lists in entry order.
    const uint8_t variants[] = {kyfuzz::kAskQuestions, kyfuzz::kAskQuestions | kyfuzz::kModeNN,
                                kyfuzz::kAskQuestions | kyfuzz::kPrintLog | kyfuzz::kIsDump | kyfuzz::kShutterLag,
                                kyfuzz::kWithholdThumbnail | kyfuzz::kIsDump};
    for (const auto& f : frames) {
        for (size_t v = 0; v < sizeof(variants); ++v) {
            std::vector<uint8_t> bytes = {variants[v], 0x1b, 0x35, 0x02};
            const uint8_t* rec = reinterpret_cast<const uint8_t*>(&f->in);
            bytes.insert(bytes.end(), rec, rec + sizeof(AlgoInput));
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
    std::vector<IntegrateInfo> infos = Integrate(h, frames, nullptr);
    for (size_t i = 0; i < infos.size(); ++i) {
        for (size_t j : {i, (i + 1) % infos.size(), (i + 3) % infos.size()}) {
            for (uint8_t flags : {uint8_t(0), uint8_t(kyfuzz::kModeNN | kyfuzz::kPrintLog)}) {
                std::vector<uint8_t> bytes = {flags, 0x01};
                const uint8_t* a = reinterpret_cast<const uint8_t*>(&infos[i]);
                const uint8_t* b = reinterpret_cast<const uint8_t*>(&infos[j]);
                bytes.insert(bytes.end(), a, a + sizeof(IntegrateInfo));
                bytes.insert(bytes.end(), b, b + sizeof(IntegrateInfo));
                const std::string name = "pair-" + std::to_string(i) + "-" + std::to_string(j) + "-" + std::to_string(flags);
                if (!WriteFile(dir + "/questions/" + name, bytes.data(), bytes.size())) return 1;
                ++n;
            }
        }
    }
    for (IntegrateInfo& r : infos) kyfuzz::FreeHostBuffers(r);
    KyAlgoDeInit(h);

    // Configuration: the complete document and a few near variants.
    const kyfuzz::XmlNode tmpl = kyfuzz::ConfigTemplate();
    const std::string full = kyfuzz::ToXml(tmpl);
    std::vector<std::pair<std::string, std::string>> docs = {{"complete.xml", full}};
    {
        kyfuzz::XmlNode t = tmpl;
        t.kids.pop_back();
        docs.emplace_back("no-scene-section.xml", kyfuzz::ToXml(t));
    }
    {
        kyfuzz::XmlNode t = tmpl;
        for (kyfuzz::XmlNode& e : t.kids[1].kids)  // the class counts at the room of the lists
            if (e.name == "actionClsNum" || e.name == "actionAnimalClsNum") e.text = "25";
        docs.emplace_back("full-lists.xml", kyfuzz::ToXml(t));
    }
    {
        kyfuzz::XmlNode t = tmpl;
        t.name = "Other";
        docs.emplace_back("wrong-root.xml", kyfuzz::ToXml(t));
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
    for (size_t i = 0; i < scripts.size(); ++i) {
        if (!WriteFile(dir + "/config_file/script-" + std::to_string(i), scripts[i].data(), scripts[i].size())) return 1;
        ++n;
    }
    // Dictionary: every element name of the document, bare and as tags.
    std::vector<std::string> names;
    kyfuzz::CollectNames(tmpl, names);
    std::string dict = "kw_value=\" value=\\\"\"\nkw_decl=\"<?xml version=\\\"1.0\\\"?>\"\nkw_comment=\"<!--\"\n";
    int k = 0;
    for (const std::string& s : names) {
        dict += "n" + std::to_string(k) + "=\"" + s + "\"\n";
        dict += "o" + std::to_string(k) + "=\"<" + s + ">\"\n";
        dict += "c" + std::to_string(k) + "=\"</" + s + ">\"\n";
        ++k;
    }
    if (!WriteFile(dir + "/config.dict", dict.data(), dict.size())) return 1;
    std::printf("wrote %d seeds and %zu dictionary words into %s\n", n, names.size() * 3 + 3, dir.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--digest") == 0) return Digest();
    if (argc == 3 && std::strcmp(argv[1], "--seeds") == 0) return Seeds(argv[2]);
    std::fprintf(stderr, "usage: %s --seeds DIR | --digest\n", argv[0]);
    return 2;
}
