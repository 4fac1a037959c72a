// Turns a parsed XML document into the parameter groups of KYParamConfig. ReadConfigXml clears the
// groups, checks the root element and hands each section to its reader through a table of member
// function pointers. The scalar sections share one table-driven loop, in which a key table links
// an element name to a field, while the two confidence lists share a positional walk and the scene
// maps are read label by label. Section order matters, because the list readers take their lengths
// from fields the IntegrateInfoAlgoParams section has just filled. A failing reader ends the walk
// and leaves what was already stored in place.
#define KY_LOG_TAG "KyvoraParamConfig"
#include <tinyxml2.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "config/KYParamConfig.h"
#include "records/LabelTables.h"
#include "support/Log.h"

namespace kyvora {

namespace {

// The element name is the field name turned into text by the preprocessor, so renaming a field in
// its group also changes the key expected in the XML file.
#define KY_INT_KEY(G, k) ParamKey<G>{#k, &G::k, nullptr}
#define KY_FLOAT_KEY(G, k) ParamKey<G>{#k, nullptr, &G::k}

using BP = KyvoraBasicParams;
// Table order decides which fields are already filled when a missing key stops the read. It does
// not have to match the order of elements in the file, since each key is looked up by name.
const ParamKey<BP> kBasicKeys[] = {
    KY_INT_KEY(BP, simTimeMin),       KY_INT_KEY(BP, simTimeMax),   KY_INT_KEY(BP, hammingDisThd),
    KY_INT_KEY(BP, hammingDisThdAdd), KY_INT_KEY(BP, delSimThdAdd), KY_FLOAT_KEY(BP, similarThd),
    KY_FLOAT_KEY(BP, symmetryScoreThd),
};

using IP = IntegrateInfoAlgoParams;
// Holds actionClsNum and actionAnimalClsNum, the lengths that the two confidence list readers use
// later in the same walk.
const ParamKey<IP> kIntegrateKeys[] = {
    KY_FLOAT_KEY(IP, effectivePersonBodyRatioMinBack),
    KY_FLOAT_KEY(IP, effectivePersonFaceRatioMinBack),
    KY_FLOAT_KEY(IP, effectivePersonFaceRatioMaxBack),
    KY_FLOAT_KEY(IP, effectiveAnimalFaceRatioMinBack),
    KY_FLOAT_KEY(IP, effectiveAnimalFaceRatioMaxBack),
    KY_FLOAT_KEY(IP, effectivePersonBodyRatioMinFront),
    KY_FLOAT_KEY(IP, effectivePersonFaceRatioMinFront),
    KY_FLOAT_KEY(IP, effectivePersonFaceRatioMaxFront),
    KY_FLOAT_KEY(IP, effectiveAnimalFaceRatioMinFront),
    KY_FLOAT_KEY(IP, effectiveAnimalFaceRatioMaxFront),
    KY_FLOAT_KEY(IP, centerMarginCheckeredNumW),
    KY_FLOAT_KEY(IP, centerMarginCheckeredNumH),
    KY_FLOAT_KEY(IP, centerObjectMarginCheckeredNumW),
    KY_FLOAT_KEY(IP, centerObjectMarginCheckeredNumH),
    KY_FLOAT_KEY(IP, cropMarginNumW),
    KY_FLOAT_KEY(IP, cropMarginNumH),
    KY_FLOAT_KEY(IP, objectCropMarginNumW),
    KY_FLOAT_KEY(IP, objectCropMarginNumH),
    KY_FLOAT_KEY(IP, centerMarginIllegalW),
    KY_FLOAT_KEY(IP, centerMarginIllegalH),
    KY_FLOAT_KEY(IP, cropMarginIllegalW),
    KY_FLOAT_KEY(IP, cropMarginIllegalH),
    KY_INT_KEY(IP, actionClsNum),
    KY_INT_KEY(IP, actionAnimalClsNum),
    KY_INT_KEY(IP, mainPersonNumMax),
    KY_INT_KEY(IP, mainPersonNumMaxGP),
    KY_FLOAT_KEY(IP, backAreaRatio),
    KY_INT_KEY(IP, facePosePitchBase),
    KY_INT_KEY(IP, facePoseYawBase),
    KY_INT_KEY(IP, facePoseRollBase0),
    KY_INT_KEY(IP, facePoseRollBase90),
    KY_INT_KEY(IP, facePoseRollBase180),
    KY_INT_KEY(IP, facePoseRollBase270),
    KY_INT_KEY(IP, facePosePitchRange),
    KY_INT_KEY(IP, facePoseYawRange),
    KY_INT_KEY(IP, facePoseRollRange),
    KY_INT_KEY(IP, facePosePitchRangeMax),
    KY_INT_KEY(IP, facePoseYawRangeMax),
    KY_INT_KEY(IP, facePoseRollRangeMax),
    KY_FLOAT_KEY(IP, facePositiveSmileMinThd),
    KY_FLOAT_KEY(IP, facePositiveNoSmileLambda),
    KY_FLOAT_KEY(IP, facePositiveNoSmileNoOpenEyeLambda),
    KY_FLOAT_KEY(IP, facePositiveSmileNoOpenEyeLambda),
    KY_FLOAT_KEY(IP, faceSideSmileMinThd),
    KY_FLOAT_KEY(IP, faceSideLambda),
    KY_FLOAT_KEY(IP, faceSideNoSmileLambda),
    KY_FLOAT_KEY(IP, faceSideNoSmileNoOpenEyeLambda),
    KY_FLOAT_KEY(IP, faceSideSmileNoOpenEyeLambda),
    KY_FLOAT_KEY(IP, faceMainNoFacePenaltytermThd),
    KY_FLOAT_KEY(IP, faceVaildNoMainPenaltytermThd),
    KY_FLOAT_KEY(IP, faceNoVaildNoMainPenaltytermThd),
    KY_INT_KEY(IP, faceStatusFirst),
    KY_INT_KEY(IP, faceStatusSecond),
    KY_INT_KEY(IP, faceStatusThird),
    KY_FLOAT_KEY(IP, facePoseDecorousThd),
    KY_INT_KEY(IP, personTopK),
    KY_FLOAT_KEY(IP, kPConf),
    KY_FLOAT_KEY(IP, smileConf),
    KY_FLOAT_KEY(IP, animalFaceDecorousThd),
    KY_FLOAT_KEY(IP, personTrunMarginH),
    KY_FLOAT_KEY(IP, personTrunMarginW),
    KY_FLOAT_KEY(IP, kPDisRatioFirst),
    KY_FLOAT_KEY(IP, kPDisRatioSecond),
    KY_FLOAT_KEY(IP, kPDisRatioThird),
};

// The two front night keys are read right after nightLuxIndexThdBack.
using FP = FrameChooseCompAlgoParams;
const ParamKey<FP> kFrameChooseCompKeys[] = {
    KY_INT_KEY(FP, nightExpoTimeThdBack),
    KY_INT_KEY(FP, nightLuxIndexThdBack),
    KY_INT_KEY(FP, nightExpoTimeThdFront),
    KY_INT_KEY(FP, nightLuxIndexThdFront),
    KY_INT_KEY(FP, staticPersonExpoTimeThdBack),
    KY_INT_KEY(FP, staticAnimalExpoTimeThdBack),
    KY_INT_KEY(FP, staticSceneExpoTimeThdBack),
    KY_INT_KEY(FP, actionPersonExpoTimeThdBack),
    KY_INT_KEY(FP, actionAnimalExpoTimeThdBack),
    KY_INT_KEY(FP, staticPersonExpoTimeThdFront),
    KY_INT_KEY(FP, staticAnimalExpoTimeThdFront),
    KY_INT_KEY(FP, staticSceneExpoTimeThdFront),
    KY_INT_KEY(FP, actionPersonExpoTimeThdFront),
    KY_INT_KEY(FP, actionAnimalExpoTimeThdFront),
    KY_FLOAT_KEY(FP, clarityThdBack),
    KY_FLOAT_KEY(FP, clarityThdFront),
    KY_FLOAT_KEY(FP, clarityThdShot),
    KY_FLOAT_KEY(FP, clarityThdVideo),
    KY_FLOAT_KEY(FP, faceClarityThdBack),
    KY_FLOAT_KEY(FP, faceClarityThdFront),
    KY_FLOAT_KEY(FP, faceScoreMin),
    KY_FLOAT_KEY(FP, faceScoreScaleThd),
    KY_INT_KEY(FP, closenessThd),
    KY_FLOAT_KEY(FP, multiStdThd),
    KY_FLOAT_KEY(FP, comMultStd),
    KY_INT_KEY(FP, clarityDiffThd),
    KY_INT_KEY(FP, mainPersonDiffThd),
    KY_INT_KEY(FP, vaildNoMainDiffThd),
    KY_INT_KEY(FP, noVaildNoMainDiffThd),
    KY_FLOAT_KEY(FP, faceScoreDiffThd),
    KY_FLOAT_KEY(FP, compositionKPointDisDiffThd),
    KY_FLOAT_KEY(FP, compositionCenterDisDiffThd),
    KY_INT_KEY(FP, compositionTLineDisDiffThd),
    KY_INT_KEY(FP, compositionDLineDisDiffThd),
    KY_FLOAT_KEY(FP, compositionClosenessDiffThd),
    KY_FLOAT_KEY(FP, compositionMultStdDiffThd),
    KY_FLOAT_KEY(FP, actionScoreDiffThd),
    KY_FLOAT_KEY(FP, sceneClarityWeight),
    KY_FLOAT_KEY(FP, clsClarityWeight),
    KY_FLOAT_KEY(FP, peopleClarityWeight),
    KY_INT_KEY(FP, sameSceneClarityThd),
};

#undef KY_INT_KEY
#undef KY_FLOAT_KEY

// Passed as the line number of every message from LogMissing, in place of the real source line.
constexpr int kCheckLine = 240;

// Logged at info level because a miss is not always an error: a missing key fails its section, but
// ReadCategoryMap goes on after a missing label.
void LogMissing(const char* name) {
    KY_LOG_FN(ANDROID_LOG_INFO, "CheckConfigValue", kCheckLine, "config Value failure %s!", name);
}

// The text of a key or label element that passed CheckConfigValue; an
// element without text is reported like a missing one and gives null.
const char* ElementText(const tinyxml2::XMLElement* elt, const char* name) {
    const char* text = elt->GetText();
    if (text == nullptr) LogMissing(name);
    return text;
}

// A fixed set of six characters, so the result does not depend on the locale and a negative char
// value is harmless, unlike with isspace.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// An empty rest counts as blank, so a number that ends exactly at the end of its text is still
// clean.
bool OnlyBlanks(const char* p) {
    while (*p != '\0' && IsBlank(*p)) ++p;
    return *p == '\0';
}

// Reads every key of a table into group, in table order; stops at the first
// missing key. after(key) may veto a stored value (answers false to fail).
template <class Group, class After>
int32_t ReadScalarSection(const tinyxml2::XMLElement* section, const ParamKeyTable<Group>& table, Group& group,
                          After after) {
    for (size_t k = 0; k < table.count; ++k) {
        const ParamKey<Group>& key = table.keys[k];
        // The search starts at the section's first child for each key, so the keys may stand in
        // any order in the file. If a name occurs twice, the first one is used.
        const tinyxml2::XMLElement* elt = section->FirstChildElement(key.name);
        if (!KYParamConfig::CheckConfigValue(elt, key.name)) return kFailed;
        const char* text = ElementText(elt, key.name);
        if (text == nullptr) return kFailed;
        // The clean flag is not asked for, so malformed text does not fail the key: "12px" stores
        // 12 and "abc" stores 0. Only a missing element, missing text or a veto stops the loop.
        if (key.intField != nullptr) {
            group.*key.intField = ConfigTextToInt(text);
        } else {
            group.*key.floatField = ConfigTextToFloat(text);
        }
        // Runs after the store because the check reads the value back from the group. A vetoed
        // value therefore stays in its field although the section fails.
        if (!after(key)) return kFailed;
    }
    return kOk;
}

// The common walk of the two confidence lists: position i is the i-th child
// element whatever its name; only "Action" elements fill their entry.
int32_t ReadConfList(const tinyxml2::XMLElement* section, int32_t count, ActionConfList& list, const char* func,
                     int missingLine, int noValueLine) {
    // A count of zero succeeds without looking at the children, so an empty section is fine then.
    if (count < 1) return kOk;
    if (count > kConfListSize) count = kConfListSize;  // refused earlier; never past the list
    const tinyxml2::XMLElement* elt = section->FirstChildElement();
    int32_t i = 0;
    while (true) {
        // Fewer children than count fails the section. With count 3 and two children, positions 0
        // and 1 are handled and the null sibling is met at i = 2.
        if (elt == nullptr) {
            KY_LOG_FN(ANDROID_LOG_ERROR, func, missingLine, "get actionLv2Elt error!");
            return kFailed;
        }
        const char* name = elt->Name();
        // A child with another name still uses up its position and leaves that entry at its reset
        // value. For the children Action, Other, Action, entries 0 and 2 are filled and entry 1 is
        // skipped.
        if (name != nullptr && std::strcmp(name, "Action") == 0) {
            // The confidence comes from the value attribute, not from the element's text as in the
            // scalar sections.
            const char* value = elt->Attribute("value");
            if (value != nullptr) {
                list.conf[i] = ConfigTextToFloat(value);
            } else {
                // A missing attribute is logged as an error but does not fail the section; the
                // entry falls back to 0.5.
                KY_LOG_FN(ANDROID_LOG_ERROR, func, noValueLine, "no param value: %d.", i);
                list.conf[i] = 0.5f;
            }
        }
        elt = elt->NextSiblingElement();
        ++i;
        // Tested before the next null check, so exactly count children are enough. Children beyond
        // count are ignored.
        if (i >= count) return kOk;
    }
}

}  // namespace

// The returned pointer refers to a constant array of static lifetime, so the caller owns nothing.
// The length is derived from the array, so adding a key needs no second change.
ParamKeyTable<KyvoraBasicParams> BasicParamKeys() {
    return {kBasicKeys, sizeof(kBasicKeys) / sizeof(kBasicKeys[0])};
}

ParamKeyTable<IntegrateInfoAlgoParams> IntegrateInfoParamKeys() {
    return {kIntegrateKeys, sizeof(kIntegrateKeys) / sizeof(kIntegrateKeys[0])};
}

ParamKeyTable<FrameChooseCompAlgoParams> FrameChooseCompParamKeys() {
    return {kFrameChooseCompKeys, sizeof(kFrameChooseCompKeys) / sizeof(kFrameChooseCompKeys[0])};
}

int32_t ConfigTextToInt(const char* text, bool* clean) {
    // Set to false first, so the early returns below report unclean text without setting it again.
    if (clean != nullptr) *clean = false;
    if (text == nullptr) return 0;
    const char* p = text;
    while (IsBlank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    // Accumulated as a magnitude in 64 bits and capped just past the 32-bit
    // range, so any number of digits is read without overflow.
    const int64_t cap = static_cast<int64_t>(INT32_MAX) + 1;
    int64_t magnitude = 0;
    bool digits = false;
    while (*p >= '0' && *p <= '9') {
        digits = true;
        magnitude = magnitude * 10 + (*p - '0');
        // Capping in each round keeps the product small: the largest intermediate value is
        // 2147483648 * 10 + 9, far inside 64 bits. Further digits only bring the magnitude back to
        // the cap.
        if (magnitude > cap) magnitude = cap;
        ++p;
    }
    // "42 " is clean, while "42px" gives 42 but is not clean. A number that had to be saturated
    // still counts as clean.
    if (clean != nullptr) *clean = digits && OnlyBlanks(p);
    if (!digits) return 0;
    int64_t value = negative ? -magnitude : magnitude;
    // The cap is one above INT32_MAX, so "2147483648" becomes 2147483647 here, while "-2147483648"
    // is exactly INT32_MIN and passes unchanged.
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<int32_t>(value);
}

float ConfigTextToFloat(const char* text, bool* clean) {
    if (clean != nullptr) *clean = false;
    if (text == nullptr) return 0.0f;
    char* end = nullptr;
    // strtof skips leading blanks itself and takes its decimal point from the current C locale. It
    // leaves end at text when it finds no number, which the next line tests.
    float value = std::strtof(text, &end);
    if (end == text) return 0.0f;
    // Returns before clean is set, so NaN is reported as unclean. A NaN threshold would make every
    // ordered comparison with it false.
    if (std::isnan(value)) return 0.0f;
    if (clean != nullptr) *clean = OnlyBlanks(end);
    // Covers both overflow and a written infinity: "1e50" becomes FLT_MAX and "-inf" becomes
    // -FLT_MAX. Both keep the clean flag as set above.
    if (std::isinf(value)) value = value > 0.0f ? FLT_MAX : -FLT_MAX;
    return value;
}

bool KYParamConfig::CheckConfigValue(const tinyxml2::XMLElement* elt, const char* name) {
    if (elt != nullptr && name != nullptr) {
        const char* eltName = elt->Name();
        if (eltName != nullptr && std::strcmp(eltName, name) == 0) return true;
    }
    // The empty string stands in for a null name, since passing null to %s is undefined.
    LogMissing(name != nullptr ? name : "");
    return false;
}

// Touches the parameter groups alone. The scene mode, the paths and the isLoaded and isInit flags
// belong to Init and keep their values.
void KYParamConfig::ResetParams() {
    basicParams = KyvoraBasicParams{};
    integrateInfoParams = IntegrateInfoAlgoParams{};
    frameChooseCompParams = FrameChooseCompAlgoParams{};
    confList = ActionConfList{};
    animalConfList = ActionConfList{};
    sceneThemeMaps = SceneThemeMaps{};
}

int32_t KYParamConfig::ReadConfigXml(const tinyxml2::XMLDocument& doc) {
    // Each walk starts from the constructed state, so a walk after a failed
    // one (the plain file after the decrypted text) mixes nothing of it in.
    ResetParams();
    // The first child element is taken, so an XML declaration or a comment ahead of the root does
    // not get in the way.
    const tinyxml2::XMLElement* root = doc.FirstChildElement();
    const char* rootName = root != nullptr ? root->Name() : nullptr;
    if (rootName == nullptr || std::strcmp(rootName, "KYParamConfig") != 0) {
        KY_LOGE(172, "load KYParamConfig config file fail!");
        return kFailed;
    }
    using Reader = int32_t (KYParamConfig::*)(const tinyxml2::XMLElement*);
    struct Section {
        const char* name;
        Reader read;
    };
    // IntegrateInfoAlgoParams must stay ahead of the two action sections. Read earlier, they would
    // see the class counts just reset to zero, read no entries and still report success.
    static const Section kSections[] = {
        {"KyvoraBasicParams", &KYParamConfig::ReadBasicParams},
        {"IntegrateInfoAlgoParams", &KYParamConfig::ReadIntegrateInfoAlgoParams},
        {"FrameChooseCompAlgoParams", &KYParamConfig::ReadFrameChooseCompAlgoParams},
        {"ActionAssesmentAlgoParams", &KYParamConfig::ReadActionAssAlgoParams},
        {"AnimalActionAssesmentAlgoParams", &KYParamConfig::ReadAnimalActionAssAlgoParams},
        {"SceneThemeParams", &KYParamConfig::ReadSceneThemeParams},
    };
    for (const Section& s : kSections) {
        const tinyxml2::XMLElement* section = root->FirstChildElement(s.name);
        if (!CheckConfigValue(section, s.name)) return kFailed;
        // Later sections are not read after a failure and keep their reset values, so the groups
        // may be half filled when this returns kFailed.
        if ((this->*s.read)(section) != kOk) return kFailed;
    }
    return kOk;
}

int32_t KYParamConfig::ReadBasicParams(const tinyxml2::XMLElement* section) {
    if (section == nullptr) return kFailed;
    return ReadScalarSection(section, BasicParamKeys(), basicParams, [](const ParamKey<KyvoraBasicParams>&) {
        return true;
    });
}

int32_t KYParamConfig::ReadIntegrateInfoAlgoParams(const tinyxml2::XMLElement* section) {
    if (section == nullptr) return kFailed;
    IntegrateInfoAlgoParams& p = integrateInfoParams;
    // The two class counts size the 25-place lists and every frame's
    // confidence buffers: a count outside 0..25 fails the key.
    return ReadScalarSection(section, IntegrateInfoParamKeys(), p, [&p](const ParamKey<IntegrateInfoAlgoParams>& key) {
        int32_t count = 0;
        // Comparing member pointers picks out the two count keys without comparing names. A count
        // of 25 passes and 26 fails; text without digits converts to 0 and passes.
        if (key.intField == &IntegrateInfoAlgoParams::actionClsNum ||
            key.intField == &IntegrateInfoAlgoParams::actionAnimalClsNum) {
            count = p.*key.intField;
            if (count < 0 || count > kConfListSize) {
                LogMissing(key.name);
                return false;
            }
        }
        return true;
    });
}

int32_t KYParamConfig::ReadFrameChooseCompAlgoParams(const tinyxml2::XMLElement* section) {
    if (section == nullptr) return kFailed;
    return ReadScalarSection(section, FrameChooseCompParamKeys(), frameChooseCompParams,
                             [](const ParamKey<FrameChooseCompAlgoParams>&) { return true; });
}

int32_t KYParamConfig::ReadActionAssAlgoParams(const tinyxml2::XMLElement* section) {
    if (section == nullptr) return kFailed;
    // The last two arguments are the line numbers to log for a missing child and for a missing
    // value attribute.
    return ReadConfList(section, integrateInfoParams.actionClsNum, confList, "ReadActionAssAlgoParams", 996, 1003);
}

int32_t KYParamConfig::ReadAnimalActionAssAlgoParams(const tinyxml2::XMLElement* section) {
    if (section == nullptr) return kFailed;
    return ReadConfList(section, integrateInfoParams.actionAnimalClsNum, animalConfList,
                        "ReadAnimalActionAssAlgoParams", 1019, 1026);
}

int32_t KYParamConfig::ReadSceneThemeParams(const tinyxml2::XMLElement* section) {
    if (section == nullptr) return kFailed;
    // Holds references, so filling map writes straight into this object's sceneThemeMaps.
    struct MapElt {
        const char* name;
        const std::map<int32_t, std::string>& labels;
        CategoryMap& map;
    };
    const MapElt maps[] = {
        {"SceneCategoryPriority", LabelTables::SceneLabels(), sceneThemeMaps.sceneCategoryPriority},
        {"CaptureCapability", LabelTables::SceneLabels(), sceneThemeMaps.captureCapability},
        {"ThemeCategoryPriority", LabelTables::ThemeLabels(), sceneThemeMaps.themeCategoryPriority},
    };
    for (const MapElt& m : maps) {
        const tinyxml2::XMLElement* elt = section->FirstChildElement(m.name);
        // A missing map element fails the whole section, whereas a missing label inside one is
        // merely skipped.
        if (!CheckConfigValue(elt, m.name)) return kFailed;
        ReadCategoryMap(elt, m.labels, m.map);
    }
    return kOk;
}

void KYParamConfig::ReadCategoryMap(const tinyxml2::XMLElement* elt, const std::map<int32_t, std::string>& labels,
                                    CategoryMap& map) {
    if (elt == nullptr) return;
    // The walk follows the label table, not the file, so children whose names are not in the table
    // are never noticed. The table's key becomes the key in the map.
    for (const auto& entry : labels) {
        const char* label = entry.second.c_str();
        const tinyxml2::XMLElement* child = elt->FirstChildElement(label);
        // A skipped label leaves its id out of the map rather than storing 0, so absence and a
        // configured 0 stay distinguishable.
        if (!CheckConfigValue(child, label)) continue;
        const char* text = ElementText(child, label);
        if (text == nullptr) continue;
        map.emplace(entry.first, ConfigTextToInt(text));
    }
}

void KYParamConfig::PrintParams() {
    const KyvoraBasicParams& b = basicParams;
    const IntegrateInfoAlgoParams& p = integrateInfoParams;
    const FrameChooseCompAlgoParams& f = frameChooseCompParams;
    KY_LOGD(1147, "KYParamConfig Params Print Start!");
    KY_LOGD(1148, "KYParamConfig - Basic >> simTimeMin: %d", b.simTimeMin);
    KY_LOGD(1150, "KYParamConfig - IntegrateInfo >> facePosePitchRange: %d", p.facePosePitchRange);
    KY_LOGD(1151, "KYParamConfig - IntegrateInfo >> facePoseYawRange: %d", p.facePoseYawRange);
    KY_LOGD(1152, "KYParamConfig - IntegrateInfo >> facePoseRollRange: %d", p.facePoseRollRange);
    KY_LOGD(1153, "KYParamConfig - IntegrateInfo >> actionClsNum: %d", p.actionClsNum);
    KY_LOGD(1154, "KYParamConfig - IntegrateInfo >> mainPersonNumMax: %d", p.mainPersonNumMax);
    KY_LOGD(1156, "KYParamConfig - Composition >> nightExpoTimeThdBack: %d", f.nightExpoTimeThdBack);
    KY_LOGD(1157, "KYParamConfig - Composition >> nightLuxIndexThdBack: %d", f.nightLuxIndexThdBack);
    KY_LOGD(1158, "KYParamConfig - Composition >> nightLuxIndexThdFront: %d", f.nightLuxIndexThdFront);
    KY_LOGD(1160, "KYParamConfig - Composition >> actionPersonExpoTimeThd: %d", f.actionPersonExpoTimeThdBack);
    KY_LOGD(1161, "KYParamConfig - Composition >> clarityThdBack: %f", static_cast<double>(f.clarityThdBack));
    KY_LOGD(1162, "KYParamConfig - Composition >> faceClarityThdBack: %f", static_cast<double>(f.faceClarityThdBack));
    KY_LOGD(1163, "KYParamConfig - Composition >> faceScoreMin: %f", static_cast<double>(f.faceScoreMin));
    // Bounded by the 25 places of the list whatever the count says.
    const int32_t count = p.actionClsNum < kConfListSize ? p.actionClsNum : kConfListSize;
    // A count of zero or below prints no entries.
    for (int32_t i = 0; i < count; ++i) {
        KY_LOGD(1166, "KYParamConfig - ActionAss >> confList: [%d  %f]", i, static_cast<double>(confList.conf[i]));
    }
}

}  // namespace kyvora
