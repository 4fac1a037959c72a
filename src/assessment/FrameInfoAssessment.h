// Turns the perception results of one frame into the assessment fields of
// IntegrateInfo: classifies persons and animals, runs the composition
// measures, the action assessment, the scene legality checks, the scene class
// and the capture classes.
//
// The implementation is split by concern: FrameInfoAssessment.cpp (lifecycle,
// setters, subject classification, the driver and its steps),
// FrameInfoAssessmentAction.cpp (action assessment, one checking and scoring
// path for persons and animals), FrameInfoAssessmentLegality.cpp (the six
// legality checks) and FrameInfoAssessmentCaptureClass.cpp (capture classes).
#ifndef KYVORA_ASSESSMENT_FRAMEINFOASSESSMENT_H
#define KYVORA_ASSESSMENT_FRAMEINFOASSESSMENT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <kyvora/kyvora.h>

#include "composition/FrameComposition.h"
#include "records/FaceInfo.h"
#include "records/ObjectInfo.h"
#include "records/ParamGroups.h"
#include "support/CompilerHints.h"
#include "support/SecureMem.h"
#include "support/Status.h"

namespace kyvora {

class FrameInfoAssessment {
public:
    FrameInfoAssessment();
    virtual ~FrameInfoAssessment();

    int32_t Init(int32_t cameraSceneMode);
    int32_t DeInit();
    // Keeps the group, then hands it to frameComposition.
    void SetParams(const IntegrateInfoAlgoParams& params);
    // Copies the first actionClsNum / actionAnimalClsNum entries of the lists
    // (the counts of the group; call after SetParams).
    void SetActionConfLists(const ActionConfList& personList, const ActionConfList& animalList);
    void SetSceneThemeParams(const SceneThemeMaps& maps);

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
    // Both person tests as the driver takes them: valid as IsValidPerson,
    // then main as IsMainPerson for a valid person (false otherwise).
    void JudgePerson(KyPerson& p, bool& valid, bool& main);
    // Share of an area in the current frame: area / (W * H) in float32.
    float AreaShare(float area) const;

    // memcpy_s of size bytes; on failure an error line under func with the
    // given line number, and false. The common case is copied inline.
    static bool CopyBlock(void* dst, const void* src, size_t size, const char* func, int line) {
        return TryPlainCopy(dst, size, src, size) || CopyBlockChecked(dst, src, size, func, line);
    }
    static bool CopyBlockChecked(void* dst, const void* src, size_t size, const char* func, int line);
    // CopyBlock from the frame's input into this object's records: a plain
    // copy when the two objects lie apart, found once per frame (memcpy_s
    // copies and answers EOK for every such pair of fixed-size blocks),
    // else CopyBlock itself. With the platform's library, always CopyBlock.
    struct InputCopy {
        bool apart;
        bool operator()(void* dst, const void* src, size_t size, const char* func, int line) const {
            // Expected apart: the checked copy is laid out off the common path.
            if (KY_LIKELY(apart)) {
                std::memcpy(dst, src, size);
                return true;
            }
            return CopyBlock(dst, src, size, func, line);
        }
    };
    InputCopy InputCopyFor(const AlgoInput& input) const {
#if defined(KYVORA_HAVE_SECUREC)
        (void)input;
        return InputCopy{false};
#else
        return InputCopy{Apart(this, sizeof(FrameInfoAssessment), &input, sizeof(AlgoInput))};
#endif
    }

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

    // ---- parameters ----
    // The group the assessment reads (frameComposition keeps its own copy),
    // the action confidence thresholds and the scene maps (the scene class
    // reads the scene priorities).
    IntegrateInfoAlgoParams mParams;
    ActionConfList actionConfThd;
    ActionConfList animalActionConfThd;
    SceneThemeMaps mSceneMaps;  // written through SetSceneThemeParams only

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
    // The main persons and animals as the composition measures take them
    // (sorted by body area). With the debug lines off only the fields those
    // measures read are copied in (see ComposeQuiet).
    ObjectInfo compositionObjects[20];
    FaceInfo compositionFaces[20];

