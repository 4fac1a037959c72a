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
node - "$out/vtest/replay.json" <<'JS'
const r = JSON.parse(require('fs').readFileSync(process.argv[2], 'utf8'));
const s = r.summary;
const people = r.frames.map((f) => f.integrateInfo.personCnt);
if (s.frames !== 10 || s.failedCalls !== 0 || Math.min(...people) < 2) {
  console.error('70-perceive: unexpected replay result', JSON.stringify(s), people);
  process.exit(1);
}
console.log(`70-perceive: vtest.avi end to end: ${s.frames} frames, ${s.keepers} keepers, persons per frame ${people.join(' ')}`);
JS
echo "70-perceive: done in $(( $(date +%s) - start )) s"
