"""Agreement of a replayed run with the frames people labelled: keep
precision, recall and F1, the best-moment hit rate and group purity, as
kyvora-replay and kyvora-tune count them.

A frame's label is {"keep": bool, "best": bool, "run": int}, each part
optional: "best" implies "keep", a frame without keep or best does not
count, "run" names the labelled run (one shot of near-duplicates)."""


def label_of(label):
    """(present, keep, best, run) of a frame's label dict (or None)."""
    label = label or {}
    best = bool(label.get("best", False))
    present = "keep" in label or best
    keep = bool(label["keep"]) if "keep" in label else best
    run = label.get("run")
    return present, keep, best, run if isinstance(run, int) and run >= 0 else -1


def agree_frame(label, keeper, best_moment):
    """(labelled, keep_agrees, best_labelled, best_hit) of one frame."""
    present, keep, best, _ = label_of(label)
    if not present:
        return False, False, False, False
    return True, keep == keeper, best, best and keeper and best_moment


def _ratio(num, den):
    return 1.0 if den == 0 else num / den


def agreement(frames):
    """The figures over the labelled frames of a Replay (or its .frames)."""
    frames = getattr(frames, "frames", frames)
    a = dict.fromkeys(("labelled", "truePositives", "falsePositives", "falseNegatives", "trueNegatives",
                       "bestLabelled", "bestHit"), 0)
    runs_per_group = {}
    for f in frames:
        present, keep, best, run = label_of(f.label)
        if not present:
            continue
        a["labelled"] += 1
        key = ("true" if keep == f.keeper else "false") + ("Positives" if f.keeper else "Negatives")
        a[key] += 1
        if best:
            a["bestLabelled"] += 1
            a["bestHit"] += bool(f.keeper and f.best_moment)
        if run >= 0 and f.keeper and f.group is not None:
            counts = runs_per_group.setdefault(f.group, {})
            counts[run] = counts.get(run, 0) + 1
    tp, fp, fn = a["truePositives"], a["falsePositives"], a["falseNegatives"]
    a["keepPrecision"] = _ratio(tp, tp + fp)
    a["keepRecall"] = _ratio(tp, tp + fn)
    a["keepF1"] = _ratio(2 * tp, 2 * tp + fp + fn)
    a["bestHitRate"] = _ratio(a["bestHit"], a["bestLabelled"])
    total = sum(sum(c.values()) for c in runs_per_group.values())
    majority = sum(max(c.values()) for c in runs_per_group.values())
    a["groupPurity"] = _ratio(majority, total)
    return a
