// A complete, valid configuration document built from the library's own key
// tables and defaults, held as a small element tree that the file target
// edits (values, names, order, duplicates, deletions, raw markup) before it
// writes the text out.
#ifndef KYVORA_FUZZ_CONFIGTEMPLATE_H
#define KYVORA_FUZZ_CONFIGTEMPLATE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "config/KYParamConfig.h"
#include "records/LabelTables.h"
#include "records/ParamGroups.h"

namespace kyfuzz {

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

template <class Group>
XmlNode Section(const char* name, const kyvora::ParamKeyTable<Group>& table, const Group& g) {
    XmlNode s;
    s.name = name;
    for (size_t i = 0; i < table.count; ++i) {
        const kyvora::ParamKey<Group>& k = table.keys[i];
        XmlNode e;
        e.name = k.name;
        e.text = k.intField != nullptr ? std::to_string(g.*(k.intField)) : FloatText(g.*(k.floatField));
        s.kids.push_back(e);
    }
    return s;
}

inline XmlNode ActionSection(const char* name, const kyvora::ActionConfList& list) {
    XmlNode s;
    s.name = name;
    for (int i = 0; i < kyvora::kConfListSize; ++i) {
        XmlNode e;
        e.name = "Action";
        e.value = FloatText(list.conf[i]);
        e.hasValue = true;
        s.kids.push_back(e);
    }
    return s;
}

inline XmlNode MapNode(const char* name, const std::map<int32_t, std::string>& labels,
                       const std::map<int32_t, int32_t>& values) {
    XmlNode m;
    m.name = name;
    for (const auto& l : labels) {
        XmlNode e;
        e.name = l.second;
        auto it = values.find(l.first);
        e.text = std::to_string(it != values.end() ? it->second : 0);
        m.kids.push_back(e);
    }
    return m;
}

inline XmlNode ConfigTemplate() {
    XmlNode root;
    root.name = "KYParamConfig";
    root.kids.push_back(Section("KyvoraBasicParams", kyvora::BasicParamKeys(), kyvora::DefaultBasicParams()));
    root.kids.push_back(
        Section("IntegrateInfoAlgoParams", kyvora::IntegrateInfoParamKeys(), kyvora::DefaultIntegrateInfoAlgoParams()));
    root.kids.push_back(Section("FrameChooseCompAlgoParams", kyvora::FrameChooseCompParamKeys(),
                                kyvora::DefaultFrameChooseCompAlgoParams()));
    root.kids.push_back(ActionSection("ActionAssesmentAlgoParams", kyvora::DefaultActionConfList()));
    root.kids.push_back(ActionSection("AnimalActionAssesmentAlgoParams", kyvora::DefaultAnimalActionConfList()));
    XmlNode scene;
    scene.name = "SceneThemeParams";
    scene.kids.push_back(
        MapNode("SceneCategoryPriority", kyvora::LabelTables::SceneLabels(), kyvora::LabelTables::DefaultScenePriority()));
    scene.kids.push_back(MapNode("CaptureCapability", kyvora::LabelTables::SceneLabels(),
                                 kyvora::LabelTables::DefaultCaptureCapability()));
    scene.kids.push_back(
        MapNode("ThemeCategoryPriority", kyvora::LabelTables::ThemeLabels(), kyvora::LabelTables::DefaultThemePriority()));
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

inline std::string ToXml(const XmlNode& root) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- parameter set -->\n";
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

}  // namespace kyfuzz

#endif
