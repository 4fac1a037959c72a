// The 12x12 average hash: region geometry, size checks, known patterns, and
// agreement with a plain per-pixel float32 version on random images,
// including cells whose sums pass 2^24.
#include <android/log.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <random>
#include <vector>

#include "engine/AverageHash.h"
#include "engine/Kyvora.h"
#include "support/LogCapture.h"

namespace {

using kyvora::AverageHash;
using kyvora::Kyvora;

// The hash exactly as defined: every cell summed pixel by pixel in float32,
// rows top to bottom and each row left to right. Cell values are returned
// through cells when given.
int32_t ReferenceHash(const uint8_t* src, int32_t width, int32_t height, int32_t* hash, int32_t* cells = nullptr) {
    if (src == nullptr || width < 12 || height < 12) return -1;
    const int32_t x0 = static_cast<int32_t>(static_cast<float>(width) * 0.2f);
    const int32_t y0 = static_cast<int32_t>(static_cast<float>(height) * 0.2f);
    const int32_t cw = static_cast<int32_t>(static_cast<float>(width) * 0.6f / 12.0f);
    const int32_t ch = static_cast<int32_t>(static_cast<float>(height) * 0.6f / 12.0f);
    for (int32_t i = 0; i < 12; ++i) {
        for (int32_t j = 0; j < 12; ++j) {
            float sum = 0.0f;
            for (int32_t y = y0 + i * ch; y <= y0 + (i + 1) * ch - 1; ++y) {
                for (int32_t x = x0 + j * cw; x <= x0 + (j + 1) * cw - 1; ++x) {
                    sum += src[static_cast<int64_t>(y) * width + x];
                }
            }
            hash[i * 12 + j] = static_cast<int32_t>(sum / (cw * ch));
        }
    }
    if (cells != nullptr) std::memcpy(cells, hash, 144 * sizeof(int32_t));
    float total = 0.0f;
    for (int32_t k = 0; k < 144; ++k) total += static_cast<float>(hash[k]);
    const double mean = total / 144.0;
    for (int32_t k = 0; k < 144; ++k) hash[k] = (static_cast<float>(hash[k]) > mean) ? 1 : 0;
    return 0;
}

std::vector<int32_t> Hash(const std::vector<uint8_t>& img, int32_t w, int32_t h) {
    std::vector<int32_t> out(144, -5);
    EXPECT_EQ(Kyvora::AHash12x12(img.data(), w, h, out.data()), 0) << w << "x" << h;
    return out;
}

TEST(AHash, GeometryOf240x120) {
    const AverageHash::Geometry g = AverageHash::GetGeometry(240, 120);
    EXPECT_EQ(g.x0, 48);
    EXPECT_EQ(g.y0, 24);
    EXPECT_EQ(g.cw, 12);
    EXPECT_EQ(g.ch, 6);
}

// One bright pixel on a black 240x120 image: inside the region it lifts
// exactly its own cell above the mean; outside it changes nothing.
TEST(AHash, RegionCoversColumns48To191AndRows24To95) {
    struct Case {
        int32_t x, y, bit;  // bit -1: no bit set
    };
    const Case cases[] = {
        {48, 24, 0},   {59, 29, 0},   {60, 24, 1},   {48, 30, 12},  {191, 95, 143},
        {180, 90, 143}, {179, 89, 130}, {47, 24, -1}, {48, 23, -1},  {192, 95, -1},
        {191, 96, -1}, {0, 0, -1},    {239, 119, -1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> img(240 * 120, 0);
        img[static_cast<size_t>(c.y) * 240 + c.x] = 255;
        const std::vector<int32_t> h = Hash(img, 240, 120);
        for (int32_t k = 0; k < 144; ++k) {
            EXPECT_EQ(h[k], k == c.bit ? 1 : 0) << "pixel (" << c.x << "," << c.y << ") cell " << k;
        }
    }
}

TEST(AHash, UniformImagesGiveAllZeroBits) {
    for (uint8_t fill : {0, 1, 128, 254, 255}) {
        for (auto size : {std::pair<int32_t, int32_t>{240, 120}, {20, 20}, {641, 479}}) {
            std::vector<uint8_t> img(static_cast<size_t>(size.first) * size.second, fill);
            const std::vector<int32_t> h = Hash(img, size.first, size.second);
            EXPECT_EQ(h, std::vector<int32_t>(144, 0)) << "fill " << int(fill);
        }
    }
}

// Cells painted with a pattern give the pattern's bits.
TEST(AHash, KnownPatternsGiveTheirBits) {
    const int32_t w = 240, h = 120;
    const AverageHash::Geometry g = AverageHash::GetGeometry(w, h);
    auto paint = [&](auto bright) {
        std::vector<uint8_t> img(static_cast<size_t>(w) * h, 90);
        for (int32_t i = 0; i < 12; ++i)
            for (int32_t j = 0; j < 12; ++j)
                for (int32_t y = 0; y < g.ch; ++y)
                    for (int32_t x = 0; x < g.cw; ++x)
                        img[static_cast<size_t>(g.y0 + i * g.ch + y) * w + g.x0 + j * g.cw + x] =
                            bright(i, j) ? 200 : 40;
        return img;
    };
    // Checkerboard, left half, a single cell, the main diagonal.
    const std::function<bool(int, int)> patterns[] = {
        [](int i, int j) { return ((i + j) & 1) == 0; },
        [](int, int j) { return j < 6; },
        [](int i, int j) { return i == 7 && j == 3; },
        [](int i, int j) { return i == j; },
    };
    for (const auto& p : patterns) {
        const std::vector<int32_t> bits = Hash(paint(p), w, h);
        for (int32_t i = 0; i < 12; ++i)
            for (int32_t j = 0; j < 12; ++j) EXPECT_EQ(bits[i * 12 + j], p(i, j) ? 1 : 0) << i << "," << j;
    }
}

// Below 20 pixels a side some cells would be empty: refused with line 535,
// hash untouched. 20 is the smallest accepted size.
TEST(AHash, SizeChecks) {
    struct Case {
        int32_t w, h, answer;
    };
    const Case cases[] = {{11, 100, -1}, {100, 11, -1}, {12, 12, -1}, {19, 100, -1}, {100, 19, -1},
                          {19, 19, -1},  {20, 20, 0},   {20, 100, 0}, {100, 20, 0},  {0, 0, -1},
                          {-20, 40, -1}, {40, -20, -1}};
    for (const Case& c : cases) {
        kytest::LogCapture cap;
        std::vector<uint8_t> img(c.w > 0 && c.h > 0 ? static_cast<size_t>(c.w) * c.h : 1, 77);
        std::vector<int32_t> out(144, 7);
        EXPECT_EQ(Kyvora::AHash12x12(img.data(), c.w, c.h, out.data()), c.answer) << c.w << "x" << c.h;
        if (c.answer == 0) {
            EXPECT_EQ(out, std::vector<int32_t>(144, 0));
            EXPECT_EQ(cap.Count(), 0u) << cap.Dump();
        } else {
            EXPECT_EQ(out, std::vector<int32_t>(144, 7)) << "a refused size leaves the hash untouched";
            const std::vector<kytest::LogLine> found = cap.FindLine("AHash12x12", 535, "error: param src ");
            ASSERT_EQ(found.size(), 1u) << cap.Dump();
            EXPECT_EQ(found[0].prio, ANDROID_LOG_ERROR);
            EXPECT_EQ(found[0].tag, "KyvoraAlgo");
            const std::string tail = ", width " + std::to_string(c.w) + ", height " + std::to_string(c.h) + ".";
            EXPECT_NE(found[0].msg.find(tail), std::string::npos) << found[0].msg;
        }
    }
}

TEST(AHash, NullSourceOrOutputIsRefused) {
    kytest::LogCapture cap;
    std::vector<int32_t> out(144, 7);
    EXPECT_EQ(Kyvora::AHash12x12(nullptr, 240, 120, out.data()), -1);
    EXPECT_EQ(out, std::vector<int32_t>(144, 7));
    EXPECT_TRUE(cap.HasLine("AHash12x12", 535, ANDROID_LOG_ERROR, "error: param src ")) << cap.Dump();
    std::vector<uint8_t> img(240 * 120, 1);
    EXPECT_EQ(Kyvora::AHash12x12(img.data(), 240, 120, nullptr), -1);
}

// Every usable size keeps its 12 x 12 cells inside the plane, and each
// refused size really has an empty cell or lies below 20.
TEST(AHash, UsableSizesKeepTheRegionInside) {
    for (int32_t s = 1; s <= 5000; ++s) {
        const AverageHash::Geometry g = AverageHash::GetGeometry(s, s);
        const bool usable = AverageHash::IsUsable(s, s);
        EXPECT_EQ(usable, s >= 20) << s;
        if (usable) {
            EXPECT_GE(g.cw, 1);
            EXPECT_LE(g.x0 + 12 * g.cw, s) << s;
        }
    }
    EXPECT_TRUE(AverageHash::IsUsable(INT32_MAX, 20));
    EXPECT_TRUE(AverageHash::IsUsable(20, INT32_MAX));
}

void ExpectMatchesReference(const std::vector<uint8_t>& img, int32_t w, int32_t h) {
    std::vector<int32_t> ref(144), refCells(144);
    ASSERT_EQ(ReferenceHash(img.data(), w, h, ref.data(), refCells.data()), 0);
    std::vector<int32_t> cells(144, -1);
    AverageHash::CellValues(img.data(), w, AverageHash::GetGeometry(w, h), cells.data());
    EXPECT_EQ(cells, refCells) << w << "x" << h;
    EXPECT_EQ(Hash(img, w, h), ref) << w << "x" << h;
}

// Random images with some structure (so bits are not coin flips of noise)
// at even, odd and large sizes.
TEST(AHash, MatchesThePerPixelFloatVersion) {
    std::mt19937 rng(1234);
    const std::pair<int32_t, int32_t> sizes[] = {{20, 20},   {21, 37},   {37, 21},    {240, 120},  {241, 121},
                                                 {640, 480}, {641, 479}, {333, 1001}, {1920, 1080}, {4000, 3000}};
    for (const auto& s : sizes) {
        for (int kind = 0; kind < 3; ++kind) {
            std::vector<uint8_t> img(static_cast<size_t>(s.first) * s.second);
            for (int32_t y = 0; y < s.second; ++y) {
                for (int32_t x = 0; x < s.first; ++x) {
                    const uint32_t noise = rng() & 0xff;
                    uint32_t v = noise;
                    if (kind == 1) v = (x * 255 / s.first + y * 64 / s.second + (noise & 31)) & 0xff;
                    if (kind == 2) v = ((x / 7 + y / 5) & 1) ? 200 + (noise & 15) : (noise & 63);
                    img[static_cast<size_t>(y) * s.first + x] = static_cast<uint8_t>(v);
                }
            }
            ExpectMatchesReference(img, s.first, s.second);
        }
    }
}

// Cells of 400 x 200 pixels (8000 x 4000 image): sums pass 2^24, where
// float32 addition rounds. A cell of 213s then sums to 17038768 instead of
// 17040000 and averages 212, like a cell of 212s (which stays exact). With
// 212 everywhere and 213 on the diagonal the float order gives a mean of
// exactly 212 and no bit set; exact integer averages would set the 12
// diagonal bits. So a shortcut without the fall-back fails here.
TEST(AHash, FallsBackToTheFloatOrderPast2To24) {
    const int32_t w = 8000, h = 4000;
    const AverageHash::Geometry g = AverageHash::GetGeometry(w, h);
    ASSERT_EQ(g.cw, 400);
    ASSERT_EQ(g.ch, 200);
    std::vector<uint8_t> img(static_cast<size_t>(w) * h, 212);
    for (int32_t i = 0; i < 12; ++i)
        for (int32_t y = 0; y < g.ch; ++y)
            std::memset(&img[static_cast<size_t>(g.y0 + i * g.ch + y) * w + g.x0 + i * g.cw], 213, g.cw);
    std::vector<int32_t> cells(144);
    AverageHash::CellValues(img.data(), w, g, cells.data());
    EXPECT_EQ(cells, std::vector<int32_t>(144, 212));
    EXPECT_EQ(Hash(img, w, h), std::vector<int32_t>(144, 0));
    ExpectMatchesReference(img, w, h);
}

// Noisy bright and grey cell columns with cells of 320 x 220 and 1200 x 60
// pixels, past 2^24 in the bright ones.
TEST(AHash, MatchesWhereCellSumsPass2To24) {
    std::mt19937 rng(99);
    const std::pair<int32_t, int32_t> sizes[] = {{6400, 4400}, {24000, 1200}};
    for (const auto& s : sizes) {
        const AverageHash::Geometry g = AverageHash::GetGeometry(s.first, s.second);
        ASSERT_GT(int64_t{g.cw} * g.ch * 250, int64_t{1} << 24);
        std::vector<uint8_t> img(static_cast<size_t>(s.first) * s.second);
        for (int32_t y = 0; y < s.second; ++y) {
            for (int32_t x = 0; x < s.first; ++x) {
                const bool bright = ((x - g.x0) / g.cw) % 2 == 0;
                img[static_cast<size_t>(y) * s.first + x] =
                    static_cast<uint8_t>(bright ? 250 + rng() % 6 : 100 + rng() % 50);
            }
        }
        ExpectMatchesReference(img, s.first, s.second);
    }
}

}  // namespace
