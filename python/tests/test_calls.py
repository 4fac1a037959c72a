"""The four per-frame calls on real frames, their error paths, and start-up
with a configuration file."""

import os
import re
import tempfile

import numpy as np
import pytest

from conftest import EXAMPLES, example, tool_json


@pytest.fixture(scope="module")
def family(kyvora):
    return list(kyvora.read_stream(example("family")))


@pytest.fixture(scope="module")
def family_tool(tmp_path_factory):
    return tool_json(example("family"), tmp_path_factory.mktemp("tool"))


def test_each_call_answers_as_the_reference_host(kyvora, family, family_tool):
    frames = family_tool["frames"]
    with kyvora.Engine() as eng:
        results = [eng.integrate(f) for f in family]
        # integrate: the record the tool saw, field by field.
        for r, ref in zip(results, frames):
            assert kyvora.info_dict(r) == ref["integrateInfo"]
        assert results[3].mainPersonCnt == 2 and results[3].faceScore > results[2].faceScore
        # choose: frames 2..4 are parent-and-child group photos, 0, 1 and 5 are not.
        choices = [eng.choose(r) for r in results]
        assert [c.keeper for c in choices] == [f["keeper"] for f in frames] == [False, False, True, True, True, False]
        assert {c.name for c in choices if c.keeper} == {"parentChild"}
        assert all(c.score == -1.0 and c.choose_cls == 0 for c in choices if not c.keeper)
        # compare: frame 3, frontal and smiling, beats frames 2 and 4 from either side.
        assert eng.compare(results[2], results[3]) == 1
        assert eng.compare(results[3], results[2]) == -1
        assert eng.compare(results[3], results[4]) == -1
        # similar: the three group photos show the same main person.
        s = eng.similar(results[2], results[3])
        assert s.is_similar and bool(s)
        ref = frames[3]["similarity"]
        assert ref["similarTo"] == 2
        assert s.is_similar == ref["isSimilar"] and s.distance == ref["distance"]
        other = eng.integrate(next(kyvora.read_stream(example("jump"))))  # a sport frame
        assert not eng.similar(other, results[3]).is_similar


def test_a_frame_from_keywords_and_a_numpy_plane_equals_the_stream_frame(kyvora, family):
    import json
    with open(example("family")) as f:
        fields = json.loads(f.readlines()[3])
    thumb = fields.pop("thumbnail")
    luma = kyvora.load_gray_image(os.path.join(EXAMPLES, "family", thumb))
    kw = kyvora.Frame(luma=luma, **fields)
    as_bytes = kyvora.Frame(luma=luma.tobytes(), width=luma.shape[1], height=luma.shape[0], **fields)
    with kyvora.Engine() as eng:
        want = kyvora.info_dict(eng.integrate(family[3]))
        assert kyvora.info_dict(eng.integrate(kw)) == want
        assert kyvora.info_dict(eng.integrate(as_bytes)) == want
    with pytest.raises(kyvora.StreamError, match="luma"):
        kyvora.Frame(luma=np.zeros((4, 4), np.float32))


def _set(path, value):
    def change(frame):
        obj = frame.input
        *parents, last = path.split(".")
        for p in parents:
            obj = getattr(obj, p)
        setattr(obj, last, value)
    return change


def _sport_without_entries(frame):
    frame.input.action.isSport = 1
    frame.input.action.count = 0


# (what, the call, expected code, a word of the library's error line)
ERROR_CASES = [
    ("null input", lambda eng, r, f: eng.integrate(None), -3, "null"),
    ("null record to choose", lambda eng, r, f: eng.choose(None), -3, "null"),
    ("null record A to compare", lambda eng, r, f: eng.compare(None, r), -3, "null"),
    ("null record B to similar", lambda eng, r, f: eng.similar(r, None), -3, "null"),
    ("scene list of 6", lambda eng, r, f: eng.integrate(f(_set("scene.cnt", 6))), -3, "scene.cnt 6"),
    ("person count 11", lambda eng, r, f: eng.integrate(f(_set("object.personCnt", 11))), -3, "personCnt:11"),
    ("animal count -1", lambda eng, r, f: eng.integrate(f(_set("object.animalCnt", -1))), -3, "animalCnt:-1"),
    ("angle 271", lambda eng, r, f: eng.integrate(f(_set("angle", 271))), -3, "angle 271"),
    ("sport without entries", lambda eng, r, f: eng.integrate(f(_sport_without_entries)), 0, "actionCnt"),
]


