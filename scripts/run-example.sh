#!/usr/bin/env bash
# The light first run: installs only what building the library and
# kyvora-replay needs (the lists named in scripts/deps/first-run.list), builds
# only those (no tests, benchmarks, fuzz targets or other tools), replays the
# family example and says how long it took. Extra arguments go to
# kyvora-replay. The test command (scripts/test.sh) installs and builds the rest.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)

lists=()
while read -r f; do
  f=${f%%#*}
  f=${f//[[:space:]]/}
  [ -n "$f" ] && lists+=("scripts/deps/$f")
done <scripts/deps/first-run.list
pkgs=$(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)
source scripts/install-missing.sh
# shellcheck disable=SC2086  # one package a word
install_missing $pkgs
installed=$(date +%s)

# The tool folders kyvora-replay needs: the shared host code and the tool.
tools="kyvora-replay"
[ -d tools/hostcore ] && tools="hostcore;$tools"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKYVORA_BUILD_TESTS=OFF -DKYVORA_BUILD_BENCH=OFF \
  -DKYVORA_BUILD_FUZZ=OFF -DKYVORA_TOOLS="$tools" >/dev/null
cmake --build build -j"$(nproc)" --target kyvora-replay >/dev/null
built=$(date +%s)

build/bin/kyvora-replay examples/family/stream.jsonl "$@"
end=$(date +%s)
echo "run-example: $((end - start)) s (installing $((installed - start)) s, building $((built - installed)) s," \
     "replaying $((end - built)) s); the tool is build/bin/kyvora-replay"
