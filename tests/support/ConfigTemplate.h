// Complete, valid configuration documents built from the library's own key
// tables and defaults, held as a small element tree:
// - ConfigTemplate(): every list place and every label (labels without a
//   built-in value at 0); the fuzz file target edits it (values, names,
//   order, duplicates, deletions, raw markup) before it writes the text out.
// - DefaultsDocument(): the built-in parameter set exactly, the shipped
//   examples/tuning/KYConfig_AC.xml (kyvora-config-defaults writes and
//   checks it).
// Reads the library's own headers: for targets that link kyvora_internal.
#ifndef KYVORA_TESTS_CONFIGTEMPLATE_H
#define KYVORA_TESTS_CONFIGTEMPLATE_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/KYParamConfig.h"
#include "records/LabelTables.h"
#include "records/ParamGroups.h"

namespace kysample {

struct XmlNode {
    std::string name;    // element name; empty for a raw-markup node
    std::string text;    // element text, or the raw markup
    std::string value;   // the "value" attribute (Action entries)
    bool hasValue = false;
    std::vector<XmlNode> kids;
};

inline std::string FloatText(float f) {
    char b[64];
    std::snprintf(b, sizeof(b), "%.9g", static_cast<double>(f));
    return b;
}

// The shortest decimal text that reads back (strtof) as exactly f.
inline std::string ShortFloatText(float f) {
    char b[64];
    for (int decimals = 1; decimals <= 9; ++decimals) {
        std::snprintf(b, sizeof(b), "%.*f", decimals, static_cast<double>(f));
        if (std::strtof(b, nullptr) == f) return b;
    }
    return FloatText(f);
}

template <class Group>
XmlNode Section(const char* name, const kyvora::ParamKeyTable<Group>& table, const Group& g,
                std::string (*floatText)(float) = FloatText) {
    XmlNode s;
    s.name = name;
    for (size_t i = 0; i < table.count; ++i) {
        const kyvora::ParamKey<Group>& k = table.keys[i];
        XmlNode e;
        e.name = k.name;
        e.text = k.intField != nullptr ? std::to_string(g.*(k.intField)) : floatText(g.*(k.floatField));
        s.kids.push_back(e);
    }
    return s;
}

// The first count places of a confidence list (all of them by default).
inline XmlNode ActionSection(const char* name, const kyvora::ActionConfList& list, int count = kyvora::kConfListSize,
                             std::string (*floatText)(float) = FloatText) {
    XmlNode s;
    s.name = name;
    for (int i = 0; i < count && i < kyvora::kConfListSize; ++i) {
        XmlNode e;
        e.name = "Action";
        e.value = floatText(list.conf[i]);
        e.hasValue = true;
        s.kids.push_back(e);
    }
    return s;
}

// One element per label, valued from values (fill where it has none); with
// onlyValued, the labels without a value are left out and named in a comment.
inline XmlNode MapNode(const char* name, const std::map<int32_t, std::string>& labels,
                       const std::map<int32_t, int32_t>& values, bool onlyValued = false, int32_t fill = 0) {
    XmlNode m;
    m.name = name;
    std::string without;
    for (const auto& l : labels) {
        if (onlyValued && values.find(l.first) == values.end()) {
            without += " " + l.second;
            continue;
        }
        XmlNode e;
        e.name = l.second;
        auto it = values.find(l.first);
        e.text = std::to_string(it != values.end() ? it->second : fill);
        m.kids.push_back(e);
    }
    if (!without.empty()) {
        XmlNode c;  // raw markup, indented like an element of the map
        c.text = "      <!-- no built-in entry, so left out:" + without + " -->\n";
        m.kids.insert(m.kids.begin(), c);
    }
    return m;
}

// Labels without a built-in value get the fill of their map.
inline XmlNode ConfigTemplate(int32_t sceneFill = 0, int32_t captureFill = 0, int32_t themeFill = 0,
                              std::string (*floatText)(float) = FloatText) {
    XmlNode root;
    root.name = "KYParamConfig";
    root.kids.push_back(
        Section("KyvoraBasicParams", kyvora::BasicParamKeys(), kyvora::DefaultBasicParams(), floatText));
    root.kids.push_back(Section("IntegrateInfoAlgoParams", kyvora::IntegrateInfoParamKeys(),
                                kyvora::DefaultIntegrateInfoAlgoParams(), floatText));
    root.kids.push_back(Section("FrameChooseCompAlgoParams", kyvora::FrameChooseCompParamKeys(),
                                kyvora::DefaultFrameChooseCompAlgoParams(), floatText));
    root.kids.push_back(
        ActionSection("ActionAssesmentAlgoParams", kyvora::DefaultActionConfList(), kyvora::kConfListSize, floatText));
    root.kids.push_back(ActionSection("AnimalActionAssesmentAlgoParams", kyvora::DefaultAnimalActionConfList(),
                                      kyvora::kConfListSize, floatText));
    XmlNode scene;
    scene.name = "SceneThemeParams";
    scene.kids.push_back(MapNode("SceneCategoryPriority", kyvora::LabelTables::SceneLabels(),
                                 kyvora::LabelTables::DefaultScenePriority(), false, sceneFill));
    scene.kids.push_back(MapNode("CaptureCapability", kyvora::LabelTables::SceneLabels(),
                                 kyvora::LabelTables::DefaultCaptureCapability(), false, captureFill));
    scene.kids.push_back(MapNode("ThemeCategoryPriority", kyvora::LabelTables::ThemeLabels(),
                                 kyvora::LabelTables::DefaultThemePriority(), false, themeFill));
    root.kids.push_back(scene);
    return root;
}

// The built-in parameter set exactly: each key at its default, each list at
// its class count, each map with the built-in entries only (a label left out
// keeps its id out of the map, as the built-in maps do).
inline XmlNode DefaultsDocument() {
    const kyvora::IntegrateInfoAlgoParams p = kyvora::DefaultIntegrateInfoAlgoParams();
    XmlNode root;
    root.name = "KYParamConfig";
    root.kids.push_back(
        Section("KyvoraBasicParams", kyvora::BasicParamKeys(), kyvora::DefaultBasicParams(), ShortFloatText));
    root.kids.push_back(Section("IntegrateInfoAlgoParams", kyvora::IntegrateInfoParamKeys(), p, ShortFloatText));
    root.kids.push_back(Section("FrameChooseCompAlgoParams", kyvora::FrameChooseCompParamKeys(),
                                kyvora::DefaultFrameChooseCompAlgoParams(), ShortFloatText));
    root.kids.push_back(
        ActionSection("ActionAssesmentAlgoParams", kyvora::DefaultActionConfList(), p.actionClsNum, ShortFloatText));
    root.kids.push_back(ActionSection("AnimalActionAssesmentAlgoParams", kyvora::DefaultAnimalActionConfList(),
                                      p.actionAnimalClsNum, ShortFloatText));
    XmlNode scene;
    scene.name = "SceneThemeParams";
    scene.kids.push_back(MapNode("SceneCategoryPriority", kyvora::LabelTables::SceneLabels(),
                                 kyvora::LabelTables::DefaultScenePriority(), true));
    scene.kids.push_back(MapNode("CaptureCapability", kyvora::LabelTables::SceneLabels(),
                                 kyvora::LabelTables::DefaultCaptureCapability(), true));
    scene.kids.push_back(MapNode("ThemeCategoryPriority", kyvora::LabelTables::ThemeLabels(),
                                 kyvora::LabelTables::DefaultThemePriority(), true));
    root.kids.push_back(scene);
    return root;
}

inline void Serialize(const XmlNode& n, std::string& out, int depth) {
    if (n.name.empty()) {
        out += n.text;
        return;
    }
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += "<" + n.name;
    if (n.hasValue) out += " value=\"" + n.value + "\"";
    if (n.kids.empty() && n.text.empty()) {
        out += "/>\n";
        return;
    }
    out += ">";
    out += n.text;
    if (!n.kids.empty()) {
        out += "\n";
        for (const XmlNode& k : n.kids) Serialize(k, out, depth + 1);
        out.append(static_cast<size_t>(depth) * 2, ' ');
    }
    out += "</" + n.name + ">\n";
}

inline std::string ToXml(const XmlNode& root, const std::string& comment = "parameter set") {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- " + comment + " -->\n";
    Serialize(root, out, 0);
    return out;
}

// Every element name of the template once, for a fuzzing dictionary.
inline void CollectNames(const XmlNode& n, std::vector<std::string>& names) {
    if (!n.name.empty()) {
        bool seen = false;
        for (const std::string& s : names) seen = seen || s == n.name;
        if (!seen) names.push_back(n.name);
    }
    for (const XmlNode& k : n.kids) CollectNames(k, names);
}

}  // namespace kysample

#endif
