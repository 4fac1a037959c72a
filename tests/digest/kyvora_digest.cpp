// kyvora-digest: prints the library's answers on the sample frames, one line
// per answer (records hashed with their pointer slots masked, floats as bit
// patterns), in scene mode 72 and in a For99 mode.
//
// scripts/checks/50-aarch64.sh prints it from the x86-64 and the AArch64
// builds and compares the two byte for byte: both architectures must give
// identical results.
#include <kyvora/kyvora.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "support/Records.h"
#include "support/SampleFrames.h"

namespace {

// For each of two scene modes, Digest opens a handle, integrates the sample frames, and passes the
// resulting records to the choose, compare and similar calls, printing return codes and results.
// The output is compared as text, so nothing that varies between runs, such as an address, may be
// printed. The order of the loops is part of the output.
uint32_t Bits(float f) {
    uint32_t u;
    // Copying the bytes is the defined way to read a float's pattern: 1.0f prints as 3f800000, and
    // a difference in the last bit stays visible.
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

// Passing an earlier result as h continues that hash over further bytes. With n 0 the result is h
// itself and p is never read, so it may be null.
uint64_t Fnv(const void* p, size_t n, uint64_t h = 1469598103934665603ull) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

int Digest() {
    kytest::QuietLogs();
    const kysample::SampleFrames frames = kysample::MakeSampleFrames();
    for (int32_t mode : {KY_SCENE_MODE_DEFAULT, 5}) {
        void* h = nullptr;
        if (KyAlgoInit(&h, mode) != KY_OK || h == nullptr) return 1;
        std::vector<int32_t> codes;
        std::vector<IntegrateInfo> infos = kysample::IntegrateSamples(h, frames, &codes);
        for (size_t i = 0; i < infos.size(); ++i) {
            // Works on a copy, because the later calls take infos[i] with its pointers intact.
            IntegrateInfo m = infos[i];
            uint64_t lists = Fnv(nullptr, 0);
            // The count is checked before it becomes a size; a negative one would turn into a huge
            // length.
            if (m.confList != nullptr && m.actionClsNum > 0 && m.actionClsNum <= 25)
                lists = Fnv(m.confList, sizeof(float) * static_cast<size_t>(m.actionClsNum), lists);
            if (m.animalConfList != nullptr && m.actionAnimalClsNum > 0 && m.actionAnimalClsNum <= 25)
                lists = Fnv(m.animalConfList, sizeof(float) * static_cast<size_t>(m.actionAnimalClsNum), lists);
            // Must follow the list hashes, which still read through these pointers.
            kytest::MaskPointers(m);
            std::printf("mode %d integrate %s rc %d record %016" PRIx64 " lists %016" PRIx64
                        " faceScore %08x clarity %08x faceClarity %08x closeness %08x dis %08x %08x %08x %08x"
                        " action %d %08x sceneCls %d autoCls %d assistCls %d\n",
                        mode, frames[i]->name.c_str(), codes[i], Fnv(&m, sizeof(m)), lists, Bits(m.faceScore),
                        Bits(m.clarity), Bits(m.faceClarity), Bits(m.faceCloseness), Bits(m.interestPointsDis),
                        Bits(m.centerDis), Bits(m.thirdLinesDis), Bits(m.diagonalLinesDis), m.actionCls,
                        Bits(m.actionScore), m.sceneCls, m.autoCls, m.assistCls);
        }
        // Every choose type, and one past them (-1 and 6 are refused).
        for (size_t i = 0; i < infos.size(); ++i) {
            for (int32_t type : {0, 1, 2, 3, 4, 5, 6, -1}) {
                // Recognisable start values: if a call leaves r alone, the line shows score
                // 3e800000 and cls 99.
                ChooseResult r{0.25f, 99};
                const int32_t rc = KyAlgoChoose(h, &infos[i], &r, type);
                std::printf("mode %d choose %zu type %d rc %d score %08x cls %d\n", mode, i, type, rc, Bits(r.score),
                            r.chooseCls);
            }
        }
        // Takes ordered pairs, including a record with itself, so results that depend on argument
        // order show up.
        for (size_t i = 0; i < infos.size(); ++i) {
            for (size_t j = 0; j < infos.size(); ++j) {
                for (int32_t cm : {0, 1, 2, 3, 4, 5}) {
                    int32_t better = 0;
                    const int32_t rc = KyAlgoCompare(h, &infos[i], &infos[j], &better, cm);
                    std::printf("mode %d compare %zu %zu cm %d rc %d better %d\n", mode, i, j, cm, rc, better);
                }
                // The two low bits of f give the last two arguments: f 2 passes 0 and 1.
                for (uint8_t f = 0; f < 4; ++f) {
                    uint8_t similar = 9;
                    int32_t distance = -1;
                    const int32_t rc =
                        KyAlgoSimilar(h, &infos[i], &infos[j], &similar, &distance, f & 1, (f >> 1) & 1);
                    std::printf("mode %d similar %zu %zu f %u rc %d similar %u distance %d\n", mode, i, j, f, rc,
                                similar, distance);
                }
            }
        }
        // The records' buffers are released only after the last call that takes the records.
        for (IntegrateInfo& r : infos) kytest::FreeHostBuffers(r);
        KyAlgoDeInit(h);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1) return Digest();
    std::fprintf(stderr, "usage: %s\nprints the library's answers on the sample frames\n", argv[0]);
    return 2;
}
