"""Frames and the frame stream format of kyvora-replay.

A stream is a JSON Lines file, one object a frame, with the field names of
the public records; an absent field counts as 0. This reader applies the
same checks as kyvora-replay's and names stream, line and field in its
errors, e.g. "shots.jsonl:2: object.person[0].faceBox: x2 40 is below x1 50".
A test checks it against the C++ reader on the shipped examples.
"""

import ctypes as C
import json
import math
import os
import re

import numpy as np

from . import records as R
from .image import ImageError, load_gray_image
from .names import SCENE_IDS, SCENE_LABELS

FLT_MAX = 3.4028234663852886e38
HOST_FIELDS = ("isShutterLagFrame", "keepShutterLagRef", "validObjectCnt", "validNoMainObjectCnt",
               "noValidNoMainObjectCnt", "peopleSpread")
_CONF_ROOM = 4096


class StreamError(ValueError):
    """Bad input: .stream, .line (1-based, 0 outside a stream), .field, .reason."""

    def __init__(self, stream, line, field, reason):
        self.stream, self.line, self.field, self.reason = stream, line, field, reason
        where = ("%s:%d: " % (stream, line) if line else "%s: " % stream) if stream else ""
        super().__init__(where + (field + ": " if field else "") + reason)


class _Fail(Exception):
    def __init__(self, field, reason):
        super().__init__(field, reason)
        self.field, self.reason = field, reason


def _describe(v):
    if v is None:
        return "null"
    if v is True:
        return "true"
    if v is False:
        return "false"
    if isinstance(v, str):
        return "a string"
    if isinstance(v, list):
        return "an array"
    if isinstance(v, dict):
        return "an object"
    if isinstance(v, float):
        return "the number " + json.dumps(v)
    return "the integer " + json.dumps(v)


def _is_int(v):
    return isinstance(v, int) and not isinstance(v, bool)


def _int(v, f, lo, hi, what):
    if not _is_int(v):
        raise _Fail(f, "expected %s, got %s" % (what, _describe(v)))
    if v < lo or v > hi:
        raise _Fail(f, "value %d is outside the range of %s" % (v, what))
    return v


def _i32(v, f):
    return _int(v, f, -2 ** 31, 2 ** 31 - 1, "a 32-bit integer")


def _i64(v, f):
    return _int(v, f, -2 ** 63, 2 ** 63 - 1, "a 64-bit integer")


def _f32(v, f):
    if not (_is_int(v) or isinstance(v, float)):
        raise _Fail(f, "expected a number, got " + _describe(v))
    d = float(v)
    if not math.isfinite(d) or abs(d) > FLT_MAX:
        raise _Fail(f, "value %s is outside the 32-bit float range" % json.dumps(v))
    return d


_NUM_TYPES = (int, float)


def _fast_f32(v):
    """v as a float when it is a number in the float range, else None (the
    caller then names the field through _f32)."""
    if type(v) in _NUM_TYPES:
        d = float(v)
        if -FLT_MAX <= d <= FLT_MAX:
            return d
    return None


def _flag(v, f):
    if isinstance(v, bool):
        return 1 if v else 0
    if _is_int(v):
        return _int(v, f, 0, 255, "a flag (true, false or 0 to 255)")
    raise _Fail(f, "expected true or false, got " + _describe(v))


def _index(f, i):
    return "%s[%d]" % (f, i)


class _Obj:
    """A JSON object whose fields are taken one by one; finish() refuses the rest."""
    __slots__ = ("j", "path", "used")

    def __init__(self, j, path):
        if not isinstance(j, dict):
            raise _Fail(path or "frame", "expected an object, got " + _describe(j))
        self.j, self.path, self.used = j, path, set()

    def take(self, k):
        self.used.add(k)
        return self.j.get(k, _ABSENT)

    def field(self, k):
        return self.path + "." + k if self.path else k

    def finish(self):
        for k in self.j:
            if k not in self.used:
                raise _Fail(self.field(k), "unknown field")

    def i32(self, k):
        v = self.take(k)
        return 0 if v is _ABSENT else _i32(v, self.field(k))

    def i64(self, k):
        v = self.take(k)
        return 0 if v is _ABSENT else _i64(v, self.field(k))

    def f32(self, k):
        v = self.take(k)
        return 0.0 if v is _ABSENT else _f32(v, self.field(k))

    def flag(self, k):
        v = self.take(k)
        return 0 if v is _ABSENT else _flag(v, self.field(k))


