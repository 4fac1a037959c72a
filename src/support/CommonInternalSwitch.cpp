// Turns three system properties into process-wide flags: HasSetProperty answers for one name, and
// SetCommonInternalSwitch stores the answers where the inline readers find them.
#define KY_LOG_TAG "PROPERTYSET"
#include "support/CommonInternalSwitch.h"

#include <strings.h>

#include "support/Log.h"
#include "support/Platform.h"
#include "support/SecureMem.h"

namespace kyvora {

const char* const kPropBypass = "vendor.Kyvora.bypass";
const char* const kPropPrintLog = "vendor.Kyvora.printLog";
const char* const kPropIsDump = "vendor.Kyvora.isDump";

bool HasSetProperty(const char* name) {
    char value[256];
    int err = memset_s(value, sizeof(value), 0, sizeof(value));
    if (err != 0) {
        KY_LOGE(11, "memset_s failed! err = %d", err);
        return false;
    }
    // The call returns the value's length, so an unset or empty property stops here.
    if (__system_property_get(name, value) < 1) {
        return false;
    }
    // Only the first character counts: "10" passes, "01" does not.
    if (strncasecmp(value, "1", 1) != 0) {
        return false;
    }
    KY_LOGI(17, "%s = 1!", name);
    return true;
}

void SetCommonInternalSwitch() {
    CommonInternalSwitch& s = GetCommonInternalSwitch();
    // Each relaxed store stands alone, so a concurrent reader may see the new bypass with the old
    // isDump.
    s.bypass.store(HasSetProperty(kPropBypass) ? 1 : 0, std::memory_order_relaxed);
    s.printLog.store(HasSetProperty(kPropPrintLog) ? 1 : 0, std::memory_order_relaxed);
    s.isDump.store(HasSetProperty(kPropIsDump) ? 1 : 0, std::memory_order_relaxed);
}

}  // namespace kyvora
