#define KY_LOG_TAG "FrameInfoAssessmentAlgo"
#include "assessment/FrameInfoAssessment.h"

#include <cmath>
#include <cstdlib>

#include "records/LabelTables.h"
#include "support/Log.h"
#include "support/SecureMem.h"

namespace kyvora {

using namespace compmath;

FrameInfoAssessment::FrameInfoAssessment() {
    // The defaults are the parameter set's defaults; SetParams also hands
    // them to frameComposition, which already holds the same values.
    SetParams(DefaultIntegrateInfoAlgoParams());
    const ActionConfList person = DefaultActionConfList();
    const ActionConfList animal = DefaultAnimalActionConfList();
    for (int i = 0; i < kConfListSize; ++i) {
        actionConfThd[i] = person.conf[i];
        animalActionConfThd[i] = animal.conf[i];
    }
    personBodyRatioMin = effectivePersonBodyRatioMinBack;
    personFaceRatioMin = effectivePersonFaceRatioMinBack;
    personFaceRatioMax = effectivePersonFaceRatioMaxBack;
    animalFaceRatioMin = effectiveAnimalFaceRatioMinBack;
    animalFaceRatioMax = effectiveAnimalFaceRatioMaxBack;
}

FrameInfoAssessment::~FrameInfoAssessment() = default;

int32_t FrameInfoAssessment::Init(int32_t cameraSceneMode) {
    int32_t ret = frameComposition.Init(cameraSceneMode);
    if (ret != kOk) {
        KY_LOGE(27, "FrameComposition Init Error.");
        return kFailed;
    }
    mCameraSceneMode = cameraSceneMode;
    KY_LOGI(31, "FrameInfoAssessment cameraSceneMode %d %d.", cameraSceneMode, cameraSceneMode);
    return kOk;
}

int32_t FrameInfoAssessment::DeInit() {
    int32_t ret = frameComposition.DeInit();
    if (ret != kOk) {
        KY_LOGE(39, "FrameComposition DeInit error! %d", ret);
        return kFailed;
    }
    return kOk;
}

void FrameInfoAssessment::SetParams(const IntegrateInfoAlgoParams& p) {
    effectivePersonBodyRatioMinFront = p.effectivePersonBodyRatioMinFront;
    effectivePersonFaceRatioMinFront = p.effectivePersonFaceRatioMinFront;
    effectivePersonFaceRatioMaxFront = p.effectivePersonFaceRatioMaxFront;
    effectiveAnimalFaceRatioMinFront = p.effectiveAnimalFaceRatioMinFront;
    effectiveAnimalFaceRatioMaxFront = p.effectiveAnimalFaceRatioMaxFront;
    effectivePersonBodyRatioMinBack = p.effectivePersonBodyRatioMinBack;
    effectivePersonFaceRatioMinBack = p.effectivePersonFaceRatioMinBack;
    effectivePersonFaceRatioMaxBack = p.effectivePersonFaceRatioMaxBack;
    effectiveAnimalFaceRatioMinBack = p.effectiveAnimalFaceRatioMinBack;
    effectiveAnimalFaceRatioMaxBack = p.effectiveAnimalFaceRatioMaxBack;
    centerMarginCheckeredNumW = p.centerMarginCheckeredNumW;
    centerMarginCheckeredNumH = p.centerMarginCheckeredNumH;
    centerObjectMarginCheckeredNumW = p.centerObjectMarginCheckeredNumW;
    centerObjectMarginCheckeredNumH = p.centerObjectMarginCheckeredNumH;
    cropMarginNumW = p.cropMarginNumW;
    cropMarginNumH = p.cropMarginNumH;
    objectCropMarginNumW = p.objectCropMarginNumW;
    objectCropMarginNumH = p.objectCropMarginNumH;
    centerMarginIllegalW = p.centerMarginIllegalW;
    centerMarginIllegalH = p.centerMarginIllegalH;
    cropMarginIllegalW = p.cropMarginIllegalW;
    cropMarginIllegalH = p.cropMarginIllegalH;
    mActionClsNum = p.actionClsNum;
    mActionAnimalClsNum = p.actionAnimalClsNum;
    mainPersonNumMax = p.mainPersonNumMax;
    mainPersonNumMaxGP = p.mainPersonNumMaxGP;
    smileConf = p.smileConf;
    backAreaRatio = p.backAreaRatio;
    personTopK = p.personTopK;
    frameComposition.SetParams(p);
}

void FrameInfoAssessment::SetActionConfLists(const ActionConfList& personList, const ActionConfList& animalList) {
    // The counts come from the configuration; never copy past the 25 places.
    for (int i = 0; i < mActionClsNum && i < kConfListSize; ++i) actionConfThd[i] = personList.conf[i];
    for (int i = 0; i < mActionAnimalClsNum && i < kConfListSize; ++i) animalActionConfThd[i] = animalList.conf[i];
}

void FrameInfoAssessment::SetSceneThemeParams(const CategoryMap& scenePriority, const CategoryMap& capture,
                                              const CategoryMap& themePriority) {
    if (&scenePriority != &sceneCategoryPriority) sceneCategoryPriority = scenePriority;
    if (&capture != &captureCapability) captureCapability = capture;
    if (&themePriority != &themeCategoryPriority) themeCategoryPriority = themePriority;
}

}  // namespace kyvora

