// Turns the perception results of one frame into the assessment fields of
// IntegrateInfo: classifies persons and animals, runs the composition
// measures, the action assessment, the scene legality checks, the scene class
// and the capture classes.
//
// The implementation is split by concern: FrameInfoAssessment.cpp (lifecycle,
// setters, the driver and subject classification), FrameInfoAssessmentAction.cpp
// (action assessment), FrameInfoAssessmentLegality.cpp (the six legality
// checks) and FrameInfoAssessmentCaptureClass.cpp (capture classes).
#ifndef KYVORA_ASSESSMENT_FRAMEINFOASSESSMENT_H
#define KYVORA_ASSESSMENT_FRAMEINFOASSESSMENT_H

#include <cstddef>
#include <cstdint>

#include <kyvora/kyvora.h>

#include "composition/FrameComposition.h"
#include "records/FaceInfo.h"
#include "records/ObjectInfo.h"
#include "records/ParamGroups.h"
#include "support/Status.h"

namespace kyvora {

class FrameInfoAssessment {
public:
    FrameInfoAssessment();
    virtual ~FrameInfoAssessment();

    int32_t Init(int32_t cameraSceneMode);
    int32_t DeInit();
    // Copies the keys this object keeps, then hands the group to frameComposition.
    void SetParams(const IntegrateInfoAlgoParams& params);
    // Copies the first mActionClsNum / mActionAnimalClsNum entries (call after SetParams).
    void SetActionConfLists(const ActionConfList& personList, const ActionConfList& animalList);
    void SetSceneThemeParams(const CategoryMap& sceneCategoryPriority, const CategoryMap& captureCapability,
                             const CategoryMap& themeCategoryPriority);

    // Fills the assessment fields of info from input (the engine's private,
    // modifiable copy). Returns 1 on success, 0 or -3 on failure.
    int32_t IntegrateInfoAssessment(AlgoInput& input, IntegrateInfo& info);

    // ---- subject classification and driver (FrameInfoAssessment.cpp) ----
    // Pointer form: logs and answers -3 for a null argument, else runs the
    // reference form.
    int32_t IntegrateInfoAssessment(AlgoInput* input, IntegrateInfo* info);
    // Valid person: large enough to count. In mode 72 also writes the pixel
    // face and body areas into p.
    bool IsValidPerson(KyPerson& p);
    // Main person / main animal: a valid subject placed well inside the frame.
    bool IsMainPerson(const KyPerson& p);
    bool IsMainAnimal(const KyAnimal& a);
    // Share of an area in the current frame: area / (W * H) in float32.
    float AreaShare(float area) const;

    // memcpy_s of size bytes; on failure an error line under func with the
    // given line number, and false.
    static bool CopyBlock(void* dst, const void* src, size_t size, const char* func, int line);

    // ---- action assessment (FrameInfoAssessmentAction.cpp) ----
    // 1 on success, 0 on a failed check or copy, -3 on a null argument.
    int32_t ActionInfoAssesmentForPerson(const AlgoInput* input, IntegrateInfo* info);
    int32_t ActionInfoAssesmentForAnimal(const AlgoInput* input, IntegrateInfo* info);
    // Confidences of classes 0..8 of each action person, copied from the
    // host's lists while the call that handed them in runs; the person-action
    // legality check reads these instead of the host pointers kept in
    // IntegrateInfo, which need not be valid in a later call.
    static constexpr int kActionConfKept = 9;
    float actionPersonConf[10][kActionConfKept] = {};

    // ---- scene legality checks (FrameInfoAssessmentLegality.cpp) ----
    // l main persons, j main animals, fm main faces, z valid non-main
    // persons, fz their faces.
    bool IsStaticPersonLegal(int32_t l, int32_t z, int32_t fm, int32_t fz);
    bool IsActionPersonLegal(const IntegrateInfo* info);
    bool IsGPForParentChildLegal(int32_t l, int32_t fm, int32_t z, int32_t fz);
    bool IsGPForAnimalLegal(int32_t l, int32_t j, int32_t fm, int32_t z, int32_t fz);
    bool IsStaticAnimalLegal(int32_t l, int32_t j, int32_t z);
    bool IsActionAnimalLegal(const IntegrateInfo* info);

    // ---- capture classes (FrameInfoAssessmentCaptureClass.cpp) ----
    // 1, or -3 for a null argument.
    int32_t AutoCaptureClassJudgment(IntegrateInfo* info);
    int32_t AssistCaptureClassJudgment(IntegrateInfo* info);
    int32_t IsTypicalSceneJudgment(IntegrateInfo* info);

    // ---- parameter copies ----
    // front-camera ratios
    float effectivePersonBodyRatioMinFront;
    float effectivePersonFaceRatioMinFront;
    float effectivePersonFaceRatioMaxFront;
    float effectiveAnimalFaceRatioMinFront;
    float effectiveAnimalFaceRatioMaxFront;
    // back-camera ratios
    float effectivePersonBodyRatioMinBack;
    float effectivePersonFaceRatioMinBack;
    float effectivePersonFaceRatioMaxBack;
    float effectiveAnimalFaceRatioMinBack;
    float effectiveAnimalFaceRatioMaxBack;
    // margin counts
    float centerMarginCheckeredNumW;
    float centerMarginCheckeredNumH;
    float centerObjectMarginCheckeredNumW;
    float centerObjectMarginCheckeredNumH;
    float cropMarginNumW;
    float cropMarginNumH;
    float objectCropMarginNumW;
    float objectCropMarginNumH;
    float centerMarginIllegalW;
    float centerMarginIllegalH;
    float cropMarginIllegalW;
    float cropMarginIllegalH;
    int32_t mActionClsNum;
    float actionConfThd[kConfListSize];
    int32_t mActionAnimalClsNum;
    float animalActionConfThd[kConfListSize];
    // person limits
    int32_t mainPersonNumMax;
    int32_t mainPersonNumMaxGP;
    float smileConf;
    float backAreaRatio;
    int32_t personTopK;

    CategoryMap sceneCategoryPriority;
    CategoryMap captureCapability;
    CategoryMap themeCategoryPriority;

    // working ratios of the current frame (front or back set)
    float personBodyRatioMin;
    float personFaceRatioMin;
    float personFaceRatioMax;
    float animalFaceRatioMin;
    float animalFaceRatioMax;

    int32_t mCameraSceneMode = -1;
    int32_t mFrameWidth = 0;
    int32_t mFrameHeight = 0;

    FaceInfo mainFaces[20];
    ObjectInfo mainPersons[10];
    ObjectInfo mainAnimals[10];
    ObjectInfo otherObjects[20];
    FaceInfo validNoMainFaces[10];
    ObjectInfo validNoMainPersons[10];
    ObjectInfo validNoMainAnimals[10];
    ObjectInfo actionPersons[10];
    ObjectInfo actionAnimals[10];
    ObjectInfo compositionObjects[20];
    FaceInfo compositionFaces[20];

    FrameComposition frameComposition;
};

}  // namespace kyvora

#endif
