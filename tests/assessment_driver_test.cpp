// The frame assessment driver: subject classification in both mode families,
// the counts, the measures it hands on, the scene class and its failure lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/CommonInternalSwitch.h"
#include "assessment/FrameInfoAssessment.h"
#include "support/LogCapture.h"
#include "support/Records.h"
#include "support/SampleFrames.h"

namespace {

using kyvora::FrameInfoAssessment;

constexpr int32_t kW = 1920;
constexpr int32_t kH = 1080;

KyPerson MakePerson(int32_t id, KyBox face, KyBox body, bool hasFace, bool hasBody) {
    KyPerson p = kysample::BarePerson(id, face, body, hasFace, hasBody);
    p.isOpenEye = 1;
    return p;
}

using kysample::BareAnimal;
constexpr auto B = kysample::Box;

const KyBox kNoBox{0, 0, 0, 0, 0};


class DriverTest : public ::testing::Test {
protected:
    void Start(int32_t mode) {
        ASSERT_EQ(fa.Init(mode), KY_OK);
        frame.in().width = kW;
        frame.in().height = kH;
    }
    void AddPerson(const KyPerson& p) {
        AlgoInput& in = frame.in();
        in.object.person[in.object.personCnt++] = p;
    }
    void AddAnimal(const KyAnimal& a) {
        AlgoInput& in = frame.in();
        in.object.animal[in.object.animalCnt++] = a;
    }
    int32_t Run() {
        info.FreeBuffers();
        return fa.IntegrateInfoAssessment(frame.in(), info.rec());
    }
    IntegrateInfo& rec() { return info.rec(); }

    FrameInfoAssessment fa;
    kytest::Frame frame{0, 0};
    kytest::Info info;
};

TEST_F(DriverTest, EmptyFrameInBothModes) {
    for (int32_t mode : {KY_SCENE_MODE_DEFAULT, 5}) {
        FrameInfoAssessment local;
        ASSERT_EQ(local.Init(mode), KY_OK);
        kytest::Frame f(0, 0);
        f.in().width = kW;
        f.in().height = kH;
        kytest::Info i;
        IntegrateInfo& r = i.rec();
        r.haveMainPeople = 7;  // left as it was without a main person
        r.faceScore = 5.0f;
        r.centerDis = 5.0f;
        r.mainPersonID = 9;
        r.mainFaceID = 9;
        r.stdMultiPersonMass[0] = 5.0f;
        r.faceIntimacy = 5.0f;
        kyvora::GetCommonInternalSwitch().printLog.store(1);
        kytest::LogCapture cap;
        ASSERT_EQ(local.IntegrateInfoAssessment(f.in(), r), KY_OK) << cap.Dump();
        kyvora::GetCommonInternalSwitch().printLog.store(0);
        SCOPED_TRACE(mode);
        EXPECT_EQ(+r.personCnt, 0);
        EXPECT_EQ(+r.mainPersonCnt, 0);
        EXPECT_EQ(+r.validPersonCnt, 0);
        EXPECT_EQ(+r.validNoMainCnt, 0);
        EXPECT_EQ(+r.noValidNoMainCnt, 0);
        EXPECT_EQ(+r.mainPersonID, 0);
        EXPECT_EQ(+r.faceNum, 0);
        EXPECT_EQ(+r.mainFaceID, 0);
        EXPECT_EQ(+r.haveMainPeople, 7);
        EXPECT_EQ(+r.mainObjectCnt, 0);
        EXPECT_EQ(+r.validOtherObjectCnt, 0);
        EXPECT_EQ(+r.faceScore, 0.0f);
        EXPECT_EQ(+r.faceClarity, 0.0f);
        EXPECT_EQ(+r.faceIntimacy, 0.0f);
        EXPECT_EQ(+r.faceCloseness, 0.0f);
        EXPECT_EQ(+r.centerDis, 0.0f);
        EXPECT_EQ(+r.interestPointsDis, 0.0f);
        EXPECT_EQ(+r.objectPosCloseness, 0.0f);
        EXPECT_EQ(+r.stdMultiPersonMass[0], 0.0f);
        EXPECT_EQ(+r.stdMultiPersonMass[1], 0.0f);
        EXPECT_EQ(+r.sceneCls, 118);
        EXPECT_NE(+r.confList, nullptr);
        EXPECT_TRUE(cap.Has("MultiObjectPositionStdDeviation objectNum 0 <= 2, No calculation needed!"));
    }
}

TEST_F(DriverTest, NullArgumentsAnswerMinusThree) {
    Start(KY_SCENE_MODE_DEFAULT);
    kytest::LogCapture cap;
    EXPECT_EQ(fa.IntegrateInfoAssessment(nullptr, &info.rec()), KY_ERR_INPUT);
    EXPECT_EQ(fa.IntegrateInfoAssessment(&frame.in(), nullptr), KY_ERR_INPUT);
    const auto lines = cap.Find("or integrateInfo");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].tag, "FrameInfoAssessmentAlgo");
    EXPECT_EQ(cap.FindLine("IntegrateInfoAssessment", 111, "input ").size(), 2u) << cap.Dump();
    EXPECT_TRUE(cap.HasLine("IntegrateInfoAssessment", 111, ANDROID_LOG_ERROR, "input ")) << cap.Dump();
}

