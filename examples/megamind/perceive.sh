#!/usr/bin/env bash
# Regenerates the perceived stream of opencv-doc's Megamind.avi that
# labels.jsonl refers to (frame N = the N-th line of the stream, 0-based).
# The clip is read in place from the installed package, never copied here.
# Usage: examples/megamind/perceive.sh [OUTDIR] (default build/megamind);
# WORKERS=N sets the worker count (the stream is the same for any count).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
clip=/usr/share/doc/opencv-doc/examples/data/Megamind.avi
out="${1:-$root/build/megamind}"
if [ ! -r "$clip" ]; then
  echo "perceive.sh: $clip not found (install opencv-doc: scripts/setup.sh)" >&2
  exit 2
fi
# every frame, at the default analysis width
node "$root/tools/kyvora-perceive/bin/kyvora-perceive.js" "$clip" "$out" \
  --width 640 --workers "${WORKERS:-4}" --force
echo "perceive.sh: $out/stream.jsonl (labels: $root/examples/megamind/labels.jsonl)"
