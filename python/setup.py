"""Installs the kyvora package. Offline, with Debian's setuptools:

    python3 -m pip install ./python                        # or, with a newer pip:
    python3 -m pip install --no-build-isolation ./python

When it finds built libraries (KYVORA_LIB_DIR, else ../build/lib), it puts
libostrel_kyvora.so, libkyvora_host.so and kyvora_layout.json into the
package, so the installed package runs without KYVORA_LIB_DIR.
"""

import os
import re
import shutil

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
NATIVE = ("libostrel_kyvora.so", "libkyvora_host.so", "kyvora_layout.json")


def lib_dir():
    for d in [d for d in os.environ.get("KYVORA_LIB_DIR", "").split(os.pathsep) if d] + [
            os.path.join(HERE, "..", "build", "lib")]:
        if os.path.isfile(os.path.join(d, "libostrel_kyvora.so")):
            return d
    return None


def version():
    header = os.path.join(HERE, "..", "include", "kyvora", "kyvora.h")
    if os.path.isfile(header):
        text = open(header).read()
        parts = [re.search(r"#define KYVORA_VERSION_%s (\d+)" % p, text) for p in ("MAJOR", "MINOR", "PATCH")]
        if all(parts):
            return ".".join(m.group(1) for m in parts)
    src = lib_dir()
    table = os.path.join(src, "kyvora_layout.json") if src else None
    if table and os.path.isfile(table):
        import json
        with open(table) as f:
            return json.load(f).get("version", "0")
    return "0"


class BuildWithLibraries(build_py):
    def run(self):
        super().run()
        src = lib_dir()
        if src is None:
            print("kyvora: no built libraries found (set KYVORA_LIB_DIR); the package will look for "
                  "them at run time")
            return
        dst = os.path.join(self.build_lib, "kyvora", "lib")
        os.makedirs(dst, exist_ok=True)
        for name in NATIVE:
            path = os.path.join(src, name)
            if os.path.exists(path):
                # Real files, not symbolic links into the build tree.
                shutil.copyfile(os.path.realpath(path), os.path.join(dst, name))
                print("kyvora: bundling %s" % os.path.realpath(path))


setup(
    name="kyvora",
    version=version(),
    description="Drives libostrel_kyvora.so (frame choice, ranking and near-duplicates) in-process",
    long_description=open(os.path.join(HERE, "README.md")).read(),
    long_description_content_type="text/markdown",
    packages=["kyvora"],
    python_requires=">=3.9",
    cmdclass={"build_py": BuildWithLibraries},
    zip_safe=False,
)
