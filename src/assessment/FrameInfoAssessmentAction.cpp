// Action assessment: condenses the per-class confidences of the person and
// animal action lists into class scores, the frame's action class and score,
// and the action subject records read by the legality checks.
#define KY_LOG_TAG "FrameInfoAssessmentAlgo"
#include <cmath>
#include <cstring>

#include "assessment/FrameInfoAssessment.h"
#include "support/Log.h"
#include "support/Tolerance.h"

namespace kyvora {

namespace {

// Entry k of a host confidence list; the host's buffer need not be aligned.
inline float HostConf(const float* list, int32_t k) {
    float v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(list) + static_cast<size_t>(k) * sizeof(float),
                sizeof(float));
    return v;
}

// The class score of class k over n lists: the mean of the confidences that
// reach thr, 0 when none does. Sums in list order, in float32.
inline float ClassScore(const float* const* lists, int32_t n, int32_t k, float thr, int32_t* reached) {
    float sum = 0.0f;
    int32_t cnt = 0;
    for (int32_t e = 0; e < n; ++e) {
        const float conf = HostConf(lists[e], k);
        if (cmp::Reaches(conf, thr)) {
            sum += conf;
            ++cnt;
        }
    }
    *reached = cnt;
    return cnt > 0 ? sum / static_cast<float>(cnt) : 0.0f;
}

}  // namespace

int32_t FrameInfoAssessment::ActionInfoAssesmentForPerson(const AlgoInput* input, IntegrateInfo* info) {
    if (input == nullptr || info == nullptr) {
        KY_LOGE(668, "PersonScene ActionInfo input %p or integrateInfo %p is null!\n",
                static_cast<const void*>(input), static_cast<void*>(info));
        return kNullArg;
    }
    const int32_t clsNum0 = input->action.entry[0].clsNum;
    if (clsNum0 < 1 || clsNum0 != mActionClsNum || mActionClsNum > kConfListSize) {
        KY_LOGE(674, "PersonScene ActionInfo input actionClsNum %d Error (mActionClsNum %d)!", clsNum0,
                mActionClsNum);
        return kFailed;
    }
    const int32_t n = input->action.count;
    if (n < 1 || n > KY_MAX_ACTION) {
        KY_LOGE(677, "PersonScene ActionInfo input actionCnt %d Error!", n);
        return kFailed;
    }
    // Every entry must carry at least mActionClsNum confidences.
    const float* lists[KY_MAX_ACTION] = {};
    for (int32_t e = 0; e < n; ++e) {
        const int32_t c = input->action.entry[e].clsNum;
        if (c < mActionClsNum) {
            KY_LOGE(674, "PersonScene ActionInfo input actionClsNum %d Error (mActionClsNum %d)!", c, mActionClsNum);
            return kFailed;
        }
        lists[e] = input->action.entry[e].confList;
        if (lists[e] == nullptr) {
            KY_LOGE(680, "PersonScene ActionInfo input confList of entry %d is null!", e);
            return kFailed;
        }
    }

    float score[kConfListSize] = {};
    int32_t chosenCls = 0;
    float chosenScore = 0.0f;
    for (int32_t k = 0; k < mActionClsNum; ++k) {
        int32_t reached = 0;
        score[k] = ClassScore(lists, n, k, actionConfThd[k], &reached);
        if (reached == 0) {
            KY_LOGD(693, "PersonScene ActionInfo SportType: %d, personNum: %d, has no one.\n", k, 0);
        }
        if (k >= 1 && score[k] > chosenScore) {
            chosenCls = k;
            chosenScore = score[k];
            KY_LOGD(700, "PersonScene ActionInfo SportType: %d, actionScore: %f.\n", k,
                    static_cast<double>(chosenScore));
        }
    }

    int32_t faceCnt = 0;
    for (int32_t e = 0; e < n; ++e) {
        if (input->action.entry[e].hasActionFace != 0) ++faceCnt;
    }
    const float actionFaceScore = static_cast<float>(faceCnt) / static_cast<float>(n);

    for (int32_t e = 0; e < n; ++e) {
        const KyPerson& p = input->action.entry[e].person;
        ObjectInfo& r = actionPersons[e];
        r.objectID = p.personID;
        r.hasFace = p.hasFace;
        r.isOpenEye = p.isOpenEye;
        r.bodyArea = p.bodyArea;
        if (!CopyBlock(&r.bodyBox, &p.bodyBox, sizeof(KyBox), __func__, 720)) return kFailed;
        if (!CopyBlock(r.bodyKPoints, p.bodyKPoints, sizeof(r.bodyKPoints), __func__, 728)) return kFailed;
    }
    if (frameComposition.TruncationTypeForPerson(actionPersons, n, mFrameWidth, mFrameHeight) != kOk) {
        KY_LOGE(734, "PersonScene ActionInfo Truncation Type For Action Person Error.\n");
        return kFailed;
    }

    info->isSport = input->action.isSport;
    info->actionPersonCnt = n;
    info->actionCls = chosenCls;
    info->actionScore = chosenScore;
    info->actionFaceScore = actionFaceScore;
    info->actionClsNum = mActionClsNum;

    if (info->confList != nullptr &&
        !CopyBlock(info->confList, score, static_cast<size_t>(mActionClsNum) * sizeof(float), __func__, 750)) {
        return kFailed;
    }
    if (!CopyBlock(info->actionEntry, input->action.entry, sizeof(info->actionEntry), __func__, 759)) return kFailed;

    // Keep the confidences the legality check needs while the host lists are valid.
    for (int32_t e = 0; e < n; ++e) {
        for (int32_t c = 0; c < kActionConfKept; ++c) {
            actionPersonConf[e][c] = c < mActionClsNum ? HostConf(lists[e], c) : 0.0f;
        }
    }
    return kOk;
}

