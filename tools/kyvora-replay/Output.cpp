#include "Output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "Names.h"

namespace replay {
namespace {

// Insertion-ordered JSON whose floats are 32-bit, so that every value prints
// as the shortest text of the float the library wrote.
using OutJson = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t,
                                     std::uint64_t, float>;

OutJson InfoJson(const InfoSnapshot& snap, const FrameResult& fr) {
    std::unique_ptr<IntegrateInfo> p(new IntegrateInfo);
    snap.Restore(*p);
    const IntegrateInfo& i = *p;
    OutJson j;
    j["isFrontCamera"] = i.isFrontCamera;
    j["width"] = i.width;
    j["height"] = i.height;
    j["exposureTime"] = i.exposureTime;
    j["luxIndex"] = i.luxIndex;
    j["currentFrameTime"] = i.currentFrameTime;
    j["frameTimeMs"] = i.frameTimeMs;
    std::string hash;
    for (int k = 0; k < KY_AHASH_SIZE; ++k) {
        const int32_t v = i.aHash[k];
        hash += v == 0 ? '0' : v == 1 ? '1' : '?';
    }
    j["aHash"] = hash;
    j["haveMainPeople"] = i.haveMainPeople;
    j["isSymmetric"] = i.isSymmetric;
    j["isGyroMove"] = i.isGyroMove;
    j["isSport"] = i.isSport;
    j["isAnimalSport"] = i.isAnimalSport;
    j["isActionPersonLegal"] = i.isActionPersonLegal;
    j["isStaticPersonLegal"] = i.isStaticPersonLegal;
    j["isGPForParentChildLegal"] = i.isGPForParentChildLegal;
    j["isGPForAnimalLegal"] = i.isGPForAnimalLegal;
    j["isActionAnimalLegal"] = i.isActionAnimalLegal;
    j["isStaticAnimalLegal"] = i.isStaticAnimalLegal;
    j["sceneCls"] = i.sceneCls;
    j["autoCls"] = i.autoCls;
    j["assistCls"] = i.assistCls;
    j["isTypicalScene"] = i.isTypicalScene;
    j["symmetryScore"] = i.symmetryScore;
    j["clarity"] = i.clarity;
    j["personCnt"] = i.personCnt;
    j["mainPersonCnt"] = i.mainPersonCnt;
    j["validPersonCnt"] = i.validPersonCnt;
    j["validNoMainCnt"] = i.validNoMainCnt;
    j["noValidNoMainCnt"] = i.noValidNoMainCnt;
    j["mainPersonID"] = i.mainPersonID;
    j["faceNum"] = i.faceNum;
    j["mainFaceID"] = i.mainFaceID;
    j["animalCnt"] = i.animalCnt;
    j["mainObjectCnt"] = i.mainObjectCnt;
    j["validObjectCnt"] = i.validObjectCnt;
    j["validNoMainObjectCnt"] = i.validNoMainObjectCnt;
    j["noValidNoMainObjectCnt"] = i.noValidNoMainObjectCnt;
    j["otherObjectCnt"] = i.otherObjectCnt;
    j["validOtherObjectCnt"] = i.validOtherObjectCnt;
    j["maxObjectCls"] = i.maxObjectCls;
    j["faceScore"] = i.faceScore;
    j["faceClarity"] = i.faceClarity;
    j["faceIntimacy"] = i.faceIntimacy;
    j["faceCloseness"] = i.faceCloseness;
    j["interestPointsDis"] = i.interestPointsDis;
    j["centerDis"] = i.centerDis;
    j["thirdLinesDis"] = i.thirdLinesDis;
    j["diagonalLinesDis"] = i.diagonalLinesDis;
    j["objectPosCloseness"] = i.objectPosCloseness;
    j["stdMultiPersonMass"] = OutJson::array({i.stdMultiPersonMass[0], i.stdMultiPersonMass[1]});
    j["peopleSpread"] = i.peopleSpread;
    j["actionPersonCnt"] = i.actionPersonCnt;
    j["actionCls"] = i.actionCls;
    j["actionScore"] = i.actionScore;
    j["actionFaceScore"] = i.actionFaceScore;
    j["actionClsNum"] = i.actionClsNum;
    j["confList"] = fr.confList;
    j["actionAnimalCnt"] = i.actionAnimalCnt;
    j["actionAnimalScore"] = i.actionAnimalScore;
    j["actionAnimalClsNum"] = i.actionAnimalClsNum;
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

}  // namespace

void PrintTable(std::FILE* out, const RunResult& r) {
    std::fprintf(out, "%5s %5s %10s  %-5s %-12s %7s  %-16s %-15s %5s %4s  %s\n", "frame", "line", "time_ms",
                 "keep", "chooseCls", "score", "scene", "autoCls", "group", "rank", "best");
    for (const FrameResult& fr : r.frames) {
        if (fr.integrateRc != 1) {
            std::fprintf(out, "%5zu %5zu %10lld  %-5s (KyAlgoIntegrateInfo answered %d)\n", fr.index, fr.line,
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
        std::fprintf(out, "%5zu %5zu %10lld  %-5s %-12s %7s  %-16s %-15s %5s %4s  %s\n", fr.index, fr.line,
                     static_cast<long long>(fr.frameTimeMs), keep.c_str(), cls.c_str(), score,
                     SceneOf(fr).c_str(), AutoClsName(AutoClsOf(fr)).c_str(), group.c_str(), rank.c_str(),
                     fr.best ? "*" : "");
    }
}

void PrintSummary(std::FILE* out, const RunResult& r) {
    const double perFrame = r.frames.empty() ? 0.0 : r.libSeconds * 1e6 / static_cast<double>(r.frames.size());
    std::fprintf(out, "frames %zu, keepers %zu, groups %zu, best moments %zu\n", r.frames.size(), r.keepers,
                 r.groups.size(), r.groups.size());
    std::fprintf(out, "time per frame %.1f us in the library", perFrame);
    if (r.failures != 0) std::fprintf(out, "; %zu library calls did not answer 1", r.failures);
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
        if (fr.compared) {
            OutJson s;
            s["isSimilar"] = fr.isSimilar != 0;
            s["distance"] = fr.distance >= 0 ? OutJson(fr.distance) : OutJson();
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
    s["failedCalls"] = r.failures;
    s["libraryUsPerFrame"] =
        static_cast<float>(r.frames.empty() ? 0.0 : r.libSeconds * 1e6 / static_cast<double>(r.frames.size()));
    doc["summary"] = s;
    return doc.dump(1) + "\n";
}

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error) {
    std::string tmp = path + ".tmp-XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = "cannot create a temporary file beside '" + path + "': " + std::strerror(errno);
        return false;
    }
    const char* p = text.data();
    size_t left = text.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (ok && fsync(fd) != 0) ok = false;
    const int savedErrno = errno;
    if (close(fd) != 0) ok = false;
    // mkstemp makes the file 0600; give it the usual mode of a new file.
    if (ok) {
        const mode_t mask = umask(0);
        umask(mask);
        chmod(name.data(), 0666 & ~mask);
    }
    if (!ok || std::rename(name.data(), path.c_str()) != 0) {
        error = "cannot write '" + path + "': " + std::strerror(ok ? errno : savedErrno);
        unlink(name.data());
        return false;
    }
    return true;
}

}  // namespace replay
