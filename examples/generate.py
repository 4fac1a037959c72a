#!/usr/bin/env python3
"""Writes the example frame streams of kyvora-replay and their thumbnails.

Each example is a directory with stream.jsonl (one JSON object a frame, the
field names of the public records) and one 8-bit grayscale PGM (P5) image a
frame. The images are drawn from the same boxes the stream reports: every
subject sits where its boxes say and moves as they move, on a fixed textured
background, so that frames the stream describes as near-duplicates also look
alike to the library's average hash, and frames that differ do not.

    python3 examples/generate.py            # rewrite examples/family, jump, cat
    python3 examples/generate.py --check    # only verify the committed output

Standard library only.
"""

import argparse
import json
import math
import os
import sys

W, H = 240, 180
HERE = os.path.dirname(os.path.abspath(__file__))


# ---- drawing --------------------------------------------------------------

class Canvas:
    def __init__(self, background):
        self.px = bytearray(W * H)
        for y in range(H):
            for x in range(W):
                self.px[y * W + x] = background(x, y)

    def fill(self, inside, value, box=(0, 0, W, H)):
        x1, y1, x2, y2 = (max(0, int(box[0])), max(0, int(box[1])),
                          min(W, int(math.ceil(box[2]))), min(H, int(math.ceil(box[3]))))
        for y in range(y1, y2):
            for x in range(x1, x2):
                if inside(x + 0.5, y + 0.5):
                    self.px[y * W + x] = value

    def ellipse(self, cx, cy, rx, ry, value):
        if rx <= 0 or ry <= 0:
            return
        self.fill(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0, value,
                  (cx - rx, cy - ry, cx + rx + 1, cy + ry + 1))

    def line(self, a, b, width, value):
        (ax, ay), (bx, by) = a, b
        dx, dy = bx - ax, by - ay
        ll = dx * dx + dy * dy or 1.0

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / ll))
            return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= (width / 2.0) ** 2
        self.fill(inside, value, (min(ax, bx) - width, min(ay, by) - width,
                                  max(ax, bx) + width + 1, max(ay, by) + width + 1))

    def polygon(self, pts, value):
        def inside(x, y):
            c = False
            for i in range(len(pts)):
                (x1, y1), (x2, y2) = pts[i], pts[(i + 1) % len(pts)]
                if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
                    c = not c
            return c
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        self.fill(inside, value, (min(xs), min(ys), max(xs) + 1, max(ys) + 1))

    def pgm(self):
        return b"P5\n%d %d\n255\n" % (W, H) + bytes(self.px)


