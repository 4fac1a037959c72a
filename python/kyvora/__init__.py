"""kyvora: the frame-selection library libostrel_kyvora.so, in-process.

    import kyvora
    with kyvora.Engine() as eng:
        for frame in kyvora.read_stream("examples/family/stream.jsonl"):
            r = eng.integrate(frame)
            print(r.faceScore, eng.choose(r).keeper)

    run = kyvora.replay("examples/jump/stream.jsonl")   # as kyvora-replay
    run.keepers, run.groups, run.to_json()

The libraries are looked for in KYVORA_LIB_DIR, next to this package, then
on the loader path. Importing the package installs a liblog logger for the
process (it collects the library's lines per call and thread); the device
root, the system properties and the library's switches are process-wide
too. One Engine per thread is safe; calls on one Engine are serialised.
"""

try:
    import numpy  # noqa: F401  (the luma planes)
except ImportError as _e:  # pragma: no cover - depends on the interpreter
    import sys as _sys
    raise ImportError("kyvora needs numpy, which %s cannot import (%s); on Debian it is python3-numpy, "
                      "for /usr/bin/python3" % (_sys.executable, _e)) from _e

from . import _native
from ._native import (LayoutError, LayoutWarning, LibraryNotFound, LogLine, library_path, layout_path,
                      set_stderr_level)
from . import names
from .agreement import agreement
from .engine import (ERR_HANDLE, ERR_INPUT, OK, SCENE_MODE_DEFAULT, Choice, Comparison, ConfigError,
                     Engine, Error, Result, Similarity, config_device_path)
from .image import ImageError, load_gray_image
from .records import AlgoInput, ChooseResult, IntegrateInfo
from ._replay import GROUPINGS, SCHEMA_VERSION, Compare, FrameOutcome, Grouping, Replay, info_dict, read_labels, replay
from .stream import Frame, StreamError, parse_line, read_stream

if _native.layout.get("sceneLabels"):
    _bad = names.check_scene_labels(_native.layout["sceneLabels"])
    if _bad:
        raise LayoutError("kyvora: the scene labels differ from the header's:\n  " + "\n  ".join(_bad))


def _version():
    v = _native.layout.get("version")
    if v:
        return v
    try:
        from importlib.metadata import version
        return version("kyvora")
    except Exception:
        return "unknown"


__version__ = _version()

__all__ = [
    "agreement", "AlgoInput", "Choice", "ChooseResult", "Compare", "Comparison", "ConfigError", "Engine", "Error", "ERR_HANDLE",
    "ERR_INPUT", "Frame", "FrameOutcome", "GROUPINGS", "Grouping", "ImageError", "IntegrateInfo", "LayoutError",
    "LayoutWarning", "LibraryNotFound", "LogLine", "OK", "Replay", "Result", "SCENE_MODE_DEFAULT",
    "Similarity", "StreamError", "config_device_path", "info_dict", "layout_path", "library_path",
    "load_gray_image", "names", "parse_line", "read_labels", "read_stream", "replay", "SCHEMA_VERSION",
    "set_stderr_level",
]
