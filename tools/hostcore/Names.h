// Names the host tools print for the library's codes, and the scene label
// vocabulary accepted in streams. Built on the named constants and the
// KY_SCENE_LABELS table of the public header: no second copy here.
#ifndef KYVORA_HOSTCORE_NAMES_H
#define KYVORA_HOSTCORE_NAMES_H

#include <cstdint>
#include <string>

namespace replay {

// Scene class id for a label text ("people" -> 108); false when unknown.
bool SceneIdForLabel(const std::string& label, int32_t& id);
// True for an id the library knows as a scene class.
bool IsSceneId(int32_t id);
// Label text of a scene class id, or the number itself when it has none.
std::string SceneLabel(int32_t id);
// chooseCls code: "none", "person", "persons", "animal", ..., "jump", ...
std::string ChooseClsName(int32_t cls);
// autoCls code: "onePerson", "multiPerson", ..., "GP_ChildAdult", ...;
// "-" for -1 (left at the host's start value).
std::string AutoClsName(int32_t cls);
// assistCls code: "persons", "personsAction", "animal", "none".
std::string AssistClsName(int32_t cls);
// actionCls code: "none", "jump", ..., "stretch".
std::string ActionClsName(int32_t cls);
// All scene labels, for the help text: "blueSky=2, sunset=3, ...".
std::string SceneLabelList();

}  // namespace replay

#endif
