/*
 * Translates between the library's numeric codes and readable names. Scene labels go both ways
 * through one table, while the two class-code functions only turn numbers into text and share one
 * list of action names at different offsets. A code without a name comes back as its decimal
 * digits, so printing never fails.
 */
#include "Names.h"

#include <map>

namespace replay {
namespace {

const std::map<int32_t, std::string>& SceneTable() {
    // Built on the first call and shared afterwards. The map is ordered by id, which fixes the
    // order of SceneLabelList.
    static const std::map<int32_t, std::string> t = {
        {2, "blueSky"},       {3, "sunset"},         {4, "food"},           {5, "flower"},
        {6, "greenPlant"},    {7, "snow"},           {8, "night"},          {11, "cat"},
        {12, "dog"},          {13, "fireworks"},     {15, "fallen"},        {16, "Panda"},
        {18, "oldBuildings"}, {19, "Bicycle"},       {38, "EuropeanBuilding"},
        {107, "child"},       {108, "people"},       {111, "birthday"},     {112, "wedding"},
        {113, "graduation"},  {116, "sport"},        {118, "casual"},       {119, "dynamicRhythm"},
        {120, "relaxedCheerful"}, {121, "littleSad"}, {128, "cheer"},       {129, "running"},
        {130, "playBadminton"}, {131, "playTableTennis"}, {132, "throwFrisbee"},
        {133, "lookBack"},    {134, "cookCloseup"},  {136, "camping"},
    };
    return t;
}

// Person action types 1..8, as the capture classes name them.
const char* const kActionNames[8] = {"jump", "splash", "throw", "run",
                                     "tableTennis", "badminton", "turnAround", "stretch"};

}  // namespace

// A linear search by exact, case-sensitive text; id is left untouched when nothing matches.
bool SceneIdForLabel(const std::string& label, int32_t& id) {
    for (const auto& e : SceneTable()) {
        if (e.second == label) {
            id = e.first;
            return true;
        }
    }
    return false;
}

std::string SceneLabel(int32_t id) {
    auto it = SceneTable().find(id);
    return it == SceneTable().end() ? std::to_string(id) : it->second;
}

std::string SceneLabelList() {
    std::string s;
    for (const auto& e : SceneTable()) {
        if (!s.empty()) s += ", ";
        s += e.second + "=" + std::to_string(e.first);
    }
    return s;
}

std::string ChooseClsName(int32_t cls) {
    switch (cls) {
        case 0: return "none";
        case 1: return "person";
        case 2: return "persons";
        case 3: return "animal";
        case 4: return "objects";
        case 5: return "scene";
        case 6: return "action";
        case 7: return "parentChild";
        case 8: return "humanAnimal";
        default: break;
    }
    // Actions start at 9 here: 9 gives index 0, "jump", and 14 gives index 5, "badminton".
    // Reordering kActionNames changes this function and AutoClsName together.
    if (cls >= 9 && cls <= 16) return kActionNames[cls - 9];
    return std::to_string(cls);
}

std::string AutoClsName(int32_t cls) {
    switch (cls) {
        case -1: return "-";  // the assessment left the host's start value
        case 0: return "onePerson";
        case 1: return "multiPerson";
        case 2: return "animal";
        case 3: return "animalCls1";
        case 12: return "otherAction";
        case 15: return "animalAction";
        case 16: return "GP_ChildAdult";
        case 17: return "GP_AnimalPerson";
        default: break;
    }
    // Actions start at 4 here, so 7 gives index 3, "run"; 12 and above are handled in the switch.
    if (cls >= 4 && cls <= 11) return kActionNames[cls - 4];
    return std::to_string(cls);
}

}  // namespace replay
