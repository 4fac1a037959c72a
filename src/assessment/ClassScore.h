// The class score of an action list: the mean of the confidences of class k
// that reach the class threshold, over the n entries. A header so the tests
// can hold it against the plain branch-by-branch loop.
#ifndef KYVORA_ASSESSMENT_CLASSSCORE_H
#define KYVORA_ASSESSMENT_CLASSSCORE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/Tolerance.h"

namespace kyvora {

// Entry k of a host confidence list; the host's buffer need not be aligned.
inline float HostConf(const float* list, int32_t k) {
    float v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(list) + static_cast<size_t>(k) * sizeof(float),
                sizeof(float));
    return v;
}

// Sums in list order, in float32; 0 when no confidence reaches thr, the
// number that do in *reached. A confidence below the threshold adds +0
// instead of a branch: the sum starts at +0 and is -0 only when both terms
// are, so it is never -0, and adding +0 leaves it as it is (a NaN too).
inline float ClassScore(const float* const* lists, int32_t n, int32_t k, float thr, int32_t* reached) {
    float sum = 0.0f;
    int32_t cnt = 0;
    for (int32_t e = 0; e < n; ++e) {
        const float conf = HostConf(lists[e], k);
        const bool take = cmp::Reaches(conf, thr);
        sum += take ? conf : 0.0f;
        cnt += take ? 1 : 0;
    }
    *reached = cnt;
    return cnt > 0 ? sum / static_cast<float>(cnt) : 0.0f;
}

}  // namespace kyvora

#endif
