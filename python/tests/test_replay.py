"""replay() against kyvora-replay --json, and the grouping policies."""

import json
import os

import pytest

from conftest import EXAMPLE_NAMES, EXAMPLES, example, run_tool, tool_json

def comparable(doc):
    """The document without what only says how the run went (the time per
    frame, the tool's name) or why in words (the tool's reasons are its
    own), and without the library's lines."""
    doc = json.loads(json.dumps(doc))
    doc["summary"].pop("libraryUsPerFrame")
    doc.pop("tool")
    for f in doc["frames"]:
        f.pop("why")
        f.pop("trace", None)
        if f["similarity"]:
            f["similarity"].pop("why")
    for g in doc["groups"]:
        g.pop("why")
        for c in g["compares"]:
            c.pop("trace")
    return doc


def assert_same_run(mine, tool):
    """Frame by frame first, for a readable failure, then the whole."""
    assert tool["schemaVersion"] == mine["schemaVersion"] == 2
    mine, tool = comparable(mine), comparable(tool)
    assert len(mine["frames"]) == len(tool["frames"])
    for a, b in zip(mine["frames"], tool["frames"]):
        assert a == b, "frame %d" % a["index"]
    assert mine == tool


def tool_group_args(policy):
    return ["--group", policy]


@pytest.mark.parametrize("policy", ["first", "last", "any"])
@pytest.mark.parametrize("name", EXAMPLE_NAMES + ("labelled",))
def test_examples_replay_as_the_tool(kyvora, tmp_path, name, policy):
    args = tool_group_args(policy)
    tool = tool_json(example(name), tmp_path, *args)
    run = kyvora.replay(example(name), group=policy)
    assert_same_run(json.loads(run.to_json()), tool)
    # The same layout: one frame and one group a line.
    with open(tool_json.last) as f:
        assert len(run.to_json().splitlines()) == len(f.read().splitlines())
    assert run.keepers == [f["index"] for f in tool["frames"] if f["keeper"]]
    assert run.best_moments == [g["best"] for g in tool["groups"]]
    for f in run.frames:
        assert (f.group is None) == (not f.keeper)
        if f.keeper:
            assert run.groups[f.group][f.rank - 1] == f.index
            assert f.best_moment == (f.rank == 1)


def long_stream(path, frames):
    """The example frames over and over at a 33 ms cadence; every 7th frame
    drifts its subject a little so that near-duplicate runs break up."""
    src = []
    for name in EXAMPLE_NAMES:
        with open(example(name)) as f:
            for line in f:
                d = json.loads(line)
                d["thumbnail"] = os.path.join(EXAMPLES, name, d["thumbnail"])
                src.append(d)
    with open(path, "w") as out:
        for i in range(frames):
            d = json.loads(json.dumps(src[i % len(src)]))
            d["frameTimeMs"] = 1000 + 33 * i
            d["currentFrameTime"] = (1000 + 33 * i) * 1000000
            if i % 7 == 3:
                d["clarity"] = d.get("clarity", 0) - 5.0
                for p in d.get("object", {}).get("person", []):
                    p["yaw"] = p.get("yaw", 0) + 20
            out.write(json.dumps(d) + "\n")


@pytest.mark.parametrize("policy", ["first", "last", "any"])
def test_a_long_generated_stream_replays_as_the_tool(kyvora, tmp_path, policy):
    args = tool_group_args(policy)
    path = str(tmp_path / "long.jsonl")
    long_stream(path, 3000)
    tool = tool_json(path, tmp_path, *args)
    done = []
    run = kyvora.replay(path, group=policy, progress=done.append)
    assert done[-1] == 3000 and len(done) == 3000
    assert_same_run(run.to_dict(), tool)
    assert len(run.groups) > 10 and run.keepers


# ---- the grouping policies on a table of similarities -----------------------