TEST_F(DriverTest, ValidityBoundsInModeSeventyTwo) {
    Start(KY_SCENE_MODE_DEFAULT);
    // 1920 x 1080 = 2073600 px; body minimum 0.03654, face minimum 0.00227,
    // each reached with a tolerance of 1e-6 on the share.
    AddPerson(MakePerson(1, kNoBox, B(0, 0, 17, 4457), false, true));  // 75769 px: 1.8e-7 below
    AddPerson(MakePerson(2, kNoBox, B(0, 0, 1, 75766), false, true));  // 1.6e-6 below
    AddPerson(MakePerson(3, B(0, 0, 1, 4707), kNoBox, true, false));   // 3.4e-8 below
    AddPerson(MakePerson(4, B(0, 0, 1, 4704), kNoBox, true, false));   // 1.5e-6 below
    AddPerson(MakePerson(5, kNoBox, kNoBox, false, false));           // neither box
    ASSERT_EQ(Run(), KY_OK);
    EXPECT_EQ(+rec().personCnt, 5);
    EXPECT_EQ(+rec().validPersonCnt, 2);
    EXPECT_EQ(+rec().mainPersonCnt, 0);
    EXPECT_EQ(+rec().validNoMainCnt, 2);
    EXPECT_EQ(+rec().noValidNoMainCnt, 3);
    EXPECT_EQ(fa.validNoMainPersons[0].objectID, 1);
    EXPECT_EQ(fa.validNoMainPersons[1].objectID, 3);
    // mode 72 writes the pixel areas into the input copy, the face area
    // standing in for a missing body
    EXPECT_EQ(frame.in().object.person[2].faceArea, 4707.0f);
    EXPECT_EQ(frame.in().object.person[2].bodyArea, 4707.0f);
}

TEST_F(DriverTest, ValidityIsStrictInOtherModes) {
    Start(5);
    const float faceMin = fa.mParams.effectivePersonFaceRatioMinBack;
    const float bodyMin = fa.mParams.effectivePersonBodyRatioMinBack;
    KyPerson atMin = MakePerson(1, B(800, 500, 900, 600), kNoBox, true, false);
    atMin.faceArea = faceMin;
    atMin.bodyArea = bodyMin;
    KyPerson above = atMin;
    above.personID = 2;
    above.faceArea = std::nextafter(faceMin, 1.0f);
    AddPerson(atMin);
    AddPerson(above);
    ASSERT_EQ(Run(), KY_OK);
    EXPECT_EQ(+rec().validPersonCnt, 1);
    EXPECT_EQ(+rec().mainPersonCnt, 1);
    EXPECT_EQ(+rec().mainPersonID, 2);
    EXPECT_EQ(+rec().noValidNoMainCnt, 1);
}

TEST_F(DriverTest, MainPersonBoundsInModeSeventyTwo) {
    Start(KY_SCENE_MODE_DEFAULT);
    // face centre window [240, 1680] (1920 / 8), crop margin x1 >= 128 (1920 / 15)
    AddPerson(MakePerson(1, B(200, 500, 280, 580), kNoBox, true, false));  // centre 240: main
    AddPerson(MakePerson(2, B(199, 500, 279, 580), kNoBox, true, false));  // centre 239
    AddPerson(MakePerson(3, B(128, 500, 352, 580), kNoBox, true, false));  // x1 on the margin: main
    AddPerson(MakePerson(4, B(127, 500, 353, 580), kNoBox, true, false));  // x1 inside the margin
    ASSERT_EQ(Run(), KY_OK);
    EXPECT_EQ(+rec().validPersonCnt, 4);
    EXPECT_EQ(+rec().mainPersonCnt, 2);
    EXPECT_EQ(+rec().faceNum, 2);
    EXPECT_EQ(+rec().validNoMainCnt, 2);
    EXPECT_EQ(fa.validNoMainPersons[0].objectID, 2);
    EXPECT_EQ(fa.validNoMainPersons[1].objectID, 4);
    EXPECT_EQ(+rec().haveMainPeople, 1);
}

