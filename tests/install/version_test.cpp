// The version is written once, in the public header; the library's start-up
// line, the SONAME, the CMake package version file and the pkg-config file
// must all carry that same version.
#include <android/log.h>
#include <gtest/gtest.h>
#include <kyvora/kyvora.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/LogCapture.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string Capture(const std::string& cmd) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// The text between the first `before` and the next `after` (or the line
// end when after is empty); "" when before is absent.
std::string Between(const std::string& text, const std::string& before, const std::string& after) {
    const size_t at = text.find(before);
    if (at == std::string::npos) return "";
    const size_t from = at + before.size();
    size_t end = text.find(after.empty() ? std::string("\n") : after, from);
    if (end == std::string::npos) end = text.size();
    return text.substr(from, end - from);
}

TEST(Version, HeaderMacrosAgree) {
    const std::string numbers = std::to_string(KYVORA_VERSION_MAJOR) + "." + std::to_string(KYVORA_VERSION_MINOR) +
                                "." + std::to_string(KYVORA_VERSION_PATCH);
    EXPECT_EQ(std::string(KYVORA_VERSION_STRING), numbers);
    EXPECT_EQ(std::string(KYVORA_VERSION_TEXT), "VERSION v" + numbers);
    // CMake's project version is read from these macros.
    EXPECT_EQ(std::string(KYVORA_PROJECT_VERSION), numbers);
}

TEST(Version, LibraryLogsItAtStartUp) {
    kytest::LogCapture log;
    void* handle = nullptr;
    ASSERT_EQ(KyAlgoInit(&handle, 72), KY_OK);
    KyAlgoDeInit(handle);
    const auto lines = log.Find(std::string("Kyvora Version ") + KYVORA_VERSION_TEXT + ".");
    ASSERT_EQ(lines.size(), 1u) << log.Dump();
    EXPECT_EQ(lines[0].prio, ANDROID_LOG_INFO);
}

TEST(Version, PackageFilesCarryIt) {
    const std::string configVersion = ReadFile(KYVORA_CONFIG_VERSION_FILE);
    EXPECT_EQ(Between(configVersion, "set(PACKAGE_VERSION \"", "\")"), KYVORA_VERSION_STRING);
    const std::string pc = ReadFile(KYVORA_UNINSTALLED_PC);
    EXPECT_EQ(Between(pc, "\nVersion: ", ""), KYVORA_VERSION_STRING) << pc;
}

// find_package(Kyvora X.Y) accepts this build for the same major version at
// or below it (SameMajorVersion), nothing else.
TEST(Version, PackageAcceptsTheSameMajorVersionOnly) {
    const int major = KYVORA_VERSION_MAJOR;
    const int minor = KYVORA_VERSION_MINOR;
    const int patch = KYVORA_VERSION_PATCH;
    auto v = [](int a, int b, int c) { return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c); };
    struct Case {
        std::string requested;
        bool compatible;
    } cases[] = {
        {v(major, 0, 0), true},
        {v(major, minor, patch), true},
        {v(major, minor + 1, 0), false},
        {v(major, minor, patch + 1), false},
        {v(major + 1, 0, 0), false},
        {v(major - 1, minor, patch), false},
    };
    for (const Case& c : cases) {
        const std::string requestedMajor = c.requested.substr(0, c.requested.find('.'));
        const std::string out = Capture(std::string(KYVORA_CMAKE_COMMAND) + " -DPACKAGE_FIND_VERSION=" + c.requested +
                                        " -DPACKAGE_FIND_VERSION_MAJOR=" + requestedMajor +
                                        " -DVERSION_FILE=" KYVORA_CONFIG_VERSION_FILE " -P " KYVORA_PROBE_SCRIPT);
        EXPECT_EQ(Between(out, "compatible=", ""), c.compatible ? "TRUE" : "FALSE") << c.requested << "\n" << out;
    }
}

TEST(Version, SonameCarriesTheMajorVersion) {
    // Hosts open the library by its plain name; the name must stay usable.
    const std::string link = KYVORA_SO_LINK;
    EXPECT_EQ(link.substr(link.rfind('/') + 1), "libostrel_kyvora.so");
    const std::string soname =
        Between(Capture(std::string("readelf -d ") + KYVORA_SO_PATH), "Library soname: [", "]");
    if (KYVORA_VERSIONED_SONAME) {
        EXPECT_EQ(soname, "libostrel_kyvora.so." + std::to_string(KYVORA_VERSION_MAJOR));
    } else {
        EXPECT_EQ(soname, "libostrel_kyvora.so");
    }
}

}  // namespace