_ABSENT = object()


def _array(v, f, room):
    if not isinstance(v, list):
        raise _Fail(f, "expected an array, got " + _describe(v))
    if len(v) > room:
        raise _Fail(f, "%d entries, the record has room for %d" % (len(v), room))
    return v


def _box(v, f, out):
    if isinstance(v, list):
        if len(v) not in (4, 5):
            raise _Fail(f, "a box needs 4 values x1, y1, x2, y2 (and optionally extra), got %d" % len(v))
        vals = [_i32(v[i], _index(f, i)) for i in range(len(v))] + [0]
        x1, y1, x2, y2, extra = vals[:5]
    elif isinstance(v, dict):
        o = _Obj(v, f)
        x1, y1, x2, y2, extra = o.i32("x1"), o.i32("y1"), o.i32("x2"), o.i32("y2"), o.i32("extra")
        o.finish()
    else:
        raise _Fail(f, "expected a box [x1, y1, x2, y2], got " + _describe(v))
    if x2 < x1:
        raise _Fail(f, "x2 %d is below x1 %d" % (x2, x1))
    if y2 < y1:
        raise _Fail(f, "y2 %d is below y1 %d" % (y2, y1))
    out.x1, out.y1, out.x2, out.y2, out.extra = x1, y1, x2, y2, extra


def _take_box(o, k, out):
    v = o.take(k)
    if v is not _ABSENT:
        _box(v, o.field(k), out)


def _key_points(o, k, out, room):
    v = o.take(k)
    if v is _ABSENT:
        return
    f = o.field(k)
    for i, p in enumerate(_array(v, f, room)):
        if type(p) is list and len(p) in (2, 3):
            vals = [_fast_f32(x) for x in p]
            if None not in vals:
                kp = out[i]
                kp.x, kp.y, kp.conf = vals[0], vals[1], vals[2] if len(vals) == 3 else 0.0
                continue
        pf = _index(f, i)
        if isinstance(p, list):
            if len(p) not in (2, 3):
                raise _Fail(pf, "a key point needs x, y and optionally conf, got %d values" % len(p))
            x, y = _f32(p[0], _index(pf, 0)), _f32(p[1], _index(pf, 1))
            conf = _f32(p[2], _index(pf, 2)) if len(p) == 3 else 0.0
        elif isinstance(p, dict):
            po = _Obj(p, pf)
            x, y, conf = po.f32("x"), po.f32("y"), po.f32("conf")
            po.finish()
        else:
            raise _Fail(pf, "expected a key point [x, y, conf], got " + _describe(p))
        kp = out[i]
        kp.x, kp.y, kp.conf = x, y, conf


_PERSON_FLAGS = ("hasBody", "hasFace", "isSmile", "isChild", "isOpenEye", "isDecorous")
_PERSON_FLOATS = ("faceClarity", "smileScore", "openEyeScore", "decorousScore", "faceArea", "bodyArea")


def _person(o, p):
    p.personID = o.i32("personID")
    for k in _PERSON_FLAGS:
        setattr(p, k, o.flag(k))
    for k in _PERSON_FLOATS:
        setattr(p, k, o.f32(k))
    p.pitch, p.yaw, p.roll = o.i32("pitch"), o.i32("yaw"), o.i32("roll")
    _take_box(o, "faceBox", p.faceBox)
    _take_box(o, "bodyBox", p.bodyBox)
    _key_points(o, "bodyKPoints", p.bodyKPoints, R.BODY_KPOINT_NUM)