TEST_F(DriverTest, MainPersonBoundsAreStrictInOtherModes) {
    Start(5);
    frame.in().width = 1600;
    frame.in().height = 1000;
    KyPerson onEdge = MakePerson(1, B(160, 480, 240, 520), kNoBox, true, false);  // centre x exactly 1/8
    onEdge.faceArea = 0.01f;
    KyPerson inside = MakePerson(2, B(161, 480, 241, 520), kNoBox, true, false);
    inside.faceArea = 0.01f;
    AddPerson(onEdge);
    AddPerson(inside);
    ASSERT_EQ(Run(), KY_OK);
    EXPECT_EQ(+rec().mainPersonCnt, 1);
    EXPECT_EQ(+rec().mainPersonID, 2);
    EXPECT_EQ(+rec().validNoMainCnt, 1);
}

TEST_F(DriverTest, FaceWithoutBodyAndBodyWithoutFace) {
    Start(KY_SCENE_MODE_DEFAULT);
    AddPerson(MakePerson(7, B(910, 490, 1010, 590), kNoBox, true, false));
    AddPerson(MakePerson(8, kNoBox, B(760, 340, 1160, 740), false, true));
    ASSERT_EQ(Run(), KY_OK);
    EXPECT_EQ(+rec().mainPersonCnt, 2);
    EXPECT_EQ(+rec().faceNum, 1);  // the body-only person adds no face
    EXPECT_EQ(+rec().mainFaceID, 7);
    // sorted by body area: the body-only person (160000 px) before the face (10000 px)
    EXPECT_EQ(+rec().mainPersonID, 8);
    EXPECT_EQ(fa.mainPersons[1].bodyArea, 10000.0f);
}

TEST_F(DriverTest, NoFaceScoreWithoutFacesInModeSeventyTwo) {
    Start(KY_SCENE_MODE_DEFAULT);
    AddPerson(MakePerson(8, kNoBox, B(760, 340, 1160, 740), false, true));
    AddPerson(MakePerson(9, kNoBox, B(0, 0, 400, 400), false, true));  // valid, not main
    ASSERT_EQ(Run(), KY_OK);
    EXPECT_EQ(+rec().mainPersonCnt, 1);
    EXPECT_EQ(+rec().validNoMainCnt, 1);
    EXPECT_EQ(+rec().faceScore, 0.0f);
}

TEST_F(DriverTest, RankingIsStableAndByDescendingArea) {
    Start(KY_SCENE_MODE_DEFAULT);
    AddPerson(MakePerson(11, kNoBox, B(810, 390, 1110, 690), false, true));  // 90000
    AddPerson(MakePerson(12, kNoBox, B(760, 340, 1160, 740), false, true));  // 160000
    AddPerson(MakePerson(13, kNoBox, B(760, 340, 1160, 740), false, true));  // 160000, after 12
    ASSERT_EQ(Run(), KY_OK);
    EXPECT_EQ(+rec().mainPersonCnt, 3);
    EXPECT_EQ(+rec().mainPersonID, 12);
    EXPECT_EQ(fa.mainPersons[0].objectID, 12);
    EXPECT_EQ(fa.mainPersons[1].objectID, 13);
    EXPECT_EQ(fa.mainPersons[2].objectID, 11);
}

TEST_F(DriverTest, SubjectAtTheCentreGivesTheCompositionMeasures) {
    Start(KY_SCENE_MODE_DEFAULT);
    AddPerson(MakePerson(8, kNoBox, B(760, 340, 1160, 740), false, true));  // no key points: box centre
    ASSERT_EQ(Run(), KY_OK);
    EXPECT_EQ(+rec().centerDis, 0.0f);
    EXPECT_FLOAT_EQ(rec().thirdLinesDis, 180.0f);
    EXPECT_EQ(+rec().diagonalLinesDis, 0.0f);
    EXPECT_EQ(+rec().objectPosCloseness, 0.0f);
    EXPECT_EQ(fa.mainPersons[0].portraitType, 6);
}

