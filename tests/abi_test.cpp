// The packed records must match the host's layout byte for byte: write each
// field through the header's structs and read it back at its offset.
#include <kyvora/kyvora.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

template <typename T>
T ReadAt(const void* base, size_t off) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(base) + off, sizeof(T));
    return v;
}

struct InputCase {
    const char* name;
    size_t offset;
    std::function<void(AlgoInput&)> write;  // writes 0x5A5A... pattern value
    size_t size;
};

TEST(Abi, RecordSizes) {
    EXPECT_EQ(sizeof(AlgoInput), 22447u);
    EXPECT_EQ(sizeof(IntegrateInfo), 6075u);
    EXPECT_EQ(sizeof(ChooseResult), 8u);
    EXPECT_EQ(sizeof(KyPerson), 345u);
    EXPECT_EQ(sizeof(KyAnimal), 393u);
    EXPECT_EQ(sizeof(KyOtherObject), 148u);
    EXPECT_EQ(sizeof(KyPersonAction), 462u);
    EXPECT_EQ(sizeof(KyAnimalAction), 517u);
    EXPECT_EQ(sizeof(KySceneEntry), 136u);
}

// Each row writes one field with a distinctive value and checks that exactly
// its bytes at the documented offset changed.
TEST(Abi, AlgoInputFieldsAtTheirOffsets) {
    const int32_t v32 = 0x11223344;
    const int64_t v64 = 0x0102030405060708LL;
    std::vector<InputCase> cases = {
        {"isFrontCamera", 4, [](AlgoInput& r) { r.isFrontCamera = 0xA5; }, 1},
        {"angle", 5, [&](AlgoInput& r) { r.angle = v32; }, 4},
        {"exposureTime", 9, [&](AlgoInput& r) { r.exposureTime = v32; }, 4},
        {"luxIndex", 13, [](AlgoInput& r) { r.luxIndex = 12.5f; }, 4},
        {"hostValue64", 17, [&](AlgoInput& r) { r.hostValue64 = v64; }, 8},
        {"currentFrameTime", 25, [&](AlgoInput& r) { r.currentFrameTime = v64; }, 8},
        {"frameTimeMs", 33, [&](AlgoInput& r) { r.frameTimeMs = v64; }, 8},
        {"hostValue32", 41, [&](AlgoInput& r) { r.hostValue32 = v64; }, 8},
        {"hostWord", 49, [](AlgoInput& r) { std::memset(r.hostWord, 0xA5, 4); }, 4},
        {"thumbnail", 65, [](AlgoInput& r) { r.thumbnail = reinterpret_cast<uint8_t*>(0x1122334455667788ULL); }, 8},
        {"width", 81, [&](AlgoInput& r) { r.width = v32; }, 4},
        {"height", 85, [&](AlgoInput& r) { r.height = v32; }, 4},
        {"object.personCnt", 193, [&](AlgoInput& r) { r.object.personCnt = v32; }, 4},
        {"object.animalCnt", 201, [&](AlgoInput& r) { r.object.animalCnt = v32; }, 4},
        {"object.otherCnt", 205, [&](AlgoInput& r) { r.object.otherCnt = v32; }, 4},
        {"person[0].personID", 209, [&](AlgoInput& r) { r.object.person[0].personID = v32; }, 4},
        {"person[1].hasFace", 209 + 345 + 5, [](AlgoInput& r) { r.object.person[1].hasFace = 0xA5; }, 1},
        {"person[2].isDecorous", 209 + 690 + 9, [](AlgoInput& r) { r.object.person[2].isDecorous = 0xA5; }, 1},
        {"person[3].faceArea", 209 + 1035 + 29, [](AlgoInput& r) { r.object.person[3].faceArea = 3.0f; }, 4},
        {"person[4].roll", 209 + 1380 + 45, [&](AlgoInput& r) { r.object.person[4].roll = v32; }, 4},
        {"person[5].faceBox.x1", 209 + 1725 + 49, [&](AlgoInput& r) { r.object.person[5].faceBox.x1 = v32; }, 4},
        {"person[6].bodyBox.extra", 209 + 2070 + 69 + 16, [&](AlgoInput& r) { r.object.person[6].bodyBox.extra = v32; }, 4},
        {"person[9].bodyKPoints[13].conf", 209 + 3105 + 89 + 13 * 12 + 8,
         [](AlgoInput& r) { r.object.person[9].bodyKPoints[13].conf = 0.75f; }, 4},
        {"animal[0].objectCls", 5259 + 4, [&](AlgoInput& r) { r.object.animal[0].objectCls = v32; }, 4},
        {"animal[1].hasFace", 5259 + 393 + 9, [](AlgoInput& r) { r.object.animal[1].hasFace = 0xA5; }, 1},
        {"animal[2].faceBox.y2", 5259 + 786 + 17 + 12, [&](AlgoInput& r) { r.object.animal[2].faceBox.y2 = v32; }, 4},
        {"animal[9].keyPoints[4].y", 5259 + 3537 + 65 + 48 + 4, [](AlgoInput& r) { r.object.animal[9].keyPoints[4].y = 2.0f; }, 4},
        {"other[10].box.x2", 9189 + 1480 + 8 + 8, [&](AlgoInput& r) { r.object.other[10].box.x2 = v32; }, 4},
        {"isGyroMove", 10925, [](AlgoInput& r) { r.isGyroMove = 0xA5; }, 1},
        {"clarity", 10926, [](AlgoInput& r) { r.clarity = 70.5f; }, 4},
        {"symmetryScore", 10930, [](AlgoInput& r) { r.symmetryScore = 50.5f; }, 4},
        {"action.isSport", 11050, [](AlgoInput& r) { r.action.isSport = 0xA5; }, 1},
        {"action.count", 11059, [&](AlgoInput& r) { r.action.count = v32; }, 4},
        {"action.entry[1].clsNum", 11063 + 462 + 345, [&](AlgoInput& r) { r.action.entry[1].clsNum = v32; }, 4},
        {"action.entry[2].confList", 11063 + 924 + 349,
         [](AlgoInput& r) { r.action.entry[2].confList = reinterpret_cast<float*>(0x1122334455667788ULL); }, 8},
        {"action.entry[9].hasActionFace", 11063 + 4158 + 357, [](AlgoInput& r) { r.action.entry[9].hasActionFace = 0xA5; }, 1},
        {"animalAction.isAnimalSport", 15803, [](AlgoInput& r) { r.animalAction.isAnimalSport = 0xA5; }, 1},
        {"animalAction.count", 15812, [&](AlgoInput& r) { r.animalAction.count = v32; }, 4},
        {"animalAction.entry[3].clsNum", 15816 + 1551 + 393, [&](AlgoInput& r) { r.animalAction.entry[3].clsNum = v32; }, 4},
        {"animalAction.entry[9].confList", 15816 + 4653 + 397,
         [](AlgoInput& r) { r.animalAction.entry[9].confList = reinterpret_cast<float*>(0x1122334455667788ULL); }, 8},
        {"scene.cnt", 21471, [&](AlgoInput& r) { r.scene.cnt = static_cast<uint32_t>(v32); }, 4},
        {"scene.entry[4].label", 21475 + 544, [&](AlgoInput& r) { r.scene.entry[4].label = v32; }, 4},
    };
    for (const InputCase& c : cases) {
        auto rec = std::make_unique<AlgoInput>();
        std::memset(rec.get(), 0, sizeof(AlgoInput));
        c.write(*rec);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(rec.get());
        for (size_t i = 0; i < sizeof(AlgoInput); ++i) {
            bool inside = i >= c.offset && i < c.offset + c.size;
            if (!inside && bytes[i] != 0) {
                ADD_FAILURE() << c.name << ": byte " << i << " changed";
                break;
            }
        }
        bool any = false;
        for (size_t i = 0; i < c.size; ++i) any = any || bytes[c.offset + i] != 0;
        EXPECT_TRUE(any) << c.name << " not at offset " << c.offset;
    }
}

