"""replay(): a stream through one engine, the way kyvora-replay drives it.

Frame by frame: integrate and choose; a keeper joins the current group or
opens a new one; a group is ranked when the next one opens (and the last
at the end). The calls reach the library in the tool's order.

Grouping (group="first" | "last" | "any", default "last"): keepers are taken
in frame order and only the latest opened group is a candidate. "first"
compares the candidate with the group's first frame, "last" with its latest
member, "any" with each member from the latest back to the first, stopping
at the first similar one. The candidate joins when similar, else it opens a
new group. A frame's reported similarity is that of the member that decided
the join or, when none was similar, of the first member compared. Ranking:
binary insertion with KyAlgoCompare (A = the frame already ranked).
"""

import hashlib
import json
import math
import os

import numpy as np

from . import records as R
from .engine import OK, Engine, Error, PRINT_LOG
from .agreement import agree_frame, agreement
from .names import action_cls_name, assist_cls_name, auto_cls_name, choose_cls_name, scene_label
from .stream import StreamError, read_stream

GROUPINGS = ("first", "last", "any")
SCHEMA_VERSION = 2


class FrameOutcome:
    """One frame of a replay: .index, .line, .thumbnail, .frame_time_ms,
    .integrate_rc, .choose_rc (None when not integrated), .choice, .keeper,
    .group (index into Replay.groups, None for other frames), .rank (1 =
    best), .best_moment, .similarity (how it was grouped, None for a group's
    first frame), .similar_to / .is_similar / .distance (its parts), .why
    (traced runs), .label, .result (the Result: record and confidences),
    .error (the last error line of a refused call)."""

    __slots__ = ("index", "line", "thumbnail", "frame_time_ms", "integrate_rc", "choose_rc", "choice",
                 "keeper", "group", "rank", "best_moment", "similarity", "why", "label", "result", "error")

    @property
    def similar_to(self):
        return self.similarity.similar_to if self.similarity else None

    @property
    def is_similar(self):
        return self.similarity.is_similar if self.similarity else None

    @property
    def distance(self):
        return self.similarity.distance if self.similarity else None

    def __repr__(self):
        return "FrameOutcome(index=%d, keeper=%s, group=%s, rank=%s, best_moment=%s)" % (
            self.index, self.keeper, self.group, self.rank, self.best_moment)


class Grouping:
    """How a keeper was grouped: the member that decided (.similar_to), that
    call's .rc, .is_similar and .distance (None when the hashes were not
    compared), .calls (KyAlgoSimilar calls made for it), .log (traced)."""

    __slots__ = ("similar_to", "rc", "is_similar", "distance", "calls", "log")


class Compare:
    """One KyAlgoCompare call of a group's ranking: .a (ranked already), .b
    (the candidate), .rc, .better (the frame that won), .log (traced)."""

    __slots__ = ("a", "b", "rc", "better", "log")


def _f32(v):
    """The shortest text of a 32-bit float, as kyvora-replay prints it."""
    f = float(v)
    if not math.isfinite(f):
        return None
    return float(repr(np.float32(f)))


_INT_FIELDS = (
    "width", "height", "exposureTime", "luxIndex", "currentFrameTime", "frameTimeMs")
_FLAGS = (
    "haveMainPeople", "isSymmetric", "isGyroMove", "isSport", "isAnimalSport", "isActionPersonLegal",
    "isStaticPersonLegal", "isGPForParentChildLegal", "isGPForAnimalLegal", "isActionAnimalLegal",
    "isStaticAnimalLegal")
_COUNTS = (
    "personCnt", "mainPersonCnt", "validPersonCnt", "validNoMainCnt", "noValidNoMainCnt", "mainPersonID",
    "faceNum", "mainFaceID", "animalCnt", "mainObjectCnt", "validObjectCnt", "validNoMainObjectCnt",
    "noValidNoMainObjectCnt", "otherObjectCnt", "validOtherObjectCnt", "maxObjectCls")
