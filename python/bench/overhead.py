#!/usr/bin/env python3
"""Per-frame overhead of the Python path over the C call.

Times, on the frames of the three examples, the same per-frame work three
ways and prints the mean per frame:

  C          kyvora_frame_timer (python/tools/frame_timer.c): copy in the start
             record, KyAlgoIntegrateInfo, free the library's buffers [, KyAlgoChoose]
  ctypes     the same calls made directly through ctypes on prepared records
  package    Engine.integrate(frame) [+ Engine.choose(result)]

and, separately, the cost of reading a frame from its stream line. Each
figure is the best of seven runs. A benchmark, not a test: run it on an
idle machine in a release-type build.

    KYVORA_LIB_DIR=build/lib PYTHONPATH=python python3 python/bench/overhead.py [--iterations N]
"""

import argparse
import ctypes as C
import json
import os
import struct
import subprocess
import sys
import tempfile
import time

import kyvora
from kyvora import _native as N
from kyvora import records as R

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
NAMES = ("family", "jump", "cat")


def frames():
    out = []
    for n in NAMES:
        out += list(kyvora.read_stream(os.path.join(REPO, "examples", n, "stream.jsonl")))
    return out


def start_record(frame):
    info = R.IntegrateInfo()
    for k, v in frame.host.items():
        setattr(info, k, v)
    info.autoCls = -1
    return info


def write_frames(path, fs):
    with open(path, "wb") as f:
        f.write(b"KYFT1\n")
        for fr in fs:
            f.write(bytes(fr.input))
            luma = fr.luma.tobytes() if fr.luma is not None else b""
            f.write(struct.pack("<I", len(luma)) + luma)
            for conf in fr.person_conf + fr.animal_conf:
                f.write(struct.pack("<I%df" % len(conf), len(conf), *conf))
            f.write(bytes(start_record(fr)))


def c_timer(exe, fs, iterations):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "frames.bin")
        write_frames(path, fs)
        runs = []
        for _ in range(REPEATS):
            r = subprocess.run([exe, path, str(iterations)], capture_output=True, text=True)
            if r.returncode != 0:
                raise SystemExit("overhead: %s failed: %s" % (exe, r.stderr.strip()))
            runs.append(json.loads(r.stdout))
    return (best([d["integrateNs"] for d in runs]) / 1e3,
            best([d["integrateChooseNs"] for d in runs]) / 1e3)


REPEATS = 7


def best(xs):
    # On a shared machine the fastest run is the one least disturbed.
    return min(xs)


def timed(fn, count, iterations):
    """The best of REPEATS timed runs, after a warm-up run."""
    fn(max(1, iterations // 10))
    runs = []
    for _ in range(REPEATS):
        t = time.perf_counter()
        fn(iterations)
        runs.append((time.perf_counter() - t) * 1e6 / (iterations * count))
    return best(runs)


def raw_ctypes(fs, iterations):
    lib = N.lib
    free = C.CDLL(None).free  # no argtypes: takes the record's pointers as they are
    free.restype = None
    h = C.c_void_p()
    with N.capture():
        assert lib.KyAlgoInit(C.byref(h), 72) == 1
    starts = [start_record(f) for f in fs]
    info = R.IntegrateInfo()
    res = R.ChooseResult()
    pinfo, pres = C.byref(info), C.byref(res)
    inputs = [C.byref(f.input) for f in fs]
    size = C.sizeof(info)
    pairs = list(zip(inputs, [C.byref(s) for s in starts]))

    def loop(choose):
        def run(n):
            for _ in range(n):
                for inp, st in pairs:
                    C.memmove(pinfo, st, size)
                    lib.KyAlgoIntegrateInfo(h, inp, pinfo)
                    free(info.confList)
                    free(info.animalConfList)
                    free(info.dumpImage)
                    if choose:
                        lib.KyAlgoChoose(h, pinfo, pres, 0)
        return run

    try:
        return timed(loop(False), len(fs), iterations), timed(loop(True), len(fs), iterations)
    finally:
        with N.capture():
            lib.KyAlgoDeInit(h)


def package(fs, iterations):
    with kyvora.Engine() as eng:
        def integrate(n):
            for _ in range(n):
                for f in fs:
                    eng.integrate(f)

        def both(n):
            for _ in range(n):
                for f in fs:
                    eng.choose(eng.integrate(f))
        return timed(integrate, len(fs), iterations), timed(both, len(fs), iterations)


def parsing(iterations):
    lines = []
    for n in NAMES:
        d = os.path.join(REPO, "examples", n)
        with open(os.path.join(d, "stream.jsonl")) as f:
            lines += [(ln, d) for ln in f if ln.strip()]
    cache = {}

    class Cache:
        def get(self, path):
            if path not in cache:
                cache[path] = kyvora.load_gray_image(path)
            return cache[path]

    images = Cache()

    def run(n):
        for _ in range(n):
            for ln, d in lines:
                kyvora.parse_line(ln, "bench", 1, d, images)
    return timed(run, len(lines), max(1, iterations // 10))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--iterations", type=int, default=2000, help="passes over the 22 frames (default %(default)s)")
    ap.add_argument("--timer", default=None, help="kyvora_frame_timer (default: KYVORA_LIB_DIR/../bin)")
    ap.add_argument("--json", action="store_true", help="print the figures as one JSON object")
    a = ap.parse_args()
    exe = a.timer or os.path.join(os.path.dirname(os.path.dirname(os.path.realpath(kyvora.library_path))), "bin",
                                  "kyvora_frame_timer")
    fs = frames()
    c_i, c_ic = c_timer(exe, fs, a.iterations)
    r_i, r_ic = raw_ctypes(fs, a.iterations)
    p_i, p_ic = package(fs, a.iterations)
    parse = parsing(a.iterations)
    fig = {"frames": len(fs), "iterations": a.iterations,
           "integrate": {"c": c_i, "ctypes": r_i, "package": p_i},
           "integrateChoose": {"c": c_ic, "ctypes": r_ic, "package": p_ic},
           "parseLine": parse}
    if a.json:
        print(json.dumps(fig))
        return 0
    print("%d frames x %d passes, microseconds per frame" % (len(fs), a.iterations))
    print("%-22s %8s %8s %8s %12s" % ("", "C", "ctypes", "package", "overhead"))
    for name, (c, r, p) in (("integrate", (c_i, r_i, p_i)), ("integrate + choose", (c_ic, r_ic, p_ic))):
        print("%-22s %8.2f %8.2f %8.2f %+8.2f us (%.1fx)" % (name, c, r, p, p - c, p / c))
    print("reading a stream line (json, checks, record): %.1f us" % parse)
    return 0


if __name__ == "__main__":
    sys.exit(main())
