// Every cell-sum kernel of the average hash that this machine runs (the
// vector ones and the portable one) against a plain transcription of the
// hash: each cell summed pixel by pixel in float32, rows top to bottom, each
// row left to right. Random and adversarial images, sizes from 20 to 2000
// with odd widths, and cells whose sums pass 2^24. Each image lives in a
// buffer of exactly its size, so a read past the plane shows under the
// address sanitizer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/AverageHash.h"
#include "engine/CellQuotient.h"

namespace {

using kyvora::AverageHash;
using Kernel = AverageHash::Kernel;

// The 144 cell values exactly as defined.
std::vector<int32_t> ReferenceCells(const std::vector<uint8_t>& img, int32_t width, int32_t height) {
    const int32_t x0 = static_cast<int32_t>(static_cast<float>(width) * 0.2f);
    const int32_t y0 = static_cast<int32_t>(static_cast<float>(height) * 0.2f);
    const int32_t cw = static_cast<int32_t>(static_cast<float>(width) * 0.6f / 12.0f);
    const int32_t ch = static_cast<int32_t>(static_cast<float>(height) * 0.6f / 12.0f);
    std::vector<int32_t> cells(144);
    for (int32_t i = 0; i < 12; ++i) {
        for (int32_t j = 0; j < 12; ++j) {
            float sum = 0.0f;
            for (int32_t y = y0 + i * ch; y <= y0 + (i + 1) * ch - 1; ++y) {
                for (int32_t x = x0 + j * cw; x <= x0 + (j + 1) * cw - 1; ++x) {
                    sum += img[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
                }
            }
            cells[static_cast<size_t>(i * 12 + j)] = static_cast<int32_t>(sum / (cw * ch));
        }
    }
    return cells;
}

std::vector<int32_t> ReferenceBits(const std::vector<int32_t>& cells) {
    float total = 0.0f;
    for (int32_t v : cells) total += static_cast<float>(v);
    const double mean = total / 144.0;
    std::vector<int32_t> bits(144);
    for (size_t k = 0; k < 144; ++k) bits[k] = (static_cast<float>(cells[k]) > mean) ? 1 : 0;
    return bits;
}

std::vector<Kernel> AvailableKernels() {
    std::vector<Kernel> out;
    for (int32_t k = 0; k < AverageHash::kKernelCount; ++k) {
        if (AverageHash::KernelAvailable(static_cast<Kernel>(k))) out.push_back(static_cast<Kernel>(k));
    }
    return out;
}

void ExpectAllKernelsMatch(const std::vector<uint8_t>& img, int32_t w, int32_t h, const std::string& what) {
    ASSERT_EQ(img.size(), static_cast<size_t>(w) * static_cast<size_t>(h));
    ASSERT_TRUE(AverageHash::IsUsable(w, h)) << w << "x" << h;
    const AverageHash::Geometry g = AverageHash::GetGeometry(w, h);
    const std::vector<int32_t> want = ReferenceCells(img, w, h);
    for (Kernel k : AvailableKernels()) {
        std::vector<int32_t> cells(144, -7);
        AverageHash::CellValuesWith(k, img.data(), w, g, cells.data());
        EXPECT_EQ(cells, want) << AverageHash::KernelName(k) << " " << what << " " << w << "x" << h;
        std::vector<int32_t> bits(144, -7);
        ASSERT_TRUE(AverageHash::ComputeWith(k, img.data(), w, h, bits.data()));
        EXPECT_EQ(bits, ReferenceBits(want)) << AverageHash::KernelName(k) << " " << what << " " << w << "x" << h;
    }
    std::vector<int32_t> hash(144, -7);
    ASSERT_TRUE(AverageHash::Compute(img.data(), w, h, hash.data()));
    EXPECT_EQ(hash, ReferenceBits(want)) << what << " " << w << "x" << h;
}

// Image contents that each aim at one way a kernel can go wrong.
enum class Fill { kNoise, kMax, kCellEdges, kBrightOutside, kLastRegionByte, kStripes };

std::vector<uint8_t> MakeImage(Fill fill, int32_t w, int32_t h, std::mt19937& rng) {
    const AverageHash::Geometry g = AverageHash::GetGeometry(w, h);
    const int32_t x1 = g.x0 + 12 * g.cw;
    const int32_t y1 = g.y0 + 12 * g.ch;
    std::vector<uint8_t> img(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const bool inside = x >= g.x0 && x < x1 && y >= g.y0 && y < y1;
            const int32_t cx = inside ? (x - g.x0) % g.cw : -1;
            uint32_t v = 0;
            switch (fill) {
                case Fill::kNoise:
                    v = rng() & 0xffu;
                    break;
                case Fill::kMax:  // the largest sums
                    v = 255;
                    break;
                case Fill::kCellEdges:  // a masked load one byte off moves a whole column of 255s
                    v = (cx == 0 || cx == g.cw - 1) ? 255u - static_cast<uint32_t>((x - g.x0) / g.cw) * 9u : 3u;
                    break;
                case Fill::kBrightOutside:  // a pixel read from outside the region shows at once
                    v = inside ? (rng() & 0x3fu) : 255u;
                    break;
                case Fill::kLastRegionByte:  // the moved-back last piece
                    v = (x == x1 - 1 && y % 3 == 0) ? 255u : (inside ? 1u : 200u);
                    break;
                case Fill::kStripes:
                    v = ((x / 3 + y / 2) & 1) ? 240u + (rng() & 15u) : (rng() & 31u);
                    break;
            }
            img[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = static_cast<uint8_t>(v);
        }
    }
    return img;
}

const Fill kFills[] = {Fill::kNoise,         Fill::kMax,            Fill::kCellEdges,
                       Fill::kBrightOutside, Fill::kLastRegionByte, Fill::kStripes};

TEST(AHashKernels, TheMachinesKernelsAreOffered) {
    const std::vector<Kernel> kernels = AvailableKernels();
    ASSERT_FALSE(kernels.empty());
    EXPECT_EQ(kernels.front(), Kernel::kPortable);
#if defined(__x86_64__)
    EXPECT_TRUE(AverageHash::KernelAvailable(Kernel::kSse2));
    EXPECT_FALSE(AverageHash::KernelAvailable(Kernel::kNeon));
#elif defined(__aarch64__)
    EXPECT_TRUE(AverageHash::KernelAvailable(Kernel::kNeon));
    EXPECT_FALSE(AverageHash::KernelAvailable(Kernel::kSse2));
    EXPECT_FALSE(AverageHash::KernelAvailable(Kernel::kAvx2));
#endif
    // The chosen kernel is the last (fastest) one offered.
    EXPECT_EQ(AverageHash::BestKernel(), kernels.back());
    for (Kernel k : kernels) std::printf("kernel %s\n", AverageHash::KernelName(k));
}

// Chosen sizes: cells of one and two pixels (region rows narrower than one
// vector), widths just past one and two vectors, odd widths and heights,
// the common frame sizes and the extremes of the range.
TEST(AHashKernels, MatchTheFormulaOnChosenSizes) {
    const std::pair<int32_t, int32_t> sizes[] = {
        {20, 20},    {39, 21},    {40, 41},    {53, 20},    {59, 33},   {60, 60},    {79, 23},
        {99, 77},    {101, 2000}, {241, 121},  {333, 1001}, {640, 480}, {641, 479},  {1001, 999},
        {1279, 721}, {1920, 1080}, {1999, 20}, {20, 1999},  {2000, 2000}};
    std::mt19937 rng(20240611);
    for (const auto& s : sizes) {
        for (Fill f : kFills) {
            ExpectAllKernelsMatch(MakeImage(f, s.first, s.second, rng), s.first, s.second,
                                  "fill " + std::to_string(static_cast<int>(f)));
        }
    }
}

TEST(AHashKernels, MatchTheFormulaOnRandomSizes) {
    std::mt19937 rng(77);
    std::uniform_int_distribution<int32_t> side(20, 2000);
    for (int n = 0; n < 24; ++n) {
        int32_t w = side(rng);
        const int32_t h = side(rng);
        if (n % 2 == 0) w |= 1;  // odd rows: every load unaligned against the rows below
        if (w > 2000) w -= 2;
        const Fill f = kFills[static_cast<size_t>(n) % (sizeof(kFills) / sizeof(kFills[0]))];
        ExpectAllKernelsMatch(MakeImage(f, w, h, rng), w, h, "random size, fill " + std::to_string(static_cast<int>(f)));
    }
}

// Cells of 270 x 270 and 1350 x 54 pixels: a cell of bright pixels sums past
// 2^24, where the float32 order of the formula rounds and the kernels' exact
// integer sums must not be used. The dark cells stay below and keep the
// integer sums.
TEST(AHashKernels, MatchTheFormulaWhereCellSumsPass2To24) {
    std::mt19937 rng(5);
    const std::pair<int32_t, int32_t> sizes[] = {{5400, 5400}, {27001, 1080}};
    for (const auto& s : sizes) {
        const AverageHash::Geometry g = AverageHash::GetGeometry(s.first, s.second);
        ASSERT_GT(int64_t{g.cw} * g.ch * 240, int64_t{1} << 24) << s.first;
        std::vector<uint8_t> img(static_cast<size_t>(s.first) * static_cast<size_t>(s.second));
        for (int32_t y = 0; y < s.second; ++y) {
            for (int32_t x = 0; x < s.first; ++x) {
                const int32_t cell = (x - g.x0) / g.cw + (y - g.y0) / g.ch;
                const uint32_t r = rng();
                img[static_cast<size_t>(y) * static_cast<size_t>(s.first) + static_cast<size_t>(x)] =
                    static_cast<uint8_t>(cell % 3 == 0 ? 100u + (r & 63u) : 240u + (r & 15u));
            }
        }
        ExpectAllKernelsMatch(img, s.first, s.second, "past 2^24");
    }
}

// Cells whose float32 order sum leaves the exact sum by more than one unit
// of the average: 255s up to 2^24 - 1, one 1 to reach 2^24 exactly, then 3s,
// each of which the float32 sum rounds up to 4 (ties to even). One cell of
// plain value v, the exact average of the others, makes their bits depend on
// whether that rounding is followed.
TEST(AHashKernels, FloatOrderDecidesCellsPast2To24) {
    constexpr int32_t kSide = 6020;
    const AverageHash::Geometry g = AverageHash::GetGeometry(kSide, kSide);
    const int64_t area = int64_t{g.cw} * g.ch;
    const int64_t threes = area - 65794;
    const int32_t exact = static_cast<int32_t>(((int64_t{1} << 24) + 3 * threes) / area);
    std::vector<uint8_t> img(static_cast<size_t>(kSide) * kSide, 7);
    for (int32_t y = g.y0; y < g.y0 + 12 * g.ch; ++y) {
        for (int32_t x = g.x0; x < g.x0 + 12 * g.cw; ++x) {
            const int32_t cell = (y - g.y0) / g.ch * 12 + (x - g.x0) / g.cw;
            const int64_t t = int64_t{(y - g.y0) % g.ch} * g.cw + (x - g.x0) % g.cw;
            const uint8_t v = cell == 77 ? static_cast<uint8_t>(exact) : t < 65793 ? 255 : t == 65793 ? 1 : 3;
            img[static_cast<size_t>(y) * kSide + static_cast<size_t>(x)] = v;
        }
    }
    const std::vector<int32_t> cells = ReferenceCells(img, kSide, kSide);
    ASSERT_EQ(cells[77], exact);
    ASSERT_GT(cells[0], exact) << "the float32 order must change the average here";
    ExpectAllKernelsMatch(img, kSide, kSide, "float order past 2^24");
}

// The bits from any 144 values against the float32 mean of the formula:
// byte averages (the integer shortcut) with totals on and off multiples of
// 144, and values a cell can never hold (the float way).
TEST(AHashKernels, BitsMatchTheFloatMean) {
    std::mt19937 rng(3);
    std::vector<std::vector<int32_t>> cases;
    cases.push_back(std::vector<int32_t>(144, 0));
    cases.push_back(std::vector<int32_t>(144, 255));
    std::vector<int32_t> onMean(144, 10);
    onMean[0] = 154;  // total 144 * 11: cells of 11 would be on the mean
    for (size_t k = 1; k < 144; k += 2) onMean[k] = 12;
    onMean[2] = 11;
    cases.push_back(onMean);
    for (int n = 0; n < 200; ++n) {
        std::vector<int32_t> c(144);
        const uint32_t range = (n % 4 == 0) ? 2u : (n % 4 == 1) ? 256u : (n % 4 == 2) ? 65536u : 0u;
        for (int32_t& v : c) v = range ? static_cast<int32_t>(rng() % range) : static_cast<int32_t>(rng());
        if (n % 7 == 0) c[static_cast<size_t>(n) % 144] = -1 - static_cast<int32_t>(rng() % 100);
        if (n % 11 == 0) c[static_cast<size_t>(n) % 144] = 65536;
        cases.push_back(c);
    }
    for (const std::vector<int32_t>& c : cases) {
        std::vector<int32_t> bits(144, -7);
        AverageHash::Bits(c.data(), bits.data());
        EXPECT_EQ(bits, ReferenceBits(c));
    }
}


// The multiply-and-shift cell value against the formula's float quotient,
// (int)((float)s / (float)a), for sums below 2^24: every area up to 4096
// and areas around powers of two and up to 2^24 and past it, each with the
// sums around several multiples of the area (where a rounding float
// quotient would reach the next integer), the largest sums, and random ones.
TEST(AHashKernels, CellQuotientIsTheFloatQuotient) {
    constexpr int64_t kTop = int64_t{1} << 24;
    std::vector<int64_t> areas;
    for (int64_t a = 1; a <= 4096; ++a) areas.push_back(a);
    for (int e = 12; e <= 25; ++e) {
        for (int64_t d = -3; d <= 3; ++d) areas.push_back((int64_t{1} << e) + d);
    }
    std::mt19937_64 rng(11);
    for (int n = 0; n < 400; ++n) areas.push_back(1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(kTop + 100)));
    for (const int64_t a : areas) {
        const kyvora::CellQuotient q = kyvora::CellQuotientFor(a);
        std::vector<int64_t> sums = {0, 1, kTop - 1, kTop - 2, kTop - a, kTop - a - 1};
        for (const int64_t k : {int64_t{1}, int64_t{2}, int64_t{3}, int64_t{127}, int64_t{255}, kTop / a, kTop / a - 1}) {
            for (int64_t d = -2; d <= 2; ++d) sums.push_back(k * a + d);
        }
        for (int n = 0; n < 16; ++n) sums.push_back(static_cast<int64_t>(rng() % static_cast<uint64_t>(kTop)));
        for (const int64_t s : sums) {
            if (s < 0 || s >= kTop) continue;
            const int32_t want = static_cast<int32_t>(static_cast<float>(s) / static_cast<float>(a));
            ASSERT_EQ(static_cast<int64_t>(kyvora::CellQuotientOf(q, static_cast<uint32_t>(s))), want)
                << "sum " << s << " area " << a;
        }
    }
}

}  // namespace
