"""The packed records of include/kyvora/kyvora.h as ctypes structures.

Field names and types are the header's. The package compares every size and
field offset with the table the build writes from the header
(kyvora_layout.json) when it loads the library.
"""

import ctypes as C

MAX_PERSON = 10
MAX_ANIMAL = 10
MAX_OTHER = 11
MAX_ACTION = 10
MAX_ANIMAL_ACTION = 10
MAX_SCENE = 5
AHASH_SIZE = 144
BODY_KPOINT_NUM = 14
ANIMAL_KPOINT_NUM = 19

ALGO_INPUT_SIZE = 22447
INTEGRATE_INFO_SIZE = 6075

u8 = C.c_uint8
i32 = C.c_int32
u32 = C.c_uint32
i64 = C.c_int64
f32 = C.c_float


class _Packed(C.Structure):
    _pack_ = 1

    def __repr__(self):
        return "%s(%s)" % (type(self).__name__, ", ".join(
            "%s=%r" % (n, getattr(self, n)) for n, _ in self._fields_ if not n.startswith("reserved")))


class KyBox(_Packed):
    _fields_ = [("x1", i32), ("y1", i32), ("x2", i32), ("y2", i32), ("extra", i32)]


class KyKeyPoint(_Packed):
    _fields_ = [("x", f32), ("y", f32), ("conf", f32)]


class KyPerson(_Packed):
    _fields_ = [
        ("personID", i32),
        ("hasBody", u8), ("hasFace", u8), ("isSmile", u8), ("isChild", u8), ("isOpenEye", u8),
        ("isDecorous", u8), ("reserved0", u8 * 3),
        ("faceClarity", f32), ("smileScore", f32), ("openEyeScore", f32), ("decorousScore", f32),
        ("faceArea", f32), ("bodyArea", f32),
        ("pitch", i32), ("yaw", i32), ("roll", i32),
        ("faceBox", KyBox), ("bodyBox", KyBox),
        ("bodyKPoints", KyKeyPoint * BODY_KPOINT_NUM),
        ("reserved1", u8 * 88),
    ]


class KyAnimal(_Packed):
    _fields_ = [
        ("objectID", i32), ("objectCls", i32), ("hasBody", u8), ("hasFace", u8), ("reserved0", u8 * 7),
        ("faceBox", KyBox), ("bodyBox", KyBox), ("reserved1", u8 * 8),
        ("keyPoints", KyKeyPoint * ANIMAL_KPOINT_NUM), ("reserved2", u8 * 100),
    ]


class KyOtherObject(_Packed):
    _fields_ = [("objectID", i32), ("objectCls", i32), ("box", KyBox), ("reserved0", u8 * 120)]


class KyObjectGroup(_Packed):
    _fields_ = [
        ("personCnt", i32), ("reserved0", u8 * 4), ("animalCnt", i32), ("otherCnt", i32),
        ("person", KyPerson * MAX_PERSON), ("reserved1", u8 * 1600),
        ("animal", KyAnimal * MAX_ANIMAL), ("other", KyOtherObject * MAX_OTHER),
        ("reserved2", u8 * 108),
    ]


class KyPersonAction(_Packed):
    _fields_ = [("person", KyPerson), ("clsNum", i32), ("confList", C.POINTER(f32)),
                ("hasActionFace", u8), ("reserved0", u8 * 104)]


class KyActionGroup(_Packed):
    _fields_ = [("isSport", u8), ("reserved0", u8 * 8), ("count", i32),
                ("entry", KyPersonAction * MAX_ACTION), ("reserved1", u8 * 120)]


class KyAnimalAction(_Packed):
    _fields_ = [("animal", KyAnimal), ("clsNum", i32), ("confList", C.POINTER(f32)),
                ("reserved0", u8 * 112)]


class KyAnimalActionGroup(_Packed):
    _fields_ = [("isAnimalSport", u8), ("reserved0", u8 * 8), ("count", i32),
                ("entry", KyAnimalAction * MAX_ANIMAL_ACTION), ("reserved1", u8 * 485)]


class KySceneEntry(_Packed):
    _fields_ = [("label", i32), ("reserved0", u8 * 132)]


class KySceneGroup(_Packed):
    _fields_ = [("cnt", u32), ("entry", KySceneEntry * MAX_SCENE), ("reserved0", u8 * 292)]


class AlgoInput(_Packed):
    _fields_ = [
        ("reserved0", u8 * 4), ("isFrontCamera", u8), ("angle", i32), ("exposureTime", i32),
        ("luxIndex", f32), ("hostValue64", i64), ("currentFrameTime", i64), ("frameTimeMs", i64),
        ("hostValue32", i64), ("hostWord", u8 * 4), ("reserved1", u8 * 12),
        ("thumbnail", C.POINTER(u8)), ("reserved2", u8 * 8), ("width", i32), ("height", i32),
        ("reserved3", u8 * 104),
        ("object", KyObjectGroup),
        ("isGyroMove", u8), ("clarity", f32), ("symmetryScore", f32), ("reserved4", u8 * 116),
        ("action", KyActionGroup), ("animalAction", KyAnimalActionGroup), ("scene", KySceneGroup),
    ]


