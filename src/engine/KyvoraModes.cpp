// The engine's comparison modes (automatic, two shutter-assisted, For99) and
// choose modes. The assist modes remember the shutter frame's capture class
// (V1) or frame time (V2) between calls on one handle.
#define KY_LOG_TAG "KyvoraAlgo"
#include <string>

#include "api/Log.h"
#include "engine/Kyvora.h"
#include "support/SecureMem.h"

namespace kyvora {

namespace {

// |x - y| of two frame times, without signed overflow for any host values.
uint64_t TimeDistance(int64_t x, int64_t y) {
    const uint64_t ux = static_cast<uint64_t>(x);
    const uint64_t uy = static_cast<uint64_t>(y);
    return x >= y ? ux - uy : uy - ux;
}

// New remembered value: taken from the marked shutter frame (B when both are
// marked), kept when neither is marked and B asks to keep it, else reset.
template <typename T>
T UpdateReference(const ::IntegrateInfo* a, const ::IntegrateInfo* b, T fromA, T fromB, T current, T reset) {
    if (b->isShutterLagFrame != 0) return fromB;
    if (a->isShutterLagFrame != 0) return fromA;
    if (b->keepShutterLagRef != 0) return current;
    return reset;
}

// The choose step of the assist modes: the default-mode choose rule runs on
// A and then on B, each into a cleared result, and their scores are handed
// back. False only when a result could not be cleared (logged under the
// calling mode's name).
bool ChooseScores(IntegrateInfoCompare& rules, const ::IntegrateInfo* a, const ::IntegrateInfo* b, float* scoreA,
                  float* scoreB, const char* func, int clearLine) {
    const ::IntegrateInfo* infos[2] = {a, b};
    float* scores[2] = {scoreA, scoreB};
    for (int i = 0; i < 2; ++i) {
        ChooseResult chooseResult;
        const errno_t err = memset_s(&chooseResult, sizeof(chooseResult), 0, sizeof(chooseResult));
        if (err != EOK) {
            KY_LOG_FN(ANDROID_LOG_ERROR, func, clearLine, "memset_s failed! err = %d", static_cast<int>(err));
            return false;
        }
        if (rules.ChooseVantleFrame(infos[i], &chooseResult) != 1) {
            KY_LOG_FN(ANDROID_LOG_ERROR, "Choose", 242, "Choose Frame in Person Scene error.");
        }
        *scores[i] = chooseResult.score;
    }
    return true;
}

}  // namespace

int32_t Kyvora::AutoCompareV2(const ::IntegrateInfo* a, const ::IntegrateInfo* b, int32_t* result) {
    if (a == nullptr || b == nullptr || result == nullptr) {
        KY_LOGE(397, "integrateInfoA %p or integrateInfoB %p is null!\n", static_cast<const void*>(a),
                static_cast<const void*>(b));
        return -3;
    }
    std::string reasonText;
    const bool sportA = a->isSport != 0;
    const bool sportB = b->isSport != 0;
    if (sportA && !sportB) {
        reasonText = "integrateInfoA isSport, choose A";
        KY_LOGD(403, "integrateInfoA is Sport, choose A.\n");
        *result = -1;
        return 1;
    }
    if (sportB && !sportA) {
        reasonText = "integrateInfoB isSport, choose B";
        KY_LOGD(407, "integrateInfoB is Sport, choose B.\n");
        *result = 1;
        return 1;
    }
    const int32_t clsA = a->autoCls;
    const int32_t clsB = b->autoCls;
    constexpr int32_t kGpChildAdult = 16;
    constexpr int32_t kGpAnimalPerson = 17;
    if (!(clsA == kGpChildAdult && clsB == kGpChildAdult)) {
        if (clsA == kGpChildAdult) {
            reasonText = "integrateInfoA is GP_ChildAdult, choose A";
            KY_LOGD(412, "integrateInfoA is GP_ChildAdult, choose A.\n");
            *result = -1;
            return 1;
        }
        if (clsB == kGpChildAdult) {
            reasonText = "integrateInfoB is GP_ChildAdult, choose B";
            KY_LOGD(417, "integrateInfoB is GP_ChildAdult, choose B.\n");
            *result = 1;
            return 1;
        }
        if (!(clsA == kGpAnimalPerson && clsB == kGpAnimalPerson)) {
            if (clsA == kGpAnimalPerson) {
                reasonText = "integrateInfoA is GP_AnimalPerson, choose A";
                KY_LOGD(422, "integrateInfoA is GP_AnimalPerson, choose A.\n");
                *result = -1;
                return 1;
            }
            if (clsB == kGpAnimalPerson) {
                reasonText = "integrateInfoB is GP_AnimalPerson, choose B";
                KY_LOGD(427, "integrateInfoB is GP_AnimalPerson, choose B.\n");
                *result = 1;
                return 1;
            }
        }
    }
    *result = mIntegrateInfoCompare.CompareVantleFrame(a, b, reasonText);
    return 1;
}

int32_t Kyvora::AssistCompareV1(const ::IntegrateInfo* a, const ::IntegrateInfo* b, int32_t* result) {
    if (a == nullptr || b == nullptr || result == nullptr) {
        KY_LOGE(286, "integrateInfoA %p or integrateInfoB %p is null!\n", static_cast<const void*>(a),
                static_cast<const void*>(b));
        return -3;
    }
    int32_t hA = a->assistCls;
    int32_t hB = b->assistCls;
    if (hA == 0) hA = 1;
    if (hB == 0) hB = 1;
    mShutterLagCls = UpdateReference<int32_t>(a, b, hA, hB, mShutterLagCls, 4);
    const int32_t s = mShutterLagCls;

    if (s == 4) {
        // General scene: no reference class.
        if (hA == 3 || hA != hB) {
            *result = mIntegrateInfoCompare.CompareReferClarity(a->symmetryScore, b->symmetryScore, a->clarity,
                                                                b->clarity, mSceneClarityWeight);
            if (*result == -1) {
                KY_LOGD(380, "General Scene ReferClarity A is better than B.");
            } else {
                KY_LOGD(382, "General Scene ReferClarity B is better than A.");
            }
            return 1;
        }
        float scoreA = 0.0f;
        float scoreB = 0.0f;
        if (!ChooseScores(mIntegrateInfoCompare, a, b, &scoreA, &scoreB, __func__, 352)) return -3;
        if (scoreA > 0.0f && scoreB < 0.0f) {
            KY_LOGI(359, "ChooseResult Score A is better than B.");
            *result = -1;
        } else if (scoreA < 0.0f && scoreB > 0.0f) {
            KY_LOGI(363, "ChooseResult Score B is better than A.");
            *result = 1;
        } else if (AutoCompareV2(a, b, result) != 1) {
            KY_LOGE(369, "Auto_Compare integrateInfoA or integrateInfoB is nullptr.");
        }
        return 1;
    }

    const bool matchA = hA == s;
    const bool matchB = hB == s;
    if (matchA && !matchB) {
        KY_LOGI(315, "A.assCaptureCls is the same as shutterLagCls, B.assCaptureCls is not, choose A.");
        *result = -1;
    } else if (matchB && !matchA) {
        KY_LOGI(319, "B.assCaptureCls is the same as shutterLagCls, A.assCaptureCls is not, choose B.");
        *result = 1;
    } else if (!matchA && !matchB) {
        *result = -1;
    } else if (s == 1 || s == 2) {
        std::string reasonText;
        *result = mIntegrateInfoCompare.CompareVantleFrame(a, b, reasonText);
    } else if (s == 3) {
        *result = mIntegrateInfoCompare.CompareReferClarity(a->symmetryScore, b->symmetryScore, a->clarity,
                                                            b->clarity, mSceneClarityWeight);
        if (*result == -1) {
            KY_LOGD(339, "General Scene ReferClarity A is better than B.");
        } else {
            KY_LOGD(341, "General Scene ReferClarity B is better than A.");
        }
    } else {
        *result = -1;
    }
    return 1;
}

int32_t Kyvora::AssistCompareV2(const ::IntegrateInfo* a, const ::IntegrateInfo* b, int32_t* result) {
    if (a == nullptr || b == nullptr || result == nullptr) {
        KY_LOGE(440, "integrateInfoA %p or integrateInfoB %p is null!\n", static_cast<const void*>(a),
                static_cast<const void*>(b));
        return -3;
    }
    const int64_t timeA = a->currentFrameTime;
    const int64_t timeB = b->currentFrameTime;
    mShutterLagTime = UpdateReference<int64_t>(a, b, timeA, timeB, mShutterLagTime, 0);

    const bool typicalA = a->isTypicalScene != 0;
    const bool typicalB = b->isTypicalScene != 0;
    if (typicalA) {
        if (!typicalB) {
            *result = -1;
            return 1;
        }
        const uint64_t dA = TimeDistance(timeA, mShutterLagTime);
        const uint64_t dB = TimeDistance(timeB, mShutterLagTime);
        if (dA < dB) {
            *result = -1;
        } else if (dA > dB) {
            *result = 1;
        } else if (AutoCompareV2(a, b, result) != 1) {
            KY_LOGE(474, "Auto_Compare integrateInfoA or integrateInfoB is nullptr.");
        }
        return 1;
    }
    if (typicalB) {
        *result = 1;
        return 1;
    }

    // Neither frame is typical; the classes are compared as they are.
    const int32_t clsA = a->assistCls;
    const int32_t clsB = b->assistCls;
    if (clsA == 3 || clsA != clsB) {
        *result = mIntegrateInfoCompare.CompareReferClarity(a->symmetryScore, b->symmetryScore, a->clarity,
                                                            b->clarity, mSceneClarityWeight);
        if (*result == -1) {
            KY_LOGD(506, "General Scene ReferClarity A is better than B.");
        } else {
            KY_LOGD(508, "General Scene ReferClarity B is better than A.");
        }
        return 1;
    }
    float scoreA = 0.0f;
    float scoreB = 0.0f;
    if (!ChooseScores(mIntegrateInfoCompare, a, b, &scoreA, &scoreB, __func__, 480)) return -3;
    if (scoreA > 0.0f && scoreB < 0.0f) {
        KY_LOGI(485, "ChooseResult Score A is better than B.");
        *result = -1;
    } else if (scoreA < 0.0f && scoreB > 0.0f) {
        KY_LOGI(489, "ChooseResult Score B is better than A.");
        *result = 1;
    } else if (AutoCompareV2(a, b, result) != 1) {
        KY_LOGE(495, "Auto_Compare integrateInfoA or integrateInfoB is nullptr.");
    }
    return 1;
}

int32_t Kyvora::Compare(const ::IntegrateInfo* a, const ::IntegrateInfo* b, int32_t* result) {
    if (a == nullptr || b == nullptr || result == nullptr) {
        KY_LOGE(523, "integrateInfoA %p or integrateInfoB %p is null!\n", static_cast<const void*>(a),
                static_cast<const void*>(b));
        return -3;
    }
    std::string reasonText;
    *result = mIntegrateInfoCompare.CompareVantleFrameFor99(a, b, reasonText);
    return 1;
}

int32_t Kyvora::Choose(const ::IntegrateInfo* info, ChooseResult* result) {
    if (info == nullptr || result == nullptr) {
        KY_LOGE(236, "integrateInfo %p or result %p is null.", static_cast<const void*>(info),
                static_cast<void*>(result));
        return -3;
    }
    if (mIntegrateInfoCompare.ChooseVantleFrame(info, result) != 1) {
        KY_LOGE(242, "Choose Frame in Person Scene error.");
        return -3;
    }
    return 1;
}

int32_t Kyvora::ChooseFor99Shot(const ::IntegrateInfo* info, ChooseResult* result) {
    if (info == nullptr || result == nullptr) {
        KY_LOGE(252, "integrateInfo %p or result %p is null.", static_cast<const void*>(info),
                static_cast<void*>(result));
        return -3;
    }
    if (mIntegrateInfoCompare.ChooseVantleFrameFor99Shot(info, result) != 1) {
        KY_LOGE(258, "Choose Frame in Person Scene error.");
        return -3;
    }
    return 1;
}

int32_t Kyvora::ChooseFor99Video(const ::IntegrateInfo* info, ChooseResult* result) {
    if (info == nullptr || result == nullptr) {
        KY_LOGE(268, "integrateInfo %p or result %p is null.", static_cast<const void*>(info),
                static_cast<void*>(result));
        return -3;
    }
    if (mIntegrateInfoCompare.ChooseVantleFrameFor99Video(info, result) != 1) {
        KY_LOGE(274, "Choose Frame in Person Scene error.");
        return -3;
    }
    return 1;
}

}  // namespace kyvora
