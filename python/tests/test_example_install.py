"""examples/python/sweep.py runs, and `pip install ./python` works offline
into a fresh directory, after which the package runs an example without
KYVORA_LIB_DIR."""

import os
import shutil
import subprocess
import sys

from conftest import REPO, example


def test_the_sweep_example_prints_the_keepers_and_writes_its_plot(tmp_path):
    out = tmp_path / "sweep.png"
    r = subprocess.run([sys.executable, os.path.join(REPO, "examples", "python", "sweep.py"), "--out", str(out),
                        "--values", "0.5,0.8,1.0"], capture_output=True, text=True, cwd=str(tmp_path))
    assert r.returncode == 0, r.stderr
    rows = [ln.split() for ln in r.stdout.splitlines()[1:4]]
    assert [row[0] for row in rows] == ["0.5", "0.8", "1"]
    # A higher threshold keeps fewer jump frames; at 1.0 none is left.
    kept = [set(row[1].split(",")) - {"-"} for row in rows]
    assert kept[0] > kept[1] > kept[2] == set()
    assert out.stat().st_size > 10000
    with open(out, "rb") as f:
        assert f.read(8) == b"\x89PNG\r\n\x1a\n"


def test_the_sweep_example_does_not_write_over_its_inputs(tmp_path):
    src = tmp_path / "jump"
    shutil.copytree(os.path.join(REPO, "examples", "jump"), str(src))
    before = (src / "f03.pgm").read_bytes()
    r = subprocess.run([sys.executable, os.path.join(REPO, "examples", "python", "sweep.py"), "--stream",
                        str(src / "stream.jsonl"), "--out", str(src / "f03.pgm")], capture_output=True, text=True)
    assert r.returncode == 2 and "names one of the inputs" in r.stderr
    assert (src / "f03.pgm").read_bytes() == before


def test_pip_installs_offline_and_the_package_runs_an_example(tmp_path):
    src = tmp_path / "src"
    shutil.copytree(os.path.join(REPO, "python"), str(src),
                    ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info", "tests"))
    target = tmp_path / "site"
    env = dict(os.environ, PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    # The plain command; with Debian's setuptools and wheel it needs no index.
    r = subprocess.run([sys.executable, "-m", "pip", "install", "--target", str(target), str(src)],
                       capture_output=True, text=True, env=env)
    assert r.returncode == 0, r.stdout + r.stderr
    lib = target / "kyvora" / "lib"
    assert sorted(os.listdir(str(lib))) == ["kyvora_layout.json", "libkyvora_host.so", "libostrel_kyvora.so"]
    # A fresh process that knows only the install directory.
    env = {k: v for k, v in os.environ.items() if k not in ("KYVORA_LIB_DIR", "PYTHONPATH")}
    env["PYTHONPATH"] = str(target)
    code = ("import kyvora, sys; run = kyvora.replay(sys.argv[1]); "
            "print(kyvora.library_path); print(kyvora.__version__, run.keepers, run.groups)")
    r = subprocess.run([sys.executable, "-c", code, example("family")], capture_output=True, text=True, env=env,
                       cwd=str(tmp_path))
    assert r.returncode == 0, r.stderr
    path, answer = r.stdout.splitlines()
    assert path.startswith(str(lib))
    assert answer.endswith("[2, 3, 4] [[3, 2, 4]]")


def test_the_package_finds_an_installed_library_on_the_loader_path(tmp_path):
    from conftest import build_dir
    prefix = tmp_path / "prefix"
    r = subprocess.run(["cmake", "--install", build_dir(), "--prefix", str(prefix)], capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    libdir = os.path.dirname(next(p for p in (prefix / "lib").rglob("libostrel_kyvora.so")))
    # The package alone (no libraries inside), found by the loader.
    pkg = tmp_path / "pkg"
    shutil.copytree(os.path.join(REPO, "python", "kyvora"), str(pkg / "kyvora"),
                    ignore=shutil.ignore_patterns("__pycache__", "lib"))
    env = {k: v for k, v in os.environ.items() if k not in ("KYVORA_LIB_DIR", "PYTHONPATH")}
    env.update(PYTHONPATH=str(pkg), LD_LIBRARY_PATH=libdir)
    code = ("import kyvora, sys; print(kyvora.library_path); print(kyvora.layout_path); "
            "print(kyvora.replay(sys.argv[1]).groups)")
    r = subprocess.run([sys.executable, "-W", "error", "-c", code, example("family")], capture_output=True,
                       text=True, env=env, cwd=str(tmp_path))
    assert r.returncode == 0, r.stderr
    lib, layout, groups = r.stdout.splitlines()
    assert lib.startswith(str(prefix)) and layout.startswith(str(prefix))
    assert groups == "[[3, 2, 4]]"
