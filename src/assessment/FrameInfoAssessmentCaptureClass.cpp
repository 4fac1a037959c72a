#define KY_LOG_TAG "FrameInfoAssessmentAlgo"
#include "assessment/FrameInfoAssessment.h"

#include "api/Log.h"

namespace kyvora {

// Placeholders until the capture classes land.
int32_t FrameInfoAssessment::AutoCaptureClassJudgment(IntegrateInfo* info) { return info == nullptr ? -3 : 1; }
int32_t FrameInfoAssessment::AssistCaptureClassJudgment(IntegrateInfo* info) { return info == nullptr ? -3 : 1; }
int32_t FrameInfoAssessment::IsTypicalSceneJudgment(IntegrateInfo* info) { return info == nullptr ? -3 : 1; }

}  // namespace kyvora
