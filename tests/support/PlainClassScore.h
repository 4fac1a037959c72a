// The action class score and the choice of the action class in their first
// form, branch by branch: the references the action tests hold the passes'
// scores and choices against.
#ifndef KYVORA_TESTS_SUPPORT_PLAINCLASSSCORE_H
#define KYVORA_TESTS_SUPPORT_PLAINCLASSSCORE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/Tolerance.h"

namespace kysample {

// The mean of the confidences of class k that reach thr, over the n lists in
// list order; 0 when none does, their number in *reached.
inline float PlainClassScore(const float* const* lists, int32_t n, int32_t k, float thr, int32_t* reached) {
    float sum = 0.0f;
    int32_t cnt = 0;
    for (int32_t e = 0; e < n; ++e) {
        float conf;
        std::memcpy(&conf, reinterpret_cast<const unsigned char*>(lists[e]) + static_cast<size_t>(k) * sizeof(float),
                    sizeof(float));
        if (kyvora::cmp::Reaches(conf, thr)) {
            sum += conf;
            ++cnt;
        }
    }
    *reached = cnt;
    return cnt > 0 ? sum / static_cast<float>(cnt) : 0.0f;
}

// The first class from first on whose score is the highest above 0, with its
// score; class 0 and score 0 when none is above 0.
inline void PlainChosenClass(const float* score, int32_t clsNum, int32_t first, int32_t* cls, float* best) {
    *cls = 0;
    *best = 0.0f;
    for (int32_t k = first; k < clsNum; ++k) {
        if (score[k] > *best) {
            *cls = k;
            *best = score[k];
        }
    }
}

}  // namespace kysample

#endif
