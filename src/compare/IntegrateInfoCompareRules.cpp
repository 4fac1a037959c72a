// Compare rules: which of two IntegrateInfo records is the better frame.
// Answers: KY_COMPARE_A_BETTER, KY_COMPARE_B_BETTER, kUndecided (inner steps
// only), kNullArg when a record is missing.
#define KY_LOG_TAG "IntegrateInfoCompareAlgo"
#include <cstdlib>

#include "compare/IntegrateInfoCompare.h"
#include "records/LabelTables.h"
#include "support/Log.h"

namespace kyvora {

namespace {

// Both ends belong to the range. CompareVantleFrameFor99 uses it to see whether a frame's scene is
// distinctive enough to beat a rival whose main person has a weak face.
bool IsGeneralScene(int32_t sceneCls) { return sceneCls >= kSceneCasual && sceneCls <= kSceneLittleSad; }

// Counts are summed in 64 bits so that host values cannot overflow; the
// traces print them as the 32-bit values they are in practice.
int64_t Sum(int32_t x, int32_t y) { return static_cast<int64_t>(x) + static_cast<int64_t>(y); }

// Composite rule shared by the For99 and static comparisons: A on a tie.
int32_t CompositeRule(float scoreA, float scoreB, std::string& reasonText) {
    // Equal scores go to the first argument, so swapping two equal frames swaps the winner. Code
    // that sorts with these rules cannot treat them as a strict ordering.
    if (cmp::Reaches(scoreA, scoreB)) {
        reasonText = "a composite_score >= b composite_score";
        return KY_COMPARE_A_BETTER;
    }
    reasonText = "a composite_score < b composite_score";
    return KY_COMPARE_B_BETTER;
}

}  // namespace

int32_t IntegrateInfoCompare::CompareReferClarity(float symmetryScoreA, float symmetryScoreB, float clarityA,
                                                  float clarityB, float weight) const {
    // The weight is the share of clarity and the rest goes to symmetry, so it is meant to lie
    // between 0 and 1. At 0.7, clarity 0.8 with symmetry 0.5 gives 0.56 + 0.15 = 0.71, and clarity
    // 0.6 with symmetry 0.9 gives 0.42 + 0.27 = 0.69, so the first frame wins.
    const float scoreA = clarityA * weight + (1.0f - weight) * symmetryScoreA;
    const float scoreB = clarityB * weight + (1.0f - weight) * symmetryScoreB;
    return cmp::Reaches(scoreA, scoreB) ? KY_COMPARE_A_BETTER : KY_COMPARE_B_BETTER;
}

// Lets the action comparison speak first and asks the static one when that stays undecided.
// CompareInStatic ends in a decision for two valid records, so 0 does not leave this method.
int32_t IntegrateInfoCompare::CompareVantleFrame(const ::IntegrateInfo* a, const ::IntegrateInfo* b,
                                                 std::string& reasonText) {
    if (a == nullptr || b == nullptr) {
        KY_LOGE(360, "integrateInfoA %p or integrateInfoB %p is null!", static_cast<const void*>(a),
                static_cast<const void*>(b));
        return kNullArg;
    }
    const int32_t r = CompareInSport(a, b, reasonText);
    if (r != kUndecided) return r;
    return CompareInStatic(a, b, reasonText);
}

// Works down from action flags to action scores, then for two animal action frames to face scores,
// composition and subject count. Most decisions here leave reasonText untouched, so a caller that
// shows the text should clear it before the call.
int32_t IntegrateInfoCompare::CompareInSport(const ::IntegrateInfo* a, const ::IntegrateInfo* b,
                                             std::string& reasonText) {
    if (a == nullptr || b == nullptr) {
        KY_LOGE(372, "integrateInfoA %p or integrateInfoB %p is null!", static_cast<const void*>(a),
                static_cast<const void*>(b));
        return kNullArg;
    }
    const bool sportA = a->isSport != 0;
    const bool sportB = b->isSport != 0;
    // A single sport flag decides at once, whatever the scores say.
    if (sportA && !sportB) {
        KY_LOGD(377, "integrateInfoA isSport, choose A.\n");
        return KY_COMPARE_A_BETTER;
    }
    if (sportB && !sportA) {
        KY_LOGD(381, "integrateInfoB isSport, choose B.\n");
        return KY_COMPARE_B_BETTER;
    }
    const float actionScoreA = a->actionScore;
    const float actionScoreB = b->actionScore;
    // Reached when both frames or neither are flagged as sport. The margin is exclusive: with
    // actionScoreDiffThd at 0.1, scores of 0.8 and 0.65 decide for A, while 0.8 and 0.75 go on to
    // the animal flags.
    if (actionScoreA - actionScoreB > mParams.actionScoreDiffThd) {
        KY_LOGD(386, "integrateInfoA->actionScore - integrateInfoB->actionScore > ACTION_SCORE_DIFFTHD.");
        return KY_COMPARE_A_BETTER;
    }
    if (actionScoreB - actionScoreA > mParams.actionScoreDiffThd) {
        KY_LOGD(390, "integrateInfoB->actionScore - integrateInfoA->actionScore > ACTION_SCORE_DIFFTHD.");
        return KY_COMPARE_B_BETTER;
    }
    const bool animalA = a->isAnimalSport != 0;
    const bool animalB = b->isAnimalSport != 0;
    if (animalA && !animalB) {
        KY_LOGD(395, "integrateInfoA isSport, choose A.\n");
        return KY_COMPARE_A_BETTER;
    }
    if (animalB && !animalA) {
        KY_LOGD(399, "integrateInfoB isSport, choose B.\n");
        return KY_COMPARE_B_BETTER;
    }
    // Two person action frames with similar scores end up here just like two frames without
    // action. The static rules then separate them, which is why this is no decision rather than a
    // tie for A.
    if (!animalA && !animalB) {
        reasonText = "Difficult to judge whether A and B are good or bad in sport scene.";
        KY_LOGD(404, "Difficult to judge whether A and B are good or bad in sport scene.");
        return kUndecided;
    }
    // Both frames show animals in action.
    const float animalScoreA = a->actionAnimalScore;
    const float animalScoreB = b->actionAnimalScore;
    // Animal scores share the margin used for persons. The person scores are already known to be
    // within it at this point.
    if (animalScoreA - animalScoreB > mParams.actionScoreDiffThd) {
        KY_LOGD(410, "integrateInfoA->actionScore - integrateInfoB->actionScore > ACTION_SCORE_DIFFTHD.");
        return KY_COMPARE_A_BETTER;
    }
    if (animalScoreB - animalScoreA > mParams.actionScoreDiffThd) {
        KY_LOGD(414, "integrateInfoB->actionScore - integrateInfoA->actionScore > ACTION_SCORE_DIFFTHD.");
        return KY_COMPARE_B_BETTER;
    }
    const float faceA = a->actionFaceScore;
    const float faceB = b->actionFaceScore;
    // There is no margin for the face score: the smallest difference decides, and equal scores
    // move on to composition.
    if (faceA > faceB) {
        KY_LOGD(419, "integrateInfoA->actionFaceScore > integrateInfoB->actionFaceScore.");
        return KY_COMPARE_A_BETTER;
    }
    if (faceB > faceA) {
        KY_LOGD(423, "integrateInfoB->actionFaceScore > integrateInfoA->actionFaceScore.");
        return KY_COMPARE_B_BETTER;
    }
    // Composition stays undecided when A has no main subjects or the frames are laid out alike;
    // the count below then settles it.
    const int32_t r = CompareComposition(a, b);
    if (r != kUndecided) return r;
    // Last tie-break: the frame with fewer subjects in action, A on a tie.
    if (Sum(a->actionPersonCnt, a->actionAnimalCnt) <= Sum(b->actionPersonCnt, b->actionAnimalCnt)) {
        KY_LOGD(431, "integrateInfoA->mainPersonCnt <= integrateInfoB->mainPersonCnt (Action).");
        return KY_COMPARE_A_BETTER;
    }
    KY_LOGD(435, "integrateInfoB->mainPersonCnt < integrateInfoA->mainPersonCnt (Action).");
    return KY_COMPARE_B_BETTER;
}

// Runs a ladder for frames with main subjects: face score, face clarity, composition, frame
// clarity, then the numbers of other subjects. A step decides when the difference exceeds its
// margin, so a later one just separates frames that are alike in all earlier ones. Changing the
// order therefore changes which quality dominates. Frames without main subjects take the shorter
// route at the end.
int32_t IntegrateInfoCompare::CompareInStatic(const ::IntegrateInfo* a, const ::IntegrateInfo* b,
                                              std::string& reasonText) {
    if (a == nullptr || b == nullptr) {
        KY_LOGE(445, "integrateInfoA %p or integrateInfoB %p is null!", static_cast<const void*>(a),
                static_cast<const void*>(b));
        return kNullArg;
    }
    const int64_t mA = Sum(a->mainPersonCnt, a->mainObjectCnt);
    const int64_t mB = Sum(b->mainPersonCnt, b->mainObjectCnt);
    // Having a main subject beats having none before quality is looked at, so a blurred portrait
    // wins over a sharp empty scene. reasonText is not written on these two returns.
    if (mA >= 1 && mB == 0) return KY_COMPARE_A_BETTER;
    if (mA == 0 && mB >= 1) return KY_COMPARE_B_BETTER;

    if (mA >= 1 && mB >= 1) {
        const float faceScoreA = a->faceScore;
        const float faceScoreB = b->faceScore;
        // With faceScoreDiffThd at 0.1, 0.82 against 0.70 decides for A, while 0.82 against 0.75
        // counts as equal and leaves the choice to face clarity.
        if (std::fabs(faceScoreA - faceScoreB) > mParams.faceScoreDiffThd) {
            if (faceScoreA > faceScoreB) {
                reasonText = "A->faceScore > B->faceScore.";
                KY_LOGD(458, "A->faceScore %f > B->faceScore %f.", static_cast<double>(faceScoreA),
                        static_cast<double>(faceScoreB));
                return KY_COMPARE_A_BETTER;
            }
            reasonText = "B->faceScore > A->faceScore.";
            KY_LOGD(463, "B->faceScore %f > A->faceScore %f.", static_cast<double>(faceScoreB),
                    static_cast<double>(faceScoreA));
            return KY_COMPARE_B_BETTER;
        }
        // Interim text: it records how far the ladder got and is replaced if a later step writes
        // its own.
        reasonText = "FaceScore Difference between A and B is within the threshold range.";
        KY_LOGD(467, "FaceScore Difference between A and B is within the threshold range.");

        // One margin serves both the face clarity step here and the frame clarity step further
        // down.
        const float clarityDiff = static_cast<float>(mParams.clarityDiffThd);
        const float faceClarityA = a->faceClarity;
        const float faceClarityB = b->faceClarity;
        if (std::fabs(faceClarityA - faceClarityB) > clarityDiff) {
            if (faceClarityA > faceClarityB) {
                reasonText = "A->faceClarity > B->faceClarity";
                KY_LOGD(472, "Static A->faceClarity %f > B->faceClarity %f.\n", static_cast<double>(faceClarityA),
                        static_cast<double>(faceClarityB));
                return KY_COMPARE_A_BETTER;
            }
            reasonText = "B->faceClarity > A->faceClarity";
            KY_LOGD(477, "Static B->faceClarity %f > A->faceClarity %f.\n", static_cast<double>(faceClarityB),
                    static_cast<double>(faceClarityA));
            return KY_COMPARE_B_BETTER;
        }
        reasonText = "FaceClarity Different between A and B is within the threshold range.";
        KY_LOGD(481, "FaceClarity Different between A and B is within the threshold range.\n");

        // The composition rules take no text argument, so if they decide, reasonText still holds
        // the face clarity message from above.
        const int32_t r = CompareComposition(a, b);
        if (r != kUndecided) return r;
        reasonText = "Composition Difference between A and B is within the threshold range.";
        KY_LOGD(488, "Composition Difference between A and B is within the threshold range.");

        const float clarityA = a->clarity;
        const float clarityB = b->clarity;
        // Frame clarity ranks below composition: a sharper frame wins here just when faces and
        // layout are already comparable.
        if (std::fabs(clarityA - clarityB) > clarityDiff) {
            if (clarityA > clarityB) {
                reasonText = "A->clarity > B->clarity";
                KY_LOGD(493, "A->clarity %f > B->clarity %f.", static_cast<double>(clarityA),
                        static_cast<double>(clarityB));
                return KY_COMPARE_A_BETTER;
            }
            reasonText = "B->clarity > A->clarity";
            KY_LOGD(498, "B->clarity %f > A->clarity %f.", static_cast<double>(clarityB),
                    static_cast<double>(clarityA));
            return KY_COMPARE_B_BETTER;
        }
        reasonText = "Clarity Different between A and B is within the threshold range.";
        KY_LOGD(502, "Clarity Different between A and B is within the threshold range.");

        const int64_t vA = Sum(a->validNoMainCnt, a->validNoMainObjectCnt);
        const int64_t vB = Sum(b->validNoMainCnt, b->validNoMainObjectCnt);
        // Takes the larger minus the smaller so that the difference is not negative and can be
        // held against the margin directly.
        const int64_t vDiff = vA > vB ? vA - vB : vB - vA;
        // Fewer subjects besides the main ones is better, once the gap is wider than the margin.
        // With a margin of 1, totals of 3 for A and 1 for B differ by 2 and B wins; totals of 2
        // and 1 go on.
        if (vDiff > static_cast<int64_t>(mParams.vaildNoMainDiffThd)) {
            if (vA < vB) {
                KY_LOGD(509, "A->validNoMainCnt %d < B->validNoMainCnt %d.", static_cast<int>(vA),
                        static_cast<int>(vB));
                return KY_COMPARE_A_BETTER;
            }
            KY_LOGD(513, "B->validNoMainCnt %d < A->validNoMainCnt %d.", static_cast<int>(vB), static_cast<int>(vA));
            return KY_COMPARE_B_BETTER;
        }
        reasonText = "ValidNoMainCnt Different between A and B is within the threshold range.";
        KY_LOGD(517, "ValidNoMainCnt Different between A and B is within the threshold range.");

        const int64_t nA = Sum(a->noValidNoMainCnt, a->noValidNoMainObjectCnt);
        const int64_t nB = Sum(b->noValidNoMainCnt, b->noValidNoMainObjectCnt);
        // Last step of the ladder, without a margin and with A winning a tie, so frames with main
        // subjects cannot leave undecided.
        if (nA <= nB) {
            KY_LOGD(523, "A->noValidNoMainCnt %d < B->noValidNoMainCnt %d.", static_cast<int>(nA),
                    static_cast<int>(nB));
            return KY_COMPARE_A_BETTER;
        }
        KY_LOGD(527, "B->noValidNoMainCnt %d < A->noValidNoMainCnt %d.", static_cast<int>(nB), static_cast<int>(nA));
        return KY_COMPARE_B_BETTER;
    }

    // Neither frame has main subjects (or a count is negative).
    const float clarityA = a->clarity;
    const float clarityB = b->clarity;
    // A clear gap in clarity does not decide by itself here but brings symmetry in. With
    // sceneClarityWeight 0.6, clarity 0.9 and symmetry 0.2 give A 0.54 + 0.08 = 0.62, while 0.7
    // and 0.8 give B 0.42 + 0.32 = 0.74, so B wins although A is sharper.
    if (cmp::Reaches(std::fabs(clarityA - clarityB), static_cast<float>(mParams.clarityDiffThd))) {
        const float scoreA =
            clarityA * mParams.sceneClarityWeight + a->symmetryScore * (1.0f - mParams.sceneClarityWeight);
        const float scoreB =
            clarityB * mParams.sceneClarityWeight + b->symmetryScore * (1.0f - mParams.sceneClarityWeight);
        return CompositeRule(scoreA, scoreB, reasonText);
    }
    // With clarity about equal, the frame with fewer valid persons and objects wins, and A wins a
    // tie.
    return Sum(a->validPersonCnt, a->validObjectCnt) <= Sum(b->validPersonCnt, b->validObjectCnt) ? KY_COMPARE_A_BETTER
                                                                                                  : KY_COMPARE_B_BETTER;
}

// Compares layout by distances and spreads, where smaller is better throughout. kUndecided means
// that the layouts are too alike to tell, and both callers go on to their next criterion.
int32_t IntegrateInfoCompare::CompareComposition(const ::IntegrateInfo* a, const ::IntegrateInfo* b) {
    if (a == nullptr || b == nullptr) {
        KY_LOGE(545, "integrateInfoA %p or integrateInfoB %p is null!", static_cast<const void*>(a),
                static_cast<const void*>(b));
        return kNullArg;
    }
    // The main subject count of A picks the path: none leaves the question open, one uses the base
    // metrics alone, two add closeness, and three or more start with the spread.
    const int64_t n = Sum(a->mainPersonCnt, a->mainObjectCnt);
    if (n <= 0) return kUndecided;
    // A single subject has no distance to a neighbour, so closeness is not consulted.
    if (n == 1) return CompareCompositionBaseMertic(a, b);

    const float closeA = a->objectPosCloseness;
    const float closeB = b->objectPosCloseness;
    if (n == 2) {
        // For a pair, placement in the frame outranks how close the two are; closeness is the
        // tie-break.
        const int32_t r = CompareCompositionBaseMertic(a, b);
        if (r != kUndecided) return r;
        // The smaller value wins, in line with ChooseInPersonScene, which rejects a pair whose
        // value is too large.
        if (std::fabs(closeA - closeB) > mParams.compositionClosenessDiffThd) {
            KY_LOGD(556, "ObejctPosCloseness Diff between A %f and B %f is larger than THD.\n",
                    static_cast<double>(closeA), static_cast<double>(closeB));
            return closeA < closeB ? KY_COMPARE_A_BETTER : KY_COMPARE_B_BETTER;
        }
        KY_LOGD(560, "ObejctPosCloseness between A %f and B %f is similar.\n", static_cast<double>(closeA),
                static_cast<double>(closeB));
        return kUndecided;
    }

    // Three or more subjects: the narrower spread of each frame first.
    const float ax = a->stdMultiPersonMass[0];
    const float ay = a->stdMultiPersonMass[1];
    const float bx = b->stdMultiPersonMass[0];
    const float by = b->stdMultiPersonMass[1];
    // The smaller axis stands for the frame, so a row of people that is wide in one direction and
    // narrow in the other counts as tight. (0.12, 0.30) gives 0.12 and (0.20, 0.18) gives 0.18.
    const float sA = cmp::AtMost(ax, ay) ? ax : ay;
    const float sB = cmp::AtMost(bx, by) ? bx : by;
    const float sDiff = std::fabs(sA - sB);
    // Spread decides when both groups are tight and still differ enough. With comMultStd 0.25 and
    // a margin of 0.05, spreads of 0.12 and 0.18 differ by 0.06 and A wins. If either group is
    // looser than the limit, the spread is ignored and the base metrics take over.
    if (cmp::AtMost(sA, mParams.comMultStd) && cmp::AtMost(sB, mParams.comMultStd) &&
        sDiff > mParams.compositionMultStdDiffThd) {
        KY_LOGD(570, "StdMultiPersonMass: Both A %f and B %f are below COM_MULTSTD THD.", static_cast<double>(sA),
                static_cast<double>(sB));
        KY_LOGD(572, "StdMultiPersonMass Diff %f between A %f and B %f is larger than MULTSTD_DIFFTHD.",
                static_cast<double>(sDiff), static_cast<double>(sA), static_cast<double>(sB));
        return sA < sB ? KY_COMPARE_A_BETTER : KY_COMPARE_B_BETTER;
    }
    const int32_t r = CompareCompositionBaseMertic(a, b);
    if (r != kUndecided) return r;
    if (std::fabs(closeA - closeB) > mParams.compositionClosenessDiffThd) {
        KY_LOGD(580, "ObejctPosCloseness Diff between A %f and B %f is larger than THD.", static_cast<double>(closeA),
                static_cast<double>(closeB));
        return closeA < closeB ? KY_COMPARE_A_BETTER : KY_COMPARE_B_BETTER;
    }
    KY_LOGD(584, "ObejctPosCloseness between A %f and B %f is similar.", static_cast<double>(closeA),
            static_cast<double>(closeB));
    return kUndecided;
}

// Goes through four distances in fixed order: centre, interest points, third lines, diagonals. The
// first one that differs by its margin decides for the smaller value, so a large lead in a later
// one cannot outweigh an earlier one.
int32_t IntegrateInfoCompare::CompareCompositionBaseMertic(const ::IntegrateInfo* a, const ::IntegrateInfo* b) {
    if (a == nullptr || b == nullptr) return kUndecided;

    const float centerA = a->centerDis;
    const float centerB = b->centerDis;
    // A difference equal to the margin already counts, unlike the strict closeness test in
    // CompareComposition. The margins must therefore be greater than zero: at zero, equal
    // distances would reach it, B would be chosen and the metrics below would not be consulted.
    if (cmp::Reaches(std::fabs(centerA - centerB), mParams.compositionCenterDisDiffThd)) {
        KY_LOGD(596, "CenterDis Diff between A %f and B %f is larger than THD.\n", static_cast<double>(centerA),
                static_cast<double>(centerB));
        return centerA < centerB ? KY_COMPARE_A_BETTER : KY_COMPARE_B_BETTER;
    }
    const float pointsA = a->interestPointsDis;
    const float pointsB = b->interestPointsDis;
    if (cmp::Reaches(std::fabs(pointsA - pointsB), mParams.compositionKPointDisDiffThd)) {
        KY_LOGD(601, "InterestPointsDis Diff between A %f and B %f is larger than THD.\n",
                static_cast<double>(pointsA), static_cast<double>(pointsB));
        return pointsA < pointsB ? KY_COMPARE_A_BETTER : KY_COMPARE_B_BETTER;
    }
    const float thirdA = a->thirdLinesDis;
    const float thirdB = b->thirdLinesDis;
    if (cmp::Reaches(std::fabs(thirdA - thirdB), static_cast<float>(mParams.compositionTLineDisDiffThd))) {
        KY_LOGD(606, "ThirdLinesDis Diff between A %f and B %f is larger than THD.\n", static_cast<double>(thirdA),
                static_cast<double>(thirdB));
        return thirdA < thirdB ? KY_COMPARE_A_BETTER : KY_COMPARE_B_BETTER;
    }
    const float diagA = a->diagonalLinesDis;
    const float diagB = b->diagonalLinesDis;
    if (cmp::Reaches(std::fabs(diagA - diagB), static_cast<float>(mParams.compositionDLineDisDiffThd))) {
        KY_LOGD(611, "DiagonalLinesDis Diff between A %f and B %f is larger than THD.\n", static_cast<double>(diagA),
                static_cast<double>(diagB));
        return diagA < diagB ? KY_COMPARE_A_BETTER : KY_COMPARE_B_BETTER;
    }
    KY_LOGD(615, "CompositionBaseMertic between A and B is similar.\n");
    return kUndecided;
}

// Decides in three stages: sport flags and action scores, then main people against scene, then a
// composite of clarity and symmetry for whatever is left. Two valid records come out as A or B,
// since the composite has no undecided answer.
int32_t IntegrateInfoCompare::CompareVantleFrameFor99(const ::IntegrateInfo* a, const ::IntegrateInfo* b,
                                                      std::string& reasonText) {
    if (a == nullptr || b == nullptr) {
        KY_LOGE(625, "integrateInfoA %p or integrateInfoB %p is null!", static_cast<const void*>(a),
                static_cast<const void*>(b));
        return kNullArg;
    }
    const bool sportA = a->isSport != 0;
    const bool sportB = b->isSport != 0;
    if (sportA && sportB) {
        // Action scores are compared without the margin that CompareInSport uses, so small
        // differences count and a tie goes to A.
        if (cmp::Reaches(a->actionScore, b->actionScore)) {
            reasonText = "integrateInfoA.jumpScore >= integrateInfoB.jumpScore";
            return KY_COMPARE_A_BETTER;
        }
        reasonText = "integrateInfoA.jumpScore < integrateInfoB.jumpScore";
        return KY_COMPARE_B_BETTER;
    }
    if (sportA) {
        reasonText = "inputintegrateInfoA_a isJump";
        return KY_COMPARE_A_BETTER;
    }
    if (sportB) {
        reasonText = "integrateInfoB isJump";
        return KY_COMPARE_B_BETTER;
    }

    const int32_t sceneA = a->sceneCls;
    const int32_t sceneB = b->sceneCls;
    // Looked up for both frames at once; an end iterator marks a scene without a priority and must
    // be ruled out before its value is read, as is done below.
    const auto itA = mSceneMaps.sceneCategoryPriority.find(sceneA);
    const auto itB = mSceneMaps.sceneCategoryPriority.find(sceneB);
    const bool peopleA = a->haveMainPeople != 0;
    const bool peopleB = b->haveMainPeople != 0;
    const float faceScoreA = a->faceScore;
    const float faceScoreB = b->faceScore;

    if (peopleA && peopleB) {
        // With people in both frames the face score decides on the smallest difference; the
        // composite below is for equal scores.
        if (faceScoreA > faceScoreB) {
            reasonText = "a and b haveMainPeople, a faceScore > b faceScore";
            return KY_COMPARE_A_BETTER;
        }
        if (faceScoreA < faceScoreB) {
            reasonText = "a and b haveMainPeople, a faceScore < b faceScore";
            return KY_COMPARE_B_BETTER;
        }
        const float w = mParams.peopleClarityWeight;
        // Spread acts as a penalty of 200 times its value, shared out by the weight. With w at
        // 0.5, clarity 0.8 and spread 0.01 give 0.4 - 1.0 = -0.6, while clarity 0.9 and spread
        // 0.02 give 0.45 - 2.0 = -1.55. The tighter group wins although it is less clear, and
        // negative scores are normal here.
        const float pA = a->clarity * w + 2.0f * (-100.0f * a->peopleSpread) * (1.0f - w);
        const float pB = b->clarity * w + 2.0f * (-100.0f * b->peopleSpread) * (1.0f - w);
        return CompositeRule(pA, pB, reasonText);
    }
    if (peopleA) {
        // A good enough face beats a frame without main people whatever scene that one shows.
        if (cmp::Reaches(faceScoreA, mParams.faceScoreMin)) {
            reasonText = "a haveMainPeople, a faceScore > mFaceScoreMin";
            return KY_COMPARE_A_BETTER;
        }
        // With a weak face in A, a distinctive scene in B wins. If B's scene is general as well,
        // neither side has an advantage and control drops to the class composite at the end.
        if (!IsGeneralScene(sceneB)) {
            reasonText = "a haveMainPeople, b sceneCls good";
            return KY_COMPARE_B_BETTER;
        }
    } else if (peopleB) {
        // Mirror image of the branch above; a change to one has to be made in both to keep the
        // rule even-handed.
        if (cmp::Reaches(faceScoreB, mParams.faceScoreMin)) {
            reasonText = "b haveMainPeople, b faceScore > mFaceScoreMin";
            return KY_COMPARE_B_BETTER;
        }
        if (!IsGeneralScene(sceneA)) {
            reasonText = "b haveMainPeople, a sceneCls good";
            return KY_COMPARE_A_BETTER;
        }
    } else {
        // Priorities count just when both scenes are listed and differ. If one is missing from the
        // map, the listed scene gains nothing from its entry.
        if (itA != mSceneMaps.sceneCategoryPriority.end() && itB != mSceneMaps.sceneCategoryPriority.end() &&
            itA->second != itB->second) {
            // The lower number ranks higher: priority 1 beats priority 3.
            if (itA->second < itB->second) {
                reasonText = "a and b don't haveMainPeople, a SceneCategoryPriority > b SceneCategoryPriority";
                return KY_COMPARE_A_BETTER;
            }
            reasonText = "a and b don't haveMainPeople, a SceneCategoryPriority < b SceneCategoryPriority";
            return KY_COMPARE_B_BETTER;
        }
        // Two similar shots of the same scene are told apart by people in the picture: fewer valid
        // persons wins, A on a tie. The scene test matters, since different scenes of equal
        // priority belong in the composite.
        if (std::fabs(a->clarity - b->clarity) < static_cast<float>(mParams.sameSceneClarityThd) && sceneA == sceneB) {
            return a->validPersonCnt <= b->validPersonCnt ? KY_COMPARE_A_BETTER : KY_COMPARE_B_BETTER;
        }
    }

    // Class composite.
    const float w = mParams.clsClarityWeight;
    // Collects the cases left open above: a weak face against a general scene, or two frames
    // without main people that neither priority nor the same-scene test could separate. With w at
    // 0.5, clarity 0.8 and symmetry 0.4 score 0.6.
    const float sA = a->clarity * w + a->symmetryScore * (1.0f - w);
    const float sB = b->clarity * w + b->symmetryScore * (1.0f - w);
    return CompositeRule(sA, sB, reasonText);
}

}  // namespace kyvora