TEST(Abi, IntegrateInfoFieldsAtTheirOffsets) {
    auto rec = std::make_unique<IntegrateInfo>();
    std::memset(rec.get(), 0, sizeof(IntegrateInfo));
    rec->isShutterLagFrame = 1;
    rec->keepShutterLagRef = 2;
    rec->isFrontCamera = 3;
    rec->hostValue32 = 0x01020304;
    rec->width = 640;
    rec->height = 480;
    rec->exposureTime = 10101;
    rec->luxIndex = 310;
    rec->cleared = 77;
    rec->hostValue64 = 0x1122334455667788LL;
    rec->currentFrameTime = 123456789012345LL;
    rec->frameTimeMs = 987654321LL;
    rec->aHash[0] = 1;
    rec->aHash[143] = 1;
    rec->haveMainPeople = 1;
    rec->isSymmetric = 1;
    rec->isGyroMove = 1;
    rec->isSport = 1;
    rec->isAnimalSport = 1;
    rec->isActionPersonLegal = 1;
    rec->isStaticPersonLegal = 2;
    rec->isGPForParentChildLegal = 3;
    rec->isGPForAnimalLegal = 4;
    rec->isActionAnimalLegal = 5;
    rec->isStaticAnimalLegal = 6;
    rec->sceneCls = 118;
    rec->autoCls = 17;
    rec->assistCls = 3;
    rec->isTypicalScene = 1;
    rec->symmetryScore = 1.5f;
    rec->clarity = 2.5f;
    rec->personCnt = 7;
    rec->mainPersonCnt = 4;
    rec->validPersonCnt = 5;
    rec->validNoMainCnt = 6;
    rec->noValidNoMainCnt = 2;
    rec->mainPersonID = 42;
    rec->faceNum = 3;
    rec->mainFaceID = 43;
    rec->animalCnt = 9;
    rec->mainObjectCnt = 8;
    rec->validObjectCnt = 11;
    rec->validNoMainObjectCnt = 12;
    rec->noValidNoMainObjectCnt = 13;
    rec->otherObjectCnt = 10;
    rec->validOtherObjectCnt = 14;
    rec->maxObjectCls = 15;
    rec->faceScore = 3.5f;
    rec->faceClarity = 4.5f;
    rec->faceIntimacy = 5.5f;
    rec->faceCloseness = 6.5f;
    rec->interestPointsDis = 7.5f;
    rec->centerDis = 8.5f;
    rec->thirdLinesDis = 9.5f;
    rec->diagonalLinesDis = 10.5f;
    rec->objectPosCloseness = 11.5f;
    rec->stdMultiPersonMass[0] = 12.5f;
    rec->stdMultiPersonMass[1] = 13.5f;
    rec->peopleSpread = 14.5f;
    rec->actionPersonCnt = 16;
    rec->actionCls = 17;
    rec->actionScore = 15.5f;
    rec->actionFaceScore = 16.5f;
    rec->actionClsNum = 18;
    rec->actionEntry[9].person.personID = 19;
    rec->actionAnimalCnt = 20;
    rec->actionAnimalScore = 17.5f;
    rec->actionAnimalClsNum = 21;
    const void* b = rec.get();
    EXPECT_EQ(ReadAt<uint8_t>(b, 0), 1);
    EXPECT_EQ(ReadAt<uint8_t>(b, 1), 2);
    EXPECT_EQ(ReadAt<uint8_t>(b, 2), 3);
    EXPECT_EQ(ReadAt<int32_t>(b, 3), 0x01020304);
    EXPECT_EQ(ReadAt<int32_t>(b, 15), 640);
    EXPECT_EQ(ReadAt<int32_t>(b, 19), 480);
    EXPECT_EQ(ReadAt<int32_t>(b, 23), 10101);
    EXPECT_EQ(ReadAt<int32_t>(b, 27), 310);
    EXPECT_EQ(ReadAt<int32_t>(b, 31), 77);
    EXPECT_EQ(ReadAt<int64_t>(b, 43), 0x1122334455667788LL);
    EXPECT_EQ(ReadAt<int64_t>(b, 51), 123456789012345LL);
    EXPECT_EQ(ReadAt<int64_t>(b, 59), 987654321LL);
    EXPECT_EQ(ReadAt<int32_t>(b, 67), 1);
    EXPECT_EQ(ReadAt<int32_t>(b, 67 + 143 * 4), 1);
    for (size_t off = 771, v = 0; off <= 781; ++off, ++v) {
        const uint8_t expect[] = {1, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6};
        EXPECT_EQ(ReadAt<uint8_t>(b, off), expect[v]) << off;
    }
    EXPECT_EQ(ReadAt<int32_t>(b, 782), 118);
    EXPECT_EQ(ReadAt<int32_t>(b, 786), 17);
    EXPECT_EQ(ReadAt<int32_t>(b, 790), 3);
    EXPECT_EQ(ReadAt<uint8_t>(b, 794), 1);
    EXPECT_EQ(ReadAt<float>(b, 895), 1.5f);
    EXPECT_EQ(ReadAt<float>(b, 899), 2.5f);
    const std::pair<size_t, int32_t> ints[] = {
        {903, 7},   {907, 4},   {911, 5},   {915, 6},   {919, 2},   {923, 42},   {931, 3},
        {935, 43},  {1031, 9},  {1035, 8},  {1039, 11}, {1043, 12}, {1047, 13},  {1159, 10},
        {1163, 14}, {1287, 15}, {1407, 16}, {1411, 17}, {1423, 18}, {1435 + 9 * 462, 19},
        {6055, 20}, {6063, 21}};
    for (const auto& p : ints) EXPECT_EQ(ReadAt<int32_t>(b, p.first), p.second) << p.first;
    const std::pair<size_t, float> floats[] = {
        {1291, 3.5f},  {1295, 4.5f},  {1299, 5.5f},  {1303, 6.5f},  {1307, 7.5f},  {1311, 8.5f},
        {1315, 9.5f},  {1319, 10.5f}, {1323, 11.5f}, {1327, 12.5f}, {1331, 13.5f}, {1335, 14.5f},
        {1415, 15.5f}, {1419, 16.5f}, {6059, 17.5f}};
    for (const auto& p : floats) EXPECT_EQ(ReadAt<float>(b, p.first), p.second) << p.first;
    rec->dumpImage = reinterpret_cast<uint8_t*>(0x0102030405060708ULL);
    rec->confList = reinterpret_cast<float*>(0x1112131415161718ULL);
    rec->animalConfList = reinterpret_cast<float*>(0x2122232425262728ULL);
    EXPECT_EQ(ReadAt<uint64_t>(b, 35), 0x0102030405060708ULL);
    EXPECT_EQ(ReadAt<uint64_t>(b, 1427), 0x1112131415161718ULL);
    EXPECT_EQ(ReadAt<uint64_t>(b, 6067), 0x2122232425262728ULL);
}

}  // namespace
