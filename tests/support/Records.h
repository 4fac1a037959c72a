// Builders of test records: zeroed AlgoInput/IntegrateInfo with an owned
// thumbnail, a record the choose rules keep, the host's buffer release,
// switch control through the host property store and quiet logging.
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

// Frees what an integration stored into a record (confList, animalConfList,
// dumpImage) and nulls the pointers.
void FreeHostBuffers(IntegrateInfo& r);

// Zeroes the pointer slots of a record (dumpImage, confList, the host
// confList pointers copied with the action entries, animalConfList), so
// records can be compared or hashed byte for byte.
void MaskPointers(IntegrateInfo& r);

// A back-camera static frame with one main person that meets every default
// threshold of the choose rule (exposure 5000 us, lux 100, clarity 70, face
// clarity 50, face score 2.0); the choose rule keeps it.
void StaticPersonRecord(IntegrateInfo& r);

// Installs a liblog logger that drops every line (formatted as usual, so
// every format and its arguments still run) and lets every priority through.
void QuietLogs();

// Sets or clears the three switch properties (takes effect at the next KyAlgoInit).
void SetSwitchProps(bool bypass, bool printLog, bool isDump);

}  // namespace kytest

#endif
