// Every path of the bounds-checked copy and fill, in the order the checks run.
#include "support/SecureMem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#ifndef KYVORA_HAVE_SECUREC

namespace {

// One row of the table. destAfter tells the outcomes apart in a single byte: 0x77 is the untouched
// fill, 0x11 a copied source byte and 0 a cleared destination.
struct CopyCase {
    const char* name;
    size_t destMax;
    bool nullDest;
    bool nullSrc;
    size_t count;
    int srcOffset;  // source relative to dest when >= 0 (overlap), else a separate buffer
    errno_t expect;
    int destAfter;  // expected first byte of dest afterwards
};

TEST(SecureMem, MemcpyPaths) {
    const CopyCase cases[] = {
        {"destMax 0", 0, false, false, 4, -1, KY_ERANGE, 0x77},
        {"destMax too large", 0x80000000UL, false, false, 4, -1, KY_ERANGE, 0x77},
        {"dest null", 8, true, false, 4, -1, KY_EINVAL, 0x77},
        {"src null clears", 8, false, true, 4, -1, KY_EINVAL_AND_RESET, 0},
        {"count above destMax clears", 8, false, false, 9, -1, KY_ERANGE_AND_RESET, 0},
        {"overlap clears", 8, false, false, 4, 2, KY_EOVERLAP_AND_RESET, 0},
        {"count 0 copies nothing", 8, false, false, 0, -1, EOK, 0x77},
        {"dest equals src", 8, false, false, 4, 0, EOK, 0x77},
        {"plain copy", 8, false, false, 4, -1, EOK, 0x11},
    };
    for (const CopyCase& c : cases) {
        // The buffer is far longer than the destMax of 8 used by the clearing rows, so a write
        // beyond the stated limit lands in bytes the test can still read.
        std::vector<unsigned char> buf(32, 0x77);
        std::vector<unsigned char> src(16, 0x11);
        void* dest = c.nullDest ? nullptr : buf.data();
        // Offset 2 with count 4 makes the source bytes 2 to 5 and the destination bytes 0 to 3,
        // which share bytes 2 and 3. Offset 0 makes both pointers equal, which is accepted and not
        // treated as overlap.
        const void* s = c.nullSrc ? nullptr : (c.srcOffset >= 0 ? buf.data() + c.srcOffset : src.data());
        errno_t r = memcpy_s(dest, c.destMax, s, c.count);
        EXPECT_EQ(r, c.expect) << c.name;
        EXPECT_EQ(buf[0], c.destAfter) << c.name;
        if (c.expect == KY_EINVAL_AND_RESET || c.expect == KY_ERANGE_AND_RESET || c.expect == KY_EOVERLAP_AND_RESET) {
            for (size_t i = 0; i < c.destMax; ++i) ASSERT_EQ(buf[i], 0) << c.name << " byte " << i;
            EXPECT_EQ(buf[c.destMax], 0x77) << c.name << ": cleared past destMax";
        }
        // The inline common case copies exactly where memcpy_s copies, and
        // leaves every other case to memcpy_s untouched.
        std::vector<unsigned char> buf2(32, 0x77);
        void* dest2 = c.nullDest ? nullptr : buf2.data();
        const void* s2 = c.nullSrc ? nullptr : (c.srcOffset >= 0 ? buf2.data() + c.srcOffset : src.data());
        const bool plain = kyvora::TryPlainCopy(dest2, c.destMax, s2, c.count);
        // Only the last row expects true. The count 0 and dest equals src rows also end in EOK,
        // but no byte changes there, so TryPlainCopy must decline them.
        EXPECT_EQ(plain, c.expect == EOK && c.destAfter == 0x11) << c.name;
        if (!plain) {
            for (size_t i = 0; i < buf2.size(); ++i) ASSERT_EQ(buf2[i], 0x77) << c.name << " byte " << i;
        }
    }
}

TEST(SecureMem, MemcpyCopiesExactlyCount) {
    unsigned char dest[8];
    std::memset(dest, 0x77, sizeof(dest));
    const unsigned char src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(memcpy_s(dest, sizeof(dest), src, 3), EOK);
    EXPECT_EQ(dest[2], 3);
    EXPECT_EQ(dest[3], 0x77);
}

TEST(SecureMem, MemsetPaths) {
    std::vector<unsigned char> buf(16, 0x77);
    EXPECT_EQ(memset_s(buf.data(), 0, 0, 4), KY_ERANGE);
    EXPECT_EQ(memset_s(buf.data(), 0x80000000UL, 0, 4), KY_ERANGE);
    // Both range errors above must leave the buffer alone, because a destMax that is itself
    // refused gives no usable length to reset.
    EXPECT_EQ(buf[0], 0x77);
    EXPECT_EQ(memset_s(nullptr, 8, 0, 4), KY_EINVAL);
    EXPECT_EQ(memset_s(buf.data(), 8, 0x33, 4), EOK);
    EXPECT_EQ(buf[3], 0x33);
    EXPECT_EQ(buf[4], 0x77);
    // With count 9 above destMax 8 the reset writes the fill value 0x44, not zero, to bytes 0 to 7
    // and stops before byte 8.
    EXPECT_EQ(memset_s(buf.data(), 8, 0x44, 9), KY_ERANGE_AND_RESET);
    EXPECT_EQ(buf[7], 0x44);
    EXPECT_EQ(buf[8], 0x77) << "filled past destMax";
}

}  // namespace

#endif
