/*
 * Turns replay results into JSON lines, table rows and summaries. A frame's text is made in two
 * steps: FrameJson and TableRow write what is known from the frame alone and leave kRankMark where
 * the group, rank and best-moment fields belong, then ExpandJson and ExpandRow fill that place
 * from a FinalRank. PutRecord and GetRecord carry strings through a file as length-prefixed
 * records. The remaining functions write the options, the groups and the totals in one go.
 */
#include "Output.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <nlohmann/json.hpp>

#include "Names.h"
#include "Why.h"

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

// Restores the snapshot into a heap copy of the record and reads every field from that copy, so
// Restore has to come first. Keys appear in the output in the order of the assignments below.
// Class codes are written twice, as the number and as a name.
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
        // One character per hash element; anything but 0 or 1 shows as '?', so 1, 0, 0, 7 becomes
        // "100?".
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
    j["sceneClsName"] = SceneLabel(i.sceneCls);
    j["autoCls"] = Val(i.autoCls);
    j["autoClsName"] = AutoClsName(i.autoCls);
    j["assistCls"] = Val(i.assistCls);
    j["assistClsName"] = AssistClsName(i.assistCls);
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
    j["actionClsName"] = ActionClsName(i.actionCls);
    j["actionScore"] = Val(i.actionScore);
    j["actionFaceScore"] = Val(i.actionFaceScore);
    j["actionClsNum"] = Val(i.actionClsNum);
    // This list and animalConfList come from the frame result, not from the restored record.
    j["confList"] = fr.confList;
    j["actionAnimalCnt"] = Val(i.actionAnimalCnt);
    j["actionAnimalScore"] = Val(i.actionAnimalScore);
    j["actionAnimalClsNum"] = Val(i.actionAnimalClsNum);
    j["animalConfList"] = fr.animalConfList;
    return j;
}

// Keeps the lines in the order they were logged; an empty trace gives an empty array, not null.
OutJson TraceJson(const Trace& t) {
    OutJson a = OutJson::array();
    for (const TraceLine& l : t) {
        OutJson o;
        o["level"] = PriorityLetter(l.priority);
        o["tag"] = l.tag;
        o["function"] = l.function;
        o["line"] = l.line;
        o["text"] = l.text;
        a.push_back(std::move(o));
    }
    return a;
}

// Indent -1 puts the whole value on one line. The replace handler turns invalid UTF-8, which may
// occur in paths or trace text, into the replacement character; the default handler would throw
// instead.
std::string Dump(const OutJson& j) { return j.dump(-1, ' ', false, OutJson::error_handler_t::replace); }

// One table row without trailing blanks.
std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf returns the length the full text would have had, not what was stored, so the length is
// capped at the buffer size less the terminator: a text of 1500 characters comes back as its first
// 1023. A formatting error, reported as a negative number, gives an empty string.
std::string Fmt(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    size_t len = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof buf - 1);
    return std::string(buf, len);
}

std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

