// The six exported functions: argument checks in their fixed order, the
// bypass answers, and the dispatch to one engine operation each. No
// exception leaves these functions.
#define KY_LOG_TAG "OstrelAlgoAPI"
#include <kyvora/kyvora.h>

#include <new>

#include "engine/Kyvora.h"
#include "support/CommonInternalSwitch.h"
#include "support/Log.h"

using kyvora::BypassOn;
using kyvora::Kyvora;

namespace {

// Fixed answers of KyAlgoIntegrateInfo in bypass mode.
void WriteBypassIntegrateInfo(IntegrateInfo* info) {
    // Just these nine fields are written; the rest of the record, its pointers included, keeps
    // whatever the caller had in it.
    info->mainPersonCnt = 1;
    info->interestPointsDis = 0.08749f;
    info->centerDis = 0.166029f;
    info->thirdLinesDis = 4.66665f;
    info->diagonalLinesDis = 39.46668f;
    info->faceScore = 2.81467f;
    info->clarity = 70.92583f;
    info->isGyroMove = 0;
    info->isSport = 0;
}

// Checks the person and animal action lists, each only when its sport flag is set: isSport 1 with
// count 0 fails, isSport 0 with count 0 passes. The caller must have bounded both counts already,
// since they index the fixed entry arrays. The first bad entry ends the check, and every failure
// is KY_ERR_HANDLE, not KY_ERR_INPUT.
int32_t CheckActions(const AlgoInput* input) {
    if (input->action.isSport != 0) {
        const int32_t count = input->action.count;
        if (count < 1) {
            // The log call is given the exported function's name and a fixed number, not those of
            // this helper.
            KY_LOG_FN(ANDROID_LOG_ERROR, "KyAlgoIntegrateInfo", 112, "input parameter is err actionCnt(person) %d.", count);
            return KY_ERR_HANDLE;
        }
        for (int32_t i = 0; i < count; ++i) {
            const KyPersonAction& e = input->action.entry[i];
            if (e.clsNum < 1) {
                KY_LOG_FN(ANDROID_LOG_ERROR, "KyAlgoIntegrateInfo", 117, "input parameter is err actionClsNum(person) %d.",
                          static_cast<int>(e.clsNum));
                return KY_ERR_HANDLE;
            }
            // Tested after clsNum, so an entry with both faults is reported for its clsNum.
            if (e.confList == nullptr) {
                KY_LOG_FN(ANDROID_LOG_ERROR, "KyAlgoIntegrateInfo", 121, "input parameter is err confList Nullptr(person).");
                return KY_ERR_HANDLE;
            }
        }
    }
    // Reached only when the person list passed or was skipped; the two flags are otherwise
    // independent and both lists can be checked in one call.
    if (input->animalAction.isAnimalSport != 0) {
        const int32_t count = input->animalAction.count;
        if (count < 1) {
            KY_LOG_FN(ANDROID_LOG_ERROR, "KyAlgoIntegrateInfo", 128, "input parameter is err actionCnt(animal) %d.", count);
            return KY_ERR_HANDLE;
        }
        for (int32_t i = 0; i < count; ++i) {
            const KyAnimalAction& e = input->animalAction.entry[i];
            if (e.clsNum < 1) {
                KY_LOG_FN(ANDROID_LOG_ERROR, "KyAlgoIntegrateInfo", 133, "input parameter is err actionClsNum(animal) %d.",
                          static_cast<int>(e.clsNum));
                return KY_ERR_HANDLE;
            }
            if (e.confList == nullptr) {
                KY_LOG_FN(ANDROID_LOG_ERROR, "KyAlgoIntegrateInfo", 137, "input parameter is err confList Nullptr(animal).");
                return KY_ERR_HANDLE;
            }
        }
    }
    return KY_OK;
}

}  // namespace

