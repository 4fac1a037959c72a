// The host stand-ins: the property store with bionic's contract and the
// device root that maps device paths.
#include "kyvora_host.h"
#include "support/Platform.h"

#include <gtest/gtest.h>

#include <string>

// Checks the host's property calls and its device-root mapping by their return codes and the text
// they hand back. Both keep state for the whole process, so the steps build on each other: a value
// or root set earlier holds until a later call replaces or clears it.
TEST(HostProperties, GetSetContract) {
    char value[PROP_VALUE_MAX];
    EXPECT_EQ(__system_property_get("test.unset", value), 0);
    EXPECT_STREQ(value, "");
    EXPECT_EQ(__system_property_set("test.a", "hello"), 0);
    EXPECT_EQ(__system_property_get("test.a", value), 5);
    EXPECT_STREQ(value, "hello");
    EXPECT_EQ(__system_property_set("test.a", ""), 0) << "an empty value unsets";
    EXPECT_EQ(__system_property_get("test.a", value), 0);
    EXPECT_EQ(__system_property_set(nullptr, "x"), -1);
    EXPECT_EQ(__system_property_set("test.b", nullptr), -1);
    // The limit counts the terminating zero, so PROP_VALUE_MAX characters are refused and
    // PROP_VALUE_MAX - 1 is the longest value that fits.
    EXPECT_EQ(__system_property_set("test.b", std::string(PROP_VALUE_MAX, 'v').c_str()), -1);
    EXPECT_EQ(__system_property_set("test.b", std::string(PROP_VALUE_MAX - 1, 'v').c_str()), 0);
    EXPECT_EQ(__system_property_get("test.b", value), PROP_VALUE_MAX - 1);
    EXPECT_EQ(__system_property_set(std::string(300, 'n').c_str(), "x"), -1);
}

TEST(HostDeviceRoot, MapsDevicePaths) {
    const std::string dev = "/odm/etc/camera/semanticEngine/Kyvora/KYConfig_AC.xml";
    ASSERT_EQ(kyvora_host_set_device_root(nullptr), 0);
    EXPECT_EQ(kyvora::DevicePath(dev), dev);
    ASSERT_EQ(kyvora_host_set_device_root("/tmp/devroot/"), 0);
    EXPECT_EQ(kyvora::DevicePath(dev), "/tmp/devroot" + dev);
    EXPECT_EQ(kyvora_host_set_device_root("relative/dir"), -1);
    EXPECT_EQ(kyvora::DevicePath(dev), "/tmp/devroot" + dev) << "a refused root leaves the old one";
    ASSERT_EQ(kyvora_host_set_device_root(""), 0);
    EXPECT_EQ(kyvora::DevicePath(dev), dev);
    char small[4];
    // The result is the full length, 7 for /abcdef with no root set, although small has room for
    // only 3 characters and the terminator.
    EXPECT_EQ(kyvora_host_device_path("/abcdef", small, sizeof(small)), 7);
    EXPECT_EQ(kyvora_host_device_path(nullptr, small, sizeof(small)), -1);
}
