#define KY_LOG_TAG "FrameInfoAssessmentAlgo"
#include "assessment/FrameInfoAssessment.h"

#include "api/Log.h"

namespace kyvora {

// Placeholders until the action assessment lands.
int32_t FrameInfoAssessment::ActionInfoAssesmentForPerson(const AlgoInput* input, IntegrateInfo* info) {
    return (input == nullptr || info == nullptr) ? -3 : 1;
}

int32_t FrameInfoAssessment::ActionInfoAssesmentForAnimal(const AlgoInput* input, IntegrateInfo* info) {
    return (input == nullptr || info == nullptr) ? -3 : 1;
}

}  // namespace kyvora
