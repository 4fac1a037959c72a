// What the compiler cannot check about the packed records. The header checks
// every record size and field offset at compile time (static_assert in C++
// and C11, a negative array size in C99), so nothing of that is repeated
// here; the C99 compile of the header is abi_c99.c (strict -std=c99
// -pedantic-errors, built into this test) and the example host.
// What runs here: hosts hand the records over as raw bytes, so the fields
// must hold little-endian two's-complement integers and IEEE-754 floats at
// their offsets, and C code must write the same bytes as C++ code.
#include <kyvora/kyvora.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "abi_c99.h"

namespace {

std::vector<uint8_t> BytesAt(const void* rec, size_t off, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(rec) + off;
    return std::vector<uint8_t>(b, b + n);
}

TEST(Abi, FieldsAreLittleEndianIeeeBytes) {
    auto in = std::make_unique<AlgoInput>();
    auto info = std::make_unique<IntegrateInfo>();
    std::memset(in.get(), 0, sizeof(AlgoInput));
    std::memset(info.get(), 0, sizeof(IntegrateInfo));
    in->exposureTime = 0x11223344;
    in->currentFrameTime = 0x0102030405060708LL;
    in->luxIndex = 1.0f;
    in->thumbnail = reinterpret_cast<uint8_t*>(0x1122334455667788ULL);
    info->faceScore = -2.5f;
    info->sceneCls = -2;
    using V = std::vector<uint8_t>;
    EXPECT_EQ(BytesAt(in.get(), offsetof(AlgoInput, exposureTime), 4), (V{0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(BytesAt(in.get(), offsetof(AlgoInput, currentFrameTime), 8),
              (V{0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(BytesAt(in.get(), offsetof(AlgoInput, luxIndex), 4), (V{0x00, 0x00, 0x80, 0x3F}));
    EXPECT_EQ(BytesAt(in.get(), offsetof(AlgoInput, thumbnail), 8),
              (V{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(BytesAt(info.get(), offsetof(IntegrateInfo, faceScore), 4), (V{0x00, 0x00, 0x20, 0xC0}));
    EXPECT_EQ(BytesAt(info.get(), offsetof(IntegrateInfo, sceneCls), 4), (V{0xFE, 0xFF, 0xFF, 0xFF}));
}

bool AllZero(const void* rec, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(rec);
    for (size_t i = 0; i < n; ++i) {
        if (b[i] != 0) return false;
    }
    return true;
}

// The C99 unit writes fields through its view of the records; C++ reads the
// same values at the same places, and nothing else of either record changed.
TEST(Abi, CAndCppSeeTheSameFields) {
    auto in = std::make_unique<AlgoInput>();
    auto info = std::make_unique<IntegrateInfo>();
    std::memset(in.get(), 0, sizeof(AlgoInput));
    std::memset(info.get(), 0, sizeof(IntegrateInfo));
    kyabi_c_fill(in.get(), info.get());
    const struct {
        int64_t got, want;
    } ints[] = {{in->isFrontCamera, 0xA5},
                {in->exposureTime, 0x11223344},
                {in->currentFrameTime, 0x0102030405060708LL},
                {in->scene.entry[4].label, 118},
                {info->sceneCls, 0x7F6E5D4C},
                {info->actionEntry[9].person.personID, -3}};
    for (const auto& c : ints) EXPECT_EQ(c.got, c.want);
    // Copied out first: the packed fields may not be bound to references.
    const struct {
        float got, want;
    } floats[] = {{in->luxIndex, 1.0f}, {in->object.person[9].bodyKPoints[13].conf, -2.0f}, {info->faceScore, 0.5f}};
    for (const auto& c : floats) EXPECT_EQ(c.got, c.want);
    in->isFrontCamera = 0;
    in->exposureTime = 0;
    in->currentFrameTime = 0;
    in->scene.entry[4].label = 0;
    in->luxIndex = 0.0f;
    in->object.person[9].bodyKPoints[13].conf = 0.0f;
    info->sceneCls = 0;
    info->faceScore = 0.0f;
    info->actionEntry[9].person.personID = 0;
    EXPECT_TRUE(AllZero(in.get(), sizeof(AlgoInput)));
    EXPECT_TRUE(AllZero(info.get(), sizeof(IntegrateInfo)));
}

}  // namespace
