#!/usr/bin/env bash
# Installs everything the project needs on a fresh Debian machine (as root).
# The package lists live in scripts/deps/*.txt, one package a line.
set -euo pipefail
cd "$(dirname "$0")/.."

pkgs=$(cat scripts/deps/*.txt | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)
missing=()
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# Optional extra setup steps (for example a foreign architecture), in order.
for s in scripts/setup.d/*.sh; do
  [ -e "$s" ] && bash "$s"
done
exit 0