_SCORES = (
    "faceScore", "faceClarity", "faceIntimacy", "faceCloseness", "interestPointsDis", "centerDis",
    "thirdLinesDis", "diagonalLinesDis", "objectPosCloseness")


def info_dict(result):
    """The decisive fields of a Result's record by name (with the names of
    the class values), as kyvora-replay --json's "integrateInfo"."""
    i = result.info
    j = {"isFrontCamera": i.isFrontCamera}
    for k in _INT_FIELDS:
        j[k] = getattr(i, k)
    j["aHash"] = "".join("0" if v == 0 else "1" if v == 1 else "?" for v in i.aHash)
    for k in _FLAGS:
        j[k] = getattr(i, k)
    j["sceneCls"] = i.sceneCls
    j["sceneClsName"] = scene_label(i.sceneCls)
    j["autoCls"] = i.autoCls
    j["autoClsName"] = auto_cls_name(i.autoCls)
    j["assistCls"] = i.assistCls
    j["assistClsName"] = assist_cls_name(i.assistCls)
    j["isTypicalScene"] = i.isTypicalScene
    j["symmetryScore"] = _f32(i.symmetryScore)
    j["clarity"] = _f32(i.clarity)
    for k in _COUNTS:
        j[k] = getattr(i, k)
    for k in _SCORES:
        j[k] = _f32(getattr(i, k))
    j["stdMultiPersonMass"] = [_f32(i.stdMultiPersonMass[0]), _f32(i.stdMultiPersonMass[1])]
    j["peopleSpread"] = _f32(i.peopleSpread)
    j["actionPersonCnt"] = i.actionPersonCnt
    j["actionCls"] = i.actionCls
    j["actionClsName"] = action_cls_name(i.actionCls)
    j["actionScore"] = _f32(i.actionScore)
    j["actionFaceScore"] = _f32(i.actionFaceScore)
    j["actionClsNum"] = i.actionClsNum
    j["confList"] = [_f32(v) for v in result.conf_list]
    j["actionAnimalCnt"] = i.actionAnimalCnt
    j["actionAnimalScore"] = _f32(i.actionAnimalScore)
    j["actionAnimalClsNum"] = i.actionAnimalClsNum
    j["animalConfList"] = [_f32(v) for v in result.animal_conf_list]
    return j


def _trace(lines):
    return [{"level": ln.letter, "tag": ln.tag, "function": ln.function, "line": ln.line, "text": ln.text}
            for ln in lines or ()]


def _dump(obj):
    return json.dumps(obj, separators=(",", ":"), ensure_ascii=False)


