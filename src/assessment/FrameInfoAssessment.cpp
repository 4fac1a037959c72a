#define KY_LOG_TAG "FrameInfoAssessmentAlgo"
#include "assessment/FrameInfoAssessment.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "assessment/AreaFloors.h"
#include "assessment/BoxLanes.h"
#include "assessment/StableSort.h"
#include "composition/LayoutKernels.h"
#include "records/LabelTables.h"
#include "support/CompilerHints.h"
#include "support/Log.h"
#include "support/SecureMem.h"
#include "support/Tolerance.h"

namespace kyvora {

using lanes::Reaches1;

FrameInfoAssessment::FrameInfoAssessment()
    : actionConfThd(DefaultActionConfList()), animalActionConfThd(DefaultAnimalActionConfList()) {
    // The defaults are the parameter set's defaults; SetParams also hands
    // them to frameComposition, which already holds the same values.
    SetParams(DefaultIntegrateInfoAlgoParams());
    personBodyRatioMin = mParams.effectivePersonBodyRatioMinBack;
    personFaceRatioMin = mParams.effectivePersonFaceRatioMinBack;
    personFaceRatioMax = mParams.effectivePersonFaceRatioMaxBack;
    animalFaceRatioMin = mParams.effectiveAnimalFaceRatioMinBack;
    animalFaceRatioMax = mParams.effectiveAnimalFaceRatioMaxBack;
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
    mParams = p;
    frameComposition.SetParams(p);
}

void FrameInfoAssessment::SetActionConfLists(const ActionConfList& personList, const ActionConfList& animalList) {
    // The counts come from the configuration; never copy past the 25 places.
    for (int i = 0; i < mParams.actionClsNum && i < kConfListSize; ++i) actionConfThd.conf[i] = personList.conf[i];
    for (int i = 0; i < mParams.actionAnimalClsNum && i < kConfListSize; ++i)
        animalActionConfThd.conf[i] = animalList.conf[i];
}

void FrameInfoAssessment::SetSceneThemeParams(const SceneThemeMaps& maps) {
    if (&maps != &mSceneMaps) mSceneMaps = maps;
    BuildScenePriorityTable();
}

void FrameInfoAssessment::BuildScenePriorityTable() {
    for (int32_t label = 0; label < kScenePriorityLabels; ++label) {
        mScenePriority[label] = 0;
        mScenePriorityKnown[label] = 0;
    }
    for (const auto& entry : mSceneMaps.sceneCategoryPriority) {
        if (entry.first >= 0 && entry.first < kScenePriorityLabels) {
            mScenePriority[entry.first] = entry.second;
            mScenePriorityKnown[entry.first] = 1;
        }
    }
}

}  // namespace kyvora