@pytest.mark.parametrize("what,call,code,word", ERROR_CASES, ids=[c[0] for c in ERROR_CASES])
def test_error_paths_raise_with_code_and_line(kyvora, family, what, call, code, word):
    def frame_with(change):
        f = kyvora.parse_line(open(example("family")).readlines()[3], "family", 4,
                              os.path.join(EXAMPLES, "family"))
        change(f)
        return f

    with kyvora.Engine() as eng:
        good = eng.integrate(family[3])
        with pytest.raises(kyvora.Error) as e:
            call(eng, good, frame_with)
        assert e.value.code == code
        assert word in e.value.log_line
        assert str(code) in str(e.value)
        # The engine keeps working after a refused call.
        assert eng.choose(eng.integrate(family[3])).keeper


def test_calls_after_close_reach_the_library_without_a_handle(kyvora, family):
    eng = kyvora.Engine()
    r = eng.integrate(family[3])
    eng.close()
    for call in (lambda: eng.integrate(family[3]), lambda: eng.choose(r), lambda: eng.compare(r, r),
                 lambda: eng.similar(r, r)):
        with pytest.raises(kyvora.Error) as e:
            call()
        assert e.value.code == 0 and "handle" in e.value.log_line


def _config(tmp_path, text_change=None):
    src = os.path.join(EXAMPLES, "tuning", "KYConfig_AC.xml")
    dst = tmp_path / "KYConfig.xml"
    text = open(src).read()
    if text_change:
        text = text_change(text)
    dst.write_text(text)
    return str(dst)


def test_a_configuration_file_is_read_at_start(kyvora, tmp_path, family):
    # The README's example: no group photos allowed, frames 2..4 become two-person portraits.
    cfg = _config(tmp_path, lambda t: t.replace("<mainPersonNumMaxGP>", "<mainPersonNumMaxGP>1<!--", 1)
                  .replace("</mainPersonNumMaxGP>", "--></mainPersonNumMaxGP>", 1))
    with kyvora.Engine(config=cfg) as eng:
        assert any("Load xml success" in ln.message for ln in eng.init_log)
        root = eng._root
        assert os.path.isfile(os.path.join(root, kyvora.config_device_path(72).lstrip("/")))
        names = [eng.choose(eng.integrate(f)).name for f in family]
    assert names[2:5] == ["persons"] * 3
    assert not os.path.exists(root)
    run = kyvora.replay(example("family"), config=cfg)
    assert run.keepers == [2, 3, 4]


@pytest.mark.parametrize("what", ["missing key", "not XML", "no such file"])
def test_a_bad_configuration_raises_before_any_frame(kyvora, tmp_path, what):
    if what == "missing key":
        cfg = _config(tmp_path, lambda t: t.replace("<clarityThdBack>60.0</clarityThdBack>", "", 1))
    elif what == "not XML":
        cfg = str(tmp_path / "broken.xml")
        open(cfg, "w").write("<KYConfig><unclosed>")
    else:
        cfg = str(tmp_path / "absent.xml")
    roots = lambda: {d for d in os.listdir(tempfile.gettempdir()) if d.startswith("kyvora-py-")}
    before = roots()
    seen = []
    with pytest.raises(kyvora.ConfigError) as e:
        kyvora.replay(example("family"), config=cfg, progress=seen.append)
    assert seen == []
    assert cfg in str(e.value)
    if what != "no such file":
        assert "was not loaded by the library" in str(e.value)
        assert any("Use Ordinary Params" in ln.message for ln in e.value.lines)
    assert {"missing key": "<clarityThdBack> is missing", "not XML": "not valid XML",
            "no such file": "cannot read"}[what] in str(e.value)
    assert roots() <= before  # the temporary device root is gone


CONFIG_FAULTS = [
    ("missing key", lambda t: re.sub(r"<mainPersonNumMaxGP>[^<]*</mainPersonNumMaxGP>", "", t)),
    ("short action list", lambda t: t.replace('<Action value="0.5"/>', "", 1)),
    ("wrong root", lambda t: t.replace("KYParamConfig>", "KYConfig>")),
]


@pytest.mark.parametrize("what,change", CONFIG_FAULTS, ids=[c[0] for c in CONFIG_FAULTS])
def test_the_reason_a_configuration_did_not_load_is_the_tools(kyvora, tmp_path, what, change):
    from conftest import run_tool
    cfg = _config(tmp_path, change)
    assert open(cfg).read() != open(os.path.join(EXAMPLES, "tuning", "KYConfig_AC.xml")).read()
    with pytest.raises(kyvora.ConfigError) as e:
        kyvora.Engine(config=cfg)
    tool = run_tool([example("family"), "--config", cfg, "--log", "none"])
    assert tool.returncode == 2
    assert tool.stderr.strip().splitlines()[-1] == "kyvora-replay: " + str(e.value)


