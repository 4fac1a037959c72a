#!/usr/bin/env bash
# kyvora-perceive: npm (only when the nodejs package did not bring it), the
# tool's exact dependency versions from its committed package-lock.json, and
# python3-skimage's .deb (for two public-domain test photos), fetched into
# build/perceive-data/ and unpacked there, never installed.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/install-missing.sh
# the nodejs package of some sources brings npm and conflicts with Debian's
command -v npm >/dev/null 2>&1 || install_missing npm
tool=tools/kyvora-perceive
lock_sum=$(sha256sum "$tool/package-lock.json" | cut -d' ' -f1)
if [ "$(cat "$tool/node_modules/.kyvora-lock" 2>/dev/null)" != "$lock_sum" ]; then
  (cd "$tool" && npm ci --no-audit --no-fund --loglevel=error)
  echo "$lock_sum" >"$tool/node_modules/.kyvora-lock"
fi
data=build/perceive-data
if [ ! -f "$data/astronaut.png" ] || [ ! -f "$data/chelsea.png" ]; then
  mkdir -p "$data/deb"
  if (cd "$data/deb" && apt-get download python3-skimage >/dev/null 2>&1 ||
      { apt-get update -qq && apt-get download python3-skimage >/dev/null; }); then
    deb=$(ls "$data"/deb/python3-skimage_*.deb | head -1)
    rm -rf "$data/x" && dpkg-deb -x "$deb" "$data/x"
    cp "$data"/x/usr/lib/python3/dist-packages/skimage/data/{astronaut,chelsea}.png "$data/"
    rm -rf "$data/x"
  else
    echo "60-perceive: python3-skimage could not be downloaded; the perceive tests that need its photos will skip" >&2
  fi
fi
