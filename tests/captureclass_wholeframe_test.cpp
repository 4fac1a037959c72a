// One frame through KyAlgoIntegrateInfo, default capture mode, built-in
// parameters: every field the frame writes is checked against values worked
// out by hand from the frame below, and the host's fields are left alone.
//
// The frame (800 x 600, back camera, angle 0):
// - person 7: face (268,130)-(308,170), body (228,120)-(348,560), 14
//   confident key points of a full body whose head..elbow points average to
//   (288, 216), pose pitch 9, yaw -27, roll 0, smiling, eyes open;
// - person 9: a 10 x 10 face only, too small to be valid;
// - animal 50 (class 1): face (482,384)-(542,444), body (452,384)-(572,494),
//   symmetric face key points;
// - one person action (person 7; JUMP 0.8, TURNAROUND 0.6, class 0 0.1), one
//   animal action (animal 50; 0.75);
// - two other objects, scene labels 13, 16, 11, 12, 999;
// - luma 0 left of x = 400 and 200 from there on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <kyvora/kyvora.h>

#include "kyvora_host.h"
#include "support/LogCapture.h"
#include "support/Records.h"

namespace {

constexpr int32_t W = 800;
constexpr int32_t H = 600;

// Packed fields are read by value, never through a reference.
template <typename T>
T Get(T packedField) {
    return packedField;
}

KyPerson MainPerson() {
    KyPerson p;
    std::memset(&p, 0, sizeof(p));
    p.personID = 7;
    p.hasBody = 1;
    p.hasFace = 1;
    p.isSmile = 1;
    p.isOpenEye = 1;
    p.isDecorous = 0;  // mode 72 judges the pose itself
    p.faceClarity = 60.0f;
    p.smileScore = 0.9f;
    p.openEyeScore = 0.95f;
    p.decorousScore = 0.1f;
    p.faceArea = 1.0f;  // mode 72 replaces both areas
    p.bodyArea = 1.0f;
    p.pitch = 9;
    p.yaw = -27;
    p.roll = 0;
    p.faceBox = KyBox{268, 130, 308, 170, 41};
    p.bodyBox = KyBox{228, 120, 348, 560, 42};
    const float pts[KY_BODY_KPOINT_NUM][2] = {{288, 150}, {288, 180}, {258, 200}, {318, 200}, {248, 283},
                                              {328, 283}, {243, 330}, {333, 330}, {268, 350}, {308, 350},
                                              {268, 450}, {308, 450}, {268, 545}, {308, 545}};
    for (int k = 0; k < KY_BODY_KPOINT_NUM; ++k) p.bodyKPoints[k] = KyKeyPoint{pts[k][0], pts[k][1], 0.9f};
    return p;
}

KyAnimal MainAnimal() {
    KyAnimal a;
    std::memset(&a, 0, sizeof(a));
    a.objectID = 50;
    a.objectCls = 1;
    a.hasBody = 1;
    a.hasFace = 1;
    a.faceBox = KyBox{482, 384, 542, 444, 51};
    a.bodyBox = KyBox{452, 384, 572, 494, 52};
    a.keyPoints[0] = KyKeyPoint{497, 404, 0.9f};
    a.keyPoints[1] = KyKeyPoint{527, 404, 0.9f};
    a.keyPoints[2] = KyKeyPoint{512, 414, 0.9f};
    a.keyPoints[3] = KyKeyPoint{497, 424, 0.9f};
    a.keyPoints[4] = KyKeyPoint{527, 424, 0.9f};
    return a;
}

class WholeFrame : public ::testing::Test {
protected:
    void SetUp() override {
        kyvora_host_set_device_root("/nonexistent-kyvora-root");  // built-in parameters
        kytest::SetSwitchProps(false, false, false);
        ASSERT_EQ(KyAlgoInit(&handle, KY_SCENE_MODE_DEFAULT), KY_OK);

        AlgoInput& in = frame.in();
        for (int32_t y = 0; y < H; ++y) {
            for (int32_t x = 0; x < W; ++x) frame.luma[static_cast<size_t>(y * W + x)] = x < 400 ? 0 : 200;
        }
        in.isFrontCamera = 0;
        in.angle = 0;
        in.exposureTime = 10000;
        in.luxIndex = 99.9f;
        in.hostValue64 = 0x0102030405060708LL;
        in.currentFrameTime = 123456789012LL;
        in.frameTimeMs = 123456;
        in.hostValue32 = 0x1122334455667788LL;
        std::memcpy(in.hostWord, "\x01\x02\x03\x04", 4);
        in.isGyroMove = 0;
        in.clarity = 75.5f;
        in.symmetryScore = 60.5f;

        in.object.personCnt = 2;
        in.object.person[0] = MainPerson();
        KyPerson& q = in.object.person[1];
        q.personID = 9;
        q.hasFace = 1;
        q.isOpenEye = 0;
        q.faceBox = KyBox{700, 50, 710, 60, 0};

        in.object.animalCnt = 1;
        in.object.animal[0] = MainAnimal();

        in.object.otherCnt = 2;
        in.object.other[0].objectID = 60;
        in.object.other[0].box = KyBox{10, 10, 50, 50, 0};
        in.object.other[1].objectID = 61;
        in.object.other[1].box = KyBox{300, 300, 400, 400, 0};

        personConf = {0.1f, 0.8f, 0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.6f};
        in.action.isSport = 1;
        in.action.count = 1;
        in.action.entry[0].person = MainPerson();
        in.action.entry[0].person.bodyArea = 52800.0f;
        in.action.entry[0].clsNum = 8;
        in.action.entry[0].confList = personConf.data();
        in.action.entry[0].hasActionFace = 1;

        animalConf = {0.75f};
        in.animalAction.isAnimalSport = 1;
        in.animalAction.count = 1;
        in.animalAction.entry[0].animal = MainAnimal();
        in.animalAction.entry[0].clsNum = 1;
        in.animalAction.entry[0].confList = animalConf.data();

        in.scene.cnt = 5;
        const int32_t labels[5] = {13, 16, 11, 12, 999};
        for (int i = 0; i < 5; ++i) in.scene.entry[i].label = labels[i];

        // Host fields and fields no frame writes hold marks.
        IntegrateInfo& r = info.rec();
        r.isShutterLagFrame = 1;
        r.keepShutterLagRef = 1;
        r.validObjectCnt = 5;
        r.validNoMainObjectCnt = 6;
        r.noValidNoMainObjectCnt = 7;
        r.peopleSpread = 1.5f;
        r.cleared = 33;
        r.stdMultiPersonMass[0] = 9.0f;
        r.stdMultiPersonMass[1] = 9.0f;
        std::memset(r.reserved2, 0xA5, sizeof(r.reserved2));
        before = r;
        std::memcpy(inputBefore.data(), &in, sizeof(AlgoInput));
    }
    void TearDown() override {
        if (handle != nullptr) KyAlgoDeInit(handle);
        kyvora_host_set_device_root(nullptr);
    }