class _StubEngine:
    """Answers similar() from a set of (member, candidate) pairs; a pair in
    `fails` answers as a refused call."""
    trace = False

    def __init__(self, kyvora, similar, fails=()):
        self.k, self.pairs, self.fails, self.calls = kyvora, set(similar), set(fails), []

    def similar(self, a, b, use_time_interval=False, relax=False):
        self.calls.append((a, b))
        if (a, b) in self.fails:
            raise self.k.Error("KyAlgoSimilar", -3, "refused")
        s = self.k.Similarity()
        s.is_similar = (a, b) in self.pairs
        s.distance = 10 * a + b
        s.log = []
        return s


def _group(kyvora, policy, similar, fails=(), keepers=(0, 1, 2, 3, 4)):
    """Groups the keepers with the replay's grouper on a stub engine."""
    from kyvora import _replay as rp
    rep = rp.Replay("stub", {})
    eng = _StubEngine(kyvora, similar, fails)
    grouper = rp._Grouper(eng, policy, False, False, rep)
    kept = {i: i for i in keepers}  # the stub compares frame numbers
    groups, reported = [], {}
    for k in keepers:
        reported[k], opened = grouper.add(k, kept)
        if opened:
            groups.append([])
        groups[-1].append(k)
    return groups, rep, eng.calls, reported


# Similar pairs (member A, candidate B): 0~1, 1~2, 0~3. What each policy makes of them.
PAIRS = {(0, 1), (1, 2), (0, 3)}
POLICY_CASES = [
    # policy, groups, (similar_to, is_similar) of frames 1..4, similar() calls
    ("first", [[0, 1], [2], [3], [4]], [(0, True), (0, False), (2, False), (3, False)],
     [(0, 1), (0, 2), (2, 3), (3, 4)]),
    ("last", [[0, 1, 2], [3], [4]], [(0, True), (1, True), (2, False), (3, False)],
     [(0, 1), (1, 2), (2, 3), (3, 4)]),
    ("any", [[0, 1, 2, 3], [4]], [(0, True), (1, True), (0, True), (3, False)],
     [(0, 1), (1, 2), (2, 3), (1, 3), (0, 3), (3, 4), (2, 4), (1, 4), (0, 4)]),
]


@pytest.mark.parametrize("policy,groups,decided,calls", POLICY_CASES, ids=[c[0] for c in POLICY_CASES])
def test_grouping_policies(kyvora, policy, groups, decided, calls):
    got, rep, made, reported = _group(kyvora, policy, PAIRS)
    assert got == groups
    assert [(reported[i].similar_to, reported[i].is_similar) for i in (1, 2, 3, 4)] == decided
    assert reported[0] is None
    assert made == calls
    # calls: how many members each keeper was compared with.
    assert sum(reported[i].calls for i in (1, 2, 3, 4)) == len(calls)


def test_a_refused_similarity_counts_as_not_similar(kyvora):
    got, rep, _, _ = _group(kyvora, "any", PAIRS, fails={(2, 3)})
    assert got == [[0, 1, 2, 3], [4]] and rep.failures == 1
    got, rep, _, reported = _group(kyvora, "last", PAIRS, fails={(1, 2)})
    assert got == [[0, 1], [2], [3], [4]] and rep.failures == 1
    assert reported[2].similar_to == 1 and reported[2].rc == -3 and reported[2].distance is None


def test_frames_between_keepers_do_not_break_a_group(kyvora):
    got, rep, calls, _ = _group(kyvora, "last", {(0, 3)}, keepers=(0, 3))
    assert got == [[0, 3]] and calls == [(0, 3)]


def test_action_lists_must_match_the_loaded_class_count(kyvora, tmp_path):
    with open(example("jump")) as f:
        d = json.loads(f.readline())
    d["thumbnail"] = os.path.join(EXAMPLES, "jump", d["thumbnail"])
    d["action"]["entry"][0]["confList"].pop()
    path = tmp_path / "short.jsonl"
    path.write_text('{"frameTimeMs": 1}\n' + json.dumps(d) + "\n")
    with pytest.raises(kyvora.StreamError) as e:
        kyvora.replay(str(path))
    assert "7 entries, the loaded configuration has 8 person action classes" in str(e.value)
    tool = run_tool([str(path), "--log", "none"])
    assert tool.returncode == 2 and tool.stderr.strip() == "kyvora-replay: " + str(e.value)