def room_background(x, y):
    # A wall with a window on the left and a floor: enough structure that a
    # subject shifted across it does not look like the same picture.
    if y > 130:
        return 90 + (x // 20 % 2) * 25
    if 20 <= x <= 70 and 20 <= y <= 90:
        return 225
    return 150 + (y * 40) // 130 - (x * 30) // W


def park_background(x, y):
    if y > 120:
        return 70 + ((x + y) // 12 % 2) * 20
    return 200 - (y * 60) // 120 + (30 if (x // 40) % 2 else 0)


# ---- the library's average hash, for checking the examples ------------------

def ahash(px):
    x0, y0 = int(W * 0.2), int(H * 0.2)
    cw, ch = int(W * 0.6 / 12), int(H * 0.6 / 12)
    cells = []
    for i in range(12):
        for j in range(12):
            s = 0
            for y in range(y0 + i * ch, y0 + (i + 1) * ch):
                row = y * W
                s += sum(px[row + x0 + j * cw: row + x0 + (j + 1) * cw])
            cells.append(s // (cw * ch))
    mean = sum(cells) / 144.0
    return [1 if c > mean else 0 for c in cells]


def shifted_distance(a, b):
    d = 144
    for k in range(72):
        n = 144 - k
        s1 = sum(abs(a[i + k] - b[i]) for i in range(n))
        s2 = sum(abs(b[i + k] - a[i]) for i in range(n))
        f = 144.0 / n
        d = min(d, int(f * s1), int(f * s2))
    return d


# ---- persons ----------------------------------------------------------------

def person_points(cx, top, h, arms="down", legs="straight"):
    """14 body key points of a standing person h pixels tall (head top at top)."""
    p = {
        0: (cx, top + 0.08 * h), 1: (cx, top + 0.18 * h),
        2: (cx - 0.12 * h, top + 0.21 * h), 3: (cx + 0.12 * h, top + 0.21 * h),
        8: (cx - 0.07 * h, top + 0.52 * h), 9: (cx + 0.07 * h, top + 0.52 * h),
    }
    if arms == "down":
        p.update({4: (cx - 0.15 * h, top + 0.35 * h), 5: (cx + 0.15 * h, top + 0.35 * h),
                  6: (cx - 0.16 * h, top + 0.48 * h), 7: (cx + 0.16 * h, top + 0.48 * h)})
    else:  # spread out and up, as in a jump
        p.update({4: (cx - 0.22 * h, top + 0.2 * h), 5: (cx + 0.22 * h, top + 0.2 * h),
                  6: (cx - 0.3 * h, top + 0.1 * h), 7: (cx + 0.3 * h, top + 0.1 * h)})
    if legs == "straight":
        p.update({10: (cx - 0.08 * h, top + 0.74 * h), 11: (cx + 0.08 * h, top + 0.74 * h),
                  12: (cx - 0.08 * h, top + 0.97 * h), 13: (cx + 0.08 * h, top + 0.97 * h)})
    else:  # tucked
        p.update({10: (cx - 0.13 * h, top + 0.68 * h), 11: (cx + 0.13 * h, top + 0.68 * h),
                  12: (cx - 0.1 * h, top + 0.86 * h), 13: (cx + 0.1 * h, top + 0.86 * h)})
    return [p[i] for i in range(14)]


def visible(x, y):
    return 0 <= x < W and 0 <= y < H


def clip_box(x1, y1, x2, y2):
    return [max(0, int(round(x1))), max(0, int(round(y1))),
            min(W - 1, int(round(x2))), min(H - 1, int(round(y2)))]


def draw_person(c, pts, h, tone, eyes_open=True, turn=0):
    """Draws a person from its key points; turn moves the face features
    sideways (a head turned away)."""
    skin, cloth = tone
    c.line(pts[1], ((pts[8][0] + pts[9][0]) / 2, pts[8][1]), 0.22 * h, cloth)
    for a, b in ((2, 4), (4, 6), (3, 5), (5, 7), (8, 10), (10, 12), (9, 11), (11, 13)):
        c.line(pts[a], pts[b], 0.06 * h, cloth)
    hx, hy = pts[0]
    c.ellipse(hx, hy, 0.065 * h, 0.08 * h, skin)
    ex = 0.025 * h
    shift = turn * 0.03 * h / 30.0
    for s in (-1, 1):
        x = hx + s * ex + shift
        if eyes_open:
            c.ellipse(x, hy - 0.01 * h, 0.008 * h + 0.5, 0.008 * h + 0.5, 20)
        else:
            c.line((x - 0.012 * h, hy - 0.01 * h), (x + 0.012 * h, hy - 0.01 * h), 1.0, 60)
    c.line((hx - 0.02 * h + shift, hy + 0.035 * h), (hx + 0.02 * h + shift, hy + 0.035 * h), 1.0, 70)


def person_record(pid, pts, h, pose=(0, 0, 0), eyes_open=True, smile=0.2, child=False,
                  clarity=70.0):
    """The host's record of a person drawn by draw_person."""
    hx, hy = pts[0]
    fw, fh = 0.13 * h, 0.16 * h
    face = clip_box(hx - fw / 2, hy - fh / 2, hx + fw / 2, hy + fh / 2)
    face_seen = visible(hx, hy) and (face[2] - face[0]) * (face[3] - face[1]) > 0.5 * fw * fh
    kps = [[round(x, 1), round(y, 1), 0.9 if visible(x, y) else 0.0] for x, y in pts]
    # The body box covers the whole drawn body, cut at the image border.
    xs = [x for x, _ in pts] + [hx - fw / 2, hx + fw / 2]
    ys = [y for _, y in pts] + [hy - fh / 2, hy + fh / 2]
    body = clip_box(min(xs) - 0.05 * h, min(ys) - 0.03 * h, max(xs) + 0.05 * h, max(ys) + 0.03 * h)
    rec = {"personID": pid, "hasBody": True, "hasFace": face_seen,
           "isSmile": smile >= 0.8, "isChild": child, "isOpenEye": eyes_open,
           "isDecorous": abs(pose[1]) <= 45}
    if face_seen:
        rec.update({"faceClarity": clarity, "smileScore": smile,
                    "openEyeScore": 0.95 if eyes_open else 0.05,
                    "pitch": pose[0], "yaw": pose[1], "roll": pose[2], "faceBox": face})
    rec.update({"bodyBox": body, "bodyArea": float((body[2] - body[0]) * (body[3] - body[1])),
                "bodyKPoints": kps})
    return rec


# ---- the examples -----------------------------------------------------------

def frame_base(t_ms, clarity):
    return {"frameTimeMs": 1000 + t_ms, "currentFrameTime": (1000 + t_ms) * 1000000,
            "exposureTime": 8000, "luxIndex": 150.0, "clarity": clarity}


def family():
    """A parent-and-child burst: frame 3 has everyone well; 2 and 4 are still
    good group photos; 0, 1 and 5 each have one fault."""
    parent_h, child_h = 260, 170
    frames = [
        # (note, parent (yaw, eyes, smile), child (yaw, eyes, smile), x drift)
        ("child blinks", (0, True, 0.85), (0, False, 0.9), 0),
        ("parent looks away", (60, True, 0.3), (0, True, 0.9), 1),
        ("child turns a little", (0, True, 0.85), (30, True, 0.3), 2),
        ("everyone well", (0, True, 0.9), (0, True, 0.9), 2),
        ("nobody smiles", (0, True, 0.3), (0, True, 0.3), 3),
        ("parent blinks", (0, False, 0.9), (0, True, 0.85), 3),
    ]
    out = []
    for i, (note, par, chi, dx) in enumerate(frames):
        c = Canvas(room_background)
        pp = person_points(85 + dx, 20, parent_h)
        cp = person_points(160 + dx, 60, child_h)
        draw_person(c, pp, parent_h, (185, 60), eyes_open=par[1], turn=par[0])
        draw_person(c, cp, child_h, (200, 110), eyes_open=chi[1], turn=chi[0])
        rec = frame_base(150 * i, 82.0)
        rec["object"] = {"person": [
            person_record(1, pp, parent_h, pose=(0, par[0], 0), eyes_open=par[1], smile=par[2]),
            person_record(2, cp, child_h, pose=(0, chi[0], 0), eyes_open=chi[1], smile=chi[2], child=True),
        ]}
        rec["scene"] = ["people", "child"]
        out.append((note, rec, c))
    return out


JUMP_CONF = [0.1, 0.0, 0.05, 0.05, 0.1, 0.02, 0.02, 0.05]  # classes 0..7; class 1 is JUMP


def jump():
    """Two jumps. Frames where the whole body is in the picture pass the jump
    rules; frames with the feet or the head cut off fail them."""
    h = 130
    frames = [
        # (note, t ms, centre x, head top y, person height, jump confidence, legs)
        ("crouch, feet cut off", 0, 100, 35, 205, 0.55, "straight"),
        ("take-off, full body", 100, 104, 22, h, 0.56, "straight"),
        ("top of the jump", 200, 108, 12, h, 0.95, "tucked"),
        ("head leaves the frame", 300, 112, -22, h, 0.9, "tucked"),
        ("coming down, full body", 400, 116, 20, h, 0.75, "straight"),
        ("landing, feet cut off", 500, 120, 40, 190, 0.6, "straight"),
        ("second jump, full body", 1500, 140, 22, h, 0.7, "straight"),
        ("second jump, top", 1600, 144, 14, h, 0.9, "tucked"),
        ("second landing, feet cut off", 1700, 148, 42, 195, 0.65, "straight"),
    ]
    out = []
    for note, t, cx, top, ph, conf, legs in frames:
        c = Canvas(park_background)
        pts = person_points(cx, top, ph, arms="up", legs=legs)
        draw_person(c, pts, ph, (190, 40))
        person = person_record(1, pts, ph, smile=0.6)
        rec = frame_base(t, 78.0)
        rec["object"] = {"person": [person]}
        conf_list = list(JUMP_CONF)
        conf_list[1] = conf
        rec["action"] = {"isSport": True, "entry": [
            {"person": person, "confList": conf_list, "hasActionFace": person["hasFace"]}]}
        rec["scene"] = ["sport", "people"]
        out.append((note, rec, c))
    return out


def draw_cat(c, cx, cy, s, profile=False):
    body = 70
    c.ellipse(cx + (0.9 * s if not profile else 0.9 * s), cy + 0.9 * s, 1.2 * s, 0.7 * s, body)
    c.ellipse(cx, cy, 0.55 * s, 0.5 * s, 95)
    for side in (-1, 1):
        c.polygon([(cx + side * 0.5 * s, cy - 0.2 * s), (cx + side * 0.45 * s, cy - 0.8 * s),
                   (cx + side * 0.1 * s, cy - 0.45 * s)], 95)
    if profile:
        c.ellipse(cx + 0.3 * s, cy - 0.05 * s, 0.06 * s + 0.5, 0.06 * s + 0.5, 230)
        c.ellipse(cx + 0.55 * s, cy + 0.1 * s, 0.05 * s + 0.5, 0.05 * s + 0.5, 30)
    else:
        for side in (-1, 1):
            c.ellipse(cx + side * 0.22 * s, cy - 0.05 * s, 0.08 * s + 0.5, 0.08 * s + 0.5, 230)
        c.ellipse(cx, cy + 0.15 * s, 0.06 * s + 0.5, 0.05 * s + 0.5, 30)


def cat_record(cx, cy, s, profile=False):
    face = clip_box(cx - 0.55 * s, cy - 0.5 * s, cx + 0.55 * s, cy + 0.5 * s)
    body = clip_box(cx - 0.6 * s, cy - 0.8 * s, cx + 2.1 * s, cy + 1.6 * s)
    if profile:
        # one side of the face is hidden: its two key points are not found
        kp = [[cx + 0.3 * s, cy - 0.05 * s, 0.9], [cx + 0.6 * s, cy - 0.05 * s, 0.1],
              [cx + 0.55 * s, cy + 0.1 * s, 0.9], [cx + 0.35 * s, cy - 0.6 * s, 0.8],
              [cx + 0.6 * s, cy - 0.6 * s, 0.2]]
    else:
        kp = [[cx - 0.22 * s, cy - 0.05 * s, 0.9], [cx + 0.22 * s, cy - 0.05 * s, 0.9],
              [cx, cy + 0.15 * s, 0.9], [cx - 0.45 * s, cy - 0.7 * s, 0.8],
              [cx + 0.45 * s, cy - 0.7 * s, 0.8]]
    kp = [[round(x, 1), round(y, 1), conf] for x, y, conf in kp]
    return {"objectID": 7, "objectCls": 0, "hasBody": True, "hasFace": True,
            "faceBox": face, "bodyBox": body, "keyPoints": kp}


def cat():
    """A cat: two near-duplicate pairs at two places, and three frames that
    fail (face turned away, camera moving, face at the edge)."""
    s = 36
    frames = [
        # (note, t ms, face centre x, y, clarity, profile, gyro)
        ("cat looks at the camera", 0, 100, 70, 70.0, False, False),
        ("same, a little sharper", 400, 103, 71, 88.0, False, False),
        ("cat looks away", 800, 104, 71, 80.0, True, False),
        ("camera moves", 1200, 110, 72, 75.0, False, True),
        ("cat walks to the edge", 1600, 206, 74, 80.0, False, False),
        ("cat settles lower right", 2400, 150, 138, 80.0, False, False),
        ("same, softer", 2800, 152, 138, 65.0, False, False),
    ]
    out = []
    for note, t, cx, cy, clarity, profile, gyro in frames:
        c = Canvas(room_background)
        draw_cat(c, cx, cy, s, profile)
        rec = frame_base(t, clarity)
        if gyro:
            rec["isGyroMove"] = True
        rec["object"] = {"animal": [cat_record(cx, cy, s, profile)]}
        rec["scene"] = ["cat"]
        out.append((note, rec, c))
    return out


EXAMPLES = {"family": family, "jump": jump, "cat": cat}

# Pairs of frames whose hashes must (True) or must not (False) look alike to
# the static similarity rule (score above 0.8: distance at most 28).
HASH_EXPECTATIONS = {"cat": [(0, 1, True), (5, 6, True), (0, 5, False), (1, 5, False)]}


def render(name):
    frames = EXAMPLES[name]()
    files = {}
    lines = []
    for i, (note, rec, canvas) in enumerate(frames):
        img = "f%02d.pgm" % i
        rec = dict(rec)
        rec["thumbnail"] = img
        files[img] = canvas.pgm()
        lines.append(json.dumps(rec, separators=(", ", ": ")))
    files["stream.jsonl"] = ("\n".join(lines) + "\n").encode()
    for a, b, alike in HASH_EXPECTATIONS.get(name, []):
        d = shifted_distance(ahash(frames[a][2].px), ahash(frames[b][2].px))
        if (d <= 28) != alike:
            sys.exit("%s: frames %d and %d have hash distance %d, expected %s" %
                     (name, a, b, d, "at most 28" if alike else "above 28"))
    return files, [note for note, _, _ in frames]


def write_or_check(d, files, check):
    """Writes files (name -> bytes) into folder d, or with check only compares
    them with what is on disk; returns the paths that differ or are missing."""
    stale = []
    if not check:
        os.makedirs(d, exist_ok=True)
    for fn, data in files.items():
        p = os.path.join(d, fn)
        if check:
            try:
                with open(p, "rb") as f:
                    if f.read() != data:
                        stale.append(p)
            except OSError:
                stale.append(p)
        else:
            with open(p, "wb") as f:
                f.write(data)
    return stale


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--check", action="store_true", help="compare with the files on disk, write nothing")
    args = ap.parse_args()
    stale = []
    for name in EXAMPLES:
        files, notes = render(name)
        d = os.path.join(HERE, name)
        stale += write_or_check(d, files, args.check)
        if not args.check:
            print("%s: %d frames" % (name, len(notes)))
            for i, n in enumerate(notes):
                print("  %d  %s" % (i, n))
    if stale:
        sys.exit("out of date: " + ", ".join(stale))


if __name__ == "__main__":
    main()