class Replay:
    """The outcome of replay(): .frames (FrameOutcome per frame), .groups (the
    frame indexes of each group in rank order, best first), .compares (the
    ranking calls of each group), .keepers, .best_moments, .failures
    (library calls that did not answer 1), .library_seconds, .options, .info
    (what the start-up said); to_json() gives kyvora-replay --json's
    document (schema version 2)."""

    def __init__(self, stream, options):
        self.stream, self.options = stream, options
        self.frames, self.groups, self.compares = [], [], []
        self.failures, self.library_seconds = 0, 0.0
        self.info = {}

    @property
    def keepers(self):
        return [f.index for f in self.frames if f.keeper]

    @property
    def best_moments(self):
        return [g[0] for g in self.groups]

    # -- the document ---------------------------------------------------

    def _options(self):
        o, i = self.options, self.info
        return {"sceneMode": o["scene_mode"], "chooseType": o["choose_type"], "compareMode": o["compare_mode"],
                "useTimeInterval": o["use_time_interval"], "relax": o["relax"], "group": o["group"],
                "config": o["config"], "configLoaded": i.get("configLoaded", False),
                "configSha256": i.get("configSha256"), "decryptLib": o["decrypt_lib"],
                "decrypted": i.get("decrypted", False), "libraryVersion": i.get("libraryVersion", ""),
                "bypass": i.get("bypass", False), "actionClsNum": i.get("actionClsNum", 0),
                "actionAnimalClsNum": i.get("actionAnimalClsNum", 0),
                "props": ["%s=%s" % kv for kv in o["props"].items()], "labels": o["labels"]}

    def _frame(self, f):
        d = {"index": f.index, "line": f.line, "thumbnail": f.thumbnail, "frameTimeMs": f.frame_time_ms,
             "integrateRc": f.integrate_rc, "integrateInfo": info_dict(f.result)}
        if f.integrate_rc == OK:
            c = f.choice
            d["choose"] = {"rc": f.choose_rc, "answered": c.answered, "score": _f32(c.score),
                           "chooseCls": c.choose_cls, "chooseClsName": choose_cls_name(c.choose_cls)}
        else:
            d["choose"] = None
        d["keeper"] = f.keeper
        d["why"] = f.why
        s = f.similarity
        if s is not None:
            d["similarity"] = {"similarTo": s.similar_to, "rc": s.rc, "isSimilar": s.is_similar,
                               "distance": s.distance, "calls": s.calls, "why": self._similarity_why(f)}
        else:
            d["similarity"] = None
        d["label"] = dict(f.label) if f.label else None
        if self.options["trace"]:
            d["trace"] = {"integrate": _trace(f.result.log), "choose": _trace(f.choice.log if f.choice else ()),
                          "similar": _trace(s.log if s is not None else ())}
        d["group"] = f.group + 1 if f.group is not None else None
        d["rank"] = f.rank
        d["bestMoment"] = f.best_moment
        if f.label:
            _, keep_agrees, best_labelled, best_hit = agree_frame(f.label, f.keeper, f.best_moment)
            d["keepAgrees"] = keep_agrees
            if best_labelled:
                d["bestHit"] = best_hit
        return d

    def _similarity_why(self, f):
        s = self.options["group"]
        member = {"first": "group start", "last": "latest member", "any": "member"}[s]
        g = f.similarity
        dist = ", distance %d" % g.distance if g.distance is not None else ""
        if g.is_similar:
            out = "joined group %d: similar to frame %d (%s)%s" % (f.group + 1, g.similar_to, member, dist)
        else:
            out = "opened group %d: not similar to frame %d (%s)%s" % (f.group + 1, g.similar_to, member, dist)
            if s == "any" and g.calls > 1:
                out += ", nor to %d earlier members" % (g.calls - 1)
        if g.rc != OK:
            out += " (KyAlgoSimilar answered %d)" % g.rc
        line = [ln.text for ln in g.log or () if ln.function == "Similar"]
        return out + (": " + line[-1].rstrip(" .!") if line else "")

    def _group(self, gi):
        members, calls = self.groups[gi], self.compares[gi]
        best = members[0]
        if len(members) == 1:
            why = "frame %d is the only member" % best
        else:
            parts = ["frame %d over %d" % (best, c.a if c.b == best else c.b) for c in calls if c.better == best]
            why = "; ".join(parts) or "frame %d ranked first" % best
        return {"group": gi + 1, "frames": list(members), "best": best, "why": why,
                "compares": [{"a": c.a, "b": c.b, "rc": c.rc, "better": c.better, "trace": _trace(c.log)}
                             for c in calls]}

    def _summary(self):
        n = len(self.frames)
        s = {"frames": n, "keepers": len(self.keepers), "groups": len(self.groups),
             "bestMoments": len(self.groups), "failedCalls": self.failures,
             "libraryUsPerFrame": _f32(self.library_seconds * 1e6 / n if n else 0.0)}
        a = agreement(self.frames)
        if a["labelled"]:
            s["agreement"] = {k: _f32(v) if isinstance(v, float) else v for k, v in (
                (k, a[k]) for k in ("labelled", "truePositives", "falsePositives", "falseNegatives", "trueNegatives",
                                    "keepPrecision", "keepRecall", "keepF1", "bestLabelled", "bestHit",
                                    "bestHitRate", "groupPurity"))}
        return s

    def to_dict(self):
        from . import __version__
        return {"schemaVersion": SCHEMA_VERSION, "tool": "kyvora (Python) " + __version__, "stream": self.stream,
                "options": self._options(), "frames": [self._frame(f) for f in self.frames],
                "groups": [self._group(g) for g in range(len(self.groups))], "summary": self._summary()}

    def to_json(self):
        """The document as kyvora-replay --json writes it: one frame and one
        group a line."""
        d = self.to_dict()
        head = _dump({k: d[k] for k in ("schemaVersion", "tool", "stream")})[:-1]
        return (head + ",\n\"options\":" + _dump(d["options"]) + ",\n\"frames\":[\n"
                + ",\n".join(_dump(f) for f in d["frames"]) + "\n],\n\"groups\":[\n"
                + ",\n".join(_dump(g) for g in d["groups"]) + "\n],\n\"summary\":" + _dump(d["summary"]) + "}\n")


