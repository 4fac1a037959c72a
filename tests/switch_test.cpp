// The switches: which property values count as set, and the gating of debug
// lines (no argument evaluated while printLog is off).
#define KY_LOG_TAG "SwitchTest"
#include "kyvora_host.h"
#include "support/CommonInternalSwitch.h"
#include "support/Log.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// In these rows a value counts as set when its first character is 1: "10" passes, while " 1" with
// a leading space does not.
TEST(Switches, PropertyValues) {
    struct Row {
        const char* value;
        bool set;
    } rows[] = {{"1", true}, {"10", true}, {"0", false}, {"", false}, {"true", false}, {" 1", false}};
    kytest::LogCapture cap;
    for (const Row& r : rows) {
        // Drops the lines of the previous row, so the counts below belong to this value alone.
        cap.Clear();
        ASSERT_EQ(__system_property_set("vendor.Kyvora.printLog", r.value), 0);
        EXPECT_EQ(kyvora::HasSetProperty("vendor.Kyvora.printLog"), r.set) << '"' << r.value << '"';
        auto lines = cap.Find("vendor.Kyvora.printLog = 1!");
        if (r.set) {
            ASSERT_EQ(lines.size(), 1u) << r.value;
            EXPECT_EQ(lines[0].prio, ANDROID_LOG_INFO);
            EXPECT_EQ(lines[0].tag, "PROPERTYSET");
            // The expected text ends in "= 1!" for the value "10" too, so the line does not echo
            // the property.
            EXPECT_EQ(lines[0].msg,
                      kytest::LogCapture::LinePrefix("HasSetProperty", 17) + "vendor.Kyvora.printLog = 1!");
        } else {
            EXPECT_EQ(cap.Count(), 0u) << r.value;
        }
    }
    __system_property_set("vendor.Kyvora.printLog", "");
}

// Bypass stays off while the other two are on, so a value stored in the wrong switch would show.
TEST(Switches, SetReadsAllThree) {
    __system_property_set("vendor.Kyvora.bypass", "");
    __system_property_set("vendor.Kyvora.printLog", "1");
    __system_property_set("vendor.Kyvora.isDump", "1");
    kyvora::SetCommonInternalSwitch();
    EXPECT_FALSE(kyvora::BypassOn());
    EXPECT_TRUE(kyvora::PrintLogOn());
    EXPECT_TRUE(kyvora::DumpOn());
    __system_property_set("vendor.Kyvora.printLog", "");
    __system_property_set("vendor.Kyvora.isDump", "");
    // The second read has to turn the flags off again, which proves that it overwrites them and
    // does not just raise them.
    kyvora::SetCommonInternalSwitch();
    EXPECT_FALSE(kyvora::PrintLogOn());
    EXPECT_FALSE(kyvora::DumpOn());
}

// Counts how often a log argument is evaluated, which the captured text alone could not show for a
// dropped line.
int g_evaluated = 0;
int Touch() { return ++g_evaluated; }

// The function name and the numbers 7 and 8 appear in the messages expected below, so renaming or
// renumbering breaks the test.
void WriteLines() {
    KY_LOGD(7, "debug %d", Touch());
    KY_LOGE(8, "error %d", 5);
}

TEST(Switches, DebugLinesGatedBeforeArguments) {
    kytest::LogCapture cap;
    g_evaluated = 0;
    // Stores straight into the switch, leaving the property store out of this test.
    kyvora::GetCommonInternalSwitch().printLog.store(0);
    WriteLines();
    EXPECT_EQ(g_evaluated, 0) << "argument of a gated line was evaluated";
    // The one line left is the error, which has to come through with printLog off.
    ASSERT_EQ(cap.Count(), 1u);
    EXPECT_EQ(cap.Lines()[0].msg, "Kyvora_WriteLines<8>: error 5");
    EXPECT_EQ(cap.Lines()[0].prio, ANDROID_LOG_ERROR);
    cap.Clear();
    kyvora::GetCommonInternalSwitch().printLog.store(1);
    WriteLines();
    // Switched off before the checks, since a failing ASSERT_EQ returns at once and would leave
    // debug logging on for later tests.
    kyvora::GetCommonInternalSwitch().printLog.store(0);
    // Exactly one evaluation: the macro must not expand its argument twice, and the message below
    // prints that same 1.
    EXPECT_EQ(g_evaluated, 1);
    ASSERT_EQ(cap.Count(), 2u);
    EXPECT_EQ(cap.Lines()[0].msg, "Kyvora_WriteLines<7>: debug 1");
    EXPECT_EQ(cap.Lines()[0].prio, ANDROID_LOG_DEBUG);
    EXPECT_EQ(cap.Lines()[0].tag, "SwitchTest");
}

}  // namespace