namespace kyvora {

namespace {

constexpr int32_t kMainFaceMax = 10;

// Stable descending sort by a float key (insertion sort: equal keys keep
// their order, and a NaN key never breaks it).
template <typename T, typename Key>
void StableSortDescending(T* items, int32_t n, Key key) {
    for (int32_t i = 1; i < n; ++i) {
        T cur = items[i];
        const float k = key(cur);
        int32_t j = i;
        while (j > 0 && key(items[j - 1]) < k) {
            items[j] = items[j - 1];
            --j;
        }
        items[j] = cur;
    }
}

int32_t FaceWidthOf(const KyBox& box, int32_t angle) {
    return (angle == 0 || angle == 180) ? WrapSub(box.x2, box.x1) : WrapSub(box.y2, box.y1);
}

// Box centre in integer arithmetic, rounded toward zero, then as floats.
void IntCentreOf(const KyBox& box, float centre[2]) {
    centre[0] = static_cast<float>((static_cast<int64_t>(box.x1) + box.x2) / 2);
    centre[1] = static_cast<float>((static_cast<int64_t>(box.y1) + box.y2) / 2);
}

float CentreX(const KyBox& b) { return static_cast<float>(static_cast<int64_t>(b.x1) + b.x2) / 2.0f; }
float CentreY(const KyBox& b) { return static_cast<float>(static_cast<int64_t>(b.y1) + b.y2) / 2.0f; }

// Inclusive and strict window tests on a centre.
bool InsideClosed(float v, float lo, float hi) { return v >= lo && v <= hi; }
bool InsideOpen(float v, float lo, float hi) { return v > lo && v < hi; }

// The normalised box test of the For99 modes: centre strictly inside the
// centre window, box strictly inside the crop margins; bounds in double.
bool NormalisedBoxInside(const KyBox& b, int32_t W, int32_t H, float centreW, float centreH, float cropW,
                         float cropH) {
    const float X1 = static_cast<float>(b.x1) / static_cast<float>(W);
    const float X2 = static_cast<float>(b.x2) / static_cast<float>(W);
    const float Y1 = static_cast<float>(b.y1) / static_cast<float>(H);
    const float Y2 = static_cast<float>(b.y2) / static_cast<float>(H);
    const double cw = 1.0 / static_cast<double>(centreW);
    const double ch = 1.0 / static_cast<double>(centreH);
    const double mw = 1.0 / static_cast<double>(cropW);
    const double mh = 1.0 / static_cast<double>(cropH);
    const double cx = (X1 + X2) / 2.0f;
    const double cy = (Y1 + Y2) / 2.0f;
    return cx > cw && cx < 1.0 - cw && cy > ch && cy < 1.0 - ch && X1 > mw && Y1 > mh && X2 < 1.0 - mw &&
           Y2 < 1.0 - mh;
}

}  // namespace

float FrameInfoAssessment::AreaShare(float area) const {
    return area / (static_cast<float>(mFrameWidth) * static_cast<float>(mFrameHeight));
}

bool FrameInfoAssessment::IsValidPerson(KyPerson& p) {
    if (mCameraSceneMode == KY_SCENE_MODE_DEFAULT) {
        const int32_t fa = (p.hasFace != 0) ? BoxArea(p.faceBox) : 0;
        const int32_t ba = (p.hasBody != 0) ? BoxArea(p.bodyBox) : 0;
        p.faceArea = static_cast<float>(fa);
        p.bodyArea = static_cast<float>(ba != 0 ? ba : fa);
        return (p.hasBody != 0 && Reaches(AreaShare(p.bodyArea), personBodyRatioMin)) ||
               (p.hasFace != 0 && Reaches(AreaShare(p.faceArea), personFaceRatioMin));
    }
    return p.faceArea > personFaceRatioMin || p.bodyArea > personBodyRatioMin;
}

bool FrameInfoAssessment::IsMainPerson(const KyPerson& p) {
    const int32_t W = mFrameWidth;
    const int32_t H = mFrameHeight;
    const float Wf = static_cast<float>(W);
    const float Hf = static_cast<float>(H);
    const float cmW = centerMarginCheckeredNumW;
    const float cmH = centerMarginCheckeredNumH;
    if (mCameraSceneMode == KY_SCENE_MODE_DEFAULT) {
        if (p.hasFace != 0) {
            if (p.hasBody != 0 && AreaShare(p.bodyArea) < personBodyRatioMin) return false;
            const float fs = AreaShare(p.faceArea);
            if (fs < personFaceRatioMin || fs > personFaceRatioMax) return false;
            const KyBox fb = p.faceBox;
            if (!InsideClosed(CentreX(fb), Wf / cmW, Wf - Wf / cmW)) return false;
            if (!InsideClosed(CentreY(fb), Hf / cmH, Hf - Hf / cmH)) return false;
            const float cx = Wf / cropMarginNumW;
            const float cy = Hf / cropMarginNumH;
            return static_cast<float>(fb.y1) >= cy && static_cast<float>(fb.y2) <= Hf - cy &&
                   static_cast<float>(fb.x1) >= cx && static_cast<float>(fb.x2) <= Wf - cx;
        }
        if (p.hasBody == 0) return true;
        const KyBox bb = p.bodyBox;
        return InsideOpen(CentreX(bb), Wf / cmW, Wf - Wf / cmW) && InsideOpen(CentreY(bb), Hf / cmH, Hf - Hf / cmH);
    }
    if (p.faceArea > 0.0f) {
        return NormalisedBoxInside(p.faceBox, W, H, cmW, cmH, cropMarginNumW, cropMarginNumH);
    }
    const KyBox bb = p.bodyBox;
    return InsideOpen(CentreX(bb), Wf / cmW, Wf - Wf / cmW) && InsideOpen(CentreY(bb), Hf / cmH, Hf - Hf / cmH);
}

bool FrameInfoAssessment::IsMainAnimal(const KyAnimal& a) {
    const int32_t W = mFrameWidth;
    const int32_t H = mFrameHeight;
    const float Wf = static_cast<float>(W);
    const float Hf = static_cast<float>(H);
    const KyBox fb = a.faceBox;
    if (mCameraSceneMode == KY_SCENE_MODE_DEFAULT) {
        if (a.hasFace == 0) return false;
        const float fs = AreaShare(static_cast<float>(BoxArea(fb)));
        if (fs < animalFaceRatioMin || fs > animalFaceRatioMax) {
            KY_LOGD(1020, "faceArea/sumArea is out of range.");
            return false;
        }
        const float cmW = centerObjectMarginCheckeredNumW;
        const float cmH = centerObjectMarginCheckeredNumH;
        if (!InsideClosed(CentreX(fb), Wf / cmW, Wf - Wf / cmW) || !InsideClosed(CentreY(fb), Hf / cmH, Hf - Hf / cmH)) {
            KY_LOGD(1027, "center_x or center_y is out of range.");
            return false;
        }
        const float ocX = Wf / objectCropMarginNumW;
        const float ocY = Hf / objectCropMarginNumH;
        if (!(static_cast<float>(fb.x1) >= ocX && static_cast<float>(fb.x2) <= Wf - ocX &&
              static_cast<float>(fb.y1) >= ocY && static_cast<float>(fb.y2) <= Hf - ocY)) {
            KY_LOGD(1033, "xMin/xMax/yMin/yMax  is out of range.");
            return false;
        }
        return true;
    }
    const float cmW = centerMarginCheckeredNumW;
    const float cmH = centerMarginCheckeredNumH;
    const float ocX = Wf / objectCropMarginNumW;
    const float ocY = Hf / objectCropMarginNumH;
    return InsideOpen(CentreX(fb), Wf / cmW, Wf - Wf / cmW) && InsideOpen(CentreY(fb), Hf / cmH, Hf - Hf / cmH) &&
           static_cast<float>(fb.x1) > ocX && static_cast<float>(fb.x2) < Wf - ocX &&
           static_cast<float>(fb.y1) > ocY && static_cast<float>(fb.y2) < Hf - ocY;
}

int32_t FrameInfoAssessment::IntegrateInfoAssessment(AlgoInput* input, IntegrateInfo* info) {
    if (input == nullptr || info == nullptr) {
        KY_LOGE(111, "input %p or integrateInfo %p is null!\n", static_cast<void*>(input), static_cast<void*>(info));
        return kNullArg;
    }
    return IntegrateInfoAssessment(*input, *info);
}

bool FrameInfoAssessment::CopyBlock(void* dst, const void* src, size_t size, const char* func, int line) {
    const errno_t err = memcpy_s(dst, size, src, size);
    if (err != EOK) {
        KY_LOG_FN(ANDROID_LOG_ERROR, func, line, "memcpy_s failed, err = %d.", static_cast<int>(err));
        return false;
    }
    return true;
}

namespace {

bool AreaIllegal(float area, float tolerance) { return area < 0.0f || std::fabs(area) < tolerance; }

constexpr float kFloatEps = 1.1920929e-7f;

// The driver's copy failures are logged under its name.
constexpr const char* kDriver = "IntegrateInfoAssessment";

}  // namespace

int32_t FrameInfoAssessment::IntegrateInfoAssessment(AlgoInput& input, IntegrateInfo& info) {
    // 2-3: ratios of the camera in use, frame size.
    if (input.isFrontCamera != 0) {
        personBodyRatioMin = effectivePersonBodyRatioMinFront;
        personFaceRatioMin = effectivePersonFaceRatioMinFront;
        personFaceRatioMax = effectivePersonFaceRatioMaxFront;
        animalFaceRatioMin = effectiveAnimalFaceRatioMinFront;
        animalFaceRatioMax = effectiveAnimalFaceRatioMaxFront;
    } else {
        personBodyRatioMin = effectivePersonBodyRatioMinBack;
        personFaceRatioMin = effectivePersonFaceRatioMinBack;
        personFaceRatioMax = effectivePersonFaceRatioMaxBack;
        animalFaceRatioMin = effectiveAnimalFaceRatioMinBack;
        animalFaceRatioMax = effectiveAnimalFaceRatioMaxBack;
    }
    mFrameWidth = input.width;
    mFrameHeight = input.height;
    const int32_t W = mFrameWidth;
    const int32_t H = mFrameHeight;
    const int32_t angle = input.angle;

    // 4: the two confidence buffers, new on every call, owned by the host.
    // A negative class count asks for an empty buffer.
    const size_t personBytes = static_cast<size_t>(mActionClsNum > 0 ? mActionClsNum : 0) * sizeof(float);
    const size_t animalBytes = static_cast<size_t>(mActionAnimalClsNum > 0 ? mActionAnimalClsNum : 0) * sizeof(float);
    float* confList = static_cast<float*>(std::malloc(personBytes));
    info.confList = confList;
    if (confList == nullptr) {
        KY_LOGE(160, "action confList malloc failed");
        return kFailed;
    }
    info.animalConfList = static_cast<float*>(std::malloc(animalBytes));

    // 5-6: action assessment.
    if (input.action.isSport != 0 && ActionInfoAssesmentForPerson(&input, &info) != kOk) {
        KY_LOGE(173, "ActionInfo Assesment For Person Error.");
        return kNullArg;
    }
    if (input.animalAction.isAnimalSport != 0 && ActionInfoAssesmentForAnimal(&input, &info) != kOk) {
        KY_LOGE(180, "ActionInfo Assesment For Person Error.");
        return kNullArg;
    }

    // 7-8: persons.
    int32_t l = 0, z = 0, v = 0, fm = 0, fz = 0;
    const int32_t personCnt = input.object.personCnt;
    const int32_t personNum = personCnt < 0 ? 0 : (personCnt > KY_MAX_PERSON ? KY_MAX_PERSON : personCnt);
    for (int32_t i = 0; i < personNum; ++i) {
        KyPerson& p = input.object.person[i];
        if (!IsValidPerson(p)) continue;
        v += 1;
        const bool isMain = IsMainPerson(p);
        ObjectInfo& r = isMain ? mainPersons[l] : validNoMainPersons[z];
        r.objectID = p.personID;
        r.hasFace = p.hasFace;
        r.hasBody = p.hasBody;
        r.bodyArea = p.bodyArea;
        if (p.hasBody != 0 && AreaIllegal(r.bodyArea, 1e-6f)) {
            KY_LOGE(isMain ? 203 : 279, "Person bBoX area %f is illegal, Error.", r.bodyArea);
            return kFailed;
        }
        if (!CopyBlock(&r.bodyBox, &p.bodyBox, sizeof(KyBox), kDriver, isMain ? 209 : 286)) return kFailed;
        if (!CopyBlock(r.bodyKPoints, p.bodyKPoints, sizeof(r.bodyKPoints), kDriver, isMain ? 217 : 293)) return kFailed;
        if (isMain) {
            l += 1;
            if (fm < kMainFaceMax && p.faceArea > 0.0f) {
                FaceInfo& f = mainFaces[fm];
                f.faceID = p.personID;
                f.hasFace = p.hasFace;
                f.isSmile = p.isSmile;
                f.isOpenEye = p.isOpenEye;
                f.isChild = p.isChild;
                f.smileScore = p.smileScore;
                f.openEyeScore = p.openEyeScore;
                f.faceArea = p.faceArea;
                f.faceClarity = p.faceClarity;
                if (mCameraSceneMode == KY_SCENE_MODE_DEFAULT) {
                    uint8_t isAccept = 0;
                    uint8_t isPositive = 0;
                    f.decorousScore =
                        frameComposition.FacePoseSmoothForDecorousScore(p.pitch, p.yaw, p.roll, angle, isAccept, isPositive);
                    f.isDecorous = isAccept;
                    f.isFacePosePositive = isPositive;
                } else {
                    f.isDecorous = p.isDecorous;
                    f.isFacePosePositive = p.isDecorous;
                    f.decorousScore = p.decorousScore;
                }
                if (!CopyBlock(&f.faceBox, &p.faceBox, sizeof(KyBox), kDriver, 245)) return kFailed;
                if (p.hasFace != 0 && AreaIllegal(p.faceArea, kFloatEps)) {
                    KY_LOGE(251, "Person bBoX area %f is illegal, Error.", p.faceArea);
                    return kFailed;
                }
                f.faceWidth = FaceWidthOf(f.faceBox, angle);
                IntCentreOf(f.faceBox, f.faceCenter);
                fm += 1;
            }
        } else {
            z += 1;
            if (p.hasFace != 0) {
                FaceInfo& f = validNoMainFaces[fz];
                f.faceID = p.personID;
                f.hasFace = p.hasFace;
                f.isOpenEye = p.isOpenEye;
                f.faceArea = p.faceArea;
                f.faceClarity = p.faceClarity;
                if (AreaIllegal(f.faceArea, kFloatEps)) {
                    KY_LOGE(307, "Person bBoX area %f is illegal, Error.", f.faceArea);
                    return kFailed;
                }
                if (!CopyBlock(&f.faceBox, &p.faceBox, sizeof(KyBox), kDriver, 316)) return kFailed;
                IntCentreOf(f.faceBox, f.faceCenter);
                fz += 1;
            }
        }
    }

    // 9: animals (the input list holds at most KY_MAX_ANIMAL).
    int32_t j = 0;
    int32_t maxCls = 0;
    const int32_t animalCnt = input.object.animalCnt;
    const int32_t animalNum = animalCnt < 0 ? 0 : (animalCnt > KY_MAX_ANIMAL ? KY_MAX_ANIMAL : animalCnt);
    for (int32_t i = 0; i < animalNum; ++i) {
        const KyAnimal& a = input.object.animal[i];
        const bool isMain = IsMainAnimal(a);
        ObjectInfo& r = isMain ? mainAnimals[j] : validNoMainAnimals[0];
        r.objectID = a.objectID;
        r.objectCls = a.objectCls;
        r.hasFace = a.hasFace;
        r.hasBody = a.hasBody;
        r.isFaceDecorous = frameComposition.IsAnimalFaceDecorous(a) ? 1 : 0;
        if (!CopyBlock(&r.faceBox, &a.faceBox, sizeof(KyBox), kDriver, isMain ? 350 : 410)) return kFailed;
        if (!CopyBlock(&r.bodyBox, &a.bodyBox, sizeof(KyBox), kDriver, isMain ? 357 : 417)) return kFailed;
        const int32_t faceArea = BoxArea(r.faceBox);
        const int32_t bodyArea = BoxArea(r.bodyBox);
        r.faceArea = static_cast<float>(faceArea);
        r.bodyArea = static_cast<float>(bodyArea);
        if (r.hasFace != 0 && (faceArea < 0 || std::fabs(r.faceArea) < kFloatEps)) {
            KY_LOGE(isMain ? 369 : 430, "Animal bBoX area %f is illegal, Error.", r.faceArea);
            return kFailed;
        }
        if (r.hasBody != 0 && (bodyArea < 0 || std::fabs(r.bodyArea) < kFloatEps)) {
            KY_LOGE(isMain ? 375 : 437, "Animal bBoX area %f is illegal, Error.", r.bodyArea);
            return kFailed;
        }
        if (r.hasBody == 0 && bodyArea < 0) r.bodyArea = r.faceArea;
        if (isMain) {
            if (r.hasFace != 0) r.faceWidth = FaceWidthOf(r.faceBox, angle);
            j += 1;
        }
        if (a.objectCls > maxCls) maxCls = a.objectCls;
    }

    // 10: other objects (the input list holds at most KY_MAX_OTHER).
    int32_t k = 0;
    const int32_t otherCnt = input.object.otherCnt;
    const int32_t otherNum = otherCnt < 0 ? 0 : (otherCnt > KY_MAX_OTHER ? KY_MAX_OTHER : otherCnt);
    for (int32_t i = 0; i < otherNum; ++i) {
        const KyOtherObject& o = input.object.other[i];
        const bool accepted = (mCameraSceneMode == KY_SCENE_MODE_DEFAULT) ||
                              NormalisedBoxInside(o.box, W, H, centerMarginCheckeredNumW, centerMarginCheckeredNumH,
                                                  objectCropMarginNumW, objectCropMarginNumH);
        if (!accepted) continue;
        ObjectInfo& r = otherObjects[k];
        r.objectID = o.objectID;
        r.otherValue = o.objectCls;
        if (!CopyBlock(&r.bodyBox, &o.box, sizeof(KyBox), kDriver, 463)) return kFailed;
        k += 1;
    }

    // 11-12: truncation and mass points of the main subjects.
    if (l > 0) {
        StableSortDescending(mainPersons, l, [](const ObjectInfo& o) { return o.bodyArea; });
        if (frameComposition.TruncationTypeForPerson(mainPersons, l, W, H) != kOk) {
            KY_LOGE(480, "Truncation Type For Person Error.\n");
            return kFailed;
        }
        if (frameComposition.MassPointForPerson(mainPersons, l) != kOk) {
            KY_LOGE(485, "Mass Point For Person Error.\n");
            return kFailed;
        }
        (void)frameComposition.CenterDisPersonFor99(mainPersons, l, H, W);
    }
    if (j > 0) {
        StableSortDescending(mainAnimals, j, [](const ObjectInfo& o) { return o.faceArea; });
        if (frameComposition.MassPointForObject(mainAnimals, j) != kOk) {
            KY_LOGE(495, "Mass Point For Object Error.\n");
            return kFailed;
        }
    }

    // 13-14: composition of all main subjects.
    const int32_t n = l + j;
    float interestPointsDis = 0.0f, centerDis = 0.0f, thirdLinesDis = 0.0f, diagonalLinesDis = 0.0f;
    float objectPosCloseness = 0.0f;
    int32_t mainPersonID = 0;
    if (n > 0) {
        for (int32_t i = 0; i < l; ++i) {
            if (!CopyBlock(&compositionObjects[i], &mainPersons[i], sizeof(ObjectInfo), kDriver, 504)) return kFailed;
        }
        for (int32_t i = 0; i < j; ++i) {
            if (!CopyBlock(&compositionObjects[l + i], &mainAnimals[i], sizeof(ObjectInfo), kDriver, 512)) return kFailed;
        }
        StableSortDescending(compositionObjects, n, [](const ObjectInfo& o) { return o.bodyArea; });
        interestPointsDis = frameComposition.InterestPointsToObjectDis(compositionObjects, n, H, W);
        centerDis = frameComposition.CenterToObjectDis(compositionObjects, n, H, W);
        thirdLinesDis = frameComposition.RulesOfThirdToObjectDis(compositionObjects, n, H, W);
        diagonalLinesDis = frameComposition.RulesOfDiagonalToObjectDis(compositionObjects, n, H, W);
        objectPosCloseness = frameComposition.FrameObjectPostionCloseness(compositionObjects, n);
        if (l > 0) mainPersonID = mainPersons[0].objectID;
    }
    float spread[2] = {0.0f, 0.0f};
    if (frameComposition.MultiObjectPositionStdDeviation(compositionObjects, n, H, W, spread, 2) != kOk) {
        KY_LOGE(533, "MultiObjectPositionStdDeviation Error.\n");
        return kFailed;
    }

    // 15: faces.
    float faceScore = 0.0f, faceClarity = 0.0f, faceIntimacy = 0.0f, faceCloseness = 0.0f;
    int32_t mainFaceID = 0;
    if (fm + j > 0) {
        for (int32_t i = 0; i < fm; ++i) {
            if (!CopyBlock(&compositionFaces[i], &mainFaces[i], sizeof(FaceInfo), kDriver, 546)) return kFailed;
        }
        for (int32_t i = 0; i < j; ++i) {
            const ObjectInfo& a = mainAnimals[i];
            FaceInfo f{};
            f.faceID = a.objectID;
            f.hasFace = a.hasFace;
            f.isDecorous = a.isFaceDecorous;
            f.faceArea = a.faceArea;
            f.faceWidth = a.faceWidth;
            f.faceBox = a.faceBox;
            IntCentreOf(a.faceBox, f.faceCenter);
            if (!CopyBlock(&compositionFaces[fm + i], &f, sizeof(FaceInfo), kDriver, 546)) return kFailed;
        }
        if (fm > 0) {
            StableSortDescending(mainFaces, fm, [](const FaceInfo& f) { return f.faceArea; });
            if (mCameraSceneMode == KY_SCENE_MODE_DEFAULT) {
                faceScore = frameComposition.FrameAvgFaceScore(mainFaces, fm, l, z, personCnt - v);
            } else {
                const int32_t topK = (personTopK < fm) ? personTopK : fm;
                faceScore = static_cast<float>(frameComposition.FrameAvgFaceScoreFor99(mainFaces, topK, personCnt));
            }
            faceClarity = frameComposition.FrameFaceClarity(mainFaces, fm);
            mainFaceID = mainFaces[0].faceID;
        }
        faceIntimacy = frameComposition.FrameFaceIntimacy(compositionFaces, fm + j);
        faceCloseness = frameComposition.FrameFaceCloseness(compositionFaces, fm + j);
    }

    // 16: the assessment fields.
    info.personCnt = personCnt;
    info.mainPersonCnt = l;
    info.validPersonCnt = v;
    info.validNoMainCnt = z;
    info.noValidNoMainCnt = personCnt - v;
    info.mainPersonID = mainPersonID;
    info.faceNum = fm;
    info.mainFaceID = mainFaceID;
    if (l >= 1) info.haveMainPeople = 1;
    info.animalCnt = animalCnt;
    info.mainObjectCnt = j;
    info.maxObjectCls = maxCls;
    info.otherObjectCnt = otherCnt;
    info.validOtherObjectCnt = k;
    info.faceScore = faceScore;
    info.faceClarity = faceClarity;
    info.faceIntimacy = faceIntimacy;
    info.faceCloseness = faceCloseness;
    info.interestPointsDis = interestPointsDis;
    info.centerDis = centerDis;
    info.thirdLinesDis = thirdLinesDis;
    info.diagonalLinesDis = diagonalLinesDis;
    info.objectPosCloseness = objectPosCloseness;
    info.stdMultiPersonMass[0] = spread[0];
    info.stdMultiPersonMass[1] = spread[1];

    // 17: scene legality.
    info.isStaticPersonLegal = IsStaticPersonLegal(l, z, fm, fz) ? 1 : 0;
    info.isActionPersonLegal = IsActionPersonLegal(&info) ? 1 : 0;
    info.isGPForParentChildLegal = IsGPForParentChildLegal(l, fm, z, fz) ? 1 : 0;
    info.isGPForAnimalLegal = IsGPForAnimalLegal(l, j, fm, z, fz) ? 1 : 0;
    info.isStaticAnimalLegal = IsStaticAnimalLegal(l, j, z) ? 1 : 0;
    info.isActionAnimalLegal = IsActionAnimalLegal(&info) ? 1 : 0;

    // 18: scene class, the label of best (lowest) priority, casual by default.
    int32_t best = 0;
    const auto base = sceneCategoryPriority.find(kSceneLittleSad);
    if (base != sceneCategoryPriority.end()) best = base->second;
    int32_t cls = kSceneCasual;
    const uint32_t sceneNum = input.scene.cnt > KY_MAX_SCENE ? KY_MAX_SCENE : input.scene.cnt;
    for (uint32_t i = 0; i < sceneNum; ++i) {
        const int32_t label = input.scene.entry[i].label;
        const auto it = sceneCategoryPriority.find(label);
        if (it != sceneCategoryPriority.end() && it->second < best) {
            best = it->second;
            cls = label;
        }
    }
    info.sceneCls = cls;

    // 19-20: capture classes.
    const int32_t autoRet = AutoCaptureClassJudgment(&info);
    if (autoRet != 1) {
        KY_LOGE(644, "AutoCaptureSceneClassJudgment error: %d.", autoRet);
        return kFailed;
    }
    (void)AssistCaptureClassJudgment(&info);
    (void)IsTypicalSceneJudgment(&info);
    return kOk;
}

}  // namespace kyvora