class _Grouper:
    """Keepers in frame order into near-duplicate runs; only the current
    (latest opened) group is a candidate."""

    def __init__(self, engine, policy, use_time_interval, relax, rep):
        self.eng, self.policy, self.uti, self.relax, self.rep = engine, policy, use_time_interval, relax, rep
        self.current = []

    def add(self, index, records):
        """Returns (Grouping or None, opened)."""
        reported = None
        if self.current:
            order = ([self.current[0]] if self.policy == "first" else [self.current[-1]]
                     if self.policy == "last" else self.current[::-1])
            calls = 0
            for m in order:
                g = Grouping()
                g.similar_to = m
                try:
                    s = self.eng.similar(records[m], records[index], self.uti, self.relax)
                    g.rc, g.is_similar, g.distance, g.log = OK, s.is_similar, s.distance, s.log
                except Error as e:
                    self.rep.failures += 1
                    g.rc, g.is_similar, g.distance, g.log = e.code, False, None, e.lines if self.eng.trace else []
                calls += 1
                if calls == 1 or g.is_similar:
                    reported = g
                if g.is_similar:
                    break
            reported.calls = calls
            if reported.is_similar:
                self.current.append(index)
                return reported, False
        self.current = [index]
        return reported, True


def _rank(engine, members, records, mode, rep):
    ranked, calls = [], []
    for cand in members:
        lo, hi = 0, len(ranked)
        while lo < hi:
            mid = (lo + hi) // 2
            c = Compare()
            c.a, c.b = ranked[mid], cand
            try:
                r = engine.compare(records[c.a], records[cand], mode)
                c.rc, c.log = OK, r.log
            except Error as e:
                rep.failures += 1
                r, c.rc, c.log = -1, e.code, e.lines if engine.trace else []
            c.better = cand if c.rc == OK and r == 1 else c.a
            calls.append(c)
            if c.rc == OK and r == 1:
                hi = mid
            else:
                lo = mid + 1
        ranked.insert(lo, cand)
    return ranked, calls


class LabelFile:
    """A label file read for one stream: .frames (frame index -> label
    {"keep", "best", "run"}), .path."""

    def __init__(self, path):
        self.path, self.frames = path, {}


def _label_error(path, line, msg):
    return StreamError(path, line, "", msg)