def _animal(o, a):
    a.objectID = o.i32("objectID")
    a.objectCls = o.i32("objectCls")
    a.hasBody = o.flag("hasBody")
    a.hasFace = o.flag("hasFace")
    _take_box(o, "faceBox", a.faceBox)
    _take_box(o, "bodyBox", a.bodyBox)
    _key_points(o, "keyPoints", a.keyPoints, R.ANIMAL_KPOINT_NUM)


def _check_count(o, k, entries, list_name):
    v = o.take(k)
    if v is _ABSENT:
        return
    n = _i32(v, o.field(k))
    if n != entries:
        raise _Fail(o.field(k), "count %d does not match the %d entries of %s"
                    % (n, entries, o.field(list_name)))


def _conf_list(o):
    v = o.take("confList")
    f = o.field("confList")
    out = []
    if v is not _ABSENT:
        if not isinstance(v, list):
            raise _Fail(f, "expected an array of numbers, got " + _describe(v))
        if len(v) > _CONF_ROOM:
            raise _Fail(f, "%d entries, at most %d are accepted" % (len(v), _CONF_ROOM))
        out = [_fast_f32(x) for x in v]
        if None in out:
            out = [_f32(x, _index(f, i)) for i, x in enumerate(v)]
    n = o.take("clsNum")
    if n is not _ABSENT:
        c = _i32(n, o.field("clsNum"))
        if c != len(out):
            raise _Fail(o.field("clsNum"), "clsNum %d does not match the %d entries of %s"
                        % (c, len(out), f))
    return out


def _objects(v, rec):
    o = _Obj(v, "object")
    g = rec.object
    for key, room, fill in (("person", R.MAX_PERSON, _person), ("animal", R.MAX_ANIMAL, _animal),
                            ("other", R.MAX_OTHER, None)):
        lst = o.take(key)
        if lst is _ABSENT:
            continue
        f = o.field(key)
        a = _array(lst, f, room)
        for i, e in enumerate(a):
            eo = _Obj(e, _index(f, i))
            target = getattr(g, key)[i]
            if fill is not None:
                fill(eo, target)
            else:
                target.objectID = eo.i32("objectID")
                target.objectCls = eo.i32("objectCls")
                _take_box(eo, "box", target.box)
            eo.finish()
        setattr(g, key + "Cnt", len(a))
    _check_count(o, "personCnt", g.personCnt, "person")
    _check_count(o, "animalCnt", g.animalCnt, "animal")
    _check_count(o, "otherCnt", g.otherCnt, "other")
    o.finish()


def _actions(v, rec, conf, animal):
    name = "animalAction" if animal else "action"
    o = _Obj(v, name)
    grp = rec.animalAction if animal else rec.action
    if animal:
        grp.isAnimalSport = o.flag("isAnimalSport")
    else:
        grp.isSport = o.flag("isSport")
    n = 0
    lst = o.take("entry")
    if lst is not _ABSENT:
        f = o.field("entry")
        a = _array(lst, f, R.MAX_ANIMAL_ACTION if animal else R.MAX_ACTION)
        n = len(a)
        for i, e in enumerate(a):
            eo = _Obj(e, _index(f, i))
            x = grp.entry[i]
            sub = eo.take("animal" if animal else "person")
            if sub is not _ABSENT:
                so = _Obj(sub, eo.field("animal" if animal else "person"))
                (_animal if animal else _person)(so, x.animal if animal else x.person)
                so.finish()
            conf[i] = _conf_list(eo)
            x.clsNum = len(conf[i])
            if not animal:
                x.hasActionFace = eo.flag("hasActionFace")
            eo.finish()
    _check_count(o, "count", n, "entry")
    grp.count = n
    o.finish()