int32_t FrameInfoAssessment::ActionInfoAssesmentForAnimal(const AlgoInput* input, IntegrateInfo* info) {
    if (input == nullptr || info == nullptr) {
        KY_LOGE(768, "AnimalScene ActionInfo input %p or integrateInfo %p is null!\n",
                static_cast<const void*>(input), static_cast<void*>(info));
        return kNullArg;
    }
    const int32_t clsNum0 = input->animalAction.entry[0].clsNum;
    if (clsNum0 < 1 || clsNum0 != mActionAnimalClsNum || mActionAnimalClsNum > kConfListSize) {
        KY_LOGE(774, "AnimalScene ActionInfo input actionClsNum %d Error (mActionAnimalClsNum %d)!", clsNum0,
                mActionAnimalClsNum);
        return kFailed;
    }
    // The host's count is not bounded before this point; the list holds 10 entries.
    const int32_t n = input->animalAction.count;
    if (n < 1 || n > KY_MAX_ANIMAL_ACTION) {
        KY_LOGE(777, "AnimalScene ActionInfo input actionCnt %d Error!", n);
        return kFailed;
    }
    const float* lists[KY_MAX_ANIMAL_ACTION] = {};
    for (int32_t e = 0; e < n; ++e) {
        const int32_t c = input->animalAction.entry[e].clsNum;
        if (c < mActionAnimalClsNum) {
            KY_LOGE(774, "AnimalScene ActionInfo input actionClsNum %d Error (mActionAnimalClsNum %d)!", c,
                    mActionAnimalClsNum);
            return kFailed;
        }
        lists[e] = input->animalAction.entry[e].confList;
        if (lists[e] == nullptr) {
            KY_LOGE(780, "AnimalScene ActionInfo input confList of entry %d is null!", e);
            return kFailed;
        }
    }

    float score[kConfListSize] = {};
    float animalScore = 0.0f;
    for (int32_t k = 0; k < mActionAnimalClsNum; ++k) {
        int32_t reached = 0;
        score[k] = ClassScore(lists, n, k, animalActionConfThd[k], &reached);
        if (reached == 0) {
            KY_LOGD(792, "Animal ActionInfo SportType: %d, animalNum: %d, has no one.\n", k, 0);
        }
        if (score[k] > animalScore) {
            animalScore = score[k];
            KY_LOGD(799, "Animal ActionInfo SportType: %d, actionScore: %f.\n", k, static_cast<double>(animalScore));
        }
    }

    for (int32_t e = 0; e < n; ++e) {
        const KyAnimal& a = input->animalAction.entry[e].animal;
        ObjectInfo& r = actionAnimals[e];
        r.objectID = a.objectID;
        r.hasFace = a.hasFace;
        r.hasBody = a.hasBody;
        if (!CopyBlock(&r.bodyBox, &a.bodyBox, sizeof(KyBox), __func__, 812)) return kFailed;
        if (!CopyBlock(&r.faceBox, &a.faceBox, sizeof(KyBox), __func__, 820)) return kFailed;
    }

    info->isAnimalSport = input->animalAction.isAnimalSport;
    info->actionAnimalCnt = n;
    info->actionAnimalScore = animalScore;
    info->actionAnimalClsNum = mActionAnimalClsNum;

    if (info->animalConfList != nullptr &&
        !CopyBlock(info->animalConfList, score, static_cast<size_t>(mActionAnimalClsNum) * sizeof(float), __func__,
                   835)) {
        return kFailed;
    }
    return kOk;
}

}  // namespace kyvora