TEST_F(DriverTest, TwoFacesGiveIntimacyClosenessAndScore) {
    Start(KY_SCENE_MODE_DEFAULT);
    // centres (350, 540) and (650, 540), widths 100 and 120, upright pose
    AddPerson(MakePerson(1, B(300, 490, 400, 590), kNoBox, true, false));
    AddPerson(MakePerson(2, B(590, 480, 710, 600), kNoBox, true, false));
    ASSERT_EQ(Run(), KY_OK);
    EXPECT_EQ(+rec().faceNum, 2);
    EXPECT_NEAR(rec().faceIntimacy, 73.333f, 1e-3);
    EXPECT_FLOAT_EQ(rec().faceCloseness, 300.0f);
    // pose score 1, open eyes: 1 + 0 + 1 for both faces
    EXPECT_FLOAT_EQ(rec().faceScore, 2.0f);
    EXPECT_EQ(+rec().mainFaceID, 2);  // the larger face
    // compositionFaces keep the person order, mainFaces are sorted by area
    EXPECT_EQ(fa.compositionFaces[0].faceID, 1);
    EXPECT_EQ(fa.mainFaces[0].faceID, 2);
    EXPECT_EQ(fa.mainFaces[0].faceWidth, 120);
}

TEST_F(DriverTest, FaceWidthFollowsTheDeviceOrientation) {
    Start(KY_SCENE_MODE_DEFAULT);
    frame.in().angle = 90;
    AddPerson(MakePerson(1, B(900, 490, 1000, 620), kNoBox, true, false));
    ASSERT_EQ(Run(), KY_OK);
    EXPECT_EQ(fa.mainFaces[0].faceWidth, 130);
    EXPECT_FLOAT_EQ(fa.mainFaces[0].faceCenter[0], 950.0f);
    EXPECT_FLOAT_EQ(fa.mainFaces[0].faceCenter[1], 555.0f);
}

TEST_F(DriverTest, For99FaceScoreIsStoredAsItsInteger) {
    Start(5);
    KyPerson p = MakePerson(1, B(900, 490, 1000, 590), kNoBox, true, false);
    p.faceArea = 0.215f * 0.215f;
    p.decorousScore = 0.75f;
    p.isDecorous = 1;
    p.isSmile = 1;
    p.smileScore = 0.5f;
    p.openEyeScore = 0.25f;
    AddPerson(p);
    KyPerson other = MakePerson(2, kNoBox, kNoBox, false, false);  // not valid, still a person
    AddPerson(other);
    ASSERT_EQ(Run(), KY_OK);
    EXPECT_EQ(+rec().faceScore, 50.0f - 20.0f);
    EXPECT_EQ(fa.mainFaces[0].isFacePosePositive, 1);  // the host flag in both places
}

TEST_F(DriverTest, FrontCameraSelectsTheFrontRatios) {
    // face share 0.30: above the back maximum 0.25, below the front maximum 0.5
    for (uint8_t front : {0, 1}) {
        FrameInfoAssessment local;
        ASSERT_EQ(local.Init(KY_SCENE_MODE_DEFAULT), KY_OK);
        kytest::Frame f(0, 0);
        f.in().width = kW;
        f.in().height = kH;
        f.in().isFrontCamera = front;
        f.in().object.personCnt = 1;
        f.in().object.person[0] = MakePerson(1, B(560, 150, 1360, 928), kNoBox, true, false);
        kytest::Info i;
        ASSERT_EQ(local.IntegrateInfoAssessment(f.in(), i.rec()), KY_OK);
        EXPECT_EQ(+i.rec().mainPersonCnt, front ? 1 : 0) << int(front);
        EXPECT_EQ(+i.rec().validPersonCnt, 1);
    }
}

TEST_F(DriverTest, IllegalAreaStopsTheFrame) {
    Start(KY_SCENE_MODE_DEFAULT);
    kytest::LogCapture cap;
    // a body box with a negative area next to a proper face: valid, not main
    AddPerson(MakePerson(1, B(900, 490, 1000, 590), B(100, 100, 50, 200), true, true));
    EXPECT_EQ(Run(), KY_ERR_HANDLE);
    const auto lines = cap.Find("Person bBoX area -5000.000000 is illegal, Error.");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(cap.FindLine("IntegrateInfoAssessment", 279).size(), 1u) << lines[0].msg;
}

