// Helpers of the configuration tests: a private device root with the
// configuration directory and the component directory, the fixture files,
// text edits of a configuration and environment settings for the test double.
#ifndef KYVORA_TESTS_CONFIGFIXTURE_H
#define KYVORA_TESTS_CONFIGFIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <kyvora/kyvora.h>

#include "DeviceRoot.h"
#include "FileUtil.h"
#include "support/ConfigTemplate.h"

namespace kytest {

// Whole-file reads and writes through the host tools' helpers; a failure
// fails the test.
inline std::string ReadText(const std::string& path) {
    std::string text, error;
    EXPECT_TRUE(replay::ReadText(path, text, error)) << error;
    return text;
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::string error;
    EXPECT_TRUE(replay::WriteText(path, text, error)) << error;
}

// The complete configuration, built from the key tables: every key at its
// default, every list place, and every label (a label without a built-in
// entry at scene priority 10, capture capability 0, theme priority 10), so
// it loads without a single missing-name line.
inline std::string FullConfig() {
    return kysample::ToXml(kysample::ConfigTemplate(10, 0, 10, kysample::ShortFloatText));
}

// Replaces the text of the first <key>..</key> element.
inline std::string SetKey(std::string xml, const std::string& key, const std::string& value) {
    const std::string open = "<" + key + ">";
    const std::string close = "</" + key + ">";
    size_t b = xml.find(open);
    size_t e = xml.find(close, b);
    EXPECT_NE(b, std::string::npos) << key;
    if (b == std::string::npos || e == std::string::npos) return xml;
    return xml.replace(b + open.size(), e - b - open.size(), value);
}

// Replaces the first occurrence of from (which must be present).
inline std::string Replace(std::string xml, const std::string& from, const std::string& to) {
    size_t b = xml.find(from);
    EXPECT_NE(b, std::string::npos) << from;
    if (b == std::string::npos) return xml;
    return xml.replace(b, from.size(), to);
}

// Removes the whole first <key>..</key> element.
inline std::string RemoveKey(const std::string& xml, const std::string& key) {
    const std::string open = "<" + key + ">";
    const std::string close = "</" + key + ">";
    size_t b = xml.find(open);
    size_t e = xml.find(close, b);
    EXPECT_NE(b, std::string::npos) << key;
    if (b == std::string::npos || e == std::string::npos) return xml;
    std::string out = xml;
    return out.erase(b, e + close.size() - b);
}

// Replaces the content between <section> and </section>.
inline std::string SetSection(std::string xml, const std::string& section, const std::string& content) {
    return SetKey(std::move(xml), section, content);
}

// A fresh device root for one test (the host tools' DeviceRoot), active
// while the object lives, with the configuration directory and the
// component directory made; cleared and removed at the end.
class DeviceRoot {
public:
    DeviceRoot() {
        std::string error;
        EXPECT_TRUE(root_.Make(error)) << error;
        std::filesystem::create_directories(ConfigDir());
        std::filesystem::create_directories(root_.Root() + "/vendor/lib64");
        EXPECT_TRUE(root_.Activate(error)) << error;
    }
    DeviceRoot(const DeviceRoot&) = delete;
    DeviceRoot& operator=(const DeviceRoot&) = delete;

    const std::string& Root() const { return root_.Root(); }
    std::string ConfigDir() const { return Root() + "/odm/etc/camera/semanticEngine/Kyvora"; }
    std::string NN() const { return Root() + replay::DeviceRoot::ConfigDevicePath(0); }
    std::string AC() const { return Root() + replay::DeviceRoot::ConfigDevicePath(KY_SCENE_MODE_DEFAULT); }
    std::string ComponentPath() const { return Root() + replay::DeviceRoot::DecryptLibDevicePath(); }
    std::string KeyPath() const { return Root() + replay::DeviceRoot::DecryptKeyDevicePath(); }
    void WriteNN(const std::string& text) const { WriteText(NN(), text); }
    void WriteAC(const std::string& text) const { WriteText(AC(), text); }
    // Places a component at the device path (a copy, so the component's own
    // directory is the device one).
    void InstallComponent(const std::string& so) {
        std::string error;
        EXPECT_TRUE(root_.PlaceFile(so, replay::DeviceRoot::DecryptLibDevicePath(), error)) << error;
    }

private:
    replay::DeviceRoot root_;
};

// Sets an environment variable for a scope.
class EnvVar {
public:
    EnvVar(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
    ~EnvVar() { unsetenv(name_); }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* name_;
};

}  // namespace kytest

#endif