def _scene_label(v, f):
    if isinstance(v, str):
        if v not in SCENE_IDS:
            raise _Fail(f, 'unknown scene label "%s"' % v)
        return SCENE_IDS[v]
    if _is_int(v):
        sid = _i32(v, f)
        if sid not in SCENE_LABELS:
            raise _Fail(f, "unknown scene class id %d" % sid)
        return sid
    raise _Fail(f, "expected a scene class id or label text, got " + _describe(v))


def _scene(v, rec):
    o = None
    if isinstance(v, list):
        lst, lf = v, "scene"
    else:
        o = _Obj(v, "scene")
        lst, lf = o.take("entry"), o.field("entry")
    n = 0
    if lst is not _ABSENT:
        a = _array(lst, lf, R.MAX_SCENE)
        n = len(a)
        for i, e in enumerate(a):
            f = _index(lf, i)
            if isinstance(e, dict):
                eo = _Obj(e, f)
                lab = eo.take("label")
                if lab is not _ABSENT:
                    rec.scene.entry[i].label = _scene_label(lab, eo.field("label"))
                eo.finish()
            else:
                rec.scene.entry[i].label = _scene_label(e, f)
    rec.scene.cnt = n
    if o is not None:
        _check_count(o, "cnt", n, "entry")
        o.finish()


class Frame:
    """One frame ready for the library: .input is its AlgoInput record (the
    thumbnail and confidence pointers point into this object, which keeps
    them alive), .luma the analysis plane as a (height, width) uint8 array
    or None, .host the host fields copied into the IntegrateInfo record
    before integration, .label a person's verdict ({"keep": bool, "best":
    bool}, each part optional) or None, .line the stream line (0 outside a
    stream).

    Frame(**fields, luma=None, base_dir=None) takes the fields of one stream
    line as keyword arguments; luma is a 2-D uint8 numpy array or bytes (then
    give width and height). A thumbnail path is read relative to base_dir.
    The record stays writable: frame.input.object.personCnt = 11 hands the
    library a count out of range, for example."""

    __slots__ = ("input", "luma", "host", "line", "thumbnail", "label", "person_conf", "animal_conf",
                 "_conf_arrays")

    def __init__(self, luma=None, base_dir=None, **fields):
        self._init()
        try:
            _fill(self, fields, base_dir, luma, None)
        except _Fail as e:
            raise StreamError("", 0, e.field, e.reason) from None

    def _init(self):
        self.input = R.AlgoInput()
        self.luma = None
        self.host = dict.fromkeys(HOST_FIELDS, 0)
        self.host["peopleSpread"] = 0.0
        self.line = 0
        self.thumbnail = ""
        self.label = None
        self.person_conf = [[] for _ in range(R.MAX_ACTION)]
        self.animal_conf = [[] for _ in range(R.MAX_ANIMAL_ACTION)]
        self._conf_arrays = []

    @classmethod
    def from_dict(cls, d, base_dir=None, luma=None):
        """A frame from one decoded stream line (a dict)."""
        return cls(luma=luma, base_dir=base_dir, **d) if isinstance(d, dict) else cls._bad(d)

    @staticmethod
    def _bad(d):
        raise StreamError("", 0, "frame", "expected an object, got " + _describe(d))

    def bind(self):
        """Points the record at this frame's luma plane and confidence lists
        (again, after they were replaced)."""
        rec = self.input
        if self.luma is not None:
            self.luma = np.ascontiguousarray(self.luma, dtype=np.uint8)
            rec.thumbnail = self.luma.ctypes.data_as(C.POINTER(C.c_uint8))
        else:
            rec.thumbnail = None
        self._conf_arrays = []
        for entries, conf in ((rec.action.entry, self.person_conf), (rec.animalAction.entry, self.animal_conf)):
            for i, values in enumerate(conf):
                if values:
                    arr = (C.c_float * len(values))(*values)
                    self._conf_arrays.append(arr)
                    entries[i].confList = C.cast(arr, C.POINTER(C.c_float))
                else:
                    entries[i].confList = None

    def __repr__(self):
        return "Frame(line=%d, frameTimeMs=%d, %dx%d, persons=%d)" % (
            self.line, self.input.frameTimeMs, self.input.width, self.input.height,
            self.input.object.personCnt)


