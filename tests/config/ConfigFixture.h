// Helpers of the configuration tests: a private device root with the
// configuration directory and the component directory, the fixture files,
// text edits of a configuration and environment settings for the test double.
#ifndef KYVORA_TESTS_CONFIGFIXTURE_H
#define KYVORA_TESTS_CONFIGFIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kyvora_host.h"

namespace kytest {

inline std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

// The complete configuration with the built-in defaults.
inline std::string FullConfig() {
    std::string t = ReadText(std::string(CONFIG_FIXTURE_DIR) + "/KYConfig_full.xml");
    EXPECT_FALSE(t.empty());
    return t;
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

// A fresh device root for one test; cleared and removed at the end.
class DeviceRoot {
public:
    DeviceRoot() {
        char tmpl[] = "/tmp/kyvora_cfg_XXXXXX";
        const char* d = mkdtemp(tmpl);
        EXPECT_NE(d, nullptr);
        root_ = d != nullptr ? d : "/tmp";
        std::filesystem::create_directories(ConfigDir());
        std::filesystem::create_directories(root_ + "/vendor/lib64");
        EXPECT_EQ(kyvora_host_set_device_root(root_.c_str()), 0);
    }
    ~DeviceRoot() {
        kyvora_host_set_device_root(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    DeviceRoot(const DeviceRoot&) = delete;
    DeviceRoot& operator=(const DeviceRoot&) = delete;

    const std::string& Root() const { return root_; }
    std::string ConfigDir() const { return root_ + "/odm/etc/camera/semanticEngine/Kyvora"; }
    std::string NN() const { return ConfigDir() + "/KYConfig_NN.xml"; }
    std::string AC() const { return ConfigDir() + "/KYConfig_AC.xml"; }
    std::string ComponentPath() const { return root_ + "/vendor/lib64/libQuillet.so"; }
    std::string KeyPath() const { return root_ + "/vendor/lib64/libQuillet.key"; }
    void WriteNN(const std::string& text) const { WriteText(NN(), text); }
    void WriteAC(const std::string& text) const { WriteText(AC(), text); }
    // Places a component at the device path (a copy, so the component's own
    // directory is the device one).
    void InstallComponent(const std::string& so) const {
        std::filesystem::copy_file(so, ComponentPath(), std::filesystem::copy_options::overwrite_existing);
    }

private:
    std::string root_;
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
