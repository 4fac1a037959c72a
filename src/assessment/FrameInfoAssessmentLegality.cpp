#define KY_LOG_TAG "FrameInfoAssessmentAlgo"
#include "assessment/FrameInfoAssessment.h"

#include "api/Log.h"

namespace kyvora {

// Placeholders until the legality checks land.
bool FrameInfoAssessment::IsStaticPersonLegal(int32_t, int32_t, int32_t, int32_t) { return false; }
bool FrameInfoAssessment::IsActionPersonLegal(const IntegrateInfo*) { return false; }
bool FrameInfoAssessment::IsGPForParentChildLegal(int32_t, int32_t, int32_t, int32_t) { return false; }
bool FrameInfoAssessment::IsGPForAnimalLegal(int32_t, int32_t, int32_t, int32_t, int32_t) { return false; }
bool FrameInfoAssessment::IsStaticAnimalLegal(int32_t, int32_t, int32_t) { return false; }
bool FrameInfoAssessment::IsActionAnimalLegal(const IntegrateInfo*) { return false; }

}  // namespace kyvora
