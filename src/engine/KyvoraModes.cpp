#define KY_LOG_TAG "KyvoraAlgo"
#include "engine/Kyvora.h"

#include "api/Log.h"

namespace kyvora {

// Placeholders until the choose and compare rules land.
int32_t Kyvora::AutoCompareV2(const ::IntegrateInfo* a, const ::IntegrateInfo* b, int32_t* result) {
    if (a == nullptr || b == nullptr || result == nullptr) return -3;
    *result = -1;
    return 1;
}

int32_t Kyvora::AssistCompareV1(const ::IntegrateInfo* a, const ::IntegrateInfo* b, int32_t* result) {
    return AutoCompareV2(a, b, result);
}

int32_t Kyvora::AssistCompareV2(const ::IntegrateInfo* a, const ::IntegrateInfo* b, int32_t* result) {
    return AutoCompareV2(a, b, result);
}

int32_t Kyvora::Compare(const ::IntegrateInfo* a, const ::IntegrateInfo* b, int32_t* result) {
    return AutoCompareV2(a, b, result);
}

int32_t Kyvora::Choose(const ::IntegrateInfo* info, ChooseResult* result) {
    if (info == nullptr || result == nullptr) return -3;
    return 1;
}

int32_t Kyvora::ChooseFor99Shot(const ::IntegrateInfo* info, ChooseResult* result) { return Choose(info, result); }

int32_t Kyvora::ChooseFor99Video(const ::IntegrateInfo* info, ChooseResult* result) { return Choose(info, result); }

}  // namespace kyvora
