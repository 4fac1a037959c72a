/*
 * Serves fixed lookup tables keyed by class id, one function-local map behind each accessor. The
 * scene labels expand from a list macro, while the other tables are written out here. Callers get
 * a const reference to the shared map, so whoever needs different values must copy it first, as
 * DefaultSceneThemeMaps does.
 */
#include "records/LabelTables.h"

#include "kyvora/kyvora.h"

namespace kyvora {

// Function-local statics: built on first use, thread-safe, never written.
const std::map<int32_t, std::string>& LabelTables::SceneLabels() {
// Shapes each id and label pair as a map initialiser; the #undef keeps the helper out of later
// code.
#define KY_SCENE_ENTRY(id, label) {id, label},
    static const std::map<int32_t, std::string> t = {KY_SCENE_LABELS(KY_SCENE_ENTRY)};
#undef KY_SCENE_ENTRY
    return t;
}

const std::map<int32_t, std::string>& LabelTables::ThemeLabels() {
    static const std::map<int32_t, std::string> t = {
        {4, "Food"},           {8, "Night"},          {108, "PeoPle"},
        {116, "Sport"},        {118, "Casual"},       {119, "DynamicRhythm"},
        {120, "RelaxedCheerful"}, {121, "LittileSad"}, {122, "Childlike"},
        {123, "Art"},          {124, "Travel"},       {125, "Nature"},
        {127, "Reunion"},      {135, "FoodCook"},
    };
    return t;
}

const std::map<int32_t, int32_t>& LabelTables::DefaultScenePriority() {
    static const std::map<int32_t, int32_t> t = {
        {2, 11},  {3, 11},  {4, 12},  {5, 11},  {6, 11},   {7, 11},   {8, 13},
        {11, 4},  {12, 4},  {13, 13}, {15, 11}, {16, 7},   {18, 7},   {19, 7},
        {38, 7},  {107, 4}, {108, 9}, {118, 14}, {119, 14}, {120, 14}, {121, 14},
    };
    return t;
}

// Ids 118 to 121 have a scene priority but no entry here, so a lookup must allow for a missing
// key.
const std::map<int32_t, int32_t>& LabelTables::DefaultCaptureCapability() {
    static const std::map<int32_t, int32_t> t = {
        {2, 1},  {3, 1},  {4, 1},  {5, 1},  {6, 0},  {7, 0},   {8, 0},   {11, 0}, {12, 0},
        {13, 0}, {15, 0}, {16, 0}, {18, 1}, {19, 0}, {38, 1},  {107, 1}, {108, 1},
    };
    return t;
}

// Ids found in both priority maps carry equal values, such as 12 for id 4. The labelled themes
// 116, 127 and 135 have no priority here.
const std::map<int32_t, int32_t>& LabelTables::DefaultThemePriority() {
    static const std::map<int32_t, int32_t> t = {
        {4, 12},   {8, 13},   {108, 9},  {118, 14}, {119, 14}, {120, 14},
        {121, 14}, {122, 4},  {123, 10}, {124, 7},  {125, 11},
    };
    return t;
}

}  // namespace kyvora
