/*
 * Translates the library's integer codes to printable names, and scene labels back to ids. Scene
 * lookups walk a table generated from the public header's label list, while the class codes go
 * through switches, with person actions looked up in a shared name array. A code without a name is
 * printed as its number, so output never hides an unexpected value.
 */
#include "Names.h"

#include <kyvora/kyvora.h>

#include <cstring>

namespace replay {
namespace {

struct SceneName {
    int32_t id;
    const char* label;
};

// KY_SCENE_LABELS applies this macro to each of its entries, which yields one initializer per
// scene; a label added to the header appears here after a rebuild.
#define KY_HOST_SCENE_ENTRY(id, label) {id, label},
const SceneName kScenes[] = {KY_SCENE_LABELS(KY_HOST_SCENE_ENTRY)};
#undef KY_HOST_SCENE_ENTRY

// Person action types KY_ACTION_JUMP..KY_ACTION_STRETCH, as the capture
// classes name them.
const char* const kActionNames[] = {"none", "jump", "splash", "throw", "run",
                                    "tableTennis", "badminton", "turnAround", "stretch"};
// ActionName uses the action as an index up to KY_ACTION_STRETCH, so a missing name must stop the
// build instead of reading past the array.
static_assert(sizeof kActionNames / sizeof kActionNames[0] == KY_ACTION_STRETCH + 1,
              "one name per person action type");

// Gives nullptr outside the range. A std::string must not be built from that, so callers check the
// range first or test the result.
const char* ActionName(int32_t action) {
    return action >= KY_ACTION_NONE && action <= KY_ACTION_STRETCH ? kActionNames[action] : nullptr;
}

}  // namespace

// The match is exact, including case; id is left untouched when the label is unknown.
bool SceneIdForLabel(const std::string& label, int32_t& id) {
    for (const SceneName& s : kScenes) {
        if (label == s.label) {
            id = s.id;
            return true;
        }
    }
    return false;
}

bool IsSceneId(int32_t id) {
    for (const SceneName& s : kScenes)
        if (s.id == id) return true;
    return false;
}

std::string SceneLabel(int32_t id) {
    for (const SceneName& s : kScenes)
        if (s.id == id) return s.label;
    return std::to_string(id);
}

std::string SceneLabelList() {
    std::string out;
    for (const SceneName& s : kScenes) {
        if (!out.empty()) out += ", ";
        out += std::string(s.label) + "=" + std::to_string(s.id);
    }
    return out;
}

std::string ChooseClsName(int32_t cls) {
    switch (cls) {
        case KY_CHOOSE_CLS_NONE: return "none";
        case KY_CHOOSE_CLS_PERSON: return "person";
        case KY_CHOOSE_CLS_PERSONS: return "persons";
        case KY_CHOOSE_CLS_ANIMAL: return "animal";
        case KY_CHOOSE_CLS_OBJECTS: return "objects";
        case KY_CHOOSE_CLS_SCENE: return "scene";
        case KY_CHOOSE_CLS_ACTION: return "action";
        case KY_CHOOSE_CLS_PARENT_CHILD: return "parentChild";
        case KY_CHOOSE_CLS_HUMAN_ANIMAL: return "humanAnimal";
        default: break;
    }
    // Person actions are coded as an offset from a base: base + KY_ACTION_JUMP prints "jump". The
    // lower bound is strict, so base + KY_ACTION_NONE prints as a number and not as a second
    // "none".
    if (cls > KY_CHOOSE_CLS_ACTION_BASE + KY_ACTION_NONE && cls <= KY_CHOOSE_CLS_ACTION_BASE + KY_ACTION_STRETCH)
        return ActionName(cls - KY_CHOOSE_CLS_ACTION_BASE);
    return std::to_string(cls);
}

std::string AutoClsName(int32_t cls) {
    switch (cls) {
        case -1: return "-";  // the assessment left the host's start value
        case KY_AUTO_CLS_ONE_PERSON: return "onePerson";
        case KY_AUTO_CLS_MULTI_PERSON: return "multiPerson";
        case KY_AUTO_CLS_ANIMAL: return "animal";
        case KY_AUTO_CLS_ANIMAL_CLS1: return "animalCls1";
        case KY_AUTO_CLS_OTHER_ACTION: return "otherAction";
        case KY_AUTO_CLS_ANIMAL_ACTION: return "animalAction";
        case KY_AUTO_CLS_GP_CHILD_ADULT: return "GP_ChildAdult";
        case KY_AUTO_CLS_GP_ANIMAL_PERSON: return "GP_AnimalPerson";
        default: break;
    }
    // The same offset scheme as in ChooseClsName, but with the base of the autoCls codes.
    if (cls > KY_AUTO_CLS_ACTION_BASE + KY_ACTION_NONE && cls <= KY_AUTO_CLS_ACTION_BASE + KY_ACTION_STRETCH)
        return ActionName(cls - KY_AUTO_CLS_ACTION_BASE);
    return std::to_string(cls);
}

std::string AssistClsName(int32_t cls) {
    switch (cls) {
        case KY_ASSIST_CLS_PERSONS: return "persons";
        case KY_ASSIST_CLS_PERSONS_ACTION: return "personsAction";
        case KY_ASSIST_CLS_ANIMAL: return "animal";
        case KY_ASSIST_CLS_NONE: return "none";
        default: return std::to_string(cls);
    }
}

// Here the code is the action itself, without a base, so KY_ACTION_NONE does print "none".
std::string ActionClsName(int32_t cls) {
    const char* n = ActionName(cls);
    return n != nullptr ? n : std::to_string(cls);
}

}  // namespace replay
