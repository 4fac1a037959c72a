#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job on a shipped example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
if [ -x build/bin/kyvora-replay ] && [ -f examples/family/stream.jsonl ]; then
  exec build/bin/kyvora-replay examples/family/stream.jsonl "$@"
fi
exec build/bin/kyvora-example-host
