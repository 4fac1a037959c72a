// The face measures' fast forms against their straightforward versions
// (kept below), bit for bit: the composition face records the driver writes
// for the main animals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "assessment/FrameInfoAssessment.h"
#include "composition/FrameComposition.h"
#include "support/CommonInternalSwitch.h"
#include "support/Records.h"
#include "support/SampleFrames.h"

namespace {

using kyvora::FaceInfo;
using kyvora::FrameComposition;
using kyvora::ObjectInfo;

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

void SetDebugLines(bool on) { kyvora::GetCommonInternalSwitch().printLog.store(on ? 1 : 0); }

// Every field of two face records alike (the padding aside).
::testing::AssertionResult SameFace(const FaceInfo& a, const FaceInfo& b) {
    const bool same = a.faceID == b.faceID && a.hasFace == b.hasFace && a.isSmile == b.isSmile &&
                      a.isOpenEye == b.isOpenEye && a.isDecorous == b.isDecorous &&
                      a.isFacePosePositive == b.isFacePosePositive && a.isChild == b.isChild &&
                      SameBits(a.smileScore, b.smileScore) && SameBits(a.decorousScore, b.decorousScore) &&
                      SameBits(a.openEyeScore, b.openEyeScore) && SameBits(a.faceArea, b.faceArea) &&
                      SameBits(a.faceClarity, b.faceClarity) && a.faceWidth == b.faceWidth &&
                      SameBits(a.faceCenter[0], b.faceCenter[0]) && SameBits(a.faceCenter[1], b.faceCenter[1]) &&
                      std::memcmp(&a.faceBox, &b.faceBox, sizeof(KyBox)) == 0;
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "face " << a.faceID << " vs " << b.faceID;
}

// ---- the straightforward forms ---------------------------------------------

// The face record of a main animal: a fresh record with the animal's fields.
FaceInfo PlainAnimalFace(const ObjectInfo& a) {
    FaceInfo f{};
    f.faceID = a.objectID;
    f.hasFace = a.hasFace;
    f.isDecorous = a.isFaceDecorous;
    f.faceArea = a.faceArea;
    f.faceWidth = a.faceWidth;
    f.faceBox = a.faceBox;
    f.faceCenter[0] = static_cast<float>((static_cast<int64_t>(a.faceBox.x1) + a.faceBox.x2) / 2);
    f.faceCenter[1] = static_cast<float>((static_cast<int64_t>(a.faceBox.y1) + a.faceBox.y2) / 2);
    return f;
}

// ---- the tests ---------------------------------------------------------------

// Full frames with 0..10 main persons and 0..10 main animals, boxes moved at
// random, over composition records an earlier frame (here: any bytes) left:
// the main animals' face records are fresh records with their fields, with
// the debug lines on and off.
TEST(FaceMeasures, AnimalFaceRecordsAreFreshRecords) {
    std::unique_ptr<kysample::SampleFrame> f = kysample::MakeFullFrame(640, 480);
    kyvora::FrameInfoAssessment fa;
    ASSERT_EQ(fa.Init(KY_SCENE_MODE_DEFAULT), KY_OK);
    std::mt19937 rng(1501);
    auto input = std::make_unique<AlgoInput>();
    int animals = 0;
    for (int round = 0; round < 200; ++round) {
        std::memcpy(static_cast<void*>(input.get()), &f->in, sizeof(AlgoInput));
        AlgoInput& in = *input;
        in.object.personCnt = static_cast<int32_t>(rng() % (KY_MAX_PERSON + 1));
        in.object.animalCnt = (round == 0) ? KY_MAX_ANIMAL : static_cast<int32_t>(rng() % (KY_MAX_ANIMAL + 1));
        for (int32_t i = 0; i < KY_MAX_ANIMAL; ++i) {
            KyAnimal& a = in.object.animal[i];
            const int32_t dx = static_cast<int32_t>(rng() % 41) - 20;
            a.faceBox.x1 += dx;
            a.faceBox.x2 += dx + static_cast<int32_t>(rng() % 3);
            a.faceBox.y2 += static_cast<int32_t>(rng() % 3);
        }
        std::memset(static_cast<void*>(fa.compositionFaces), static_cast<int>(rng() & 0xFF),
                    sizeof(fa.compositionFaces));
        SetDebugLines(round % 4 == 0);
        kytest::Info info;
        const int32_t code = fa.IntegrateInfoAssessment(in, info.rec());
        SetDebugLines(false);
        ASSERT_EQ(code, KY_OK) << "round " << round;
        const int32_t fm = info.rec().faceNum;
        const int32_t j = info.rec().mainObjectCnt;
        for (int32_t i = 0; i < j; ++i) {
            ASSERT_TRUE(SameFace(fa.compositionFaces[fm + i], PlainAnimalFace(fa.mainAnimals[i])))
                << "round " << round << " animal " << i;
            animals += 1;
        }
    }
    EXPECT_GT(animals, 500);
}

}  // namespace
