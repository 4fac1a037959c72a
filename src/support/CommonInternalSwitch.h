// The process-wide runtime switches, fed from three system properties at
// every KyAlgoInit. Each flag is an atomic byte read and written relaxed.
#ifndef KYVORA_SUPPORT_COMMONINTERNALSWITCH_H
#define KYVORA_SUPPORT_COMMONINTERNALSWITCH_H

#include <atomic>
#include <cstdint>

namespace kyvora {

struct CommonInternalSwitch {
    std::atomic<uint8_t> bypass{0};
    std::atomic<uint8_t> printLog{0};
    std::atomic<uint8_t> isDump{0};
};

extern const char* const kPropBypass;    // "vendor.Kyvora.bypass"
extern const char* const kPropPrintLog;  // "vendor.Kyvora.printLog"
extern const char* const kPropIsDump;    // "vendor.Kyvora.isDump"

// True when the property is set to a value whose first character is '1'.
bool HasSetProperty(const char* name);
// Re-reads the three properties (bypass, printLog, isDump) into the record.
void SetCommonInternalSwitch();
// Inline, so a debug line's switch test costs one load and no call (the
// record is constant-initialised: no guard either).
inline CommonInternalSwitch& GetCommonInternalSwitch() {
    static CommonInternalSwitch record;
    return record;
}

inline bool BypassOn() { return GetCommonInternalSwitch().bypass.load(std::memory_order_relaxed) != 0; }
inline bool PrintLogOn() { return GetCommonInternalSwitch().printLog.load(std::memory_order_relaxed) != 0; }
inline bool DumpOn() { return GetCommonInternalSwitch().isDump.load(std::memory_order_relaxed) != 0; }

}  // namespace kyvora

#endif
