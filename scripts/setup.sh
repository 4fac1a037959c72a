#!/usr/bin/env bash
# Installs everything the project needs on a fresh Debian machine (as root).
# The package lists live in scripts/deps/*.txt, one package a line.
set -euo pipefail
cd "$(dirname "$0")/.."

pkgs=$(cat scripts/deps/*.txt | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)
source scripts/install-missing.sh
# shellcheck disable=SC2086  # one package a word
install_missing $pkgs
# Optional extra setup steps (for example a foreign architecture), in order.
for s in scripts/setup.d/*.sh; do
  [ -e "$s" ] && bash "$s"
done
exit 0