TEST_F(DriverTest, AnimalsMainAndNot) {
    Start(KY_SCENE_MODE_DEFAULT);
    kyvora::GetCommonInternalSwitch().printLog.store(1);
    kytest::LogCapture cap;
    AddAnimal(BareAnimal(21, 3, B(860, 440, 1060, 640), B(700, 300, 1200, 900), true, true));  // main
    AddAnimal(BareAnimal(22, 9, B(900, 500, 920, 520), kNoBox, true, false));  // face too small
    AddAnimal(BareAnimal(23, 4, kNoBox, B(700, 300, 1200, 900), false, true));  // no face
    ASSERT_EQ(Run(), KY_OK) << cap.Dump();
    kyvora::GetCommonInternalSwitch().printLog.store(0);
    EXPECT_EQ(+rec().animalCnt, 3);
    EXPECT_EQ(+rec().mainObjectCnt, 1);
    EXPECT_EQ(+rec().maxObjectCls, 9);
    EXPECT_TRUE(cap.Has("faceArea/sumArea is out of range."));
    EXPECT_EQ(fa.mainAnimals[0].faceWidth, 200);
    // the animal's face enters intimacy: one entry only, so the neutral 85
    EXPECT_EQ(+rec().faceIntimacy, 85.0f);
    // mass point from the face box: the centre
    EXPECT_EQ(+rec().centerDis, 0.0f);
}

TEST_F(DriverTest, AnimalWithoutFaceBoxInOtherModesUsesItsBody) {
    Start(5);
    // other modes test the face box position only; the mass point comes from the body box
    AddAnimal(BareAnimal(21, 3, B(860, 440, 1060, 640), B(960, 540, 1160, 756), false, true));
    ASSERT_EQ(Run(), KY_OK);
    EXPECT_EQ(+rec().mainObjectCnt, 1);
    EXPECT_FLOAT_EQ(fa.mainAnimals[0].massPoint[0], 1060.0f);
    EXPECT_FLOAT_EQ(fa.mainAnimals[0].massPoint[1], 648.0f);
    EXPECT_FLOAT_EQ(rec().centerDis, std::sqrt(0.0027126736f + 0.01f));  // (100/1920)^2 + (108/1080)^2
}

TEST_F(DriverTest, FaceOnlyAnimalBesideAPersonKeepsTheDistancesFinite) {
    Start(KY_SCENE_MODE_DEFAULT);
    // the animal has no body box, so no body area to weigh it against the person by
    AddPerson(MakePerson(8, kNoBox, B(760, 340, 1160, 740), false, true));
    AddAnimal(BareAnimal(21, 3, B(860, 440, 1060, 640), kNoBox, true, false));
    ASSERT_EQ(Run(), KY_OK);
    EXPECT_EQ(+rec().mainObjectCnt, 1);
    EXPECT_EQ(+rec().centerDis, 0.0f);
    EXPECT_EQ(+rec().diagonalLinesDis, 0.0f);
    EXPECT_FLOAT_EQ(rec().thirdLinesDis, 180.0f);
}

TEST_F(DriverTest, AnimalFaceWithZeroAreaStopsTheFrame) {
    Start(KY_SCENE_MODE_DEFAULT);
    kytest::LogCapture cap;
    AddAnimal(BareAnimal(21, 3, B(860, 440, 860, 640), kNoBox, true, false));
    EXPECT_EQ(Run(), KY_ERR_HANDLE);
    EXPECT_TRUE(cap.Has("<430>: Animal bBoX area 0.000000 is illegal, Error."));
}

TEST_F(DriverTest, PersonAndAnimalFacesShareTheClosenessGraph) {
    Start(KY_SCENE_MODE_DEFAULT);
    AddPerson(MakePerson(1, B(300, 490, 400, 590), kNoBox, true, false));                 // centre (350, 540)
    AddAnimal(BareAnimal(21, 3, B(590, 480, 710, 600), kNoBox, true, false));             // centre (650, 540)
    ASSERT_EQ(Run(), KY_OK);
    EXPECT_EQ(+rec().faceNum, 1);
    EXPECT_EQ(+rec().mainObjectCnt, 1);
    EXPECT_FLOAT_EQ(rec().faceCloseness, 300.0f);
    EXPECT_EQ(fa.compositionFaces[1].faceID, 21);
}

