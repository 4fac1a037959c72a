// kyvora-config: checks a configuration file with the library's own readers,
// and converts files to and from the reference decrypt component's format.
//
//   kyvora-config check FILE
//   kyvora-config encrypt --key KEYFILE IN OUT
//   kyvora-config decrypt --key KEYFILE IN OUT
//   kyvora-config keygen KEYFILE
//
// Exit codes: 0 success (check: the file loads), 1 failure (check: the file
// would not load), 2 wrong usage.
#include <android/log.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "QuilletFormat.h"
#include "config/KYParamConfig.h"
#include "records/LabelTables.h"
#include "records/ParamGroups.h"

namespace {

using kyvora::KYParamConfig;
using tinyxml2::XMLElement;

const char* const kUsage =
    "usage:\n"
    "  kyvora-config check FILE                    validate a plain configuration file\n"
    "  kyvora-config encrypt --key KEYFILE IN OUT  write IN encrypted to OUT\n"
    "  kyvora-config decrypt --key KEYFILE IN OUT  write the plain text of IN to OUT\n"
    "  kyvora-config keygen KEYFILE                write a new random key (mode 0600)\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

int Fail(const std::string& msg) {
    std::fprintf(stderr, "kyvora-config: %s\n", msg.c_str());
    return 1;
}

// ---- library log lines, kept for the check verdict --------------------------

std::vector<std::string> g_libLines;

void KeepLine(const struct __android_logger_data* data, const char* msg) {
    if (data != nullptr && data->priority >= ANDROID_LOG_INFO && msg != nullptr) g_libLines.push_back(msg);
}

// ---- value formatting -------------------------------------------------------

std::string FloatText(float v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof(buf), v);
    return std::string(buf, r.ptr);
}

struct Report {
    int missing = 0;
    int changed = 0;
    int added = 0;
    int notes = 0;
};

void Row(const std::string& key, const std::string& value, const std::string& def, const std::string& mark) {
    char line[512];
    std::snprintf(line, sizeof(line), "  %-36s %-14s default %-10s%s", key.c_str(), value.c_str(), def.c_str(),
                  mark.c_str());
    std::string s(line);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    std::printf("%s\n", s.c_str());
}

void Note(Report& r, const std::string& text) {
    std::printf("      note: %s\n", text.c_str());
    ++r.notes;
}

// Prints one scalar section key by key; returns the parsed group so the
// lists can use its counts.
template <class Group>
Group CheckScalarSection(const XMLElement* root, const char* sectionName, const kyvora::ParamKeyTable<Group>& table,
                         const Group& defaults, Report& r) {
    Group values = defaults;
    std::printf("[%s]\n", sectionName);
    const XMLElement* section = root != nullptr ? root->FirstChildElement(sectionName) : nullptr;
    if (section == nullptr) {
        std::printf("  MISSING section %s\n", sectionName);
        ++r.missing;
    }
    for (size_t k = 0; k < table.count; ++k) {
        const kyvora::ParamKey<Group>& key = table.keys[k];
        const bool isInt = key.intField != nullptr;
        const std::string def = isInt ? std::to_string(defaults.*key.intField) : FloatText(defaults.*key.floatField);
        const XMLElement* elt = section != nullptr ? section->FirstChildElement(key.name) : nullptr;
        const char* text = elt != nullptr ? elt->GetText() : nullptr;
        if (text == nullptr) {
            if (section != nullptr) {
                Row(key.name, elt == nullptr ? "MISSING" : "NO TEXT", def, "  <- missing key");
                ++r.missing;
            }
            continue;
        }
        bool clean = false;
        std::string value;
        bool differs = false;
        if (isInt) {
            int32_t v = kyvora::ConfigTextToInt(text, &clean);
            values.*key.intField = v;
            value = std::to_string(v);
            differs = v != defaults.*key.intField;
        } else {
            float v = kyvora::ConfigTextToFloat(text, &clean);
            values.*key.floatField = v;
            value = FloatText(v);
            differs = v != defaults.*key.floatField;
        }
        Row(key.name, value, def, differs ? "  * changed" : "");
        if (differs) ++r.changed;
        if (!clean) Note(r, std::string("text \"") + text + "\" read as " + value + (isInt ? " (int key)" : ""));
    }
    return values;
}

