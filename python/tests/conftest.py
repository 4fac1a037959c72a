"""Shared paths and helpers. Run with KYVORA_LIB_DIR=build/lib PYTHONPATH=python
(scripts/checks/60-python.sh); kyvora-replay is taken from KYVORA_BUILD_DIR/bin,
else from KYVORA_LIB_DIR/../bin."""

import json
import os
import subprocess

import pytest

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
EXAMPLES = os.path.join(REPO, "examples")
EXAMPLE_NAMES = ("family", "jump", "cat")

# Child processes (the example, the install check) run in other folders.
for _var in ("KYVORA_LIB_DIR", "KYVORA_BUILD_DIR", "PYTHONPATH"):
    if os.environ.get(_var):
        os.environ[_var] = os.pathsep.join(os.path.abspath(p) for p in os.environ[_var].split(os.pathsep) if p)


def build_dir():
    d = os.environ.get("KYVORA_BUILD_DIR")
    if d:
        return os.path.abspath(d)
    lib = os.environ.get("KYVORA_LIB_DIR", "").split(os.pathsep)[0]
    return os.path.abspath(os.path.join(lib, "..")) if lib else os.path.join(REPO, "build")


def example(name):
    return os.path.join(EXAMPLES, name, "stream.jsonl")


def replay_tool():
    return os.environ.get("KYVORA_REPLAY") or os.path.join(build_dir(), "bin", "kyvora-replay")


def run_tool(args, cwd=None):
    return subprocess.run([replay_tool()] + list(args), cwd=cwd, capture_output=True, text=True)


def tool_json(stream, tmp_path, *args):
    """kyvora-replay --json's document for a stream."""
    out = os.path.join(str(tmp_path), "tool-%d.json" % len(os.listdir(str(tmp_path))))
    r = run_tool([stream, "--json", out, "--log", "none"] + list(args))
    assert r.returncode == 0, r.stderr
    tool_json.last = out
    with open(out) as f:
        return json.load(f)


@pytest.fixture(scope="session")
def kyvora():
    import kyvora as k
    return k
