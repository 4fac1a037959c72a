// Names the tool prints for the library's codes, and the scene label
// vocabulary accepted in streams.
#ifndef KYVORA_REPLAY_NAMES_H
#define KYVORA_REPLAY_NAMES_H

#include <cstdint>
#include <string>

namespace replay {

// Scene class id for a label text ("people" -> 108); false when unknown.
bool SceneIdForLabel(const std::string& label, int32_t& id);
// Label text of a scene class id, or the number itself when it has none.
std::string SceneLabel(int32_t id);
// chooseCls code: "none", "person", "persons", "animal", ..., "jump", ...
std::string ChooseClsName(int32_t cls);
// autoCls code: "onePerson", "multiPerson", ..., "GP_ChildAdult", ...
std::string AutoClsName(int32_t cls);
// All scene labels, for the help text.
std::string SceneLabelList();

}  // namespace replay

#endif
