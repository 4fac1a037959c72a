/*
 * Asks the processor on the first call of any accessor and keeps the three answers in one const
 * record, which later calls only read.
 */
#include "support/CpuFeatures.h"

namespace kyvora {
namespace cpu {

namespace {

struct Features {
    bool avx;
    bool avx2;
    bool popcnt;
};

const Features& Asked() {
    // The initialisation of a local static is thread-safe.
    static const Features features = [] {
#if defined(__x86_64__) || defined(__i386__)
        // Must come before the support queries, because a first call from a static constructor may
        // run ahead of the runtime's own detection.
        __builtin_cpu_init();
        return Features{__builtin_cpu_supports("avx") != 0, __builtin_cpu_supports("avx2") != 0,
                        __builtin_cpu_supports("popcnt") != 0};
#else
        return Features{false, false, false};
#endif
    }();
    return features;
}

}  // namespace

bool HasAvx() { return Asked().avx; }
bool HasAvx2() { return Asked().avx2; }
bool HasPopcnt() { return Asked().popcnt; }

}  // namespace cpu
}  // namespace kyvora
