#include "records/LabelTables.h"

namespace kyvora {

// Function-local statics: built on first use, thread-safe, never written.
const std::map<int32_t, std::string>& LabelTables::SceneLabels() {
    static const std::map<int32_t, std::string> t = {
        {2, "blueSky"},        {3, "sunset"},          {4, "food"},
        {5, "flower"},         {6, "greenPlant"},      {7, "snow"},
        {8, "night"},          {11, "cat"},            {12, "dog"},
        {13, "fireworks"},     {15, "fallen"},         {16, "Panda"},
        {18, "oldBuildings"},  {19, "Bicycle"},        {38, "EuropeanBuilding"},
        {107, "child"},        {108, "people"},        {111, "birthday"},
        {112, "wedding"},      {113, "graduation"},    {116, "sport"},
        {118, "casual"},       {119, "dynamicRhythm"}, {120, "relaxedCheerful"},
        {121, "littleSad"},    {128, "cheer"},         {129, "running"},
        {130, "playBadminton"}, {131, "playTableTennis"}, {132, "throwFrisbee"},
        {133, "lookBack"},     {134, "cookCloseup"},   {136, "camping"},
    };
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

const std::map<int32_t, int32_t>& LabelTables::DefaultCaptureCapability() {
    static const std::map<int32_t, int32_t> t = {
        {2, 1},  {3, 1},  {4, 1},  {5, 1},  {6, 0},  {7, 0},   {8, 0},   {11, 0}, {12, 0},
        {13, 0}, {15, 0}, {16, 0}, {18, 1}, {19, 0}, {38, 1},  {107, 1}, {108, 1},
    };
    return t;
}

const std::map<int32_t, int32_t>& LabelTables::DefaultThemePriority() {
    static const std::map<int32_t, int32_t> t = {
        {4, 12},   {8, 13},   {108, 9},  {118, 14}, {119, 14}, {120, 14},
        {121, 14}, {122, 4},  {123, 10}, {124, 7},  {125, 11},
    };
    return t;
}

}  // namespace kyvora