namespace kyvora {

namespace {

constexpr int32_t kMainFaceMax = 10;

// The key before the first of a list, which no key is above.
constexpr float kNoKeyBefore = std::numeric_limits<float>::infinity();

// The per-subject tests are inlined in the driver's loops (KY_ALWAYS_INLINE).

int32_t FaceWidthOf(const KyBox& box, int32_t angle) {
    return (angle == 0 || angle == 180) ? WrapSub(box.x2, box.x1) : WrapSub(box.y2, box.y1);
}

using boxlanes::PlainCentreX;
using boxlanes::PlainCentreY;

// Inclusive and strict window tests on a centre.
bool InsideClosed(float v, float lo, float hi) { return v >= lo && v <= hi; }
bool InsideOpen(float v, float lo, float hi) { return v > lo && v < hi; }

}  // namespace

float FrameInfoAssessment::AreaShare(float area) const {
    return area / (static_cast<float>(mFrameWidth) * static_cast<float>(mFrameHeight));
}

namespace {

// The frame-constant values of the subject tests, worked out once per frame
// with the very float (or double) operations each single test does.

// [S / n, S - S / n]: a centre or crop window along a side of S pixels.
using boxlanes::Window;
Window WindowOf(float S, float n) {
    const float q = S / n;
    return Window{q, S - q};
}

// The bounds of NormalisedBoxInside: the reciprocals in double and their
// complements to 1.
struct NormalisedBounds {
    double cw, cwHi, ch, chHi, mw, mwHi, mh, mhHi;
};
NormalisedBounds NormalisedBoundsOf(float centreW, float centreH, float cropW, float cropH) {
    NormalisedBounds n;
    n.cw = 1.0 / static_cast<double>(centreW);
    n.ch = 1.0 / static_cast<double>(centreH);
    n.mw = 1.0 / static_cast<double>(cropW);
    n.mh = 1.0 / static_cast<double>(cropH);
    n.cwHi = 1.0 - n.cw;
    n.chHi = 1.0 - n.ch;
    n.mwHi = 1.0 - n.mw;
    n.mhHi = 1.0 - n.mh;
    return n;
}
bool NormalisedBoxInside(const KyBox& b, float Wf, float Hf, const NormalisedBounds& n) {
    const float X1 = static_cast<float>(b.x1) / Wf;
    const float X2 = static_cast<float>(b.x2) / Wf;
    const float Y1 = static_cast<float>(b.y1) / Hf;
    const float Y2 = static_cast<float>(b.y2) / Hf;
    const double cx = (X1 + X2) / 2.0f;
    const double cy = (Y1 + Y2) / 2.0f;
    return cx > n.cw && cx < n.cwHi && cy > n.ch && cy < n.chHi && X1 > n.mw && Y1 > n.mh && X2 < n.mwHi && Y2 < n.mhHi;
}

// Everything the valid and main person tests read of the frame.
struct PersonBounds {
    bool mode72;
    float area;  // W * H in float32, the divisor of AreaShare
    float bodyMin, faceMin, faceMax;
    Window centreW, centreH;  // centerMarginCheckeredNum
    Window cropW, cropH;      // cropMarginNum
    float Wf, Hf;
    NormalisedBounds face;              // For99 modes
    boxlanes::LaneWindows faceWindows;  // the centre and crop windows in lanes (mode 72)
};
PersonBounds PersonBoundsOf(const FrameInfoAssessment& fa) {
    PersonBounds b;
    const IntegrateInfoAlgoParams& p = fa.mParams;
    b.mode72 = fa.mCameraSceneMode == KY_SCENE_MODE_DEFAULT;
    b.Wf = static_cast<float>(fa.mFrameWidth);
    b.Hf = static_cast<float>(fa.mFrameHeight);
    b.area = b.Wf * b.Hf;
    b.bodyMin = fa.personBodyRatioMin;
    b.faceMin = fa.personFaceRatioMin;
    b.faceMax = fa.personFaceRatioMax;
    b.centreW = WindowOf(b.Wf, p.centerMarginCheckeredNumW);
    b.centreH = WindowOf(b.Hf, p.centerMarginCheckeredNumH);
    b.cropW = WindowOf(b.Wf, p.cropMarginNumW);
    b.cropH = WindowOf(b.Hf, p.cropMarginNumH);
    b.faceWindows = boxlanes::LaneWindowsOf(boxlanes::Windows{b.centreW, b.centreH, b.cropW, b.cropH});
    // Read by the For99 modes only.
    b.face = b.mode72 ? NormalisedBounds{}
                      : NormalisedBoundsOf(p.centerMarginCheckeredNumW, p.centerMarginCheckeredNumH, p.cropMarginNumW,
                                           p.cropMarginNumH);
    return b;
}

bool ValidPersonIn(KyPerson& p, const PersonBounds& b) {
    if (b.mode72) {
        const int32_t fa = (p.hasFace != 0) ? BoxArea(p.faceBox) : 0;
        const int32_t ba = (p.hasBody != 0) ? BoxArea(p.bodyBox) : 0;
        p.faceArea = static_cast<float>(fa);
        p.bodyArea = static_cast<float>(ba != 0 ? ba : fa);
        return (p.hasBody != 0 && Reaches1(p.bodyArea / b.area, b.bodyMin)) ||
               (p.hasFace != 0 && Reaches1(p.faceArea / b.area, b.faceMin));
    }
    return p.faceArea > b.faceMin || p.bodyArea > b.bodyMin;
}

// The face box tests of a main person with a face in mode 72 (the share
// tests done; the centre and every corner in the closed windows), and the
// body box test of one without.
KY_ALWAYS_INLINE bool FacePlaced72(const boxlanes::Geometry& face, const PersonBounds& b) {
    return boxlanes::PlacedClosed(face, b.faceWindows);
}
KY_ALWAYS_INLINE bool BodyCentred(const KyBox& bb, const PersonBounds& b) {
    return InsideOpen(PlainCentreX(bb), b.centreW.lo, b.centreW.hi) &&
           InsideOpen(PlainCentreY(bb), b.centreH.lo, b.centreH.hi);
}

bool MainPersonIn(const KyPerson& p, const PersonBounds& b) {
    if (b.mode72) {
        if (p.hasFace != 0) {
            if (p.hasBody != 0 && p.bodyArea / b.area < b.bodyMin) return false;
            const float fs = p.faceArea / b.area;
            if (fs < b.faceMin || fs > b.faceMax) return false;
            return FacePlaced72(boxlanes::GeometryOf(p.faceBox), b);
        }
        if (p.hasBody == 0) return true;
    } else if (p.faceArea > 0.0f) {
        return NormalisedBoxInside(p.faceBox, b.Wf, b.Hf, b.face);
    }
    return BodyCentred(p.bodyBox, b);
}

// ValidPersonIn, then MainPersonIn of a valid person. In mode 72 the main
// test's two shares are the valid test's (it reads the areas the valid test
// writes), so each is taken once. face: the geometry of p.faceBox. The
// verdict in two bits of a word (a pair of bools came back packed in the
// bytes of one register, to be taken apart again).
struct PersonVerdict {
    static constexpr uint32_t kValid = 1;
    static constexpr uint32_t kMain = 2;
    uint32_t bits;
    bool valid() const { return (bits & kValid) != 0; }
    bool main() const { return (bits & kMain) != 0; }
    static PersonVerdict Of(bool valid, bool main) {
        return PersonVerdict{(valid ? kValid : 0u) | (main ? kMain : 0u)};
    }
};
KY_ALWAYS_INLINE PersonVerdict JudgePersonIn(KyPerson& p, const PersonBounds& b, const boxlanes::Geometry& face,
                                             bool mode72) {
    if (!mode72) {
        const bool valid = ValidPersonIn(p, b);
        return PersonVerdict::Of(valid, valid && MainPersonIn(p, b));
    }
    const bool hasFace = p.hasFace != 0;
    const bool hasBody = p.hasBody != 0;
    const int32_t fa = hasFace ? BoxArea(p.faceBox) : 0;
    const int32_t ba = hasBody ? BoxArea(p.bodyBox) : 0;
    const float faceArea = static_cast<float>(fa);
    const float bodyArea = static_cast<float>(ba != 0 ? ba : fa);
    p.faceArea = faceArea;
    p.bodyArea = bodyArea;
    const float bodyShare = bodyArea / b.area;
    const float faceShare = faceArea / b.area;
    const bool valid = (hasBody && Reaches1(bodyShare, b.bodyMin)) || (hasFace && Reaches1(faceShare, b.faceMin));
    if (!valid) return PersonVerdict{0};
    bool main = true;
    if (hasFace) {
        main = !(hasBody && bodyShare < b.bodyMin) && !(faceShare < b.faceMin || faceShare > b.faceMax) &&
               FacePlaced72(face, b);
    } else if (hasBody) {
        main = BodyCentred(p.bodyBox, b);
    }
    return PersonVerdict::Of(true, main);
}

// Everything the main animal test reads of the frame.
struct AnimalBounds {
    bool mode72;
    float area;
    float faceMin, faceMax;
    Window centreW, centreH;            // the object windows in mode 72, the person ones otherwise
    Window cropW, cropH;                // objectCropMarginNum
    boxlanes::LaneWindows faceWindows;  // the four windows in lanes
};
AnimalBounds AnimalBoundsOf(const FrameInfoAssessment& fa) {
    AnimalBounds b;
    const IntegrateInfoAlgoParams& p = fa.mParams;
    b.mode72 = fa.mCameraSceneMode == KY_SCENE_MODE_DEFAULT;
    const float Wf = static_cast<float>(fa.mFrameWidth);
    const float Hf = static_cast<float>(fa.mFrameHeight);
    b.area = Wf * Hf;
    b.faceMin = fa.animalFaceRatioMin;
    b.faceMax = fa.animalFaceRatioMax;
    b.centreW = WindowOf(Wf, b.mode72 ? p.centerObjectMarginCheckeredNumW : p.centerMarginCheckeredNumW);
    b.centreH = WindowOf(Hf, b.mode72 ? p.centerObjectMarginCheckeredNumH : p.centerMarginCheckeredNumH);
    b.cropW = WindowOf(Wf, p.objectCropMarginNumW);
    b.cropH = WindowOf(Hf, p.objectCropMarginNumH);
    b.faceWindows = boxlanes::LaneWindowsOf(boxlanes::Windows{b.centreW, b.centreH, b.cropW, b.cropH});
    return b;
}

// The lines are IsMainAnimal's.
// fb, hasFace: the animal's face box and flag; faceArea: BoxArea(fb).
KY_ALWAYS_INLINE bool MainAnimalOf(const KyBox& fb, uint8_t hasFace, int32_t faceArea, const AnimalBounds& b,
                                   bool mode72) {
    if (mode72) {
        if (hasFace == 0) return false;
        const float fs = static_cast<float>(faceArea) / b.area;
        if (fs < b.faceMin || fs > b.faceMax) {
            KY_LOGD_FN("IsMainAnimal", 1020, "faceArea/sumArea is out of range.");
            return false;
        }
        // The centre and the corners in one test; the line names the first
        // that fails.
        if (boxlanes::PlacedClosed(boxlanes::GeometryOf(fb), b.faceWindows)) return true;
        if (!InsideClosed(PlainCentreX(fb), b.centreW.lo, b.centreW.hi) ||
            !InsideClosed(PlainCentreY(fb), b.centreH.lo, b.centreH.hi)) {
            KY_LOGD_FN("IsMainAnimal", 1027, "center_x or center_y is out of range.");
        } else {
            KY_LOGD_FN("IsMainAnimal", 1033, "xMin/xMax/yMin/yMax  is out of range.");
        }
        return false;
    }
    return boxlanes::PlacedOpen(boxlanes::GeometryOf(fb), b.faceWindows);
}
KY_ALWAYS_INLINE bool MainAnimalIn(const KyAnimal& a, const AnimalBounds& b) {
    const KyBox fb = a.faceBox;
    return MainAnimalOf(fb, a.hasFace, BoxArea(fb), b, b.mode72);
}

}  // namespace

bool FrameInfoAssessment::IsValidPerson(KyPerson& p) { return ValidPersonIn(p, PersonBoundsOf(*this)); }

bool FrameInfoAssessment::IsMainPerson(const KyPerson& p) { return MainPersonIn(p, PersonBoundsOf(*this)); }

void FrameInfoAssessment::JudgePerson(KyPerson& p, bool& valid, bool& main) {
    const PersonBounds b = PersonBoundsOf(*this);
    const PersonVerdict v = JudgePersonIn(p, b, boxlanes::GeometryOf(p.faceBox), b.mode72);
    valid = v.valid();
    main = v.main();
}

bool FrameInfoAssessment::IsMainAnimal(const KyAnimal& a) { return MainAnimalIn(a, AnimalBoundsOf(*this)); }

int32_t FrameInfoAssessment::IntegrateInfoAssessment(AlgoInput* input, IntegrateInfo* info) {
    if (input == nullptr || info == nullptr) {
        KY_LOGE(111, "input %p or integrateInfo %p is null!\n", static_cast<void*>(input), static_cast<void*>(info));
        return kNullArg;
    }
    return IntegrateInfoAssessment(*input, *info);
}

bool FrameInfoAssessment::CopyBlockChecked(void* dst, const void* src, size_t size, const char* func, int line) {
    const errno_t err = memcpy_s(dst, size, src, size);
    if (err != EOK) {
        KY_LOG_FN(ANDROID_LOG_ERROR, func, line, "memcpy_s failed, err = %d.", static_cast<int>(err));
        return false;
    }
    return true;
}

namespace {

// The steps of the driver write their lines under the driver's name.
constexpr const char* kDriver = "IntegrateInfoAssessment";
#define KY_DRIVER_LOGE(line, fmt, ...) KY_LOG_FN(ANDROID_LOG_ERROR, kDriver, line, fmt, ##__VA_ARGS__)

}  // namespace

// The steps of this file inlined into the driver: one body with no calls
// between them, which takes fewer instructions and fewer cache lines of code
// per frame than the steps each with its own entry, exit and spills.
__attribute__((flatten)) int32_t FrameInfoAssessment::IntegrateInfoAssessment(AlgoInput& input, IntegrateInfo& info) {
    frameComposition.BeginTruncationFrame();
    SelectFrameRatios(input);
    if (!AllocateConfLists(info)) return kFailed;
    const int32_t actions = AssessActions(input, info);
    if (actions != kOk) return actions;

    FrameTally t;
    if (!AssessPersons(input, t) || !AssessAnimals(input, t) || !AssessOtherObjects(input, t)) return kFailed;
    FrameMeasures m;
    if (!MeasureComposition(t, m) || !MeasureFaces(t, m)) return kFailed;

    WriteFields(t, m, info);
    WriteLegality(t, info);
    info.sceneCls = SceneClass(input.scene);
    return ClassifyCapture(info);
}

void FrameInfoAssessment::SelectFrameRatios(const AlgoInput& input) {
    // The ratios of the camera in use, and the frame size.
    if (input.isFrontCamera != 0) {
        personBodyRatioMin = mParams.effectivePersonBodyRatioMinFront;
        personFaceRatioMin = mParams.effectivePersonFaceRatioMinFront;
        personFaceRatioMax = mParams.effectivePersonFaceRatioMaxFront;
        animalFaceRatioMin = mParams.effectiveAnimalFaceRatioMinFront;
        animalFaceRatioMax = mParams.effectiveAnimalFaceRatioMaxFront;
    } else {
        personBodyRatioMin = mParams.effectivePersonBodyRatioMinBack;
        personFaceRatioMin = mParams.effectivePersonFaceRatioMinBack;
        personFaceRatioMax = mParams.effectivePersonFaceRatioMaxBack;
        animalFaceRatioMin = mParams.effectiveAnimalFaceRatioMinBack;
        animalFaceRatioMax = mParams.effectiveAnimalFaceRatioMaxBack;
    }
    mFrameWidth = input.width;
    mFrameHeight = input.height;
}

bool FrameInfoAssessment::AllocateConfLists(IntegrateInfo& info) {
    // New on every call, owned by the host. A negative class count asks for
    // an empty buffer.
    const size_t personBytes = static_cast<size_t>(mParams.actionClsNum > 0 ? mParams.actionClsNum : 0) * sizeof(float);
    const size_t animalBytes =
        static_cast<size_t>(mParams.actionAnimalClsNum > 0 ? mParams.actionAnimalClsNum : 0) * sizeof(float);
    float* confList = static_cast<float*>(std::malloc(personBytes));
    info.confList = confList;
    if (confList == nullptr) {
        KY_DRIVER_LOGE(160, "action confList malloc failed");
        return false;
    }
    info.animalConfList = static_cast<float*>(std::malloc(animalBytes));
    return true;
}

int32_t FrameInfoAssessment::AssessActions(const AlgoInput& input, IntegrateInfo& info) {
    if (input.action.isSport != 0 && ActionInfoAssesmentForPerson(&input, &info) != kOk) {
        KY_DRIVER_LOGE(173, "ActionInfo Assesment For Person Error.");
        return kNullArg;
    }
    if (input.animalAction.isAnimalSport != 0 && ActionInfoAssesmentForAnimal(&input, &info) != kOk) {
        KY_DRIVER_LOGE(180, "ActionInfo Assesment For Person Error.");
        return kNullArg;
    }
    return kOk;
}

bool FrameInfoAssessment::AssessPersons(AlgoInput& input, FrameTally& t) {
    const int32_t angle = input.angle;
    t.personCnt = input.object.personCnt;
    const int32_t personNum = t.personCnt < 0 ? 0 : (t.personCnt > KY_MAX_PERSON ? KY_MAX_PERSON : t.personCnt);
    const PersonBounds bounds = PersonBoundsOf(*this);
    // With the debug lines off, the face poses of the main faces are judged
    // together after the loop (or before a failure return), all in one
    // loop; with the lines on, each where the face is taken, among its lines.
    const bool quiet = !KY_UNLIKELY(PrintLogOn());
    int32_t pending = 0;
    int32_t poses[kMainFaceMax][3];
    FaceInfo* poseFaces[kMainFaceMax];
    auto settle = [&]() {
        if (pending == 0) return;
        float scores[kMainFaceMax];
        uint8_t accept[kMainFaceMax];
        uint8_t positive[kMainFaceMax];
        frameComposition.FacePosesSmoothQuiet(poses, pending, angle, scores, accept, positive);
        for (int32_t k = 0; k < pending; ++k) {
            poseFaces[k]->decorousScore = scores[k];
            poseFaces[k]->isDecorous = accept[k];
            poseFaces[k]->isFacePosePositive = positive[k];
        }
        pending = 0;
    };
    // The counts and order flags in locals, written to t once: the byte
    // stores into the records may alias any memory, so counts kept in t
    // would be loaded again after each of them.
    const bool mode72 = bounds.mode72;
    const InputCopy copy = InputCopyFor(input);
    int32_t validPersons = 0;
    int32_t mainNum = 0;
    int32_t validNoMainNum = 0;
    int32_t faceNum = 0;
    int32_t validNoMainFaceNum = 0;
    // An order flag is set by a key above the one before it; the first key
    // follows +inf, which no key (nor NaN) is above.
    bool bodiesAscend = false;
    bool facesAscend = false;
    float lastBodyArea = kNoKeyBefore;  // of mainPersons[mainNum - 1]
    float lastFaceArea = kNoKeyBefore;  // of mainFaces[faceNum - 1]
    // common: the frame's usual case (mode 72, the debug lines off, the
    // input apart from the records) as a constant, so that its loop has no
    // test of them; the other cases take the same loop with the tests.
    auto classify = [&](auto common) -> bool {
        constexpr bool kCommon = decltype(common)::value;
        const bool m72 = kCommon || mode72;
        const bool q = kCommon || quiet;
        const bool apart = kCommon || copy.apart;
        const InputCopy put{apart};
        for (int32_t i = 0; i < personNum; ++i) {
            KyPerson& p = input.object.person[i];
            const boxlanes::Geometry faceGeometry = boxlanes::GeometryOf(p.faceBox);
            const PersonVerdict verdict = JudgePersonIn(p, bounds, faceGeometry, m72);
            if (!verdict.valid()) continue;
            validPersons += 1;
            const bool isMain = verdict.main();
            ObjectInfo& r = isMain ? mainPersons[mainNum] : validNoMainPersons[validNoMainNum];
            const int32_t personID = p.personID;
            const uint8_t hasFace = p.hasFace;
            const uint8_t hasBody = p.hasBody;
            const float bodyArea = p.bodyArea;
            const float faceArea = p.faceArea;
            r.objectID = personID;
            r.hasFace = hasFace;
            r.hasBody = hasBody;
            r.bodyArea = bodyArea;
            if (hasBody != 0 && areafloor::Illegal(bodyArea)) {
                KY_DRIVER_LOGE(isMain ? 203 : 279, "Person bBoX area %f is illegal, Error.", bodyArea);
                return false;
            }
            if (!put(&r.bodyBox, &p.bodyBox, sizeof(KyBox), kDriver, isMain ? 209 : 286)) return false;
            if (!put(r.bodyKPoints, p.bodyKPoints, sizeof(r.bodyKPoints), kDriver, isMain ? 217 : 293)) return false;
            if (isMain) {
                bodiesAscend |= lastBodyArea < bodyArea;
                lastBodyArea = bodyArea;
                mainNum += 1;
                if (faceNum < kMainFaceMax && faceArea > 0.0f) {
                    FaceInfo& f = mainFaces[faceNum];
                    f.faceID = personID;
                    f.hasFace = hasFace;
                    f.isSmile = p.isSmile;
                    f.isOpenEye = p.isOpenEye;
                    f.isChild = p.isChild;
                    f.smileScore = p.smileScore;
                    f.openEyeScore = p.openEyeScore;
                    f.faceArea = faceArea;
                    f.faceClarity = p.faceClarity;
                    if (m72 && q) {
                        poses[pending][0] = p.pitch;
                        poses[pending][1] = p.yaw;
                        poses[pending][2] = p.roll;
                        poseFaces[pending] = &f;
                        pending += 1;
                    } else if (m72) {
                        uint8_t isAccept = 0;
                        uint8_t isPositive = 0;
                        f.decorousScore = frameComposition.FacePoseSmoothForDecorousScore(p.pitch, p.yaw, p.roll, angle,
                                                                                          isAccept, isPositive);
                        f.isDecorous = isAccept;
                        f.isFacePosePositive = isPositive;
                    } else {
                        f.isDecorous = p.isDecorous;
                        f.isFacePosePositive = p.isDecorous;
                        f.decorousScore = p.decorousScore;
                    }
                    if (!put(&f.faceBox, &p.faceBox, sizeof(KyBox), kDriver, 245)) return false;
                    if (hasFace != 0 && areafloor::IllegalArea(faceArea)) {
                        KY_DRIVER_LOGE(251, "Person bBoX area %f is illegal, Error.", faceArea);
                        return false;
                    }
                    // From the source box (the copy's bytes): a read of the
                    // copy just stored would wait for it. With the input
                    // apart the copies above left the box as it was judged.
                    const KyBox fb = p.faceBox;
                    f.faceWidth = FaceWidthOf(fb, angle);
                    boxlanes::IntCentre(apart ? faceGeometry : boxlanes::GeometryOf(fb), f.faceCenter);
                    facesAscend |= lastFaceArea < faceArea;
                    lastFaceArea = faceArea;
                    faceNum += 1;
                }
            } else {
                validNoMainNum += 1;
                if (hasFace != 0) {
                    FaceInfo& f = validNoMainFaces[validNoMainFaceNum];
                    f.faceID = personID;
                    f.hasFace = hasFace;
                    f.isOpenEye = p.isOpenEye;
                    f.faceArea = faceArea;
                    f.faceClarity = p.faceClarity;
                    if (areafloor::IllegalArea(faceArea)) {
                        KY_DRIVER_LOGE(307, "Person bBoX area %f is illegal, Error.", faceArea);
                        return false;
                    }
                    if (!put(&f.faceBox, &p.faceBox, sizeof(KyBox), kDriver, 316)) return false;
                    boxlanes::IntCentre(apart ? faceGeometry : boxlanes::GeometryOf(p.faceBox), f.faceCenter);
                    validNoMainFaceNum += 1;
                }
            }
        }
        return true;
    };
    const bool ok =
        KY_UNLIKELY(!(mode72 && quiet && copy.apart)) ? classify(std::false_type{}) : classify(std::true_type{});
    settle();
    t.validPersons = validPersons;
    t.mainPersons = mainNum;
    t.validNoMainPersons = validNoMainNum;
    t.mainFaces = faceNum;
    t.validNoMainFaces = validNoMainFaceNum;
    t.personBodiesAscend = bodiesAscend;
    t.faceAreasAscend = facesAscend;
    return ok;
}

bool FrameInfoAssessment::AssessAnimals(const AlgoInput& input, FrameTally& t) {
    // The input list holds at most KY_MAX_ANIMAL.
    const int32_t angle = input.angle;
    t.animalCnt = input.object.animalCnt;
    const int32_t animalNum = t.animalCnt < 0 ? 0 : (t.animalCnt > KY_MAX_ANIMAL ? KY_MAX_ANIMAL : t.animalCnt);
    const AnimalBounds bounds = AnimalBoundsOf(*this);
    // With the debug lines off, the face verdicts of all animals in one loop
    // (no line of theirs to keep in order with the main animal test's).
    const bool quiet = !KY_UNLIKELY(PrintLogOn());
    uint8_t decorous[KY_MAX_ANIMAL];
    if (quiet) frameComposition.AnimalFacesDecorousQuiet(input.object.animal, animalNum, decorous);
    // The count, the largest class and the order flags in locals, as for the
    // persons; +inf before the first key.
    const InputCopy copy = InputCopyFor(input);
    int32_t mainNum = 0;
    int32_t maxCls = t.maxObjectCls;
    bool facesAscend = false;
    bool bodiesAscend = false;
    float lastFaceArea = kNoKeyBefore;  // of mainAnimals[mainNum - 1]
    float lastBodyArea = kNoKeyBefore;
    // common: mode 72, the debug lines off and the input apart, as a
    // constant (as for the persons).
    auto classify = [&](auto common) -> bool {
        constexpr bool kCommon = decltype(common)::value;
        const bool m72 = kCommon || bounds.mode72;
        const bool q = kCommon || quiet;
        const bool apart = kCommon || copy.apart;
        const InputCopy put{apart};
        for (int32_t i = 0; i < animalNum; ++i) {
            const KyAnimal& a = input.object.animal[i];
            const KyBox judged = a.faceBox;
            const int32_t judgedArea = BoxArea(judged);
            const uint8_t hasFace = a.hasFace;
            const uint8_t hasBody = a.hasBody;
            const bool isMain = MainAnimalOf(judged, hasFace, judgedArea, bounds, m72);
            ObjectInfo& r = isMain ? mainAnimals[mainNum] : validNoMainAnimals[0];
            const int32_t cls = a.objectCls;
            r.objectID = a.objectID;
            r.objectCls = cls;
            r.hasFace = hasFace;
            r.hasBody = hasBody;
            r.isFaceDecorous = q ? decorous[i] : (frameComposition.IsAnimalFaceDecorous(a) ? 1 : 0);
            if (!put(&r.faceBox, &a.faceBox, sizeof(KyBox), kDriver, isMain ? 350 : 410)) return false;
            if (!put(&r.bodyBox, &a.bodyBox, sizeof(KyBox), kDriver, isMain ? 357 : 417)) return false;
            // From the source boxes (the copies' bytes), as for the persons;
            // with the input apart the face box is the one judged.
            const KyBox fb = apart ? judged : a.faceBox;
            const int32_t faceArea = apart ? judgedArea : BoxArea(fb);
            const int32_t bodyArea = BoxArea(a.bodyBox);
            const float faceAreaF = static_cast<float>(faceArea);
            float bodyAreaF = static_cast<float>(bodyArea);
            r.faceArea = faceAreaF;
            r.bodyArea = bodyAreaF;
            if (hasFace != 0 && areafloor::IllegalArea(faceArea)) {
                KY_DRIVER_LOGE(isMain ? 369 : 430, "Animal bBoX area %f is illegal, Error.", faceAreaF);
                return false;
            }
            if (hasBody != 0 && areafloor::IllegalArea(bodyArea)) {
                KY_DRIVER_LOGE(isMain ? 375 : 437, "Animal bBoX area %f is illegal, Error.", bodyAreaF);
                return false;
            }
            if (hasBody == 0 && bodyArea < 0) {
                bodyAreaF = faceAreaF;
                r.bodyArea = bodyAreaF;
            }
            if (isMain) {
                // Written for every main animal: the slot may hold an earlier
                // frame's width, and an animal without a face has none.
                r.faceWidth = (hasFace != 0) ? FaceWidthOf(fb, angle) : 0;
                facesAscend |= lastFaceArea < faceAreaF;
                bodiesAscend |= lastBodyArea < bodyAreaF;
                lastFaceArea = faceAreaF;
                lastBodyArea = bodyAreaF;
                mainNum += 1;
            }
            if (cls > maxCls) maxCls = cls;
        }
        return true;
    };
    const bool ok =
        KY_UNLIKELY(!(bounds.mode72 && quiet && copy.apart)) ? classify(std::false_type{}) : classify(std::true_type{});
    t.mainAnimals = mainNum;
    t.maxObjectCls = maxCls;
    t.animalFacesAscend = facesAscend;
    t.animalBodiesAscend = bodiesAscend;
    return ok;
}

bool FrameInfoAssessment::AssessOtherObjects(const AlgoInput& input, FrameTally& t) {
    // The input list holds at most KY_MAX_OTHER.
    t.otherCnt = input.object.otherCnt;
    const int32_t otherNum = t.otherCnt < 0 ? 0 : (t.otherCnt > KY_MAX_OTHER ? KY_MAX_OTHER : t.otherCnt);
    const bool mode72 = mCameraSceneMode == KY_SCENE_MODE_DEFAULT;
    const float Wf = static_cast<float>(mFrameWidth);
    const float Hf = static_cast<float>(mFrameHeight);
    // Mode 72 takes every object.
    const NormalisedBounds bounds =
        mode72 ? NormalisedBounds{}
               : NormalisedBoundsOf(mParams.centerMarginCheckeredNumW, mParams.centerMarginCheckeredNumH,
                                    mParams.objectCropMarginNumW, mParams.objectCropMarginNumH);
    // The count in a local, written to t once (the record stores could be t's).
    const InputCopy copy = InputCopyFor(input);
    int32_t validOthers = 0;
    // common: mode 72 with the input apart, as a constant (as for the persons).
    auto take = [&](auto common) -> bool {
        constexpr bool kCommon = decltype(common)::value;
        const bool m72 = kCommon || mode72;
        const InputCopy put{kCommon || copy.apart};
        for (int32_t i = 0; i < otherNum; ++i) {
            const KyOtherObject& o = input.object.other[i];
            const bool accepted = m72 || NormalisedBoxInside(o.box, Wf, Hf, bounds);
            if (!accepted) continue;
            ObjectInfo& r = otherObjects[validOthers];
            r.objectID = o.objectID;
            r.otherValue = o.objectCls;
            if (!put(&r.bodyBox, &o.box, sizeof(KyBox), kDriver, 463)) return false;
            validOthers += 1;
        }
        return true;
    };
    const bool ok = KY_UNLIKELY(!(mode72 && copy.apart)) ? take(std::false_type{}) : take(std::true_type{});
    t.validOthers = validOthers;
    return ok;
}

bool FrameInfoAssessment::MeasureComposition(const FrameTally& t, FrameMeasures& m) {
    const int32_t W = mFrameWidth;
    const int32_t H = mFrameHeight;
    const int32_t l = t.mainPersons;
    const int32_t j = t.mainAnimals;
    // Truncation and mass points of the main subjects.
    if (l > 0) {
        if (t.personBodiesAscend) StableSortDescending(mainPersons, l, [](const ObjectInfo& o) { return o.bodyArea; });
        if (frameComposition.TruncationTypeForPerson(mainPersons, l, W, H) != kOk) {
            KY_DRIVER_LOGE(480, "Truncation Type For Person Error.\n");
            return false;
        }
        if (frameComposition.MassPointForPerson(mainPersons, l) != kOk) {
            KY_DRIVER_LOGE(485, "Mass Point For Person Error.\n");
            return false;
        }
        // Only its lines are wanted: with the debug lines off it writes one
        // when the frame size is wrong, and nothing else.
        if (KY_UNLIKELY(PrintLogOn() || H < 1 || W < 1))
            (void)frameComposition.CenterDisPersonFor99(mainPersons, l, H, W);
    }
    if (j > 0) {
        if (t.animalFacesAscend) StableSortDescending(mainAnimals, j, [](const ObjectInfo& o) { return o.faceArea; });
        if (frameComposition.MassPointForObject(mainAnimals, j) != kOk) {
            KY_DRIVER_LOGE(495, "Mass Point For Object Error.\n");
            return false;
        }
    }

    // Composition of all main subjects together.
    const int32_t n = l + j;
    bool spreadTaken = false;
    if (n > 0) {
        if (KY_UNLIKELY(PrintLogOn())) {
            for (int32_t i = 0; i < l; ++i) {
                if (!CopyBlock(&compositionObjects[i], &mainPersons[i], sizeof(ObjectInfo), kDriver, 504)) return false;
            }
            for (int32_t i = 0; i < j; ++i) {
                if (!CopyBlock(&compositionObjects[l + i], &mainAnimals[i], sizeof(ObjectInfo), kDriver, 512)) {
                    return false;
                }
            }
            StableSortDescending(compositionObjects, n, [](const ObjectInfo& o) { return o.bodyArea; });
        } else {
            ComposeQuiet(t);
        }
        if (KY_UNLIKELY(PrintLogOn() || H < 1 || W < 1)) {
            m.interestPointsDis = frameComposition.InterestPointsToObjectDis(compositionObjects, n, H, W);
            m.centerDis = frameComposition.CenterToObjectDis(compositionObjects, n, H, W);
            m.thirdLinesDis = frameComposition.RulesOfThirdToObjectDis(compositionObjects, n, H, W);
            m.diagonalLinesDis = frameComposition.RulesOfDiagonalToObjectDis(compositionObjects, n, H, W);
        } else {
            // Without lines (and with no error line to write) the four
            // measures share one pass over the subjects, and the spread
            // (below otherwise) runs alongside: it reads only the mass
            // points, which nothing from here to it writes, and it writes
            // no line here.
            float layoutDis[4];
            layout::LayoutMeasures(graph::BestKernel(), compositionObjects, n, H, W, layoutDis, m.spread);
            spreadTaken = true;
            m.interestPointsDis = layoutDis[0];
            m.centerDis = layoutDis[1];
            m.thirdLinesDis = layoutDis[2];
            m.diagonalLinesDis = layoutDis[3];
        }
        // With the debug lines off and a face graph to come (MeasureFaces),
        // the object graph's tree waits for it: the two trees run together.
        // Nothing before them reads the result or changes the graph.
        const int32_t faceNum = t.mainFaces + j;
        if (KY_UNLIKELY(PrintLogOn() || faceNum < 2 || faceNum > kGraphMaxVertex)) {
            m.objectPosCloseness = frameComposition.FrameObjectPostionCloseness(compositionObjects, n);
        } else if (frameComposition.FillObjectPositionGraph(compositionObjects, n, m.objectPosCloseness)) {
            m.objectTreeVertices = n;
        }
        if (l > 0) m.mainPersonID = mainPersons[0].objectID;
    }
    if (!spreadTaken &&
        frameComposition.MultiObjectPositionStdDeviation(compositionObjects, n, H, W, m.spread, 2) != kOk) {
        KY_DRIVER_LOGE(533, "MultiObjectPositionStdDeviation Error.\n");
        return false;
    }
    return true;
}

void FrameInfoAssessment::ComposeQuiet(const FrameTally& t) {
    // The sorted list's order from the keys alone; then the two fields the
    // measures read, each from its source record (the copies of whole
    // records cannot fail: distinct buffers of one fixed size). The order
    // stands when both lists kept the order written and no key there or at
    // their junction is above the one before it.
    static_assert(KY_MAX_PERSON + KY_MAX_ANIMAL <= kStableOrderMax, "the order buffer holds every main subject");
    const int32_t l = t.mainPersons;
    const int32_t j = t.mainAnimals;
    const int32_t n = l + j;
    const auto take = [](ObjectInfo& dst, const ObjectInfo& src) {
        std::memcpy(&dst.bodyArea, &src.bodyArea, sizeof(dst.bodyArea));
        std::memcpy(dst.massPoint, src.massPoint, sizeof(dst.massPoint));
    };
    const bool stands = !t.personBodiesAscend && !t.animalFacesAscend && !t.animalBodiesAscend &&
                        !(l > 0 && j > 0 && mainPersons[l - 1].bodyArea < mainAnimals[0].bodyArea);
    if (stands) {
        // The persons, then the animals: no order to look up, no branch per record.
        for (int32_t i = 0; i < l; ++i) take(compositionObjects[i], mainPersons[i]);
        for (int32_t i = 0; i < j; ++i) take(compositionObjects[l + i], mainAnimals[i]);
        return;
    }
    int32_t order[kStableOrderMax];
    float keys[kStableOrderMax];
    for (int32_t i = 0; i < l; ++i) keys[i] = mainPersons[i].bodyArea;
    for (int32_t i = 0; i < j; ++i) keys[l + i] = mainAnimals[i].bodyArea;
    (void)StableOrderDescending(keys, n, order);
    for (int32_t p = 0; p < n; ++p) {
        const int32_t k = order[p];
        take(compositionObjects[p], k < l ? mainPersons[k] : mainAnimals[k - l]);
    }
}

bool FrameInfoAssessment::MeasureFaces(const FrameTally& t, FrameMeasures& m) {
    const int32_t fm = t.mainFaces;
    const int32_t j = t.mainAnimals;
    if (fm + j <= 0) return true;
    // The main persons' faces in one block (two member arrays, distinct and
    // at most kMainFaceMax records: the copy cannot fail), then one face
    // record per main animal.
    static_assert(kMainFaceMax <= sizeof(compositionFaces) / sizeof(FaceInfo), "the faces fit");
    if (fm > 0) std::memcpy(compositionFaces, mainFaces, static_cast<size_t>(fm) * sizeof(FaceInfo));
    // Each animal's face record written in its place: the copy from a
    // record built aside could not fail (distinct buffers of one fixed
    // size), and reading back a record just written field by field stalls.
    for (int32_t i = 0; i < j; ++i) {
        const ObjectInfo& a = mainAnimals[i];
        FaceInfo& f = compositionFaces[fm + i];
        f = FaceInfo{};
        f.faceID = a.objectID;
        f.hasFace = a.hasFace;
        f.isDecorous = a.isFaceDecorous;
        f.faceArea = a.faceArea;
        f.faceWidth = a.faceWidth;
        f.faceBox = a.faceBox;
        boxlanes::IntCentre(boxlanes::GeometryOf(a.faceBox), f.faceCenter);
    }
    if (fm > 0) {
        if (t.faceAreasAscend) StableSortDescending(mainFaces, fm, [](const FaceInfo& f) { return f.faceArea; });
        if (mCameraSceneMode == KY_SCENE_MODE_DEFAULT) {
            m.faceScore = frameComposition.FrameAvgFaceScore(mainFaces, fm, t.mainPersons, t.validNoMainPersons,
                                                             t.personCnt - t.validPersons);
        } else {
            const int32_t topK = (mParams.personTopK < fm) ? mParams.personTopK : fm;
            m.faceScore = static_cast<float>(frameComposition.FrameAvgFaceScoreFor99(mainFaces, topK, t.personCnt));
        }
        m.faceClarity = frameComposition.FrameFaceClarity(mainFaces, fm);
        m.mainFaceID = mainFaces[0].faceID;
    }
    frameComposition.FrameFaceIntimacyAndCloseness(compositionFaces, fm + j, m.faceIntimacy, m.faceCloseness,
                                                   m.objectTreeVertices, m.objectPosCloseness);
    return true;
}

void FrameInfoAssessment::WriteFields(const FrameTally& t, const FrameMeasures& m, IntegrateInfo& info) const {
    info.personCnt = t.personCnt;
    info.mainPersonCnt = t.mainPersons;
    info.validPersonCnt = t.validPersons;
    info.validNoMainCnt = t.validNoMainPersons;
    info.noValidNoMainCnt = t.personCnt - t.validPersons;
    info.mainPersonID = m.mainPersonID;
    info.faceNum = t.mainFaces;
    info.mainFaceID = m.mainFaceID;
    if (t.mainPersons >= 1) info.haveMainPeople = 1;
    info.animalCnt = t.animalCnt;
    info.mainObjectCnt = t.mainAnimals;
    info.maxObjectCls = t.maxObjectCls;
    info.otherObjectCnt = t.otherCnt;
    info.validOtherObjectCnt = t.validOthers;
    info.faceScore = m.faceScore;
    info.faceClarity = m.faceClarity;
    info.faceIntimacy = m.faceIntimacy;
    info.faceCloseness = m.faceCloseness;
    info.interestPointsDis = m.interestPointsDis;
    info.centerDis = m.centerDis;
    info.thirdLinesDis = m.thirdLinesDis;
    info.diagonalLinesDis = m.diagonalLinesDis;
    info.objectPosCloseness = m.objectPosCloseness;
    info.stdMultiPersonMass[0] = m.spread[0];
    info.stdMultiPersonMass[1] = m.spread[1];
}

void FrameInfoAssessment::WriteLegality(const FrameTally& t, IntegrateInfo& info) {
    const int32_t l = t.mainPersons;
    const int32_t j = t.mainAnimals;
    const int32_t fm = t.mainFaces;
    const int32_t z = t.validNoMainPersons;
    const int32_t fz = t.validNoMainFaces;
    info.isStaticPersonLegal = IsStaticPersonLegal(l, z, fm, fz) ? 1 : 0;
    info.isActionPersonLegal = IsActionPersonLegal(&info) ? 1 : 0;
    info.isGPForParentChildLegal = IsGPForParentChildLegal(l, fm, z, fz) ? 1 : 0;
    info.isGPForAnimalLegal = IsGPForAnimalLegal(l, j, fm, z, fz) ? 1 : 0;
    info.isStaticAnimalLegal = IsStaticAnimalLegal(l, j, z) ? 1 : 0;
    info.isActionAnimalLegal = IsActionAnimalLegal(&info) ? 1 : 0;
}

int32_t FrameInfoAssessment::SceneClass(const KySceneGroup& scene) const {
    // The label of best (lowest) priority; casual when none beats the
    // priority of "little sad". Priorities from the flat table where the
    // label has a place in it, else from the map.
    static_assert(kSceneLittleSad >= 0 && kSceneLittleSad < kScenePriorityLabels, "little sad in the table");
    int32_t best = mScenePriorityKnown[kSceneLittleSad] != 0 ? mScenePriority[kSceneLittleSad] : 0;
    int32_t cls = kSceneCasual;
    const uint32_t sceneNum = scene.cnt > KY_MAX_SCENE ? KY_MAX_SCENE : scene.cnt;
    for (uint32_t i = 0; i < sceneNum; ++i) {
        const int32_t label = scene.entry[i].label;
        bool known = false;
        int32_t priority = 0;
        if (label >= 0 && label < kScenePriorityLabels) {
            known = mScenePriorityKnown[label] != 0;
            priority = mScenePriority[label];
        } else {
            const auto it = mSceneMaps.sceneCategoryPriority.find(label);
            known = it != mSceneMaps.sceneCategoryPriority.end();
            if (known) priority = it->second;
        }
        if (known && priority < best) {
            best = priority;
            cls = label;
        }
    }
    return cls;
}

int32_t FrameInfoAssessment::ClassifyCapture(IntegrateInfo& info) {
    const int32_t autoRet = AutoCaptureClassJudgment(&info);
    if (autoRet != kOk) {
        KY_DRIVER_LOGE(644, "AutoCaptureSceneClassJudgment error: %d.", autoRet);
        return kFailed;
    }
    (void)AssistCaptureClassJudgment(&info);
    (void)IsTypicalSceneJudgment(&info);
    return kOk;
}

}  // namespace kyvora
