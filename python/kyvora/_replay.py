"""replay(): a stream through one engine, the way kyvora-replay drives it:
integrate and choose every frame, group the keepers into near-duplicate
runs, rank every group and mark its best frame.

Grouping (group="first" | "last" | "any", default "last"): keepers are taken
in frame order and only the latest opened group is a candidate. "first"
compares the candidate with the group's first frame, "last" with its latest
member, "any" with each member from the latest back to the first, stopping
at the first similar one. The candidate joins when similar, else it opens a
new group. A frame's reported similarity is that of the member that decided
the join or, when none was similar, of the first member compared. Ranking:
binary insertion with KyAlgoCompare (A = the frame already ranked).
"""

import json
import math
import os

import numpy as np

from . import records as R
from .engine import Engine, Error, OK
from .names import choose_cls_name
from .stream import read_stream

GROUPINGS = ("first", "last", "any")


class FrameOutcome:
    """One frame of a replay: .index, .line, .thumbnail, .frame_time_ms,
    .integrate_rc, .choose_rc (None when not integrated), .choice, .keeper,
    .group (index into Replay.groups, None for other frames), .rank (1 =
    best), .best_moment, .similar_to / .is_similar / .distance (the member
    that decided its grouping; None when not compared), .why (traced runs),
    .result (the Result: record and confidences), .error (the last error
    line of a refused call)."""

    __slots__ = ("index", "line", "thumbnail", "frame_time_ms", "integrate_rc", "choose_rc", "choice",
                 "keeper", "group", "rank", "best_moment", "similar_to", "is_similar", "distance", "why",
                 "result", "error")

    def __repr__(self):
        return "FrameOutcome(index=%d, keeper=%s, group=%s, rank=%s, best_moment=%s)" % (
            self.index, self.keeper, self.group, self.rank, self.best_moment)


def _f32(v):
    """The shortest text of a 32-bit float, as kyvora-replay prints it."""
    f = float(v)
    if not math.isfinite(f):
        return None
    return float(repr(np.float32(f)))


_INT_FIELDS = (
    "width", "height", "exposureTime", "luxIndex", "currentFrameTime", "frameTimeMs")
_FLAGS_AND_INTS = (
    "haveMainPeople", "isSymmetric", "isGyroMove", "isSport", "isAnimalSport", "isActionPersonLegal",
    "isStaticPersonLegal", "isGPForParentChildLegal", "isGPForAnimalLegal", "isActionAnimalLegal",
    "isStaticAnimalLegal", "sceneCls", "autoCls", "assistCls", "isTypicalScene")
_COUNTS = (
    "personCnt", "mainPersonCnt", "validPersonCnt", "validNoMainCnt", "noValidNoMainCnt", "mainPersonID",
    "faceNum", "mainFaceID", "animalCnt", "mainObjectCnt", "validObjectCnt", "validNoMainObjectCnt",
    "noValidNoMainObjectCnt", "otherObjectCnt", "validOtherObjectCnt", "maxObjectCls")
_SCORES = (
    "faceScore", "faceClarity", "faceIntimacy", "faceCloseness", "interestPointsDis", "centerDis",
    "thirdLinesDis", "diagonalLinesDis", "objectPosCloseness")


def info_dict(result):
    """The decisive fields of a Result's record by name, in the order and form
    of kyvora-replay --json's "integrateInfo"."""
    i = result.info
    j = {"isFrontCamera": i.isFrontCamera}
    for k in _INT_FIELDS:
        j[k] = getattr(i, k)
    j["aHash"] = "".join("0" if v == 0 else "1" if v == 1 else "?" for v in i.aHash)
    for k in _FLAGS_AND_INTS:
        j[k] = getattr(i, k)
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
    j["actionScore"] = _f32(i.actionScore)
    j["actionFaceScore"] = _f32(i.actionFaceScore)
    j["actionClsNum"] = i.actionClsNum
    j["confList"] = [_f32(v) for v in result.conf_list]
    j["actionAnimalCnt"] = i.actionAnimalCnt
    j["actionAnimalScore"] = _f32(i.actionAnimalScore)
    j["actionAnimalClsNum"] = i.actionAnimalClsNum
    j["animalConfList"] = [_f32(v) for v in result.animal_conf_list]
    return j


class Replay:
    """The outcome of replay(): .frames (FrameOutcome per frame), .groups (the
    frame indexes of each group in rank order, best first), .keepers,
    .failures (library calls that did not answer 1), .library_seconds,
    .options; to_json() gives kyvora-replay --json's document."""

    def __init__(self, stream, options):
        self.stream, self.options = stream, options
        self.frames, self.groups = [], []
        self.failures, self.library_seconds = 0, 0.0

    @property
    def keepers(self):
        return [f.index for f in self.frames if f.keeper]

    @property
    def best_moments(self):
        return [g[0] for g in self.groups]

    def to_dict(self):
        o = self.options
        doc = {"stream": self.stream, "options": {
            "sceneMode": o["scene_mode"], "chooseType": o["choose_type"], "compareMode": o["compare_mode"],
            "useTimeInterval": o["use_time_interval"], "relax": o["relax"], "config": o["config"]}}
        frames = []
        for f in self.frames:
            d = {"index": f.index, "line": f.line, "thumbnail": f.thumbnail, "frameTimeMs": f.frame_time_ms,
                 "integrateRc": f.integrate_rc, "integrateInfo": info_dict(f.result)}
            if f.integrate_rc == OK:
                c = f.choice
                d["choose"] = {"rc": f.choose_rc, "answered": c.answered, "score": _f32(c.score),
                               "chooseCls": c.choose_cls, "name": choose_cls_name(c.choose_cls)}
            else:
                d["choose"] = None
            d["keeper"] = f.keeper
            d["group"] = f.group + 1 if f.group is not None else None
            d["rank"] = f.rank
            d["bestMoment"] = f.best_moment
            if f.similar_to is not None:
                d["similarToGroupStart"] = {"isSimilar": f.is_similar, "distance": f.distance}
            else:
                d["similarToGroupStart"] = None
            if f.why is not None:
                d["why"] = f.why
            frames.append(d)
        doc["frames"] = frames
        doc["groups"] = [{"group": g + 1, "frames": list(m), "best": m[0]} for g, m in enumerate(self.groups)]
        n = len(self.frames)
        doc["summary"] = {"frames": n, "keepers": len(self.keepers), "groups": len(self.groups),
                          "bestMoments": len(self.groups), "failedCalls": self.failures,
                          "libraryUsPerFrame": _f32(self.library_seconds * 1e6 / n if n else 0.0)}
        return doc

    def to_json(self, indent=1):
        return json.dumps(self.to_dict(), indent=indent) + "\n"


