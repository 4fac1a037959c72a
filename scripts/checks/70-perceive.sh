#!/usr/bin/env bash
# kyvora-perceive: its tests (node's test runner, on real footage from Debian
# packages, a few frames each), then end to end: the first seconds of
# opencv-doc's vtest.avi perceived, replayed by build/bin/kyvora-replay with
# --json and --report, and the report rendered in headless Chromium: one card
# a frame, as many kept badges as the JSON has keepers.
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$(date +%s)
tool=tools/kyvora-perceive
if [ ! -d "$tool/node_modules/@vladmandic/human" ]; then
  echo "70-perceive: $tool/node_modules missing: run scripts/setup.sh first" >&2
  exit 1
fi
export KYVORA_BUILD_DIR="$PWD/build"
node --test "$tool"/test/*.test.js

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
node "$tool/bin/kyvora-perceive.js" /usr/share/doc/opencv-doc/examples/data/vtest.avi "$out/vtest" \
  --fps 5 --max-frames 10
replay=${KYVORA_REPLAY:-build/bin/kyvora-replay}
"$replay" "$out/vtest/stream.jsonl" --json "$out/vtest/replay.json" --report "$out/vtest/report.html" \
  >"$out/vtest/replay.txt" 2>"$out/vtest/replay.err"
browser=$(command -v chromium || command -v chromium-browser)
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
timeout 240 "$browser" --headless --disable-gpu "${sandbox[@]}" --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$out/profile" --virtual-time-budget=5000 \
  --dump-dom "file://$out/vtest/report.html" >"$out/vtest/dom.html" 2>"$out/vtest/browser.err"
node - "$out/vtest/replay.json" "$out/vtest/dom.html" <<'JS'
const fs = require('fs');
const r = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const s = r.summary;
const people = r.frames.map((f) => f.integrateInfo.personCnt);
const bad = [];
if (s.frames !== 10 || s.failedCalls !== 0) bad.push(`summary ${JSON.stringify(s)}`);
if (Math.min(...people) < 2) bad.push(`persons per frame ${people}`);
const dom = fs.readFileSync(process.argv[3], 'utf8');
const cards = (dom.match(/<div [^>]*class="card[ "]/g) || []).length;
const kept = (dom.match(/class="badge keep"/g) || []).length;
if (cards !== s.frames) bad.push(`${cards} cards in the rendered report for ${s.frames} frames`);
if (kept !== s.keepers) bad.push(`${kept} kept badges for ${s.keepers} keepers`);
if (bad.length) {
  console.error(`70-perceive: ${bad.join('; ')}`);
  process.exit(1);
}
console.log(`70-perceive: vtest.avi end to end: ${s.frames} frames, ${s.keepers} keepers, persons per frame ${people.join(' ')}; report rendered in Chromium with ${cards} cards`);
JS
echo "70-perceive: done in $(( $(date +%s) - start )) s"
