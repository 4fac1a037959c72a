// The shifted distance D between two 144-entry average hashes: for every
// shift k from 0 to 71 the two hashes are compared with one of them moved k
// places along the row-major sequence, both ways, each mismatch count scaled
// to the full length by the float32 factor 144 / (144 - k) and truncated;
// D is the smallest of these and of 144.
//
// Hashes made of 0 and 1 are packed into three 64-bit words and compared by
// shift, XOR and popcount. Any other entry value takes the term-by-term
// form, with 64-bit sums, so every input gives the same answer as the
// element-wise definition.
//
// The packed comparison has several kernels: a portable one, one with the
// processor's bit-count instruction, and (x86-64 with AVX2) one that counts
// four shifts side by side. All give the same counts and the same float32
// products; the best one the processor runs is chosen once.
#ifndef KYVORA_ENGINE_HASHDISTANCE_H
#define KYVORA_ENGINE_HASHDISTANCE_H

#include <cstdint>

namespace kyvora {

class HashDistance {
public:
    static constexpr int32_t kBits = 144;
    static constexpr int32_t kShifts = 72;

    // Bit i of the sequence is bit (i % 64) of w[i / 64]; bits 144..191 are 0.
    struct Packed {
        uint64_t w[3];
    };

    // D(a, b), 0..144.
    static int32_t Distance(const int32_t* a, const int32_t* b);
    // The same over hashes given as 576 bytes at any alignment (as they lie
    // in a packed record).
    static int32_t DistanceOfBytes(const void* a, const void* b);

    // Packs a hash; false when an entry is neither 0 nor 1.
    static bool Pack(const int32_t* hash, Packed* out);
    static bool PackBytes(const void* hash, Packed* out);
    // The plain form of PackBytes (x86-64 packs with SSE2; elsewhere this
    // is the one used).
    static bool PackBytesPortable(const void* hash, Packed* out);
    // The packed-comparison kernels. A kernel is available when it is built
    // for this architecture and the processor runs it.
    enum class Kernel : int32_t { kPortable = 0, kCountInstruction = 1, kAvx2 = 2 };
    static constexpr int32_t kKernelCount = 3;
    static bool KernelAvailable(Kernel kernel);
    // The kernel PackedDistance uses: the fastest available one.
    static Kernel BestKernel();
    static const char* KernelName(Kernel kernel);

    // D on packed hashes.
    static int32_t PackedDistance(const Packed& a, const Packed& b);
    // The same with the given kernel, which must be available.
    static int32_t PackedDistanceWith(Kernel kernel, const Packed& a, const Packed& b);
    // D term by term, for entries of any value.
    static int32_t ElementwiseDistance(const int32_t* a, const int32_t* b);
};

}  // namespace kyvora

#endif
