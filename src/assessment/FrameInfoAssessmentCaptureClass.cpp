// Capture classes and the typical-scene flag: condense the legality answers
// and counts of a frame into autoCls, assistCls and isTypicalScene.
#define KY_LOG_TAG "FrameInfoAssessmentAlgo"
#include "assessment/FrameInfoAssessment.h"
#include "support/Log.h"

namespace kyvora {

int32_t FrameInfoAssessment::AutoCaptureClassJudgment(IntegrateInfo* info) {
    if (info == nullptr) {
        KY_LOGE(1686, "integrateInfo %p is null.", static_cast<void*>(info));
        return kNullArg;
    }
    if (info->isActionPersonLegal != 0) {
        const int32_t cls = info->actionCls;
        info->autoCls = (cls >= KY_ACTION_JUMP && cls <= KY_ACTION_STRETCH) ? cls + KY_AUTO_CLS_ACTION_BASE
                                                                            : KY_AUTO_CLS_OTHER_ACTION;
    } else if (info->isActionAnimalLegal != 0) {
        info->autoCls = KY_AUTO_CLS_ANIMAL_ACTION;
    } else if (info->isGPForParentChildLegal != 0) {
        info->autoCls = KY_AUTO_CLS_GP_CHILD_ADULT;
    } else if (info->isGPForAnimalLegal != 0) {
        info->autoCls = KY_AUTO_CLS_GP_ANIMAL_PERSON;
    } else if (info->mainPersonCnt >= 1) {
        info->autoCls = info->mainPersonCnt == 1 ? KY_AUTO_CLS_ONE_PERSON : KY_AUTO_CLS_MULTI_PERSON;
    } else if (info->mainObjectCnt >= 1) {
        // Only animal classes 0 and 1 have a capture class; others keep the record's value.
        if (info->maxObjectCls == 1) {
            info->autoCls = KY_AUTO_CLS_ANIMAL_CLS1;
        } else if (info->maxObjectCls == 0) {
            info->autoCls = KY_AUTO_CLS_ANIMAL;
        }
    }
    return kOk;
}

int32_t FrameInfoAssessment::AssistCaptureClassJudgment(IntegrateInfo* info) {
    if (info == nullptr) {
        KY_LOGE(1740, "integrateInfo %p is null.", static_cast<void*>(info));
        return kNullArg;
    }
    if (info->personCnt >= 1) {
        info->assistCls = info->isSport != 0 ? KY_ASSIST_CLS_PERSONS_ACTION : KY_ASSIST_CLS_PERSONS;
    } else {
        info->assistCls = info->mainObjectCnt >= 1 ? KY_ASSIST_CLS_ANIMAL : KY_ASSIST_CLS_NONE;
    }
    return kOk;
}

int32_t FrameInfoAssessment::IsTypicalSceneJudgment(IntegrateInfo* info) {
    if (info == nullptr) {
        KY_LOGE(1761, "integrateInfo %p is null.", static_cast<void*>(info));
        return kNullArg;
    }
    // Only ever set: a record reused after an action frame keeps the flag.
    if (info->isSport != 0 || info->isAnimalSport != 0) info->isTypicalScene = 1;
    return kOk;
}

}  // namespace kyvora
