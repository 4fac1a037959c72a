#!/usr/bin/env bash
# The arm64 half of the AArch64 cross-build: Debian's multiarch development
# packages (the cross compiler and qemu-user come from scripts/deps/robustness.txt).
set -euo pipefail
pkgs=(libc6:arm64 libstdc++6:arm64 android-liblog-dev:arm64 libtinyxml2-dev:arm64
      libgtest-dev:arm64 libgmock-dev:arm64 libssl-dev:arm64)
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  dpkg --add-architecture arm64
fi
source "$(dirname "$0")/../install-missing.sh"
install_missing "${pkgs[@]}"
