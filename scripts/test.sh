#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite, then every
# further check in scripts/checks/ (sanitizers, fuzzing, ...) in name order.
# Fails on the first failing step.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
(cd build && ctest --output-on-failure -j"$(nproc)")
for c in scripts/checks/*.sh; do
  [ -e "$c" ] || continue
  echo "==> $c"
  bash "$c"
done
echo "all checks passed"