    void* handle = nullptr;
    kytest::Frame frame{W, H};
    kytest::Info info;
    IntegrateInfo before;
    std::vector<unsigned char> inputBefore = std::vector<unsigned char>(sizeof(AlgoInput));
    std::vector<float> personConf;
    std::vector<float> animalConf;
};

TEST_F(WholeFrame, EveryFieldAsWorkedOut) {
    ASSERT_EQ(KyAlgoIntegrateInfo(handle, &frame.in(), &info.rec()), KY_OK);
    const IntegrateInfo& r = info.rec();

    // The host's record is read only.
    EXPECT_EQ(std::memcmp(inputBefore.data(), &frame.in(), sizeof(AlgoInput)), 0);

    // Frame facts.
    EXPECT_EQ(Get(r.isFrontCamera), 0);
    EXPECT_EQ(Get(r.width), W);
    EXPECT_EQ(Get(r.height), H);
    EXPECT_EQ(Get(r.exposureTime), 10000);
    EXPECT_EQ(Get(r.luxIndex), 99);  // truncated
    EXPECT_EQ(Get(r.hostValue64), 0x0102030405060708LL);
    EXPECT_EQ(Get(r.currentFrameTime), 123456789012LL);
    EXPECT_EQ(Get(r.frameTimeMs), 123456);
    EXPECT_EQ(Get(r.hostValue32), 0x55667788);
    EXPECT_EQ(std::memcmp(r.hostWord, "\x01\x02\x03\x04", 4), 0);
    EXPECT_EQ(Get(r.isGyroMove), 0);
    EXPECT_EQ(Get(r.clarity), 75.5f);
    EXPECT_EQ(Get(r.symmetryScore), 60.5f);
    EXPECT_EQ(Get(r.isSymmetric), 1);  // 50 < 60.5
    EXPECT_EQ(Get(r.cleared), 0);
    EXPECT_EQ(Get(r.dumpImage), nullptr);

    // Hash: x0 = 160, cells 40 wide; cells 0..5 lie left of x = 400 (value
    // 0), cells 6..11 right of it (200); the mean is 100.
    int32_t hash[KY_AHASH_SIZE];
    std::memcpy(hash, r.aHash, sizeof(hash));
    for (int i = 0; i < 12; ++i) {
        for (int j = 0; j < 12; ++j) EXPECT_EQ(hash[i * 12 + j], j >= 6 ? 1 : 0) << i << "," << j;
    }

    // Counts: person 9 is not valid (face share 100 / 480000 < 0.00227).
    EXPECT_EQ(Get(r.personCnt), 2);
    EXPECT_EQ(Get(r.mainPersonCnt), 1);
    EXPECT_EQ(Get(r.validPersonCnt), 1);
    EXPECT_EQ(Get(r.validNoMainCnt), 0);
    EXPECT_EQ(Get(r.noValidNoMainCnt), 1);
    EXPECT_EQ(Get(r.mainPersonID), 7);
    EXPECT_EQ(Get(r.faceNum), 1);
    EXPECT_EQ(Get(r.mainFaceID), 7);
    EXPECT_EQ(Get(r.haveMainPeople), 1);
    EXPECT_EQ(Get(r.animalCnt), 1);
    EXPECT_EQ(Get(r.mainObjectCnt), 1);
    EXPECT_EQ(Get(r.maxObjectCls), 1);
    EXPECT_EQ(Get(r.otherObjectCnt), 2);
    EXPECT_EQ(Get(r.validOtherObjectCnt), 2);  // mode 72 accepts every other object

    // Face score: pose scores pitch 1 - 9/45, yaw (1 - 27/45) x 0.7 (outside
    // the positive range), roll 1; accepted, not positive. Base score =
    // decorous + smile 0.9 + open eyes 1.0; one face, weight 1; penalty 0.1
    // for the one person that is not valid.
    const float pitchScore = 1.0f - 9.0f / 45.0f;
    const float yawScore = (1.0f - 27.0f / 45.0f) * 0.7f;
    const float decorous = (pitchScore + yawScore + 1.0f) / 3.0f;
    const float base = decorous + (0.9f + 1.0f);
    EXPECT_FLOAT_EQ(Get(r.faceScore), base - 0.1f);
    EXPECT_EQ(Get(r.faceClarity), 60.0f);
    // Intimacy: face widths 40 + 60 over the distance of the face centres
    // (288,150) and (512,414); closeness is that distance.
    const double faceDist = std::sqrt(224.0 * 224.0 + 264.0 * 264.0);
    EXPECT_NEAR(Get(r.faceIntimacy), 100.0 / faceDist * 100.0, 1e-4);
    EXPECT_NEAR(Get(r.faceCloseness), faceDist, 1e-3);

    // Composition: person mass (288,216) (head..elbow points), animal mass
    // (512,414) (face centre); weights 1 and 52800 / 13200 = 4, divided by 2.
    // Interest points (288,216), (512,384) ...: person 0, animal 30/600.
    EXPECT_FLOAT_EQ(Get(r.interestPointsDis), (0.0f + 4.0f * 0.05f) / 2.0f);
    const double cP = std::sqrt(0.14 * 0.14 + 0.14 * 0.14);
    const double cA = std::sqrt(0.14 * 0.14 + 0.19 * 0.19);
    EXPECT_NEAR(Get(r.centerDis), (cP + 4.0 * cA) / 2.0, 1e-5);
    // Third lines y = 200, 400: person 16, animal 14.
    EXPECT_FLOAT_EQ(Get(r.thirdLinesDis), (16.0f + 4.0f * 14.0f) / 2.0f);
    // Diagonals: person on the main diagonal, animal |512*600 - 414*800| / 1000 = 24.
    EXPECT_FLOAT_EQ(Get(r.diagonalLinesDis), (0.0f + 4.0f * 24.0f) / 2.0f);
    EXPECT_NEAR(Get(r.objectPosCloseness), std::sqrt(224.0 * 224.0 + 198.0 * 198.0), 1e-3);
    // Two subjects: no spread, the pair is cleared.
    EXPECT_EQ(Get(r.stdMultiPersonMass[0]), 0.0f);
    EXPECT_EQ(Get(r.stdMultiPersonMass[1]), 0.0f);

    // Actions: class scores 0.1 (class 0, threshold 0), 0.8, 0 (0.2 < 0.7),
    // 0 ... 0.6 (TURNAROUND, threshold 0.5); JUMP is the choice.
    EXPECT_EQ(Get(r.isSport), 1);
    EXPECT_EQ(Get(r.actionPersonCnt), 1);
    EXPECT_EQ(Get(r.actionCls), 1);
    EXPECT_EQ(Get(r.actionScore), 0.8f);
    EXPECT_EQ(Get(r.actionFaceScore), 1.0f);
    EXPECT_EQ(Get(r.actionClsNum), 8);
    float* confList = Get(r.confList);
    ASSERT_NE(confList, nullptr);
    const float expectScores[8] = {0.1f, 0.8f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.6f};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(confList[k], expectScores[k]) << k;
    EXPECT_EQ(std::memcmp(r.actionEntry, frame.in().action.entry, sizeof(r.actionEntry)), 0);
    EXPECT_EQ(Get(r.isAnimalSport), 1);
    EXPECT_EQ(Get(r.actionAnimalCnt), 1);
    EXPECT_EQ(Get(r.actionAnimalScore), 0.75f);
    EXPECT_EQ(Get(r.actionAnimalClsNum), 1);
    float* animalConfList = Get(r.animalConfList);
    ASSERT_NE(animalConfList, nullptr);
    EXPECT_EQ(animalConfList[0], 0.75f);

    // Legality: a smiling, open-eyed, accepted single portrait; a full body
    // without truncation for JUMP and TURNAROUND; one person with a decorous
    // animal face; the animal faces keep clear of the edges.
    EXPECT_EQ(Get(r.isStaticPersonLegal), 1);
    EXPECT_EQ(Get(r.isActionPersonLegal), 1);
    EXPECT_EQ(Get(r.isGPForParentChildLegal), 0);
    EXPECT_EQ(Get(r.isGPForAnimalLegal), 1);
    EXPECT_EQ(Get(r.isStaticAnimalLegal), 0);
    EXPECT_EQ(Get(r.isActionAnimalLegal), 1);

    // Scene class: 121 gives 14; 13 (13), 16 (7), 11 (4); 12 ties at 4 and 999 is unknown.
    EXPECT_EQ(Get(r.sceneCls), 11);

    // Capture classes: legal JUMP -> 4; persons in action -> 1.
    EXPECT_EQ(Get(r.autoCls), KY_AUTO_CLS_ACTION_BASE + KY_ACTION_JUMP);
    EXPECT_EQ(Get(r.assistCls), KY_ASSIST_CLS_PERSONS_ACTION);
    EXPECT_EQ(Get(r.isTypicalScene), 1);

    // Host fields and reserved bytes are untouched.
    EXPECT_EQ(Get(r.isShutterLagFrame), 1);
    EXPECT_EQ(Get(r.keepShutterLagRef), 1);
    EXPECT_EQ(Get(r.validObjectCnt), 5);
    EXPECT_EQ(Get(r.validNoMainObjectCnt), 6);
    EXPECT_EQ(Get(r.noValidNoMainObjectCnt), 7);
    EXPECT_EQ(Get(r.peopleSpread), 1.5f);
    EXPECT_EQ(std::memcmp(r.reserved2, before.reserved2, sizeof(r.reserved2)), 0);
}

// The same frame again into the same record: the same answers and two new
// buffers; a later frame without actions keeps the sticky flags.
TEST_F(WholeFrame, RepeatAndStickyFlags) {
    ASSERT_EQ(KyAlgoIntegrateInfo(handle, &frame.in(), &info.rec()), KY_OK);
    IntegrateInfo first = info.rec();
    float* oldPerson = Get(info.rec().confList);
    float* oldAnimal = Get(info.rec().animalConfList);
    ASSERT_EQ(KyAlgoIntegrateInfo(handle, &frame.in(), &info.rec()), KY_OK);
    IntegrateInfo second = info.rec();
    std::free(oldPerson);
    std::free(oldAnimal);
    first.confList = nullptr;
    first.animalConfList = nullptr;
    second.confList = nullptr;
    second.animalConfList = nullptr;
    EXPECT_EQ(std::memcmp(&first, &second, sizeof(IntegrateInfo)), 0);

    // Next frame: no actions; the host frees its confidence lists.
    frame.in().action.isSport = 0;
    frame.in().animalAction.isAnimalSport = 0;
    personConf.assign(8, 0.0f);
    info.FreeBuffers();
    ASSERT_EQ(KyAlgoIntegrateInfo(handle, &frame.in(), &info.rec()), KY_OK);
    const IntegrateInfo& r = info.rec();
    EXPECT_EQ(Get(r.isSport), 1);
    EXPECT_EQ(Get(r.isAnimalSport), 1);
    EXPECT_EQ(Get(r.isTypicalScene), 1);
    // The action verdict still comes from the confidences of the action frame.
    EXPECT_EQ(Get(r.isActionPersonLegal), 1);
    EXPECT_EQ(Get(r.autoCls), KY_AUTO_CLS_ACTION_BASE + KY_ACTION_JUMP);
}

// A later action entry with fewer confidences than the parameter count is
// refused before any of its confidences is read; the frame fails.
TEST_F(WholeFrame, ShortListInALaterActionEntryFailsTheFrame) {
    AlgoInput& in = frame.in();
    std::vector<float> shortList = {0.1f, 0.9f, 0.0f, 0.0f, 0.0f};
    in.action.count = 2;
    in.action.entry[1].person = MainPerson();
    in.action.entry[1].clsNum = 5;
    in.action.entry[1].confList = shortList.data();
    kytest::LogCapture cap;
    EXPECT_EQ(KyAlgoIntegrateInfo(handle, &in, &info.rec()), KY_ERR_INPUT);
    EXPECT_TRUE(cap.HasLine("ActionInfoAssesmentForPerson", 674, ANDROID_LOG_ERROR,
                            "PersonScene ActionInfo input actionClsNum 5 Error (mActionClsNum 8)!"))
        << cap.Dump();
    EXPECT_TRUE(
        cap.HasLine("IntegrateInfoAssessment", 173, ANDROID_LOG_ERROR, "ActionInfo Assesment For Person Error."));
    EXPECT_EQ(Get(info.rec().actionPersonCnt), 0);  // the action fields were not written
    EXPECT_EQ(Get(info.rec().isSport), 0);
}

}  // namespace