// Returns the frame's JSON together with the two explanations placed in it, so the caller can use
// the same wording elsewhere. The JSON is not yet valid: its closing brace is replaced by
// kRankMark, and ExpandJson must run before anyone parses it. Parts that do not apply are written
// as null, except the trace, whose key is left out when withTrace is false.
FrameTexts FrameJson(const FrameResult& fr, const RunInfo& info, bool withTrace, const FrameLabel& label) {
    FrameTexts t;
    t.why = FrameWhy(fr, info.bypassed);
    OutJson f;
    f["index"] = fr.index;
    f["line"] = fr.line;
    f["thumbnail"] = fr.thumbnail;
    f["frameTimeMs"] = fr.frameTimeMs;
    f["integrateRc"] = fr.integrateRc;
    f["integrateInfo"] = InfoJson(fr.info, fr);
    // The choose result is reported only when the integrate step succeeded; otherwise the key
    // stays present with null.
    if (fr.integrateRc == KY_OK) {
        OutJson c;
        c["rc"] = fr.chooseRc;
        c["answered"] = fr.chooseAnswered;
        c["score"] = fr.choose.score;
        c["chooseCls"] = fr.choose.chooseCls;
        c["chooseClsName"] = ChooseClsName(fr.choose.chooseCls);
        f["choose"] = c;
    } else {
        f["choose"] = nullptr;
    }
    f["keeper"] = fr.keeper;
    f["why"] = t.why;
    if (fr.similarity.compared) {
        // A compared frame that was not found similar counts as opening a new group, and the
        // explanation is worded from that.
        const bool opened = !fr.similarity.isSimilar;
        t.simWhy = SimilarityWhy(fr.similarity, info.options.group, fr.group, opened);
        OutJson s;
        s["similarTo"] = fr.similarity.with;
        s["rc"] = fr.similarity.rc;
        s["isSimilar"] = fr.similarity.isSimilar;
        // A negative distance means there is none to show and becomes null; a default-constructed
        // OutJson is null.
        s["distance"] = fr.similarity.distance >= 0 ? OutJson(fr.similarity.distance) : OutJson();
        s["calls"] = fr.similarity.calls;
        s["why"] = t.simWhy;
        f["similarity"] = s;
    } else {
        f["similarity"] = nullptr;
    }
    if (label.present) {
        OutJson l;
        l["keep"] = label.keep;
        l["best"] = label.best;
        l["run"] = label.run >= 0 ? OutJson(label.run) : OutJson();
        f["label"] = l;
    } else {
        f["label"] = nullptr;
    }
    if (withTrace) {
        OutJson tr;
        tr["integrate"] = TraceJson(fr.integrateTrace);
        tr["choose"] = TraceJson(fr.chooseTrace);
        tr["similar"] = TraceJson(fr.similarity.trace);
        f["trace"] = tr;
    }
    std::string s = Dump(f);
    s.pop_back();  // the closing brace; ExpandJson adds the rank fields and closes
    s += kRankMark;
    t.json = std::move(s);
    return t;
}

// Copies the text and replaces the mark with the fields known only after ranking, then adds the
// brace FrameJson took off. Groups are counted from 0 inside and from 1 in the output, while the
// rank is printed as it is: group 2, rank 1, best gives ,"group":3,"rank":1,"bestMoment":true}. A
// negative group means the frame belongs to none, so group and rank are null.
std::string ExpandJson(const std::string& text, const FinalRank& r) {
    std::string out;
    out.reserve(text.size() + 64);
    for (char c : text) {
        if (c != kRankMark) {
            out += c;
            continue;
        }
        out += ",\"group\":" + (r.group >= 0 ? std::to_string(r.group + 1) : "null");
        out += ",\"rank\":" + (r.group >= 0 ? std::to_string(r.rank) : "null");
        out += std::string(",\"bestMoment\":") + (r.best ? "true" : "false");
        if (r.label.present) {
            // Agreement is worked out from the final outcome, by the same call as in ExpandRow, so
            // the JSON and the table give the same verdict. bestHit appears only where the label
            // says something about the best frame.
            const FrameAgreement a = AgreeFrame(r.label, FrameOutcome{r.keeper, r.group, r.best});
            out += std::string(",\"keepAgrees\":") + (a.keepAgrees ? "true" : "false");
            if (a.bestLabelled) out += std::string(",\"bestHit\":") + (a.bestHit ? "true" : "false");
        }
        out += "}";
    }
    return out;
}

// Optional paths and the hash are empty strings when not set and are written as null, so a reader
// can tell an absent value from a real one.
std::string OptionsJson(const RunInfo& info) {
    OutJson opt;
    opt["sceneMode"] = info.options.sceneMode;
    opt["chooseType"] = info.options.chooseType;
    opt["compareMode"] = info.options.compareMode;
    opt["useTimeInterval"] = info.options.useTimeInterval;
    opt["relax"] = info.options.relax;
    opt["group"] = GroupPolicyName(info.options.group);
    opt["config"] = info.config.empty() ? OutJson() : OutJson(info.config);
    opt["configLoaded"] = info.probe.loaded;
    opt["configSha256"] = info.configSha256.empty() ? OutJson() : OutJson(info.configSha256);
    opt["decryptLib"] = info.decryptLib.empty() ? OutJson() : OutJson(info.decryptLib);
    opt["decrypted"] = info.probe.decrypted;
    opt["libraryVersion"] = info.probe.versionLine;
    opt["bypass"] = info.bypassed;
    opt["actionClsNum"] = info.probe.actionClsNum;
    opt["actionAnimalClsNum"] = info.probe.actionAnimalClsNum;
    opt["props"] = info.props;
    opt["labels"] = info.labels.empty() ? OutJson() : OutJson(info.labels);
    return Dump(opt);
}