def test_trace_attaches_the_lines_of_each_call(kyvora, family):
    with kyvora.Engine(trace=True) as eng:
        r = eng.integrate(family[3])
        c = eng.choose(r)
        assert r.log and all(isinstance(ln, kyvora.LogLine) for ln in r.log)
        assert c.log and c.why == c.log[-1].text
        assert "acceptable" in c.why and "Kyvora_" not in c.why
        refused = eng.choose(eng.integrate(family[0]))
        assert not refused.keeper and refused.why and refused.why != c.why
    with kyvora.Engine() as eng:
        r = eng.integrate(family[3])
        assert r.log == [] and eng.choose(r).why is None


def test_switches_and_properties_are_restored(kyvora, tmp_path):
    from kyvora import _native as N
    before = N.get_property("vendor.Kyvora.printLog")
    a = kyvora.Engine(trace=True)
    b = kyvora.Engine(trace=True)
    assert N.get_property("vendor.Kyvora.printLog") == "1"
    a.close()
    assert N.get_property("vendor.Kyvora.printLog") == "1"  # b still traces
    b.close()
    assert N.get_property("vendor.Kyvora.printLog") == before
    # A tracing engine that fails to start gives the switch back as well.
    with pytest.raises(kyvora.ConfigError):
        kyvora.Engine(trace=True, config=str(tmp_path / "absent.xml"))
    assert N.get_property("vendor.Kyvora.printLog") == before
    # props apply to the start only.
    with kyvora.Engine(props={"vendor.Kyvora.isDump": "1"}) as eng:
        assert N.get_property("vendor.Kyvora.isDump") == ""
        frame = next(kyvora.read_stream(example("family")))
        assert eng.integrate(frame).dump_image is not None
    with pytest.raises(ValueError, match="printLog"):
        kyvora.Engine(trace=True, props={"vendor.Kyvora.printLog": "0"})


@pytest.mark.parametrize("key_as", ["file", "bytes"])
def test_an_encrypted_configuration_with_its_decrypt_component(kyvora, tmp_path, key_as):
    import subprocess
    from conftest import build_dir
    tool = os.path.join(build_dir(), "bin", "kyvora-config")
    component = os.path.join(build_dir(), "lib", "quillet", "libQuillet.so")
    key = str(tmp_path / "k.key")
    assert subprocess.run([tool, "keygen", key], capture_output=True).returncode == 0
    plain = _config(tmp_path, lambda t: t.replace("<mainPersonNumMaxGP>", "<mainPersonNumMaxGP>1<!--", 1)
                    .replace("</mainPersonNumMaxGP>", "--></mainPersonNumMaxGP>", 1))
    enc = str(tmp_path / "enc.bin")
    assert subprocess.run([tool, "encrypt", "--key", key, plain, enc], capture_output=True).returncode == 0
    os.environ.pop("QUILLET_KEY_FILE", None)
    given = key if key_as == "file" else bytes.fromhex(open(key).read().strip())
    family = list(kyvora.read_stream(example("family")))
    with kyvora.Engine(config=enc, decrypt_lib=component, key=given) as eng:
        assert any("Decrypt" in ln.message and "Sucess" in ln.message for ln in eng.init_log)
        assert eng.choose(eng.integrate(family[3])).name == "persons"
    # Without the component the library cannot read the encrypted file.
    with pytest.raises(kyvora.ConfigError):
        kyvora.Engine(config=enc)


def test_bypass_hands_out_no_handle_and_fixed_answers(kyvora, family):
    with kyvora.Engine(props={"vendor.Kyvora.bypass": True}) as eng:
        assert eng.bypassed and eng.handle == 0
        # Integration wants a handle even then; the questions get the bypass answers.
        with pytest.raises(kyvora.Error) as e:
            eng.integrate(family[0])
        assert e.value.code == 0
        blank = kyvora.IntegrateInfo()
        c = eng.choose(blank)
        assert c.keeper and c.choose_cls == 1
        assert eng.compare(blank, blank) == -1
    with kyvora.Engine() as eng:
        assert not eng.bypassed and eng.handle != 0
        assert not eng.choose(eng.integrate(family[0])).keeper