def _group(engine, rep, kept, policy, use_time_interval, relax):
    members = []
    for fr in rep.frames:
        if not fr.keeper:
            continue
        if members:
            cur = members[-1]
            order = ([cur[0]] if policy == "first" else [cur[-1]] if policy == "last"
                     else list(reversed(cur)))
            decided = None
            for m in order:
                try:
                    s = engine.similar(kept[m], kept[fr.index], use_time_interval, relax)
                    sim, dist = s.is_similar, s.distance
                except Error:
                    rep.failures += 1
                    sim, dist = False, None
                if decided is None or sim:
                    decided = (m, sim, dist)
                if sim:
                    break
            fr.similar_to, fr.is_similar, fr.distance = decided
            if fr.is_similar:
                cur.append(fr.index)
                continue
        members.append([fr.index])
    return members


def _insert(engine, ranked, cand, kept, mode, rep):
    lo, hi = 0, len(ranked)
    while lo < hi:
        mid = (lo + hi) // 2
        try:
            r = engine.compare(kept[ranked[mid]], kept[cand], mode)
            ok = True
        except Error:
            rep.failures += 1
            ok = False
        if ok and r == 1:
            hi = mid
        else:
            lo = mid + 1
    ranked.insert(lo, cand)


def replay(stream, scene_mode=72, choose_type=0, compare_mode=0, use_time_interval=False, relax=False,
           config=None, decrypt_lib=None, key=None, props=None, group="last", trace=False, progress=None,
           frames=None):
    """Replays a stream file (or an iterable of Frames given as frames=, with
    stream naming it) through a fresh Engine and returns a Replay. progress,
    if given, is called with the number of frames done."""
    if group not in GROUPINGS:
        raise ValueError("group must be one of %s, not %r" % (", ".join(GROUPINGS), group))
    stream = os.fspath(stream)
    options = {"scene_mode": scene_mode, "choose_type": choose_type, "compare_mode": compare_mode,
               "use_time_interval": bool(use_time_interval), "relax": bool(relax),
               "config": os.fspath(config) if config is not None else None, "group": group}
    rep = Replay(stream, options)
    source = frames if frames is not None else read_stream(stream)
    with Engine(scene_mode, config=config, decrypt_lib=decrypt_lib, key=key, props=props,
                trace=trace) as eng:
        kept = {}
        for frame in source:
            fo = FrameOutcome()
            fo.index = len(rep.frames)
            fo.line = frame.line
            fo.thumbnail = frame.thumbnail
            fo.frame_time_ms = frame.input.frameTimeMs
            fo.choose_rc = None
            fo.choice = None
            fo.keeper = False
            fo.group = fo.rank = None
            fo.best_moment = False
            fo.similar_to = fo.is_similar = fo.distance = None
            fo.why = None
            fo.error = None
            try:
                res = eng.integrate(frame)
            except Error as e:
                rep.failures += 1
                res = e.result
                fo.error = e.log_line
                if trace:
                    fo.why = "KyAlgoIntegrateInfo answered %d%s" % (e.code, ": " + e.log_line if e.log_line else "")
            fo.result = res
            fo.integrate_rc = res.rc
            if res.rc == OK:
                try:
                    fo.choice = eng.choose(res, choose_type)
                    fo.choose_rc = OK
                    fo.keeper = fo.choice.keeper
                    fo.why = fo.choice.why
                except Error as e:
                    rep.failures += 1
                    fo.choose_rc = e.code
                    fo.choice = e.choice
                    fo.error = e.log_line
                    if trace:
                        fo.why = "KyAlgoChoose answered %d%s" % (e.code, ": " + e.log_line if e.log_line else "")
            if fo.keeper:
                kept[fo.index] = res
            rep.frames.append(fo)
            if progress is not None:
                progress(len(rep.frames))
        members = _group(eng, rep, kept, group, use_time_interval, relax)
        for m in members:
            ranked = []
            for idx in m:
                _insert(eng, ranked, idx, kept, compare_mode, rep)
            gi = len(rep.groups)
            for r, idx in enumerate(ranked):
                f = rep.frames[idx]
                f.group, f.rank, f.best_moment = gi, r + 1, r == 0
            rep.groups.append(ranked)
        rep.library_seconds = eng.library_seconds
    return rep
