#!/usr/bin/env python3
"""Counts what one KyAlgoIntegrateInfo call costs, the same on every run: runs
a bench_frame benchmark under valgrind's callgrind with a cache model of the
processor (by default 32 KiB 8-way first-level instruction and data caches,
512 KiB second level, 64-byte lines) and prints, per frame:

  instructions, simulated first-level instruction and data read misses, and
  the distinct 64-byte lines of code executed (the frame's hot code size),
  then the functions with the most code lines and the most instructions.

The first frames of a run cost more (the first calls choose their kernels,
the caches are cold), so the benchmark runs twice, for a short and a longer
time, and the counts per frame are those of the frames the longer run adds:
the steady cost of one more frame.

Wall time on a shared machine moves by tens of per cent between minutes;
these counts do not, so two builds can be compared exactly. Time still
decides: fewer instructions or fewer code lines usually, not always, mean
less time.

Usage: bench/frame_cost.py [--build DIR] [--filter REGEX] [--top N]
                           [--i1 SIZE,WAYS,LINE] [--d1 ...] [--ll ...]
                           [--from FILE] [--keep FILE] [--version]

Bad arguments, a missing build or input, a failed run: a one-line message
and exit status 2. --keep never writes over an existing file.
"""
import argparse
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile

FRAME_FUNCTION = "KyAlgoIntegrateInfo"
HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "include", "kyvora", "kyvora.h")


def fail(message):
    """The one-line refusal, exit status 2."""
    print("frame_cost.py: " + message, file=sys.stderr)
    raise SystemExit(2)


def library_version():
    """The library version of the public header beside this script."""
    parts = {}
    try:
        with open(HEADER) as f:
            for line in f:
                m = re.match(r"#define KYVORA_VERSION_(MAJOR|MINOR|PATCH) (\d+)", line)
                if m:
                    parts[m.group(1)] = m.group(2)
    except OSError:
        pass
    if len(parts) != 3:
        return "unknown"
    return "%s.%s.%s" % (parts["MAJOR"], parts["MINOR"], parts["PATCH"])


def cache_geometry(text, name):
    """SIZE,WAYS,LINE as callgrind takes it; refused unless three positive integers."""
    fields = text.split(",")
    if len(fields) != 3 or not all(x.isdigit() and int(x) > 0 for x in fields):
        fail("%s must be SIZE,WAYS,LINE in bytes, ways and bytes (got %r)" % (name, text))
    return text


def position(token, previous):
    """A callgrind position: absolute, relative (+n / -n) or the same (*)."""
    if token == "*":
        return previous
    if token[0] in "+-":
        return previous + int(token, 0)
    return int(token, 0)


