#!/usr/bin/env python3
"""Sweeps one choose threshold over the jump example and plots the burst.

The threshold is the confidence a jump must reach (the second Action value
of ActionAssesmentAlgoParams in the configuration file): a frame whose jump
confidence falls below it is no longer a legal action frame, so it is not
chosen. For every value the script writes a configuration file, replays the
stream and prints how the keepers change; then it plots face score and
clarity per frame at the shipped threshold, with keepers and best moments
marked.

    KYVORA_LIB_DIR=build/lib PYTHONPATH=python python3 examples/python/sweep.py --out jump.png

(or with the package installed: python3 examples/python/sweep.py).
"""

import argparse
import os
import re
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.dirname(HERE)

import kyvora  # noqa: E402

ACTION_LIST = re.compile(r"(<ActionAssesmentAlgoParams>)(.*?)(</ActionAssesmentAlgoParams>)", re.S)
JUMP = 1  # action class 1 is the jump; the list is indexed by class


def config_with_jump_threshold(template, value, path):
    """Writes template with the jump's Action value set to value."""
    def replace(m):
        values = re.findall(r'<Action value="[^"]*"/>', m.group(2))
        values[JUMP] = '<Action value="%g"/>' % value
        return m.group(1) + "\n    " + "\n    ".join(values) + "\n  " + m.group(3)
    text, n = ACTION_LIST.subn(replace, template)
    if n != 1:
        raise SystemExit("sweep: %s has no ActionAssesmentAlgoParams list" % path)
    with open(path, "w") as f:
        f.write(text)
    return path


def shipped_threshold(template):
    values = re.findall(r'<Action value="([^"]*)"/>', ACTION_LIST.search(template).group(2))
    return float(values[JUMP])


def plot(run, out, title):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    idx = [f.index for f in run.frames]
    face = [f.result.faceScore for f in run.frames]
    clarity = [f.result.clarity for f in run.frames]
    fig, ax = plt.subplots(figsize=(8, 4.5), dpi=100)
    ax.plot(idx, face, "o-", color="tab:blue", label="face score")
    ax.set_xlabel("frame")
    ax.set_ylabel("face score", color="tab:blue")
    ax2 = ax.twinx()
    ax2.plot(idx, clarity, "s--", color="tab:orange", label="clarity")
    ax2.set_ylabel("clarity", color="tab:orange")
    keep = [f.index for f in run.frames if f.keeper]
    best = run.best_moments
    for k in keep:
        ax.axvspan(k - 0.4, k + 0.4, color="tab:green", alpha=0.15, lw=0)
    ax.scatter(best, [face[b] for b in best], marker="*", s=300, color="gold", edgecolor="k", zorder=5,
               label="best moment")
    ax.plot([], [], color="tab:green", alpha=0.3, lw=8, label="keeper")
    lines = ax.get_legend_handles_labels()
    lines2 = ax2.get_legend_handles_labels()
    ax.legend(lines[0] + lines2[0], lines[1] + lines2[1], loc="lower right", fontsize=8)
    ax.set_xticks(idx)
    ax.set_title(title)
    fig.tight_layout()
    # Written beside the target and renamed, so a failed run leaves no half file.
    tmp = out + ".tmp-%d.png" % os.getpid()
    try:
        fig.savefig(tmp)
        os.replace(tmp, out)
    finally:
        plt.close(fig)
        if os.path.exists(tmp):
            os.unlink(tmp)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--stream", default=os.path.join(EXAMPLES, "jump", "stream.jsonl"))
    ap.add_argument("--config", default=os.path.join(EXAMPLES, "tuning", "KYConfig_AC.xml"),
                    help="configuration file to start from")
    ap.add_argument("--values", default="0.5,0.6,0.7,0.8,0.9,0.95,1.0",
                    help="comma-separated jump thresholds (default %(default)s)")
    ap.add_argument("--out", default="jump-sweep.png", help="PNG plot to write (default %(default)s)")
    args = ap.parse_args(argv)
    try:
        values = [float(v) for v in args.values.split(",")]
    except ValueError:
        ap.error("--values wants numbers separated by commas, got %r" % args.values)
    try:
        with open(args.config) as f:
            template = f.read()
        frames = list(kyvora.read_stream(args.stream))
    except (OSError, kyvora.StreamError) as e:
        print("sweep: %s" % e, file=sys.stderr)
        return 2
    # The plot must not replace one of the inputs.
    stream_dir = os.path.dirname(os.path.abspath(args.stream))
    inputs = [args.stream, args.config] + [os.path.join(stream_dir, f.thumbnail) for f in frames if f.thumbnail]
    if any(os.path.exists(p) and os.path.exists(args.out) and os.path.samefile(p, args.out) for p in inputs):
        print("sweep: --out %s names one of the inputs" % args.out, file=sys.stderr)
        return 2

    print("jump threshold  keepers     groups  best moments  change")
    previous = None
    with tempfile.TemporaryDirectory(prefix="kyvora-sweep-") as tmp:
        for v in values:
            cfg = config_with_jump_threshold(template, v, os.path.join(tmp, "KYConfig_AC.xml"))
            run = kyvora.replay(args.stream, config=cfg)
            keep = set(run.keepers)
            if previous is None:
                change = ""
            else:
                change = " ".join(["-%d" % i for i in sorted(previous - keep)] +
                                  ["+%d" % i for i in sorted(keep - previous)]) or "same"
            print("%14g  %-10s  %6d  %-12s  %s" % (v, ",".join(map(str, sorted(keep))) or "-", len(run.groups),
                                                  ",".join(map(str, run.best_moments)) or "-", change))
            previous = keep
    base = shipped_threshold(template)
    run = kyvora.replay(args.stream, config=args.config)
    plot(run, args.out, "%s: face score and clarity (jump threshold %g)" % (
        os.path.basename(os.path.dirname(os.path.abspath(args.stream))), base))
    print("wrote %s" % args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
