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
missing=()
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "run-example: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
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