class IntegrateInfo(_Packed):
    _fields_ = [
        ("isShutterLagFrame", u8), ("keepShutterLagRef", u8), ("isFrontCamera", u8),
        ("hostValue32", i32), ("hostWord", u8 * 4), ("reserved0", u8 * 4),
        ("width", i32), ("height", i32), ("exposureTime", i32), ("luxIndex", i32), ("cleared", i32),
        ("dumpImage", C.POINTER(u8)),
        ("hostValue64", i64), ("currentFrameTime", i64), ("frameTimeMs", i64),
        ("aHash", i32 * AHASH_SIZE), ("reserved1", u8 * 128),

        ("haveMainPeople", u8), ("isSymmetric", u8), ("isGyroMove", u8), ("isSport", u8),
        ("isAnimalSport", u8), ("isActionPersonLegal", u8), ("isStaticPersonLegal", u8),
        ("isGPForParentChildLegal", u8), ("isGPForAnimalLegal", u8), ("isActionAnimalLegal", u8),
        ("isStaticAnimalLegal", u8),
        ("sceneCls", i32), ("autoCls", i32), ("assistCls", i32), ("isTypicalScene", u8),
        ("reserved2", u8 * 100),

        ("symmetryScore", f32), ("clarity", f32), ("personCnt", i32), ("mainPersonCnt", i32),
        ("validPersonCnt", i32), ("validNoMainCnt", i32), ("noValidNoMainCnt", i32),
        ("mainPersonID", i32), ("reserved3", u8 * 4), ("faceNum", i32), ("mainFaceID", i32),
        ("reserved4", u8 * 92),
        ("animalCnt", i32), ("mainObjectCnt", i32), ("validObjectCnt", i32),
        ("validNoMainObjectCnt", i32), ("noValidNoMainObjectCnt", i32), ("reserved5", u8 * 108),
        ("otherObjectCnt", i32), ("validOtherObjectCnt", i32), ("reserved6", u8 * 120),
        ("maxObjectCls", i32), ("faceScore", f32), ("faceClarity", f32), ("faceIntimacy", f32),
        ("faceCloseness", f32), ("interestPointsDis", f32), ("centerDis", f32),
        ("thirdLinesDis", f32), ("diagonalLinesDis", f32), ("objectPosCloseness", f32),
        ("stdMultiPersonMass", f32 * 2), ("peopleSpread", f32), ("reserved7", u8 * 68),

        ("actionPersonCnt", i32), ("actionCls", i32), ("actionScore", f32),
        ("actionFaceScore", f32), ("actionClsNum", i32), ("confList", C.POINTER(f32)),
        ("actionEntry", KyPersonAction * MAX_ACTION),
        ("actionAnimalCnt", i32), ("actionAnimalScore", f32), ("actionAnimalClsNum", i32),
        ("animalConfList", C.POINTER(f32)),
    ]


class ChooseResult(C.Structure):
    # Not packed in the header; two 4-byte fields, 8 bytes either way.
    _fields_ = [("score", f32), ("chooseCls", i32)]


RECORDS = {
    "KyBox": KyBox, "KyKeyPoint": KyKeyPoint, "KyPerson": KyPerson, "KyAnimal": KyAnimal,
    "KyOtherObject": KyOtherObject, "KyObjectGroup": KyObjectGroup,
    "KyPersonAction": KyPersonAction, "KyActionGroup": KyActionGroup,
    "KyAnimalAction": KyAnimalAction, "KyAnimalActionGroup": KyAnimalActionGroup,
    "KySceneEntry": KySceneEntry, "KySceneGroup": KySceneGroup, "AlgoInput": AlgoInput,
    "IntegrateInfo": IntegrateInfo, "ChooseResult": ChooseResult,
}


def offset_of(record, path):
    """Offset of a field given as "a.b" (nested members) inside record."""
    off = 0
    t = record
    for name in path.split("."):
        field = getattr(t, name)
        off += field.offset
        t = dict(t._fields_)[name]
    return off


def check_layout(table):
    """Compares the records with a layout table; returns a list of mismatches."""
    bad = []
    if table.get("pointerSize", 8) != C.sizeof(C.c_void_p):
        bad.append("pointer size %d, the library's records carry %d-byte pointers"
                   % (C.sizeof(C.c_void_p), table.get("pointerSize")))
    for name, size in table.get("sizes", {}).items():
        rec = RECORDS.get(name)
        if rec is None:
            bad.append("record %s has no ctypes counterpart" % name)
        elif C.sizeof(rec) != size:
            bad.append("sizeof(%s) is %d in Python, %d in the header" % (name, C.sizeof(rec), size))
    for key, off in table.get("offsets", {}).items():
        name, _, path = key.partition(".")
        rec = RECORDS.get(name)
        try:
            mine = offset_of(rec, path) if rec is not None else None
        except (AttributeError, KeyError):
            mine = None
        if mine != off:
            bad.append("offsetof(%s) is %s in Python, %d in the header" % (key, mine, off))
    return bad
