// The measuring component of the per-frame assessment: face pose and face
// score, face clarity, intimacy and closeness, person truncation, and
// composition distances and mass statistics.
#ifndef KYVORA_COMPOSITION_FRAMECOMPOSITION_H
#define KYVORA_COMPOSITION_FRAMECOMPOSITION_H

#include <cmath>
#include <cstdint>

#include <kyvora/kyvora.h>

#include "composition/GraphMatrix.h"
#include "composition/TruncationPoints.h"
#include "records/FaceInfo.h"
#include "records/ObjectInfo.h"
#include "records/ParamGroups.h"
#include "support/SafeMath.h"
#include "support/Status.h"

namespace kyvora {

// Portrait types: how much of the body the confident key points show.
enum PortraitType : int32_t {
    kPortraitHead = 0,
    kPortraitUpper = 1,
    kPortraitHalf = 2,
    kPortraitFull = 3,
    kPortraitNoHead = 4,
    kPortraitFewPoints = 5,
    kPortraitNoPoints = 6
};

struct MassPoint {
    float x;
    float y;
};

class FrameComposition {
public:
    FrameComposition();
    virtual ~FrameComposition();

    int32_t Init(int32_t cameraSceneMode);
    int32_t DeInit();
    // Keeps the group; the roll centres for device angles 90 and 180 are
    // held negated.
    void SetParams(const IntegrateInfoAlgoParams& params);

    // ---- face pose and face score (FrameComposition.cpp) ----
    // Judges a face pose for the device orientation angle. Sets isAccept /
    // isPositive to 1 when they hold and never clears them. Returns the pose
    // score, the mean of the pitch, yaw and roll partial scores.
    float FacePoseSmoothForDecorousScore(int32_t pitch, int32_t yaw, int32_t roll, int32_t angle,
                                         uint8_t& isAccept, uint8_t& isPositive);
    // The scores and flags (1 or 0) of FacePoseSmoothForDecorousScore for
    // count poses {pitch, yaw, roll} at one angle, from cleared flags and
    // without its debug lines: for the frame when those lines are off.
    void FacePosesSmoothQuiet(const int32_t (*poses)[3], int32_t count, int32_t angle, float* scores, uint8_t* accept,
                              uint8_t* positive) const;
    // True when the animal's two side points stand at similar distances
    // from the central face point.
    bool IsAnimalFaceDecorous(const KyAnimal& animal);
    // The verdicts of IsAnimalFaceDecorous (1 or 0) for count animals, without
    // its debug lines: for the frame when those lines are off.
    void AnimalFacesDecorousQuiet(const KyAnimal* animals, int32_t count, uint8_t* decorous) const;
    // mu - 3 sigma of the face areas (0 for n < 1).
    float CalculateFaceAreaStd(const FaceInfo* faces, int32_t n);
    // Area-weighted base score of the faces, less the penalties for persons
    // without a counted face. faces sorted by faceArea, largest first.
    float FrameAvgFaceScore(const FaceInfo* faces, int32_t faceNum, int32_t mainPersonCnt, int32_t validNoMainNum,
                            int32_t noValidNoMainNum);
    float GetBaseFaceScore(const FaceInfo& face);
    int32_t GetBaseFaceScoreFor99(const FaceInfo& face);
    int32_t FrameAvgFaceScoreFor99(const FaceInfo* faces, int32_t n, int32_t personCnt);

    // ---- face clarity, intimacy and closeness (FrameCompositionCloseness.cpp) ----
    float FrameFaceClarity(const FaceInfo* faces, int32_t faceNum);
    float FrameFaceIntimacy(const FaceInfo* faces, int32_t count);
    // Average edge of the minimum spanning tree over the face centres.
    float FrameFaceCloseness(const FaceInfo* faces, int32_t count);
    // FrameFaceIntimacy then FrameFaceCloseness on the same faces, with the
    // same results and lines, measuring each pair of centres once.
    void FrameFaceIntimacyAndCloseness(const FaceInfo* faces, int32_t count, float& intimacy, float& closeness);
    // With objectNum > 0 also the tree FillObjectPositionGraph left, run
    // beside the face graph's; its result into objectCloseness (no line).
    void FrameFaceIntimacyAndCloseness(const FaceInfo* faces, int32_t count, float& intimacy, float& closeness,
                                       int32_t objectNum, float& objectCloseness);
    // The same over the mass points of the subjects.
    float FrameObjectPostionCloseness(const ObjectInfo* objects, int32_t count);
    // FrameObjectPostionCloseness up to its tree, for a caller with the debug
    // lines off: true when the graph of the count (2..20) subjects is filled
    // and its tree left to FrameFaceIntimacyAndCloseness; otherwise false,
    // the whole measure taken and its result in closeness.
    bool FillObjectPositionGraph(const ObjectInfo* objects, int32_t count, float& closeness);
    // Prim's algorithm from vertex 0; a vertex coinciding with the tree joins
    // at distance 0. Returns total tree weight / (n - 1), 0 for n < 2.
    float AvgMinSpanningTreeEdge(const GraphMatrix& graph, int32_t n);
    // AvgMinSpanningTreeEdge of two graphs, run side by side.
    void TwoAvgMinSpanningTreeEdges(const GraphMatrix& graphA, int32_t nA, const GraphMatrix& graphB, int32_t nB,
                                    float& resultA, float& resultB);

