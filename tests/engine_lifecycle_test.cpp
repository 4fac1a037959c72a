// Engine start-up without a configuration file, and the hand-over of a
// loaded parameter set to every consumer.
#include "engine/Kyvora.h"

#include <android/log.h>
#include <gtest/gtest.h>

#include "kyvora_host.h"
#include "records/LabelTables.h"
#include "support/LogCapture.h"

namespace {

using kyvora::Kyvora;

// Drives the engine through start-up and parameter distribution, then reads its public members to
// see where the values landed. One path calls Init with no configuration file to open and expects
// success on built-in defaults; another fills the engine's own parameter group by hand and calls
// GetKYXMLConfigParams directly, without Init. In both, values start in mParamConfig and end up in
// the engine's fields, the frame assessment with its nested composition, and the compare stage.
// The last test pins the sizes of the built-in tables that supply the default maps.
TEST(EngineLifecycle, StartsOnDefaultsWithoutAFile) {
    kyvora_host_set_device_root("/nonexistent-kyvora-root");
    // The capture has to exist before Init runs, since the lines examined below are logged during
    // that call.
    kytest::LogCapture cap;
    Kyvora k;
    ASSERT_EQ(k.Init(KY_SCENE_MODE_DEFAULT), KY_OK);
    std::vector<kytest::LogLine> lines = cap.Lines();
    // lines.size() stands for "not found", as no valid index can equal it; the ASSERT_LT checks
    // below rely on that.
    size_t fallback = lines.size(), version = lines.size(), path = lines.size();
    using kytest::LogCapture;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The whole message is compared, prefix included, so changing the function name or number
        // given to LinePrefix, or the wording, leaves fallback at its not-found value.
        if (lines[i].msg == LogCapture::LinePrefix("GetKYXMLConfigParams", 96) +
                                "Kyvora Read XMLConfig Params Failure, Use Ordinary Params.") {
            fallback = i;
            EXPECT_EQ(lines[i].prio, ANDROID_LOG_ERROR);
            EXPECT_EQ(lines[i].tag, "KyvoraAlgo");
        }
        if (lines[i].msg == LogCapture::LinePrefix("Init", 45) + "Kyvora Version VERSION v3.0.5.") version = i;
        if (lines[i].msg.find("KYConfig_AC.xml") != std::string::npos) path = i;
    }
    ASSERT_LT(fallback, lines.size()) << cap.Dump();
    ASSERT_LT(version, lines.size()) << cap.Dump();
    // Order matters here: the fallback to ordinary parameters must be logged before the version
    // line.
    EXPECT_LT(fallback, version);
    ASSERT_LT(path, lines.size());
    EXPECT_NE(lines[path].msg.find("/nonexistent-kyvora-root/odm/etc/camera/semanticEngine/Kyvora/"), std::string::npos)
        << "the logged path is the one opened";
    // A missing file still leaves the group initialised; only isLoaded tells defaults from values
    // read out of a file.
    EXPECT_EQ(k.mParamConfig.isInit, 1);
    EXPECT_EQ(k.mParamConfig.isLoaded, 0);

    // Defaults everywhere, maps from the built-in tables.
    EXPECT_EQ(k.mSimTimeMin, 500);
    EXPECT_EQ(k.mSimTimeMax, 10000);
    EXPECT_EQ(k.mHammingDisThd, 40);
    EXPECT_EQ(k.mSimilarThd, 0.8f);
    EXPECT_EQ(k.mShutterLagCls, 4);
    EXPECT_EQ(k.mFrameInfoAssessment.mParams.actionClsNum, 8);
    EXPECT_EQ(k.mFrameInfoAssessment.actionConfThd.conf[3], 0.9f);
    EXPECT_EQ(k.mFrameInfoAssessment.animalActionConfThd.conf[0], 0.7f);
    EXPECT_EQ(k.mFrameInfoAssessment.personFaceRatioMax, 0.25f);
    // The roll centres hold the negated base angles, so a base of 90 gives -90, while the 270 base
    // below is checked unnegated in the copied parameters.
    EXPECT_EQ(k.mFrameInfoAssessment.frameComposition.mRollCentre90, -90);
    EXPECT_EQ(k.mFrameInfoAssessment.frameComposition.mRollCentre180, -180);
    EXPECT_EQ(k.mFrameInfoAssessment.frameComposition.mParams.facePoseRollBase270, 90);
    EXPECT_EQ(k.mIntegrateInfoCompare.mParams.closenessThd, 350);
    EXPECT_EQ(k.mIntegrateInfoCompare.mParams.clarityThdBack, 60.0f);
    EXPECT_EQ(k.mFrameInfoAssessment.mSceneMaps.sceneCategoryPriority, kyvora::LabelTables::DefaultScenePriority());
    EXPECT_EQ(k.mIntegrateInfoCompare.mSceneMaps.captureCapability, kyvora::LabelTables::DefaultCaptureCapability());
    EXPECT_EQ(k.mIntegrateInfoCompare.mSceneMaps.themeCategoryPriority, kyvora::LabelTables::DefaultThemePriority());
    EXPECT_EQ(k.DeInit(), KY_OK);
    // Undoes the root override so that later tests in the same process do not inherit it.
    kyvora_host_set_device_root(nullptr);
}