class Profile:
    """The parts of a callgrind file written with --dump-instr=yes this tool needs."""

    def __init__(self):
        self.events = []
        self.totals = []
        self.frames = 0
        # Keyed by names, not by the file's numbers for them, which differ
        # from one run to the next.
        self.cost = collections.defaultdict(int)  # (object, address) -> instructions
        self.function_of = {}                    # (object, address) -> function
        self.function_cost = collections.defaultdict(int)  # function -> instructions

    def per_frame(self, event):
        if event not in self.events:
            return 0.0
        return self.totals[self.events.index(event)] / max(self.frames, 1)

    def code_lines(self, line_bytes):
        return {(o, a // line_bytes) for (o, a), ir in self.cost.items() if ir > 0}

    def lines_by_function(self, line_bytes):
        out = collections.defaultdict(set)
        for (o, a), ir in self.cost.items():
            if ir > 0:
                out[self.function_of[(o, a)]].add((o, a // line_bytes))
        return out


def parse(lines):
    """Reads a callgrind file. Cost lines after a calls= line are the call's
    inclusive cost, not the caller's own, and are skipped; the number of
    frames is the number of calls of the frame function."""
    p = Profile()
    names = {"fn": {}, "ob": {}}
    ir_column = None
    fn = ob = None
    called = None
    after_call = False
    address = 0
    naming = re.compile(r"^(c?)(ob|fn|fl|fi|fe)=\((\d+)\)(?: (.*))?$")
    for raw in lines:
        line = raw.rstrip("\n")
        if not line or line.startswith("#"):
            continue
        if line.startswith("events:"):
            p.events = line.split()[1:]
            ir_column = p.events.index("Ir") if "Ir" in p.events else 0
            continue
        if line.startswith("summary:") or line.startswith("totals:"):
            p.totals = [int(x) for x in line.split()[1:]]
            continue
        m = naming.match(line)
        if m:
            caller_side, kind, ident, name = m.groups()
            if kind in names and name:
                names[kind][ident] = name
            if kind == "fn":
                if caller_side:
                    called = names["fn"].get(ident, ident)
                else:
                    fn = names["fn"].get(ident, ident)
            elif kind == "ob" and not caller_side:
                ob = names["ob"].get(ident, ident)
            continue
        if line.startswith("calls="):
            after_call = True
            if called == FRAME_FUNCTION:
                p.frames += int(line.split("=", 1)[1].split()[0])
            continue
        if line[0].isdigit() or line[0] in "+-*":
            fields = line.split()
            address = position(fields[0], address)
            if after_call:
                after_call = False
                continue
            # positions: instr line, then the events
            values = fields[2:]
            ir = int(values[ir_column]) if ir_column is not None and ir_column < len(values) else 0
            p.cost[(ob, address)] += ir
            p.function_of[(ob, address)] = fn
            p.function_cost[fn] += ir
            continue
    return p


def run_callgrind(build, bench_filter, i1, d1, ll, out, min_time):
    binary = os.path.join(build, "bin", "bench_frame")
    if not os.path.exists(binary):
        fail("no %s (build the benchmarks first)" % binary)
    if shutil.which("valgrind") is None:
        fail("valgrind is not installed (Debian package valgrind)")
    cmd = ["valgrind", "--tool=callgrind", "--cache-sim=yes", "--dump-instr=yes",
           "--I1=" + i1, "--D1=" + d1, "--LL=" + ll,
           "--toggle-collect=" + FRAME_FUNCTION, "--callgrind-out-file=" + out,
           binary, "--benchmark_filter=" + bench_filter, "--benchmark_min_time=%g" % min_time]
    print("running %s under callgrind (%gs) ..." % (os.path.basename(binary), min_time), file=sys.stderr, flush=True)
    res = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, universal_newlines=True)
    if res.returncode != 0:
        sys.stderr.write(res.stderr[-4000:])
        fail("callgrind failed with exit code %d" % res.returncode)


def steady(short, long):
    """The profile of the frames the longer run has beyond the shorter one:
    every count the difference of the two, per extra frame. None when the
    longer run has no more frames."""
    if long.frames <= short.frames:
        return None
    d = Profile()
    d.events = long.events
    d.frames = long.frames - short.frames
    shorts = dict(zip(short.events, short.totals))
    d.totals = [t - shorts.get(e, 0) for e, t in zip(long.events, long.totals)]
    d.function_of = long.function_of
    for k, ir in long.cost.items():
        d.cost[k] = ir - short.cost.get(k, 0)
    for k, ir in long.function_cost.items():
        d.function_cost[k] = ir - short.function_cost.get(k, 0)
    return d


def report(p, line_bytes, top):
    if p.frames == 0:
        fail("the profile holds no call of %s (does the filter match a frame benchmark?)" % FRAME_FUNCTION)
    lines = p.code_lines(line_bytes)
    print("frames counted:                %d" % p.frames)
    print("instructions per frame:        %.0f" % p.per_frame("Ir"))
    print("L1 instruction misses / frame: %.0f" % p.per_frame("I1mr"))
    print("L1 data read misses / frame:   %.0f" % p.per_frame("D1mr"))
    print("code lines run per frame:      %d (%.1f KiB)" % (len(lines), len(lines) * line_bytes / 1024.0))
    if top <= 0:
        return
    by_lines = p.lines_by_function(line_bytes)
    print("\nmost code lines:")
    for fn, s in sorted(by_lines.items(), key=lambda kv: (-len(kv[1]), kv[0]))[:top]:
        print("  %5d  %s" % (len(s), fn))
    print("\nmost instructions per frame (the function's own):")
    for fn, ir in sorted(p.function_cost.items(), key=lambda kv: (-kv[1], kv[0]))[:top]:
        print("  %7.0f  %s" % (ir / p.frames, fn))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default="build", help="build directory (default: build)")
    ap.add_argument("--filter", default="^BM_Frame/640/480$", help="bench_frame benchmark to profile")
    ap.add_argument("--top", type=int, default=15, help="functions to list (0: none)")
    ap.add_argument("--i1", default="32768,8,64", help="first-level instruction cache: size,ways,line bytes")
    ap.add_argument("--d1", default="32768,8,64", help="first-level data cache")
    ap.add_argument("--ll", default="524288,8,64", help="last-level cache of the model")
    ap.add_argument("--from", dest="source", help="read this callgrind file (written with --dump-instr=yes)")
    ap.add_argument("--keep", help="keep the longer run's callgrind file here (a new file)")
    ap.add_argument("--version", action="version", version="frame_cost.py (kyvora %s)" % library_version())
    args = ap.parse_args()
    for name in ("i1", "d1", "ll"):
        cache_geometry(getattr(args, name), "--" + name)
    if args.top < 0:
        fail("--top must be 0 or more (got %d)" % args.top)
    line_bytes = int(args.i1.split(",")[2])
    if args.source:
        try:
            with open(args.source) as f:
                report(parse(f), line_bytes, args.top)
        except OSError as e:
            fail("cannot read %s: %s" % (args.source, e.strerror))
        except (ValueError, IndexError):
            fail("%s is not a callgrind file written with --dump-instr=yes" % args.source)
        return
    if args.keep and os.path.exists(args.keep):
        fail("%s exists; --keep writes only a new file" % args.keep)
    with tempfile.TemporaryDirectory() as tmp:
        runs = []
        for n, min_time in enumerate((0.01, 0.03)):
            out = os.path.join(tmp, "callgrind.%d.out" % n)
            if n == 1 and args.keep:
                out = args.keep
            run_callgrind(args.build, args.filter, args.i1, args.d1, args.ll, out, min_time)
            with open(out) as f:
                runs.append(parse(f))
        d = steady(runs[0], runs[1])
        if d is None:
            fail("the longer run counted no more frames than the shorter one")
        report(d, line_bytes, args.top)


if __name__ == "__main__":
    main()
