"""Names of scene classes, choose classes and capture classes, as
kyvora-replay prints them. The scene labels are the header's
KY_SCENE_LABELS table (checked against the build's layout table)."""

SCENE_LABELS = {
    2: "blueSky", 3: "sunset", 4: "food", 5: "flower", 6: "greenPlant", 7: "snow", 8: "night",
    11: "cat", 12: "dog", 13: "fireworks", 15: "fallen", 16: "Panda", 18: "oldBuildings",
    19: "Bicycle", 38: "EuropeanBuilding", 107: "child", 108: "people", 111: "birthday",
    112: "wedding", 113: "graduation", 116: "sport", 118: "casual", 119: "dynamicRhythm",
    120: "relaxedCheerful", 121: "littleSad", 128: "cheer", 129: "running", 130: "playBadminton",
    131: "playTableTennis", 132: "throwFrisbee", 133: "lookBack", 134: "cookCloseup", 136: "camping",
}
SCENE_IDS = {v: k for k, v in SCENE_LABELS.items()}

_ACTIONS = ("jump", "splash", "throw", "run", "tableTennis", "badminton", "turnAround", "stretch")
_CHOOSE = {0: "none", 1: "person", 2: "persons", 3: "animal", 4: "objects", 5: "scene", 6: "action",
           7: "parentChild", 8: "humanAnimal"}
_AUTO = {-1: "-", 0: "onePerson", 1: "multiPerson", 2: "animal", 3: "animalCls1", 12: "otherAction",
         15: "animalAction", 16: "GP_ChildAdult", 17: "GP_AnimalPerson"}


def scene_label(scene_id):
    return SCENE_LABELS.get(scene_id, str(scene_id))


def choose_cls_name(cls):
    if cls in _CHOOSE:
        return _CHOOSE[cls]
    if 9 <= cls <= 16:
        return _ACTIONS[cls - 9]
    return str(cls)


def auto_cls_name(cls):
    """-1 ("-"): the capture-class rules left the start value alone."""
    if cls in _AUTO:
        return _AUTO[cls]
    if 4 <= cls <= 11:
        return _ACTIONS[cls - 4]
    return str(cls)


def assist_cls_name(cls):
    return {0: "persons", 1: "personsAction", 2: "animal", 3: "none"}.get(cls, str(cls))


def action_cls_name(cls):
    return "none" if cls == 0 else _ACTIONS[cls - 1] if 1 <= cls <= 8 else str(cls)


def check_scene_labels(table):
    """Differences between SCENE_LABELS and the header's table."""
    theirs = {int(k): v for k, v in table.items()}
    return ["scene %d: %r here, %r in the header" % (k, SCENE_LABELS.get(k), theirs.get(k))
            for k in sorted(set(theirs) | set(SCENE_LABELS)) if SCENE_LABELS.get(k) != theirs.get(k)]