    FrameComposition frameComposition;

private:
    // ---- the steps of IntegrateInfoAssessment, in calling order ----
    // Counts of the current frame's subjects.
    struct FrameTally {
        int32_t personCnt = 0;           // the host's person count
        int32_t validPersons = 0;        // v
        int32_t mainPersons = 0;         // l
        int32_t validNoMainPersons = 0;  // z
        int32_t mainFaces = 0;           // fm
        int32_t validNoMainFaces = 0;    // fz
        int32_t animalCnt = 0;           // the host's animal count
        int32_t mainAnimals = 0;         // j
        int32_t maxObjectCls = 0;
        int32_t otherCnt = 0;  // the host's other-object count
        int32_t validOthers = 0;
        // Whether a main list, in the order written, has a key above the one
        // before it: without such a pair its stable sort moves nothing.
        bool personBodiesAscend = false;  // mainPersons by bodyArea
        bool faceAreasAscend = false;     // mainFaces by faceArea
        bool animalFacesAscend = false;   // mainAnimals by faceArea
        bool animalBodiesAscend = false;  // mainAnimals by bodyArea
    };
    // Composition and face measures of the current frame (0 when not measured).
    struct FrameMeasures {
        float interestPointsDis = 0.0f;
        float centerDis = 0.0f;
        float thirdLinesDis = 0.0f;
        float diagonalLinesDis = 0.0f;
        float objectPosCloseness = 0.0f;
        int32_t objectTreeVertices = 0;  // > 0: the object graph's tree still to run (MeasureFaces)
        float spread[2] = {0.0f, 0.0f};
        int32_t mainPersonID = 0;
        float faceScore = 0.0f;
        float faceClarity = 0.0f;
        float faceIntimacy = 0.0f;
        float faceCloseness = 0.0f;
        int32_t mainFaceID = 0;
    };

    // The ratios of the camera in use and the frame size.
    void SelectFrameRatios(const AlgoInput& input);
    // The two confidence buffers handed to the host; false when the person
    // buffer cannot be had.
    bool AllocateConfLists(IntegrateInfo& info);
    // The person and animal action assessments of an action frame: kOk, or
    // kNullArg after an error line.
    int32_t AssessActions(const AlgoInput& input, IntegrateInfo& info);
    // Classify the persons (main, valid not main) with their faces, the
    // animals and the other objects. False after an error line.
    bool AssessPersons(AlgoInput& input, FrameTally& t);
    bool AssessAnimals(const AlgoInput& input, FrameTally& t);
    bool AssessOtherObjects(const AlgoInput& input, FrameTally& t);
    // Truncation, mass points and composition distances of the main
    // subjects; then the face score, clarity, intimacy and closeness.
    bool MeasureComposition(const FrameTally& t, FrameMeasures& m);
    bool MeasureFaces(const FrameTally& t, FrameMeasures& m);
    // With the debug lines off: compositionObjects[0, l + j) in the order of
    // the stable sort by body area of the main persons and the main animals
    // (both sorted), with only the two fields the composition measures read
    // (bodyArea, massPoint); the other fields keep what they held.
    void ComposeQuiet(const FrameTally& t);
    // The counts and measures into info; then the six legality flags.
    void WriteFields(const FrameTally& t, const FrameMeasures& m, IntegrateInfo& info) const;
    void WriteLegality(const FrameTally& t, IntegrateInfo& info);
    // The scene class of the frame's scene labels.
    int32_t SceneClass(const KySceneGroup& scene) const;
    // The scene priorities of the labels 0..kScenePriorityLabels-1 in a
    // flat table (mScenePriorityKnown 0 where the map has no entry), built by
    // SetSceneThemeParams; the scene class looks other labels up in the map.
    static constexpr int32_t kScenePriorityLabels = 256;
    void BuildScenePriorityTable();
    int32_t mScenePriority[kScenePriorityLabels] = {};
    uint8_t mScenePriorityKnown[kScenePriorityLabels] = {};
    // The capture classes and the typical-scene flag: kOk or kFailed.
    int32_t ClassifyCapture(IntegrateInfo& info);
};

}  // namespace kyvora

#endif