TEST(EngineLifecycle, NonDefaultModeChoosesTheNNFile) {
    kytest::LogCapture cap;
    Kyvora k;
    ASSERT_EQ(k.Init(0), KY_OK);
    // Only the file name in the log is checked, so the test does not depend on whether that file
    // exists.
    EXPECT_TRUE(cap.Has("KYConfig_NN.xml")) << cap.Dump();
    EXPECT_EQ(k.mCameraSceneMode, 0);
}

TEST(EngineLifecycle, LoadedParametersReachEveryConsumer) {
    Kyvora k;
    // A reference, so each assignment below writes into the engine's own group rather than a copy.
    kyvora::KYParamConfig& c = k.mParamConfig;
    c.basicParams = kyvora::DefaultBasicParams();
    c.basicParams.simTimeMin = -7;  // sign-extended into the 64-bit copy
    c.basicParams.hammingDisThd = 33;
    c.basicParams.symmetryScoreThd = 12.5f;
    c.integrateInfoParams = kyvora::DefaultIntegrateInfoAlgoParams();
    // With a count of 3, only confidence entries 0 to 2 are taken from the list filled below.
    c.integrateInfoParams.actionClsNum = 3;
    c.integrateInfoParams.effectivePersonFaceRatioMaxFront = 0.75f;
    c.integrateInfoParams.facePoseRollBase90 = 80;
    c.integrateInfoParams.facePoseRollBase180 = 170;
    c.integrateInfoParams.facePoseRollBase270 = 100;
    c.integrateInfoParams.smileConf = 0.6f;
    c.frameChooseCompParams = kyvora::DefaultFrameChooseCompAlgoParams();
    c.frameChooseCompParams.closenessThd = 123;
    c.frameChooseCompParams.sceneClarityWeight = 0.25f;
    for (int i = 0; i < kyvora::kConfListSize; ++i) c.confList.conf[i] = 0.11f * static_cast<float>(i);
    c.animalConfList = kyvora::DefaultAnimalActionConfList();
    // One-entry maps differ in size from the built-in tables, so a default left in place or merged
    // in would fail the equality checks.
    c.sceneThemeMaps.sceneCategoryPriority = {{8, 1}};
    c.sceneThemeMaps.captureCapability = {{8, 1}};
    c.sceneThemeMaps.themeCategoryPriority = {{122, 2}};
    // Both flags are set before the call, marking the hand-filled group as initialised and loaded,
    // so the values assigned above are the ones handed out.
    c.isInit = 1;
    c.isLoaded = 1;
    k.GetKYXMLConfigParams();

    EXPECT_EQ(k.mSimTimeMin, -7);
    EXPECT_EQ(k.mHammingDisThd, 33);
    EXPECT_EQ(k.mSymmetryScoreThd, 12.5f);
    // This weight comes from frameChooseCompParams and has two destinations: the engine's own
    // field here and the compare stage's parameters further down.
    EXPECT_EQ(k.mSceneClarityWeight, 0.25f);
    const kyvora::FrameInfoAssessment& a = k.mFrameInfoAssessment;
    EXPECT_EQ(a.mParams.actionClsNum, 3);
    EXPECT_EQ(a.mParams.effectivePersonFaceRatioMaxFront, 0.75f);
    EXPECT_EQ(a.mParams.smileConf, 0.6f);
    // Exact equality holds because doubling 0.11f only changes its exponent, giving 0.22f; entry 3
    // would read about 0.33 if it were copied too.
    EXPECT_EQ(a.actionConfThd.conf[2], 0.22f) << "entries below the count come from the file";
    EXPECT_EQ(a.actionConfThd.conf[3], 0.9f) << "later entries keep their defaults";
    EXPECT_EQ(a.actionConfThd.conf[8], 0.9f);
    EXPECT_EQ(a.frameComposition.mRollCentre90, -80);
    EXPECT_EQ(a.frameComposition.mRollCentre180, -170);
    EXPECT_EQ(a.frameComposition.mParams.facePoseRollBase270, 100);
    EXPECT_EQ(a.frameComposition.mParams.smileConf, 0.6f);
    EXPECT_EQ(k.mIntegrateInfoCompare.mParams.closenessThd, 123);
    EXPECT_EQ(k.mIntegrateInfoCompare.mParams.sceneClarityWeight, 0.25f);
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping
    // and would split the macro arguments at the comma in {8, 1}.
    EXPECT_EQ(a.mSceneMaps.sceneCategoryPriority, (kyvora::CategoryMap{{8, 1}}));
    EXPECT_EQ(a.mSceneMaps.themeCategoryPriority, (kyvora::CategoryMap{{122, 2}}));
    EXPECT_EQ(k.mIntegrateInfoCompare.mSceneMaps.sceneCategoryPriority, (kyvora::CategoryMap{{8, 1}}));
}

TEST(LabelTablesTest, Sizes) {
    EXPECT_EQ(kyvora::LabelTables::SceneLabels().size(), 33u);
    EXPECT_EQ(kyvora::LabelTables::ThemeLabels().size(), 14u);
    EXPECT_EQ(kyvora::LabelTables::DefaultScenePriority().size(), 21u);
    EXPECT_EQ(kyvora::LabelTables::DefaultCaptureCapability().size(), 17u);
    EXPECT_EQ(kyvora::LabelTables::DefaultThemePriority().size(), 11u);
    EXPECT_EQ(kyvora::LabelTables::DefaultScenePriority().count(111), 0u);
    // at() throws if 18 is absent, so a missing label fails the test instead of yielding an empty
    // string.
    EXPECT_EQ(kyvora::LabelTables::SceneLabels().at(18), "oldBuildings");
}

}  // namespace
