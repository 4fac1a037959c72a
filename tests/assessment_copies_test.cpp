// The copies of the assessment. The destination-aligned block copy against
// the bytes it copies: every size class of the kernel (below, at and past
// each step of 32 and 128 bytes, the action entry list's 4620) at every pair
// of source and destination offsets within 32 bytes, with the bytes around
// the destination left as they were; the distinctness test at its edges.
// The once-per-frame test that the input lies apart from the assessment's
// records, at its edges on both sides.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <cstring>
#include <random>
#include <vector>

#include <kyvora/kyvora.h>

#include "assessment/BlockCopy.h"
#include "assessment/FrameInfoAssessment.h"

namespace {

using kyvora::blockcopy::BestForm;
using kyvora::blockcopy::Copy;
using kyvora::blockcopy::Distinct;
using kyvora::blockcopy::Form;

constexpr size_t kGuard = 64;

// Copies size bytes with form from offset so of a random source to offset
// do of a destination filled with a pattern; true when the block holds the
// source bytes and the guard bytes on both sides still hold the pattern.
bool CopiesExactly(Form form, size_t size, size_t so, size_t d0, std::mt19937& rng) {
    alignas(64) static unsigned char src[8192 + 2 * kGuard];
    alignas(64) static unsigned char dst[8192 + 2 * kGuard];
    for (unsigned char& b : src) b = static_cast<unsigned char>(rng());
    std::memset(dst, 0xA5, sizeof(dst));
    unsigned char* const d = dst + kGuard + d0;
    const unsigned char* const s = src + kGuard + so;
    Copy(form, d, s, size);
    if (std::memcmp(d, s, size) != 0) return false;
    for (unsigned char* p = dst; p < d; ++p)
        if (*p != 0xA5) return false;
    for (unsigned char* p = d + size; p < dst + sizeof(dst); ++p)
        if (*p != 0xA5) return false;
    return true;
}

TEST(BlockCopy, EverySizeClassAtEveryAlignmentPair) {
    const size_t sizes[] = {1, 31, 32, 33, 63, 64, 65, 95, 127, 128, 129, 159, 160, 161, 191, 255, 256, 257,
                            sizeof(KyPersonAction) * KY_MAX_ACTION};
    std::mt19937 rng(7);
    for (Form form : {Form::kLibrary, Form::kAvx, BestForm()}) {
        for (size_t size : sizes) {
            for (size_t so = 0; so < 32; ++so) {
                for (size_t d0 = 0; d0 < 32; ++d0) {
                    ASSERT_TRUE(CopiesExactly(form, size, so, d0, rng))
                        << "form " << static_cast<int>(form) << " size " << size << " src +" << so << " dst +" << d0;
                }
            }
        }
    }
}

TEST(BlockCopy, RandomSizesAndOffsets) {
    std::mt19937 rng(11);
    for (int k = 0; k < 3000; ++k) {
        const size_t size = 1 + rng() % 8000;
        const size_t so = rng() % 64;
        const size_t d0 = rng() % 64;
        ASSERT_TRUE(CopiesExactly(BestForm(), size, so, d0, rng)) << size << " " << so << " " << d0;
    }
}

TEST(BlockCopy, DistinctAtItsEdges) {
    static unsigned char buf[256];
    struct Case {
        const void* dst;
        const void* src;
        size_t size;
        bool distinct;
    };
    const Case cases[] = {
        {nullptr, buf, 16, false},        {buf, nullptr, 16, false},      {buf, buf, 16, false},
        {buf + 15, buf, 16, false},       {buf, buf + 15, 16, false},     {buf + 16, buf, 16, true},
        {buf, buf + 16, 16, true},        {buf + 200, buf, 16, true},     {buf + 1, buf, 1, true},
        {buf + 100, buf + 37, 64, false}, {buf + 101, buf + 37, 64, true}, {buf + 37, buf + 101, 64, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Distinct(c.dst, c.src, c.size), c.distinct)
            << static_cast<const void*>(c.dst) << " " << static_cast<const void*>(c.src) << " " << c.size;
    }
}

// The assessment built at a fixed place of a buffer, the input "placed"
// at byte offsets around it (only its address is taken).
TEST(InputCopy, ApartExactlyWhenTheInputMissesTheObject) {
    using kyvora::FrameInfoAssessment;
    constexpr size_t kSelf = sizeof(FrameInfoAssessment);
    constexpr size_t kIn = sizeof(AlgoInput);
    constexpr size_t kAt = (kIn + 64 + 63) / 64 * 64;  // the object's offset in the buffer, a multiple of 64
    std::vector<unsigned char> buf(kAt + kSelf + kIn + 256);
    unsigned char* base = buf.data() + (64 - reinterpret_cast<uintptr_t>(buf.data()) % 64) % 64;
    ASSERT_LE(static_cast<size_t>(base - buf.data()) + kAt + kSelf + kIn, buf.size());
    FrameInfoAssessment* fa = new (base + kAt) FrameInfoAssessment();
    struct Case {
        ptrdiff_t inputAt;  // relative to the object
        bool apart;
    };
    const Case cases[] = {
        {-static_cast<ptrdiff_t>(kIn) - 64, true},
        {-static_cast<ptrdiff_t>(kIn), true},  // ends where the object starts
        {-static_cast<ptrdiff_t>(kIn) + 1, false},
        {-1, false},
        {0, false},
        {static_cast<ptrdiff_t>(kSelf) / 2, false},
        {static_cast<ptrdiff_t>(kSelf) - 1, false},
        {static_cast<ptrdiff_t>(kSelf), true},  // starts where the object ends
        {static_cast<ptrdiff_t>(kSelf) + 100, true},
    };
#if defined(KYVORA_HAVE_SECUREC)
    for (const Case& c : cases) {
        const AlgoInput& in = *reinterpret_cast<const AlgoInput*>(base + kAt + c.inputAt);
        EXPECT_FALSE(fa->InputCopyFor(in).apart) << c.inputAt;
    }
#else
    for (const Case& c : cases) {
        const AlgoInput& in = *reinterpret_cast<const AlgoInput*>(base + kAt + c.inputAt);
        EXPECT_EQ(fa->InputCopyFor(in).apart, c.apart) << c.inputAt;
    }
#endif
    fa->~FrameInfoAssessment();
}

// Not apart: the copy is memcpy_s's, with its answer and its error line.
TEST(InputCopy, NotApartAnswersAsMemcpyS) {
    unsigned char buf[64];
    for (int i = 0; i < 64; ++i) buf[i] = static_cast<unsigned char>(i);
    const kyvora::FrameInfoAssessment::InputCopy copy{false};
    EXPECT_TRUE(copy(buf + 32, buf, 20, "T", 1));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(buf[32 + i], i);
    // The pointer passes through a volatile so the compiler does not flag
    // the overlap on the plain branch, which this copy never takes.
    unsigned char* volatile at = buf;
    EXPECT_FALSE(copy(at + 10, at, 20, "T", 1));  // overlap: refused, the destination cleared
    for (int i = 0; i < 20; ++i) EXPECT_EQ(buf[10 + i], 0);
    const kyvora::FrameInfoAssessment::InputCopy plain{true};
    unsigned char dst[20] = {};
    EXPECT_TRUE(plain(dst, buf + 40, 20, "T", 1));
    EXPECT_EQ(std::memcmp(dst, buf + 40, 20), 0);
}

}  // namespace
