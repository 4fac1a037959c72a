#!/usr/bin/env python3
"""Runs bench_hash and bench_frame once each (repetitions interleaved at
random, medians of the CPU time) and prints the performance ratios with their goals:

  AHash12x12 / the vector byte sum of the same region
  empty frame / floor, full frame / floor   (floor: record copy + byte sum)
  2 x empty frame + KyAlgoSimilar / OpenCV AverageHash 2 x compute + compare
  heap allocations per frame

Usage: bench/ratios.py [--build DIR] [--repetitions N] [--min-time S]
                       [--save DIR] [--from DIR]
"""
import argparse
import json
import os
import platform
import signal
import subprocess
import sys

SIZES = ["640/480", "1920/1080"]

HASH_FILTER = "^BM_AHash12x12/|^BM_RegionByteSumSimd/"
FRAME_FILTER = "^BM_Frame/|^BM_EmptyFrame/|^BM_Floor/|^BM_TwoEmptyFramesAndSimilar/|^BM_OpenCvAverageHash/"


def run(binary, bench_filter, repetitions, min_time):
    cmd = [binary, "--benchmark_filter=" + bench_filter,
           "--benchmark_repetitions=%d" % repetitions,
           "--benchmark_enable_random_interleaving=true",
           "--benchmark_report_aggregates_only=true",
           "--benchmark_min_time=%g" % min_time,
           "--benchmark_format=json"]
    print("running %s (%d repetitions) ..." % (os.path.basename(binary), repetitions), file=sys.stderr, flush=True)
    res = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
    if res.returncode != 0:
        sys.stderr.write(res.stderr)
        raise SystemExit("ratios.py: %s failed with exit code %d" % (binary, res.returncode))
    return json.loads(res.stdout)


def medians(doc):
    """run name -> (CPU time in ns, counters, label) of the median aggregate.

    CPU time of the benchmark thread, not wall time: on a shared machine the
    thread's waits for a processor would otherwise count as work."""
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    out = {}
    for b in doc.get("benchmarks", []):
        if b.get("run_type") != "aggregate" or b.get("aggregate_name") != "median":
            continue
        t = b["cpu_time"] * scale[b.get("time_unit", "ns")]
        counters = {k: v for k, v in b.items() if isinstance(v, (int, float)) and "/" in k}
        out[b["run_name"]] = (t, counters, b.get("label", ""))
    return out


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.lower().startswith(("model name", "cpu model", "hardware")):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown processor"


def ratio(m, num, den):
    if num not in m or den not in m or m[den][0] <= 0:
        return None
    return m[num][0] / m[den][0]


def count(v):
    return "n/a" if v is None else "%g" % v


def fmt_ratio(r):
    return "n/a" if r is None else "%.2fx" % r


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default="build", help="build directory with bin/bench_hash and bin/bench_frame")
    ap.add_argument("--repetitions", type=int, default=15, help="repetitions of every benchmark (default 15)")
    ap.add_argument("--min-time", type=float, default=0.1, help="seconds per repetition (default 0.1)")
    ap.add_argument("--save", metavar="DIR", help="also write the two JSON results into DIR")
    ap.add_argument("--from", dest="source", metavar="DIR", help="print from JSON results saved with --save")
    args = ap.parse_args()
    if args.repetitions < 1 or args.min_time <= 0:
        ap.error("--repetitions and --min-time must be positive")

    docs = {}
    if args.source:
        for name in ("bench_hash", "bench_frame"):
            path = os.path.join(args.source, name + ".json")
            try:
                with open(path) as f:
                    docs[name] = json.load(f)
            except (OSError, ValueError) as e:
                print("ratios.py: cannot read %s: %s" % (path, e), file=sys.stderr)
                return 2
    else:
        for name, flt in (("bench_hash", HASH_FILTER), ("bench_frame", FRAME_FILTER)):
            binary = os.path.join(args.build, "bin", name)
            if not os.access(binary, os.X_OK):
                print("ratios.py: %s not found; build first (cmake --build %s)" % (binary, args.build), file=sys.stderr)
                return 2
            docs[name] = run(binary, flt, args.repetitions, args.min_time)
        if args.save:
            os.makedirs(args.save, exist_ok=True)
            for name, doc in docs.items():
                with open(os.path.join(args.save, name + ".json"), "w") as f:
                    json.dump(doc, f, indent=1)

    m = {}
    for doc in docs.values():
        m.update(medians(doc))
    ctx = docs["bench_frame"].get("context", {})

    rows = []
    hash_r = [ratio(m, "BM_AHash12x12/" + s, "BM_RegionByteSumSimd/" + s) for s in SIZES]
    rows.append(("`AHash12x12` / SIMD byte sum of the same region", hash_r, "<= 1.2",
                 all(r is not None and r <= 1.2 for r in hash_r)))
    empty_r = [ratio(m, "BM_EmptyFrame/" + s, "BM_Floor/" + s) for s in SIZES]
    rows.append(("empty frame `KyAlgoIntegrateInfo` / floor", empty_r, "<= 1.3",
                 empty_r[0] is not None and empty_r[0] <= 1.3))
    full_r = [ratio(m, "BM_Frame/" + s, "BM_Floor/" + s) for s in SIZES]
    rows.append(("full frame (10 persons with key points, faces, actions, animals) / floor", full_r, "<= 2.0",
                 full_r[0] is not None and full_r[0] <= 2.0))
    pair_r = [ratio(m, "BM_TwoEmptyFramesAndSimilar/" + s, "BM_OpenCvAverageHash/" + s) for s in SIZES]
    rows.append(("2 x empty frame + `KyAlgoSimilar` / OpenCV AverageHash 2 x compute + compare", pair_r,
                 "< 1 (faster)", pair_r[0] is not None and pair_r[0] < 1.0))

    def allocs(name):
        return m[name][1].get("allocs/frame") if name in m else None

    alloc_full = [allocs("BM_Frame/" + s) for s in SIZES]
    alloc_empty = [allocs("BM_EmptyFrame/" + s) for s in SIZES]

    print("machine: %s (%s), %s CPUs; hash kernel %s; floor byte sum %s" % (
        cpu_model(), platform.machine(), ctx.get("num_cpus", "?"),
        m.get("BM_AHash12x12/640/480", (0, {}, "?"))[2], m.get("BM_Floor/640/480", (0, {}, "?"))[2]))
    load = ctx.get("load_avg")
    if load:
        print("load average while measuring: %s" % " ".join("%.2f" % x for x in load))
    print()
    print("| measure | 640x480 | 1920x1080 | goal (640x480 unless named) | met |")
    print("|---|---|---|---|---|")
    for label, rs, goal, met in rows:
        print("| %s | %s | %s | %s | %s |" % (label, fmt_ratio(rs[0]), fmt_ratio(rs[1]), goal, "yes" if met else "no"))
    allocs_met = all(a == 2 for a in alloc_full + alloc_empty if a is not None) and None not in alloc_full
    print("| heap allocations per frame (full; empty) | %s | %s | 2 (the confidence buffers) | %s |" % (
        "%s; %s" % (count(alloc_full[0]), count(alloc_empty[0])), "%s; %s" % (count(alloc_full[1]), count(alloc_empty[1])),
        "yes" if allocs_met else "no"))
    print()
    print("medians (CPU time, ns):")
    for name in sorted(m):
        print("  %-40s %10.0f  %s" % (name, m[name][0], m[name][2]))
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # quiet when piped into head
    sys.exit(main())
