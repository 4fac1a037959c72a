// kyvora-config: checks a configuration file with the library's own readers,
// and converts files to and from the reference decrypt component's format.
//
//   kyvora-config check [--key KEYFILE] [--decrypt-lib LIB] FILE
//   kyvora-config encrypt [--force] --key KEYFILE IN OUT
//   kyvora-config decrypt --key KEYFILE IN OUT|-
//   kyvora-config keygen KEYFILE
//
// Exit codes: 0 success (check: the file loads), 1 failure (check: the file
// would not load), 2 wrong usage (OUT naming IN or the key file included).
#include <android/log.h>
#include <kyvora/kyvora.h>
#include <kyvora_host.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QuilletFormat.h"
#include "config/KYParamConfig.h"
#include "engine/Kyvora.h"
#include "records/LabelTables.h"
#include "records/ParamGroups.h"

namespace {

using kyvora::KYParamConfig;
using tinyxml2::XMLElement;

// Printed to standard error by Usage, while the longer kHelp goes to standard output when help is
// asked for.
const char* const kUsage =
    "usage:\n"
    "  kyvora-config check [--key KEYFILE] [--decrypt-lib LIB] FILE\n"
    "  kyvora-config encrypt [--force] --key KEYFILE IN OUT\n"
    "  kyvora-config decrypt --key KEYFILE IN OUT|-\n"
    "  kyvora-config keygen KEYFILE\n"
    "  kyvora-config --help | --version\n";

const char* const kHelp =
    "Usage: kyvora-config COMMAND [OPTIONS] FILE...\n"
    "Checks libostrel_kyvora configuration files with the library's own readers, and converts them to and\n"
    "from the encrypted format of the reference decrypt component (libQuillet.so, AES-256-GCM).\n"
    "\n"
    "Commands:\n"
    "  check [--key KEYFILE] [--decrypt-lib LIB] FILE\n"
    "                        print every parameter of FILE next to its default, mark changed and added\n"
    "                        values, name what is missing, and end with RESULT: FILE loads or would not\n"
    "                        load; with --key or --decrypt-lib, FILE is encrypted and its plain text is\n"
    "                        checked in memory, never written to disk\n"
    "  encrypt [--force] --key KEYFILE IN OUT\n"
    "                        write IN encrypted to OUT; refuses IN when the library would not load it\n"
    "  decrypt --key KEYFILE IN OUT\n"
    "                        write the plain text of IN to OUT (- for standard output)\n"
    "  keygen KEYFILE        write a new random 256-bit key, mode 0600; never overwrites a file\n"
    "\n"
    "Options:\n"
    "  --key KEYFILE         key file: 64 hex digits (written by keygen)\n"
    "  --decrypt-lib LIB     check: read FILE through this decrypt component, as the library does on the\n"
    "                        device; its key comes from --key (passed as QUILLET_KEY_FILE), else as the\n"
    "                        component finds it; without it, --key decrypts the reference format\n"
    "  --force               encrypt: encrypt even a file the library would not load\n"
    "  -h, --help            print this help and exit\n"
    "  --version             print the tool's and the library's version and exit\n"
    "\n"
    "Exit status:\n"
    "  0 success (check: FILE loads), 1 failure (check: FILE would not load; an unreadable file, a bad\n"
    "  key, a damaged encrypted file), 2 wrong usage (also OUT naming IN or KEYFILE: nothing is written).\n"
    "  OUT is written under a temporary name and renamed into place when complete.\n"
    "\n"
    "Examples:\n"
    "  kyvora-config check my.xml\n"
    "                        validate a plain file\n"
    "  kyvora-config keygen my.key\n"
    "                        make a key\n"
    "  kyvora-config encrypt --key my.key my.xml KYConfig_AC.xml\n"
    "                        encrypt it for the device\n"
    "  kyvora-config check --key my.key KYConfig_AC.xml\n"
    "                        validate the encrypted file\n"
    "  kyvora-config check --decrypt-lib /usr/lib/kyvora/libQuillet.so --key my.key KYConfig_AC.xml\n"
    "                        ... through the decrypt component, as the library reads it\n"
    "  kyvora-config decrypt --key my.key KYConfig_AC.xml -\n"
    "                        print its plain text\n";

// A usage error: what was wrong, then the usage.
int Usage(const std::string& what) {
    // Returns the exit code for wrong usage, so callers can write "return Usage(...)". An empty
    // text prints the usage alone.
    if (!what.empty()) std::fprintf(stderr, "kyvora-config: %s\n", what.c_str());
    std::fputs(kUsage, stderr);
    return 2;
}

// Returns the exit code for a failure, the counterpart of Usage for errors that are not about the
// command line.
int Fail(const std::string& msg) {
    std::fprintf(stderr, "kyvora-config: %s\n", msg.c_str());
    return 1;
}

// ---- library log lines, kept for the check verdict --------------------------

std::vector<std::string> g_libLines;

// Logger callback that stores the message instead of printing it. The lines wait in g_libLines
// until PrintLibraryLines shows them, which keeps them out of the report of a file that loads.
void KeepLine(const struct __android_logger_data* data, const char* msg) {
    if (data != nullptr && data->priority >= ANDROID_LOG_INFO && msg != nullptr) g_libLines.push_back(msg);
}

// ---- value formatting -------------------------------------------------------

std::string FloatText(float v) {
    // to_chars gives the shortest text that reads back as the same float, so 0.1f prints as "0.1"
    // and not "0.100000001". It writes no terminating zero, hence the length taken from r.ptr.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof(buf), v);
    return std::string(buf, r.ptr);
}

// Running totals for the summary line of check. They inform the reader and do not decide the
// verdict, which comes from the library's loader.
struct Report {
    // Counts absent sections, keys, list entries and labels, and also a list size outside its
    // range.
    int missing = 0;
    int changed = 0;
    // Labels that the file sets and the default map does not have; these are not counted as
    // changed.
    int added = 0;
    // Remarks on values that were read differently from how they are written, or on odd list
    // elements.
    int notes = 0;
};

// Prints one aligned line: key, value, default and an optional mark. Text beyond the 511
// characters the buffer holds is cut off.
void Row(const std::string& key, const std::string& value, const std::string& def, const std::string& mark) {
    char line[512];
    std::snprintf(line, sizeof(line), "  %-36s %-14s default %-10s%s", key.c_str(), value.c_str(), def.c_str(),
                  mark.c_str());
    // An empty mark leaves the padding of the default column at the end of the line, which is
    // removed here.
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
    // Starting from the defaults means that a key without text keeps its default in the returned
    // group. Check relies on this for the two list sizes.
    Group values = defaults;
    std::printf("[%s]\n", sectionName);
    const XMLElement* section = root != nullptr ? root->FirstChildElement(sectionName) : nullptr;
    if (section == nullptr) {
        std::printf("  MISSING section %s\n", sectionName);
        // A missing section counts once. Its keys are then passed over silently, because the row
        // for a missing key is printed only when the section exists.
        ++r.missing;
    }
    for (size_t k = 0; k < table.count; ++k) {
        const kyvora::ParamKey<Group>& key = table.keys[k];
        // A table entry refers to its field through one of two member pointers, and whichever is
        // set also decides how the text is converted.
        const bool isInt = key.intField != nullptr;
        const std::string def = isInt ? std::to_string(defaults.*key.intField) : FloatText(defaults.*key.floatField);
        const XMLElement* elt = section != nullptr ? section->FirstChildElement(key.name) : nullptr;
        // A key element that is present but has no text is treated like an absent one, apart from
        // the wording "NO TEXT" in its row.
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
            // The library's own converter is used, so the report shows the value the library would
            // get from the text. clean tells whether the text needs a note.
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
        // A value equal to the default is not counted as changed, even when the file spells it
        // differently, such as "1.0" against 1.
        if (differs) ++r.changed;
        if (!clean) Note(r, std::string("text \"") + text + "\" read as " + value + (isInt ? " (int key)" : ""));
    }
    return values;
}

// Compares a list by position: the n-th child element supplies entry n, whatever its name. count
// comes from the scalar section read earlier, so the sections have to be checked in that order.
void CheckList(const XMLElement* root, const char* sectionName, const char* listName, int32_t count,
               const kyvora::ActionConfList& defaults, Report& r) {
    std::printf("[%s] %d entries\n", sectionName, count);
    const XMLElement* section = root != nullptr ? root->FirstChildElement(sectionName) : nullptr;
    if (section == nullptr) {
        std::printf("  MISSING section %s\n", sectionName);
        ++r.missing;
        return;
    }
    // Keeps the index within the default array. The heading above still shows the number as the
    // file gives it, and a negative count makes the loop run zero times.
    if (count > kyvora::kConfListSize) count = kyvora::kConfListSize;
    const XMLElement* elt = section->FirstChildElement();
    for (int32_t i = 0; i < count; ++i) {
        const std::string key = std::string(listName) + "[" + std::to_string(i) + "]";
        const std::string def = FloatText(defaults.conf[i]);
        // Once the elements run out, elt stays null and each remaining position is reported as
        // missing: a count of 5 with 3 elements gives two missing rows.
        if (elt == nullptr) {
            Row(key, "MISSING", def, "  <- missing list entry");
            ++r.missing;
            continue;
        }
        float v = 0.0f;
        const char* name = elt->Name();
        // An element with another name still uses up its position, with value 0: Action 0.7, Foo,
        // Action 0.2 give the entries 0.7, 0 and 0.2.
        bool isAction = name != nullptr && std::strcmp(name, "Action") == 0;
        const char* attr = isAction ? elt->Attribute("value") : nullptr;
        bool clean = true;
        // An Action without a value attribute counts as 0.5. clean stays true in that case, so the
        // note about unreadable text is not printed as well.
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

// Goes through the known labels rather than the file's elements, so an element whose name is not a
// known label does not show up in the report.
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
        // A label may have no default entry. It then shows "none", and a value in the file counts
        // as added instead of changed.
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

// Prints the reason itself on failure, so a caller just returns its exit code. Wiping the key
// after use is left to the caller.
bool LoadKey(const std::string& keyPath, quillet::Key& key) {
    std::string err;
    if (!quillet::ReadKeyFile(keyPath, key, err)) {
        std::fprintf(stderr, "kyvora-config: %s\n", err.c_str());
        return false;
    }
    return true;
}

// Wipes a buffer of plain text when it goes.
struct PlainText {
    std::vector<uint8_t> bytes;
    ~PlainText() { quillet::Wipe(bytes.data(), bytes.size()); }
};

// Has to run before the library is called, or its lines are not kept. Clearing first drops lines
// from an earlier capture; the callback then stays installed.
void StartLogCapture() {
    g_libLines.clear();
    __android_log_set_logger(KeepLine);
    __android_log_set_minimum_priority(ANDROID_LOG_INFO);
}

// The caller picks the stream: standard output for the report of check, standard error when a
// command stops with an error.
void PrintLibraryLines(FILE* to) {
    for (const std::string& l : g_libLines) std::fprintf(to, "  library: %s\n", l.c_str());
}

// Decrypts path through the decrypt component lib exactly as the library
// does on the device: the component is placed at its device path under a
// scratch device root (a symbolic link, nothing else is written) and the
// library's own decrypt step asks it for the plain text.
bool DecryptThroughComponent(const std::string& lib, const std::string& keyPath, const std::string& path,
                             std::vector<uint8_t>& plain, std::string& err) {
    char real[PATH_MAX];
    // The symbolic link needs an absolute target. A relative name such as "libQuillet.so" would be
    // looked up inside the scratch directory, where the link itself sits.
    if (realpath(lib.c_str(), real) == nullptr) {
        err = lib + ": cannot open: " + std::strerror(errno);
        return false;
    }
    const std::string component(real);
    if (!keyPath.empty()) {
        char key[PATH_MAX];
        if (realpath(keyPath.c_str(), key) == nullptr) {
            err = "key file: cannot open " + keyPath + ": " + std::strerror(errno);
            return false;
        }
        // The component takes its key file from the environment, so the variable has to be set
        // before GetDecryptBuffer. An explicit key replaces a value that was already there.
        setenv("QUILLET_KEY_FILE", key, 1);
    } else {
        // The component looks for its key beside itself; that is the real
        // file, not the link in the scratch root.
        const char* env = std::getenv("QUILLET_KEY_FILE");
        // A value already set in the environment is respected. Otherwise a component at
        // /usr/lib/kyvora/libQuillet.so leads to /usr/lib/kyvora/libQuillet.key.
        if (env == nullptr || env[0] == '\0') {
            setenv("QUILLET_KEY_FILE", (component.substr(0, component.rfind('/')) + "/libQuillet.key").c_str(), 1);
        }
    }
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is used when it is an absolute path, otherwise /tmp. The scratch root then does not
    // depend on the current directory.
    std::string templ = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/kyvora-config.XXXXXX";
    // mkdtemp replaces the X characters in templ itself, so root is copied from it afterwards. The
    // returns above this point leave nothing on disk to remove.
    if (mkdtemp(&templ[0]) == nullptr) {
        err = "cannot create a scratch directory: " + std::string(std::strerror(errno));
        return false;
    }
    const std::string root = templ;
    const std::string dirs[2] = {root + "/vendor", root + "/vendor/lib64"};
    const std::string link = dirs[1] + "/libQuillet.so";
    // The order matters: each step needs the directory made by the one before, and && stops at the
    // first failure so that errno still describes it.
    bool ok = mkdir(dirs[0].c_str(), 0700) == 0 && mkdir(dirs[1].c_str(), 0700) == 0 &&
              symlink(component.c_str(), link.c_str()) == 0;
    if (!ok) err = "cannot prepare the scratch device root " + root + ": " + std::strerror(errno);
    if (ok) ok = kyvora_host_set_device_root(root.c_str()) == 0;
    if (ok) {
        KYParamConfig cfg;
        uint8_t* buffer = nullptr;
        uint32_t size = 0;
        ok = cfg.GetDecryptBuffer(path, &buffer, &size) == 1;
        // Reset on success and on refusal alike, because the scratch root is removed below and
        // later library calls must not look there.
        kyvora_host_set_device_root(nullptr);
        if (ok) {
            // The bytes are copied first, since the buffer belongs to the library: it is wiped and
            // then given back through the library's own release function.
            plain.assign(buffer, buffer + size);
            quillet::Wipe(buffer, size);
            KYParamConfig::ReleaseDecryptBuffer(buffer);
        } else {
            err = path + ": the decrypt component " + lib + " refused it (wrong key, damaged or not encrypted)";
            if (keyPath.empty()) {
                // Without --key the component found its key (or none) itself:
                // say where the reference component looked.
                const char* used = std::getenv("QUILLET_KEY_FILE");
                const std::string where = (used != nullptr) ? used : "";
                err += "; no --key given, so the component looked for its own key (QUILLET_KEY_FILE=" + where + ")";
                if (!where.empty() && access(where.c_str(), R_OK) != 0) {
                    err += ", which cannot be read: " + std::string(std::strerror(errno));
                }
            }
        }
    }
    // Removal goes from the inside out because rmdir takes empty directories only. It runs after a
    // failed setup too, where removing something that was not created simply fails.
    unlink(link.c_str());
    rmdir(dirs[1].c_str());
    rmdir(dirs[0].c_str());
    rmdir(root.c_str());
    return ok;
}

// check: the plain file as the library reads it, or with keyPath or
// decryptLib an encrypted file whose plain text stays in memory.
int Check(const std::string& path, const std::string& keyPath, const std::string& decryptLib) {
    // Holds the file's bytes in whichever form was read, and its destructor wipes them on every
    // return below.
    PlainText text;
    std::vector<uint8_t>& data = text.bytes;
    std::string err;
    // Starts before the decrypt step so that messages from the component path and from the loader
    // both end up in the same list.
    StartLogCapture();
    bool loads = false;
    // The component takes precedence: with both options given, the key is handed to it and the
    // built-in decryption in the other branch is not used.
    if (!decryptLib.empty()) {
        if (!DecryptThroughComponent(decryptLib, keyPath, path, data, err)) {
            std::fprintf(stderr, "kyvora-config: %s\n", err.c_str());
            PrintLibraryLines(stderr);
            return 1;
        }
    } else {
        if (!quillet::ReadFile(path, data, quillet::kMaxFileSize, err)) return Fail(err);
        if (!keyPath.empty()) {
            quillet::Key key{};
            if (!LoadKey(keyPath, key)) return 1;
            std::vector<uint8_t> plain;
            const bool ok = quillet::Decrypt(data.data(), data.size(), key, plain, err);
            quillet::Wipe(key.data(), key.size());
            if (!ok) return Fail(path + ": " + err);
            // After the swap data holds the plain text and plain holds the encrypted bytes, so the
            // code below can treat both kinds of file alike.
            data.swap(plain);
            quillet::Wipe(plain.data(), plain.size());
        }
    }
    // The verdict comes from the library's own loader and readers: the
    // plain path for a plain file, the decrypted-buffer path otherwise.
    KYParamConfig cfg;
    if (keyPath.empty() && decryptLib.empty()) {
        loads = cfg.GetXMLConfigOrigin(path) == 1;
    } else {
        loads = cfg.GetXMLConfigDecrypt(data.data(), static_cast<uint32_t>(data.size())) == 1;
    }

    // The document is parsed a second time for the report, because the loader above gives back a
    // verdict and not the elements the report needs.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(reinterpret_cast<const char*>(data.data()), data.size()) != tinyxml2::XML_SUCCESS) {
        // The size test keeps memcmp within the data. A file that starts with these four bytes
        // gets a hint about the options instead of an XML error.
        if (data.size() >= 4 && std::memcmp(data.data(), "QLCF", 4) == 0) {
            std::printf("%s: this is an encrypted file; check it with --key KEYFILE (or --decrypt-lib LIB)\n",
                        path.c_str());
        } else {
            std::printf("%s: not valid XML: %s\n", path.c_str(), doc.ErrorStr());
        }
        std::printf("RESULT: %s would not load\n", path.c_str());
        return 1;
    }
    const XMLElement* root = doc.FirstChildElement();
    if (root == nullptr || root->Name() == nullptr || std::strcmp(root->Name(), "KYParamConfig") != 0) {
        std::printf("%s: the first element must be <KYParamConfig>\n", path.c_str());
        // The report goes on without a root: every section is then listed as missing, which shows
        // the reader what the file should hold.
        root = nullptr;
    }

    Report r;
    CheckScalarSection(root, "KyvoraBasicParams", kyvora::BasicParamKeys(), kyvora::DefaultBasicParams(), r);
    // The parsed group is kept because its two counts set the length of the lists below. The other
    // scalar sections are checked for their printout alone.
    const kyvora::IntegrateInfoAlgoParams ip = CheckScalarSection(
        root, "IntegrateInfoAlgoParams", kyvora::IntegrateInfoParamKeys(), kyvora::DefaultIntegrateInfoAlgoParams(), r);
    CheckScalarSection(root, "FrameChooseCompAlgoParams", kyvora::FrameChooseCompParamKeys(),
                       kyvora::DefaultFrameChooseCompAlgoParams(), r);
    // These are the file's values where it gives them, otherwise the defaults. With actionClsNum
    // set to 12, twelve list entries are expected.
    const int32_t counts[2] = {ip.actionClsNum, ip.actionAnimalClsNum};
    const char* countKeys[2] = {"actionClsNum", "actionAnimalClsNum"};
    for (int i = 0; i < 2; ++i) {
        // Reported before the lists are checked, because CheckList limits a size that is too large
        // without saying so.
        if (counts[i] < 0 || counts[i] > kyvora::kConfListSize) {
            std::printf("  %s %d is outside 0..%d\n", countKeys[i], counts[i], kyvora::kConfListSize);
            ++r.missing;
        }
    }
    CheckList(root, "ActionAssesmentAlgoParams", "confList", counts[0], kyvora::DefaultActionConfList(), r);
    CheckList(root, "AnimalActionAssesmentAlgoParams", "animalConfList", counts[1],
              kyvora::DefaultAnimalActionConfList(), r);
    const XMLElement* scene = root != nullptr ? root->FirstChildElement("SceneThemeParams") : nullptr;
    // With a root but no such section, this line and the three maps below add four to the missing
    // count. Without a root the maps alone report it.
    if (root != nullptr && scene == nullptr) {
        std::printf("[SceneThemeParams]\n  MISSING section SceneThemeParams\n");
        ++r.missing;
    }
    const kyvora::SceneThemeMaps maps = kyvora::DefaultSceneThemeMaps();
    CheckMap(scene, "SceneCategoryPriority", kyvora::LabelTables::SceneLabels(), maps.sceneCategoryPriority, r);
    CheckMap(scene, "CaptureCapability", kyvora::LabelTables::SceneLabels(), maps.captureCapability, r);
    CheckMap(scene, "ThemeCategoryPriority", kyvora::LabelTables::ThemeLabels(), maps.themeCategoryPriority, r);

    std::printf("%d changed, %d added, %d missing, %d notes\n", r.changed, r.added, r.missing, r.notes);
    // The counts play no part here: a file with missing keys still ends with "loads" and exit code
    // 0 if the library's loader accepted it.
    if (loads) {
        std::printf("RESULT: %s loads\n", path.c_str());
        return 0;
    }
    std::printf("RESULT: %s would not load; every parameter would keep its default\n", path.c_str());
    // The kept lines follow the verdict on standard output, so the library's reasons stay in the
    // same report.
    PrintLibraryLines(stdout);
    return 1;
}

// True when a and b name the same existing file, through whatever path.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    // A file that does not exist makes this false, so a new output name passes. Convert compares
    // the names as text as well for that reason.
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    // Device and inode together identify a file, so "./a.xml", a symbolic link and a hard link to
    // a.xml all match it.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Writes data to a temporary file beside path and renames it over path once
// all of it is on disk, so that a failure leaves an earlier file whole. A
// device or FIFO is written in place.
bool WriteReplacing(const std::string& path, const std::vector<uint8_t>& data, std::string& err) {
    struct stat st {};
    // A path that does not exist fails stat and takes the temporary-file route, just like a
    // regular file. A directory is turned away before anything is created.
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            err = "cannot write " + path + ": " + std::strerror(EISDIR);
            return false;
        }
        return quillet::WriteFile(path, data.data(), data.size(), 0644, err);
    }
    std::vector<char> name(path.begin(), path.end());
    const char kSuffix[] = ".tmp-XXXXXX";
    // sizeof counts the terminating zero, which mkstemp needs because a vector of characters has
    // none of its own.
    name.insert(name.end(), kSuffix, kSuffix + sizeof kSuffix);
    // The temporary file lies in the same directory because rename cannot move a file to another
    // file system.
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        err = "cannot create a temporary file beside " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::string tmp(name.data());
    // The mask can be read only by setting it, so it is put back at once. Other threads creating
    // files in between would see a mask of 0.
    const mode_t mask = umask(0);
    umask(mask);
    // mkstemp creates the file for its owner alone. This gives it the mode of an ordinary new
    // file: a mask of 027 turns 0644 into 0640.
    bool ok = fchmod(fd, 0644 & ~mask) == 0;
    size_t done = 0;
    // write may take less than it was offered: if 4096 of 10000 bytes go out, the next round
    // offers the remaining 5904. An interrupted call is repeated.
    while (ok && done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A return of 0 does not set errno, so a cause is supplied for the message below.
            if (n == 0) errno = EIO;
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // EINVAL means that this kind of file does not support fsync, which is not taken as a failed
    // write.
    if (ok && fsync(fd) != 0 && errno != EINVAL) ok = false;
    // The first error is saved because close and unlink below may change errno.
    int saved = ok ? 0 : errno;
    // close can report a write error that came late, so it is checked before the rename. It runs
    // on failure as well, to free the descriptor.
    if (close(fd) != 0 && ok) ok = false, saved = errno;
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false, saved = errno;
    if (!ok) {
        // After any failure the temporary file is removed, and whatever was at path has not been
        // touched.
        unlink(tmp.c_str());
        err = "cannot write " + path + ": " + std::strerror(saved != 0 ? saved : EIO);
    }
    return ok;
}

// encrypt / decrypt. encrypt first runs the library's reader on the plain
// text (as the device will after decrypting it) and refuses a file that
// would not load unless force; decrypt writes to standard output for "-".
int Convert(bool encrypt, bool force, const std::string& keyPath, const std::string& in, const std::string& out) {
    // OUT replacing IN or the key would lose the very file the result needs.
    if (out != "-") {
        // The check runs before the key or the input is read, so a refused command has changed
        // nothing. The entries hold references to the parameters, which outlive the loop.
        const struct {
            const char* what;
            const std::string& path;
        } inputs[] = {{"IN", in}, {"the key file", keyPath}};
        for (const auto& i : inputs) {
            // The text comparison catches equal names even when the file does not exist, and
            // SameFile catches different names for one existing file.
            if (out == i.path || SameFile(out, i.path)) {
                std::fprintf(stderr, "kyvora-config: OUT %s names %s; not overwriting it\n", out.c_str(), i.what);
                return 2;
            }
        }
    }
    quillet::Key key{};
    if (!LoadKey(keyPath, key)) return 1;
    PlainText data;
    PlainText result;
    std::string err;
    bool ok = quillet::ReadFile(in, data.bytes, quillet::kMaxFileSize, err);
    if (ok && encrypt && !force) {
        // The capture starts just before the trial load, so the lines printed on refusal come from
        // that load.
        StartLogCapture();
        KYParamConfig cfg;
        if (cfg.GetXMLConfigDecrypt(data.bytes.data(), static_cast<uint32_t>(data.bytes.size())) != 1) {
            // This return comes before the common wipe below, so the key has to be wiped here. The
            // two buffers are wiped by their destructors.
            quillet::Wipe(key.data(), key.size());
            std::fprintf(stderr,
                         "kyvora-config: %s would not load: the library would keep every default "
                         "(details: kyvora-config check %s); --force encrypts it anyway\n",
                         in.c_str(), in.c_str());
            PrintLibraryLines(stderr);
            return 1;
        }
    }
    if (ok) {
        ok = encrypt ? quillet::Encrypt(data.bytes.data(), data.bytes.size(), key, result.bytes, err)
                     : quillet::Decrypt(data.bytes.data(), data.bytes.size(), key, result.bytes, err);
        if (!ok) err = in + ": " + err;
    }
    // The key is no longer needed once the conversion is done, so it is wiped before any output
    // and whether or not the conversion worked.
    quillet::Wipe(key.data(), key.size());
    if (ok && out == "-") {
        // fwrite may leave data in the stream's buffer. Flushing here brings out an error such as
        // a full disk while it can still change the exit code.
        ok = std::fwrite(result.bytes.data(), 1, result.bytes.size(), stdout) == result.bytes.size() &&
             std::fflush(stdout) == 0;
        if (!ok) err = "cannot write to standard output";
    } else if (ok) {
        ok = WriteReplacing(out, result.bytes, err);
    }
    if (!ok) return Fail(err);
    return 0;
}

int KeyGen(const std::string& path) {
    // Any existing file is refused, readable or not, since replacing a key would make files
    // encrypted with it unreadable.
    if (access(path.c_str(), F_OK) == 0) return Fail(path + " exists; not overwriting a key file");
    quillet::Key key{};
    std::string err;
    if (!quillet::GenerateKey(key, err)) return Fail(err);
    // The text form is as secret as the key itself, so both are wiped, and before the result of
    // the write is looked at.
    std::string hex = quillet::KeyToHex(key) + "\n";
    quillet::Wipe(key.data(), key.size());
    bool ok = quillet::WriteFile(path, reinterpret_cast<const uint8_t*>(hex.data()), hex.size(), 0600, err);
    quillet::Wipe(&hex[0], hex.size());
    if (!ok) return Fail(err);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Exceptions from the standard library, such as running out of memory, end as an ordinary
    // error message with exit code 1.
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.empty()) return Usage("no command given");
        const std::string& cmd = args[0];
        if (cmd == "-h" || cmd == "--help" || cmd == "help") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (cmd == "--version") {
            std::printf("kyvora-config %s\nlibrary %s\n", KYVORA_VERSION_STRING, kyvora::kKyvoraVersion);
            return 0;
        }
        // What a command accepts: the exact number of file names, which options apply to it,
        // whether a key is required, and the wording for the error message.
        struct Command {
            const char* name;
            size_t files;
            bool key, decryptLib, force, needsKey;
            const char* files_text;
        };
        static const Command kCommands[] = {
            {"check", 1, true, true, false, false, "FILE"},
            {"encrypt", 2, true, false, true, true, "IN and OUT"},
            {"decrypt", 2, true, false, false, true, "IN and OUT"},
            {"keygen", 1, false, false, false, false, "KEYFILE"},
        };
        const Command* c = nullptr;
        for (const Command& k : kCommands) {
            if (cmd == k.name) c = &k;
        }
        if (c == nullptr) return Usage("unknown command '" + cmd + "'");