void CheckList(const XMLElement* root, const char* sectionName, const char* listName, int32_t count,
               const kyvora::ActionConfList& defaults, Report& r) {
    std::printf("[%s] %d entries\n", sectionName, count);
    const XMLElement* section = root != nullptr ? root->FirstChildElement(sectionName) : nullptr;
    if (section == nullptr) {
        std::printf("  MISSING section %s\n", sectionName);
        ++r.missing;
        return;
    }
    if (count > kyvora::kConfListSize) count = kyvora::kConfListSize;
    const XMLElement* elt = section->FirstChildElement();
    for (int32_t i = 0; i < count; ++i) {
        const std::string key = std::string(listName) + "[" + std::to_string(i) + "]";
        const std::string def = FloatText(defaults.conf[i]);
        if (elt == nullptr) {
            Row(key, "MISSING", def, "  <- missing list entry");
            ++r.missing;
            continue;
        }
        float v = 0.0f;
        const char* name = elt->Name();
        bool isAction = name != nullptr && std::strcmp(name, "Action") == 0;
        const char* attr = isAction ? elt->Attribute("value") : nullptr;
        bool clean = true;
        if (isAction) v = attr != nullptr ? kyvora::ConfigTextToFloat(attr, &clean) : 0.5f;
        const bool differs = v != defaults.conf[i];
        Row(key, FloatText(v), def, differs ? "  * changed" : "");
        if (differs) ++r.changed;
        if (!isAction) Note(r, std::string("<") + (name ? name : "") + "> element takes this position, entry 0");
        if (isAction && attr == nullptr) Note(r, "Action element without value, entry 0.5");
        if (attr != nullptr && !clean) Note(r, std::string("value \"") + attr + "\" read as " + FloatText(v));
        elt = elt->NextSiblingElement();
    }
}

void CheckMap(const XMLElement* section, const char* mapName, const std::map<int32_t, std::string>& labels,
              const kyvora::CategoryMap& defaults, Report& r) {
    std::printf("[SceneThemeParams/%s]\n", mapName);
    const XMLElement* elt = section != nullptr ? section->FirstChildElement(mapName) : nullptr;
    if (elt == nullptr) {
        std::printf("  MISSING element %s\n", mapName);
        ++r.missing;
        return;
    }
    for (const auto& entry : labels) {
        auto d = defaults.find(entry.first);
        const std::string def = d == defaults.end() ? "none" : std::to_string(d->second);
        const std::string key = entry.second + " (" + std::to_string(entry.first) + ")";
        const XMLElement* child = elt->FirstChildElement(entry.second.c_str());
        const char* text = child != nullptr ? child->GetText() : nullptr;
        if (text == nullptr) {
            Row(key, "MISSING", def, "  <- missing label (id left out of the map)");
            ++r.missing;
            continue;
        }
        bool clean = false;
        int32_t v = kyvora::ConfigTextToInt(text, &clean);
        const bool differs = d == defaults.end() || d->second != v;
        Row(key, std::to_string(v), def, d == defaults.end() ? "  + added" : differs ? "  * changed" : "");
        if (d == defaults.end()) {
            ++r.added;
        } else if (differs) {
            ++r.changed;
        }
        if (!clean) Note(r, std::string("text \"") + text + "\" read as " + std::to_string(v));
    }
}

