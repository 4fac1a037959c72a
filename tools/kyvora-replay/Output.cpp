#include "Output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <nlohmann/json.hpp>

#include "Names.h"

namespace replay {
namespace {

// Insertion-ordered JSON whose floats are 32-bit, so that every value prints
// as the shortest text of the float the library wrote.
using OutJson = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t,
                                     std::uint64_t, float>;

// The record is packed: its fields are read by value, never bound to a
// reference.
template <class T>
T Val(T v) {
    return v;
}

OutJson InfoJson(const InfoSnapshot& snap, const FrameResult& fr) {
    std::unique_ptr<IntegrateInfo> p(new IntegrateInfo);
    snap.Restore(*p);
    const IntegrateInfo& i = *p;
    OutJson j;
    j["isFrontCamera"] = Val(i.isFrontCamera);
    j["width"] = Val(i.width);
    j["height"] = Val(i.height);
    j["exposureTime"] = Val(i.exposureTime);
    j["luxIndex"] = Val(i.luxIndex);
    j["currentFrameTime"] = Val(i.currentFrameTime);
    j["frameTimeMs"] = Val(i.frameTimeMs);
    std::string hash;
    for (int k = 0; k < KY_AHASH_SIZE; ++k) {
        const int32_t v = i.aHash[k];
        hash += v == 0 ? '0' : v == 1 ? '1' : '?';
    }
    j["aHash"] = hash;
    j["haveMainPeople"] = Val(i.haveMainPeople);
    j["isSymmetric"] = Val(i.isSymmetric);
    j["isGyroMove"] = Val(i.isGyroMove);
    j["isSport"] = Val(i.isSport);
    j["isAnimalSport"] = Val(i.isAnimalSport);
    j["isActionPersonLegal"] = Val(i.isActionPersonLegal);
    j["isStaticPersonLegal"] = Val(i.isStaticPersonLegal);
    j["isGPForParentChildLegal"] = Val(i.isGPForParentChildLegal);
    j["isGPForAnimalLegal"] = Val(i.isGPForAnimalLegal);
    j["isActionAnimalLegal"] = Val(i.isActionAnimalLegal);
    j["isStaticAnimalLegal"] = Val(i.isStaticAnimalLegal);
    j["sceneCls"] = Val(i.sceneCls);
    j["autoCls"] = Val(i.autoCls);
    j["assistCls"] = Val(i.assistCls);
    j["isTypicalScene"] = Val(i.isTypicalScene);
    j["symmetryScore"] = Val(i.symmetryScore);
    j["clarity"] = Val(i.clarity);
    j["personCnt"] = Val(i.personCnt);
    j["mainPersonCnt"] = Val(i.mainPersonCnt);
    j["validPersonCnt"] = Val(i.validPersonCnt);
    j["validNoMainCnt"] = Val(i.validNoMainCnt);
    j["noValidNoMainCnt"] = Val(i.noValidNoMainCnt);
    j["mainPersonID"] = Val(i.mainPersonID);
    j["faceNum"] = Val(i.faceNum);
    j["mainFaceID"] = Val(i.mainFaceID);
    j["animalCnt"] = Val(i.animalCnt);
    j["mainObjectCnt"] = Val(i.mainObjectCnt);
    j["validObjectCnt"] = Val(i.validObjectCnt);
    j["validNoMainObjectCnt"] = Val(i.validNoMainObjectCnt);
    j["noValidNoMainObjectCnt"] = Val(i.noValidNoMainObjectCnt);
    j["otherObjectCnt"] = Val(i.otherObjectCnt);
    j["validOtherObjectCnt"] = Val(i.validOtherObjectCnt);
    j["maxObjectCls"] = Val(i.maxObjectCls);
    j["faceScore"] = Val(i.faceScore);
    j["faceClarity"] = Val(i.faceClarity);
    j["faceIntimacy"] = Val(i.faceIntimacy);
    j["faceCloseness"] = Val(i.faceCloseness);
    j["interestPointsDis"] = Val(i.interestPointsDis);
    j["centerDis"] = Val(i.centerDis);
    j["thirdLinesDis"] = Val(i.thirdLinesDis);
    j["diagonalLinesDis"] = Val(i.diagonalLinesDis);
    j["objectPosCloseness"] = Val(i.objectPosCloseness);
    j["stdMultiPersonMass"] = OutJson::array({Val(i.stdMultiPersonMass[0]), Val(i.stdMultiPersonMass[1])});
    j["peopleSpread"] = Val(i.peopleSpread);
    j["actionPersonCnt"] = Val(i.actionPersonCnt);
    j["actionCls"] = Val(i.actionCls);
    j["actionScore"] = Val(i.actionScore);
    j["actionFaceScore"] = Val(i.actionFaceScore);
    j["actionClsNum"] = Val(i.actionClsNum);
    j["confList"] = fr.confList;
    j["actionAnimalCnt"] = Val(i.actionAnimalCnt);
    j["actionAnimalScore"] = Val(i.actionAnimalScore);
    j["actionAnimalClsNum"] = Val(i.actionAnimalClsNum);
    j["animalConfList"] = fr.animalConfList;
    return j;
}

std::string SceneOf(const FrameResult& fr) {
    IntegrateInfo* p = new IntegrateInfo;
    fr.info.Restore(*p);
    const int32_t s = p->sceneCls;
    delete p;
    return SceneLabel(s);
}

int32_t AutoClsOf(const FrameResult& fr) {
    int32_t v;
    std::memcpy(&v, fr.info.head + offsetof(IntegrateInfo, autoCls), sizeof v);
    return v;
}

// One table row without trailing blanks.
void Row(std::FILE* out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Row(std::FILE* out, const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    size_t len = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof buf - 1);
    while (len > 0 && buf[len - 1] == ' ') --len;
    std::fwrite(buf, 1, len, out);
    std::fputc('\n', out);
}

}  // namespace

void PrintTable(std::FILE* out, const RunResult& r) {
    Row(out, "%5s %5s %10s  %-5s %-12s %7s  %-16s %-15s %5s %4s  %s", "frame", "line", "time_ms", "keep",
        "chooseCls", "score", "scene", "autoCls", "group", "rank", "best");
    for (const FrameResult& fr : r.frames) {
        if (fr.integrateRc != 1) {
            Row(out, "%5zu %5zu %10lld  %-5s (KyAlgoIntegrateInfo answered %d)", fr.index, fr.line,
                static_cast<long long>(fr.frameTimeMs), "-", fr.integrateRc);
            continue;
        }
        std::string keep = fr.keeper ? "yes" : "no";
        std::string cls = fr.chooseRc != 1 ? "rc=" + std::to_string(fr.chooseRc)
                          : fr.chooseAnswered ? ChooseClsName(fr.choose.chooseCls)
                                              : "(unanswered)";
        char score[32];
        std::snprintf(score, sizeof score, "%.3f", static_cast<double>(fr.choose.score));
        std::string group = fr.group >= 0 ? std::to_string(fr.group + 1) : "-";
        std::string rank = fr.group >= 0 ? std::to_string(fr.rank) : "-";
        Row(out, "%5zu %5zu %10lld  %-5s %-12s %7s  %-16s %-15s %5s %4s  %s", fr.index, fr.line,
            static_cast<long long>(fr.frameTimeMs), keep.c_str(), cls.c_str(), score, SceneOf(fr).c_str(),
            AutoClsName(AutoClsOf(fr)).c_str(), group.c_str(), rank.c_str(), fr.best ? "*" : "");
    }
}

void PrintSummary(std::FILE* out, const RunResult& r) {
    const double perFrame = r.frames.empty() ? 0.0 : r.stats.libSeconds * 1e6 / static_cast<double>(r.frames.size());
    std::fprintf(out, "frames %zu, keepers %zu, groups %zu, best moments %zu\n", r.frames.size(), r.keepers,
                 r.groups.size(), r.groups.size());
    std::fprintf(out, "time per frame %.1f us in the library", perFrame);
    if (r.stats.failures != 0) std::fprintf(out, "; %zu library calls did not answer 1", r.stats.failures);
    std::fprintf(out, "\n");
}

std::string JsonDocument(const RunInfo& info, const RunResult& r) {
    OutJson doc;
    doc["stream"] = info.stream;
    OutJson opt;
    opt["sceneMode"] = info.options.sceneMode;
    opt["chooseType"] = info.options.chooseType;
    opt["compareMode"] = info.options.compareMode;
    opt["useTimeInterval"] = info.options.useTimeInterval;
    opt["relax"] = info.options.relax;
    opt["config"] = info.config.empty() ? OutJson() : OutJson(info.config);
    doc["options"] = opt;
    OutJson frames = OutJson::array();
    for (const FrameResult& fr : r.frames) {
        OutJson f;
        f["index"] = fr.index;
        f["line"] = fr.line;
        f["thumbnail"] = fr.thumbnail;
        f["frameTimeMs"] = fr.frameTimeMs;
        f["integrateRc"] = fr.integrateRc;
        f["integrateInfo"] = InfoJson(fr.info, fr);
        if (fr.integrateRc == 1) {
            OutJson c;
            c["rc"] = fr.chooseRc;
            c["answered"] = fr.chooseAnswered;
            c["score"] = fr.choose.score;
            c["chooseCls"] = fr.choose.chooseCls;
            c["name"] = ChooseClsName(fr.choose.chooseCls);
            f["choose"] = c;
        } else {
            f["choose"] = nullptr;
        }
        f["keeper"] = fr.keeper;
        f["group"] = fr.group >= 0 ? OutJson(fr.group + 1) : OutJson();
        f["rank"] = fr.group >= 0 ? OutJson(fr.rank) : OutJson();
        f["bestMoment"] = fr.best;
        if (fr.similarity.compared) {
            OutJson s;
            s["isSimilar"] = fr.similarity.isSimilar;
            s["distance"] = fr.similarity.distance >= 0 ? OutJson(fr.similarity.distance) : OutJson();
            f["similarToGroupStart"] = s;
        } else {
            f["similarToGroupStart"] = nullptr;
        }
        frames.push_back(std::move(f));
    }
    doc["frames"] = std::move(frames);
    OutJson groups = OutJson::array();
    for (size_t g = 0; g < r.groups.size(); ++g) {
        OutJson o;
        o["group"] = g + 1;
        o["frames"] = r.groups[g].frames;
        o["best"] = r.groups[g].frames.front();
        groups.push_back(std::move(o));
    }
    doc["groups"] = std::move(groups);
    OutJson s;
    s["frames"] = r.frames.size();
    s["keepers"] = r.keepers;
    s["groups"] = r.groups.size();
    s["bestMoments"] = r.groups.size();
    s["failedCalls"] = r.stats.failures;
    s["libraryUsPerFrame"] =
        static_cast<float>(r.frames.empty() ? 0.0 : r.stats.libSeconds * 1e6 / static_cast<double>(r.frames.size()));
    doc["summary"] = s;
    return doc.dump(1) + "\n";
}

}  // namespace replay
