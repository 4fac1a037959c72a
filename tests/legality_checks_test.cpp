// The six scene legality checks: tables of frames, each expecting the line
// of its first failing rule (or the check's legal line), written under the
// check's own name and nothing else from that check.
#include <android/log.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/CommonInternalSwitch.h"
#include "assessment/FrameInfoAssessment.h"
#include "support/LogCapture.h"
#include "support/Records.h"

namespace {

using kyvora::FaceInfo;
using kyvora::FrameInfoAssessment;
using kyvora::ObjectInfo;

// The members and counts a check reads, as the driver leaves them.
struct Scene {
    std::unique_ptr<FrameInfoAssessment> fa{new FrameInfoAssessment()};
    // Each count is also the next free index of its array: l for mainPersons, j for mainAnimals,
    // fm for mainFaces, z for validNoMainPersons and fz for validNoMainFaces. Faces are packed
    // separately from persons, so once a person without a face is added, mainFaces[i] need not
    // belong to mainPersons[i].
    int32_t l = 0, j = 0, fm = 0, z = 0, fz = 0;

    Scene() {
        // The bounds quoted in the tables follow from this size: an eighth of each side for the
        // corner region (80 and 60), a fifteenth for face centres (42.67 and 32) and a thirtieth
        // for face boxes (21.33 and 16).
        fa->mFrameWidth = 640;
        fa->mFrameHeight = 480;
    }
    // A main person with an open-eyed, decorous, smiling face in the middle.
    void AddMainPerson(float bodyArea, bool withFace = true) {
        ObjectInfo& p = fa->mainPersons[l++];
        p.hasBody = 1;
        p.hasFace = withFace ? 1 : 0;
        // The back and bystander rules compare areas with the largest main person's. With 20000 in
        // the frame, a second person without a face or a bystander passes at 8000 and fails at
        // 8001, so the limit is 0.4 and the limit itself is allowed.
        p.bodyArea = bodyArea;
        // Type 2 is tested by neither corner rule; cases switch to 0 or 1 to bring one in.
        p.portraitType = 2;
        p.bodyKPoints[KY_NECK_POINT] = KyKeyPoint{320.0f, 200.0f, 0.9f};
        p.massPoint[0] = 320.0f;
        p.massPoint[1] = 240.0f;
        // Returning here leaves fm behind l, which is how a frame gets a main person seen from the
        // back.
        if (!withFace) return;
        FaceInfo& f = fa->mainFaces[fm++];
        f.hasFace = 1;
        f.isOpenEye = 1;
        f.isDecorous = 1;
        // Above the 0.8 that the static person check asks of a lone main person.
        f.smileScore = 0.9f;
    }
    // A valid bystander with an open-eyed face well inside the frame.
    void AddBystander(float bodyArea) {
        // Person and face are added together, so z and fz advance in step.
        fa->validNoMainPersons[z++].bodyArea = bodyArea;
        FaceInfo& f = fa->validNoMainFaces[fz++];
        f.hasFace = 1;
        f.isOpenEye = 1;
        f.faceBox = KyBox{300, 200, 340, 240, 0};
        // The centre is stored apart from the box, so a case can move one and leave the other
        // passing.
        f.faceCenter[0] = 320.0f;
        f.faceCenter[1] = 220.0f;
    }
    // The face is present and decorous, so the animal rule passes until a case clears a flag.
    void AddMainAnimal() {
        ObjectInfo& a = fa->mainAnimals[j++];
        a.hasFace = 1;
        a.isFaceDecorous = 1;
    }
};

enum class Check { StaticPerson, ParentChild, AnimalGP, StaticAnimal };

// The result serves twice, to pick the check's lines out of the log and to build the expected
// prefix, so it must match the method's name exactly.
const char* Name(Check c) {
    switch (c) {
        case Check::StaticPerson: return "IsStaticPersonLegal";
        case Check::ParentChild: return "IsGPForParentChildLegal";
        case Check::AnimalGP: return "IsGPForAnimalLegal";
        default: return "IsStaticAnimalLegal";
    }
}

// The argument order differs between the checks: the static person check takes the bystander count
// second, the parent-child check takes the main face count there. All the counts are int32_t, so a
// swapped pair would compile and merely test the wrong frame.
bool RunCheck(Check c, Scene& s) {
    switch (c) {
        case Check::StaticPerson: return s.fa->IsStaticPersonLegal(s.l, s.z, s.fm, s.fz);
        case Check::ParentChild: return s.fa->IsGPForParentChildLegal(s.l, s.fm, s.z, s.fz);
        case Check::AnimalGP: return s.fa->IsGPForAnimalLegal(s.l, s.j, s.fm, s.z, s.fz);
        default: return s.fa->IsStaticAnimalLegal(s.l, s.j, s.z);
    }
}

// Starting frames: legal for their check.
void StaticBase(Scene& s) { s.AddMainPerson(20000.0f); }
// Both persons have faces, so mainFaces[1] belongs to the smaller one, who becomes the child.
// Static person cases use this frame as well when they need two main persons.
void ParentChildBase(Scene& s) {
    s.AddMainPerson(20000.0f);
    s.AddMainPerson(9000.0f);
    s.fa->mainFaces[1].isChild = 1;
}
// One person and one animal, the fewest this check accepts.
void AnimalGPBase(Scene& s) {
    s.AddMainPerson(20000.0f);
    s.AddMainAnimal();
}
void StaticAnimalBase(Scene& s) { s.AddMainAnimal(); }

// A frame is made by base and then altered by change, so the change can index records that base
// has added. As base is legal for its check in most rows, the change alone accounts for the
// refusal.
struct LegalityCase {
    const char* name;
    Check check;
    std::function<void(Scene&)> base;
    std::function<void(Scene&)> change;
    int line;
    const char* text;
};

// Lets gtest name the case in a failure message instead of dumping its bytes.
std::ostream& operator<<(std::ostream& os, const LegalityCase& c) { return os << c.name; }

// These texts are compared whole with the logged line, so spelling and spacing have to stay
// exactly as the library writes them. Several are shared between checks, and there the line number
// tells the checks apart.
const char* const kEyes = "VaildPerson One or More People Close Their Eyes, illegal.";
const char* const kDecorous = "Face Pose For Main Person is not all Decorous, illegal.";
const char* const kCloseup = "MainPerson Only One, Type FACIAL_CLOSEUP, too Close to Four Corners, illegal.";
const char* const kBust = "MainPerson Only One, Type BUST_PORTRAIT, too Close to Four Corners, illegal.";
const char* const kBack = "MainPerson Existence of Back Effects Frame, illegal.";
const char* const kBystander = "VaildNoMainPerson Existence Effects Frame, illegal.";
const char* const kHead = "MainPerson One or More People have HeadTruncation, illegal.";
const char* const kFaceCenter = "VaildNoMainPerson Center of FaceBBox is Close to Edge , illegal.";
const char* const kFaceBox = "VaildNoMainPerson FaceBBox is Close to Edge , illegal.";
const char* const kAnimalFace = "Biggest Face for Animal is not Decorous, illegal.";
const char* const kStaticLegal = "Current Frame Scene is suitable for Static Person, legal.";
const char* const kPCLegal = "Current Frame Scene is suitable for Parent-Child Croup-Photo, legal.";
const char* const kAGPLegal = "Current Frame Scene is suitable for Human-Animal Croup-Photo, legal.";
const char* const kSALegal = "Current Frame Scene is suitable for Static Animal, legal.";

// Fills a base or change that has nothing to do; an empty std::function would throw when called.
void Nothing(Scene&) {}

// Region of the corner rule at 640x480: [80, 560] x [60, 420]. Bystander
// face centres: [42.67, 597.33] x [32, 448]; boxes x in [21.33, 618.67], y in [16, 464].
const std::vector<LegalityCase>& Cases() {
    static const std::vector<LegalityCase> cases = {
        // ---- static person ----
        {"StaticLegal", Check::StaticPerson, StaticBase, Nothing, 1199, kStaticLegal},
        {"StaticNoMainPerson", Check::StaticPerson, Nothing, Nothing, 1103,
         "mainPersonNum or mainPersonFaceNum < 1, illegal."},
        {"StaticMainPersonWithoutFace", Check::StaticPerson, [](Scene& s) { s.AddMainPerson(20000.0f, false); },
         Nothing, 1103, "mainPersonNum or mainPersonFaceNum < 1, illegal."},
        {"StaticTooMany", Check::StaticPerson,
         [](Scene& s) {
             // Areas run from 20000 down to 19600, and each person has a face, so the face count
             // rule passes and the limit of four is what refuses the fifth.
             for (int i = 0; i < 5; ++i) s.AddMainPerson(20000.0f - 100.0f * i);
         },
         Nothing, 1108, "Main person count is 5, too few or too much person."},
        {"StaticFourIsTheLimit", Check::StaticPerson,
         [](Scene& s) {
             for (int i = 0; i < 4; ++i) s.AddMainPerson(20000.0f - 100.0f * i);
         },
         Nothing, 1199, kStaticLegal},
        {"StaticMainEyesClosed", Check::StaticPerson, StaticBase, [](Scene& s) { s.fa->mainFaces[0].isOpenEye = 0; },
         1115, kEyes},
        {"StaticBystanderEyesClosed", Check::StaticPerson, StaticBase,
         [](Scene& s) {
             // The main person's eyes stay open, so the refusal can come only from the bystander.
             s.AddBystander(1000.0f);
             s.fa->validNoMainFaces[0].isOpenEye = 0;
         },
         1115, kEyes},
        {"StaticOneNoSmile", Check::StaticPerson, StaticBase, [](Scene& s) { s.fa->mainFaces[0].smileScore = 0.79f; },
         1120, "MainPerson Only One, No Smiley Face, illegal."},
        {"StaticOneSmileAtThreshold", Check::StaticPerson, StaticBase,
         [](Scene& s) { s.fa->mainFaces[0].smileScore = 0.8f; }, 1199, kStaticLegal},
        {"StaticTwoNoSmileIsNoRule", Check::StaticPerson, ParentChildBase,
         [](Scene& s) {
             // Scores that would fail a lone person are accepted here, because the smile rule
             // applies to a single main person.
             s.fa->mainFaces[0].smileScore = 0.1f;
             s.fa->mainFaces[1].smileScore = 0.1f;
         },
         1199, kStaticLegal},
        {"StaticCloseupNeckNearCorner", Check::StaticPerson, StaticBase,
         [](Scene& s) {
             // A closeup is judged by its neck point: 79 is just left of the bound at 80, while
             // the mass point stays in the middle.
             s.fa->mainPersons[0].portraitType = 0;
             s.fa->mainPersons[0].bodyKPoints[KY_NECK_POINT].x = 79.0f;
         },
         1131, kCloseup},
        {"StaticCloseupNeckOnTheBound", Check::StaticPerson, StaticBase,
         [](Scene& s) {
             s.fa->mainPersons[0].portraitType = 0;
             // Both coordinates lie exactly on the region's edge, which counts as inside.
             s.fa->mainPersons[0].bodyKPoints[KY_NECK_POINT] = KyKeyPoint{80.0f, 420.0f, 0.9f};
         },
         1199, kStaticLegal},
        {"StaticBustMassNearCorner", Check::StaticPerson, ParentChildBase,
         [](Scene& s) {
             // A bust is judged by its mass point, and 421 is just below the region's lower bound
             // of 420. The person changed is the second, so the rule is not limited to the largest
             // one.
             s.fa->mainPersons[1].portraitType = 1;
             s.fa->mainPersons[1].massPoint[1] = 421.0f;
         },
         1141, kBust},
        {"StaticFullBodyNotTestedForCorners", Check::StaticPerson, StaticBase,
         [](Scene& s) {
             // Neck and mass point are both at x 5, which would fail as a closeup or a bust, yet
             // type 3 passes.
             s.fa->mainPersons[0].portraitType = 3;
             s.fa->mainPersons[0].bodyKPoints[KY_NECK_POINT].x = 5.0f;
             s.fa->mainPersons[0].massPoint[0] = 5.0f;
         },
         1199, kStaticLegal},
        {"StaticBackEffects", Check::StaticPerson, StaticBase, [](Scene& s) { s.AddMainPerson(8001.0f, false); }, 1152,
         kBack},
        {"StaticBackAtRatio", Check::StaticPerson, StaticBase, [](Scene& s) { s.AddMainPerson(8000.0f, false); }, 1199,
         kStaticLegal},
        {"StaticBystanderTooLarge", Check::StaticPerson, StaticBase, [](Scene& s) { s.AddBystander(8001.0f); }, 1160,
         kBystander},
        {"StaticBystanderSmall", Check::StaticPerson, StaticBase, [](Scene& s) { s.AddBystander(8000.0f); }, 1199,
         kStaticLegal},
        {"StaticHeadTruncation", Check::StaticPerson, ParentChildBase,
         [](Scene& s) { s.fa->mainPersons[1].truncationType[kyvora::kTruncHead] = 1; }, 1167, kHead},
        {"StaticOtherTruncationsAreNoRule", Check::StaticPerson, StaticBase,
         [](Scene& s) {
             // Starts at 1 to leave out the head's flag, the one truncation this check refuses.
             for (int t = 1; t < 5; ++t) s.fa->mainPersons[0].truncationType[t] = 1;
         },
         1199, kStaticLegal},
        {"StaticBystanderFaceCentreAtEdge", Check::StaticPerson, StaticBase,
         [](Scene& s) {
             s.AddBystander(1000.0f);
             // 40 is below 42.67, while the box stays in the middle, so the centre rule is the one
             // that answers.
             s.fa->validNoMainFaces[0].faceCenter[0] = 40.0f;
         },
         1178, kFaceCenter},
        {"StaticBystanderFaceBoxAtEdge", Check::StaticPerson, StaticBase,
         [](Scene& s) {
             s.AddBystander(1000.0f);
             // The top edge at 10 is above the limit of 16, and the untouched centre at (320, 220)
             // passes the rule before it.
             s.fa->validNoMainFaces[0].faceBox = KyBox{300, 10, 340, 240, 0};
         },
         1187, kFaceBox},
        {"StaticCentreBeforeBox", Check::StaticPerson, StaticBase,
         [](Scene& s) {
             s.AddBystander(1000.0f);
             s.fa->validNoMainFaces[0].faceBox = KyBox{0, 0, 640, 480, 0};
             s.fa->validNoMainFaces[0].faceCenter[1] = 460.0f;
         },
         1178, kFaceCenter},
        {"StaticNotDecorous", Check::StaticPerson, StaticBase, [](Scene& s) { s.fa->mainFaces[0].isDecorous = 0; }, 1195,
         kDecorous},
        {"StaticEyesBeforeSmile", Check::StaticPerson, StaticBase,
         [](Scene& s) {
             s.fa->mainFaces[0].isOpenEye = 0;
             s.fa->mainFaces[0].smileScore = 0.0f;
         },
         1115, kEyes},
        {"StaticHeadBeforeBystanderFaceAndDecorous", Check::StaticPerson, StaticBase,
         [](Scene& s) {
             // Three rules fail at once: the head at 1167, the bystander's face centre at 1178 and
             // the pose at 1195. The head is expected to answer.
             s.fa->mainPersons[0].truncationType[kyvora::kTruncHead] = 1;
             s.fa->mainFaces[0].isDecorous = 0;
             s.AddBystander(1000.0f);
             s.fa->validNoMainFaces[0].faceCenter[0] = 1.0f;
         },
         1167, kHead},

        // Rule order: corners, back effects, bystanders, head, in this order.
        {"StaticCornersBeforeBack", Check::StaticPerson, StaticBase,
         [](Scene& s) {
             s.fa->mainPersons[0].portraitType = 1;
             // The mass point is outside the corner region, and the 19000 added next also breaks
             // the back rule, since it exceeds 8000.
             s.fa->mainPersons[0].massPoint[0] = 10.0f;
             s.AddMainPerson(19000.0f, false);
         },
         1141, kBust},
        {"StaticBackBeforeBystander", Check::StaticPerson, StaticBase,
         [](Scene& s) {
             // Both areas exceed 8000, one through a main person without a face and one through a
             // bystander, so only the order of the rules decides.
             s.AddMainPerson(19000.0f, false);
             s.AddBystander(19000.0f);
         },
         1152, kBack},
        {"StaticBystanderBeforeHead", Check::StaticPerson, StaticBase,
         [](Scene& s) {
             // The bystander's area and the head truncation each suffice for a refusal; the area
             // is tested first.
             s.AddBystander(19000.0f);
             s.fa->mainPersons[0].truncationType[kyvora::kTruncHead] = 1;
         },
         1160, kBystander},
        // ---- parent and child ----
        {"PCLegal", Check::ParentChild, ParentChildBase, Nothing, 1491, kPCLegal},
        {"PCOnePerson", Check::ParentChild, StaticBase, Nothing, 1385,
         "mainPersonNum or mainPersonFaceNum <= 1, not belongs GP, illegal."},
        {"PCOneFace", Check::ParentChild, StaticBase,
         [](Scene& s) {
             // Gives two persons but one face, so the count of faces fails on its own. The child
             // flag goes on the only face there is.
             s.AddMainPerson(9000.0f, false);
             s.fa->mainFaces[0].isChild = 1;
         },
         1385, "mainPersonNum or mainPersonFaceNum <= 1, not belongs GP, illegal."},
        {"PCTooMany", Check::ParentChild, ParentChildBase,
         [](Scene& s) {
             // Seven more on top of the base's two make nine, one past this check's limit of
             // eight.
             for (int i = 0; i < 7; ++i) s.AddMainPerson(8000.0f - 10.0f * i);
         },
         1389, "Main person count is 9, too few or too much person."},
        {"PCEightIsTheLimit", Check::ParentChild, ParentChildBase,
         [](Scene& s) {
             // Two from the base and six more give exactly eight.
             for (int i = 0; i < 6; ++i) s.AddMainPerson(8000.0f - 10.0f * i);
         },
         1491, kPCLegal},
        {"PCNoChild", Check::ParentChild, ParentChildBase, [](Scene& s) { s.fa->mainFaces[1].isChild = 0; }, 1399,
         "No Child in Frame, illegal."},
        {"PCEyes", Check::ParentChild, ParentChildBase, [](Scene& s) { s.fa->mainFaces[1].isOpenEye = 0; }, 1406, kEyes},
        {"PCDecorousBeforeCorners", Check::ParentChild, ParentChildBase,
         [](Scene& s) {
             s.fa->mainFaces[0].isDecorous = 0;
             s.fa->mainPersons[0].portraitType = 1;
             s.fa->mainPersons[0].massPoint[0] = 0.0f;
         },
         1413, kDecorous},
        {"PCCloseup", Check::ParentChild, ParentChildBase,
         [](Scene& s) {
             s.fa->mainPersons[1].portraitType = 0;
             // 30 is above the region's upper bound of 60; x stays at 320.
             s.fa->mainPersons[1].bodyKPoints[KY_NECK_POINT].y = 30.0f;
         },
         1426, kCloseup},
        {"PCBust", Check::ParentChild, ParentChildBase,
         [](Scene& s) {
             s.fa->mainPersons[0].portraitType = 1;
             // 600 is beyond the region's right bound of 560.
             s.fa->mainPersons[0].massPoint[0] = 600.0f;
         },
         1436, kBust},
        {"PCBack", Check::ParentChild, ParentChildBase, [](Scene& s) { s.AddMainPerson(9000.0f, false); }, 1448, kBack},
        {"PCBystander", Check::ParentChild, ParentChildBase, [](Scene& s) { s.AddBystander(8500.0f); }, 1456, kBystander},
        {"PCHead", Check::ParentChild, ParentChildBase,
         [](Scene& s) { s.fa->mainPersons[0].truncationType[kyvora::kTruncHead] = 1; }, 1464, kHead},
        {"PCFaceCentre", Check::ParentChild, ParentChildBase,
         [](Scene& s) {
             s.AddBystander(100.0f);
             // One past the lower bound of 448, with the box left in place.
             s.fa->validNoMainFaces[0].faceCenter[1] = 449.0f;
         },
         1476, kFaceCenter},
        {"PCFaceBox", Check::ParentChild, ParentChildBase,
         [](Scene& s) {
             s.AddBystander(100.0f);
             // 619 is just over the right limit of 618.67. The stored centre does not follow the
             // box, so the centre rule still passes.
             s.fa->validNoMainFaces[0].faceBox.x2 = 619;
         },
         1485, kFaceBox},

        // ---- persons with animals ----
        {"AGPLegal", Check::AnimalGP, AnimalGPBase, Nothing, 1588, kAGPLegal},
        {"AGPNoAnimal", Check::AnimalGP, StaticBase, Nothing, 1508, "mainPersonNum and mainAnimalNum is ZERO, illegal."},
        {"AGPNoPerson", Check::AnimalGP, StaticAnimalBase, Nothing, 1508,
         "mainPersonNum and mainAnimalNum is ZERO, illegal."},
        {"AGPNoFace", Check::AnimalGP, [](Scene& s) { s.AddMainPerson(20000.0f, false); },
         [](Scene& s) { s.AddMainAnimal(); }, 1512, "mainPersonFaceNum is Zero, illegal."},
        {"AGPClosedEyes", Check::AnimalGP, AnimalGPBase, [](Scene& s) { s.fa->mainFaces[0].isOpenEye = 0; }, 1518, kEyes},
        {"AGPEyesBeforeAnimalFace", Check::AnimalGP, AnimalGPBase,
         [](Scene& s) {
             s.fa->mainFaces[0].isOpenEye = 0;
             s.fa->mainAnimals[0].isFaceDecorous = 0;
         },
         1518, kEyes},
        {"AGPAnimalFaceBeforeDecorousFace", Check::AnimalGP, AnimalGPBase,
         [](Scene& s) {
             s.fa->mainFaces[0].isDecorous = 0;
             s.fa->mainAnimals[0].isFaceDecorous = 0;
         },
         1523, kAnimalFace},
        {"AGPAnimalFaceNotDecorous", Check::AnimalGP, AnimalGPBase,
         [](Scene& s) { s.fa->mainAnimals[0].isFaceDecorous = 0; }, 1523, kAnimalFace},
        {"AGPAnimalWithoutFaceNeedsNothing", Check::AnimalGP, AnimalGPBase,
         [](Scene& s) {
             // Without hasFace the pose flag is ignored, so an animal seen from behind does not
             // spoil the frame.
             s.fa->mainAnimals[0].hasFace = 0;
             s.fa->mainAnimals[0].isFaceDecorous = 0;
         },
         1588, kAGPLegal},
        {"AGPNoDecorousFace", Check::AnimalGP, AnimalGPBase, [](Scene& s) { s.fa->mainFaces[0].isDecorous = 0; }, 1534,
         "All Face Pose for Mian person is not Decorous, illegal."},
        {"AGPOneDecorousFaceIsEnough", Check::AnimalGP, AnimalGPBase,
         [](Scene& s) {
             // The second person's face is decorous and makes up for the first. The other checks
             // on persons refuse a frame with one bad pose.
             s.AddMainPerson(9000.0f);
             s.fa->mainFaces[0].isDecorous = 0;
         },
         1588, kAGPLegal},
        {"AGPFirstDecorousFaceIsEnough", Check::AnimalGP, AnimalGPBase,
         [](Scene& s) {
             // The mirror image of the case above: the first face is good and the two after it are
             // not, so the position of the good face must not matter.
             s.AddMainPerson(9000.0f);
             s.AddMainPerson(8000.0f);
             s.fa->mainFaces[1].isDecorous = 0;
             s.fa->mainFaces[2].isDecorous = 0;
         },
         1588, kAGPLegal},
        {"AGPDecorousPoseWithoutFaceDoesNotCount", Check::AnimalGP, AnimalGPBase,
         [](Scene& s) {
             s.AddMainPerson(9000.0f);
             // The first face keeps its decorous flag but no longer counts as a face, and the
             // second is present but not decorous, so no face meets both conditions.
             s.fa->mainFaces[0].hasFace = 0;
             s.fa->mainFaces[1].isDecorous = 0;
         },
         1534, "All Face Pose for Mian person is not Decorous, illegal."},
        {"AGPBystander", Check::AnimalGP, AnimalGPBase, [](Scene& s) { s.AddBystander(8001.0f); }, 1543, kBystander},
        {"AGPFaceCentre", Check::AnimalGP, AnimalGPBase,
         [](Scene& s) {
             s.AddBystander(10.0f);
             // 600 is past the right bound of 597.33 for centres.
             s.fa->validNoMainFaces[0].faceCenter[0] = 600.0f;
         },
         1554, kFaceCenter},
        {"AGPFaceBox", Check::AnimalGP, AnimalGPBase,
         [](Scene& s) {
             s.AddBystander(10.0f);
             // 15 is just above the top limit of 16 for boxes.
             s.fa->validNoMainFaces[0].faceBox.y1 = 15;
         },
         1563, kFaceBox},
        {"AGPNoCountBackCornerOrHeadRule", Check::AnimalGP, AnimalGPBase,
         [](Scene& s) {
             // Six main persons, five of them large and without a face, plus a closeup neck at x 1
             // and a truncated head would fail the static person check on several rules. This
             // check has none of these rules, so the frame stays legal.
             for (int i = 0; i < 5; ++i) s.AddMainPerson(19000.0f, false);
             s.fa->mainPersons[0].portraitType = 0;
             s.fa->mainPersons[0].bodyKPoints[KY_NECK_POINT].x = 1.0f;
             s.fa->mainPersons[0].truncationType[kyvora::kTruncHead] = 1;
         },
         1588, kAGPLegal},

        // ---- static animal ----
        {"SALegal", Check::StaticAnimal, StaticAnimalBase, Nothing, 1679, kSALegal},
        {"SANoAnimal", Check::StaticAnimal, Nothing, Nothing, 1651,
         "MainAnimalNum is ZERO or mainPersonNum(vaildNoMainPersonNum) is not ZERO, illegal."},
        {"SAWithMainPerson", Check::StaticAnimal, AnimalGPBase, Nothing, 1651,
         "MainAnimalNum is ZERO or mainPersonNum(vaildNoMainPersonNum) is not ZERO, illegal."},
        {"SAWithValidBystander", Check::StaticAnimal, StaticAnimalBase, [](Scene& s) { s.AddBystander(10.0f); }, 1651,
         "MainAnimalNum is ZERO or mainPersonNum(vaildNoMainPersonNum) is not ZERO, illegal."},
        {"SAFaceNotDecorous", Check::StaticAnimal, StaticAnimalBase,
         [](Scene& s) { s.fa->mainAnimals[0].isFaceDecorous = 0; }, 1656, kAnimalFace},
    };
    return cases;
}

// The table compares debug lines, which are written only while the switch is on; it is turned off
// afterwards for the tests that follow.
class SceneLegality : public ::testing::TestWithParam<LegalityCase> {
protected:
    void SetUp() override { kyvora::GetCommonInternalSwitch().printLog.store(1); }
    void TearDown() override { kyvora::GetCommonInternalSwitch().printLog.store(0); }
};

TEST_P(SceneLegality, FirstFailingRuleDecides) {
    const LegalityCase& c = GetParam();
    // Each case gets its own Scene, so counts and records from one row cannot reach the next.
    Scene s;
    c.base(s);
    c.change(s);
    // Opened once the frame is complete, just before the check runs.
    kytest::LogCapture cap;
    const bool legal = RunCheck(c.check, s);
    // The opening bracket ends the name, so the filter matches the whole method name.
    const std::vector<kytest::LogLine> lines = cap.Find(std::string("Kyvora_") + Name(c.check) + "<");
    ASSERT_EQ(lines.size(), 1u) << cap.Dump();
    EXPECT_EQ(lines[0].msg, kytest::LogCapture::LinePrefix(Name(c.check), c.line) + c.text);
    EXPECT_EQ(lines[0].prio, ANDROID_LOG_DEBUG);
    EXPECT_EQ(lines[0].tag, "FrameInfoAssessmentAlgo");
    // The verdict is read from the expected text. Refusals end in ", illegal.", which does not
    // contain ", legal.", and the text about too many persons has neither, so it counts as a
    // refusal as well.
    EXPECT_EQ(legal, std::string(c.text).find(", legal.") != std::string::npos);
}

// Case names become gtest names, so they need to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Frames, SceneLegality, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<LegalityCase>& i) { return std::string(i.param.name); });

TEST(SceneLegalityLog, DebugLinesOnlyWithPrintLog) {
    // This test has no fixture, so it sets the switch itself.
    kyvora::GetCommonInternalSwitch().printLog.store(0);
    Scene s;
    StaticBase(s);
    // A lone person without a smile is refused, which covers the silence of a failing rule; the
    // animal call below covers that of a legal line.
    s.fa->mainFaces[0].smileScore = 0.0f;
    kytest::LogCapture cap;
    EXPECT_FALSE(s.fa->IsStaticPersonLegal(s.l, s.z, s.fm, s.fz));
    // The counts are passed by hand as no person, one animal and no bystander; the animal record
    // is left as constructed.
    EXPECT_TRUE(s.fa->IsStaticAnimalLegal(0, 1, 0));  // legal line is a debug line too
    EXPECT_EQ(cap.Count(), 0u) << cap.Dump();
}

}  // namespace