int Check(const std::string& path) {
    std::vector<uint8_t> data;
    std::string err;
    if (!quillet::ReadFile(path, data, quillet::kMaxFileSize, err)) return Fail(err);

    // The verdict comes from the library's own loader and readers.
    __android_log_set_logger(KeepLine);
    __android_log_set_minimum_priority(ANDROID_LOG_INFO);
    KYParamConfig cfg;
    const bool loads = cfg.GetXMLConfigOrigin(path) == 1;

    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(reinterpret_cast<const char*>(data.data()), data.size()) != tinyxml2::XML_SUCCESS) {
        if (data.size() >= 4 && std::memcmp(data.data(), "QLCF", 4) == 0) {
            std::printf("%s: this is an encrypted file; check its plain text (kyvora-config decrypt)\n", path.c_str());
        } else {
            std::printf("%s: not valid XML: %s\n", path.c_str(), doc.ErrorStr());
        }
        std::printf("RESULT: %s would not load\n", path.c_str());
        return 1;
    }
    const XMLElement* root = doc.FirstChildElement();
    if (root == nullptr || root->Name() == nullptr || std::strcmp(root->Name(), "KYParamConfig") != 0) {
        std::printf("%s: the first element must be <KYParamConfig>\n", path.c_str());
        root = nullptr;
    }

    Report r;
    CheckScalarSection(root, "KyvoraBasicParams", kyvora::BasicParamKeys(), kyvora::DefaultBasicParams(), r);
    const kyvora::IntegrateInfoAlgoParams ip = CheckScalarSection(
        root, "IntegrateInfoAlgoParams", kyvora::IntegrateInfoParamKeys(), kyvora::DefaultIntegrateInfoAlgoParams(), r);
    CheckScalarSection(root, "FrameChooseCompAlgoParams", kyvora::FrameChooseCompParamKeys(),
                       kyvora::DefaultFrameChooseCompAlgoParams(), r);
    const int32_t counts[2] = {ip.actionClsNum, ip.actionAnimalClsNum};
    const char* countKeys[2] = {"actionClsNum", "actionAnimalClsNum"};
    for (int i = 0; i < 2; ++i) {
        if (counts[i] < 0 || counts[i] > kyvora::kConfListSize) {
            std::printf("  %s %d is outside 0..%d\n", countKeys[i], counts[i], kyvora::kConfListSize);
            ++r.missing;
        }
    }
    CheckList(root, "ActionAssesmentAlgoParams", "confList", counts[0], kyvora::DefaultActionConfList(), r);
    CheckList(root, "AnimalActionAssesmentAlgoParams", "animalConfList", counts[1],
              kyvora::DefaultAnimalActionConfList(), r);
    const XMLElement* scene = root != nullptr ? root->FirstChildElement("SceneThemeParams") : nullptr;
    if (root != nullptr && scene == nullptr) {
        std::printf("[SceneThemeParams]\n  MISSING section SceneThemeParams\n");
        ++r.missing;
    }
    const kyvora::SceneThemeMaps maps = kyvora::DefaultSceneThemeMaps();
    CheckMap(scene, "SceneCategoryPriority", kyvora::LabelTables::SceneLabels(), maps.sceneCategoryPriority, r);
    CheckMap(scene, "CaptureCapability", kyvora::LabelTables::SceneLabels(), maps.captureCapability, r);
    CheckMap(scene, "ThemeCategoryPriority", kyvora::LabelTables::ThemeLabels(), maps.themeCategoryPriority, r);

    std::printf("%d changed, %d added, %d missing, %d notes\n", r.changed, r.added, r.missing, r.notes);
    if (loads) {
        std::printf("RESULT: %s loads\n", path.c_str());
        return 0;
    }
    std::printf("RESULT: %s would not load; every parameter would keep its default\n", path.c_str());
    for (const std::string& l : g_libLines) std::printf("  library: %s\n", l.c_str());
    return 1;
}

bool LoadKey(const std::string& keyPath, quillet::Key& key) {
    std::string err;
    if (!quillet::ReadKeyFile(keyPath, key, err)) {
        std::fprintf(stderr, "kyvora-config: %s\n", err.c_str());
        return false;
    }
    return true;
}

int Convert(bool encrypt, const std::string& keyPath, const std::string& in, const std::string& out) {
    quillet::Key key{};
    if (!LoadKey(keyPath, key)) return 1;
    std::vector<uint8_t> data;
    std::vector<uint8_t> result;
    std::string err;
    bool ok = quillet::ReadFile(in, data, quillet::kMaxFileSize, err);
    if (ok) {
        ok = encrypt ? quillet::Encrypt(data.data(), data.size(), key, result, err)
                     : quillet::Decrypt(data.data(), data.size(), key, result, err);
        if (!ok) err = in + ": " + err;
    }
    quillet::Wipe(key.data(), key.size());
    ok = ok && quillet::WriteFile(out, result.data(), result.size(), 0644, err);
    quillet::Wipe(data.data(), data.size());
    quillet::Wipe(result.data(), result.size());
    if (!ok) return Fail(err);
    return 0;
}

int KeyGen(const std::string& path) {
    if (access(path.c_str(), F_OK) == 0) return Fail(path + " exists; not overwriting a key file");
    quillet::Key key{};
    std::string err;
    if (!quillet::GenerateKey(key, err)) return Fail(err);
    std::string hex = quillet::KeyToHex(key) + "\n";
    quillet::Wipe(key.data(), key.size());
    bool ok = quillet::WriteFile(path, reinterpret_cast<const uint8_t*>(hex.data()), hex.size(), 0600, err);
    quillet::Wipe(&hex[0], hex.size());
    if (!ok) return Fail(err);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        if (args.empty()) return Usage();
        const std::string cmd = args[0];
        if (cmd == "check" && args.size() == 2) return Check(args[1]);
        if ((cmd == "encrypt" || cmd == "decrypt") && args.size() == 5 && args[1] == "--key") {
            return Convert(cmd == "encrypt", args[2], args[3], args[4]);
        }
        if (cmd == "keygen" && args.size() == 2) return KeyGen(args[1]);
        if (cmd == "-h" || cmd == "--help" || cmd == "help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        return Usage();
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}
