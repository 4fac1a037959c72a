#!/usr/bin/env bash
# Configures and builds the whole project into build/ (Release with debug
# info): library, tools, tests and benchmarks. The options are given each
# time, since the light first run (run-example.sh) configures build/ with
# less; options given to this script come last and win.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKYVORA_BUILD_TESTS=ON -DKYVORA_BUILD_BENCH=ON \
  -DKYVORA_BUILD_TOOLS=ON -DKYVORA_TOOLS= "$@" >/dev/null
cmake --build build -j"$(nproc)"
