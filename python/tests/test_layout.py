"""The ctypes records against the table the build writes from the header."""

import copy
import ctypes
import os
import re

from conftest import REPO


def header_text():
    with open(os.path.join(REPO, "include", "kyvora", "kyvora.h")) as f:
        return f.read()


def test_records_have_the_header_sizes(kyvora):
    assert ctypes.sizeof(kyvora.AlgoInput) == 22447
    assert ctypes.sizeof(kyvora.IntegrateInfo) == 6075
    assert ctypes.sizeof(kyvora.ChooseResult) == 8


def test_every_size_and_offset_of_the_table_matches(kyvora):
    from kyvora import _native, records
    assert kyvora.layout_path and os.path.isfile(kyvora.layout_path)
    table = _native.layout
    assert table["sizes"]["AlgoInput"] == ctypes.sizeof(records.AlgoInput)
    # The key offsets the header pins, and every other field the table lists.
    for key, off in {"AlgoInput.thumbnail": 65, "AlgoInput.object": 193, "AlgoInput.scene": 21471,
                     "IntegrateInfo.dumpImage": 35, "IntegrateInfo.aHash": 67,
                     "IntegrateInfo.confList": 1427, "IntegrateInfo.animalConfList": 6067}.items():
        assert table["offsets"][key] == off
    assert len(table["offsets"]) > 150
    assert records.check_layout(table) == []


def test_a_drifted_table_is_reported(kyvora):
    from kyvora import _native, records
    table = copy.deepcopy(_native.layout)
    table["offsets"]["AlgoInput.width"] += 1
    table["sizes"]["IntegrateInfo"] = 6076
    table["offsets"]["IntegrateInfo.noSuchField"] = 1
    bad = records.check_layout(table)
    assert len(bad) == 3
    assert any("AlgoInput.width" in b for b in bad)
    assert any("sizeof(IntegrateInfo)" in b for b in bad)


def test_scene_labels_and_version_are_the_header_ones(kyvora):
    from kyvora import _native
    assert kyvora.names.check_scene_labels(_native.layout["sceneLabels"]) == []
    text = header_text()
    labels = dict((int(i), s) for i, s in re.findall(r'X\((\d+), "([^"]+)"\)', text))
    assert labels == kyvora.names.SCENE_LABELS
    parts = [re.search(r"#define KYVORA_VERSION_%s (\d+)" % p, text).group(1) for p in ("MAJOR", "MINOR", "PATCH")]
    assert kyvora.__version__ == ".".join(parts)


def test_missing_libraries_name_every_path_tried(tmp_path):
    import subprocess
    import sys
    env = dict(os.environ, KYVORA_LIB_DIR=str(tmp_path / "nowhere"),
               PYTHONPATH=os.path.join(REPO, "python"))
    r = subprocess.run([sys.executable, "-c", "import kyvora"], env=env, capture_output=True, text=True,
                       cwd=str(tmp_path))
    if r.returncode == 0:
        return  # installed on the loader path of this machine; nothing to report
    assert "LibraryNotFound" in r.stderr
    assert "KYVORA_LIB_DIR" in r.stderr
    assert str(tmp_path / "nowhere" / "libostrel_kyvora.so") in r.stderr