def test_labels_count_as_the_tool_counts_them(kyvora, tmp_path):
    labels = tmp_path / "labels.jsonl"
    labels.write_text('{"stream": "stream.jsonl", "frames": 6}\n{"frame": 2, "keep": true, "run": 0}\n'
                      '{"frame": 3, "best": true, "run": 0}\n{"frame": 5, "keep": true, "frameTimeMs": 1750}\n'
                      '{"frame": 0, "keep": false}\n')
    run = kyvora.replay(example("family"), labels=str(labels))
    doc = json.loads(run.to_json())
    a = doc["summary"]["agreement"]
    assert (a["labelled"], a["truePositives"], a["falseNegatives"], a["trueNegatives"], a["bestHit"]) == (4, 2, 1, 1, 1)
    assert doc["frames"][5]["keepAgrees"] is False and doc["frames"][3]["bestHit"] is True
    assert doc["frames"][3]["label"] == {"keep": True, "best": True, "run": 0}
    assert_same_run(doc, tool_json(example("family"), tmp_path, "--labels", str(labels)))


BAD_LABELS = [
    ("not an object", '[1]'),
    ("frame missing", '{"keep": true}'),
    ("keep missing", '{"frame": 1}'),
    ("best but not keep", '{"frame": 1, "keep": false, "best": true}'),
    ("twice", '{"frame": 1, "keep": true}\n{"frame": 1, "keep": false}'),
    ("negative frame", '{"frame": -1, "keep": true}'),
    ("bad run", '{"frame": 1, "keep": true, "run": -2}'),
    ("unknown field", '{"frame": 1, "keep": true, "why": "blink"}'),
    ("header of another stream", '{"stream": "other.jsonl"}\n{"frame": 1, "keep": true}'),
    ("header count", '{"stream": "stream.jsonl", "frames": 9}\n{"frame": 1, "keep": true}'),
    ("frame beyond the stream", '{"frame": 6, "keep": true}'),
    ("another stream's time", '{"frame": 2, "keep": true, "frameTimeMs": 1}'),
    ("another stream's image", '{"frame": 2, "keep": true, "thumbnail": "g07.pgm"}'),
]


def run_tune(args):
    import subprocess
    from conftest import build_dir
    return subprocess.run([os.path.join(build_dir(), "bin", "kyvora-tune")] + list(args) +
                          ["--budget", "1", "--jobs", "1", "--quiet"], capture_output=True, text=True)


@pytest.mark.parametrize("what,text", BAD_LABELS, ids=[c[0] for c in BAD_LABELS])
def test_bad_label_files_are_refused_as_by_the_shared_reader(kyvora, tmp_path, what, text):
    """The label file reader against the tools' one reader (hostcore's
    LabelFile, which kyvora-tune uses)."""
    labels = tmp_path / "labels.jsonl"
    labels.write_text(text + "\n")
    with pytest.raises(kyvora.StreamError) as e:
        kyvora.replay(example("family"), labels=str(labels))
    tool = run_tune([example("family"), "--labels", str(labels)])
    assert tool.returncode == 2
    assert tool.stderr.strip() == "kyvora-tune: " + str(e.value)


def test_a_stream_with_labels_takes_no_label_file(kyvora, tmp_path):
    labels = tmp_path / "labels.jsonl"
    labels.write_text('{"frame": 1, "keep": true}\n')
    with pytest.raises(kyvora.StreamError, match="carries labels already"):
        kyvora.replay(example("labelled"), labels=str(labels))


def test_an_unknown_policy_is_refused(kyvora):
    with pytest.raises(ValueError, match="first, last, any"):
        kyvora.replay(example("family"), group="nearest")


def test_traced_replay_says_why(kyvora):
    run = kyvora.replay(example("jump"), trace=True)
    for f in run.frames:
        assert f.why
        if f.keeper:
            assert "acceptable" in f.why and "unacceptable" not in f.why
    assert "why" in run.to_dict()["frames"][0]
    assert kyvora.replay(example("jump")).frames[0].why is None