// g.frames must not be empty, because its first entry is taken as the group's best frame. The
// group index counts from 0 and is printed from 1, matching the numbers ExpandJson and ExpandRow
// print.
std::string GroupJson(size_t group, const GroupResult& g, const std::string& why) {
    OutJson o;
    o["group"] = group + 1;
    o["frames"] = g.frames;
    o["best"] = g.frames.front();
    o["why"] = why;
    OutJson calls = OutJson::array();
    for (const CompareCall& c : g.compares) {
        OutJson x;
        x["a"] = c.a;
        x["b"] = c.b;
        x["rc"] = c.rc;
        // b is named only when the call succeeded and said so. For frames 4 and 9, a failed call
        // or any other result names 4; rc is written alongside to tell the cases apart.
        x["better"] = c.rc == KY_OK && c.result == KY_COMPARE_B_BETTER ? c.b : c.a;
        x["trace"] = TraceJson(c.trace);
        calls.push_back(std::move(x));
    }
    o["compares"] = std::move(calls);
    return Dump(o);
}

// The widths must match those in TableRow up to "dist" and those in ExpandRow from "group" to
// "agree", or the columns drift apart.
std::string TableHeader() {
    return Trimmed(Fmt("%5s %5s %10s  %-5s %-12s %7s  %-16s %-15s %5s %5s %4s  %-4s %-6s %s", "frame", "line",
                       "time_ms", "keep", "chooseCls", "score", "scene", "autoCls", "dist", "group", "rank", "best",
                       "agree", "why"));
}

// A failed integrate call gives a short row with the return code and no kRankMark, so ExpandRow
// later adds no rank columns to it. Other rows stop after the distance, then carry the mark and
// the explanation.
std::string TableRow(const FrameResult& fr, const std::string& why) {
    if (fr.integrateRc != KY_OK) {
        return Fmt("%5zu %5zu %10lld  %-5s (KyAlgoIntegrateInfo answered %d)", fr.index, fr.line,
                   static_cast<long long>(fr.frameTimeMs), "-", fr.integrateRc) +
               "  " + why;
    }
    std::string keep = fr.keeper ? "yes" : "no";
    // A failed choose call takes precedence and shows its code, as in "rc=-1"; a class name is
    // shown only for a call that succeeded and was answered.
    std::string cls = fr.chooseRc != KY_OK ? "rc=" + std::to_string(fr.chooseRc)
                      : fr.chooseAnswered ? ChooseClsName(fr.choose.chooseCls)
                                          : "(unanswered)";
    char score[32];
    std::snprintf(score, sizeof score, "%.3f", static_cast<double>(fr.choose.score));
    // "n/a" means a comparison was made but gave no distance; "-" means none was made.
    std::string dist = fr.similarity.compared && fr.similarity.distance >= 0 ? std::to_string(fr.similarity.distance)
                       : fr.similarity.compared                              ? "n/a"
                                                                             : "-";
    const std::string scene = SceneLabel(KY_SNAPSHOT_FIELD(fr.info, sceneCls));
    const std::string autoCls = AutoClsName(KY_SNAPSHOT_FIELD(fr.info, autoCls));
    return Fmt("%5zu %5zu %10lld  %-5s %-12s %7s  %-16s %-15s %5s ", fr.index, fr.line,
               static_cast<long long>(fr.frameTimeMs), keep.c_str(), cls.c_str(), score, scene.c_str(),
               autoCls.c_str(), dist.c_str()) +
           kRankMark + why;
}

