#!/usr/bin/env bash
# Renders docs/replay-report.png: the report of the family example in
# headless Chromium (the picture in the README's replay section).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/bin/kyvora-replay ] || bash scripts/build.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
build/bin/kyvora-replay examples/family/stream.jsonl --report "$tmp/family.html" --log none >/dev/null
sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$tmp/profile" "${sandbox[@]}" \
  --hide-scrollbars --window-size=1280,1000 --virtual-time-budget=3000 \
  --screenshot="$PWD/docs/replay-report.png" "file://$tmp/family.html" 2>/dev/null
echo "wrote docs/replay-report.png"