        std::string key, decryptLib;
        bool force = false;
        bool haveKey = false;
        std::vector<std::string> files;
        bool optionsDone = false;
        for (size_t i = 1; i < args.size(); ++i) {
            const std::string& a = args[i];
            // A lone "-" counts as a file name because decrypt uses it for standard output. After
            // "--" everything is a file name, so a file called "-x" can be given.
            if (optionsDone || a == "-" || a.empty() || a[0] != '-') {
                files.push_back(a);
                continue;
            }
            if (a == "--") {
                optionsDone = true;
            } else if ((a == "--key" && c->key) || (a == "--decrypt-lib" && c->decryptLib)) {
                // The next argument is taken as the value even if it starts with a dash. When an
                // option is repeated, the last value counts.
                if (i + 1 >= args.size()) return Usage(a + " needs a value");
                (a == "--key" ? key : decryptLib) = args[++i];
                if (a == "--key") haveKey = true;
            } else if (a == "--force" && c->force) {
                force = true;
            } else if (a == "--key" || a == "--decrypt-lib" || a == "--force") {
                // Known options that the command does not take get their own message, so that they
                // are not reported as unknown.
                return Usage(a + " does not apply to " + cmd);
            } else {
                return Usage("unknown option '" + a + "'");
            }
        }
        if (c->needsKey && !haveKey) return Usage(cmd + " needs --key KEYFILE");
        // An empty name has to stop here, because Check takes an empty key path to mean a plain
        // file and would leave out the decryption.
        if (haveKey && key.empty()) return Usage("--key needs a file name");
        if (files.size() != c->files) {
            return Usage(cmd + " takes " + c->files_text + ", got " + std::to_string(files.size()) +
                         (files.size() == 1 ? " file name" : " file names"));
        }
        if (cmd == "check") return Check(files[0], key, decryptLib);
        if (cmd == "keygen") return KeyGen(files[0]);
        // Convert treats "-" as standard output for both directions, so encrypt has to be turned
        // away before the call.
        if (cmd == "encrypt" && files[1] == "-") return Usage("encrypt writes a file, not standard output");
        return Convert(cmd == "encrypt", force, key, files[0], files[1]);
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}