TEST_F(DriverTest, OtherObjectsAcceptedByMode) {
    for (int32_t mode : {KY_SCENE_MODE_DEFAULT, 5}) {
        FrameInfoAssessment local;
        ASSERT_EQ(local.Init(mode), KY_OK);
        kytest::Frame f(0, 0);
        f.in().width = kW;
        f.in().height = kH;
        f.in().object.otherCnt = 2;
        f.in().object.other[0].objectID = 31;
        f.in().object.other[0].box = KyBox{860, 440, 1060, 640, 0};  // well inside
        f.in().object.other[1].objectID = 32;
        f.in().object.other[1].box = KyBox{0, 0, 100, 100, 0};  // in the corner
        kytest::Info i;
        ASSERT_EQ(local.IntegrateInfoAssessment(f.in(), i.rec()), KY_OK);
        EXPECT_EQ(+i.rec().otherObjectCnt, 2);
        EXPECT_EQ(+i.rec().validOtherObjectCnt, mode == KY_SCENE_MODE_DEFAULT ? 2 : 1) << mode;
        EXPECT_EQ(local.otherObjects[0].objectID, 31);
    }
}

TEST_F(DriverTest, OversizedListsAreReadOnlyWithinTheirSpace) {
    Start(KY_SCENE_MODE_DEFAULT);
    AlgoInput& in = frame.in();
    for (int i = 0; i < KY_MAX_ANIMAL; ++i) {
        in.object.animal[i] = BareAnimal(100 + i, i, B(860, 440, 1060, 640), kNoBox, true, false);
    }
    in.object.animalCnt = 1000;
    in.object.otherCnt = 1000;
    ASSERT_EQ(Run(), KY_OK);
    EXPECT_EQ(+rec().animalCnt, 1000);
    EXPECT_EQ(+rec().mainObjectCnt, KY_MAX_ANIMAL);
    EXPECT_EQ(+rec().otherObjectCnt, 1000);
    EXPECT_EQ(+rec().validOtherObjectCnt, KY_MAX_OTHER);
    EXPECT_EQ(+rec().maxObjectCls, KY_MAX_ANIMAL - 1);
}

TEST_F(DriverTest, SceneClassFromThePriorityMap) {
    Start(KY_SCENE_MODE_DEFAULT);
    fa.SetSceneThemeParams({{{121, 10}, {7, 3}, {8, 1}, {9, 20}}, {}, {}});
    AlgoInput& in = frame.in();
    in.scene.cnt = 3;
    in.scene.entry[0].label = 7;
    in.scene.entry[1].label = 8;
    in.scene.entry[2].label = 5;  // not in the map
    ASSERT_EQ(Run(), KY_OK);
    EXPECT_EQ(+rec().sceneCls, 8);
    in.scene.entry[1].label = 9;  // priority above that of 121
    ASSERT_EQ(Run(), KY_OK);
    EXPECT_EQ(+rec().sceneCls, 7);
    fa.SetSceneThemeParams({});
    ASSERT_EQ(Run(), KY_OK);
    EXPECT_EQ(+rec().sceneCls, 118);
}

TEST_F(DriverTest, SecondCallWritesTheSameResults) {
    Start(KY_SCENE_MODE_DEFAULT);
    AddPerson(MakePerson(1, B(300, 490, 400, 590), kNoBox, true, false));
    AddPerson(MakePerson(2, B(590, 480, 710, 600), B(500, 400, 800, 1000), true, true));
    AddPerson(MakePerson(3, kNoBox, B(0, 0, 400, 400), false, true));
    ASSERT_EQ(Run(), KY_OK);
    IntegrateInfo first;
    std::memcpy(&first, &rec(), sizeof(first));
    float* firstList = rec().confList;
    rec().confList = nullptr;
    ASSERT_EQ(fa.IntegrateInfoAssessment(frame.in(), rec()), KY_OK);
    EXPECT_NE(+rec().confList, nullptr);
    EXPECT_NE(+rec().confList, firstList);
    std::free(firstList);
    std::free(first.animalConfList);
    first.confList = rec().confList;
    first.animalConfList = rec().animalConfList;
    EXPECT_EQ(std::memcmp(&first, &rec(), sizeof(first)), 0);
    EXPECT_EQ(+rec().noValidNoMainCnt, rec().personCnt - rec().validPersonCnt);
}

}  // namespace