def read_labels(path, stream, frames):
    """Reads a label file for a stream, with the checks of the tools' one
    label reader: one JSON line a frame, {"frame": N, "keep": bool, "best":
    bool, "run": R} (keep, or best true, required; best implies keep); a line
    may give the frame's "frameTimeMs" or "thumbnail", and the file may start
    with {"stream": "name.jsonl", "frames": N}; these must match the stream
    (its path and its Frames), so a label file for another stream is
    refused (StreamError)."""
    path = os.fspath(path)
    out = LabelFile(path)
    n_frames = len(frames)
    try:
        with open(path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
    except OSError:
        raise StreamError(path, 0, "", "cannot read the label file") from None
    first = True
    for n, line in enumerate(text.split("\n"), 1):
        if not line.strip(" \t\r"):
            continue
        try:
            j = json.loads(line, object_pairs_hook=dict)
        except ValueError as e:
            raise _label_error(path, n, "not a JSON object: %s" % e) from None
        except RecursionError:
            raise _label_error(path, n, "not a JSON object: nested deeper than this reader follows") from None
        if not isinstance(j, dict):
            raise _label_error(path, n, "not a JSON object")
        if first and "stream" in j:
            first = False
            for k in j:
                if k not in ("stream", "frames"):
                    raise _label_error(path, n, "unknown field " + k)
            if not isinstance(j["stream"], str):
                raise _label_error(path, n, "stream: must be a file name")
            if os.path.basename(j["stream"]) != os.path.basename(stream):
                raise _label_error(path, n, "the labels are for stream %s, not %s"
                                   % (j["stream"], os.path.basename(stream)))
            if "frames" in j and not (type(j["frames"]) is int and j["frames"] == n_frames):
                raise _label_error(path, n, "the labels are for a stream of %s frames, %s has %d"
                                   % (json.dumps(j["frames"]), stream, n_frames))
            continue
        first = False
        label, frame, has_keep = {"keep": False, "best": False, "run": None}, None, False
        for k, v in j.items():
            if k == "frame":
                if not (type(v) is int and v >= 0):
                    raise _label_error(path, n, "frame: must be a frame index (0 or more)")
                frame = v
            elif k in ("keep", "best"):
                if not isinstance(v, bool):
                    raise _label_error(path, n, k + ": must be true or false")
                label[k] = v
                has_keep = has_keep or k == "keep"
            elif k == "run":
                if not (type(v) is int and v >= 0):
                    raise _label_error(path, n, "run: must be a run number (0 or more)")
                label["run"] = min(v, 2 ** 31 - 1)
            elif k not in ("frameTimeMs", "thumbnail"):
                raise _label_error(path, n, "unknown field " + k)
        if frame is None:
            raise _label_error(path, n, "frame: missing")
        if frame >= n_frames:
            raise _label_error(path, n, "frame %d does not exist (%s has %d frames)" % (frame, stream, n_frames))
        fr = frames[frame]
        if "frameTimeMs" in j and not (type(j["frameTimeMs"]) is int and j["frameTimeMs"] == fr.input.frameTimeMs):
            raise _label_error(path, n, "frame %d has frameTimeMs %d in %s, not %s: a label file for another "
                               "stream?" % (frame, fr.input.frameTimeMs, stream, json.dumps(j["frameTimeMs"])))
        if "thumbnail" in j and j["thumbnail"] != fr.thumbnail:
            raise _label_error(path, n, "frame %d shows %s in %s, not %s: a label file for another stream?"
                               % (frame, fr.thumbnail or "no thumbnail", stream,
                                  json.dumps(j["thumbnail"], ensure_ascii=False)))
        if not has_keep and not label["best"]:
            raise _label_error(path, n, "keep: missing")
        if not has_keep:
            label["keep"] = True
        if label["best"] and not label["keep"]:
            raise _label_error(path, n, "best: a best frame is a frame to keep (keep is false)")
        if frame in out.frames:
            raise _label_error(path, n, "frame %d is labelled twice" % frame)
        out.frames[frame] = label
    return out


def _stream_label(label):
    """A stream line's label in the same terms, or None."""
    if not label:
        return None
    best = bool(label.get("best", False))
    if "keep" not in label and not best:
        return None
    return {"keep": bool(label["keep"]) if "keep" in label else best, "best": best, "run": label.get("run")}


def _probe(scene_mode, config, decrypt_lib, key, props):
    """A throwaway engine: the configuration must load before any frame, and
    the engine names the action class counts it expects when it refuses
    two frames with 26 confidences (no list holds that many)."""
    info = {"actionClsNum": 0, "actionAnimalClsNum": 0, "counts": {}}
    # The engine names the counts in debug lines: it traces, unless the
    # caller switched printLog off.
    quiet = str(props.get(PRINT_LOG, "1")) in ("", "0")
    with Engine(scene_mode, config=config, decrypt_lib=decrypt_lib, key=key, props=props, trace=not quiet) as eng:
        info["configLoaded"] = eng.config_loaded
        info["decrypted"] = eng.decrypted
        info["bypass"] = eng.bypassed
        for ln in eng.init_log:
            i = ln.text.find("VERSION v")
            if i >= 0:
                info["libraryVersion"] = ln.text[i:].rstrip(" .")
        if eng.bypassed:
            return info
        from .stream import Frame
        luma = np.full((64, 64), 128, np.uint8)  # large enough for the hash
        for animal in (False, True):
            fr = Frame(luma=luma)
            grp = fr.input.animalAction if animal else fr.input.action
            if animal:
                grp.isAnimalSport = 1
                fr.animal_conf[0] = [0.0] * 26
            else:
                grp.isSport = 1
                fr.person_conf[0] = [0.0] * 26
            grp.count = 1
            grp.entry[0].clsNum = 26
            fr.bind()
            try:
                eng.integrate(fr)
                lines = eng.last_log
            except Error as e:
                lines = e.lines
            key_text = "(mActionAnimalClsNum " if animal else "(mActionClsNum "
            for ln in lines:
                k = ln.text.find(key_text)
                if k >= 0:
                    digits = ln.text[k + len(key_text):].split(")")[0].strip()
                    if digits.lstrip("-").isdigit():
                        name = "actionAnimalClsNum" if animal else "actionClsNum"
                        info[name] = int(digits)
                        info["counts"][name] = int(digits)
    return info


def _check_lists(frame, info, stream):
    """The action lists must have the length the engine was started with."""
    for animal, name, room in ((False, "actionClsNum", R.MAX_ACTION), (True, "actionAnimalClsNum",
                                                                       R.MAX_ANIMAL_ACTION)):
        grp = frame.input.animalAction if animal else frame.input.action
        if not (grp.isAnimalSport if animal else grp.isSport) or name not in info["counts"]:
            continue
        want = info["counts"][name]
        conf = frame.animal_conf if animal else frame.person_conf
        for e in range(min(grp.count, room)):
            if len(conf[e]) != want:
                raise StreamError(stream, frame.line, "%s.entry[%d].confList" % (
                    "animalAction" if animal else "action", e), "%d entries, the loaded configuration has %d %s "
                    "action classes (%s)" % (len(conf[e]), want, "animal" if animal else "person", name))


def replay(stream=None, scene_mode=72, choose_type=0, compare_mode=0, use_time_interval=False, relax=False,
           config=None, decrypt_lib=None, key=None, props=None, group="last", trace=False, labels=None,
           progress=None, frames=None):
    """Replays a stream file (or frames=, then stream only names the run)
    through a fresh Engine and returns a Replay.

    The options are kyvora-replay's. labels: a labels file (or a dict frame
    index -> {"keep": bool, "best": bool}); frames: an iterable of Frames to
    replay instead of reading the file named by stream; progress: called
    with the number of frames done. A configuration the library cannot use
    raises ConfigError, bad input StreamError, both before any result."""
    if group not in GROUPINGS:
        raise ValueError("group must be one of %s, not %r" % (", ".join(GROUPINGS), group))
    if stream is None and frames is None:
        raise ValueError("replay() needs a stream file or frames=")
    stream = os.fspath(stream) if stream is not None else None
    name = stream or ""  # how errors name the stream
    props = dict(props or {})
    source = frames if frames is not None else read_stream(stream)
    label_file = LabelFile(None)
    if isinstance(labels, (str, os.PathLike)):
        # The label file is checked against the whole stream first.
        source = list(source)
        label_file = read_labels(labels, name, source)
    else:
        for i, l in dict(labels or {}).items():
            label_file.frames[int(i)] = {"keep": bool(l.get("keep", l.get("best", False))),
                                         "best": bool(l.get("best", False)), "run": l.get("run")}
    options = {"scene_mode": scene_mode, "choose_type": choose_type, "compare_mode": compare_mode,
               "use_time_interval": bool(use_time_interval), "relax": bool(relax),
               "config": os.fspath(config) if config is not None else None,
               "decrypt_lib": os.fspath(decrypt_lib) if decrypt_lib is not None else None,
               "group": group, "trace": bool(trace), "props": props,
               "labels": os.fspath(labels) if isinstance(labels, (str, os.PathLike)) else None}
    rep = Replay(stream, options)
    info = _probe(scene_mode, config, decrypt_lib, key, props)
    if options["config"] is not None:
        with open(options["config"], "rb") as f:
            info["configSha256"] = hashlib.sha256(f.read()).hexdigest()
    rep.info = info
    with Engine(scene_mode, config=config, decrypt_lib=decrypt_lib, key=key, props=props, trace=trace) as eng:
        records = {}  # the current group's keepers
        grouper = _Grouper(eng, group, use_time_interval, relax, rep)

        def close(members):
            ranked, calls = _rank(eng, members, records, compare_mode, rep)
            gi = len(rep.groups)
            for r, idx in enumerate(ranked):
                f = rep.frames[idx]
                f.group, f.rank, f.best_moment = gi, r + 1, r == 0
            rep.groups.append(ranked)
            rep.compares.append(calls)
            for m in members:
                records.pop(m, None)

        for frame in source:
            index = len(rep.frames)
            label = _stream_label(frame.label)
            if label and label["best"] and not label["keep"]:
                raise StreamError(name, frame.line, "label", "a best frame is a frame to keep (keep is false)")
            if labels is not None:
                if label:
                    raise StreamError(name, frame.line, "label",
                                      "the stream carries labels already; --labels would replace them")
                label = label_file.frames.get(index)
            _check_lists(frame, info, name)
            fo = FrameOutcome()
            fo.index, fo.line, fo.thumbnail = index, frame.line, frame.thumbnail
            fo.frame_time_ms = frame.input.frameTimeMs
            fo.label = label
            fo.choose_rc = fo.choice = fo.group = fo.rank = fo.similarity = fo.why = fo.error = None
            fo.keeper = fo.best_moment = False
            try:
                res = eng.integrate(frame)
            except Error as e:
                rep.failures += 1
                res, fo.error = e.result, e.log_line
                if trace:
                    fo.why = "not run: KyAlgoIntegrateInfo answered %d%s" % (
                        e.code, ": " + e.log_line if e.log_line else "")
            fo.result, fo.integrate_rc = res, res.rc
            if res.rc == OK:
                try:
                    fo.choice = eng.choose(res, choose_type)
                    fo.choose_rc = OK
                    fo.keeper = fo.choice.keeper
                    fo.why = fo.choice.why
                except Error as e:
                    rep.failures += 1
                    fo.choose_rc, fo.choice, fo.error = e.code, e.choice, e.log_line
                    if trace:
                        fo.why = "not kept: KyAlgoChoose answered %d%s" % (
                            e.code, ": " + e.log_line if e.log_line else "")
            rep.frames.append(fo)
            if fo.keeper:
                records[index] = res
                before = list(grouper.current)
                fo.similarity, opened = grouper.add(index, records)
                fo.group = len(rep.groups) + (1 if opened and before else 0)
                if opened and before:
                    close(before)
            if progress is not None:
                progress(index + 1)
        if grouper.current:
            close(grouper.current)
        rep.library_seconds = eng.library_seconds
    late = sorted(i for i in label_file.frames if i >= len(rep.frames))
    if late:
        raise StreamError("", 0, "", "labels: frame %d is not in the stream (%d frames)" % (late[0], len(rep.frames)))
    return rep
