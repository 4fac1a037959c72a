// Action assessment: condenses the per-class confidences of the person and
// animal action lists into class scores, the frame's action class and score,
// and the action subject records read by the legality checks.
#define KY_LOG_TAG "FrameInfoAssessmentAlgo"
#include <cmath>
#include <cstddef>
#include <cstring>

#include "assessment/BlockCopy.h"
#include "assessment/ClassScore.h"
#include "assessment/FrameInfoAssessment.h"
#include "support/CompilerHints.h"
#include "support/Log.h"
#include "support/Tolerance.h"

namespace kyvora {

namespace {

// What differs between the person and the animal action list: the entry
// type, the name and lines of the log lines, and the first class that can
// become the frame's action class (the person's class 0 is "no action").
struct PersonActions {
    using Entry = KyPersonAction;
    static constexpr const char* kFunc = "ActionInfoAssesmentForPerson";
    static constexpr int32_t kFirstChosenCls = 1;
    static constexpr int kConfListCopyLine = 750;
    static void LogNull(const void* input, const void* info) {
        KY_LOG_FN(ANDROID_LOG_ERROR, kFunc, 668, "PersonScene ActionInfo input %p or integrateInfo %p is null!\n",
                  input, info);
    }
    static void LogClsNum(int32_t c, int32_t want) {
        KY_LOG_FN(ANDROID_LOG_ERROR, kFunc, 674,
                  "PersonScene ActionInfo input actionClsNum %d Error (mActionClsNum %d)!", c, want);
    }
    static void LogCount(int32_t n) {
        KY_LOG_FN(ANDROID_LOG_ERROR, kFunc, 677, "PersonScene ActionInfo input actionCnt %d Error!", n);
    }
    static void LogNullList(int32_t e) {
        KY_LOG_FN(ANDROID_LOG_ERROR, kFunc, 680, "PersonScene ActionInfo input confList of entry %d is null!", e);
    }
    static void LogNoOne(int32_t k) {
        KY_LOGD_FN(kFunc, 693, "PersonScene ActionInfo SportType: %d, personNum: %d, has no one.\n", k, 0);
    }
    static void LogChosen(int32_t k, float score) {
        KY_LOGD_FN(kFunc, 700, "PersonScene ActionInfo SportType: %d, actionScore: %f.\n", k,
                   static_cast<double>(score));
    }
};

struct AnimalActions {
    using Entry = KyAnimalAction;
    static constexpr const char* kFunc = "ActionInfoAssesmentForAnimal";
    static constexpr int32_t kFirstChosenCls = 0;
    static constexpr int kConfListCopyLine = 835;
    static void LogNull(const void* input, const void* info) {
        KY_LOG_FN(ANDROID_LOG_ERROR, kFunc, 768, "AnimalScene ActionInfo input %p or integrateInfo %p is null!\n",
                  input, info);
    }
    static void LogClsNum(int32_t c, int32_t want) {
        KY_LOG_FN(ANDROID_LOG_ERROR, kFunc, 774,
                  "AnimalScene ActionInfo input actionClsNum %d Error (mActionAnimalClsNum %d)!", c, want);
    }
    static void LogCount(int32_t n) {
        KY_LOG_FN(ANDROID_LOG_ERROR, kFunc, 777, "AnimalScene ActionInfo input actionCnt %d Error!", n);
    }
    static void LogNullList(int32_t e) {
        KY_LOG_FN(ANDROID_LOG_ERROR, kFunc, 780, "AnimalScene ActionInfo input confList of entry %d is null!", e);
    }
    static void LogNoOne(int32_t k) {
        KY_LOGD_FN(kFunc, 792, "Animal ActionInfo SportType: %d, animalNum: %d, has no one.\n", k, 0);
    }
    static void LogChosen(int32_t k, float score) {
        KY_LOGD_FN(kFunc, 799, "Animal ActionInfo SportType: %d, actionScore: %f.\n", k, static_cast<double>(score));
    }
};

// The checks of an action list, in order: the first entry's class count
// must equal the configured clsNum (at most 25 places), the entry count must
// be 1..10, and every entry must carry at least clsNum confidences in a
// list. Answers true, or false after an error line.
template <class Kind>
bool CheckActionList(const typename Kind::Entry* entries, int32_t n, int32_t clsNum) {
    const int32_t clsNum0 = entries[0].clsNum;
    if (clsNum0 < 1 || clsNum0 != clsNum || clsNum > kConfListSize) {
        Kind::LogClsNum(clsNum0, clsNum);
        return false;
    }
    // The host's count is not bounded before this point; the lists hold 10 entries.
    if (n < 1 || n > KY_MAX_ACTION) {
        Kind::LogCount(n);
        return false;
    }
    const typename Kind::Entry* entry = entries;
    for (int32_t e = 0; e < n; ++e, ++entry) {
        const int32_t c = entry->clsNum;
        if (c < clsNum) {
            Kind::LogClsNum(c, clsNum);
            return false;
        }
        if (entry->confList == nullptr) {
            Kind::LogNullList(e);
            return false;
        }
    }
    return true;
}

// The confidence lists of entries 0..n-1 into lists, for the class score
// loops (the passes' own loops read each entry's list where they take it).
template <class Entry>
void ListsOf(const Entry* entries, int32_t n, const float** lists) {
    for (int32_t e = 0; e < n; ++e) lists[e] = entries[e].confList;
}

// The class of the highest of the class scores score[0..clsNum) from
// Kind::kFirstChosenCls on (the first on a tie) with its score; *chosenCls 0
// and *chosenScore 0 when no score is above 0. With the debug lines on, the
// line of each class no entry reached and of each new highest score, in class
// order.
template <class Kind>
KY_ALWAYS_INLINE void ChooseActionClass(const float* score, const int32_t* reached, int32_t clsNum, int32_t* chosenCls,
                                        float* chosenScore) {
    *chosenCls = 0;
    *chosenScore = 0.0f;
    if (!PrintLogOn()) {
        // No line to write: the first highest score alone.
        if (clsNum == 8) {
            FirstHighestOfEight(score, Kind::kFirstChosenCls, chosenCls, chosenScore);
            return;
        }
        int32_t cls = 0;
        float best = 0.0f;
        for (int32_t k = Kind::kFirstChosenCls; k < clsNum; ++k) {
            if (score[k] > best) {
                cls = k;
                best = score[k];
            }
        }
        *chosenCls = cls;
        *chosenScore = best;
        return;
    }
    for (int32_t k = 0; k < clsNum; ++k) {
        if (reached[k] == 0) Kind::LogNoOne(k);
        if (k >= Kind::kFirstChosenCls && score[k] > *chosenScore) {
            *chosenCls = k;
            *chosenScore = score[k];
            Kind::LogChosen(k, *chosenScore);
        }
    }
}

// The class scores of classes 0..clsNum-1 into score, and the chosen class
// and its score (ChooseActionClass).
template <class Kind>
void ScoreActionClasses(const float* const* lists, int32_t n, int32_t clsNum, const float* thresholds, float* score,
                        int32_t* chosenCls, float* chosenScore) {
    int32_t reached[kConfListSize];
    ClassScores(lists, n, clsNum, thresholds, score, reached);
    ChooseActionClass<Kind>(score, reached, clsNum, chosenCls, chosenScore);
}

// The class scores into the host's list (skipped when the list could not be
// had); false after an error line.
template <class Kind>
bool CopyClassScores(float* hostList, const float* score, int32_t clsNum) {
    if (hostList == nullptr) return true;
    return FrameInfoAssessment::CopyBlock(hostList, score, static_cast<size_t>(clsNum) * sizeof(float), Kind::kFunc,
                                          Kind::kConfListCopyLine);
}

static_assert(KY_MAX_ACTION == KY_MAX_ANIMAL_ACTION, "one entry bound for both action lists");

// A person's body box and its key points, one block in the host's record and in ours.
constexpr size_t kPersonBoxAndPoints = sizeof(KyBox) + sizeof(KyKeyPoint) * KY_BODY_KPOINT_NUM;
static_assert(offsetof(KyPerson, bodyKPoints) == offsetof(KyPerson, bodyBox) + sizeof(KyBox) &&
                  offsetof(ObjectInfo, bodyKPoints) == offsetof(ObjectInfo, bodyBox) + sizeof(KyBox) &&
                  sizeof(ObjectInfo::bodyKPoints) == sizeof(KyKeyPoint) * KY_BODY_KPOINT_NUM,
              "the box and key points in a row in both records");

// An action person's record fields besides its box and key points.
inline void TakePersonFields(ObjectInfo& r, const KyPerson& p) {
    r.objectID = p.personID;
    r.hasFace = p.hasFace;
    r.isOpenEye = p.isOpenEye;
    r.bodyArea = p.bodyArea;
}

// An animal's face box and body box, one block in the host's record and in ours.
constexpr size_t kAnimalBoxes = 2 * sizeof(KyBox);
static_assert(offsetof(KyAnimal, bodyBox) == offsetof(KyAnimal, faceBox) + sizeof(KyBox) &&
                  offsetof(ObjectInfo, bodyBox) == offsetof(ObjectInfo, faceBox) + sizeof(KyBox),
              "the face and body boxes in a row in both records");

// The bytes of the person action entries, in the host's record and in the result.
constexpr size_t kActionEntryBytes = sizeof(KyPersonAction) * KY_MAX_ACTION;
static_assert(sizeof(IntegrateInfo::actionEntry) == kActionEntryBytes &&
                  sizeof(KyActionGroup::entry) == kActionEntryBytes,
              "the result takes the whole entry list");

// memcpy_s of the person action entries (a fixed size, below memcpy_s's
// limit): false after the error line. Between distinct blocks, memcpy_s's
// one way to succeed at this size, it cannot fail.
bool CopyActionEntries(KyPersonAction* dst, const KyPersonAction* src, const char* func, int line) {
#if !defined(KYVORA_HAVE_SECUREC)
    if (blockcopy::Distinct(dst, src, kActionEntryBytes)) {
        blockcopy::Copy(blockcopy::Form::kAvx, dst, src, kActionEntryBytes);  // the library's without AVX
        return true;
    }
#endif
    return FrameInfoAssessment::CopyBlockChecked(dst, src, kActionEntryBytes, func, line);
}

// True when the two copies at the end of the person pass cannot fail: the
// entry copy between distinct blocks, and the class scores skipped or
// copied from score between distinct blocks.
bool ActionCopiesCannotFail(const IntegrateInfo& info, const AlgoInput& input, const float* score, int32_t clsNum) {
#if defined(KYVORA_HAVE_SECUREC)
    (void)info;
    (void)input;
    (void)score;
    (void)clsNum;
    return false;
#else
    const size_t scoreBytes = static_cast<size_t>(clsNum) * sizeof(float);
    return blockcopy::Distinct(info.actionEntry, input.action.entry, kActionEntryBytes) &&
           (info.confList == nullptr ||
            (scoreBytes <= KY_SECUREC_MEM_MAX_LEN && Apart(info.confList, scoreBytes, score, scoreBytes)));
#endif
}

}  // namespace

int32_t FrameInfoAssessment::ActionInfoAssesmentForPerson(const AlgoInput* input, IntegrateInfo* info) {
    using Kind = PersonActions;
    if (input == nullptr || info == nullptr) {
        Kind::LogNull(input, info);
        return kNullArg;
    }
    const int32_t clsNum = mParams.actionClsNum;
    const int32_t n = input->action.count;
    if (!CheckActionList<Kind>(input->action.entry, n, clsNum)) return kFailed;
    const float* lists[KY_MAX_ACTION];  // entries 0..n-1 written by ListsOf where the class score loops need them

    float score[kConfListSize];  // classes 0..clsNum-1 written by the class scores, only those read
    int32_t reached[kConfListSize];
    int32_t chosenCls = 0;
    float chosenScore = 0.0f;
    int32_t faceCnt = 0;
    const InputCopy copy = InputCopyFor(*input);
    // The kept confidences (below) are taken with the scores. actionPersonConf
    // holds those of the last pass that succeeded, so they go into keptRows
    // and are written there at the end, unless nothing after the pass over the
    // entries can fail (the truncation answers kOk on every input): then
    // straight into actionPersonConf.
    float keptRows[KY_MAX_ACTION][kActionConfKept];
    static_assert(sizeof(keptRows) == sizeof(actionPersonConf), "the kept rows as actionPersonConf holds them");
    static_assert(kActionConfKept == 9, "two groups of four and one more");
    float(*rows)[kActionConfKept] = keptRows;
    const float* thr = actionConfThd.conf;
    // The usual lists of eight or more classes, with an input apart from the
    // records: one pass over the entries reads each list's first eight
    // confidences once for classes 0..7 and the kept rows, and fills the
    // subject records. The scores write no line, so they may be taken beside
    // the records; the lines of the choice follow the loop, as before the
    // records were filled.
    const bool onePass = KY_LIKELY(copy.apart && clsNum >= 8);
    if (onePass) {
        if (KY_LIKELY(ActionCopiesCannotFail(*info, *input, score, clsNum))) rows = actionPersonConf;
        using classscore::Conf4;
        using classscore::Take4;
        const lanes::F4 tLo = lanes::Load4(thr);
        const lanes::F4 tHi = lanes::Load4(thr + 4);
        lanes::F4 sumLo = lanes::Splat4(0.0f);
        lanes::F4 sumHi = lanes::Splat4(0.0f);
        lanes::I4 cntLo = {0, 0, 0, 0};
        lanes::I4 cntHi = {0, 0, 0, 0};
        for (int32_t e = 0; e < n; ++e) {
            const KyPersonAction& entry = input->action.entry[e];
            const float* list = entry.confList;
            const lanes::F4 lo = Conf4(list, 0);
            const lanes::F4 hi = Conf4(list, 4);
            Take4(lo, tLo, &sumLo, &cntLo);
            Take4(hi, tHi, &sumHi, &cntHi);
            std::memcpy(rows[e], &lo, sizeof(lo));
            std::memcpy(rows[e] + 4, &hi, sizeof(hi));
            rows[e][8] = 0.0f;  // the ninth class's confidence, where there is one, below
            faceCnt += entry.hasActionFace != 0 ? 1 : 0;
            const KyPerson& p = entry.person;
            ObjectInfo& r = actionPersons[e];
            TakePersonFields(r, p);
            // The box and key points lie in one block in both records.
            std::memcpy(&r.bodyBox, &p.bodyBox, kPersonBoxAndPoints);
        }
        classscore::Finish4(sumLo, cntLo, score, reached);
        classscore::Finish4(sumHi, cntHi, score + 4, reached + 4);
        // Classes past the eighth, rare: the ninth class's kept confidence and
        // the classes' scores off the common path.
        if (KY_UNLIKELY(clsNum > 8)) {
            ListsOf(input->action.entry, n, lists);
            for (int32_t e = 0; e < n; ++e) rows[e][8] = HostConf(lists[e], 8);
            ClassScoresFrom(lists, n, 8, clsNum, thr, score, reached);
        }
        ChooseActionClass<Kind>(score, reached, clsNum, &chosenCls, &chosenScore);
    } else {
        ListsOf(input->action.entry, n, lists);
        ClassScores(lists, n, clsNum, thr, score, reached);
        ChooseActionClass<Kind>(score, reached, clsNum, &chosenCls, &chosenScore);
        // The face count and the subject records, each copy checked where the
        // input is not apart.
        for (int32_t e = 0; e < n; ++e) {
            const KyPersonAction& entry = input->action.entry[e];
            faceCnt += entry.hasActionFace != 0 ? 1 : 0;
            const KyPerson& p = entry.person;
            ObjectInfo& r = actionPersons[e];
            TakePersonFields(r, p);
            if (!copy(&r.bodyBox, &p.bodyBox, sizeof(KyBox), Kind::kFunc, 720)) return kFailed;
            if (!copy(r.bodyKPoints, p.bodyKPoints, sizeof(r.bodyKPoints), Kind::kFunc, 728)) return kFailed;
        }
        // The first kActionConfKept confidences of each list, 0 past clsNum.
        const int32_t kept = clsNum < kActionConfKept ? clsNum : kActionConfKept;
        for (int32_t e = 0; e < n; ++e) {
            int32_t c = 0;
            for (; c < kept; ++c) keptRows[e][c] = HostConf(lists[e], c);
            for (; c < kActionConfKept; ++c) keptRows[e][c] = 0.0f;
        }
    }
    const float actionFaceScore = static_cast<float>(faceCnt) / static_cast<float>(n);
    if (frameComposition.TruncationTypeForPerson(actionPersons, n, mFrameWidth, mFrameHeight) != kOk) {
        KY_LOGE(734, "PersonScene ActionInfo Truncation Type For Action Person Error.\n");
        return kFailed;
    }

    info->isSport = input->action.isSport;
    info->actionPersonCnt = n;
    info->actionCls = chosenCls;
    info->actionScore = chosenScore;
    info->actionFaceScore = actionFaceScore;
    info->actionClsNum = clsNum;
    if (rows == actionPersonConf) {
        // Both copies between distinct blocks, as found above: memcpy_s's
        // copies without its checks. The entries with the destination-aligned
        // block copy (the inline vector loop a copy of this size expands to
        // would take about twice as long); the first eight scores in two
        // moves, the rest (rare) after them.
        if (info->confList != nullptr) {
            std::memcpy(info->confList, score, 8 * sizeof(float));
            if (KY_UNLIKELY(clsNum > 8)) {
                std::memcpy(info->confList + 8, score + 8, static_cast<size_t>(clsNum - 8) * sizeof(float));
            }
        }
        blockcopy::Copy(blockcopy::Form::kAvx, info->actionEntry, input->action.entry, kActionEntryBytes);
        return kOk;
    }
    if (!CopyClassScores<Kind>(info->confList, score, clsNum)) return kFailed;
    // The 4620 bytes of the entries, from and to odd offsets of the packed
    // records: between distinct blocks (memcpy_s's one way to succeed at this
    // size) with the destination-aligned block copy, else through memcpy_s
    // for its answer and error line.
    if (!CopyActionEntries(info->actionEntry, input->action.entry, Kind::kFunc, 759)) return kFailed;

    // Keep the confidences the legality check needs, taken while the host
    // lists were valid: the first kActionConfKept of each list, 0 past clsNum.
    for (int32_t e = 0; e < n; ++e) std::memcpy(actionPersonConf[e], keptRows[e], sizeof(keptRows[e]));
    return kOk;
}

int32_t FrameInfoAssessment::ActionInfoAssesmentForAnimal(const AlgoInput* input, IntegrateInfo* info) {
    using Kind = AnimalActions;
    if (input == nullptr || info == nullptr) {
        Kind::LogNull(input, info);
        return kNullArg;
    }
    const int32_t clsNum = mParams.actionAnimalClsNum;
    const int32_t n = input->animalAction.count;
    if (!CheckActionList<Kind>(input->animalAction.entry, n, clsNum)) return kFailed;
    const float* lists[KY_MAX_ANIMAL_ACTION];  // entries 0..n-1 written by ListsOf where the score loops need them

    float score[kConfListSize];  // classes 0..clsNum-1 written by the class scores, only those read
    int32_t reached[kConfListSize];
    int32_t chosenCls = 0;
    float animalScore = 0.0f;
    const float* thr = animalActionConfThd.conf;
    const InputCopy copy = InputCopyFor(*input);
    if (KY_LIKELY(copy.apart)) {
        // With the input apart from the records: class 0 (often the only
        // one) scored in the pass that fills the records; no line is written
        // before the choice's, as with the scores first.
        const float thr0 = thr[0];  // in a register: the record stores below may alias the member
        float sum = 0.0f;
        int32_t cnt = 0;
        for (int32_t e = 0; e < n; ++e) {
            const KyAnimalAction& entry = input->animalAction.entry[e];
            classscore::Take1(HostConf(entry.confList, 0), thr0, &sum, &cnt);
            const KyAnimal& a = entry.animal;
            ObjectInfo& r = actionAnimals[e];
            r.objectID = a.objectID;
            r.hasFace = a.hasFace;
            r.hasBody = a.hasBody;
            // The face and body boxes lie in one block in both records.
            std::memcpy(&r.faceBox, &a.faceBox, kAnimalBoxes);
        }
        reached[0] = cnt;
        score[0] = classscore::Finish1(sum, cnt);
        if (KY_UNLIKELY(clsNum > 1)) {
            ListsOf(input->animalAction.entry, n, lists);
            ClassScoresFrom(lists, n, 1, clsNum, thr, score, reached);
        }
        ChooseActionClass<Kind>(score, reached, clsNum, &chosenCls, &animalScore);
    } else {
        ListsOf(input->animalAction.entry, n, lists);
        ScoreActionClasses<Kind>(lists, n, clsNum, thr, score, &chosenCls, &animalScore);
        for (int32_t e = 0; e < n; ++e) {
            const KyAnimal& a = input->animalAction.entry[e].animal;
            ObjectInfo& r = actionAnimals[e];
            r.objectID = a.objectID;
            r.hasFace = a.hasFace;
            r.hasBody = a.hasBody;
            if (!copy(&r.bodyBox, &a.bodyBox, sizeof(KyBox), Kind::kFunc, 812)) return kFailed;
            if (!copy(&r.faceBox, &a.faceBox, sizeof(KyBox), Kind::kFunc, 820)) return kFailed;
        }
    }

    info->isAnimalSport = input->animalAction.isAnimalSport;
    info->actionAnimalCnt = n;
    info->actionAnimalScore = animalScore;
    info->actionAnimalClsNum = clsNum;
    if (!CopyClassScores<Kind>(info->animalConfList, score, clsNum)) return kFailed;
    return kOk;
}

}  // namespace kyvora