// Puts the group, rank, best and agree columns in place of the mark, which is a single character,
// hence the + 1 when the rest is appended. A row without the mark passes through and is only cut
// and trimmed.
std::string ExpandRow(const std::string& row, const FinalRank& r, size_t width) {
    std::string out;
    const size_t mark = row.find(kRankMark);
    if (mark == std::string::npos) {
        out = row;
    } else {
        const std::string group = r.group >= 0 ? std::to_string(r.group + 1) : "-";
        const std::string rank = r.group >= 0 ? std::to_string(r.rank) : "-";
        // agree: "-" unlabelled; "ok" when the keep label (and a best label)
        // agree; "keep!" when the keep decision differs; "best!" when a
        // labelled best frame is not its group's best.
        std::string agree = "-";
        if (r.label.present) {
            const FrameAgreement a = AgreeFrame(r.label, FrameOutcome{r.keeper, r.group, r.best});
            agree = !a.keepAgrees ? "keep!" : (a.bestLabelled && !a.bestHit) ? "best!" : "ok";
        }
        out = row.substr(0, mark) +
              Fmt("%5s %4s  %-4s %-6s ", group.c_str(), rank.c_str(), r.best ? "*" : "", agree.c_str()) +
              row.substr(mark + 1);
    }
    // A width of 0 means no limit. Trimming comes after the cut, because cutting can itself leave
    // blanks at the end.
    if (width > 0 && out.size() > width) out.resize(width);
    return Trimmed(out);
}

// The length goes first as four bytes in the machine's own byte order, so the file is meant to be
// read back on the same kind of machine. "abc" takes seven bytes.
void PutRecord(std::FILE* f, const std::string& s) {
    const uint32_t n = static_cast<uint32_t>(s.size());
    std::fwrite(&n, sizeof n, 1, f);
    std::fwrite(s.data(), 1, s.size(), f);
}

// False means that no further complete record could be read, whether the file ended cleanly or in
// the middle of one; s may then hold partial data and should not be used. An empty record is valid
// and returns true without a second read.
bool GetRecord(std::FILE* f, std::string& s) {
    uint32_t n = 0;
    if (std::fread(&n, sizeof n, 1, f) != 1) return false;
    s.resize(n);
    return n == 0 || std::fread(&s[0], 1, n, f) == n;
}

std::string SummaryText(const Totals& t, bool bypassed) {
    const double perFrame = t.frames == 0 ? 0.0 : t.stats.libSeconds * 1e6 / static_cast<double>(t.frames);
    std::string s = Fmt("frames %zu, keepers %zu, groups %zu, best moments %zu\n", t.frames, t.keepers, t.groups,
                        t.groups);
    const Agreement& a = t.agreement;
    if (a.labelled > 0)
        s += Fmt("labels: %zu frames; keep precision %.3f, recall %.3f, F1 %.3f; best moments hit %zu of %zu\n",
                 a.labelled, a.Precision(), a.Recall(), a.KeepF1(), a.bestHit, a.bestLabelled);
    s += Fmt("time per frame %.1f us in the library", perFrame);
    if (t.stats.failures != 0) s += Fmt("; %zu library calls did not answer 1", t.stats.failures);
    s += "\n";
    if (bypassed) s += "bypass on: the library handed out no handle; every answer is the bypass answer\n";
    return s;
}

// Holds the same totals for programs. Ratios are computed in double and narrowed to float at the
// end, the number type of OutJson. The "agreement" key is absent, not null, when no frame was
// labelled.
std::string SummaryJson(const Totals& t) {
    OutJson s;
    s["frames"] = t.frames;
    s["keepers"] = t.keepers;
    s["groups"] = t.groups;
    s["bestMoments"] = t.groups;
    s["failedCalls"] = t.stats.failures;
    s["libraryUsPerFrame"] =
        static_cast<float>(t.frames == 0 ? 0.0 : t.stats.libSeconds * 1e6 / static_cast<double>(t.frames));
    const Agreement& ag = t.agreement;
    if (ag.labelled > 0) {
        OutJson a;
        a["labelled"] = ag.labelled;
        a["truePositives"] = ag.truePos;
        a["falsePositives"] = ag.falsePos;
        a["falseNegatives"] = ag.falseNeg;
        a["trueNegatives"] = ag.trueNeg;
        a["keepPrecision"] = static_cast<float>(ag.Precision());
        a["keepRecall"] = static_cast<float>(ag.Recall());
        a["keepF1"] = static_cast<float>(ag.KeepF1());
        a["bestLabelled"] = ag.bestLabelled;
        a["bestHit"] = ag.bestHit;
        a["bestHitRate"] = static_cast<float>(ag.BestHitRate());
        a["groupPurity"] = static_cast<float>(ag.Purity());
        s["agreement"] = a;
    }
    return Dump(s);
}

}  // namespace replay