def _luma_array(luma, width, height):
    if isinstance(luma, (bytes, bytearray, memoryview)):
        if width is None or height is None:
            raise _Fail("luma", "luma given as bytes needs width and height")
        if len(luma) != width * height:
            raise _Fail("luma", "%d bytes, width x height is %d" % (len(luma), width * height))
        return np.frombuffer(bytes(luma), np.uint8).reshape(height, width)
    a = np.asarray(luma)
    if a.dtype != np.uint8 or a.ndim != 2:
        raise _Fail("luma", "expected a 2-D uint8 array, got %s of shape %s" % (a.dtype, a.shape))
    return a


def _fill(fr, d, base_dir, luma, images):
    rec = fr.input
    o = _Obj(d, "")
    rec.isFrontCamera = o.flag("isFrontCamera")
    rec.angle = o.i32("angle")
    rec.exposureTime = o.i32("exposureTime")
    rec.luxIndex = o.f32("luxIndex")
    rec.hostValue64 = o.i64("hostValue64")
    rec.currentFrameTime = o.i64("currentFrameTime")
    rec.frameTimeMs = o.i64("frameTimeMs")
    rec.hostValue32 = o.i64("hostValue32")
    v = o.take("hostWord")
    if v is not _ABSENT:
        w = _int(v, "hostWord", 0, 0xFFFFFFFF, "a 32-bit unsigned integer")
        for i in range(4):
            rec.hostWord[i] = (w >> (8 * i)) & 0xFF
    rec.isGyroMove = o.flag("isGyroMove")
    rec.clarity = o.f32("clarity")
    rec.symmetryScore = o.f32("symmetryScore")
    v = o.take("object")
    if v is not _ABSENT:
        _objects(v, rec)
    v = o.take("action")
    if v is not _ABSENT:
        _actions(v, rec, fr.person_conf, False)
    v = o.take("animalAction")
    if v is not _ABSENT:
        _actions(v, rec, fr.animal_conf, True)
    v = o.take("scene")
    if v is not _ABSENT:
        _scene(v, rec)
    h = fr.host
    h["isShutterLagFrame"] = o.flag("isShutterLagFrame")
    h["keepShutterLagRef"] = o.flag("keepShutterLagRef")
    h["validObjectCnt"] = o.i32("validObjectCnt")
    h["validNoMainObjectCnt"] = o.i32("validNoMainObjectCnt")
    h["noValidNoMainObjectCnt"] = o.i32("noValidNoMainObjectCnt")
    h["peopleSpread"] = o.f32("peopleSpread")
    v = o.take("label")
    if v is not _ABSENT:
        lo = _Obj(v, "label")
        fr.label = {}
        for k in ("keep", "best"):
            x = lo.take(k)
            if x is not _ABSENT:
                if not isinstance(x, bool):
                    raise _Fail(lo.field(k), "expected true or false, got " + _describe(x))
                fr.label[k] = x
        lo.finish()

    thumb = o.take("thumbnail")
    width = o.take("width")
    height = o.take("height")
    o.finish()
    if thumb is not _ABSENT:
        if luma is not None:
            raise _Fail("thumbnail", "give either a thumbnail path or a luma plane, not both")
        if not isinstance(thumb, str) or not thumb:
            raise _Fail("thumbnail", "expected the path of a PGM or PNG image, got " + _describe(thumb))
        fr.thumbnail = thumb
        path = thumb if thumb.startswith("/") or not base_dir else os.path.join(base_dir, thumb)
        fr.luma = images.get(path) if images is not None else _read_image(path)
    elif luma is not None:
        fr.luma = _luma_array(luma, None if width is _ABSENT else _i32(width, "width"),
                              None if height is _ABSENT else _i32(height, "height"))
    elif width is not _ABSENT or height is not _ABSENT:
        raise _Fail("thumbnail", "missing: the frame gives a %s but no thumbnail to take the pixels from"
                    % ("width" if width is not _ABSENT else "height"))
    if fr.luma is not None:
        rec.height, rec.width = fr.luma.shape
    if width is not _ABSENT and _i32(width, "width") != rec.width:
        raise _Fail("width", "width %s differs from the thumbnail's %d" % (json.dumps(width), rec.width))
    if height is not _ABSENT and _i32(height, "height") != rec.height:
        raise _Fail("height", "height %s differs from the thumbnail's %d" % (json.dumps(height), rec.height))
    fr.bind()


