#!/usr/bin/env bash
# kyvora-perceive: its tests (node's test runner, on real footage from Debian
# packages, a few frames each), then end to end: the first seconds of
# opencv-doc's vtest.avi perceived, replayed by build/bin/kyvora-replay, and
# its result checked.
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$(date +%s)
tool=tools/kyvora-perceive
if [ ! -d "$tool/node_modules/@vladmandic/human" ]; then
  echo "70-perceive: $tool/node_modules missing: run scripts/setup.sh first" >&2
  exit 1
fi
export KYVORA_BUILD_DIR="$PWD/build"
node --test --test-concurrency=2 "$tool/test/"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
node "$tool/bin/kyvora-perceive.js" /usr/share/doc/opencv-doc/examples/data/vtest.avi "$out/vtest" \
  --fps 5 --max-frames 10
build/bin/kyvora-replay "$out/vtest/stream.jsonl" --json "$out/vtest/replay.json" >"$out/vtest/replay.txt" 2>"$out/vtest/replay.err"
python3 - "$out/vtest/replay.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
s = r["summary"]
assert s["frames"] == 10 and s["failedCalls"] == 0, s
people = [f["integrateInfo"]["personCnt"] for f in r["frames"]]
assert min(people) >= 2, people
print("70-perceive: vtest.avi end to end: %d frames, %d keepers, persons per frame %s" % (s["frames"], s["keepers"], people))
PY
echo "70-perceive: done in $(( $(date +%s) - start )) s"
