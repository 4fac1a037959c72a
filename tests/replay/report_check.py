#!/usr/bin/env python3
"""Loads kyvora-replay's HTML report in headless Chromium and checks the
rendered DOM against the tool's JSON: one card a frame, a keep / reject badge
each, one group box a group with its frames in rank order, a star on each
best moment and the grouping policy. Also a stream long enough for the
report to put its thumbnails and traces in FILE_files/.

usage: report_check.py KYVORA_REPLAY SOURCE_DIR [--measure N]
"""
import html.parser
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time


def chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    sys.exit("report_check: no chromium found (scripts/setup.sh installs it)")


def browser_args(profile):
    args = [chromium(), "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        args.append("--no-sandbox")
    return args


def dump_dom(page, profile):
    out = subprocess.run(browser_args(profile) + ["--virtual-time-budget=5000", "--dump-dom", "file://" + page],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True, timeout=240)
    return out.stdout.decode("utf-8")


class Dom(html.parser.HTMLParser):
    """Collects the report's cards, badges, stars, groups and members."""

    def __init__(self):
        super().__init__()
        self.cards = []      # dicts: frame, classes, rank, best, badges, stars
        self.groups = []     # dicts: group, members (frame indices in order)
        self.policy = None
        self.load_ms = None
        self._card = None
        self._depth = 0
        self._in_policy = False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        cls = a.get("class", "").split()
        if tag == "body" and "data-load-ms" in a:
            self.load_ms = int(a["data-load-ms"])
        if tag == "div" and "card" in cls:
            self._card = {"frame": int(a["data-frame"]), "classes": cls, "rank": a.get("data-rank"),
                          "best": a.get("data-best") == "1", "badges": [], "stars": 0,
                          "group": a.get("data-group")}
            self.cards.append(self._card)
            self._depth = 0
        elif self._card is not None and tag == "div":
            self._depth += 1
        if self._card is not None and tag == "span":
            if "badge" in cls:
                self._card["badges"].append([c for c in cls if c != "badge"][0])
            if "star" in cls:
                self._card["stars"] += 1
        if tag == "div" and "group" in cls:
            self.groups.append({"group": int(a["data-group"]), "members": []})
        if tag == "a" and "member" in cls:
            self.groups[-1]["members"].append(int(a["data-frame"]))
        if tag == "b" and a.get("id") == "policy":
            self._in_policy = True

    def handle_endtag(self, tag):
        if self._card is not None and tag == "div":
            if self._depth == 0:
                self._card = None
            else:
                self._depth -= 1
        if tag == "b":
            self._in_policy = False

    def handle_data(self, data):
        if self._in_policy:
            self.policy = data.strip()


def check(dom, doc, name):
    errors = []
    frames = doc["frames"]
    if len(dom.cards) != len(frames):
        errors.append(f"{len(dom.cards)} cards for {len(frames)} frames")
    for card, f in zip(dom.cards, frames):
        i = f["index"]
        want = "keep" if f["keeper"] else ("fail" if f["integrateRc"] != 1 or f["choose"]["rc"] != 1 else "reject")
        if card["frame"] != i:
            errors.append(f"card {card['frame']} where frame {i} belongs")
        if card["badges"] != [want]:
            errors.append(f"frame {i}: badges {card['badges']}, want [{want}]")
        if card["best"] != f["bestMoment"] or card["stars"] != (1 if f["bestMoment"] else 0):
            errors.append(f"frame {i}: best {card['best']} with {card['stars']} stars, JSON says {f['bestMoment']}")
        rank = None if f["rank"] is None else str(f["rank"])
        if card["rank"] != rank:
            errors.append(f"frame {i}: rank {card['rank']}, JSON says {rank}")
        group = None if f["group"] is None else str(f["group"])
        if card["group"] != group:
            errors.append(f"frame {i}: group {card['group']}, JSON says {group}")
    groups = [{"group": g["group"], "members": g["frames"]} for g in doc["groups"]]
    if dom.groups != groups:
        errors.append(f"groups {dom.groups}, JSON says {groups}")
    if dom.policy != doc["options"]["group"]:
        errors.append(f"policy {dom.policy}, JSON says {doc['options']['group']}")
    for e in errors:
        print(f"{name}: {e}")
    return not errors


def run_tool(tool, stream, out_dir, name):
    page = os.path.join(out_dir, name + ".html")
    js = os.path.join(out_dir, name + ".json")
    subprocess.run([tool, stream, "--json", js, "--report", page, "--log", "none"], check=True,
                   stdout=subprocess.DEVNULL)
    with open(js) as f:
        return page, json.load(f)


def long_stream(source, path, frames):
    """Frames of the three examples in turn, 33 ms apart."""
    lines = []
    for name in ("family", "jump", "cat"):
        with open(os.path.join(source, "examples", name, "stream.jsonl")) as f:
            for line in f:
                j = json.loads(line)
                j["thumbnail"] = os.path.join(source, "examples", name, j["thumbnail"])
                lines.append(j)
    with open(path, "w") as f:
        for i in range(frames):
            j = dict(lines[i % len(lines)])
            j["frameTimeMs"] = 1000 + 33 * i
            j["currentFrameTime"] = (1000 + 33 * i) * 1000000
            f.write(json.dumps(j) + "\n")


def main():
    tool, source = sys.argv[1], sys.argv[2]
    measure = int(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[3] == "--measure" else 0
    ok = True
    with tempfile.TemporaryDirectory() as tmp:
        profile = os.path.join(tmp, "profile")
        if measure:
            stream = os.path.join(tmp, "long.jsonl")
            long_stream(source, stream, measure)
            page, doc = run_tool(tool, stream, tmp, "long")
            start = time.monotonic()
            dom = Dom()
            dom.feed(dump_dom(page, profile))
            wall = time.monotonic() - start
            ok = check(dom, doc, "long")
            print(f"{measure} frames: load event after {dom.load_ms} ms in headless Chromium "
                  f"(browser start to DOM dump {wall:.1f} s); page {os.path.getsize(page) / 1e6:.1f} MB")
            return 0 if ok else 1
        for name in ("family", "jump", "cat"):
            page, doc = run_tool(tool, os.path.join(source, "examples", name, "stream.jsonl"), tmp, name)
            dom = Dom()
            dom.feed(dump_dom(page, profile))
            good = check(dom, doc, name)
            print(f"{name}: {len(dom.cards)} cards, {len(dom.groups)} groups: {'ok' if good else 'MISMATCH'}")
            ok = ok and good
        # A stream long enough for FILE_files/.
        stream = os.path.join(tmp, "long.jsonl")
        long_stream(source, stream, 600)
        page, doc = run_tool(tool, stream, tmp, "long")
        files = os.path.join(tmp, "long_files")
        pngs = [p for p in os.listdir(files) if p.endswith(".png")]
        traces = [p for p in os.listdir(files) if p.startswith("trace-")]
        if len(pngs) != 22 or len(traces) != 3:
            print(f"long: {len(pngs)} thumbnails (want 22 distinct), {len(traces)} trace files (want 3)")
            ok = False
        dom = Dom()
        dom.feed(dump_dom(page, profile))
        good = check(dom, doc, "long")
        print(f"long: {len(dom.cards)} cards, {len(dom.groups)} groups, files beside: {'ok' if good else 'MISMATCH'}")
        ok = ok and good
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