extern "C" {

// On success the caller owns the engine through *handle and gives it back with KyAlgoDeInit. In
// bypass mode the call succeeds without touching *handle, so the caller should set it to null
// beforehand and must not take KY_OK as proof that an engine exists.
KYVORA_API int32_t KyAlgoInit(void** handle, int32_t cameraSceneMode) {
    try {
        // Runs before the first BypassOn test and before the handle check, so it happens even for
        // a null handle. No other function here calls it.
        kyvora::SetCommonInternalSwitch();
        if (BypassOn()) {
            KY_LOGI(31, "KYAlgo_Init will bypass ");
            return KY_OK;
        }
        KY_LOGI(34, "enter, handle:%p", static_cast<void*>(handle));
        if (handle == nullptr) {
            KY_LOGE(36, "KYAlgo_Init handle is nullptr");
            return KY_ERR_HANDLE;
        }
        *handle = nullptr;
        KY_LOGI(40, "enter %s()", "KyAlgoInit");
        // nothrow turns a failed allocation into null, handled just below; an exception from the
        // constructor itself still goes to the catch block.
        Kyvora* engine = new (std::nothrow) Kyvora();
        if (engine == nullptr) {
            KY_LOGE(44, "new (throw) Kyvora() fail");
            return KY_ERR_HANDLE;
        }
        // The engine has not been handed out yet, so it is deleted here. *handle is still the null
        // stored above, which leaves the caller nothing to release.
        if (engine->Init(cameraSceneMode) != KY_OK) {
            KY_LOGE(48, "KYAlgo_Init ERROR ");
            delete engine;
            return KY_ERR_HANDLE;
        }
        *handle = engine;
        KY_LOGI(53, "KyAlgoInit Success, *handle %p.", *handle);
        return KY_OK;
    } catch (...) {
        // Callers may be C code, which cannot catch an exception, so it becomes a return code.
        // Here that is KY_ERR_HANDLE; the other exported functions answer KY_ERR_INPUT.
        KY_LOGE(56, "KyAlgoInit failed with an exception");
        return KY_ERR_HANDLE;
    }
}

// Destroys the engine made by KyAlgoInit. The handle comes by value, so the caller's copy is left
// dangling after success and must not be used or passed here again.
KYVORA_API int32_t KyAlgoDeInit(void* handle) {
    try {
        if (BypassOn()) {
            KY_LOGI(60, "KYAlgo_DeInit will bypass ");
            return KY_OK;
        }
        KY_LOGI(63, "enter, handle:%p", handle);
        if (handle == nullptr) {
            KY_LOGE(65, "KYAlgo_DeInit handle is nullptr");
            return KY_ERR_HANDLE;
        }
        Kyvora* engine = static_cast<Kyvora*>(handle);
        // A failure is only logged: the engine is deleted regardless and the call still returns
        // KY_OK.
        if (engine->DeInit() != KY_OK) {
            KY_LOGE(70, "KYAlgo_DeInit ERROR ");
        }
        delete engine;
        // Clears the local parameter only, which is why the success line below logs a null handle.
        handle = nullptr;
        KY_LOGI(75, "KyAlgoDeInit Success, handle:%p", handle);
        return KY_OK;
    } catch (...) {
        KY_LOGE(77, "KyAlgoDeInit failed with an exception");
        return KY_ERR_INPUT;
    }
}

// Order of work: null pointers, bypass, count and angle ranges, action entries, then the engine.
// KY_ERR_HANDLE means a null handle or a bad action entry; the other failures give KY_ERR_INPUT.
// Apart from the bypass answer, this function writes nothing to integrateInfo itself.
KYVORA_API int32_t KyAlgoIntegrateInfo(void* handle, const AlgoInput* input, IntegrateInfo* integrateInfo) {
    try {
        if (handle == nullptr) {
            KY_LOGE(82, "KYAlgo_IntegrateInfo handle is nullptr");
            return KY_ERR_HANDLE;
        }
        if (input == nullptr || integrateInfo == nullptr) {
            KY_LOGE(87, "kyvora %p, input %p or integrateInfo %p is null.", handle, static_cast<const void*>(input),
                    static_cast<void*>(integrateInfo));
            return KY_ERR_INPUT;
        }
        // Comes after the pointer checks, because the bypass answer is written through
        // integrateInfo. A null handle is therefore refused even in bypass mode, while the
        // contents of input are not looked at.
        if (BypassOn()) {
            KY_LOGI(91, "KYAlgo_IntegrateInfo will bypass ");
            WriteBypassIntegrateInfo(integrateInfo);
            return KY_OK;
        }
        const int32_t personCnt = input->object.personCnt;
        const int32_t actionCnt = input->action.count;
        const uint32_t sceneCnt = input->scene.cnt;
        const int32_t angle = input->angle;
        // The unsigned casts catch negative values with one comparison: an actionCnt of -1 becomes
        // 4294967295 and is refused. For angle, 0 to 270 pass, multiples of 90 or not, while -1
        // and 271 fail.
        if (personCnt < 0 || personCnt > KY_MAX_PERSON || static_cast<uint32_t>(actionCnt) > KY_MAX_ACTION ||
            sceneCnt > KY_MAX_SCENE || static_cast<uint32_t>(angle) > 270u) {
            KY_LOGE(106, "input parameter is err input->object.personCnt:%d input->action.count:%d input->scene.cnt %d angle %d.",
                    personCnt, actionCnt, static_cast<int>(sceneCnt), angle);
            return KY_ERR_INPUT;
        }
        // The lists below have room for 10 animals, 11 other objects and 10
        // animal actions; larger counts are refused so no list is read past its space.
        const int32_t animalCnt = input->object.animalCnt;
        const int32_t otherCnt = input->object.otherCnt;
        const int32_t animalActionCnt = input->animalAction.count;
        // The animal action count is bounded even when isAnimalSport is 0. Zero passes here and is
        // refused later only if that flag is set.
        if (animalCnt < 0 || animalCnt > KY_MAX_ANIMAL || otherCnt < 0 || otherCnt > KY_MAX_OTHER ||
            static_cast<uint32_t>(animalActionCnt) > KY_MAX_ANIMAL_ACTION) {
            KY_LOGE(108, "input parameter is err input->object.animalCnt:%d input->object.otherCnt:%d input->animalAction.count:%d.",
                    animalCnt, otherCnt, animalActionCnt);
            return KY_ERR_INPUT;
        }
        // Must follow both range tests, since it reads entry[i] up to the given counts.
        if (CheckActions(input) != KY_OK) {
            return KY_ERR_HANDLE;
        }
        // The cast is unchecked, so handle must be a live one from KyAlgoInit. Whatever code the
        // engine returns on failure, the caller sees KY_ERR_INPUT.
        if (static_cast<Kyvora*>(handle)->IntegrateInfo(input, integrateInfo) != KY_OK) {
            KY_LOGE(144, "KYAlgo_IntegrateInfo is error");
            return KY_ERR_INPUT;
        }
        return KY_OK;
    } catch (...) {
        KY_LOGE(146, "KyAlgoIntegrateInfo failed with an exception");
        return KY_ERR_INPUT;
    }
}

// Chooses the scoring operation by type and lets it fill result. Bypass is tested before the
// arguments, so in that mode a null handle or integrateInfo is accepted and a null result is
// merely skipped.
KYVORA_API int32_t KyAlgoChoose(void* handle, const IntegrateInfo* integrateInfo, ChooseResult* result, int32_t type) {
    try {
        if (BypassOn()) {
            KY_LOGI(154, "GetCommonInternalSwitch will bypass ");
            if (result != nullptr) {
                result->score = 2.832726f;
                result->chooseCls = KY_CHOOSE_CLS_PERSON;
            }
            return KY_OK;
        }
        if (handle == nullptr) {
            KY_LOGE(160, "KYAlgo_Choose handle is nullptr");
            return KY_ERR_HANDLE;
        }
        if (integrateInfo == nullptr || result == nullptr) {
            KY_LOGE(166, "kyvora %p, integrateInfo %p or result %p is null.", handle,
                    static_cast<const void*>(integrateInfo), static_cast<void*>(result));
            return KY_ERR_INPUT;
        }
        Kyvora* engine = static_cast<Kyvora*>(handle);
        int32_t ret;
        // Carries a separate log number for each branch to the single error report below.
        int line;
        // Every value from KY_CHOOSE_DEFAULT to KY_CHOOSE_DEFAULT_MAX, both ends included, selects
        // the same operation.
        if (type >= KY_CHOOSE_DEFAULT && type <= KY_CHOOSE_DEFAULT_MAX) {
            ret = engine->Choose(integrateInfo, result);
            line = 174;
        } else if (type == KY_CHOOSE_FOR99_SHOT) {
            ret = engine->ChooseFor99Shot(integrateInfo, result);
            line = 180;
        } else if (type == KY_CHOOSE_FOR99_VIDEO) {
            ret = engine->ChooseFor99Video(integrateInfo, result);
            line = 186;
        } else {
            // An unknown type is not an error: it runs the same operation as KY_CHOOSE_FOR99_SHOT
            // and differs only in the log number.
            ret = engine->ChooseFor99Shot(integrateInfo, result);
            line = 192;
        }
        if (ret != KY_OK) {
            KY_LOGE(line, "choose error: %d.", ret);
            // The engine's own code is passed on unchanged, whereas the integrate, compare and
            // similar calls replace it with KY_ERR_INPUT.
            return ret;
        }
        return KY_OK;
    } catch (...) {
        KY_LOGE(196, "KyAlgoChoose failed with an exception");
        return KY_ERR_INPUT;
    }
}

// Compares two integrated records by the rule that mode selects; the engine writes the verdict to
// result. In bypass mode A wins whatever the records hold, and null arguments are tolerated.
KYVORA_API int32_t KyAlgoCompare(void* handle, const IntegrateInfo* integrateInfoA, const IntegrateInfo* integrateInfoB,
                                 int32_t* result, int32_t mode) {
    try {
        if (BypassOn()) {
            KY_LOGI(204, "KYAlgo_Assist_Compare will bypass.");
            if (result != nullptr) *result = KY_COMPARE_A_BETTER;
            return KY_OK;
        }
        if (handle == nullptr) {
            KY_LOGE(209, "KYAlgo_Assist_Compare handle is nullptr.");
            return KY_ERR_HANDLE;
        }
        if (integrateInfoA == nullptr || integrateInfoB == nullptr || result == nullptr) {
            KY_LOGE(216, "kyvora %p, integrateInfoA %p or integrateInfoB %p is null.", handle,
                    static_cast<const void*>(integrateInfoA), static_cast<const void*>(integrateInfoB));
            return KY_ERR_INPUT;
        }
        Kyvora* engine = static_cast<Kyvora*>(handle);
        switch (mode) {
            case KY_COMPARE_AUTO:
            case KY_COMPARE_AUTO_ALT:
                if (engine->AutoCompareV2(integrateInfoA, integrateInfoB, result) != KY_OK) {
                    KY_LOGE(221, "KYAlgo_Auto_Compare integrateInfoA or integrateInfoB is nullptr");
                    return KY_ERR_INPUT;
                }
                break;
            case KY_COMPARE_ASSIST_V1:
                if (engine->AssistCompareV1(integrateInfoA, integrateInfoB, result) != KY_OK) {
                    KY_LOGE(226, "KYAlgo_Assist_Compare integrateInfoA or integrateInfoB is nullptr");
                    return KY_ERR_INPUT;
                }
                break;
            case KY_COMPARE_ASSIST_V2:
                if (engine->AssistCompareV2(integrateInfoA, integrateInfoB, result) != KY_OK) {
                    KY_LOGE(231, "KYAlgo_Assist_Compare integrateInfoA or integrateInfoB is nullptr");
                    return KY_ERR_INPUT;
                }
                break;
            case KY_COMPARE_FOR99:
            case KY_COMPARE_FOR99_ALT:
                if (engine->Compare(integrateInfoA, integrateInfoB, result) != KY_OK) {
                    KY_LOGE(236, "KYAlgo_Compare integrateInfoA or integrateInfoB is nullptr");
                    return KY_ERR_INPUT;
                }
                break;
            // An unrecognised mode falls back to the same comparison as KY_COMPARE_FOR99; only the
            // log number tells them apart.
            default:
                if (engine->Compare(integrateInfoA, integrateInfoB, result) != KY_OK) {
                    KY_LOGE(242, "KYAlgo_Compare integrateInfoA or integrateInfoB is nullptr");
                    return KY_ERR_INPUT;
                }
                break;
        }
        return KY_OK;
    } catch (...) {
        KY_LOGE(246, "KyAlgoCompare failed with an exception");
        return KY_ERR_INPUT;
    }
}

// Both isSimilar and distance are required in normal operation, even if the caller wants just one
// of them.
KYVORA_API int32_t KyAlgoSimilar(void* handle, const IntegrateInfo* integrateInfoA, const IntegrateInfo* integrateInfoB,
                                 uint8_t* isSimilar, int32_t* distance, uint8_t useTimeInterval,
                                 uint8_t relaxThreshold) {
    try {
        if (BypassOn()) {
            KY_LOGI(254, "KYAlgo_Similar will bypass ");
            // Only isSimilar is answered in bypass mode; distance keeps its old value, so a caller
            // that reads it should initialise it first.
            if (isSimilar != nullptr) *isSimilar = 1;
            return KY_OK;
        }
        if (handle == nullptr) {
            KY_LOGE(259, "KYAlgo_Similar handle is nullptr");
            return KY_ERR_HANDLE;
        }
        if (integrateInfoA == nullptr || integrateInfoB == nullptr || isSimilar == nullptr || distance == nullptr) {
            KY_LOGE(266, "kyvora %p, integrateInfoA %p or integrateInfoB %p is null.", handle,
                    static_cast<const void*>(integrateInfoA), static_cast<const void*>(integrateInfoB));
            return KY_ERR_INPUT;
        }
        // Only the lowest bit of each flag byte counts: 1 and 3 switch the option on, 0 and 2
        // leave it off.
        if (static_cast<Kyvora*>(handle)->Similar(integrateInfoA, integrateInfoB, isSimilar, distance,
                                                  (useTimeInterval & 1u) != 0, (relaxThreshold & 1u) != 0) != KY_OK) {
            KY_LOGE(270, "Similar integrateInfoA or integrateInfoB is nullptr");
            return KY_ERR_INPUT;
        }
        return KY_OK;
    } catch (...) {
        KY_LOGE(272, "KyAlgoSimilar failed with an exception");
        return KY_ERR_INPUT;
    }
}

}  // extern "C"
