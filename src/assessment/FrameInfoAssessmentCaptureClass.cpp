// Capture classes and the typical-scene flag: condense the legality answers
// and counts of a frame into autoCls, assistCls and isTypicalScene.
#define KY_LOG_TAG "FrameInfoAssessmentAlgo"
#include "api/Log.h"
#include "assessment/FrameInfoAssessment.h"

namespace kyvora {

int32_t FrameInfoAssessment::AutoCaptureClassJudgment(IntegrateInfo* info) {
    if (info == nullptr) {
        KY_LOGE(1686, "integrateInfo %p is null.", static_cast<void*>(info));
        return -3;
    }
    if (info->isActionPersonLegal != 0) {
        const int32_t cls = info->actionCls;
        info->autoCls = (cls >= 1 && cls <= 8) ? cls + 3 : 12;
    } else if (info->isActionAnimalLegal != 0) {
        info->autoCls = 15;
    } else if (info->isGPForParentChildLegal != 0) {
        info->autoCls = 16;
    } else if (info->isGPForAnimalLegal != 0) {
        info->autoCls = 17;
    } else if (info->mainPersonCnt >= 1) {
        info->autoCls = info->mainPersonCnt == 1 ? 0 : 1;
    } else if (info->mainObjectCnt >= 1) {
        // Only animal classes 0 and 1 have a capture class; others keep the record's value.
        if (info->maxObjectCls == 1) {
            info->autoCls = 3;
        } else if (info->maxObjectCls == 0) {
            info->autoCls = 2;
        }
    }
    return 1;
}

int32_t FrameInfoAssessment::AssistCaptureClassJudgment(IntegrateInfo* info) {
    if (info == nullptr) {
        KY_LOGE(1740, "integrateInfo %p is null.", static_cast<void*>(info));
        return -3;
    }
    if (info->personCnt >= 1) {
        info->assistCls = info->isSport != 0 ? 1 : 0;
    } else {
        info->assistCls = info->mainObjectCnt >= 1 ? 2 : 3;
    }
    return 1;
}

int32_t FrameInfoAssessment::IsTypicalSceneJudgment(IntegrateInfo* info) {
    if (info == nullptr) {
        KY_LOGE(1761, "integrateInfo %p is null.", static_cast<void*>(info));
        return -3;
    }
    // Only ever set: a record reused after an action frame keeps the flag.
    if (info->isSport != 0 || info->isAnimalSport != 0) info->isTypicalScene = 1;
    return 1;
}

}  // namespace kyvora
