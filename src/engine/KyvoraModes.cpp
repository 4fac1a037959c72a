// The engine's comparison modes (automatic, two shutter-assisted, For99) and
// choose modes. The assist modes remember the shutter frame's capture class
// (V1) or frame time (V2) between calls on one handle.
#define KY_LOG_TAG "KyvoraAlgo"
#include <string>

#include "engine/Kyvora.h"
#include "support/Log.h"
#include "support/SafeMath.h"
#include "support/SecureMem.h"

namespace kyvora {

namespace {

// New remembered value: taken from the marked shutter frame (B when both are
// marked), kept when neither is marked and B asks to keep it, else reset.
template <typename T>
T UpdateReference(const ::IntegrateInfo* a, const ::IntegrateInfo* b, T fromA, T fromB, T current, T reset) {
    // B is tested first, so its value wins when both frames are marked. With fromA = 3, fromB = 5
    // and both marked, the answer is 5.
    if (b->isShutterLagFrame != 0) return fromB;
    if (a->isShutterLagFrame != 0) return fromA;
    // Only B's keep flag is read; the same flag on A has no effect. With neither frame marked and
    // this flag zero, the old reference is dropped.
    if (b->keepShutterLagRef != 0) return current;
    return reset;
}

// The choose step of the assist modes: the default-mode choose rule runs on
// A and then on B, each into a cleared result, and their scores are handed
// back. False only when a result could not be cleared (logged under the
// calling mode's name).
bool ChooseScores(IntegrateInfoCompare& rules, const ::IntegrateInfo* a, const ::IntegrateInfo* b, float* scoreA,
                  float* scoreB, const char* func, int clearLine) {
    // The two arrays pair each frame with its output, so pass 0 fills scoreA and pass 1 fills
    // scoreB. If clearing fails on pass 1, scoreA has already been written.
    const ::IntegrateInfo* infos[2] = {a, b};
    float* scores[2] = {scoreA, scoreB};
    for (int i = 0; i < 2; ++i) {
        ChooseResult chooseResult;
        const errno_t err = memset_s(&chooseResult, sizeof(chooseResult), 0, sizeof(chooseResult));
        if (err != EOK) {
            KY_LOG_FN(ANDROID_LOG_ERROR, func, clearLine, "memset_s failed! err = %d", static_cast<int>(err));
            return false;
        }
        // A failed rule is logged but does not stop the loop. The score is then whatever the rule
        // left in the cleared result, which is why the clearing has to come first.
        if (rules.ChooseVantleFrame(infos[i], &chooseResult) != kOk) {
            KY_LOG_FN(ANDROID_LOG_ERROR, "Choose", 242, "Choose Frame in Person Scene error.");
        }
        *scores[i] = chooseResult.score;
    }
    return true;
}

}  // namespace

// Decides by a fixed ladder: sport first, then the child-adult class, then the animal-person
// class. The full rule comparison runs only when no rung separates the two frames. It neither
// reads nor changes the remembered shutter values, so the assist modes can use it as their
// tie-breaker.
int32_t Kyvora::AutoCompareV2(const ::IntegrateInfo* a, const ::IntegrateInfo* b, int32_t* result) {
    if (a == nullptr || b == nullptr || result == nullptr) {
        KY_LOGE(397, "integrateInfoA %p or integrateInfoB %p is null!\n", static_cast<const void*>(a),
                static_cast<const void*>(b));
        return kNullArg;
    }
    // The text is handed to CompareVantleFrame at the end. On the early returns it is discarded
    // with the function's locals, and the caller receives only the result code.
    std::string reasonText;
    const bool sportA = a->isSport != 0;
    const bool sportB = b->isSport != 0;
    // This rung and the next need exactly one sport frame. Two sport frames, or none, fall through
    // to the classes.
    if (sportA && !sportB) {
        reasonText = "integrateInfoA isSport, choose A";
        KY_LOGD(403, "integrateInfoA is Sport, choose A.\n");
        *result = KY_COMPARE_A_BETTER;
        return kOk;
    }
    if (sportB && !sportA) {
        reasonText = "integrateInfoB isSport, choose B";
        KY_LOGD(407, "integrateInfoB is Sport, choose B.\n");
        *result = KY_COMPARE_B_BETTER;
        return kOk;
    }
    const int32_t clsA = a->autoCls;
    const int32_t clsB = b->autoCls;
    constexpr int32_t kGpChildAdult = KY_AUTO_CLS_GP_CHILD_ADULT;
    constexpr int32_t kGpAnimalPerson = KY_AUTO_CLS_GP_ANIMAL_PERSON;
    // Two child-adult frames tie at the top rung and skip the animal-person test as well.
    // Otherwise the higher rung decides: A animal-person against B child-adult gives B, because
    // child-adult is tested for both frames before animal-person is looked at.
    if (!(clsA == kGpChildAdult && clsB == kGpChildAdult)) {
        if (clsA == kGpChildAdult) {
            reasonText = "integrateInfoA is GP_ChildAdult, choose A";
            KY_LOGD(412, "integrateInfoA is GP_ChildAdult, choose A.\n");
            *result = KY_COMPARE_A_BETTER;
            return kOk;
        }
        if (clsB == kGpChildAdult) {
            reasonText = "integrateInfoB is GP_ChildAdult, choose B";
            KY_LOGD(417, "integrateInfoB is GP_ChildAdult, choose B.\n");
            *result = KY_COMPARE_B_BETTER;
            return kOk;
        }
        // Two animal-person frames tie here and go on to the full comparison, as do two frames
        // that have neither class.
        if (!(clsA == kGpAnimalPerson && clsB == kGpAnimalPerson)) {
            if (clsA == kGpAnimalPerson) {
                reasonText = "integrateInfoA is GP_AnimalPerson, choose A";
                KY_LOGD(422, "integrateInfoA is GP_AnimalPerson, choose A.\n");
                *result = KY_COMPARE_A_BETTER;
                return kOk;
            }
            if (clsB == kGpAnimalPerson) {
                reasonText = "integrateInfoB is GP_AnimalPerson, choose B";
                KY_LOGD(427, "integrateInfoB is GP_AnimalPerson, choose B.\n");
                *result = KY_COMPARE_B_BETTER;
                return kOk;
            }
        }
    }
    *result = mIntegrateInfoCompare.CompareVantleFrame(a, b, reasonText);
    return kOk;
}

// Updates the remembered class first, then compares the frames against it, or against each other
// when there is none. The answer therefore depends on earlier calls on the same object: the same
// unmarked pair can be judged differently after another pair has set the reference.
int32_t Kyvora::AssistCompareV1(const ::IntegrateInfo* a, const ::IntegrateInfo* b, int32_t* result) {
    if (a == nullptr || b == nullptr || result == nullptr) {
        KY_LOGE(286, "integrateInfoA %p or integrateInfoB %p is null!\n", static_cast<const void*>(a),
                static_cast<const void*>(b));
        return kNullArg;
    }
    // Local copies, so that merging the person classes below leaves the callers' records
    // unchanged.
    int32_t hA = a->assistCls;
    int32_t hB = b->assistCls;
    // Persons with and without action count as one class here.
    if (hA == KY_ASSIST_CLS_PERSONS) hA = KY_ASSIST_CLS_PERSONS_ACTION;
    if (hB == KY_ASSIST_CLS_PERSONS) hB = KY_ASSIST_CLS_PERSONS_ACTION;
    // This must follow the merging above, so that the reference is stored in merged form. If B is
    // marked with KY_ASSIST_CLS_PERSONS, KY_ASSIST_CLS_PERSONS_ACTION is remembered, and later
    // frames of either person class match it.
    mShutterLagCls = UpdateReference<int32_t>(a, b, hA, hB, mShutterLagCls, kNoShutterLagCls);
    const int32_t s = mShutterLagCls;

    if (s == kNoShutterLagCls) {
        // General scene: no reference class.
        if (hA == KY_ASSIST_CLS_NONE || hA != hB) {
            *result = mIntegrateInfoCompare.CompareReferClarity(a->symmetryScore, b->symmetryScore, a->clarity,
                                                                b->clarity, mSceneClarityWeight);
            if (*result == KY_COMPARE_A_BETTER) {
                KY_LOGD(380, "General Scene ReferClarity A is better than B.");
            } else {
                KY_LOGD(382, "General Scene ReferClarity B is better than A.");
            }
            return kOk;
        }
        float scoreA = 0.0f;
        float scoreB = 0.0f;
        // On this failure result has not been written, but the remembered class has already been
        // updated.
        if (!ChooseScores(mIntegrateInfoCompare, a, b, &scoreA, &scoreB, __func__, 352)) return kNullArg;
        // The scores decide only when they have strictly opposite signs. 0.6 against -0.2 picks A,
        // while 0.6 against 0.3, or 0 against -0.2, goes on to AutoCompareV2.
        if (scoreA > 0.0f && scoreB < 0.0f) {
            KY_LOGI(359, "ChooseResult Score A is better than B.");
            *result = KY_COMPARE_A_BETTER;
        } else if (scoreA < 0.0f && scoreB > 0.0f) {
            KY_LOGI(363, "ChooseResult Score B is better than A.");
            *result = KY_COMPARE_B_BETTER;
        } else if (AutoCompareV2(a, b, result) != kOk) {
            KY_LOGE(369, "Auto_Compare integrateInfoA or integrateInfoB is nullptr.");
        }
        return kOk;
    }

    // When B is the marked frame, the reference was just taken from it, so B matches and A can win
    // only by matching too and then winning the comparison below.
    const bool matchA = hA == s;
    const bool matchB = hB == s;
    // A single match wins without looking at quality. When neither frame matches, A is returned,
    // also without a comparison.
    if (matchA && !matchB) {
        KY_LOGI(315, "A.assCaptureCls is the same as shutterLagCls, B.assCaptureCls is not, choose A.");
        *result = KY_COMPARE_A_BETTER;
    } else if (matchB && !matchA) {
        KY_LOGI(319, "B.assCaptureCls is the same as shutterLagCls, A.assCaptureCls is not, choose B.");
        *result = KY_COMPARE_B_BETTER;
    } else if (!matchA && !matchB) {
        *result = KY_COMPARE_A_BETTER;
    } else if (s == KY_ASSIST_CLS_PERSONS_ACTION || s == KY_ASSIST_CLS_ANIMAL) {
        // Both frames match the reference here, so they share a person or animal class and the
        // full rules can rank them.
        std::string reasonText;
        *result = mIntegrateInfoCompare.CompareVantleFrame(a, b, reasonText);
    } else if (s == KY_ASSIST_CLS_NONE) {
        *result = mIntegrateInfoCompare.CompareReferClarity(a->symmetryScore, b->symmetryScore, a->clarity,
                                                            b->clarity, mSceneClarityWeight);
        if (*result == KY_COMPARE_A_BETTER) {
            KY_LOGD(339, "General Scene ReferClarity A is better than B.");
        } else {
            KY_LOGD(341, "General Scene ReferClarity B is better than A.");
        }
    } else {
        *result = KY_COMPARE_A_BETTER;
    }
    return kOk;
}

// Updates the remembered shutter time, then prefers a typical scene. Two typical frames are ranked
// by their distance in time from the reference; two others are ranked by class, scores and
// clarity, where the remembered time plays no part.
int32_t Kyvora::AssistCompareV2(const ::IntegrateInfo* a, const ::IntegrateInfo* b, int32_t* result) {
    if (a == nullptr || b == nullptr || result == nullptr) {
        KY_LOGE(440, "integrateInfoA %p or integrateInfoB %p is null!\n", static_cast<const void*>(a),
                static_cast<const void*>(b));
        return kNullArg;
    }
    const int64_t timeA = a->currentFrameTime;
    const int64_t timeB = b->currentFrameTime;
    // Zero stands for no reference. The distances below are then measured from 0, so of two
    // positive times the earlier one wins: 100 against 300 gives A.
    mShutterLagTime = UpdateReference<int64_t>(a, b, timeA, timeB, mShutterLagTime, 0);

    const bool typicalA = a->isTypicalScene != 0;
    const bool typicalB = b->isTypicalScene != 0;
    if (typicalA) {
        if (!typicalB) {
            *result = KY_COMPARE_A_BETTER;
            return kOk;
        }
        // The smaller distance wins. With a reference of 250, times 100 and 300 give distances 150
        // and 50, so B is chosen; equal distances go to AutoCompareV2.
        const uint64_t dA = AbsDiff(timeA, mShutterLagTime);
        const uint64_t dB = AbsDiff(timeB, mShutterLagTime);
        if (dA < dB) {
            *result = KY_COMPARE_A_BETTER;
        } else if (dA > dB) {
            *result = KY_COMPARE_B_BETTER;
        } else if (AutoCompareV2(a, b, result) != kOk) {
            KY_LOGE(474, "Auto_Compare integrateInfoA or integrateInfoB is nullptr.");
        }
        return kOk;
    }
    // A is known not to be typical at this point, so a typical B wins outright.
    if (typicalB) {
        *result = KY_COMPARE_B_BETTER;
        return kOk;
    }

    // Neither frame is typical; the classes are compared as they are.
    const int32_t clsA = a->assistCls;
    const int32_t clsB = b->assistCls;
    // Unlike AssistCompareV1, the person classes are not merged here, so a frame of persons and
    // one of persons with action count as different and are ranked by clarity and symmetry.
    if (clsA == KY_ASSIST_CLS_NONE || clsA != clsB) {
        *result = mIntegrateInfoCompare.CompareReferClarity(a->symmetryScore, b->symmetryScore, a->clarity,
                                                            b->clarity, mSceneClarityWeight);
        if (*result == KY_COMPARE_A_BETTER) {
            KY_LOGD(506, "General Scene ReferClarity A is better than B.");
        } else {
            KY_LOGD(508, "General Scene ReferClarity B is better than A.");
        }
        return kOk;
    }
    float scoreA = 0.0f;
    float scoreB = 0.0f;
    // As in AssistCompareV1, a failed clearing leaves result unwritten although the remembered
    // time has already changed.
    if (!ChooseScores(mIntegrateInfoCompare, a, b, &scoreA, &scoreB, __func__, 480)) return kNullArg;
    if (scoreA > 0.0f && scoreB < 0.0f) {
        KY_LOGI(485, "ChooseResult Score A is better than B.");
        *result = KY_COMPARE_A_BETTER;
    } else if (scoreA < 0.0f && scoreB > 0.0f) {
        KY_LOGI(489, "ChooseResult Score B is better than A.");
        *result = KY_COMPARE_B_BETTER;
    } else if (AutoCompareV2(a, b, result) != kOk) {
        KY_LOGE(495, "Auto_Compare integrateInfoA or integrateInfoB is nullptr.");
    }
    return kOk;
}

// Ranks two frames by the For99 rules alone, with no sport or class ladder ahead of them and
// without touching the remembered shutter values.
int32_t Kyvora::Compare(const ::IntegrateInfo* a, const ::IntegrateInfo* b, int32_t* result) {
    if (a == nullptr || b == nullptr || result == nullptr) {
        KY_LOGE(523, "integrateInfoA %p or integrateInfoB %p is null!\n", static_cast<const void*>(a),
                static_cast<const void*>(b));
        return kNullArg;
    }
    std::string reasonText;
    *result = mIntegrateInfoCompare.CompareVantleFrameFor99(a, b, reasonText);
    return kOk;
}

// Runs the default rule on one frame. The result is passed on as the caller prepared it, not
// cleared first as ChooseScores does.
int32_t Kyvora::Choose(const ::IntegrateInfo* info, ChooseResult* result) {
    if (info == nullptr || result == nullptr) {
        KY_LOGE(236, "integrateInfo %p or result %p is null.", static_cast<const void*>(info),
                static_cast<void*>(result));
        return kNullArg;
    }
    // A failed rule returns the same code as a null argument, so callers can tell the two apart
    // only by the log line.
    if (mIntegrateInfoCompare.ChooseVantleFrame(info, result) != kOk) {
        KY_LOGE(242, "Choose Frame in Person Scene error.");
        return kNullArg;
    }
    return kOk;
}

// Same contract as Choose, including the shared error code, but with the For99 shot rule.
int32_t Kyvora::ChooseFor99Shot(const ::IntegrateInfo* info, ChooseResult* result) {
    if (info == nullptr || result == nullptr) {
        KY_LOGE(252, "integrateInfo %p or result %p is null.", static_cast<const void*>(info),
                static_cast<void*>(result));
        return kNullArg;
    }
    if (mIntegrateInfoCompare.ChooseVantleFrameFor99Shot(info, result) != kOk) {
        KY_LOGE(258, "Choose Frame in Person Scene error.");
        return kNullArg;
    }
    return kOk;
}

// The video counterpart of ChooseFor99Shot; the two differ in the rule they call and in their log
// lines.
int32_t Kyvora::ChooseFor99Video(const ::IntegrateInfo* info, ChooseResult* result) {
    if (info == nullptr || result == nullptr) {
        KY_LOGE(268, "integrateInfo %p or result %p is null.", static_cast<const void*>(info),
                static_cast<void*>(result));
        return kNullArg;
    }
    if (mIntegrateInfoCompare.ChooseVantleFrameFor99Video(info, result) != kOk) {
        KY_LOGE(274, "Choose Frame in Person Scene error.");
        return kNullArg;
    }
    return kOk;
}

}  // namespace kyvora
