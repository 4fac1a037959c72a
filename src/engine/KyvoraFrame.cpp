#define KY_LOG_TAG "KyvoraAlgo"
#include "engine/Kyvora.h"

#include "api/Log.h"

namespace kyvora {

// Placeholders until frame integration and similarity land.
int32_t Kyvora::IntegrateInfo(const AlgoInput* input, ::IntegrateInfo* integrateInfo) {
    if (input == nullptr || integrateInfo == nullptr) return -3;
    return 1;
}

int32_t Kyvora::AHash12x12(const uint8_t* src, int32_t width, int32_t height, int32_t* hash) {
    (void)src;
    (void)width;
    (void)height;
    (void)hash;
    return -1;
}

int32_t Kyvora::Similar(const ::IntegrateInfo* a, const ::IntegrateInfo* b, uint8_t* isSimilar, int32_t* distance,
                        bool useTimeInterval, bool relaxThreshold) {
    (void)distance;
    (void)useTimeInterval;
    (void)relaxThreshold;
    if (a == nullptr || b == nullptr || isSimilar == nullptr) return -3;
    *isSimilar = 0;
    return 1;
}

}  // namespace kyvora
