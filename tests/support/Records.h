// Builders of test records: zeroed AlgoInput/IntegrateInfo with an owned
// thumbnail, switch control through the host property store.
#ifndef KYVORA_TESTS_RECORDS_H
#define KYVORA_TESTS_RECORDS_H

#include <kyvora/kyvora.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace kytest {

// A zeroed frame with a width x height luma plane of the given fill value.
struct Frame {
    std::unique_ptr<AlgoInput> input;
    std::vector<uint8_t> luma;
    Frame(int32_t width = 240, int32_t height = 120, uint8_t fill = 128);
    AlgoInput& in() { return *input; }
};

// A zeroed IntegrateInfo that frees the library's buffers on destruction.
struct Info {
    std::unique_ptr<IntegrateInfo> info;
    Info();
    ~Info();
    IntegrateInfo& rec() { return *info; }
    // Frees confList, animalConfList and dumpImage and nulls them.
    void FreeBuffers();
};

// Sets or clears the three switch properties (takes effect at the next KyAlgoInit).
void SetSwitchProps(bool bypass, bool printLog, bool isDump);

}  // namespace kytest

#endif