def _read_image(path):
    try:
        a = load_gray_image(path)
    except ImageError as e:
        raise _Fail("thumbnail", str(e))
    a.flags.writeable = False
    return a


class _ImageCache:
    """A stream usually reuses few images; a long one with many distinct
    images is not kept whole in memory."""

    def __init__(self, limit=256 << 20):
        self.images, self.bytes, self.limit = {}, 0, limit

    def get(self, path):
        a = self.images.get(path)
        if a is None:
            a = _read_image(path)
            if self.bytes + a.nbytes > self.limit:
                self.images, self.bytes = {}, 0
            self.images[path] = a
            self.bytes += a.nbytes
        return a


class _DuplicateKey(Exception):
    pass


def _no_duplicates(pairs):
    d = {}
    for k, v in pairs:
        if k in d:
            raise _DuplicateKey(k)
        d[k] = v
    return d


def _no_constant(name):
    raise ValueError("%s is not JSON" % name)


class _BeyondDouble(Exception):
    pass


def _float(text):
    v = float(text)
    if math.isinf(v):
        raise _BeyondDouble(text)
    return v


_KEY = re.compile(r'"((?:[^"\\]|\\.)*)"\s*:')


def _last_key_before(text, number):
    """The last object key before the first place number appears (the field
    kyvora-replay names for a number it cannot hold)."""
    end = text.find(number)
    keys = _KEY.findall(text, 0, end if end >= 0 else len(text))
    return json.loads('"%s"' % keys[-1]) if keys else ""


def parse_line(text, stream="", line=0, base_dir=None, images=None):
    """One stream line as a Frame (StreamError on bad input)."""
    try:
        d = json.loads(text.rstrip("\n"), object_pairs_hook=_no_duplicates, parse_constant=_no_constant,
                       parse_float=_float)
    except _BeyondDouble as e:
        raise StreamError(stream, line, _last_key_before(text, e.args[0]),
                          "number %s is beyond the range of a double" % e.args[0]) from None
    except _DuplicateKey as e:
        raise StreamError(stream, line, e.args[0], "field given twice") from None
    except RecursionError:
        raise StreamError(stream, line, "", "malformed line: nested deeper than this reader follows") from None
    except ValueError as e:
        raise StreamError(stream, line, "", "malformed line: %s" % e) from None
    fr = Frame.__new__(Frame)
    fr._init()
    fr.line = line
    try:
        _fill(fr, d, base_dir, None, images)
    except _Fail as e:
        raise StreamError(stream, line, e.field, e.reason) from None
    return fr


def read_stream(path):
    """Yields the Frames of a stream file, each checked completely before it
    is handed on; raises StreamError naming stream, line and field. Blank
    lines are skipped; thumbnails are read relative to the stream's folder."""
    path = os.fspath(path)
    base = os.path.dirname(path)
    images = _ImageCache()
    try:
        f = open(path, "rb")
    except OSError as e:
        raise StreamError(path, 0, "", "cannot open stream: %s" % (e.strerror or e)) from None
    with f:
        for n, raw in enumerate(f, 1):
            if not raw.strip(b" \t\r\n"):
                continue
            try:
                text = raw.decode("utf-8")
            except UnicodeDecodeError as e:
                raise StreamError(path, n, "", "malformed line: not UTF-8 (%s)" % e.reason) from None
            yield parse_line(text, path, n, base, images)