    // ---- person truncation (FrameCompositionTruncation.cpp) ----
    // Always 1; fills portraitType and truncationType of persons[0..count).
    int32_t TruncationTypeForPerson(ObjectInfo* persons, int32_t count, int32_t width, int32_t height);
    int32_t GetPersonPortraitType(const ObjectInfo& person);
    bool GetPersonTruncationTypeForHead(const ObjectInfo& person);
    bool GetPersonTruncationTypeForAnkle(const ObjectInfo& person);
    bool GetPersonTruncationTypeForKnee(const ObjectInfo& person);
    bool GetPersonTruncationTypeForElbow(const ObjectInfo& person);
    bool GetPersonTruncationTypeForWrist(const ObjectInfo& person);
    // Forgets the verdicts TruncationTypeForPerson keeps for the persons of
    // the current frame (with the debug lines off it reuses them for a person
    // judged again with the same bytes); called when a frame begins.
    void BeginTruncationFrame() { mTruncationMemo.Clear(); }

    // ---- mass points and composition distances (FrameCompositionLayout.cpp) ----
    // Height comes before width in every argument list.
    MassPoint GetMassFromKeyPoints(const ObjectInfo& person, const int32_t mask[KY_BODY_KPOINT_NUM]);
    int32_t MassPointForPerson(ObjectInfo* persons, int32_t count);
    int32_t MassPointForObject(ObjectInfo* objects, int32_t count);
    float InterestPointsToObjectDis(ObjectInfo* objects, int32_t n, int32_t height, int32_t width);
    float CenterToObjectDis(ObjectInfo* objects, int32_t n, int32_t height, int32_t width);
    float RulesOfThirdToObjectDis(ObjectInfo* objects, int32_t n, int32_t height, int32_t width);
    float RulesOfDiagonalToObjectDis(ObjectInfo* objects, int32_t n, int32_t height, int32_t width);
    // Spread of the mass points (population standard deviation of x / W and
    // y / H); leaves pair untouched for n <= 2. pairNum is the room in pair.
    int32_t MultiObjectPositionStdDeviation(const ObjectInfo* objects, int32_t n, int32_t height, int32_t width,
                                            float* pair, int32_t pairNum);
    float CalculateMassStdDeviation(const float* values, int32_t count);
    // Distance of the persons' mean normalised body centre from the frame centre.
    float CenterDisPersonFor99(const ObjectInfo* persons, int32_t count, int32_t height, int32_t width);

    // The parameter group the measures read, and the roll centres for device
    // angles 90 and 180: the group's facePoseRollBase90 and 180 negated.
    IntegrateInfoAlgoParams mParams;
    int32_t mRollCentre90;
    int32_t mRollCentre180;
    // The least values that reach the animal face thresholds (ReachesFloor),
    // with the bits of the thresholds they were taken for: the quiet animal
    // verdicts use them while the group still holds those thresholds.
    struct AnimalFaceFloors {
        uint32_t kPConfBits = 0;
        uint32_t thdBits = 0;
        float conf = NAN;
        float ratio = NAN;
    } mAnimalFaceFloors;

    int32_t mCameraSceneMode = -1;
    int32_t mFrameWidth = 0;
    int32_t mFrameHeight = 0;
    int32_t mPortraitType = 0;
    uint8_t mTruncationType[5] = {0, 0, 0, 0, 0};
    trunc::PersonMemo mTruncationMemo;
    GraphMatrix mFaceGraphMatrix{};
    GraphMatrix mObjectGraphMatrix{};
    const float mFaceNumWeight[7] = {0.0f, 1.0f, 0.55f, 0.4f, 0.325f, 0.28f, 0.24f};
    // The windows of the quiet face poses for each device angle class (0, 90,
    // 180, 270, any other), with the pose fields of the group they were taken
    // from: the quiet poses use them while the group still holds those fields.
    struct FacePoseLanes {
        int32_t bounds[12] = {};  // pitch, yaw: accept lo hi, positive lo hi; roll: accept, positive
        alignas(16) int32_t lanes[12][4];  // each bound in four lanes (written with bounds)
        double offset = 0.0;      // the roll distance: roll + offset upright, offset - |roll| at 180
        bool fit = false;         // every edge an int32 value
    };
    struct FacePoseWindows {
        int32_t fields[12] = {};  // facePosePitchBase .. facePoseRollRangeMax, in the group's order
        FacePoseLanes angle[5];
    } mFacePoseWindows;
};

}  // namespace kyvora

#endif