def _encrypted_config(tmp_path):
    import subprocess
    from conftest import build_dir
    tool = os.path.join(build_dir(), "bin", "kyvora-config")
    key, enc = str(tmp_path / "k.key"), str(tmp_path / "enc.bin")
    assert subprocess.run([tool, "keygen", key], capture_output=True).returncode == 0
    plain = os.path.join(EXAMPLES, "tuning", "KYConfig_AC.xml")
    assert subprocess.run([tool, "encrypt", "--key", key, plain, enc], capture_output=True).returncode == 0
    return enc, os.path.join(build_dir(), "lib", "quillet", "libQuillet.so"), key


# The other modes and switches on a long stream, with the library called in
# the tool's order (the shutter-assisted compare modes remember values
# between calls).
OPTION_CASES = [
    ("compare mode 1", {"compare_mode": 1}, ["--compare-mode", "1"]),
    ("compare mode 3, any", {"compare_mode": 3, "group": "any"}, ["--compare-mode", "3", "--group", "any"]),
    ("For99 shot", {"scene_mode": 99, "choose_type": 4, "compare_mode": 4},
     ["--scene-mode", "99", "--choose-type", "4", "--compare-mode", "4"]),
    ("For99 video, first", {"scene_mode": 99, "choose_type": 5, "compare_mode": 5, "group": "first"},
     ["--scene-mode", "99", "--choose-type", "5", "--compare-mode", "5", "--group", "first"]),
    ("time interval, relaxed", {"use_time_interval": True, "relax": True}, ["--use-time-interval", "--relax"]),
    ("plain config", {"config": os.path.join(EXAMPLES, "tuning", "KYConfig_AC.xml")},
     ["--config", os.path.join(EXAMPLES, "tuning", "KYConfig_AC.xml")]),
    ("encrypted config", "encrypted", None),
]


@pytest.mark.parametrize("what,options,args", OPTION_CASES, ids=[c[0] for c in OPTION_CASES])
def test_modes_and_switches_replay_as_the_tool(kyvora, tmp_path, what, options, args):
    if options == "encrypted":
        enc, lib, key = _encrypted_config(tmp_path)
        options = {"config": enc, "decrypt_lib": lib, "key": key}
        args = ["--config", enc, "--decrypt-lib", lib, "--key", key]
    path = str(tmp_path / "long.jsonl")
    long_stream(path, 1200)
    run = kyvora.replay(path, **options)
    assert_same_run(json.loads(run.to_json()), tool_json(path, tmp_path, *args))
    if "config" in options:
        assert run.info["configLoaded"] and run.info["configSha256"]
        assert run.info["decrypted"] == ("decrypt_lib" in options)


def test_agreement_counts_as_kyvora_tune(kyvora, tmp_path):
    import subprocess
    from conftest import build_dir
    out = tmp_path / "tune.json"
    r = subprocess.run([os.path.join(build_dir(), "bin", "kyvora-tune"), example("labelled"), "--budget", "1",
                        "--jobs", "1", "--quiet", "--json", str(out)], capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    theirs = json.loads(out.read_text())["before"]["fit"]
    mine = kyvora.agreement(kyvora.replay(example("labelled")))
    for k in ("labelled", "bestLabelled", "keepPrecision", "keepRecall", "keepF1", "bestHitRate", "groupPurity"):
        assert mine[k] == pytest.approx(theirs[k]), k
    assert 0 < mine["keepF1"] < 1  # the defaults keep some labelled frames, not all


def test_frames_can_be_replayed_without_a_stream_file(kyvora):
    frames = list(kyvora.read_stream(example("family")))
    run = kyvora.replay(frames=frames)
    assert run.groups == kyvora.replay(example("family")).groups
    assert json.loads(run.to_json())["stream"] is None
    with pytest.raises(ValueError, match="stream file or frames"):
        kyvora.replay()
