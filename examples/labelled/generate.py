#!/usr/bin/env python3
"""Writes the labelled example stream of kyvora-tune and the recovery stream
of its tests.

examples/labelled/stream.jsonl: four portrait shots of one person each (a
different person per shot), six frames a shot. Every line carries the label
a person gave the frame: keep every frame where the subject faces the camera
with open eyes, smiling or not; drop blinks and faces turned away; the best
frame of a shot is its broadest smile. The built-in thresholds disagree (a
lone person must smile), and kyvora-tune reaches full agreement from them.

tests/tune/data/recovery.jsonl: seeded frames of one or two persons with
varied smiles, poses and distances, without labels (the test labels them
with the library's own decisions under a known changed configuration).

    python3 examples/labelled/generate.py            # rewrite both
    python3 examples/labelled/generate.py --check    # only verify the committed files

Standard library only; draws with examples/generate.py.
"""

import argparse
import json
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))
import generate as g  # noqa: E402  (examples/generate.py)

SKIN = [(185, 60), (200, 110), (170, 40), (210, 90)]


# Four places that look different to the average hash (pairwise distance
# above 28), so that shots of different people never read as near-duplicates.
def night_room_background(x, y):
    return 255 - g.room_background(x, y)


def street_background(x, y):
    return 230 if (x // 60 + y // 45) % 2 else 50


def night_park_background(x, y):
    return 255 - g.park_background(x, y)


BACKGROUNDS = [g.park_background, night_room_background, street_background, night_park_background]


def portrait_shots():
    """(note, record, canvas, label) per frame."""
    shots = [
        # per frame: (yaw, eyes open, smile); the broadest smile is the best frame
        [(0, True, 0.40), (0, True, 0.55), (0, True, 0.85), (0, True, 0.60), (0, False, 0.50), (0, True, 0.45)],
        [(0, True, 0.30), (60, True, 0.70), (0, True, 0.45), (0, True, 0.90), (0, True, 0.50), (0, False, 0.35)],
        [(0, False, 0.60), (0, True, 0.50), (0, True, 0.40), (0, True, 0.35), (0, True, 0.88), (0, True, 0.55)],
        [(0, True, 0.65), (0, True, 0.45), (60, True, 0.40), (0, True, 0.50), (0, True, 0.92), (0, True, 0.60)],
    ]
    out = []
    t = 0
    for s, frames in enumerate(shots):
        h = 230 + 10 * s
        kept = [i for i, (yaw, eyes, _) in enumerate(frames) if eyes and yaw == 0]
        best = max(kept, key=lambda i: frames[i][2])
        for i, (yaw, eyes, smile) in enumerate(frames):
            c = g.Canvas(BACKGROUNDS[s])
            pts = g.person_points((70, 150, 165, 60)[s] + i, 15, h)
            g.draw_person(c, pts, h, SKIN[s], eyes_open=eyes, turn=yaw)
            rec = g.frame_base(t, 80.0)
            rec["object"] = {"person": [g.person_record(s + 1, pts, h, pose=(0, yaw, 0), eyes_open=eyes,
                                                        smile=smile)]}
            rec["scene"] = ["people"]
            keep = eyes and yaw == 0
            label = {"keep": keep}
            if i == best:
                label["best"] = True
            why = "blinks" if not eyes else ("looks away" if yaw else "smile %.2f" % smile)
            out.append(("shot %d: %s" % (s + 1, why), rec, c, label))
            t += 150
        t += 3000
    return out


def recovery_frames():
    """Seeded runs of one or two persons; no labels."""
    rnd = random.Random(17)
    out = []
    t = 0
    for run in range(10):
        two = run % 2 == 1
        for i in range(5):
            c = g.Canvas(g.room_background if run % 2 == 0 else g.park_background)
            persons = []
            h = rnd.choice([220, 240, 260])
            yaw = rnd.choice([0, 0, 0, 10, 25, 35])
            x1 = 80 + rnd.randint(-10, 10)
            pts = g.person_points(x1, 15, h)
            g.draw_person(c, pts, h, SKIN[run % 4], eyes_open=True, turn=yaw)
            persons.append(g.person_record(2 * run + 1, pts, h, pose=(0, yaw, 0), eyes_open=True,
                                           smile=round(rnd.uniform(0.8, 0.99), 2)))
            if two:
                gap = rnd.choice([40, 60, 80, 100, 120])
                h2 = h - 60
                pts2 = g.person_points(x1 + gap, 55, h2)
                yaw2 = rnd.choice([0, 0, 10, 25])
                g.draw_person(c, pts2, h2, SKIN[(run + 1) % 4], eyes_open=True, turn=yaw2)
                persons.append(g.person_record(2 * run + 2, pts2, h2, pose=(0, yaw2, 0), eyes_open=True,
                                               smile=round(rnd.uniform(0.8, 0.99), 2)))
            rec = g.frame_base(t, 80.0)
            rec["object"] = {"person": persons}
            rec["scene"] = ["people"]
            out.append(("run %d frame %d" % (run, i), rec, c, None))
            t += 150
        t += 3000
    return out


def speed_frames(count):
    """count labelled frames for timing the tool: shots of five frames of one
    or two persons, labelled keep when every face is frontal with open eyes,
    best the broadest smile of a shot."""
    rnd = random.Random(1000)
    out = []
    t = 0
    shot = 0
    while len(out) < count:
        two = shot % 3 == 2
        frames = []
        for i in range(min(5, count - len(out))):
            c = g.Canvas(BACKGROUNDS[shot % 4])
            h = rnd.choice([220, 240, 260])
            x1 = 70 + rnd.randint(-10, 10) + (shot % 4) * 20
            persons, ok, smiles = [], True, []
            for p in range(2 if two else 1):
                yaw = rnd.choice([0, 0, 0, 0, 10, 40])
                eyes = rnd.random() > 0.15
                smile = round(rnd.uniform(0.2, 0.99), 2)
                hp = h - 60 * p
                pts = g.person_points(x1 + 70 * p, 15 + 40 * p, hp)
                g.draw_person(c, pts, hp, SKIN[(shot + p) % 4], eyes_open=eyes, turn=yaw)
                persons.append(g.person_record(2 * shot + p + 1, pts, hp, pose=(0, yaw, 0), eyes_open=eyes,
                                               smile=smile))
                ok = ok and eyes and yaw < 30
                smiles.append(smile)
            rec = g.frame_base(t, 80.0)
            rec["object"] = {"person": persons}
            rec["scene"] = ["people"]
            frames.append([rec, c, {"keep": ok}, min(smiles)])
            t += 150
        kept = [f for f in frames if f[2]["keep"]]
        if kept:
            max(kept, key=lambda f: f[3])[2]["best"] = True
        out.extend(("speed", rec, c, label) for rec, c, label, _ in frames)
        t += 3000
        shot += 1
    return out


def render(frames, prefix):
    files = {}
    lines = []
    for i, (_, rec, canvas, label) in enumerate(frames):
        img = "%s%02d.pgm" % (prefix, i)
        rec = dict(rec)
        rec["thumbnail"] = img
        if label is not None:
            rec["label"] = label
        files[img] = canvas.pgm()
        lines.append(json.dumps(rec, separators=(", ", ": ")))
    return files, "\n".join(lines) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--check", action="store_true", help="compare with the files on disk, write nothing")
    ap.add_argument("--speed-set", metavar="DIR", help="write a labelled stream of --frames frames to DIR instead "
                    "(for timing kyvora-tune; not committed)")
    ap.add_argument("--frames", type=int, default=1000)
    args = ap.parse_args()
    if args.speed_set:
        files, stream = render(speed_frames(args.frames), "s")
        files["stream.jsonl"] = stream.encode()
        os.makedirs(args.speed_set, exist_ok=True)
        for fn, data in files.items():
            with open(os.path.join(args.speed_set, fn), "wb") as f:
                f.write(data)
        print("%s: %d frames" % (os.path.join(args.speed_set, "stream.jsonl"), args.frames))
        return
    stale = []
    targets = [(HERE, portrait_shots(), "f", "stream.jsonl"),
               (os.path.join(ROOT, "tests", "tune", "data"), recovery_frames(), "r", "recovery.jsonl")]
    for d, frames, prefix, name in targets:
        files, stream = render(frames, prefix)
        files[name] = stream.encode()
        stale += g.write_or_check(d, files, args.check)
        if not args.check:
            print("%s: %d frames" % (os.path.relpath(os.path.join(d, name), ROOT), len(frames)))
    if stale:
        sys.exit("out of date: " + ", ".join(stale))


if __name__ == "__main__":
    main()
